#pragma once
// The common design of the work manager's and the automation servers' windows: centred,
// keys previewed, the suite's font, and a button panel at the bottom with OK (the default
// button) and Cancel (Esc) on its right. A window derived from it changes only what it adds.
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace workcenter {

class TServiceDialog : public vcl::TForm {
  ORM_CLASS_NO_PROPERTIES(TServiceDialog, vcl::TForm)
 public:
  explicit TServiceDialog(vcl::TComponent* owner);

  vcl::TPanel* pnlButtons = nullptr;
  vcl::TButton* btnOK = nullptr;
  vcl::TButton* btnCancel = nullptr;
};

}  // namespace workcenter
