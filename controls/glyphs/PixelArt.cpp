/*
 * Turns character rows and simple shapes into bitmap pixels. Blank and Line draw through Fill, and
 * Frame draws through Line, so a change to Fill's half-open bounds reaches all of them. The
 * background colour ties the rest together: unknown characters become it, Blank fills with it and
 * Overlay skips it.
 */
#include "controls/glyphs/PixelArt.h"

#include <cstdlib>

namespace glyphs {

vcl::TColor PixelColor(char pixel) {
  switch (pixel) {
    case 'k': return vcl::clBlack;
    case 'm': return vcl::clMaroon;
    case 'd': return vcl::clGreen;
    case 'o': return vcl::clOlive;
    case 'n': return vcl::clNavy;
    case 'p': return vcl::clPurple;
    case 't': return vcl::clTeal;
    case 'g': return vcl::clGray;
    case 's': return vcl::clSilver;
    case 'r': return vcl::clRed;
    case 'l': return vcl::clLime;
    case 'y': return vcl::clYellow;
    case 'b': return vcl::clBlue;
    case 'a': return vcl::clAqua;
    case 'w': return vcl::clWhite;
    default: return kBackground;
  }
}

// Background characters are painted too, so the rows replace what was there; Overlay is the way to
// keep it.
void PaintRows(vcl::TBitmap& bitmap, int left, int top,
               std::initializer_list<std::string_view> rows) {
  int y = top;
  for (std::string_view row : rows) {
    for (size_t x = 0; x < row.size(); ++x)
      bitmap.SetPixel(left + static_cast<int>(x), y, PixelColor(row[x]));
    ++y;
  }
}

void Blank(vcl::TBitmap& bitmap, int width, int height) {
  bitmap.SetSize(width, height);
  Fill(bitmap, 0, 0, width, height, kBackground);
}

void Fill(vcl::TBitmap& bitmap, int left, int top, int right, int bottom, vcl::TColor color) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) bitmap.SetPixel(x, y, color);
}

// Line includes both end points, hence the - 1 on the right and bottom: a frame of (0, 0, 16, 16)
// draws columns 0 and 15.
void Frame(vcl::TBitmap& bitmap, int left, int top, int right, int bottom, vcl::TColor color) {
  Line(bitmap, left, top, right - 1, top, color);
  Line(bitmap, left, bottom - 1, right - 1, bottom - 1, color);
  Line(bitmap, left, top, left, bottom - 1, color);
  Line(bitmap, right - 1, top, right - 1, bottom - 1, color);
}

void Line(vcl::TBitmap& bitmap, int x0, int y0, int x1, int y1, vcl::TColor color, int width) {
  // Bresenham's method with dy kept negative. From (0, 0) to (3, 1) it paints (0, 0), (1, 0), (2,
  // 1) and (3, 1).
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    // The point is the top-left corner of the square brush, so a thicker line grows to the right
    // and downwards.
    Fill(bitmap, x0, y0, x0 + width, y0 + width, color);
    if (x0 == x1 && y0 == y1) return;
    // Taken once before both tests, so that a step in x does not influence the decision about y.
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

void Ring(vcl::TBitmap& bitmap, double cx, double cy, double outer, double inner,
          vcl::TColor color) {
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      // Pixel centres lie at half coordinates. With cx = 8, columns 7 and 8 are both 0.5 away,
      // which keeps the ring symmetric.
      const double ddx = x + 0.5 - cx, ddy = y + 0.5 - cy;
      const double d2 = ddx * ddx + ddy * ddy;
      if (d2 <= outer * outer && d2 >= inner * inner) bitmap.SetPixel(x, y, color);
    }
}

void Overlay(vcl::TBitmap& bitmap, const vcl::TBitmap& picture, int dx, int dy) {
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      if (picture.Pixel(x, y) != kBackground) bitmap.SetPixel(x + dx, y + dy, picture.Pixel(x, y));
}

}  // namespace glyphs
