// The approval workflow link of the master-detail window: the workflow rules of the program,
// which status actions of a document need a sign-off, sending a document for one (checked on
// the server, with urgency and contact person, queued as a workflow job), the send items by
// the document's workflow state, and the sign-off history.
#include "common/SqlLiteral.h"
#include "controls/ControlUtils.h"
#include "data/DataSetUtils.h"
#include "forms/DoubleCF.h"
#include "forms/FSGInfo.h"
#include "forms/SetSGINFO.h"
#include "platform/core/Strings.h"
#include "platform/vcl/Dialogs.h"

using core::Variant;

namespace {

// A control character is used as separator because the joined values are ordinary text, in which a
// comma could occur.
constexpr char kRuleSeparator = '\x03';
// The column order is a contract: Element(row, 0) becomes the rule key and the other nine are
// addressed by position in NeedsSignOff. It must stay the same as the select list in
// LoadFlowRules.
constexpr const char* kRuleColumns = "MQ002,MQ003,MQ004,MR003,MR004,MR005,MR007,MQ006,MQ007,MQ008";

// A workflow state occurs in a list of states when it is a non-empty part of it.
bool StateIn(const std::string& state, const std::string& states) {
  return !state.empty() && states.find(state) != std::string::npos;
}

// A missing field and a failing read both give an empty text, so callers compare states without
// testing the field first.
std::string FieldText(db::TField* field) {
  if (!field) return "";
  try {
    return field->AsString();
  } catch (const std::exception&) {
    return "";
  }
}

// Gives an empty text for a row that is no array, an index past its end or a nested array, so a
// short answer from the server reads as blank columns.
std::string Element(const Variant& row, int index) {
  if (!row.IsArray() || index >= row.ElementCount()) return "";
  const Variant& value = row[row.LowBound() + index];
  return value.IsArray() ? "" : core::VarToStr(value);
}

bool IsNumeric(const db::TField* field) {
  switch (field->DataType()) {
    case db::TFieldType::Smallint:
    case db::TFieldType::Integer:
    case db::TFieldType::Float: return true;
    default: return false;
  }
}

}  // namespace

// ---- Rules ----

void TfrmDouble::LoadFlowRules() {
  // The two lists run in parallel: the key at index i belongs to the joined columns at index i.
  // Both are emptied first, so a failed query leaves no rules and NeedsSignOff then answers false.
  FlowRuleKeys->Clear();
  FlowRuleRows->Clear();
  // The program code travels as a quoted literal with its quotes doubled.
  const std::string program = SqlQuoted(Brokers->ProgramID);
  const std::string sql =
      " SELECT MQ002,MQ003,MQ004,MR003,MR004,MR005,MR007,MQ006,MQ007,MQ008  FROM $$ADMMQ AS "
      "ADMMQ  LEFT JOIN $$ADMMR AS ADMMR ON (MQ001=MR001 AND MQ002=MR002)  WHERE MQ001= " +
      program + " order by MQ002";
  const Variant rows = Brokers->GetCounter(
      "SimpleSql", core::VarArrayOf({sql, kRuleColumns, Brokers->DataBase, "N"}));
  if (!rows.IsArray()) return;
  for (int r = 0; r < rows.ElementCount(); ++r) {
    const Variant& row = rows[rows.LowBound() + r];
    if (!row.IsArray()) continue;
    std::string columns;
    // Column 0 is the key and is left out of the joined text, so the text starts with MQ003 and
    // holds nine parts.
    for (int c = 1; c < 10; ++c)
      columns += (c > 1 ? std::string(1, kRuleSeparator) : "") + Element(row, c);
    FlowRuleKeys->Add(Element(row, 0));
    FlowRuleRows->Add(columns);
  }
}

