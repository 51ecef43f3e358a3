/*
 * Builds the shared frame in the constructor: form properties first, then the button panel, then
 * the buttons. The panel has to come before them, because they name pnlButtons as their parent and
 * it is null until added.
 */
#include "services/workcenter/ServiceDialog.h"

#include "platform/vcl/Design.h"

namespace workcenter {

using namespace vcl;

TServiceDialog::TServiceDialog(TComponent* owner) : TForm(owner) {
  TDesigner d(this);
  d.Self()
      .Set("Position", "poScreenCenter")
      .Set("KeyPreview", true)
      .Set("Font.Name", "宋体")
      .Set("Font.Height", -13);
  d.Add(pnlButtons, "pnlButtons", this)
      .Set("Align", "alBottom")
      .Set("Height", 41)
      .Set("Caption", "");
  // The ModalResult on the two buttons ends a modal run by itself, so neither needs a click
  // handler.
  d.Add(btnCancel, "btnCancel", pnlButtons)
      .Set("Align", "alRight")
      .Set("Width", 86)
      .Set("Caption", "取消")
      .Set("Cancel", true)
      .Set("ModalResult", mrCancel);
  d.Add(btnOK, "btnOK", pnlButtons)
      .Set("Align", "alRight")
      .Set("Width", 86)
      .Set("Caption", "确定")
      .Set("Default", true)
      .Set("ModalResult", mrOk);
}

}  // namespace workcenter
