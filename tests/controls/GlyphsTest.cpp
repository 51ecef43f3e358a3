// The glyph library and the module's check-box pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "controls/glyphs/CheckPictures.h"
#include "controls/glyphs/FormPictures.h"
#include "controls/glyphs/GlyphLibrary.h"
#include "controls/glyphs/PixelArt.h"

namespace {

// Loads the numbered button glyphs, the check-box pictures and the named form pictures, and checks
// their size, colours and shape pixel by pixel. Numbered glyphs come through LoadBmp as a strip of
// two 16 x 16 images, while the others are registered first and then loaded by resource name. The
// background colour marks the transparent part throughout, so the helpers judge a shape by the
// pixels that differ from it. Tests assert that a picture loaded before they read its pixels,
// since the loops rely on its size.
bool IsGrayOrBackground(vcl::TColor c) {
  return c == vcl::clGray || c == vcl::clSilver || c == glyphs::kBackground;
}

// Covers the columns from left to left + width - 1 over the full height, so the range must lie
// inside the bitmap. With 0 and 16 it counts the normal half of a strip, with 16 and 16 the
// disabled half.
int CountPicturePixels(const vcl::TBitmap& b, int left, int width) {
  int count = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = left; x < left + width; ++x)
      if (b.Pixel(x, y) != b.TransparentColor()) ++count;
  return count;
}

class GlyphLibraryTest : public ::testing::TestWithParam<int> {};

TEST_P(GlyphLibraryTest, NumberTheWindowsUseLoadsAStripOfNormalAndDisabledImage) {
  vcl::TBitmap bitmap;
  ASSERT_TRUE(LoadBmp(bitmap, GetParam()));
  EXPECT_EQ(bitmap.Width(), 32);
  EXPECT_EQ(bitmap.Height(), 16);
  EXPECT_EQ(bitmap.TransparentColor(), glyphs::kBackground);
  EXPECT_TRUE(bitmap.Transparent());
  const int drawn = CountPicturePixels(bitmap, 0, 16);
  EXPECT_GT(drawn, 20) << "picture " << GetParam() << " is nearly empty";
  EXPECT_EQ(CountPicturePixels(bitmap, 16, 16), drawn) << "the disabled image has the same shape";
  // The right half may hold only gray, silver and background, so a disabled image that kept one
  // coloured pixel fails here.
  for (int y = 0; y < 16; ++y)
    for (int x = 16; x < 32; ++x) EXPECT_TRUE(IsGrayOrBackground(bitmap.Pixel(x, y)));
}

INSTANTIATE_TEST_SUITE_P(UsedNumbers, GlyphLibraryTest,
                         ::testing::Values(8, 9, 11, 28, 29, 30, 31, 39));

// This is the highest number, not a count of pictures: below it there are numbers without one,
// such as 5.
TEST(GlyphLibrary, HighestNumberIsThePerson) { EXPECT_EQ(GetMaxBmpID(), 39); }

TEST(GlyphLibrary, NumberWithoutPictureLeavesTheBitmapAlone) {
  vcl::TBitmap bitmap;
  // The odd size serves as a marker: a refused number must leave it as it is. The numbers tried
  // lie below the range, at 0, in a gap and just above 39.
  bitmap.SetSize(3, 3);
  for (int id : {-1, 0, 5, 40}) {
    EXPECT_FALSE(LoadBmp(bitmap, id)) << id;
    EXPECT_EQ(bitmap.Width(), 3);
  }
}

TEST(GlyphLibrary, NextAndLastAreTheMirrorsOfPriorAndFirst) {
  for (auto [left, right] : {std::pair{29, 30}, std::pair{28, 31}}) {
    vcl::TBitmap a, b;
    ASSERT_TRUE(LoadBmp(a, left));
    ASSERT_TRUE(LoadBmp(b, right));
    // Only the normal image is compared, in columns 0 to 15, where column 0 must equal column 15
    // of the partner and column 1 its column 14.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(a.Pixel(x, y), b.Pixel(15 - x, y)) << x << "," << y;
  }
}