// Decides whether a status action has to go through the workflow. The rule for the document's
// first key value is looked up, and the rule's switch, the workflow state and the lock letter must
// all agree. For action 3 it also leaves the rule's code in PendingFlowCode, which AskFlowInfo
// reads later.
bool TfrmDouble::NeedsSignOff(uint8_t action) {
  TdmSingle* dm = SingleModule();
  if (dm) dm->SaveKeyValues();
  if (!dm || !btnSagrin->Visible() || FlowRuleKeys->Count() == 0) return false;
  int index = -1;
  // The rule stored under "****" serves documents whose first key value has no rule of its own.
  // Without either, no sign-off is needed.
  if (!FlowRuleKeys->Find(core::VarToStr(dm->KeyValues[0]), index) &&
      !FlowRuleKeys->Find("****", index))
    return false;
  const std::vector<std::string> columns =
      core::SplitString((*FlowRuleRows)[index], kRuleSeparator);
  // Positions count from 1 and match the index in kRuleColumns: column(1) is MQ003, column(7) is
  // MQ006 and column(9) is MQ008. A position past the end reads as empty and so fails the
  // comparisons with "Y".
  auto column = [&](size_t position) {
    return position - 1 < columns.size() ? columns[position - 1] : std::string();
  };
  const std::string lock = FieldText(LockField.Get());
  const std::string state = FieldText(FlowStateField.Get());
  PendingFlowCode.clear();
  switch (action) {
    case 3: {
      // Confirming accepts three codes, and the code found is kept because "Y" is treated
      // differently when a document is being added. For example code "C", state "0" and lock "N"
      // give true, while the same with state "3" gives false.
      const std::string code = column(1);
      if ((code == "Y" || code == "C" || code == "y") && StateIn(state, "02N") && lock == "N") {
        PendingFlowCode = code;
        return true;
      }
      return false;
    }
    // The lock letter must fit the action: unconfirm needs "Y", void needs "N" and restore needs
    // "V".
    case 2: return column(7) == "Y" && StateIn(state, "03N") && lock == "Y";
    case 1: return column(8) == "Y" && StateIn(state, "02N") && lock == "N";
    case 0: return column(9) == "Y" && StateIn(state, "0N") && lock == "V";
    default: return false;
  }
}

// Urgency and contact are not asked for when a document with rule code "Y" is sent while it is
// still being added; SendToFlow then uses its defaults.
bool TfrmDouble::AskFlowInfo() { return !(PendingFlowCode == "Y" && EditMode == emAdd); }

// ---- Sending ----

std::string TfrmDouble::JoinedHeadKeys() {
  TdmSingle* dm = SingleModule();
  dm->SaveKeyValues();
  const int count = std::min<int>(dm->KeyCount, static_cast<int>(dm->KeyValues.size()));
  std::string joined;
  for (int k = 0; k < count; ++k) {
    // While a document with automatic numbering is being added, the last key is taken from
    // AssignedNumber instead of the saved key values. Keys "A" and "001" join to "A||001".
    const bool assigned = k == count - 1 && EditMode == emAdd && dm->AutoKey;
    joined += (k ? "||" : "") +
              (assigned ? AssignedNumber : core::VarToStr(dm->KeyValues[static_cast<size_t>(k)]));
  }
  return joined;
}

// Looks for a queued job by company, program and joined keys. The keys must be joined exactly as
// in the job that SendToFlow sends, since both use JoinedHeadKeys.
bool TfrmDouble::JobQueued() {
  Variant row;
  return Brokers->CheckValue(
      "SGJOBQUE", "02",
      core::VarArrayOf({Brokers->CompanyID, Brokers->ProgramID, JoinedHeadKeys()}), row);
}

