#pragma once
// TBitCheckBox: a check box that paints its three states with pictures (the module's
// "CHECKED", "UNCHECKED" and "GRAYED" unless the form gives its own) and its caption beside
// the picture. A picture may be a strip of two images: the second is shown while the box is
// disabled.
#include <array>
#include <string>

#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"

class TBitCheckBox : public vcl::TCustomControl {
  ORM_CLASS(TBitCheckBox)
 public:
  explicit TBitCheckBox(core::TComponent* owner);

  // Right: picture at the left edge, caption right of it; left: caption first, picture at
  // the right edge.
  vcl::TLeftRight Alignment() const { return alignment_; }
  void SetAlignment(vcl::TLeftRight value);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool value) { allowGrayed_ = value; }
  bool Checked() const { return state_ == vcl::TCheckBoxState::cbChecked; }
  void SetChecked(bool value);
  vcl::TCheckBoxState State() const { return state_; }
  // Shows a state; fires no click.
  virtual void SetState(vcl::TCheckBoxState state);
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool value);

  // The picture of each state and the number of images in its strip (1 or 2).
  vcl::TBitmap& CheckedGlyph() { return Glyph(vcl::TCheckBoxState::cbChecked).bitmap; }
  vcl::TBitmap& UncheckedGlyph() { return Glyph(vcl::TCheckBoxState::cbUnchecked).bitmap; }
  vcl::TBitmap& GrayedGlyph() { return Glyph(vcl::TCheckBoxState::cbGrayed).bitmap; }
  // Null puts the module's picture back; otherwise the box keeps a copy, and a strip whose
  // width is a multiple of its height sets the image count.
  void SetCheckedGlyph(const vcl::TBitmap* glyph) {
    SetGlyph(vcl::TCheckBoxState::cbChecked, glyph);
  }
  void SetUncheckedGlyph(const vcl::TBitmap* glyph) {
    SetGlyph(vcl::TCheckBoxState::cbUnchecked, glyph);
  }
  void SetGrayedGlyph(const vcl::TBitmap* glyph) { SetGlyph(vcl::TCheckBoxState::cbGrayed, glyph); }
  int CheckedNumGlyphs() const { return Glyph(vcl::TCheckBoxState::cbChecked).numGlyphs; }
  int UncheckedNumGlyphs() const { return Glyph(vcl::TCheckBoxState::cbUnchecked).numGlyphs; }
  int GrayedNumGlyphs() const { return Glyph(vcl::TCheckBoxState::cbGrayed).numGlyphs; }
  void SetCheckedNumGlyphs(int value) { SetNumGlyphs(vcl::TCheckBoxState::cbChecked, value); }
  void SetUncheckedNumGlyphs(int value) { SetNumGlyphs(vcl::TCheckBoxState::cbUnchecked, value); }
  void SetGrayedNumGlyphs(int value) { SetNumGlyphs(vcl::TCheckBoxState::cbGrayed, value); }

  // Unchecked -> grayed (when allowed) or checked; checked -> unchecked; grayed -> checked.
  virtual void Toggle();
  // Toggles, fires OnClick, then takes the focus when it can.
  void Click() override;
  // Space clicks the box.
  void KeyPress(vcl::TKeyChar& key) override;
  // The caption's accelerator character: focuses the box and toggles it. True when the
  // character was this box's accelerator.
  bool DialogChar(vcl::TKeyChar key) override;

  void DoEnter() override;
  void DoExit() override;

 protected:
  void Paint() override;
  // The box toggles before it takes the focus, so a mouse click does not focus it first.
  bool TakesFocusOnClick() const override { return false; }
  void TextChanged() override { Invalidate(); }
  void EnabledChanged() override;
  void FontChanged() override;
  void ColorChanged() override;

 private:
  struct StateGlyph {
    vcl::TBitmap bitmap;
    int numGlyphs = 1;
  };
  StateGlyph& Glyph(vcl::TCheckBoxState state) { return glyphs_[static_cast<size_t>(state)]; }
  const StateGlyph& Glyph(vcl::TCheckBoxState state) const {
    return glyphs_[static_cast<size_t>(state)];
  }
  void SetGlyph(vcl::TCheckBoxState state, const vcl::TBitmap* glyph);
  void SetNumGlyphs(vcl::TCheckBoxState state, int value);
  void LoadDefaultGlyph(vcl::TCheckBoxState state);
  void PaintCaption(vcl::TCanvas& canvas, int imageWidth);

  vcl::TLeftRight alignment_ = vcl::TLeftRight::taRightJustify;
  bool allowGrayed_ = false;
  vcl::TCheckBoxState state_ = vcl::TCheckBoxState::cbUnchecked;
  bool ctl3D_ = true;
  std::array<StateGlyph, 3> glyphs_;  // by TCheckBoxState
};
