/*
 * Keeps the state of picture buttons and passes changes of it on to the widget set. Glyph changes,
 * from the bitmap's hook or from a new image count, lead to SetPicture; a speed button also
 * reports its flat style and its pressed state. Speed buttons on one parent with the same non-zero
 * group index release each other when one goes down, and they paint themselves from a strip of
 * images. A bit button takes caption, modal result and role from a table indexed by its kind.
 */
#include "platform/vcl/Buttons.h"

#include <algorithm>

#include "platform/vcl/Forms.h"

namespace vcl {

namespace {
// The order must follow the enumerators of TButtonLayout. Both button classes register their
// Layout property with these names.
const char* kLayouts[] = {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"};
}  // namespace

ORM_PROPERTIES(TSpeedButton, TGraphicControl) {
  p.String("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption).Type("TCaption");
  p.Object("Glyph", [](TSpeedButton& b) { return &b.Glyph(); });
  p.Integer("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs);
  p.Boolean("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat);
  p.Integer("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex);
  p.Boolean("Down", &TSpeedButton::Down, &TSpeedButton::SetDown);
  p.Boolean("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp);
  p.Enumeration<TButtonLayout>("Layout",
                               std::vector<std::string>(std::begin(kLayouts), std::end(kLayouts)),
                               &TSpeedButton::Layout, &TSpeedButton::SetLayout)
      .Type("TButtonLayout");
  p.Integer("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin);
  p.Integer("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing);
  p.Boolean("Transparent", &TSpeedButton::Transparent, &TSpeedButton::SetTransparent);
}

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 23, 22);
  glyph_.SetOwnerHook([this] { GlyphChanged(); });
}

void TSpeedButton::GlyphChanged() {
  Tell([this](TWidgetSet& ws) { ws.SetPicture(*this); });
}

void TSpeedButton::SetNumGlyphs(int value) {
  // The lower bound also protects Paint, which divides the glyph width by this number.
  value = std::clamp(value, 1, 4);
  if (numGlyphs_ == value) return;
  numGlyphs_ = value;
  GlyphChanged();
}

void TSpeedButton::SetFlat(bool value) {
  if (flat_ == value) return;
  flat_ = value;
  Tell([this](TWidgetSet& ws) { ws.SetStyle(*this); });
}

void TSpeedButton::SetDown(bool value) {
  // A button outside a group cannot stay down, so GroupIndex has to be set before Down; in the
  // other order the request is dropped.
  if (groupIndex_ == 0) value = false;
  if (down_ == value) return;
  // The new state is stored before the siblings are released. Their SetDown(false) calls skip the
  // loop, so the recursion ends after one level.
  down_ = value;
  if (value && Parent())
    for (TControl* c : Parent()->ControlList())
      if (auto* other = dynamic_cast<TSpeedButton*>(c);
          other && other != this && other->groupIndex_ == groupIndex_)
        other->SetDown(false);
  Tell([this](TWidgetSet& ws) { ws.SetChecked(*this); });
}

bool TSpeedButton::DialogChar(TKeyChar key) {
  if (!IsAccel(key, Caption()) || !EnabledInParents()) return false;
  // Goes through UserClick and not straight to Click, so that the accelerator also changes the
  // group state.
  UserClick();
  return true;
}

void TSpeedButton::UserClick() {
  // The state changes before Click, so code run from there already sees the new Down value. A
  // button that is down in a group without AllowAllUp stays down but still clicks.
  if (groupIndex_ != 0) {
    if (!down_)
      SetDown(true);
    else if (allowAllUp_)
      SetDown(false);
  }
  Click();
}

// Draws the image of the current state: up, disabled (second image), down (third).
void TSpeedButton::Paint() {
  TCanvas& canvas = Canvas();
  canvas.FillRect(ClientRect());
  if (!glyph_.Empty()) {
    int width = glyph_.Width() / numGlyphs_;
    // Disabled wins over down, and a strip without the wanted image falls back to the first. A 64
    // pixel strip of 4 images gives a width of 16; when down, image 2 covers x from 32 to 48,
    // drawn at x = (23 - 16) / 2 = 3 on a button of default width.
    int image = !EnabledInParents() && numGlyphs_ > 1 ? 1 : (down_ && numGlyphs_ > 2 ? 2 : 0);
    canvas.DrawPart((Width() - width) / 2, (Height() - glyph_.Height()) / 2, glyph_,
                    Rect(image * width, 0, (image + 1) * width, glyph_.Height()), true);
  }
  if (!Caption().empty())
    canvas.TextOut((Width() - canvas.TextWidth(Caption())) / 2,
                   (Height() - canvas.TextHeight(Caption())) / 2, Caption());
}

ORM_PROPERTIES(TBitBtn, TButton) {
  p.Object("Glyph", [](TBitBtn& b) { return &b.Glyph(); });
  p.Integer("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs);
  // These names follow the order of TBitBtnKind, as do the rows of the table in SetKind; a new
  // kind needs its entry at the same position in all three.
  p.Enumeration<TBitBtnKind>("Kind",
                             {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose",
                              "bkAbort", "bkRetry", "bkIgnore", "bkAll"},
                             &TBitBtn::Kind, &TBitBtn::SetKind)
      .Type("TBitBtnKind");
  p.Enumeration<TButtonLayout>("Layout",
                               std::vector<std::string>(std::begin(kLayouts), std::end(kLayouts)),
                               &TBitBtn::Layout, &TBitBtn::SetLayout)
      .Type("TButtonLayout");
  p.Integer("Margin", &TBitBtn::Margin, &TBitBtn::SetMargin);
  p.Integer("Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing);
}

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {
  glyph_.SetOwnerHook([this] { Tell([this](TWidgetSet& ws) { ws.SetPicture(*this); }); });
}

void TBitBtn::SetNumGlyphs(int value) {
  numGlyphs_ = std::clamp(value, 1, 4);
  Tell([this](TWidgetSet& ws) { ws.SetPicture(*this); });
}

void TBitBtn::SetKind(TBitBtnKind kind) {
  if (kind_ == kind) return;
  kind_ = kind;
  struct KindInfo {
    const char* caption;
    int result;
    bool isDefault, isCancel;
  };
  static const KindInfo kKinds[] = {
      {"", mrNone, false, false},        {"OK", mrOk, true, false},
      {"Cancel", mrCancel, false, true}, {"&Help", mrNone, false, false},
      {"&Yes", mrYes, true, false},      {"&No", mrNo, false, true},
      {"&Close", mrNone, false, false},  {"Abort", mrAbort, false, true},
      {"&Retry", mrRetry, false, false}, {"&Ignore", mrIgnore, false, false},
      {"&All", mrAll, true, false},
  };
  // bkYes has the value 4 and so picks "&Yes", mrYes and the default role. The empty first row
  // belongs to bkCustom and keeps the other indices in step.
  const KindInfo& info = kKinds[static_cast<int>(kind)];
  // Going back to custom leaves caption, modal result and roles as they are.
  if (kind == TBitBtnKind::bkCustom) return;
  if (Caption().empty()) SetCaption(info.caption);
  SetModalResult(info.result);
  if (info.isDefault) SetDefault(true);
  if (info.isCancel) SetCancel(true);
}

// A close button with a parent form skips TButton::Click altogether; without a form it behaves
// like an ordinary button.
void TBitBtn::Click() {
  if (kind_ == TBitBtnKind::bkClose) {
    if (TCustomForm* form = GetParentForm(this)) {
      form->Close();
      return;
    }
  }
  TButton::Click();
}

}  // namespace vcl
