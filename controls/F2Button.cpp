/*
 * Ties a square button to the edit at its left and turns a click into a lookup request for that
 * edit. SetF2Control makes the link and registers for the edit's removal, Notification drops the
 * link when the edit goes, and UpdatePosition follows the edit's bounds whenever a property here
 * changes.
 */
#include "controls/F2Button.h"

#include "controls/ServedControl.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

ORM_PROPERTIES(TF2Button, TGSpeedButton) {
  p.Boolean("AutoAlign", &TF2Button::AutoAlign, &TF2Button::SetAutoAlign);
  p.Object("F2Control", &TF2Button::F2Control, &TF2Button::SetF2Control);
  p.Integer("Gap", &TF2Button::Gap, [](TF2Button& b, int v) {
     b.SetGap(static_cast<uint8_t>(v));
   }).Type("Byte");
}

TF2Button::TF2Button(core::TComponent* owner) : TGSpeedButton(owner) {
  SetFlat(true);
  SetGlyphIndex(8);
}

void TF2Button::SetAutoAlign(bool value) {
  autoAlign_ = value;
  UpdatePosition();
}

void TF2Button::SetGap(uint8_t value) {
  gap_ = value;
  UpdatePosition();
}

void TF2Button::SetF2Control(vcl::TWinControl* control) {
  // Null skips both checks and unlinks the button.
  if (control && control == f2Control_) return;
  if (control && ServedByAnother<TF2Button>(
                     *this, control, [](const TF2Button& other) { return other.F2Control(); })) {
    vcl::MessageDlg("不能同时有两个 F2Button 指到同一个 Edit.", vcl::TMsgDlgType::mtError,
                    vcl::mbOKOnly);
    return;
  }
  // The registration moves with the link, so the old edit no longer reports to this button.
  if (f2Control_) RemoveFreeNotification(f2Control_);
  f2Control_ = control;
  if (control) FreeNotification(control);
  UpdatePosition();
}

void TF2Button::UpdatePosition() {
  if (!autoAlign_ || !f2Control_) return;
  const int side = f2Control_->Height();
  SetBounds(f2Control_->Left() + f2Control_->Width() + gap_, f2Control_->Top(), side, side);
}

void TF2Button::Click() {
  // The click handler may destroy the button, so no member is read until this reference has been
  // checked.
  core::Weak<TF2Button> self(this);
  TGSpeedButton::Click();
  if (!self || !f2Control_ || !f2Control_->Enabled()) return;
  core::Weak<vcl::TWinControl> control(f2Control_);
  if (control->CanFocus()) control->SetFocus();
  // Focus changes run handlers that can destroy the edit or move the focus on; the lookup is sent
  // only if the edit still exists and really has it.
  if (!control || !control->Focused()) return;
  // The owner is preferred as the receiver; the form around the edit is used when the owner is no
  // form.
  vcl::TCustomForm* form = dynamic_cast<vcl::TCustomForm*>(control->Owner());
  if (!form) form = vcl::GetParentForm(control.Get());
  if (form) vcl::SendMessage(form, WM_F2LOOKUP, 0, 0, control.Get());
}

void TF2Button::Notification(core::TComponent* component, Operation operation) {
  TGSpeedButton::Notification(component, operation);
  // Without this the pointer would dangle after the edit is destroyed.
  if (operation == Operation::Remove && component == f2Control_) f2Control_ = nullptr;
}
