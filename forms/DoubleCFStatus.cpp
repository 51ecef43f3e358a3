// The document status of the master-detail window: the stamp and the status buttons by the
// head's status letter, void and restore written and saved by the window, confirm and
// unconfirm run as a transaction on the transaction manager, with the confirm date asked
// first when the user confirms from the button or the menu.
#include "controls/ControlUtils.h"
#include "data/DataSetUtils.h"
#include "forms/DoubleCF.h"
#include "forms/KeltConfirmDate.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/vcl/Dialogs.h"

using core::Variant;

namespace {

constexpr const char* kTransManagerClass = "TransManagerC.Class1";
// ShowStatusTxnResult passes at most this many arguments to a message and drops the rest.
constexpr size_t kMessageArgumentLimit = 10;

// What a status letter offers: its stamp and the actions it allows.
struct TStatusOffer {
  // The defaults offer nothing, so a status letter not listed in ShowDocStatus shows no stamp and
  // allows no action.
  vcl::TBitmap* stamp = nullptr;
  bool confirm = false, unconfirm = false, voidable = false;
};

// An index past the end, a value that is no array and a nested array all give an empty text.
// Results can therefore be read before it is known how much the server filled in.
std::string ElementText(const Variant& array, int index) {
  if (!array.IsArray() || index > array.HighBound() - array.LowBound()) return "";
  const Variant& element = array[array.LowBound() + index];
  return element.IsArray() ? "" : core::VarToStr(element);
}

}  // namespace

// ---- Status display ----

void TfrmDouble::ShowDocStatus() {
  // Everything is switched off first, so the early return below for a missing head or status field
  // leaves no action enabled and no stamp of the previous document.
  for (vcl::TToolButton* button : {btnConfirm, btnUnConfirm, btnInvalid}) button->SetEnabled(false);
  for (vcl::TMenuItem* item : {miConfirm, miUnConfirm, miInvalid}) item->SetEnabled(false);
  ImgConfirm->Picture().Clear();
  TdmDouble* dm = DoubleModule();
  db::TClientDataSet* main = dm ? dm->cdsMain : nullptr;
  db::TField* status =
      main && main->Active() && !main->IsEmpty() ? main->FindField(StatusFieldName) : nullptr;
  const std::string letter = status ? core::Trim(status->AsString()) : "";
  // The void button and item keep their pressed and checked look only for a voided document. The
  // check mark matters beyond the display, because miInvalidClick reads it to choose between void
  // and restore.
  if (letter != "V") {
    btnInvalid->SetDown(false);
    miInvalid->SetChecked(false);
  }
  if (!status) return;
  TStatusOffer offer;
  // An empty letter counts as "N". "N" can be confirmed or voided, "Y" only unconfirmed, "U" both
  // confirmed and unconfirmed, and "V" offers none of the three.
  if (letter.empty() || letter == "N") offer = {nullptr, true, false, true};
  if (letter == "Y") offer = {ConfirmPicture.get(), false, true, false};
  if (letter == "U") offer = {NoGoodPicture.get(), true, true, false};
  if (letter == "V") offer = {InvalidPicture.get(), false, false, false};
  if (offer.stamp) ImgConfirm->Picture().Assign(*offer.stamp);
  // An action needs three consents: the status letter, the window's own switch and the user's
  // right. With letter "Y", for example, confirm stays off whatever the rights are.
  const bool confirm = offer.confirm && CanConfirm && (HostRights & hrConfirm);
  const bool unconfirm = offer.unconfirm && CanUnconfirm && (HostRights & hrUnconfirm);
  const bool voidable = offer.voidable && CanVoid && (HostRights & hrVoid);
  btnConfirm->SetEnabled(confirm);
  miConfirm->SetEnabled(confirm);
  btnUnConfirm->SetEnabled(unconfirm);
  miUnConfirm->SetEnabled(unconfirm);
  btnInvalid->SetEnabled(voidable);
  miInvalid->SetEnabled(voidable);
  ImgConfirm->Repaint();
}

// ---- The actions ----

void TfrmDouble::miConfirmClick(core::TObject*) { ChangeDocStatus(3, true); }

void TfrmDouble::miUnConfirmClick(core::TObject*) { ChangeDocStatus(2, false); }

void TfrmDouble::miInvalidClick(core::TObject*) {
  // A checked item means restore, action 0; otherwise the document is voided with action 1.
  // Nothing happens unless the user confirms the question.
  if (Brokers->ShowMsg("C", "200002") == vcl::mrOk)
    ChangeDocStatus(miInvalid->Checked() ? 0 : 1, false);
}

// Entry for all four status actions: 0 and 1 are written by the window, 2 and 3 go to the
// transaction manager. LastStatusAction must be set first because ExecStatusTxn takes the action
// from there. True is also returned when there is no data module or the change is not permitted,
// so it does not prove that the status changed.
bool TfrmDouble::ChangeDocStatus(uint8_t action, bool ask) {
  LastStatusAction = action;
  TdmDouble* dm = DoubleModule();
  if (!dm || !CanChangeStatus(action)) return true;
  bool result = false;
  try {
    result = action <= 1 ? WriteVoidStatus(action) : TransactStatus(action, ask);
  } catch (...) {
    // The rights are applied again also when the action throws, as ShowStatusTxnResult does after
    // an error message; the buttons then match the document again.
    ApplyRights();
    throw;
  }
  ApplyRights();
  return result;
}

