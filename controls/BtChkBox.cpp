/*
 * Draws and drives a three-state check box. The setters store a value and invalidate, and Paint
 * later picks the picture and the caption's look from the stored state. Space goes through Click,
 * which toggles and then runs the inherited click, while the caption's accelerator focuses the box
 * and toggles it without Click. Toggle and SetChecked both end in SetState, the one place that
 * writes the state. Code run by these calls may free the box, so the input methods test a weak
 * reference before they touch it again.
 */
#include "controls/BtChkBox.h"

#include <algorithm>
#include <string_view>

#include "controls/glyphs/CheckPictures.h"
#include "platform/core/Strings.h"

namespace {

// A caption without its accelerator marks, and the position of the accelerator character
// in it (npos when there is none). "&&" stands for one "&".
struct AcceleratedText {
  std::string text;
  size_t accelerator = std::string::npos;
};

// The accelerator character (a whole UTF-8 character), empty when there is none.
std::string_view AcceleratorOf(const AcceleratedText& text) {
  // substr throws for a position past the end, so npos has to be caught first.
  if (text.accelerator == std::string::npos) return {};
  const std::string_view rest = std::string_view(text.text).substr(text.accelerator);
  return rest.substr(0, vcl::Utf8Offset(rest, 1));
}

// Drops each "&" that has a character after it and keeps that character: "&Save && e&xit" gives
// "Save & exit" with accelerator 0. Only the first marked character counts, and an "&" at the very
// end stays as text.
AcceleratedText SplitAccelerator(std::string_view caption) {
  AcceleratedText result;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) {
      ++i;
      // Read before the append below, so the size is the byte index this character is about to
      // get.
      if (caption[i] != '&' && result.accelerator == std::string::npos)
        result.accelerator = result.text.size();
    }
    result.text += caption[i];
  }
  return result;
}

vcl::TRect Clipped(const vcl::TRect& r, const vcl::TRect& bounds) {
  return {std::max(r.Left, bounds.Left), std::max(r.Top, bounds.Top),
          std::min(r.Right, bounds.Right), std::min(r.Bottom, bounds.Bottom)};
}

vcl::TRect Offset(const vcl::TRect& r, int dx, int dy) {
  return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

// Draws the caption at the rectangle's top left with its accelerator character underlined.
void DrawAcceleratedText(vcl::TCanvas& canvas, const vcl::TRect& rect, const AcceleratedText& text,
                         vcl::TColor color) {
  canvas.Font().SetColor(color);
  canvas.TextRect(rect, rect.Left, rect.Top, text.text);
  const std::string_view accelerator = AcceleratorOf(text);
  if (accelerator.empty()) return;
  const int x =
      rect.Left + canvas.TextWidth(std::string_view(text.text).substr(0, text.accelerator));
  const int y = rect.Top + canvas.TextHeight(text.text);
  canvas.Line(x, y, x + canvas.TextWidth(accelerator), y);
}

}  // namespace

ORM_PROPERTIES(TBitCheckBox, vcl::TCustomControl) {
  p.Enumeration<vcl::TLeftRight>("Alignment", {"taLeftJustify", "taRightJustify"},
                                 &TBitCheckBox::Alignment, &TBitCheckBox::SetAlignment)
      .Type("TLeftRight");
  p.Boolean("AllowGrayed", &TBitCheckBox::AllowGrayed, &TBitCheckBox::SetAllowGrayed);
  p.String("Caption", &TBitCheckBox::Caption, &TBitCheckBox::SetCaption).Type("TCaption");
  // Shares one field with State, so whichever of the two is set last wins.
  p.Boolean("Checked", &TBitCheckBox::Checked, &TBitCheckBox::SetChecked);
  p.Enumeration<vcl::TCheckBoxState>("State", {"cbUnchecked", "cbChecked", "cbGrayed"},
                                     &TBitCheckBox::State, &TBitCheckBox::SetState)
      .Type("TCheckBoxState");
  p.Boolean("Ctl3D", &TBitCheckBox::Ctl3D, &TBitCheckBox::SetCtl3D);
  p.Object("CheckedGlyph", [](TBitCheckBox& c) { return &c.CheckedGlyph(); });
  p.Object("UncheckedGlyph", [](TBitCheckBox& c) { return &c.UncheckedGlyph(); });
  p.Object("GrayedGlyph", [](TBitCheckBox& c) { return &c.GrayedGlyph(); });
  p.Integer("CheckedNumGlyphs", &TBitCheckBox::CheckedNumGlyphs,
            &TBitCheckBox::SetCheckedNumGlyphs);
  p.Integer("UncheckedNumGlyphs", &TBitCheckBox::UncheckedNumGlyphs,
            &TBitCheckBox::SetUncheckedNumGlyphs);
  p.Integer("GrayedNumGlyphs", &TBitCheckBox::GrayedNumGlyphs, &TBitCheckBox::SetGrayedNumGlyphs);
}

