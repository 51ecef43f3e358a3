#pragma once
// TFDbCheckBox: the picture check box bound to a dataset field. The field holds texts
// ("Y" checked, "N" unchecked by default; a value may list alternatives separated by ";",
// compared without regard to case, and the first one is what the box writes), or a Boolean.
// A value that matches neither shows the grayed state; a null value shows unchecked.
#include <string>

#include "controls/BtChkBox.h"
#include "platform/vcl/DBCtrls.h"

class TFDbCheckBox : public TBitCheckBox, public vcl::TDataAware {
  ORM_CLASS(TFDbCheckBox)
 public:
  explicit TFDbCheckBox(core::TComponent* owner);

  const std::string& ValueChecked() const { return valueChecked_; }
  void SetValueChecked(const std::string& value);
  const std::string& ValueUnchecked() const { return valueUnchecked_; }
  void SetValueUnchecked(const std::string& value);
  bool AutoCaption() const { return autoCaption_; }
  // Switched on while a field is linked, the caption becomes the field's display label.
  void SetAutoCaption(bool value);

  // Toggles only when the dataset can be put into edit state; the field is written when
  // the record is updated (leaving the box, posting).
  void Toggle() override;
  // Backspace and space start editing; escape shows the field's value again.
  void KeyPress(vcl::TKeyChar& key) override;
  // Writes the box's state into the field; when that fails the box keeps the focus and the
  // error goes on.
  void DoExit() override;

 protected:
  void DataChange() override;
  void UpdateData() override;

 private:
  // The state the field's value shows.
  vcl::TCheckBoxState FieldState() const;

  std::string valueChecked_ = "Y";
  std::string valueUnchecked_ = "N";
  bool autoCaption_ = true;
};
