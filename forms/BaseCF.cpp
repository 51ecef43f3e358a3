/*
 * Runs a data window over the main dataset of its data module, from start-up through querying,
 * adding, editing, deleting and cancelling to closing. Menu handlers pass to the record commands,
 * which change mode through SetEditMode; that stores EditMode, and ShowState then updates the
 * status panel and calls UpdateActions, which sets the buttons from dataset state and rights.
 * ConnectDataModule prepares the module and the record rights, and PrepareForm protects field
 * groups and loads the grid views. Field lists share the form "dataset:field,field;dataset:field".
 */
#include "forms/BaseCF.h"

#include "common/AlertLog.h"
#include "controls/ControlUtils.h"
#include "data/DataSetUtils.h"
#include "data/GridViews.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/win/System.h"

using core::Variant;

namespace {

// One entry of a field list: the dataset name and its field names.
struct TFieldListEntry {
  std::string dataSet;
  std::string fields;
};

TFieldListEntry SplitEntry(const std::string& entry) {
  // "cdsMain: A, B" gives the name "cdsMain" and the fields " A, B", which FieldNames trims later.
  // Without a colon the whole entry is the dataset name and the field part is empty.
  size_t colon = entry.find(':');
  if (colon == std::string::npos) return {core::Trim(entry), ""};
  return {core::Trim(entry.substr(0, colon)), entry.substr(colon + 1)};
}

std::vector<std::string> FieldNames(const std::string& fields) {
  std::vector<std::string> names;
  for (const std::string& name : core::SplitString(fields, ','))
    if (!core::Trim(name).empty()) names.push_back(core::Trim(name));
  return names;
}

bool IsQuestionAnswered(int answer) { return answer == vcl::mrOk; }

}  // namespace

TfrmBase::TfrmBase(core::TComponent* owner) : TfrmRadical(owner) { Design(); }

// Null both when no data module is attached and when it is not a TdmBase, so callers have to test
// the result.
TdmBase* TfrmBase::BaseModule() const { return dynamic_cast<TdmBase*>(DataModule); }

db::TClientDataSet* TfrmBase::MainDataSet() const {
  TdmBase* dm = BaseModule();
  return dm ? dm->cdsMain : nullptr;
}

// ---- Rights --------------------------------------------------------------------------

void TfrmBase::ApplyRights() {
  CanQuery = Rights.test(37);
  GroupAFull = Rights.test(32);
  GroupAReadOnly = Rights.test(34);
  GroupBFull = Rights.test(33);
  GroupBReadOnly = Rights.test(35);
  CanAdd = Rights.test(36);
  CanPrint = Rights.test(42);
  // With right 31 set, the edit, delete, confirm and unconfirm rights depend on the record. They
  // are left untouched here, so that the values chosen by ApplyRecordRights survive.
  if (!Rights.test(31)) {
    CanEdit = Rights.test(38);
    CanDelete = Rights.test(39);
    CanConfirm = Rights.test(40);
    CanUnconfirm = Rights.test(41);
  }
  ReservedRight43 = Rights.test(43);
  ReservedRight44 = Rights.test(44);
  CanVoid = Rights.test(45);
  UpdateActions();
}

void TfrmBase::ApplyRecordRights(db::TDataSet* dataSet) {
  if (Rights.test(31)) {
    // A missing dataset or field reads as an empty text, and an empty creator counts below as the
    // user's own record.
    auto text = [dataSet](const char* name) {
      db::TField* field = dataSet ? dataSet->FindField(name) : nullptr;
      return field ? field->AsString() : std::string();
    };
    const std::string creator = text("CREATOR"), group = text("USR_GROUP");
    int first = 54;  // a colleague's record outside the user's groups
    if (creator == Brokers->UserID || creator.empty())
      first = 38;
    else if (GroupList.find("'" + group + "'") != std::string::npos ||
             GroupList.find("\"" + group + "\"") != std::string::npos)
      first = 47;
    // Four consecutive rights are read from the chosen start: 38 to 41 for an own record, 47 to 50
    // for one of the user's groups, 54 to 57 for the rest.
    CanEdit = Rights.test(static_cast<size_t>(first));
    CanDelete = Rights.test(static_cast<size_t>(first + 1));
    CanConfirm = Rights.test(static_cast<size_t>(first + 2));
    CanUnconfirm = Rights.test(static_cast<size_t>(first + 3));
  }
  // Comes last because it ends in UpdateActions, which needs the four record rights already set.
  ApplyRights();
}

