#pragma once
// Small pictures written as rows of characters, one character per pixel, in the sixteen
// colours of the classic palette. '.' is the background, which the pictures use as their
// transparent colour.
#include <initializer_list>
#include <string_view>

#include "platform/vcl/Graphics.h"

namespace glyphs {

// The colour each character stands for:
//   . background (fuchsia)   k black    m maroon   d dark green  o olive   n navy
//   p purple                 t teal     g gray     s silver      r red     l lime
//   y yellow                 b blue     a aqua     w white
vcl::TColor PixelColor(char pixel);
constexpr vcl::TColor kBackground = vcl::clFuchsia;

// Paints the rows into the bitmap with their top-left corner at (left, top); a row longer
// than the bitmap is cut off.
void PaintRows(vcl::TBitmap& bitmap, int left, int top,
               std::initializer_list<std::string_view> rows);

// Shapes for the larger pictures; what falls outside the bitmap is cut off.
// A bitmap of the size, all background.
void Blank(vcl::TBitmap& bitmap, int width, int height);
// The rectangle [left, right) x [top, bottom).
void Fill(vcl::TBitmap& bitmap, int left, int top, int right, int bottom, vcl::TColor color);
void Frame(vcl::TBitmap& bitmap, int left, int top, int right, int bottom, vcl::TColor color);
// A line from (x0, y0) to (x1, y1), both ends included, `width` pixels thick.
void Line(vcl::TBitmap& bitmap, int x0, int y0, int x1, int y1, vcl::TColor color, int width = 1);
// The pixels whose centre lies between the two radii around (cx, cy).
void Ring(vcl::TBitmap& bitmap, double cx, double cy, double outer, double inner,
          vcl::TColor color);
// Copies the picture's pixels that are not background, shifted by (dx, dy).
void Overlay(vcl::TBitmap& bitmap, const vcl::TBitmap& picture, int dx, int dy);

}  // namespace glyphs
