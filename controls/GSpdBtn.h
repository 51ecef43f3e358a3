#pragma once
// TGSpeedButton: a speed button whose picture is taken by number from the glyph library. A
// number without a picture leaves the button showing the number as its caption.
#include "platform/vcl/Buttons.h"

class TGSpeedButton : public vcl::TSpeedButton {
  ORM_CLASS(TGSpeedButton)
 public:
  explicit TGSpeedButton(core::TComponent* owner);

  int GlyphIndex() const { return glyphIndex_; }
  // Loads picture `value` (0: none); a picture that cannot be loaded shows the error
  // dialog "读取 BMP 发生错误".
  void SetGlyphIndex(int value);
  // Kept for the forms that set it; the button does not use it.
  int HintIndex() const { return hintIndex_; }
  void SetHintIndex(int value) { hintIndex_ = value; }

 private:
  int glyphIndex_ = 0;
  int hintIndex_ = 0;
};
