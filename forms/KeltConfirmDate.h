#pragma once
// The dialog that asks for the confirm date of a document before it is confirmed. The date
// edit behaves as a fixed template in the window's date format: digits overwrite it place by
// place, "$" puts today in, F2 opens the date picker; a date that is not a real one is
// refused when the edit is left, an empty one when the dialog is closed with OK.
#include <string>

#include "controls/F2Button.h"
#include "forms/KeltDialogCF.h"
#include "platform/vcl/ExtCtrls.h"

class TKeltConfirmDateForm : public TfrmKeltDialog {
  ORM_CLASS_NO_PROPERTIES(TKeltConfirmDateForm, TfrmKeltDialog)
 public:
  explicit TKeltConfirmDateForm(core::TComponent* owner);

  vcl::TPanel* Panel1 = nullptr;
  vcl::TLabel* lbl01 = nullptr;
  vcl::TEdit* edDate01 = nullptr;
  TF2Button* btn01 = nullptr;
  vcl::TPanel* Panel2 = nullptr;
  vcl::TButton* btnOK = nullptr;
  vcl::TButton* btnCancel = nullptr;

  // The chosen date as "YYYYMMDD" ("0" for an empty or incomplete date).
  std::string ConfirmDate;

  // Today's date when sysValue is "1", otherwise dateValue ("YYYYMMDD"); the label names the
  // date after dateLabel.
  void SetupConfirmDate(const std::string& sysValue, const std::string& dateValue,
                        const std::string& dateLabel);

  void OpenF2Window(uint16_t& key, vcl::TControl* control) override;

  // Published handlers.
  void FormKeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift) override;
  void edDate01KeyPress(core::TObject* sender, vcl::TKeyChar& key);
  void edDate01Enter(core::TObject* sender);
  void edDate01Exit(core::TObject* sender);
  void btnOKClick(core::TObject* sender);
  void FormCloseQuery(core::TObject* sender, bool& canClose);

 private:
  // Whether the edit holds a real date or none; refuses ("E"/"000005") and refocuses otherwise.
  bool CheckDateEdit(vcl::TCustomEdit* edit);
  // The edit of the same parent whose tab order is one lower.
  vcl::TCustomEdit* PreviousEdit(vcl::TWinControl* control) const;
};