TBitCheckBox::TBitCheckBox(core::TComponent* owner) : vcl::TCustomControl(owner) {
  // Has to precede LoadDefaultGlyph, which fetches the pictures by resource name.
  glyphs::RegisterCheckPictures();
  for (auto state : {vcl::TCheckBoxState::cbUnchecked, vcl::TCheckBoxState::cbChecked,
                     vcl::TCheckBoxState::cbGrayed}) {
    LoadDefaultGlyph(state);
    // SetGlyph and LoadDefaultGlyph do not invalidate after replacing a bitmap; the repaint is
    // left to this hook.
    Glyph(state).bitmap.SetOwnerHook([this] { Invalidate(); });
  }
  SetTabStop(true);
  SetColor(vcl::clBtnFace);
  SetBounds(0, 0, 97, 17);
}

void TBitCheckBox::SetAlignment(vcl::TLeftRight value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Invalidate();
}

// Cannot keep the grayed state: false makes a grayed box unchecked, although Checked() was false
// before.
void TBitCheckBox::SetChecked(bool value) {
  SetState(value ? vcl::TCheckBoxState::cbChecked : vcl::TCheckBoxState::cbUnchecked);
}

void TBitCheckBox::SetState(vcl::TCheckBoxState state) {
  if (state_ == state) return;
  state_ = state;
  Invalidate();
}

void TBitCheckBox::SetCtl3D(bool value) {
  if (ctl3D_ == value) return;
  ctl3D_ = value;
  Invalidate();
}

void TBitCheckBox::LoadDefaultGlyph(vcl::TCheckBoxState state) {
  // Indexed by the state's value, so the order must follow TCheckBoxState.
  static constexpr std::string_view kNames[] = {glyphs::kUnchecked, glyphs::kChecked,
                                                glyphs::kGrayed};
  StateGlyph& glyph = Glyph(state);
  glyph.bitmap.LoadFromResourceName(kNames[static_cast<size_t>(state)]);
  // A count of 2 left from an earlier strip would make Paint show half of this picture.
  glyph.numGlyphs = 1;
}

void TBitCheckBox::SetGlyph(vcl::TCheckBoxState state, const vcl::TBitmap* picture) {
  if (!picture) {
    LoadDefaultGlyph(state);
    return;
  }
  StateGlyph& glyph = Glyph(state);
  glyph.bitmap.Assign(*picture);
  const int width = picture->Width(), height = picture->Height();
  // A 32 by 16 strip gives 2, a 16 by 16 picture 1; a 20 by 16 one leaves the count alone. The
  // height test also prevents a division by zero.
  if (height > 0 && width % height == 0) SetNumGlyphs(state, width / height);
}

void TBitCheckBox::SetNumGlyphs(vcl::TCheckBoxState state, int value) {
  // Paint divides by this count, so it must not become 0, and Paint knows two images at most.
  value = std::clamp(value, 1, 2);
  StateGlyph& glyph = Glyph(state);
  if (glyph.numGlyphs == value) return;
  glyph.numGlyphs = value;
  Invalidate();
}

void TBitCheckBox::Toggle() {
  switch (state_) {
    case vcl::TCheckBoxState::cbUnchecked:
      SetState(allowGrayed_ ? vcl::TCheckBoxState::cbGrayed : vcl::TCheckBoxState::cbChecked);
      break;
    case vcl::TCheckBoxState::cbChecked: SetState(vcl::TCheckBoxState::cbUnchecked); break;
    case vcl::TCheckBoxState::cbGrayed: SetState(vcl::TCheckBoxState::cbChecked); break;
  }
}