TEST(GlyphLibrary, PicturesDiffer) {
  vcl::TBitmap first, other;
  ASSERT_TRUE(LoadBmp(first, 8));
  // Each picture is compared with number 8 only, not with the others; the loops end at the first
  // differing pixel.
  for (int id : {9, 11, 28, 29, 39}) {
    ASSERT_TRUE(LoadBmp(other, id));
    bool differs = false;
    for (int y = 0; y < 16 && !differs; ++y)
      for (int x = 0; x < 16 && !differs; ++x) differs = first.Pixel(x, y) != other.Pixel(x, y);
    EXPECT_TRUE(differs) << id;
  }
}

TEST(CheckPictures, ThreeStatesAreNineteenByFourteenWithTransparentMargin) {
  // Registration comes first because the pictures are looked up by name afterwards.
  glyphs::RegisterCheckPictures();
  vcl::TBitmap checked, unchecked, grayed;
  ASSERT_TRUE(checked.LoadFromResourceName(glyphs::kChecked));
  ASSERT_TRUE(unchecked.LoadFromResourceName(glyphs::kUnchecked));
  ASSERT_TRUE(grayed.LoadFromResourceName(glyphs::kGrayed));
  for (vcl::TBitmap* b : {&checked, &unchecked, &grayed}) {
    EXPECT_EQ(b->Width(), 19);
    EXPECT_EQ(b->Height(), 14);
    EXPECT_EQ(b->TransparentColor(), glyphs::kBackground);
    EXPECT_EQ(b->Pixel(18, 5), glyphs::kBackground) << "the right margin is transparent";
  }
  // The middle of the box: a black mark, white when unchecked, gray mark on silver grayed.
  EXPECT_EQ(checked.Pixel(7, 8), vcl::clBlack);
  EXPECT_EQ(unchecked.Pixel(7, 8), vcl::clWhite);
  EXPECT_EQ(grayed.Pixel(7, 8), vcl::clGray);
  // This point lies inside the box but off the mark, so it shows the silver fill.
  EXPECT_EQ(grayed.Pixel(4, 4), vcl::clSilver);
}

}  // namespace

namespace {

struct NamedPicture {
  std::string_view name;
  int width, height;
};

// Pairs each picture name with its expected size. Names added to the toolbar or sort arrays are
// picked up by themselves; stamps, indicators and single pictures have to be listed here to be
// tested.
std::vector<NamedPicture> EveryFormPicture() {
  std::vector<NamedPicture> all;
  for (std::string_view name : glyphs::kToolBarPictures)
    all.push_back({name, glyphs::kToolBarPictureSize, glyphs::kToolBarPictureSize});
  for (std::string_view name : glyphs::kSortPictures)
    all.push_back({name, glyphs::kSortPictureSize, glyphs::kSortPictureSize});
  for (std::string_view name : {glyphs::kStampConfirm, glyphs::kStampInvalid, glyphs::kStampNoGood})
    all.push_back({name, glyphs::kStampSize, glyphs::kStampSize});
  for (std::string_view name :
       {glyphs::kIndicatorCurrent, glyphs::kIndicatorEditing, glyphs::kIndicatorInserting})
    all.push_back({name, glyphs::kIndicatorWidth, glyphs::kIndicatorHeight});
  all.push_back({glyphs::kLookup, 16, 16});
  return all;
}

TEST(FormPictures, EveryNamedPictureLoadsWithItsSizeAndTransparentBackground) {
  glyphs::RegisterFormPictures();
  // Holds the pixels of the pictures already visited, so each new one is compared with all before
  // it and every pair is covered once.
  std::vector<std::vector<vcl::TColor>> seen;
  for (const NamedPicture& p : EveryFormPicture()) {
    vcl::TBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromResourceName(p.name)) << p.name;
    EXPECT_EQ(bitmap.Width(), p.width) << p.name;
    EXPECT_EQ(bitmap.Height(), p.height) << p.name;
    EXPECT_TRUE(bitmap.Transparent()) << p.name;
    EXPECT_EQ(bitmap.TransparentColor(), glyphs::kBackground) << p.name;
    const int drawn = CountPicturePixels(bitmap, 0, bitmap.Width());
    // The limit shrinks for small pictures: 16 x 16 gives min(20, 25) = 20, while 10 x 10 would
    // give 10.
    EXPECT_GT(drawn, std::min(20, p.width * p.height / 10)) << p.name << " is nearly empty";
    EXPECT_LT(drawn, bitmap.Width() * bitmap.Height()) << p.name << " has no transparent part";
    std::vector<vcl::TColor> pixels;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) pixels.push_back(bitmap.Pixel(x, y));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), pixels), 0) << p.name << " repeats a picture";
    // The pixels are moved away only after the comparison; before it, the picture would find
    // itself in the list.
    seen.push_back(std::move(pixels));
  }
}

