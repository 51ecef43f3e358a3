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

}  // namespace glyphs
