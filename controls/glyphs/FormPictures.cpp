/*
 * Draws the toolbar, sort, stamp, row-mark and lookup pictures in code and registers each under
 * its name. The small functions paint one picture each onto a bitmap they are given; Register
 * wraps such a function into a resource painter that prepares the bitmap and makes the background
 * transparent. Within a picture the order of calls matters, since later shapes cover earlier ones.
 * AddPictures is the way from names to an image list and registers the pictures itself before it
 * loads them.
 */
#include "controls/glyphs/FormPictures.h"

#include <functional>
#include <string>

#include "controls/glyphs/GlyphLibrary.h"
#include "controls/glyphs/PixelArt.h"

namespace glyphs {

namespace {

using vcl::TBitmap;
constexpr int kTB = kToolBarPictureSize;

// The normal image of a library picture (the left half of its strip), shifted by (dx, dy).
void LibraryPicture(TBitmap& b, int id, int dx, int dy) {
  // The strip's height serves as the side of one image: from a 32 x 16 strip, columns 0 to 15 are
  // copied. The strip must therefore be at least as wide as it is high.
  TBitmap strip;
  LoadBmp(strip, id);
  TBitmap left;
  Blank(left, strip.Height(), strip.Height());
  for (int y = 0; y < strip.Height(); ++y)
    for (int x = 0; x < strip.Height(); ++x) left.SetPixel(x, y, strip.Pixel(x, y));
  Overlay(b, left, dx, dy);
}

// A sheet of paper with a folded corner and lines of text.
void Page(TBitmap& b) {
  // The white area comes first, because it would cover the outline and the text lines. Pictures
  // that build on the page call it before their own sign for the same reason.
  Fill(b, 3, 1, 14, 17, vcl::clWhite);
  Line(b, 3, 1, 10, 1, vcl::clBlack);
  Line(b, 3, 1, 3, 16, vcl::clBlack);
  Line(b, 3, 16, 13, 16, vcl::clBlack);
  Line(b, 13, 4, 13, 16, vcl::clBlack);
  Line(b, 10, 1, 13, 4, vcl::clBlack);
  Line(b, 10, 1, 10, 4, vcl::clGray);
  Line(b, 10, 4, 13, 4, vcl::clGray);
  // Four text lines, at rows 6, 8, 10 and 12.
  for (int y = 6; y <= 12; y += 2) Line(b, 5, y, 11, y, vcl::clSilver);
}

void Add(TBitmap& b) {
  Page(b);
  // Two bars, 3 wide and 9 long, cross in the square that starts at (12, 12) and form a plus sign.
  Fill(b, 12, 9, 15, 18, vcl::clGreen);
  Fill(b, 9, 12, 18, 15, vcl::clGreen);
}

void Edit(TBitmap& b) {
  Page(b);
  Line(b, 9, 13, 15, 7, vcl::clYellow, 2);
  Line(b, 10, 15, 16, 9, vcl::clOlive);
  Line(b, 15, 6, 16, 7, vcl::clRed, 2);
  Line(b, 7, 16, 8, 15, vcl::clBlack, 2);
}

void Delete(TBitmap& b) {
  Page(b);
  Line(b, 8, 9, 15, 16, vcl::clRed, 2);
  Line(b, 15, 9, 8, 16, vcl::clRed, 2);
}

void Print(TBitmap& b) {
  // Painted from back to front: the body covers the lower edge of the upper sheet, and the lower
  // sheet then covers the front of the body.
  Fill(b, 4, 1, 14, 8, vcl::clWhite);
  Frame(b, 4, 1, 14, 8, vcl::clBlack);
  Fill(b, 1, 7, 17, 14, vcl::clSilver);
  Frame(b, 1, 7, 17, 14, vcl::clBlack);
  Fill(b, 4, 12, 14, 17, vcl::clWhite);
  Frame(b, 4, 12, 14, 17, vcl::clBlack);
  Line(b, 6, 14, 11, 14, vcl::clGray);
  Fill(b, 13, 9, 15, 11, vcl::clLime);
}

void Refresh(TBitmap& b) {
  Ring(b, 9, 9, 7.5, 5, vcl::clGreen);
  Fill(b, 9, 0, 18, 8, kBackground);  // the ring opens at the top right ...
  // The columns get shorter to the right, from rows 0 to 7 at x = 9 down to rows 3 to 4 at x = 12,
  // so the arrow points right.
  for (int i = 0; i < 4; ++i) Line(b, 9 + i, i, 9 + i, 7 - i, vcl::clGreen);  // ... to an arrow
}

void Save(TBitmap& b) {
  Fill(b, 2, 2, 16, 16, vcl::clNavy);
  Frame(b, 2, 2, 16, 16, vcl::clBlack);
  Fill(b, 5, 2, 13, 8, vcl::clWhite);
  Line(b, 6, 4, 11, 4, vcl::clSilver);
  Fill(b, 5, 11, 13, 16, vcl::clSilver);
  Fill(b, 10, 12, 12, 15, vcl::clNavy);
}

void Cancel(TBitmap& b) {
  Line(b, 3, 3, 13, 13, vcl::clRed, 3);
  Line(b, 13, 3, 3, 13, vcl::clRed, 3);
}

void Confirm(TBitmap& b) {
  Page(b);
  // The short and the long stroke of the tick meet at (9, 14).
  Line(b, 6, 11, 9, 14, vcl::clGreen, 2);
  Line(b, 9, 14, 15, 7, vcl::clGreen, 2);
}

void Unconfirm(TBitmap& b) {
  Page(b);
  // All three strokes start at (8, 13), the tip of an arrow pointing left.
  Line(b, 8, 13, 16, 13, vcl::clRed, 2);
  Line(b, 8, 13, 11, 10, vcl::clRed, 2);
  Line(b, 8, 13, 11, 16, vcl::clRed, 2);
}

void Void(TBitmap& b) {
  Ring(b, 9, 9, 8, 6, vcl::clRed);
  Line(b, 4, 13, 13, 4, vcl::clRed, 2);
}

void Flow(TBitmap& b) {
  // The connecting lines go first, so the boxes painted afterwards cover the ends that reach into
  // them.
  Line(b, 6, 4, 12, 4, vcl::clBlack);
  Line(b, 4, 7, 7, 11, vcl::clBlack);
  Line(b, 14, 7, 11, 11, vcl::clBlack);
  Fill(b, 1, 2, 6, 7, vcl::clNavy);
  Fill(b, 12, 2, 17, 7, vcl::clNavy);
  Fill(b, 6, 11, 12, 16, vcl::clTeal);
}

void Clip(TBitmap& b, int dx) {
  // The leftmost painted column is 5 plus the shift; Attached passes -3, which puts the clip at
  // column 2 of the page. The empty first row keeps the top row free.
  PaintRows(b, dx, 0,
            {"", ".......gggg", "......g....g", ".....g......g", ".....g..gg..g", ".....g..g.g.g",
             ".....g..g.g.g", ".....g..g.g.g", ".....g..g.g.g", ".....g..g.g.g", ".....g..g.g.g",
             ".....g....g.g", ".....g....g.g", "......g..g..g", ".......gg..g", "..........g"});
}

void Attach(TBitmap& b) { Clip(b, 0); }

void Attached(TBitmap& b) {
  Page(b);
  Clip(b, -3);
}

void Sign(TBitmap& b) {
  Line(b, 1, 16, 16, 16, vcl::clBlack);
  PaintRows(b, 1, 10, {"..k.....", ".k.k..k.", ".k..kk.k", "k.......k"});
  Line(b, 9, 12, 15, 3, vcl::clBlue, 2);
  Line(b, 8, 14, 9, 13, vcl::clBlack);
}

// Sort arrows: a gray triangle with a dark edge, pointing up or down.
void SortArrow(TBitmap& b, bool up) {
  // Row i is 2 + 2 * i pixels wide, from 2 at the tip to 12 at the base. Pointing up, the rows run
  // from y = 4 down to 9; pointing down, from y = 11 up to 6. The left end of each row is black
  // and the right end white.
  for (int i = 0; i < 6; ++i) {
    const int y = up ? 4 + i : 11 - i;
    Fill(b, 7 - i, y, 9 + i, y + 1, vcl::clGray);
    b.SetPixel(7 - i, y, vcl::clBlack);
    b.SetPixel(8 + i, y, vcl::clWhite);
  }
}

// A red stamp: a double ring around the state's sign.
void Stamp(TBitmap& b, std::function<void(TBitmap&)> sign) {
  // The outer ring is two pixels thick and the inner one a single pixel; the sign is painted last
  // and so lies on top.
  Ring(b, 22.5, 22.5, 22.5, 20.5, vcl::clRed);
  Ring(b, 22.5, 22.5, 18.5, 17.5, vcl::clRed);
  sign(b);
}

void Indicator(TBitmap& b, char mark) {
  switch (mark) {
    case 'c':
      // Columns of 9, 7, 5, 3 and 1 pixels form a triangle pointing right.
      for (int i = 0; i < 5; ++i) Line(b, 2 + i, 1 + i, 2 + i, 9 - i, vcl::clBlack);
      break;
    case 'e':
      // An upright with a bar at each end, like a text cursor.
      Line(b, 4, 1, 4, 9, vcl::clBlack);
      Line(b, 2, 1, 6, 1, vcl::clBlack);
      Line(b, 2, 9, 6, 9, vcl::clBlack);
      break;
    // Any other letter, here 'i', gives a star of four crossing lines.
    default:
      Line(b, 4, 2, 4, 8, vcl::clBlack);
      Line(b, 1, 5, 7, 5, vcl::clBlack);
      Line(b, 2, 3, 6, 7, vcl::clBlack);
      Line(b, 6, 3, 2, 7, vcl::clBlack);
      break;
  }
}

void Register(std::string_view name, int width, int height, std::function<void(TBitmap&)> draw) {
  // The size and the drawing function are captured by copy, because the painter is kept after this
  // call has returned.
  vcl::RegisterBitmapResource(std::string(name), [width, height, draw](TBitmap& bitmap) {
    TBitmap picture;
    Blank(picture, width, height);
    draw(picture);
    picture.SetTransparentColor(kBackground);
    picture.SetTransparent(true);
    bitmap.Assign(picture);
  });
}

void RegisterToolBar() {
  // Entries are matched to kToolBarPictures by position only, so both lists must keep the same
  // order. A surplus entry does not compile, but a missing one would leave an empty function that
  // throws when it is called.
  const std::array<std::function<void(TBitmap&)>, kToolBarPictures.size()> draw = {
      Add,
      [](TBitmap& b) { LibraryPicture(b, 8, 1, 1); },
      Edit,
      Delete,
      Print,
      [](TBitmap& b) { LibraryPicture(b, 28, 1, 1); },
      [](TBitmap& b) { LibraryPicture(b, 29, 1, 1); },
      [](TBitmap& b) { LibraryPicture(b, 30, 1, 1); },
      [](TBitmap& b) { LibraryPicture(b, 31, 1, 1); },
      Refresh,
      Save,
      Cancel,
      Confirm,
      Unconfirm,
      Void,
      Flow,
      Attach,
      Attached,
      Sign};
  for (size_t i = 0; i < draw.size(); ++i) Register(kToolBarPictures[i], kTB, kTB, draw[i]);
}

}  // namespace

void RegisterFormPictures() {
  // The static's initialiser runs a single time, which lets AddPictures and each new grid call
  // this freely.
  static const bool registered = [] {
    RegisterToolBar();
    Register(kSortPictures[0], kSortPictureSize, kSortPictureSize,
             [](TBitmap& b) { SortArrow(b, true); });
    Register(kSortPictures[1], kSortPictureSize, kSortPictureSize,
             [](TBitmap& b) { SortArrow(b, false); });
    Register(kStampConfirm, kStampSize, kStampSize, [](TBitmap& b) {
      Stamp(b, [](TBitmap& s) {
        // A tick: the short stroke falls to (18, 29), where the long one rises to the right.
        Line(s, 11, 22, 18, 29, vcl::clRed, 3);
        Line(s, 18, 29, 32, 14, vcl::clRed, 3);
      });
    });
    Register(kStampInvalid, kStampSize, kStampSize, [](TBitmap& b) {
      Stamp(b, [](TBitmap& s) {
        Line(s, 14, 14, 29, 29, vcl::clRed, 3);
        Line(s, 29, 14, 14, 29, vcl::clRed, 3);
      });
    });
    Register(kStampNoGood, kStampSize, kStampSize, [](TBitmap& b) {
      Stamp(b, [](TBitmap& s) {
        // An exclamation mark: bar and dot share the columns from 20 and are three rows apart, 27
        // to 30.
        Fill(s, 20, 10, 25, 27, vcl::clRed);
        Fill(s, 20, 30, 25, 35, vcl::clRed);
      });
    });
    Register(kIndicatorCurrent, kIndicatorWidth, kIndicatorHeight,
             [](TBitmap& b) { Indicator(b, 'c'); });
    Register(kIndicatorEditing, kIndicatorWidth, kIndicatorHeight,
             [](TBitmap& b) { Indicator(b, 'e'); });
    Register(kIndicatorInserting, kIndicatorWidth, kIndicatorHeight,
             [](TBitmap& b) { Indicator(b, 'i'); });
    // The same library picture 8 stands in the toolbar, there shifted by one pixel.
    Register(kLookup, 16, 16, [](TBitmap& b) { LibraryPicture(b, 8, 0, 0); });
    return true;
  }();
  (void)registered;
}

// Appends the pictures in the order of the names, so a name's position decides its index in the
// list. The first name that does not load, or whose picture differs in size from the list's
// images, ends the call with false; pictures added before it stay in the list.
bool AddPictures(vcl::TCustomImageList& images, std::span<const std::string_view> names) {
  RegisterFormPictures();
  for (std::string_view name : names) {
    TBitmap picture;
    if (!picture.LoadFromResourceName(name) || picture.Width() != images.Width() ||
        picture.Height() != images.Height())
      return false;
    images.Add(picture);
  }
  return true;
}

}  // namespace glyphs
