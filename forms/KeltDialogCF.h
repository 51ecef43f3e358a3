#pragma once
// The base of the module's small dialogs: a dialog window that takes the brokers, the date
// format and the converter of the window that owns it, moves on with Enter, answers F2, F3
// and F4 (and the lookup messages of its buttons) and offers the helpers its dialogs share:
// the blank date template, the date picker, the lookup window and the code check into
// edits and labels.
#include <cstdint>
#include <string>
#include <vector>

#include "forms/KeltForm.h"
#include "platform/vcl/StdCtrls.h"

class TBrokers;

class TfrmKeltDialog : public TKeltForm {
  ORM_CLASS_NO_PROPERTIES(TfrmKeltDialog, TKeltForm)
 public:
  explicit TfrmKeltDialog(core::TComponent* owner);

  // The owning window's date type and separator, brokers and converter modes.
  int32_t DateType = 1;
  std::string DateSeparator;
  TBrokers* Brokers = nullptr;
  uint8_t UIMode = 0;
  uint8_t DBMode = 0;

  // Virtual operations, in the order descendants rely on. Each gives the focus back to the
  // control when it can take it.
  virtual void OpenF2Window(uint16_t& key, vcl::TControl* control);
  virtual void OpenF3Window(uint16_t& key, vcl::TControl* control);
  virtual void OpenF4Window(uint16_t& key, vcl::TControl* control);

  // Helpers for the dialogs.
  // Blank runs joined by the separator in the order of the date type ("    /  /  ").
  std::string BlankDateText() const;
  // The date picker, started from the edit's date (today without one); a chosen date goes
  // into the edit in the window's date format.
  void PickDate(vcl::TCustomEdit* edit);
  // The lookup window for the table and kind from the first control's text; the columns of
  // the chosen row go into the controls in order.
  void LookupInto(const std::vector<vcl::TControl*>& controls, const std::string& table,
                  const std::string& kind, const core::Variant& params);
  // The code check of the first control (an edit with a text); the columns of a found row go
  // into the following controls. Severity "E" refuses an unknown code ("E"/"000001", focus
  // back), "W" warns ("W"/"000004"). Whether the code was found.
  bool CheckCodeInto(const std::vector<vcl::TControl*>& controls, const std::string& table,
                     const std::string& kind, const core::Variant& params,
                     const std::string& severity);
  // The caption of the label bound to the control; empty without one.
  std::string LabelOf(vcl::TControl* control) const;

  // The owning window's date format of a date, and a typed text read back as "YYYYMMDD"
  // ("0" when it is not a date).
  std::string DateToText(core::TDateTime date) const;
  std::string NormalizedDate(const std::string& text) const;

  // Published handlers.
  void FormCreate(core::TObject* sender) override;
  virtual void FormKeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  virtual void FormKeyPress(core::TObject* sender, vcl::TKeyChar& key);
  virtual void FormShow(core::TObject* sender);

  void WndProc(vcl::TMessage& message) override;

 private:
  void WriteRow(const std::vector<vcl::TControl*>& controls, size_t first,
                const core::Variant& row);
};
