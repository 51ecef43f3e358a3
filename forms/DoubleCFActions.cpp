// The document status actions, the approval workflow and the document copy of the
// master-detail window, as far as the window's settings leave them: with no status field,
// no workflow permission and the copy command hidden, every status button stays disabled,
// the workflow button hidden and no document is copied. A derived window that assigns the
// settings needs the full actions.
#include "controls/ControlUtils.h"
#include "forms/DoubleCF.h"
#include "platform/core/Strings.h"
#include "platform/vcl/Dialogs.h"

using core::Variant;

namespace {

// A head or line value a copied document must not take over: keys and audit fields.
bool IsCopyExcluded(const db::TField* field, const std::string& keys) {
  return !field ||
         (core::UpperCase(keys) + ",").find(core::UpperCase(field->FieldName()) + ",") !=
             std::string::npos ||
         TdmRadical::IsAuditField(field->FieldName());
}

}  // namespace

// ---- Status display and actions ----

void TfrmDouble::ShowDocStatus() {
  for (vcl::TToolButton* button : {btnConfirm, btnUnConfirm, btnInvalid}) button->SetEnabled(false);
  for (vcl::TMenuItem* item : {miConfirm, miUnConfirm, miInvalid}) item->SetEnabled(false);
  btnInvalid->SetDown(false);
  miInvalid->SetChecked(false);
  ImgConfirm->Picture().Clear();
  // Without a status field no document has a status to act on.
}

bool TfrmDouble::ChangeDocStatus(uint8_t action, bool) {
  LastStatusAction = action;
  ApplyRights();
  return false;
}

bool TfrmDouble::RunStatusTxn(Variant& params, Variant& result, bool ask) {
  result = Variant();
  return ExecStatusTxn(params, result, ask);
}

bool TfrmDouble::ExecStatusTxn(Variant&, Variant&, bool) { return false; }

void TfrmDouble::GetTxnTarget(Variant& target) {
  std::string progID, server;
  GetTxnProgID(progID);
  GetTxnServer(server);
  target = core::VarArrayOf({progID, server});
}

void TfrmDouble::GetTxnServer(std::string& server) { server = Brokers->ProgramID; }

bool TfrmDouble::BuildStatusTxnParams(uint8_t, bool, Variant&, Variant&) { return false; }

void TfrmDouble::miConfirmClick(core::TObject*) { ChangeDocStatus(3, true); }

void TfrmDouble::miUnConfirmClick(core::TObject*) { ChangeDocStatus(2, false); }

void TfrmDouble::miInvalidClick(core::TObject*) {
  if (Brokers->ShowMsg("C", "200002") == vcl::mrOk)
    ChangeDocStatus(miInvalid->Checked() ? 0 : 1, false);
}

// ---- Workflow ----

void TfrmDouble::LoadFlowRules() {
  FlowRuleKeys->Clear();
  FlowRuleRows->Clear();
}

bool TfrmDouble::NeedsSignOff(uint8_t) {
  if (TdmSingle* dm = SingleModule()) dm->SaveKeyValues();
  return false;
}

void TfrmDouble::SendToFlow(bool, uint8_t action, bool) { LastStatusAction = action; }

bool TfrmDouble::AskFlowInfo() { return !(PendingFlowCode == "Y" && EditMode == emAdd); }

void TfrmDouble::UpdateFlowButtons() {
  btnSagrin->SetEnabled(btnSagrin->Visible() && btnFirst->Enabled());
  for (vcl::TMenuItem* item : {miGoConfirm, miGoUnConfirm, miGoInvalid, miViewSagrin})
    item->SetEnabled(false);
}

void TfrmDouble::btnSagrinClick(core::TObject* sender) {
  if (miGoConfirm->Enabled())
    miGoConfirmClick(sender);
  else
    btnSagrin->CheckMenuDropdown();
}

void TfrmDouble::miGoConfirmClick(core::TObject*) { SendToFlow(true, 3, true); }

void TfrmDouble::miGoUnConfirmClick(core::TObject*) { SendToFlow(true, 2, true); }

void TfrmDouble::miGoInvalidClick(core::TObject*) { SendToFlow(true, 1, true); }

void TfrmDouble::miViewSagrinClick(core::TObject*) {}

// ---- Copying a document ----

void TfrmDouble::mnuCopyClick(core::TObject*) { CopyDocument(); }

void TfrmDouble::GetCopyHeadValue(db::TField* field, Variant& value) {
  TdmBase* dm = BaseModule();
  value = !dm || IsCopyExcluded(field, dm->MasterKeys) ? Variant() : field->Value();
}

void TfrmDouble::GetCopyLineValue(db::TField* field, Variant& value) {
  TdmDouble* dm = DoubleModule();
  value = !dm || IsCopyExcluded(field, dm->DetailKeys) ? Variant() : field->Value();
}
