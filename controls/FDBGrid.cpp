/*
 * Supplies a data grid with its own pictures for check-box cells and row marks. The constructor
 * registers the named pictures and loads them into bitmaps the grid keeps, so the two drawing
 * methods only choose one and place it.
 */
#include "controls/FDBGrid.h"

#include "controls/glyphs/CheckPictures.h"
#include "controls/glyphs/FormPictures.h"

TFDBGrid::TFDBGrid(core::TComponent* owner) : vcl::TwwDBGrid(owner) {
  // Registration has to come before the loads below, which find the pictures by name.
  glyphs::RegisterCheckPictures();
  checked_.LoadFromResourceName(glyphs::kChecked);
  unchecked_.LoadFromResourceName(glyphs::kUnchecked);
  glyphs::RegisterFormPictures();
  current_.LoadFromResourceName(glyphs::kIndicatorCurrent);
  editing_.LoadFromResourceName(glyphs::kIndicatorEditing);
  inserting_.LoadFromResourceName(glyphs::kIndicatorInserting);
}

// The mark sits centred in the cell.
bool TFDBGrid::DrawIndicatorCell(vcl::TCanvas& canvas, const vcl::TRect& rect,
                                 vcl::TIndicatorMark mark) {
  // A mark that is neither editing nor inserting falls back to the picture of the current row.
  const vcl::TBitmap& picture = mark == vcl::TIndicatorMark::Editing     ? editing_
                                : mark == vcl::TIndicatorMark::Inserting ? inserting_
                                                                         : current_;
  const int left = rect.Left + (rect.Width() - picture.Width()) / 2;
  const int top = rect.Top + (rect.Height() - picture.Height()) / 2;
  canvas.DrawPart(left, top, picture, vcl::Rect(0, 0, picture.Width(), picture.Height()), true);
  return true;
}

void TFDBGrid::DrawCheckBoxCell(vcl::TCanvas& canvas, const vcl::TRect& rect, bool checked) {
  canvas.Brush().SetStyle(vcl::TBrushStyle::bsSolid);
  // The picture has a transparent margin, so the cell is filled first to cover what was there.
  canvas.FillRect(rect);
  const vcl::TBitmap& picture = checked ? checked_ : unchecked_;
  // Both pictures are placed by the size of the checked one.
  const int left = rect.Left + (rect.Width() - checked_.Width()) / 2 + 2;
  // With the 19 x 14 picture, a 60 x 18 cell gives offsets of 20 + 2 = 22 across and 2 + 1 = 3
  // down.
  const int top = rect.Top + (rect.Height() - checked_.Height()) / 2 + 1;
  canvas.DrawPart(left, top, picture, vcl::Rect(0, 0, picture.Width(), picture.Height()), true);
}
