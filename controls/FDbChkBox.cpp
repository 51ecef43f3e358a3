/*
 * Carries a check box's state to and from a dataset field. DataChange turns the field's value into
 * a state through FieldState, and UpdateData writes the state back. A user's toggle first needs
 * the dataset in edit state and then marks the link as modified, so the value is written later,
 * when the record is updated.
 */
#include "controls/FDbChkBox.h"

ORM_PROPERTIES(TFDbCheckBox, TBitCheckBox) {
  p.Object(
      "DataSource", [](TFDbCheckBox& c) { return c.DataSource(); },
      [](TFDbCheckBox& c, db::TDataSource* source) { c.SetDataSource(source); });
  p.String(
      "DataField", [](TFDbCheckBox& c) { return c.DataField(); },
      [](TFDbCheckBox& c, const std::string& name) { c.SetDataField(name); });
  p.Boolean(
      "ReadOnly", [](TFDbCheckBox& c) { return c.ReadOnly(); },
      [](TFDbCheckBox& c, bool value) { c.SetReadOnly(value); });
  p.String("ValueChecked", &TFDbCheckBox::ValueChecked, &TFDbCheckBox::SetValueChecked);
  p.String("ValueUnchecked", &TFDbCheckBox::ValueUnchecked, &TFDbCheckBox::SetValueUnchecked);
  p.Boolean("AutoCaption", &TFDbCheckBox::AutoCaption, &TFDbCheckBox::SetAutoCaption);
}

TFDbCheckBox::TFDbCheckBox(core::TComponent* owner)
    : TBitCheckBox(owner), vcl::TDataAware(static_cast<core::TComponent&>(*this)) {}

void TFDbCheckBox::SetValueChecked(const std::string& value) {
  valueChecked_ = value;
  // The same field text can match differently now, so the state is taken from the field again,
  // replacing whatever the box showed.
  DataChange();
}

void TFDbCheckBox::SetValueUnchecked(const std::string& value) {
  valueUnchecked_ = value;
  DataChange();
}

void TFDbCheckBox::SetAutoCaption(bool value) {
  autoCaption_ = value;
  if (value && Field()) SetCaption(Field()->DisplayLabel());
}

vcl::TCheckBoxState TFDbCheckBox::FieldState() const {
  db::TField* field = Field();
  if (!field || field->IsNull()) return vcl::TCheckBoxState::cbUnchecked;
  if (field->DataType() == db::TFieldType::Boolean)
    return field->AsBoolean() ? vcl::TCheckBoxState::cbChecked : vcl::TCheckBoxState::cbUnchecked;
  const std::string text = field->Text();
  // The checked list is asked first, so a text that stands in both lists shows as checked.
  if (vcl::MatchesValueList(valueChecked_, text)) return vcl::TCheckBoxState::cbChecked;
  if (vcl::MatchesValueList(valueUnchecked_, text)) return vcl::TCheckBoxState::cbUnchecked;
  return vcl::TCheckBoxState::cbGrayed;
}

void TFDbCheckBox::DataChange() { SetState(FieldState()); }

void TFDbCheckBox::UpdateData() {
  db::TField* field = Field();
  if (!field) return;
  // Grayed is written as null, which FieldState afterwards shows as unchecked. Otherwise a list
  // such as "Y;1" writes its first value, "Y", even if the field held "1" before.
  if (State() == vcl::TCheckBoxState::cbGrayed)
    field->Clear();
  else if (field->DataType() == db::TFieldType::Boolean)
    field->SetAsBoolean(Checked());
  else
    field->SetText(vcl::FirstValue(Checked() ? valueChecked_ : valueUnchecked_));
}

void TFDbCheckBox::Toggle() {
  if (!CanEditField()) return;
  TBitCheckBox::Toggle();
  DataLink().Modified();
}

void TFDbCheckBox::KeyPress(vcl::TKeyChar& key) {
  // The inherited key handling may destroy the box, hence the check before the data link is used.
  core::Weak<TFDbCheckBox> self(this);
  TBitCheckBox::KeyPress(key);
  if (!self) return;
  if (key == vcl::VK_BACK || key == ' ')
    CanEditField();
  else if (key == vcl::VK_ESCAPE)
    DataLink().Reset();
}

void TFDbCheckBox::DoExit() {
  // The write comes before the inherited exit, so an error that leaves here skips the exit
  // handling.
  UpdateRecordOnExit(*this);
  TBitCheckBox::DoExit();
}
