/*
 * Paints the check-box pictures pixel by pixel and offers them as named bitmap resources.
 * Registration stores a painter for each name; when it runs, it draws the box and its mark on a
 * fresh bitmap, makes the background colour transparent and assigns the result.
 */
#include "controls/glyphs/CheckPictures.h"

#include <string>

#include "controls/glyphs/PixelArt.h"

namespace glyphs {

namespace {

// The box covers columns 1 to 13 and rows 0 to 12 of the 19 x 14 picture; the rest stays
// background.
constexpr int kBoxLeft = 1, kBoxTop = 0, kBoxSize = 13;

enum class Mark { None, Black, Gray };

// A sunken 3-D box: shadow outside top and left, highlight outside bottom and right, dark
// shadow and light face inside; the interior white, or silver for the grayed state.
void PaintBox(vcl::TBitmap& b, Mark mark) {
  b.SetSize(kCheckPictureWidth, kCheckPictureHeight);
  for (int y = 0; y < kCheckPictureHeight; ++y)
    for (int x = 0; x < kCheckPictureWidth; ++x) b.SetPixel(x, y, kBackground);
  const int right = kBoxLeft + kBoxSize - 1, bottom = kBoxTop + kBoxSize - 1;
  // The order of writes decides the shared corners: the last pass sets the top right and bottom
  // left ones to gray again, and the bottom right one ends white. The inner ring below works the
  // same way.
  for (int i = 0; i < kBoxSize; ++i) {
    b.SetPixel(kBoxLeft + i, kBoxTop, vcl::clGray);
    b.SetPixel(kBoxLeft, kBoxTop + i, vcl::clGray);
    b.SetPixel(kBoxLeft + i, bottom, vcl::clWhite);
    b.SetPixel(right, kBoxTop + i, vcl::clWhite);
  }
  for (int i = 1; i < kBoxSize - 1; ++i) {
    b.SetPixel(kBoxLeft + i, kBoxTop + 1, vcl::clBlack);
    b.SetPixel(kBoxLeft + 1, kBoxTop + i, vcl::clBlack);
    b.SetPixel(kBoxLeft + i, bottom - 1, vcl::clSilver);
    b.SetPixel(right - 1, kBoxTop + i, vcl::clSilver);
  }
  const vcl::TColor face = mark == Mark::Gray ? vcl::clSilver : vcl::clWhite;
  // The interior left by the two rings is 9 x 9: columns 3 to 11, rows 2 to 10.
  for (int y = kBoxTop + 2; y < bottom - 1; ++y)
    for (int x = kBoxLeft + 2; x < right - 1; ++x) b.SetPixel(x, y, face);
  if (mark == Mark::None) return;
  // The 7 x 7 tick lands on columns 4 to 10 and rows 3 to 9, which leaves one pixel of interior
  // free all around.
  static constexpr std::string_view kTick[] = {"......k", ".....kk", "k...kkk", "kk.kkk.",
                                               "kkkkk..", ".kkk...", "..k...."};
  const vcl::TColor ink = mark == Mark::Gray ? vcl::clGray : vcl::clBlack;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x)
      if (kTick[y][static_cast<size_t>(x)] == 'k')
        b.SetPixel(kBoxLeft + 3 + x, kBoxTop + 3 + y, ink);
}

void Register(std::string_view name, Mark mark) {
  vcl::RegisterBitmapResource(std::string(name), [mark](vcl::TBitmap& bitmap) {
    vcl::TBitmap picture;
    PaintBox(picture, mark);
    picture.SetTransparentColor(kBackground);
    picture.SetTransparent(true);
    bitmap.Assign(picture);
  });
}

}  // namespace

void RegisterCheckPictures() {
  // The initialiser of a local static runs once, also when several threads arrive together.
  static const bool registered = [] {
    Register(kChecked, Mark::Black);
    Register(kUnchecked, Mark::None);
    Register(kGrayed, Mark::Gray);
    return true;
  }();
  (void)registered;
}

}  // namespace glyphs
