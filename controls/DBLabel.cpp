/*
 * Keeps a label's caption and place in step with the control it points to through FocusControl.
 * Setters that accept a change end in RefreshDBLabel, which takes the caption first and the
 * position second, because the position is worked out from the label's own width and height. The
 * caption is looked up through the control's published properties, the place from its bounds. No
 * code here watches the control, so after it moves or its field changes, a caller has to refresh
 * the label.
 */
#include "controls/DBLabel.h"

#include <algorithm>

#include "controls/ServedControl.h"
#include "platform/core/Component.h"
#include "platform/db/DataSource.h"
#include "platform/vcl/Dialogs.h"

ORM_PROPERTIES(TDBLabel, vcl::TCustomLabel) {
  p.Boolean("AutoAlign", &TDBLabel::AutoAlign, &TDBLabel::SetAutoAlign);
  p.Boolean("AutoCaption", &TDBLabel::AutoCaption, &TDBLabel::SetAutoCaption);
  // The property carries an int but the gap is one byte, so the cast wraps: 260 arrives as 4.
  p.Integer("Gap", &TDBLabel::Gap, [](TDBLabel& l, int v) {
     l.SetGap(static_cast<uint8_t>(v));
   }).Type("Byte");
  p.Enumeration<TPos>("Pos", {"psTop", "psLeft", "psRight", "psBottom"}, &TDBLabel::Pos,
                      &TDBLabel::SetPos)
      .Type("TPos");
}

TDBLabel::TDBLabel(core::TComponent* owner) : vcl::TCustomLabel(owner) {
  SetCaption("哇靠标签");
  // Once the window around the label is complete, the label refreshes itself.
  if (vcl::TApplication* app = vcl::TApplication::Current())
    app->QueueCall(this, [this] { RefreshDBLabel(this); });
}

void TDBLabel::SetAutoAlign(bool value) {
  autoAlign_ = value;
  RefreshDBLabel(this);
}

void TDBLabel::SetAutoCaption(bool value) {
  autoCaption_ = value;
  RefreshDBLabel(this);
}

void TDBLabel::SetGap(uint8_t value) {
  if (gap_ == value) return;
  gap_ = value;
  RefreshDBLabel(this);
}

void TDBLabel::SetPos(TPos value) {
  if (pos_ == value) return;
  pos_ = value;
  RefreshDBLabel(this);
}

void TDBLabel::SetFocusControl(vcl::TWinControl* control) {
  // A null control passes both checks and goes on to unlink the label.
  if (control && control == FocusControl()) return;
  if (control && ServedByAnother<TDBLabel>(
                     *this, control, [](const TDBLabel& other) { return other.FocusControl(); })) {
    vcl::MessageDlg("不能同时有两个 DBLabel 指到同一个 Control.", vcl::TMsgDlgType::mtError,
                    vcl::mbOKOnly);
    return;
  }
  vcl::TCustomLabel::SetFocusControl(control);
  RefreshDBLabel(this);
}

void TDBLabel::UpdateCaption() {
  vcl::TWinControl* control = FocusControl();
  if (!autoCaption_ || !control) return;
  // Reading the properties by name lets the label serve controls of unrelated classes, as long as
  // they publish DataSource and DataField.
  auto* source = dynamic_cast<db::TDataSource*>(core::GetObjectProp(control, "DataSource"));
  if (!source || !source->DataSet()) return;
  const std::string fieldName = core::GetStringProp(control, "DataField");
  if (db::TField* field = source->DataSet()->FindField(fieldName))
    SetCaption(field->DisplayLabel());
}

void TDBLabel::UpdatePosition() {
  vcl::TWinControl* c = FocusControl();
  if (!autoAlign_ || !c) return;
  auto centredTop = [&] {
    // Each half is rounded down by itself: a control at top 40 with height 21 and a label 13 high
    // give 40 + 10 - 6 = 44.
    return c->Height() == Height() ? c->Top() : c->Top() + c->Height() / 2 - Height() / 2;
  };
  int left = Left(), top = Top();
  switch (pos_) {
    case TPos::psTop:
      left = c->Left();
      top = c->Top() - Height() - gap_;
      break;
    case TPos::psLeft:
      top = centredTop();
      left = c->Left() - Width() - gap_;
      break;
    case TPos::psRight:
      top = centredTop();
      left = c->Left() + c->Width() + gap_;
      break;
    case TPos::psBottom:
      left = c->Left();
      top = c->Top() + c->Height() + gap_;
      break;
  }
  // Negative places are cut to 0: a control at left 20 with a label 30 wide and gap 4 gives -14,
  // so the label starts at 0 and overlaps the control.
  SetBounds(std::max(left, 0), std::max(top, 0), Width(), Height());
}

void RefreshDBLabel(TDBLabel* label) {
  if (!label) return;
  label->UpdateCaption();
  label->UpdatePosition();
}
