#include "controls/FDBGrid.h"

#include "controls/glyphs/CheckPictures.h"

TFDBGrid::TFDBGrid(core::TComponent* owner) : vcl::TwwDBGrid(owner) {
  glyphs::RegisterCheckPictures();
  checked_.LoadFromResourceName(glyphs::kChecked);
  unchecked_.LoadFromResourceName(glyphs::kUnchecked);
}

void TFDBGrid::DrawCheckBoxCell(vcl::TCanvas& canvas, const vcl::TRect& rect, bool checked) {
  canvas.Brush().SetStyle(vcl::TBrushStyle::bsSolid);
  canvas.FillRect(rect);
  const vcl::TBitmap& picture = checked ? checked_ : unchecked_;
  // Both pictures are placed by the size of the checked one.
  const int left = rect.Left + (rect.Width() - checked_.Width()) / 2 + 2;
  const int top = rect.Top + (rect.Height() - checked_.Height()) / 2 + 1;
  canvas.DrawPart(left, top, picture, vcl::Rect(0, 0, picture.Width(), picture.Height()), true);
}