// ---- The edit cycle ------------------------------------------------------------------

void TfrmBase::OpenQuery(db::TClientDataSet* dataSet, const std::string& where,
                         const std::string& order) {
  OpenWithCondition(dataSet, where, order);
}

bool TfrmBase::AddRecord(bool) {
  TdmBase* dm = BaseModule();
  if (!dm) return false;
  dm->LoadToday();
  // The condition is never true, so the dataset opens without rows and the appended record stands
  // alone.
  OpenQuery(dm->cdsMain, "1=2", dm->MasterKeys);
  // The mode is set before Append, so that code run by Append already sees emAdd. It is set again
  // afterwards because UpdateActions reads the dataset state, which only then is Insert.
  SetEditMode(emAdd);
  dm->cdsMain->Append();
  SetEditMode(emAdd);
  return true;
}

bool TfrmBase::EditRecord() {
  TdmBase* dm = BaseModule();
  if (!dm || !IsBrowsingNonEmpty(dm->cdsMain)) return false;
  dm->LoadToday();
  SetEditMode(emEdit);
  dm->cdsMain->Edit();
  // Repeated for the same reason as in AddRecord: the buttons follow the dataset state, which Edit
  // has just changed.
  SetEditMode(emEdit);
  return true;
}

bool TfrmBase::DeleteRecord(bool ask) {
  db::TClientDataSet* main = MainDataSet();
  if (!main) return false;
  bool ok = IsBrowsingNonEmpty(main);
  if (ok && ask) ok = IsQuestionAnswered(Brokers->ShowMsg("C", "000001"));
  if (ok) {
    // Remembered before the deletion moves the cursor, so that a failed delete can return to the
    // same row.
    const int recNo = main->RecNo();
    try {
      DeleteWithLines(main, false);
      // A row the server refused is a failed delete as much as a lost connection.
      if (main->ApplyUpdates(0) > 0) throw core::Exception("The server did not delete the record");
    } catch (const std::exception& e) {
      // The record is still on the server: it comes back on the screen too.
      main->CancelUpdates();
      main->SetRecNo(recNo);
      WriteAlert("BaseCF-484", e.what(), "D");
      Brokers->ShowMsg("E", "000007");
      ok = false;
    }
  }
  // Reached after success, failure and a declined question alike; it also refreshes the buttons.
  SetEditMode(emBrowse);
  return ok;
}

bool TfrmBase::CancelEdit(bool ask) {
  db::TClientDataSet* main = MainDataSet();
  if (!main) return true;
  bool result = true;
  // ChangeCount covers posted changes that were not sent, and Modified covers the record still
  // being edited. With neither, no question is asked.
  const bool pending = main->ChangeCount() > 0 || main->Modified();
  if (pending && ask) {
    if (EditMode == emAdd) result = IsQuestionAnswered(Brokers->ShowMsg("C", "000004"));
    if (EditMode == emEdit) result = IsQuestionAnswered(Brokers->ShowMsg("C", "000002"));
  }
  // Cancel gives up the open record first, then CancelUpdates empties the change log. SetEditMode
  // follows, so that the buttons see the restored state.
  auto dropChanges = [&] {
    main->Cancel();
    main->CancelUpdates();
    SetEditMode(emBrowse);
  };
  if (result) {
    dropChanges();
    if (CloseAfterSave) {
      ResultValue = Variant();
      main->Close();
    }
  } else if (EditMode == emEdit && SaveFailed && !KeepFailedEdit()) {
    dropChanges();
  }
  return result;
}

bool TfrmBase::CloseForm() {
  Close();
  return true;
}

void TfrmBase::SetEditMode(uint8_t mode) {
  EditMode = mode;
  // A mode other than these three is stored without touching the status panel or the buttons.
  if (mode == emBrowse) ShowState(ssBrowse);
  if (mode == emEdit) ShowState(ssEdit);
  if (mode == emAdd) ShowState(ssInsert);
}