void TBitCheckBox::Click() {
  core::Weak<TBitCheckBox> self(this);
  // Comes before the inherited Click so that an OnClick handler already sees the new state.
  Toggle();
  if (!self) return;
  vcl::TCustomControl::Click();
  if (self && CanFocus()) SetFocus();
}

void TBitCheckBox::KeyPress(vcl::TKeyChar& key) {
  core::Weak<TBitCheckBox> self(this);
  vcl::TCustomControl::KeyPress(key);
  // Tested after the inherited call, which gets the key by reference and may have changed it.
  if (self && key == ' ') Click();
}

bool TBitCheckBox::DialogChar(vcl::TKeyChar key) {
  if (!vcl::IsAccel(key, Caption()) || !CanFocus()) return false;
  core::Weak<TBitCheckBox> self(this);
  SetFocus();
  // Toggles only if the focus really arrived; the character counts as handled either way.
  if (self && Focused()) Toggle();
  return true;
}

void TBitCheckBox::DoEnter() {
  // The focus frame is drawn only while the box is focused, so entering and leaving both need a
  // repaint.
  Invalidate();
  vcl::TCustomControl::DoEnter();
}

void TBitCheckBox::DoExit() {
  Invalidate();
  vcl::TCustomControl::DoExit();
}

void TBitCheckBox::EnabledChanged() {
  vcl::TCustomControl::EnabledChanged();
  Invalidate();
}

void TBitCheckBox::FontChanged() {
  vcl::TCustomControl::FontChanged();
  Invalidate();
}

void TBitCheckBox::ColorChanged() {
  vcl::TCustomControl::ColorChanged();
  Invalidate();
}

void TBitCheckBox::Paint() {
  vcl::TCanvas& canvas = Canvas();
  canvas.Brush().SetColor(Color());
  canvas.FillRect(ClientRect());
  const StateGlyph& glyph = Glyph(state_);
  const int imageWidth = glyph.bitmap.Width() / glyph.numGlyphs;
  // Painted before the test for an empty bitmap, so a box without a picture still shows its
  // caption.
  PaintCaption(canvas, imageWidth);
  if (glyph.bitmap.Empty()) return;
  const int left = alignment_ == vcl::TLeftRight::taLeftJustify ? ClientWidth() - imageWidth : 0;
  const int top = (ClientHeight() - glyph.bitmap.Height()) / 2;
  // A disabled box with a single image keeps showing that image.
  const int image = !Enabled() && glyph.numGlyphs == 2 ? 1 : 0;
  canvas.DrawPart(left, top, glyph.bitmap,
                  vcl::Rect(image * imageWidth, 0, (image + 1) * imageWidth, glyph.bitmap.Height()),
                  true);
}

void TBitCheckBox::PaintCaption(vcl::TCanvas& canvas, int imageWidth) {
  const std::string& caption = Caption();
  const AcceleratedText text = SplitAccelerator(caption);
  const int textHeight = canvas.TextHeight(caption);
  vcl::TRect rect;
  rect.Left = alignment_ == vcl::TLeftRight::taRightJustify ? imageWidth + 4 : 1;
  // The raw caption is measured, so the width of the mark is taken off again: "&Save" ends up as
  // wide as "Save".
  rect.Right = rect.Left + canvas.TextWidth(caption) -
               (caption.find('&') != std::string::npos ? canvas.TextWidth("&") : 0);
  // With a client height of 17 and text 13 high, Top is 0 and Bottom 16.
  rect.Top = (ClientHeight() - textHeight) / 2 - 2;
  rect.Bottom = rect.Top + textHeight + 3;
  rect = Clipped(rect, ClientRect());
  if (Enabled()) {
    DrawAcceleratedText(canvas, rect, text, Font().Color());
  } else {
    // The highlight copy, one pixel right and down, must come first; the shadow text then covers
    // it and leaves an engraved edge.
    if (ctl3D_) DrawAcceleratedText(canvas, Offset(rect, 1, 1), text, vcl::clBtnHighlight);
    DrawAcceleratedText(canvas, rect, text, vcl::clBtnShadow);
  }
  if (Focused()) {
    const vcl::TRect frame{rect.Left - 1, rect.Top - 1, rect.Right + 1, rect.Bottom + 1};
    canvas.DrawFocusRect(Clipped(frame, ClientRect()));
  }
}
