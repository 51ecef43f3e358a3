// The glyph library and the module's check-box pictures.
#include <gtest/gtest.h>

#include "controls/glyphs/CheckPictures.h"
#include "controls/glyphs/GlyphLibrary.h"
#include "controls/glyphs/PixelArt.h"

namespace {

bool IsGrayOrBackground(vcl::TColor c) {
  return c == vcl::clGray || c == vcl::clSilver || c == glyphs::kBackground;
}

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
  for (int y = 0; y < 16; ++y)
    for (int x = 16; x < 32; ++x) EXPECT_TRUE(IsGrayOrBackground(bitmap.Pixel(x, y)));
}

INSTANTIATE_TEST_SUITE_P(UsedNumbers, GlyphLibraryTest,
                         ::testing::Values(8, 9, 11, 28, 29, 30, 31, 39));

TEST(GlyphLibrary, HighestNumberIsThePerson) { EXPECT_EQ(GetMaxBmpID(), 39); }

TEST(GlyphLibrary, NumberWithoutPictureLeavesTheBitmapAlone) {
  vcl::TBitmap bitmap;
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
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(a.Pixel(x, y), b.Pixel(15 - x, y)) << x << "," << y;
  }
}

TEST(GlyphLibrary, PicturesDiffer) {
  vcl::TBitmap first, other;
  ASSERT_TRUE(LoadBmp(first, 8));
  for (int id : {9, 11, 28, 29, 39}) {
    ASSERT_TRUE(LoadBmp(other, id));
    bool differs = false;
    for (int y = 0; y < 16 && !differs; ++y)
      for (int x = 0; x < 16 && !differs; ++x) differs = first.Pixel(x, y) != other.Pixel(x, y);
    EXPECT_TRUE(differs) << id;
  }
}

TEST(CheckPictures, ThreeStatesAreNineteenByFourteenWithTransparentMargin) {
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
  EXPECT_EQ(grayed.Pixel(4, 4), vcl::clSilver);
}

}  // namespace