// Sends the document in steps that each can end it: no job queued yet, rule asks for a sign-off,
// status may change, workflow settings found, server check, user's input, job accepted. The head's
// workflow state is written only after the last of them.
void TfrmDouble::SendToFlow(bool interactive, uint8_t action, bool showMessages) {
  LastStatusAction = action;
  TdmDouble* dm = DoubleModule();
  if (!dm) return;
  // With SYS060 at "Y" a second job for the same document is refused and the rules are consulted.
  // With another value both tests are passed over and the steps below decide.
  if (Brokers->SysValue("SYS060") == "Y") {
    if (JobQueued()) {
      Brokers->ShowMsg("E", "200130");
      return;
    }
    if (Brokers->SagrinIP.empty() || Brokers->SagrinSite.empty() || !NeedsSignOff(action)) return;
  }
  if (!CanChangeStatus(action)) return;
  dm->SaveKeyValues();
  Variant rows;
  if (!Brokers->QueryData("ADMMQ", "02",
                          core::VarArrayOf({ProgramCode(), core::VarToStr(dm->KeyValues[0])}),
                          rows) ||
      !rows.IsArray() || rows.ElementCount() == 0) {
    if (showMessages) Brokers->ShowMsg("E", "200132");
    return;
  }
  const Variant firstRow = rows[rows.LowBound()];
  const std::string fieldList = SignOffFields(rows);
  // A send not started by the user goes on only while a document is being added and the first
  // settings row starts with "Y".
  if (!interactive && !(Element(firstRow, 0) == "Y" && EditMode == emAdd)) return;
  std::string where;
  if (!dm->KeyCondition(where)) return;
  // The job's action codes by status action: restore, void, unconfirm, confirm.
  static const char* const kJobActions[] = {"3", "2", "1", "0"};
  const char* actionCode = action < std::size(kJobActions) ? kJobActions[action] : "-1";
  Variant target, params, result;
  // The result needs no test here: with ask false the call fails only without a data module, and
  // that was ruled out above.
  BuildStatusTxnParams(action, false, target, params);
  const bool checked = CallTransManager("DoCheck", params, target, result);
  // A failed check that carries an "E" message leaves this method by EAbort, so nothing is queued
  // in that case.
  ShowStatusTxnResult(checked, result);
  // The defaults are 1 and the current user. They go into the job when AskFlowInfo says no, and
  // cancelling the dialog ends the send.
  Variant info = core::VarArrayOf({int32_t(1), Brokers->UserID});
  if (AskFlowInfo() && !AskSignOffInfo(info)) return;
  const Variant job =
      core::VarArrayOf({Element(firstRow, 1), where, fieldList, actionCode, Brokers->PrintProgram(),
                        FieldText(FlowStateField.Get()), JoinedHeadKeys(), Element(target, 0),
                        Element(target, 1), info[info.LowBound()], info[info.LowBound() + 1],
                        FlowSubjectField ? FieldText(FlowSubjectField.Get()) : std::string()});
  if (!Brokers->RunBrokerJob(1, job)) return;
  db::TClientDataSet* main = dm->cdsMain;
  if (FlowStateField) {
    // Events of the head's data source are held back while the state "S" is posted.
    // UpdateFlowButtons treats "S" as in the workflow and switches the direct actions off.
    const TDataEventsSuspension quiet(dm->dsMain);
    main->Edit();
    SetFieldValue(FlowStateField.Get(), "S", false);
    main->Post();
  }
  UpdateActions();
  dm->SaveData(main);
}

// Collects the fields that the settings rows name, from the head or the current line according to
// the row's table. Returns them as "name,type,value;" entries and leaves the field names and
// values in ResultValue as a table of two rows.
std::string TfrmDouble::SignOffFields(const Variant& rows) {
  TdmDouble* dm = DoubleModule();
  const std::string headTable = Brokers->ServerData().Values("M11_TABLE");
  const std::string lineTable = Brokers->ServerData().Values("D11_TABLE");
  std::string list;
  std::vector<Variant> names, values;
  for (int r = 0; r < rows.ElementCount(); ++r) {
    const Variant& row = rows[rows.LowBound() + r];
    if (!row.IsArray()) break;
    const std::string table = Element(row, 4);
    db::TDataSet* dataSet = core::SameText(table, headTable)   ? dm->cdsMain
                            : core::SameText(table, lineTable) ? dm->cdsBody1
                                                               : nullptr;
    // A row with an unknown table or field is skipped, so the list can be shorter than the
    // settings.
    db::TField* field = dataSet ? dataSet->FindField(Element(row, 3)) : nullptr;
    if (!field) continue;
    // The automatic key of a document being added is sent as AssignedNumber, the same substitution
    // as in JoinedHeadKeys.
    const bool assigned = dataSet == dm->cdsMain && EditMode == emAdd && dm->AutoKey &&
                          core::SameText(field->FieldName(), dm->AutoKeyField);
    const std::string value = assigned ? AssignedNumber : field->AsString();
    // The type is "N" for the field types in IsNumeric and "C" for the rest. A numeric field with
    // value 12 that the row calls QTY adds "QTY,N,12;".
    list += Element(row, 5) + "," + (IsNumeric(field) ? "N" : "C") + "," + value + ";";
    names.push_back(field->FieldName());
    values.push_back(value);
  }
  Variant table = core::VarArrayCreate({0, 1, 0, static_cast<int>(names.size()) - 1});
  for (size_t i = 0; i < names.size(); ++i) {
    table.At(0, static_cast<int>(i)) = names[i];
    table.At(1, static_cast<int>(i)) = values[i];
  }
  ResultValue = table;
  return list;
}