void TfrmBase::ShowState(uint8_t kind) {
  static const char* const chinese[] = {"浏览", "更改", "新增"};
  static const char* const english[] = {"Browse", "Edit", "Insert"};
  // The texts are indexed by kind - 1, so ssBrowse, ssEdit and ssInsert must stay 1, 2 and 3.
  // Another kind leaves the panel alone but still updates the actions.
  if (kind >= ssBrowse && kind <= ssInsert) {
    std::string text;
    if (LangType == "ENG")
      text = english[kind - 1];
    else
      text = Converted ? KeltConverter->ToDisplay(chinese[kind - 1]).AsString() : chinese[kind - 1];
    Status->Panels().Items(0)->SetText(text);
  }
  UpdateActions();
}

void TfrmBase::RunQBEQuery() {
  db::TClientDataSet* main = MainDataSet();
  if (!main) return;
  // Without a query form both stay empty, and the dataset is opened with no condition and no
  // order.
  std::string where, order;
  if (QBEForm) {
    QBEForm->GetWhere(where);
    order = QBEForm->OrderBy;
  }
  OpenQuery(main, where, order);
}

// ---- Required fields and field protection ----------------------------------------------

bool TfrmBase::CheckRequired(db::TDataSet* dataSet) {
  // Outside editing and adding there is nothing to check, so the record passes.
  if (EditMode != emEdit && EditMode != emAdd) return true;
  db::TField* field = nullptr;
  if (!FindEmptyField(dataSet, RequiredFields, field)) return true;
  Brokers->ShowMsg("E", "000003", false, 936, {field->DisplayLabel()});
  auto* grid = dynamic_cast<vcl::TwwDBGrid*>(ActiveControl());
  // For a detail dataset with a grid active, the empty column is selected inside that grid.
  // Otherwise the control bound to the field takes the focus.
  if (dataSet != MainDataSet() && grid)
    grid->SetSelectedField(field);
  else
    field->FocusControl();
  return false;
}

void TfrmBase::MergeRequiredFields(const std::string& fieldList) {
  for (const std::string& added : core::SplitString(fieldList, ';')) {
    const TFieldListEntry entry = SplitEntry(added);
    if (entry.dataSet.empty()) continue;
    bool merged = false;
    for (const std::string& existing : core::SplitString(RequiredFields, ';')) {
      const TFieldListEntry own = SplitEntry(existing);
      if (core::UpperCase(own.dataSet) != core::UpperCase(entry.dataSet)) continue;
      // With "A:X;B:Y" present and "a:Z" added, the entry "A:X" becomes "A:X,Z" and the list
      // "A:X,Z;B:Y". Dataset names are compared without regard to case, and the existing spelling
      // is kept.
      const std::string replacement = own.dataSet + ":" + own.fields + "," + entry.fields;
      RequiredFields.replace(RequiredFields.find(existing), existing.size(), replacement);
      RequiredFields = core::Trim(RequiredFields);
      merged = true;
      break;
    }
    // A dataset not yet listed is appended as a new entry. On an empty list this leaves a leading
    // semicolon, which the loop above tolerates because an empty name matches no entry.
    if (!merged) RequiredFields += ";" + added;
  }
}

void TfrmBase::ProtectFields(const std::string& fieldList, const std::string& how) {
  const bool readOnly = how == "ReadOnly";
  // Another word for `how` changes nothing.
  if (!readOnly && how != "Disabled") return;
  for (const std::string& text : core::SplitString(fieldList, ';')) {
    const TFieldListEntry entry = SplitEntry(text);
    auto* dataSet = DataModule
                        ? dynamic_cast<db::TDataSet*>(DataModule->FindComponent(entry.dataSet))
                        : nullptr;
    if (!dataSet) continue;
    for (const std::string& name : FieldNames(entry.fields)) {
      db::TField* field = dataSet->FindField(name);
      if (!field) continue;
      if (readOnly)
        field->SetReadOnly(true);
      else
        field->SetVisible(false);
      for (core::TComponent* component : ComponentList()) {
        // Controls are matched by the text of their DataField, ignoring case. That text has to be
        // read before the disabled branch below empties it.
        if (!core::SameText(GetStringProp(component, "DataField"), name)) continue;
        if (readOnly) {
          SetOrdinalProp(component, "ReadOnly", 0);
          SetOrdinalProp(component, "TabStop", 0);
        } else {
          SetStringProp(component, "DataField", "");
          SetOrdinalProp(component, "Enabled", 0);
        }
        // The control takes the form's own colour, so it no longer stands out as an input box.
        SetOrdinalProp(component, "Color", static_cast<int64_t>(Color()));
      }
    }
  }
}

