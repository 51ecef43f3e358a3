/*
 * Draws the button pictures from rows of characters and hands them out by number. LoadBmp finds
 * the painter for the number in a table built on first use, lets it paint the left half of a
 * strip, and derives the right, disabled half from those pixels. The caller's bitmap is changed
 * only once the whole strip is ready. Painters passed to Mirrored must cover the full 16 x 16
 * square, because they are run there on a bitmap that was sized but not filled.
 */
#include "controls/glyphs/GlyphLibrary.h"

#include <functional>
#include <map>

#include "controls/glyphs/PixelArt.h"

namespace {

constexpr int kSize = 16;

using Painter = std::function<void(vcl::TBitmap&)>;

void Magnifier(vcl::TBitmap& b) {
  glyphs::PaintRows(
      b, 0, 0,
      {"................", "....kkkkk.......", "...kwwwwwk......", "..kwwawwwwk.....",
       "..kwawwwwwk.....", "..kwwwwwwwk.....", "..kwwwwwwwk.....", "..kwwwwwwwk.....",
       "...kwwwwwk......", "....kkkkkgk.....", "..........kk....", "...........kmk..",
       "............kmk.", ".............kmk", "..............kk", "................"});
}

void Calendar(vcl::TBitmap& b) {
  glyphs::PaintRows(
      b, 0, 0,
      {"................", "...k...k...k....", ".rrkrrrkrrrkrrr.", ".rrrrrrrrrrrrrr.",
       ".kwwwwwwwwwwwwk.", ".kwggwggwggwggk.", ".kwggwggwggwggk.", ".kwwwwwwwwwwwwk.",
       ".kwggwggwggwggk.", ".kwggwggwrrwggk.", ".kwwwwwwwwwwwwk.", ".kwggwggwggwggk.",
       ".kwggwggwggwggk.", ".kwwwwwwwwwwwwk.", ".kkkkkkkkkkkkkk.", "................"});
}

void Note(vcl::TBitmap& b) {
  glyphs::PaintRows(
      b, 0, 0,
      {"................", "..kkkkkkkkk.....", "..kwwwwwwwkk....", "..kwwwwwwwkwk...",
       "..kwbbbbbwkkkk..", "..kwwwwwwwwwwk..", "..kwbbbbbbbbwk..", "..kwwwwwwwwwwk..",
       "..kwbbbbbbbbwk..", "..kwwwwwwwwwwk..", "..kwbbbbbbwwwk..", "..kwwwwwwwwwwk..",
       "..kwbbbbbbbbwk..", "..kwwwwwwwwwwk..", "..kkkkkkkkkkkk..", "................"});
}

void First(vcl::TBitmap& b) {
  glyphs::PaintRows(
      b, 0, 0,
      {"................", "................", "................", "...kk......k....",
       "...kk.....kk....", "...kk....kbk....", "...kk...kbbk....", "...kk..kbbbk....",
       "...kk..kbbbk....", "...kk...kbbk....", "...kk....kbk....", "...kk.....kk....",
       "...kk......k....", "................", "................", "................"});
}

// The arrow tip is at column 5 in rows 7 and 8. Picture 30 is made from this one with the tip at
// column 10, so a change here changes both.
void Prior(vcl::TBitmap& b) {
  glyphs::PaintRows(
      b, 0, 0,
      {"................", "................", "................", ".........k......",
       "........kk......", ".......kbk......", "......kbbk......", ".....kbbbk......",
       ".....kbbbk......", "......kbbk......", ".......kbk......", "........kk......",
       ".........k......", "................", "................", "................"});
}

void Person(vcl::TBitmap& b) {
  glyphs::PaintRows(
      b, 0, 0,
      {"................", "......kkkk......", ".....kyyyyk.....", "....kyyyyyyk....",
       "....kykyykyk....", "....kyyyyyyk....", ".....kyrryk.....", "......kkkk......",
       "....kkbbbbkk....", "...kbbbbbbbbk...", "..kbbbbwwbbbbk..", "..kbbbbwwbbbbk..",
       "..kbbbbbbbbbbk..", "..kbbbbbbbbbbk..", "..kkkkkkkkkkkk..", "................"});
}

// The picture drawn by `paint`, turned left to right.
Painter Mirrored(Painter paint) {
  // The original goes into a bitmap of its own, since turning it in place would overwrite pixels
  // not yet read. Column x moves to 15 - x, so column 3 lands on 12.
  return [paint](vcl::TBitmap& b) {
    vcl::TBitmap plain;
    plain.SetSize(kSize, kSize);
    paint(plain);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) b.SetPixel(kSize - 1 - x, y, plain.Pixel(x, y));
  };
}

const std::map<int, Painter>& Pictures() {
  static const std::map<int, Painter> pictures = {
      {8, Magnifier},        {9, Calendar},         {11, Note},   {28, First}, {29, Prior},
      {30, Mirrored(Prior)}, {31, Mirrored(First)}, {39, Person},
  };
  return pictures;
}

// The disabled image: the picture's shape in gray and silver, without its colours.
vcl::TColor Dimmed(vcl::TColor color) {
  // The background has to pass unchanged: its brightness of 104 would turn it gray, and the area
  // around the disabled image would stop being transparent.
  if (color == glyphs::kBackground) return color;
  int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  // The weights add up to 100, so brightness runs from 0 to 255. Yellow gives 226 and turns
  // silver; red gives 76 and turns gray.
  return (r * 30 + g * 59 + b * 11) / 100 < 160 ? vcl::clGray : vcl::clSilver;
}

}  // namespace

// The map is sorted by number, so its last entry holds the highest. The numbers have gaps: 10 is
// below the maximum, yet LoadBmp returns false for it.
int GetMaxBmpID() { return Pictures().rbegin()->first; }

bool LoadBmp(vcl::TBitmap& bitmap, int id) {
  auto it = Pictures().find(id);
  if (it == Pictures().end()) return false;
  vcl::TBitmap strip;
  strip.SetSize(2 * kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < 2 * kSize; ++x) strip.SetPixel(x, y, glyphs::kBackground);
  it->second(strip);
  // Must follow the painter, because it reads the finished left half: pixel (3, y) sets pixel (19,
  // y).
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) strip.SetPixel(kSize + x, y, Dimmed(strip.Pixel(x, y)));
  strip.SetTransparentColor(glyphs::kBackground);
  strip.SetTransparent(true);
  bitmap.Assign(strip);
  return true;
}