// Writes "V" for action 1 or "N" for action 0 into the head, carries it to the lines and saves.
// Failures are caught here and reported as false, after the head's pending change has been taken
// back.
bool TfrmDouble::WriteVoidStatus(uint8_t action) {
  TdmDouble* dm = DoubleModule();
  db::TClientDataSet* main = dm->cdsMain;
  const std::string previousMap = dm->KeyMap;
  bool saved = false;
  try {
    {
      // The head's data events are suspended just for this block, so they run again before the
      // lines are changed.
      const TDataEventsSuspension quiet(dm->dsMain);
      SetEditMode(emEdit);
      main->Edit();
      SetFieldValue(main->FieldByName(StatusFieldName), action == 1 ? "V" : "N", false);
      main->Post();
    }
    // The key map is borrowed to carry the status: with fields HST and LST it becomes "HST->LST"
    // while ApplyKeyMapToLines runs. The former map is put back right after and also in the catch,
    // since the lines depend on it for their keys.
    if (!core::Trim(LineStatusFieldName).empty())
      dm->KeyMap = StatusFieldName + "->" + LineStatusFieldName;
    ApplyKeyMapToLines();
    dm->KeyMap = previousMap;
    SetEditMode(emBrowse);
    saved = dm->SaveData(main);
  } catch (const std::exception&) {
    dm->KeyMap = previousMap;
    SetEditMode(emBrowse);
    saved = false;
  }
  // A status the server did not take is not shown as if it had been: the pending change goes.
  if (!saved) {
    // An open edit is cancelled before the pending updates are dropped, so that the record is back
    // in browse state by then.
    if (main->State() != db::TDataSetState::Browse) main->Cancel();
    main->CancelUpdates();
  }
  return saved;
}

// Runs confirm or unconfirm and then reloads the document. Cancelling the date dialog also counts
// as not done, but its result is empty, so no message appears.
bool TfrmDouble::TransactStatus(uint8_t action, bool ask) {
  Variant params, result;
  const bool done = RunStatusTxn(params, result, ask);
  if (done) {
    AfterStatusTxnDone(action, params, result);
    // A document confirmed while it is still being added is not queried again here, as the window
    // is still in add mode.
    if (!(action == 3 && EditMode == emAdd)) RunQBEQuery();
    if (action == 3) ShowStatusTxnResult(true, result);
  } else {
    AfterStatusTxnFailed(action, params, result);
    // An "E" message leaves by EAbort, so the query below runs only after other kinds of message
    // or none.
    ShowStatusTxnResult(false, result);
    RunQBEQuery();
  }
  return done;
}

// Reads the three-part result built by CallTransManager. On success part 2 is shown if there is
// any. On failure part 1 is preferred when it is an array of message kind, code and arguments, and
// part 2 is the plain text used otherwise.
void TfrmDouble::ShowStatusTxnResult(bool done, const Variant& result) {
  if (done) {
    const std::string sequence = ElementText(result, 2);
    if (!sequence.empty()) vcl::ShowMessage(KeltConverter->ToDisplay(sequence).AsString());
    return;
  }
  const Variant description =
      result.IsArray() && result.ElementCount() > 1 ? result[result.LowBound() + 1] : Variant();
  if (description.IsArray() && description.ElementCount() >= 2) {
    const std::string kind = ElementText(description, 0);
    const std::string code = ElementText(description, 1);
    std::vector<Variant> args;
    const Variant given =
        description.ElementCount() > 2 ? description[description.LowBound() + 2] : Variant();
    for (int i = 0;
         given.IsArray() && i < given.ElementCount() && args.size() < kMessageArgumentLimit; ++i)
      args.push_back(core::VarToStr(given[given.LowBound() + i]));
    // The message is given at least one argument, an empty one when the server sent none.
    if (args.empty()) args.push_back("");
    Brokers->ShowMsg(kind.substr(0, 1), code, false, 936, args);
    // An error message ends the whole action here, past the callers' remaining steps. Other kinds
    // return normally.
    if (kind.substr(0, 1) == "E") throw core::EAbort();
    return;
  }
  const std::string text = ElementText(result, 2);
  if (!text.empty()) vcl::ShowMessage(KeltConverter->ToDisplay(text).AsString());
}

// ---- The transaction ----

bool TfrmDouble::RunStatusTxn(Variant& params, Variant& result, bool ask) {
  // The result is cleared first, so that a call given up before it reaches the server does not
  // show the outcome of an earlier one.
  result = Variant();
  return ExecStatusTxn(params, result, ask);
}