// ---- Documents and grid views --------------------------------------------------------

bool TfrmBase::ViewDocument() {
  if (!DataModule) return false;
  const TFieldListEntry entry = SplitEntry(ViewItemField);
  // False is returned just when there is no data module. Having nothing to show, here or in the
  // steps below, counts as handled and gives true.
  if (ViewItemField.empty()) return true;
  auto* dataSet = dynamic_cast<db::TDataSet*>(DataModule->FindComponent(entry.dataSet));
  if (!dataSet) return true;
  db::TField* field = dataSet->FindField(core::Trim(entry.fields));
  const Variant key = core::VarArrayOf({field ? field->AsString() : std::string()});
  Variant found;
  const bool ok = ViewFromItemMaster ? Brokers->CheckValue("INVMB", "12", key, found)
                                     : Brokers->CheckValue("CMSMV", "07", key, found);
  // The lookup has to yield at least two values, the document and its version; the lower bound is
  // read because the array need not start at 0.
  if (!ok || !found.IsArray() || found.ElementCount() < 2) return true;
  const Variant document = found[found.LowBound()], version = found[found.LowBound() + 1];
  if (core::VarToStr(document).empty()) return true;
  Variant store(core::CreateOleObject("DmsC.DMSClass1"));
  Variant out;
  // CheckOut fills `out` by reference. A negative answer or a result that is no array opens
  // nothing; otherwise its first element goes to the shell.
  const Variant answer = core::CallOn(
      store, "CheckOut",
      {core::VarArrayOf({Brokers->UserID, "R", document, version, ""}), core::Arg::ByRef(out)});
  if (answer.AsInteger() >= 0 && out.IsArray())
    win::ShellExecute("open", core::VarToStr(out[out.LowBound()]));
  return true;
}

// Saving and loading use this same name, so a change to it leaves views stored earlier unread.
std::string TfrmBase::GridViewName() { return ProgramCode() + "C"; }

// Visits the datasets among the module's components, whatever their kind, and does nothing without
// a module.
void TfrmBase::ForEachDataSet(const std::function<void(db::TDataSet*)>& action) {
  if (!DataModule) return;
  for (core::TComponent* component : DataModule->ComponentList())
    if (auto* dataSet = dynamic_cast<db::TDataSet*>(component)) action(dataSet);
}

void TfrmBase::SaveGridViews() {
  const std::string name = GridViewName();
  ForEachDataSet([&](db::TDataSet* dataSet) { SaveGridView(name, dataSet, -1); });
}

void TfrmBase::LoadGridViews() {
  const std::string name = GridViewName();
  ForEachDataSet([&](db::TDataSet* dataSet) { LoadGridView(name, dataSet, -1); });
}

void TfrmBase::GetHelpTopic(const std::string& base, std::string& topic) {
  if (EditMode == emBrowse)
    topic = base + "0000";
  else
    TfrmRadical::GetHelpTopic(base, topic);
}

// ---- Start-up ------------------------------------------------------------------------

void TfrmBase::LoadLanguageTexts() {
  TfrmRadical::LoadLanguageTexts();
  ApplyObjectDictionary(LangType, "Base", this);
}

void TfrmBase::InitSettings() {
  TfrmRadical::InitSettings();
  // Makes ViewDocument look in INVMB; when false it looks in CMSMV.
  ViewFromItemMaster = true;
  SaveFailed = false;
}

