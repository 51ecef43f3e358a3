#pragma once
// Speed buttons (flat picture buttons without focus) and bit buttons (buttons with a
// picture and a kind that gives caption and modal result).
#include <string>

#include "platform/vcl/StdCtrls.h"

namespace vcl {

enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class TSpeedButton : public TGraphicControl {
  ORM_CLASS(TSpeedButton)
 public:
  explicit TSpeedButton(TComponent* owner);

  TBitmap& Glyph() { return glyph_; }
  // Images in the glyph strip: up, disabled, down, stay-down (1 to 4).
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int value);
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  // Buttons with the same group index on one parent act as a group; 0 is no group.
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int value) { groupIndex_ = value; }
  bool Down() const { return down_; }
  void SetDown(bool value);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool value) { allowAllUp_ = value; }
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout value) { layout_ = value; }
  int Margin() const { return margin_; }
  void SetMargin(int value) { margin_ = value; }
  int Spacing() const { return spacing_; }
  void SetSpacing(int value) { spacing_ = value; }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value) { transparent_ = value; }
  // The accelerator clicks the button.
  bool DialogChar(TKeyChar key) override;

 protected:
  void UserClick() override;
  void Paint() override;

 private:
  void GlyphChanged();
  TBitmap glyph_;
  int numGlyphs_ = 1;
  bool flat_ = false;
  int groupIndex_ = 0;
  bool down_ = false;
  bool allowAllUp_ = false;
  TButtonLayout layout_ = TButtonLayout::blGlyphLeft;
  int margin_ = -1;
  int spacing_ = 4;
  bool transparent_ = true;
};

enum class TBitBtnKind {
  bkCustom,
  bkOK,
  bkCancel,
  bkHelp,
  bkYes,
  bkNo,
  bkClose,
  bkAbort,
  bkRetry,
  bkIgnore,
  bkAll
};

class TBitBtn : public TButton {
  ORM_CLASS(TBitBtn)
 public:
  explicit TBitBtn(TComponent* owner);

  TBitmap& Glyph() { return glyph_; }
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int value);
  // A kind other than custom gives the button its caption (when it has none), its modal
  // result and its default or cancel role.
  TBitBtnKind Kind() const { return kind_; }
  void SetKind(TBitBtnKind kind);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout value) { layout_ = value; }
  int Margin() const { return margin_; }
  void SetMargin(int value) { margin_ = value; }
  int Spacing() const { return spacing_; }
  void SetSpacing(int value) { spacing_ = value; }

  // A close button closes its window.
  void Click() override;

 private:
  TBitmap glyph_;
  int numGlyphs_ = 1;
  TBitBtnKind kind_ = TBitBtnKind::bkCustom;
  TButtonLayout layout_ = TButtonLayout::blGlyphLeft;
  int margin_ = -1;
  int spacing_ = 4;
};

}  // namespace vcl
