/*
 * Turns a picture number into a button's glyph, with the number itself as the fallback caption.
 */
#include "controls/GSpdBtn.h"

#include "controls/glyphs/GlyphLibrary.h"
#include "platform/core/Strings.h"
#include "platform/vcl/Dialogs.h"

ORM_PROPERTIES(TGSpeedButton, vcl::TSpeedButton) {
  p.Integer("GlyphIndex", &TGSpeedButton::GlyphIndex, &TGSpeedButton::SetGlyphIndex);
  p.Integer("HintIndex", &TGSpeedButton::HintIndex, &TGSpeedButton::SetHintIndex);
}

TGSpeedButton::TGSpeedButton(core::TComponent* owner) : vcl::TSpeedButton(owner) {}

void TGSpeedButton::SetGlyphIndex(int value) {
  if (value == glyphIndex_) return;
  glyphIndex_ = value;
  // Set before loading, so that the early returns below leave the number visible; only a loaded
  // picture clears it.
  SetCaption(core::IntToStr(value));
  if (value == 0 || value > GetMaxBmpID()) {
    Glyph().Clear();
    return;
  }
  vcl::TBitmap picture;
  if (!LoadBmp(picture, value) || picture.Empty()) {
    Glyph().Clear();
    vcl::MessageDlg("读取 BMP 发生错误", vcl::TMsgDlgType::mtError, vcl::mbOKOnly);
    return;
  }
  Glyph().Assign(picture);
  SetCaption("");
  // The strip holds square images side by side: 32 x 16 gives two glyphs.
  SetNumGlyphs(picture.Width() / picture.Height());
}