void TfrmBase::ConnectDataModule() {
  TdmBase* dm = BaseModule();
  // Tested apart from dm: a module of another type still gets its data sources rebound and its
  // address shown, while the steps that need a TdmBase are skipped.
  if (!DataModule) return;
  TfrmRadical::ConnectDataModule();
  if (dm) dm->ShowAuditFields(false);
  for (core::TComponent* component : DataModule->ComponentList())
    if (auto* source = dynamic_cast<db::TDataSource*>(component)) RebindDataSources(source);
  if (dm) dm->SetupNumberFields();
  ShowState(ssBrowse);
  // Also runs ApplyRights and UpdateActions, so the buttons match the rights once the module is
  // connected.
  ApplyRecordRights(MainDataSet());
  Status->Panels()
      .Items(Status->Panels().Count() - 1)
      ->SetText(DataModule->MIDAS->Address() + " - " + std::to_string(DataModule->MIDAS->Port()));
}

void TfrmBase::ProtectGroups() {
  // Read-only is tested first, so right 34 wins when 32 is set as well. With neither, the group's
  // fields are hidden and their controls disabled.
  if (Rights.test(34))
    ProtectFields(FieldGroupA, "ReadOnly");
  else if (!Rights.test(32))
    ProtectFields(FieldGroupA, "Disabled");
  if (Rights.test(35))
    ProtectFields(FieldGroupB, "ReadOnly");
  else if (!Rights.test(33))
    ProtectFields(FieldGroupB, "Disabled");
  const std::string groups = Brokers->SysValue("SYS024");
  // "1" disables groups C and D, "2" only D and "3" only C. Another value leaves both as they are.
  if (groups == "1" || groups == "3") ProtectFields(FieldGroupC, "Disabled");
  if (groups == "1" || groups == "2") ProtectFields(FieldGroupD, "Disabled");
}

void TfrmBase::PadBlankHints() {
  for (vcl::TControl* control : ControlList()) {
    const std::string hint = control->Hint();
    // Just the short part before the bar is tested: "|Long text" becomes " |Long text" and an
    // empty hint becomes one space. A hint without a bar is tested whole.
    if (core::Trim(hint.substr(0, hint.find('|'))).empty()) control->SetHint(" " + hint);
  }
}

void TfrmBase::PrepareForm() {
  if (DataModule) {
    TfrmRadical::PrepareForm();
    ProtectGroups();
    PadBlankHints();
  }
  if (DataModule) LoadGridViews();
}

// ---- Commands ------------------------------------------------------------------------

void TfrmBase::UpdateActions() {
  db::TClientDataSet* main = MainDataSet();
  if (!main) return;
  const bool editing =
      main->State() == db::TDataSetState::Edit || main->State() == db::TDataSetState::Insert;
  // Bof and Eof are both true only in an empty dataset. One of them alone just means that the
  // cursor stands at an end.
  const bool hasRows = !(main->Bof() && main->Eof());
  const bool browsing = hasRows && !editing;
  auto enable = [](vcl::TToolButton* button, vcl::TMenuItem* item, bool on) {
    if (button) button->SetEnabled(on);
    if (item) item->SetEnabled(on);
  };
  // Adding and querying also work on an empty dataset, so they test `editing` alone. The commands
  // below need a record and use `browsing`. The user's right and the matching HostRights bit must
  // both be present.
  enable(btnAdd, miAdd, !editing && CanAdd && (HostRights & hrAdd));
  enable(btnQuery, miQuery, !editing && CanQuery && (HostRights & hrQuery));
  enable(btnEdit, miEdit, browsing && CanEdit && (HostRights & hrEdit));
  enable(btnDelete, miDelete, browsing && CanDelete && (HostRights & hrDelete));
  enable(btnPrint, nullptr, browsing && CanPrint && (HostRights & hrPrint));
  enable(btnFirst, miFirst, browsing);
  enable(btnPrior, miPrior, browsing);
  enable(btnNext, miNext, browsing);
  enable(btnLast, miLast, browsing);
  miExit->SetEnabled(!editing);
  const bool viewable = hasRows && !ViewItemField.empty();
  miViewItem->SetVisible(viewable);
  miViewItem->SetEnabled(viewable);
  // Since SetEditMode, ShowState and ApplyRights end here, each of them forgets an earlier failed
  // save. Code that needs the flag must read it before calling them.
  SaveFailed = false;
}