TEST(FormPictures, SortArrowsPointUpForAscendingAndDownForDescending) {
  vcl::TBitmap up, down;
  ASSERT_TRUE(up.LoadFromResourceName(glyphs::kSortPictures[0]));
  ASSERT_TRUE(down.LoadFromResourceName(glyphs::kSortPictures[1]));
  // The widths of the first and the last row the arrow covers.
  auto endWidths = [](const vcl::TBitmap& b) {
    std::vector<int> widths;
    for (int y = 0; y < b.Height(); ++y) {
      int count = 0;
      for (int x = 0; x < b.Width(); ++x) count += b.Pixel(x, y) != glyphs::kBackground;
      // Empty rows are left out, so a margin above or below the arrow does not count as its end.
      // Rows of 0, 1, 3, 5 and 0 pixels give the pair 1 and 5. At least one row must be drawn, as
      // front and back need an element.
      if (count > 0) widths.push_back(count);
    }
    return std::make_pair(widths.front(), widths.back());
  };
  EXPECT_LT(endWidths(up).first, endWidths(up).second) << "narrow at the top";
  EXPECT_GT(endWidths(down).first, endWidths(down).second) << "narrow at the bottom";
}

TEST(FormPictures, StampsAreRedAndTheToolBarListTakesThePicturesInImageOrder) {
  for (std::string_view name :
       {glyphs::kStampConfirm, glyphs::kStampInvalid, glyphs::kStampNoGood}) {
    vcl::TBitmap stamp;
    ASSERT_TRUE(stamp.LoadFromResourceName(name));
    // Every pixel must be pure red or background, so a blended edge colour would fail.
    for (int y = 0; y < stamp.Height(); ++y)
      for (int x = 0; x < stamp.Width(); ++x)
        ASSERT_TRUE(stamp.Pixel(x, y) == vcl::clRed || stamp.Pixel(x, y) == glyphs::kBackground)
            << name;
  }
  vcl::TImageList images(nullptr);
  // The list's size is set before anything is added, because AddPictures refuses pictures that do
  // not fit it.
  images.SetWidth(glyphs::kToolBarPictureSize);
  images.SetHeight(glyphs::kToolBarPictureSize);
  ASSERT_TRUE(glyphs::AddPictures(images, glyphs::kToolBarPictures));
  EXPECT_EQ(images.Count(), 19);
  // A picture of another size, or a name without a picture, is refused.
  EXPECT_FALSE(glyphs::AddPictures(images, glyphs::kSortPictures));
  constexpr std::array<std::string_view, 1> missing = {"TB_NOTHING"};
  EXPECT_FALSE(glyphs::AddPictures(images, missing));
  // Still 19 after both refusals: a failed call adds nothing to the list.
  EXPECT_EQ(images.Count(), 19);
}

}  // namespace
