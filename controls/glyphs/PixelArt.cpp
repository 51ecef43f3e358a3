#include "controls/glyphs/PixelArt.h"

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

void PaintRows(vcl::TBitmap& bitmap, int left, int top,
               std::initializer_list<std::string_view> rows) {
  int y = top;
  for (std::string_view row : rows) {
    for (size_t x = 0; x < row.size(); ++x)
      bitmap.SetPixel(left + static_cast<int>(x), y, PixelColor(row[x]));
    ++y;
  }
}

}  // namespace glyphs