void TfrmBase::miAddClick(core::TObject*) { AddRecord(true); }
void TfrmBase::miQueryClick(core::TObject*) { QueryRecords(); }
void TfrmBase::miEditClick(core::TObject*) { EditRecord(); }
void TfrmBase::miDeleteClick(core::TObject*) { DeleteRecord(true); }
void TfrmBase::miViewItemClick(core::TObject*) { ViewDocument(); }

void TfrmBase::miFirstClick(core::TObject*) {
  if (db::TClientDataSet* main = MainDataSet()) main->First();
}

void TfrmBase::miPriorClick(core::TObject*) {
  db::TClientDataSet* main = MainDataSet();
  if (main && !main->Bof()) main->Prior();
}

void TfrmBase::miNextClick(core::TObject*) {
  if (db::TClientDataSet* main = MainDataSet()) main->Next();
}

void TfrmBase::miLastClick(core::TObject*) {
  if (db::TClientDataSet* main = MainDataSet()) FetchNextOrLast(main);
}

void TfrmBase::NGClick(core::TObject*) { SaveGridViews(); }

void TfrmBase::miToolBarClick(core::TObject*) {
  // The menu mark is switched first, and the toolbar then follows it.
  miToolBar->SetChecked(!miToolBar->Checked());
  ToolBar1->SetVisible(miToolBar->Checked());
}

void TfrmBase::miManagerClick(core::TObject*) {
  miManager->SetChecked(!miManager->Checked());
  if (TdmBase* dm = BaseModule()) dm->ShowAuditFields(miManager->Checked());
}

void TfrmBase::miExitClick(core::TObject*) { Close(); }

// ---- Window events -------------------------------------------------------------------

void TfrmBase::FormCreate(core::TObject* sender) {
  TfrmRadical::FormCreate(sender);
  ApplyRights();
}

void TfrmBase::FormActivate(core::TObject*) {}

void TfrmBase::FormKeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift) {
  TfrmRadical::FormKeyDown(sender, key, shift);
  // The key is passed by reference, so this test sees any change the inherited handler made to it.
  if (!DataModule || key != vcl::VK_ESCAPE) return;
  if (EditMode == emBrowse)
    CloseForm();
  else
    CancelEdit(true);
}

void TfrmBase::FormCloseQuery(core::TObject*, bool& canClose) {
  // While browsing, canClose keeps the value the caller gave it.
  if (!DataModule || EditMode == emBrowse) return;
  const int answer = Brokers->ShowMsg("D", EditMode == emEdit ? "000002" : "000001");
  if (answer == vcl::mrYes)
    canClose = SaveRecord();
  else if (answer == vcl::mrNo)
    canClose = CancelEdit(false);
  else
    canClose = false;
}

void TfrmBase::FormClose(core::TObject* sender, vcl::TCloseAction& action) {
  TfrmRadical::FormClose(sender, action);
  // Only a query form owned by this window is freed; one with another owner is left to that owner.
  // The pointer is cleared so that it is not used after the release.
  if (QBEForm && QBEForm->Owner() == this) {
    QBEForm->Free();
    QBEForm = nullptr;
  }
}

void TfrmBase::DateFieldDBComboDlgExit(core::TObject* sender) {
  auto* editor = dynamic_cast<vcl::TDBComboDlg*>(sender);
  if (!editor) return;
  // An emptied editor shows its mask's blanks between the separators.
  const std::string rest =
      core::Trim(DateSeparator.empty() ? editor->Text()
                                       : core::StringReplaceAll(editor->Text(), DateSeparator, ""));
  db::TDataSource* source = editor->DataSource();
  if (!source || !source->DataSet() || editor->DataField().empty() || !rest.empty()) return;
  db::TField* field = source->DataSet()->FindField(editor->DataField());
  TdmRadical* dm = DataModule;
  if (!field || !field->CanModify() || field->IsNull() || field->AsString().empty() || !dm) return;
  // A record that is only being browsed keeps its date.
  const db::TDataSetState state = field->DataSet()->State();
  if (state != db::TDataSetState::Edit && state != db::TDataSetState::Insert) return;
  // Clears the field only when its mask is the module's date mask, so other fields edited through
  // this control keep their value.
  if (field->EditMask() == dm->DateFieldEditMask()) field->Clear();
}