bool TfrmDouble::ExecStatusTxn(Variant& params, Variant& result, bool ask) {
  Variant target;
  // False here covers a cancelled date dialog, a missing date field and a rejected date; the
  // transaction manager is not called in these cases.
  if (!BuildStatusTxnParams(LastStatusAction, ask, target, params)) return false;
  return CallTransManager("DoIt2", params, target, result);
}

// Calls the named method on a new transaction manager object and packs its outcome into three
// parts. Both outcomes have the same shape, so the reader can take part 2 either way.
bool TfrmDouble::CallTransManager(const std::string& call, const Variant& params,
                                  const Variant& target, Variant& result) {
  core::DispatchPtr manager = core::CreateOleObject(kTransManagerClass);
  bool done = false;
  {
    const vcl::TCursorScope hourglass;
    done = manager
               ->Call(call,
                      {params, core::VarArrayOf({ElementText(target, 0), ElementText(target, 1)})})
               .AsBoolean();
  }
  // The outcome is read from the object's properties, which has to happen before CloseCOM below.
  if (done) {
    result = core::VarArrayOf({Variant(), Variant(), manager->Get("ReturnSeq")});
  } else {
    result = core::VarArrayOf(
        {manager->Get("ErrorCode"), manager->Get("ResultDesc"), manager->Get("ErrorDescript")});
  }
  manager->Call("CloseCOM");
  return done;
}

// Determines the program and server of the transaction. The window's own answers come first, and
// each half of the broker's pair replaces its counterpart when it is not blank. A pair ";S2"
// changes just the server, and "P1" without a semicolon just the program.
void TfrmDouble::GetTxnTarget(Variant& target) {
  std::string progID, server;
  GetTxnProgID(progID);
  GetTxnServer(server);
  const std::string pair = Brokers->TxnPair();
  const size_t split = pair.find(';');
  const std::string pairProgID = core::Trim(pair.substr(0, split));
  const std::string pairServer =
      split == std::string::npos ? "" : core::Trim(pair.substr(split + 1));
  if (!pairProgID.empty()) progID = pairProgID;
  if (!pairServer.empty()) server = pairServer;
  target = core::VarArrayOf({progID, server});
}

void TfrmDouble::GetTxnServer(std::string& server) { server = Brokers->ProgramID; }

// Builds the target and the parameter array for both the transaction and the workflow check. The
// detail part is positional: three fixed entries, the keys, the FLAG value, an empty text, the
// confirm date and the program code. With two keys the date stands at index 7.
bool TfrmDouble::BuildStatusTxnParams(uint8_t action, bool ask, Variant& target, Variant& params) {
  TdmDouble* dm = DoubleModule();
  if (!dm) return false;
  db::TClientDataSet* main = dm->cdsMain;
  dm->SaveKeyValues();
  std::vector<Variant> detail = {"", "N", action == 3 ? "DO" : "UNDO"};
  const size_t keyCount = std::min<size_t>(static_cast<size_t>(dm->KeyCount), dm->KeyValues.size());
  for (size_t k = 0; k < keyCount; ++k) detail.push_back(core::VarToStr(dm->KeyValues[k]));
  // This must come before anything else is appended, because it replaces the last key just added.
  // Without the test on keyCount it would overwrite "DO".
  if (action == 3 && EditMode == emAdd && dm->AutoKey && keyCount > 0)
    detail.back() = AssignedNumber;
  db::TField* flag = main->FindField("FLAG");
  detail.push_back(static_cast<int32_t>(flag ? flag->AsInteger() : 0));
  detail.push_back("");
  // The place for the confirm date, left empty unless the user is asked. It has to be the last
  // entry until the dialog is done, since the date is written to detail.back().
  detail.push_back(Variant());
  GetTxnTarget(target);
  if (ask) {
    // The dialog is created at the first question and used again for later ones, so its fields are
    // set up anew each time.
    if (!ConfirmDateDialog) ConfirmDateDialog = vcl::Create<TKeltConfirmDateForm>(this);
    try {
      db::TField* date = main->FieldByName(ConfirmDateFieldName);
      ConfirmDateDialog->SetupConfirmDate(Brokers->SysValue("SYS025"), date->AsString(),
                                          date->DisplayLabel());
    } catch (const std::exception&) {
      vcl::ShowMessage("There is no ConfirmDate !");
      return false;
    }
    if (ConfirmDateDialog->ShowModal() != vcl::mrOk) return false;
    detail.back() = ConfirmDateDialog->ConfirmDate;
    // The date the user accepted can still be refused by CheckConfirmDate, and then no transaction
    // takes place.
    if (!CheckConfirmDate(ConfirmDateDialog->ConfirmDate)) return false;
  }
  detail.push_back(ProgramCode());
  // The first entry is "TXN" followed by the server part of the target, so server "S2" gives
  // "TXNS2". The target must be settled before this line.
  params = core::VarArrayOf({"TXN" + ElementText(target, 1), Brokers->CompanyID, "S",
                             Brokers->UserID, "", core::VarArrayOf(detail), UICodePage(),
                             SystemCodePage(), DBCodePage()});
  return true;
}
