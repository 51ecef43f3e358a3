#pragma once
// The dialog that asks how a document goes to sign-off: its urgency and the contact person
// of the job (a user code, checked against the users of the suite). It cannot be closed
// while the contact person is empty.
#include "controls/F2Button.h"
#include "forms/KeltDialogCF.h"
#include "platform/vcl/ExtCtrls.h"

class TfrmSetSGINFO : public TfrmKeltDialog {
  ORM_CLASS_NO_PROPERTIES(TfrmSetSGINFO, TfrmKeltDialog)
 public:
  explicit TfrmSetSGINFO(core::TComponent* owner);

  vcl::TPanel* Panel1 = nullptr;
  vcl::TLabel* lbl01 = nullptr;
  vcl::TComboBox* cbo01 = nullptr;
  vcl::TLabel* lbl02 = nullptr;
  vcl::TEdit* ed02 = nullptr;
  TF2Button* F2Button1 = nullptr;
  vcl::TPanel* Panel2 = nullptr;
  vcl::TButton* btnOK = nullptr;
  vcl::TButton* btnCancel = nullptr;

  // [urgency (1 normal, 2 urgent, 3 none), contact person code] once the dialog closed.
  core::Variant Result;

  void OpenF2Window(uint16_t& key, vcl::TControl* control) override;

  // Published handlers.
  void FormShow(core::TObject* sender) override;
  void ed02Exit(core::TObject* sender);
  void FormCloseQuery(core::TObject* sender, bool& canClose);
};