// Fills info only when the user accepts; after a cancel it keeps the caller's values. The dialog
// is freed on both paths, also when showing it throws.
bool TfrmDouble::AskSignOffInfo(Variant& info) {
  auto* dialog = vcl::Create<TfrmSetSGINFO>(this);
  bool taken = false;
  try {
    taken = dialog->ShowModal() == vcl::mrOk;
    if (taken) info = dialog->Result;
  } catch (...) {
    dialog->Free();
    throw;
  }
  dialog->Free();
  return taken;
}

// ---- Buttons ----

void TfrmDouble::UpdateFlowButtons() {
  btnSagrin->SetEnabled(btnSagrin->Visible() && btnFirst->Enabled());
  for (vcl::TMenuItem* item : {miGoConfirm, miGoUnConfirm, miGoInvalid, miViewSagrin})
    item->SetEnabled(false);
  if (!btnSagrin->Visible() || !FlowStateField) return;
  miViewSagrin->SetEnabled(true);
  const std::string state = FieldText(FlowStateField.Get());
  // In these states the direct actions, edit and delete are switched off, and just the history
  // item stays available.
  if (state == "1" || state == "4" || state == "5" || state == "6" || state == "S") {
    for (vcl::TToolButton* button : {btnEdit, btnDelete, btnConfirm, btnUnConfirm, btnInvalid})
      button->SetEnabled(false);
    for (vcl::TMenuItem* item : {miEdit, miDelete, miConfirm, miUnConfirm, miInvalid})
      item->SetEnabled(false);
    return;
  }
  // For a state other than 0, 2 or 3 the direct buttons stay as they were and the history item
  // goes off again.
  if (state != "0" && state != "2" && state != "3") {
    miViewSagrin->SetEnabled(false);
    return;
  }
  struct TFlowAction {
    uint8_t action;
    vcl::TToolButton* direct;
    vcl::TMenuItem* directItem;
    vcl::TMenuItem* send;
  };
  for (const TFlowAction& a : {TFlowAction{3, btnConfirm, miConfirm, miGoConfirm},
                               TFlowAction{2, btnUnConfirm, miUnConfirm, miGoUnConfirm},
                               TFlowAction{1, btnInvalid, miInvalid, miGoInvalid}}) {
    // This reads the button as the status display left it, so ShowDocStatus has to run first.
    // Either the send item or the direct button ends up enabled, never both. A second pass without
    // that reset would find the button off and switch the send item off too.
    const bool send = a.direct->Enabled() && NeedsSignOff(a.action);
    a.send->SetEnabled(send);
    a.direct->SetEnabled(a.direct->Enabled() && !send);
    a.directItem->SetEnabled(a.direct->Enabled());
  }
}

void TfrmDouble::btnSagrinClick(core::TObject* sender) {
  // Confirming is the short way: when it can be sent, one click sends it. Otherwise the menu opens
  // with whatever else is available.
  if (miGoConfirm->Enabled())
    miGoConfirmClick(sender);
  else
    btnSagrin->CheckMenuDropdown();
}

void TfrmDouble::miGoConfirmClick(core::TObject*) { SendToFlow(true, 3, true); }

void TfrmDouble::miGoUnConfirmClick(core::TObject*) { SendToFlow(true, 2, true); }

void TfrmDouble::miGoInvalidClick(core::TObject*) { SendToFlow(true, 1, true); }

// ---- History ----

void TfrmDouble::miViewSagrinClick(core::TObject*) {
  TdmSingle* dm = SingleModule();
  if (!dm) return;
  dm->SaveKeyValues();
  const std::string kind = dm->KeyCount > 0 ? core::VarToStr(dm->KeyValues[0]) : "";
  Variant rule;
  // Without workflow settings for this first key value there is no history to ask for, and the
  // method ends silently.
  if (!Brokers->CheckValue("ADMMQ", "02", core::VarArrayOf({ProgramCode(), kind}), rule)) return;
  std::string where;
  if (!dm->KeyCondition(where)) return;
  const std::string answer = core::VarToStr(Brokers->GetCounter(
      "GetSGApprove", core::VarArrayOf({Brokers->UserID, Element(rule, 1), where, "936"})));
  const sginfo::TSignOffAnswer parsed = sginfo::ParseSignOffAnswer(answer);
  // An error number other than "0" means the request failed, so the server's message is shown in
  // place of the history.
  if (parsed.errNum != "0") {
    vcl::ShowMessage("取签核信息失败 !\n\r错误代号 : " + parsed.errNum +
                     "\n\r错误消息 : " + parsed.errDis);
    return;
  }
  if (!parsed.rows.empty()) TfrmSGInfo::ShowHistory(this, parsed.rows);
}
