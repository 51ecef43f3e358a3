/*
 * Shows the rows nested in a master dataset in one grid and lets the user maintain them while the
 * master is being edited. On creation the window finds the row set through the grid's data source,
 * climbs to the masters above it and hooks their events; the earlier handlers are put back before
 * it goes. The hooked events fill new rows with stamps, master keys and a line number, check a row
 * before it is posted, and refresh Snapshot, a copy of the rows used for numbering and duplicate
 * checks. SetRedact switches maintenance and keeps the button, the grid and the Redact flag in
 * step, taking the snapshot before the grid becomes writable.
 */
#include "forms/KeltSimpleBodyCF.h"

#include "common/CommonUtils.h"
#include "controls/ControlUtils.h"
#include "data/DataSetUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/vcl/DBCtrls.h"

using core::Variant;

namespace {

// A key list normalised for walking: sort words and blanks dropped, split at ",".
std::vector<std::string> KeyNames(const std::string& list) {
  std::vector<std::string> names;
  // A doubled or trailing comma yields an empty part, which is dropped, so "A,,B" gives A and B.
  // Positions matter, because CopyMasterKeys pairs two such lists by index.
  for (const std::string& name : core::SplitString(StripSortWords(list), ','))
    if (!name.empty()) names.push_back(name);
  return names;
}

// Null counts as not editing, and the two checks below treat it alike, so callers can pass a
// missing master or row set.
bool IsEditing(const db::TDataSet* dataSet) {
  return dataSet && (dataSet->State() == db::TDataSetState::Edit ||
                     dataSet->State() == db::TDataSetState::Insert);
}

bool IsBrowsing(const db::TDataSet* dataSet) {
  return dataSet && dataSet->State() == db::TDataSetState::Browse;
}

bool HasRecords(const db::TDataSet* dataSet) {
  return dataSet && dataSet->Active() && !dataSet->IsEmpty();
}

// The dataset whose nested field shows `dataSet`'s rows; null for a top-level dataset.
db::TDataSet* NestingMaster(const db::TDataSet* dataSet) {
  db::TDataSetField* field = dataSet ? dataSet->DataSetField() : nullptr;
  return field ? field->DataSet() : nullptr;
}

// The state the status bar shows: 1 browse, 2 edit, 3 insert, 0 anything else.
uint8_t StateKind(db::TDataSetState state) {
  switch (state) {
    case db::TDataSetState::Browse: return 1;
    case db::TDataSetState::Edit: return 2;
    case db::TDataSetState::Insert: return 3;
    default: return 0;
  }
}

// Written by MarkKeysPending into the text keys of a row whose master is still being inserted,
// until CopyMasterKeys puts the real keys there.
constexpr const char* kPendingKey = "~~~~~~~~~~~~~~~~~~~~";

}  // namespace

TfrmSimpleBody::TfrmSimpleBody(core::TComponent* owner) : TfrmBase(owner) {
  vcl::TDesigner d(this);
  // The inherited commands are hidden as well as disabled. UpdateActions may enable them again but
  // does not show them; a window that wants them has to make them visible itself.
  for (vcl::TToolButton* button : {btnAdd, btnQuery, btnEdit, btnDelete, btnPrint, btnReFresh})
    d.Change(button).Set("Enabled", false).Set("Visible", false);
  for (vcl::TMenuItem* item : {miAdd, miQuery, miEdit, miDelete})
    d.Change(item).Set("Enabled", false).Set("Visible", false);
  d.Change(miManager).Set("Visible", false);
  d.Change(miEdit).Set("ShortCut", 0);  // F7 switches maintenance here
  d.Add(btnRedact, "btnRedact", ToolBar1)
      .Set("ImageIndex", 10)
      .Set("Style", "tbsCheck")
      .Set("Hint", "维护")
      .On("OnClick", "btnRedactClick");
  d.Add(miRedact, "miRedact", MenuItem1)
      .Set("Caption", "维护(&E)")
      .Set("ShortCut", vcl::TextToShortCut("F7"))
      .On("OnClick", "miRedactClick");
  // The inherited separator of MenuItem1 carries the name N1 already.
  d.Add(N1, "", MenuItem11).Set("Caption", "-");
  d.Add(Panel1, "Panel1", this).Set("Align", "alClient");
  // The grid starts read-only, matching a window that is not in maintenance; SetGridEditable
  // changes this together with the row options.
  d.Add(DBGrid, "DBGrid", Panel1)
      .Set("Align", "alClient")
      .Set("Color", 15532027)
      .Set("Font.Name", "宋体")
      .Set("Font.Height", -13)
      .Set("KeyOptions", "[dgEnterToTab]")
      .Set("Options",
           "[dgEditing,dgTitles,dgIndicator,dgColumnResize,dgColLines,dgRowLines,dgTabs,"
           "dgAlwaysShowSelection,dgConfirmDelete,dgCancelOnExit,dgWordWrap]")
      .Set("TitleButtons", false)
      .Set("ReadOnly", true)
      .On("OnCalcCellColors", "DBGridCalcCellColors")
      .On("OnCalcTitleAttributes", "DBGridCalcTitleAttributes")
      .On("OnDblClick", "DBGridDblClick")
      .On("OnKeyDown", "DBGridKeyDown");
  d.Handler("FormCreate", &TfrmSimpleBody::FormCreate);
  d.Handler("FormShow", &TfrmSimpleBody::FormShow);
  d.Handler("FormActivate", &TfrmSimpleBody::FormActivate);
  d.Handler("FormCloseQuery", &TfrmSimpleBody::FormCloseQuery);
  d.Handler("FormClose", &TfrmSimpleBody::FormClose);
  d.Handler("FormDestroy", &TfrmSimpleBody::FormDestroy);
  d.Handler("FormKeyDown", &TfrmSimpleBody::FormKeyDown);
  d.Handler("miOKClick", &TfrmSimpleBody::miOKClick);
  d.Handler("miCancelClick", &TfrmSimpleBody::miCancelClick);
  d.Handler("miFirstClick", &TfrmSimpleBody::miFirstClick);
  d.Handler("miPriorClick", &TfrmSimpleBody::miPriorClick);
  d.Handler("miNextClick", &TfrmSimpleBody::miNextClick);
  d.Handler("miLastClick", &TfrmSimpleBody::miLastClick);
  d.Handler("btnRedactClick", &TfrmSimpleBody::btnRedactClick);
  d.Handler("miRedactClick", &TfrmSimpleBody::miRedactClick);
  d.Handler("DBGridKeyDown", &TfrmSimpleBody::DBGridKeyDown);
  d.Handler("DBGridDblClick", &TfrmSimpleBody::DBGridDblClick);
  d.Handler("DBGridCalcTitleAttributes", &TfrmSimpleBody::DBGridCalcTitleAttributes);
  d.Handler("DBGridCalcCellColors", &TfrmSimpleBody::DBGridCalcCellColors);
  d.Handler("SimpleBodyCustomDlg", &TfrmSimpleBody::SimpleBodyCustomDlg);
}

// After FormDestroy this finds hooked_ already emptied and does nothing; it matters when the
// window goes without that event.
TfrmSimpleBody::~TfrmSimpleBody() { UnhookEvents(); }

// ---- Creation and connection ------------------------------------------------------------

void TfrmSimpleBody::FormCreate(core::TObject* sender) {
  // Goes straight to TKeltForm's step and not to TfrmBase's, as the steps of creation are run here
  // in an order of their own.
  TKeltForm::FormCreate(sender);
  Rights = InitialRights();
  Rights.set(21);
  Rights.reset(32);
  // Turns on the nine low bits. UpdateActions tests this mask beside the CanAdd, CanEdit and
  // similar flags, so clearing a bit takes a command away whatever the user's rights.
  HostRights = 0x1FF;
  // Must exist before ConnectDataModule, which copies the row set's structure into it.
  Snapshot = new db::TClientDataSet(this);
  // Brokers is taken from the owner before the caption, connection and settings steps, which all
  // read it. With an owner of another type it is not set here, and those steps test it for null.
  auto* owner = dynamic_cast<TfrmRadical*>(Owner());
  if (owner) Brokers = owner->Brokers;
  BuildCaption();
  ConnectDataModule();
  InitSettings();
  PrepareForm();
  ApplyRights();
  if (owner) KeltConverter = owner->KeltConverter;
  ConvertOnce();
}

void TfrmSimpleBody::BuildCaption() {
  if (Brokers) SetCaption(Brokers->ProgramTitle() + "[" + Brokers->SysValue("Kelt002") + "]");
}

void TfrmSimpleBody::ConnectDataModule() {
  GridSource = DBGrid->DataSource();
  RowSet = GridSource ? GridSource->DataSet() : nullptr;
  // Without rows nothing is hooked and the masters are not looked up. FormCreate still runs its
  // remaining steps after this return, so they have to cope with a null RowSet.
  if (!RowSet) {
    if (Brokers)
      Brokers->ShowMsg("E", "000032", false, 936, {"DBGrid's DataSource or DataSet is nil"});
    vcl::Application().Terminate();
    return;
  }
  // Master is the dataset directly above the rows, RootMaster the topmost one. For rows nested in
  // lines that are nested in a head, Master is the lines and RootMaster the head; for a top-level
  // row set both are null.
  Master = NestingMaster(RowSet);
  RootMaster = Master;
  while (NestingMaster(RootMaster)) RootMaster = NestingMaster(RootMaster);
  BuildCaption();
  HookEvents();
  // Set only when the data source belongs to a TdmRadical. Without it, audit stamps, date editor
  // exits, cell colours and the Escape key are skipped.
  if (auto* module = dynamic_cast<TdmRadical*>(GridSource->Owner())) DataModule = module;
  int32_t dateType = 1;
  // Falls back to 1 both without Brokers and when the setting is not a number, whatever the failed
  // conversion left in the variable.
  if (!Brokers || !core::TryStrToInt(Brokers->SysValue("SYS001"), dateType)) dateType = 1;
  DateType = dateType;
  DateSeparator = Brokers ? Brokers->SysValue("SYS002") : "";
  // Copies the structure only; the rows follow with SnapshotRows.
  CopyStructure(this, RowSet, Snapshot);
}

void TfrmSimpleBody::InitSettings() {
  TfrmBase::InitSettings();
  if (!Brokers) return;
  const vcl::TStrings& serverData = Brokers->ServerData();
  // The two lists are chosen as a pair, M11_KEY with H11_KEY or D11_KEY with F11_KEY, because
  // their names are matched by position later. Mixing the pairs would copy master keys into the
  // wrong fields.
  const bool headKeys = serverData.IndexOfName("H11_KEY") >= 0;
  MasterKeyFields = serverData.Values(headKeys ? "M11_KEY" : "D11_KEY");
  RowKeyFields = serverData.Values(headKeys ? "H11_KEY" : "F11_KEY");
}

// ---- Hooked events ----------------------------------------------------------------------

void TfrmSimpleBody::HookEvents() {
  // Without this, a second call would save this window's own handlers as the previous ones, and
  // each would then call itself without end.
  UnhookEvents();
  hooked_.rows = RowSet;
  hooked_.source = GridSource;
  hooked_.rowsBeforePost = RowSet->BeforePost;
  hooked_.rowsAfterPost = RowSet->AfterPost;
  hooked_.rowsAfterDelete = RowSet->AfterDelete;
  hooked_.rowsNewRecord = RowSet->OnNewRecord;
  hooked_.sourceStateChange = GridSource->OnStateChange;
  RowSet->BeforePost = db::TDataSetNotifyEvent([this](db::TDataSet* d) { RowsBeforePost(d); });
  // The lambda reads hooked_ when the event fires, not when it is installed, so hooked_ has to
  // stay filled as long as the handlers are in place.
  RowSet->AfterPost =
      db::TDataSetNotifyEvent([this](db::TDataSet* d) { RowsChanged(d, hooked_.rowsAfterPost); });
  RowSet->AfterDelete =
      db::TDataSetNotifyEvent([this](db::TDataSet* d) { RowsChanged(d, hooked_.rowsAfterDelete); });
  RowSet->OnNewRecord = db::TDataSetNotifyEvent([this](db::TDataSet* d) { RowsNewRecord(d); });
  GridSource->OnStateChange =
      core::TNotifyEvent([this](core::TObject* sender) { GridSourceStateChange(sender); });
  if (!Master) return;
  hooked_.master = Master;
  hooked_.masterAfterOpen = Master->AfterOpen;
  hooked_.masterNewRecord = Master->OnNewRecord;
  // The earlier handler runs first; the rows are then opened if opening the master left them
  // closed.
  Master->AfterOpen = db::TDataSetNotifyEvent([this](db::TDataSet* d) {
    hooked_.masterAfterOpen(d);
    if (!RowSet->Active()) RowSet->Open();
  });
  // A new master has no rows yet, so the copy of the previous master's rows is emptied; otherwise
  // NumberNewRow would go on from their highest number.
  Master->OnNewRecord = db::TDataSetNotifyEvent([this](db::TDataSet* d) {
    if (Snapshot->Active()) Snapshot->EmptyDataSet();
    hooked_.masterNewRecord(d);
  });
}

// Puts back the handlers found at connection on the datasets that are still there, so that
// nothing calls into this window once it is gone.
void TfrmSimpleBody::UnhookEvents() {
  // Whatever other code assigned to these events after HookEvents is overwritten here by the
  // handlers saved then.
  if (db::TDataSet* rows = hooked_.rows.Get()) {
    rows->BeforePost = hooked_.rowsBeforePost;
    rows->AfterPost = hooked_.rowsAfterPost;
    rows->AfterDelete = hooked_.rowsAfterDelete;
    rows->OnNewRecord = hooked_.rowsNewRecord;
  }
  if (db::TDataSource* source = hooked_.source.Get())
    source->OnStateChange = hooked_.sourceStateChange;
  if (db::TDataSet* master = hooked_.master.Get()) {
    master->AfterOpen = hooked_.masterAfterOpen;
    master->OnNewRecord = hooked_.masterNewRecord;
  }
  hooked_ = THookedEvents();
}

void TfrmSimpleBody::RowsNewRecord(db::TDataSet* dataSet) {
  // The order decides who wins: keys, number and mapped fields are set first, FillNullFields then
  // deals with what is still null, and the earlier handler comes last, so it sees a filled row and
  // can change it.
  StampNewRow();
  InitNewRow();
  TdmRadical::FillNullFields(dataSet);
  hooked_.rowsNewRecord(dataSet);
}

void TfrmSimpleBody::RowsBeforePost(db::TDataSet* dataSet) {
  // EAbort stops the post without an error message and leaves the row in its edit state. The
  // required fields are checked before the earlier handler runs; RejectRowPost has the last word,
  // after BeforeRowPost has made its changes.
  if (!CheckRequired(RowSet)) throw core::EAbort();
  hooked_.rowsBeforePost(dataSet);
  BeforeRowPost();
  if (RejectRowPost()) throw core::EAbort();
}

void TfrmSimpleBody::RowsChanged(db::TDataSet* dataSet, const db::TDataSetNotifyEvent& previous) {
  // Shared by AfterPost and AfterDelete, with the earlier handler passed in. The snapshot is
  // renewed only while some master is edited, the state in which rows are added and numbered.
  previous(dataSet);
  if (MastersEditing()) SnapshotRows();
}

void TfrmSimpleBody::GridSourceStateChange(core::TObject* sender) {
  hooked_.sourceStateChange(sender);
  ShowState(StateKind(GridSource->State()));
}

// ---- New rows ---------------------------------------------------------------------------

void TfrmSimpleBody::StampNewRow() {
  if (DataModule && RowSet->State() == db::TDataSetState::Insert)
    DataModule->StampAuditFields(RowSet);
}

void TfrmSimpleBody::InitNewRow() {
  // A master in browse or edit state already has its keys, so they are copied. One still being
  // inserted may not have its final keys, so the row gets the pending mark. Without a master
  // neither happens, and numbering still runs.
  if (IsBrowsing(Master) || (Master && Master->State() == db::TDataSetState::Edit))
    CopyMasterKeys();
  else if (Master && Master->State() == db::TDataSetState::Insert)
    MarkKeysPending();
  NumberNewRow();
  CopyMappedFields();
}

void TfrmSimpleBody::CopyMasterKeys() {
  if (!Master) return;
  const std::vector<std::string> masterNames = KeyNames(MasterKeyFields);
  const std::vector<std::string> rowNames = KeyNames(RowKeyFields);
  // Pairs the names by position and stops at the shorter list: "TA001,TA002" against
  // "TB001,TB002,TB003" fills TB001 and TB002 and leaves TB003, the row's own key part, alone. A
  // pair with an unknown field is skipped.
  for (size_t i = 0; i < masterNames.size() && i < rowNames.size(); ++i) {
    db::TField* from = Master->FindField(masterNames[i]);
    db::TField* to = RowSet->FindField(rowNames[i]);
    if (!from || !to) continue;
    // A row at rest must enter edit state before a field can be set; a row being inserted stays as
    // it is.
    if (IsBrowsing(RowSet)) RowSet->Edit();
    SetFieldValue(to, from->AsString(), false);
  }
}

void TfrmSimpleBody::MarkKeysPending() {
  const std::vector<std::string> rowNames = KeyNames(RowKeyFields);
  // The last name is left out because it is the row's own key part and not the master's: of three
  // names the first two are marked. Writing i + 1 < size also keeps an empty list from wrapping
  // below zero. Fields that are not text cannot hold the mark and are skipped.
  for (size_t i = 0; i + 1 < rowNames.size(); ++i) {
    db::TField* field = RowSet->FindField(rowNames[i]);
    if (field && db::IsTextType(field->DataType())) SetFieldValue(field, kPendingKey, false);
  }
}

void TfrmSimpleBody::NumberNewRow() {
  db::TField* field = LineNoField.empty() ? nullptr : RowSet->FindField(LineNoField);
  if (!field) return;
  // Walks the snapshot and not the row set, whose cursor has to stay on the row being inserted.
  // With "0001", "0003" and "A" in a field of size 4 the new number is "0004": gaps are not
  // refilled and text that is no number is ignored. A closed or empty snapshot gives 1.
  int32_t largest = 0;
  if (db::TField* numbers = Snapshot->Active() ? Snapshot->FindField(LineNoField) : nullptr)
    for (Snapshot->First(); !Snapshot->Eof(); Snapshot->Next()) {
      int32_t value = 0;
      if (core::TryStrToInt(core::Trim(numbers->AsString()), value) && value > largest)
        largest = value;
    }
  SetFieldValue(field, PadLeft(std::to_string(largest + 1), field->Size(), '0'), false);
}

void TfrmSimpleBody::CopyMappedFields() {
  if (!Master) return;
  // Entries read "source->target" and are separated by commas, with blanks allowed around the
  // names; an entry without the arrow is skipped. Equal values are not written again, so the field
  // is not touched needlessly.
  for (const std::string& pair : core::SplitString(KeyMap, ',')) {
    const size_t arrow = pair.find("->");
    if (arrow == std::string::npos) continue;
    db::TField* from = Master->FindField(core::Trim(pair.substr(0, arrow)));
    db::TField* to = RowSet->FindField(core::Trim(pair.substr(arrow + 2)));
    if (from && to && from->AsString() != to->AsString())
      SetFieldValue(to, from->AsString(), false);
  }
}

void TfrmSimpleBody::CopyKeysToRows() {
  if (!HasRecords(RowSet)) return;
  auto* rows = dynamic_cast<db::TClientDataSet*>(RowSet);
  const std::string order = rows ? rows->IndexFieldNames() : "";
  const TDataEventsSuspension suspended(GridSource);
  RowSet->DisableControls();
  try {
    // Under an index on the key fields, a row would move as soon as its new keys are posted, and
    // Next could skip rows or meet them twice. The former order is put back on both ways out.
    if (rows) rows->SetIndexFieldNames("FLAG");
    for (RowSet->First(); !RowSet->Eof(); RowSet->Next()) {
      // A row that cannot be posted, for instance because RowsBeforePost aborts, is cancelled and
      // keeps its old keys, while the walk goes on with the next one.
      try {
        RowSet->Edit();
        CopyMasterKeys();
        RowSet->Post();
      } catch (const std::exception&) {
        RowSet->Cancel();
      }
    }
  } catch (...) {
    if (rows) rows->SetIndexFieldNames(order);
    RowSet->EnableControls();
    throw;
  }
  if (rows) rows->SetIndexFieldNames(order);
  RowSet->EnableControls();
}

// ---- Snapshot and maintenance -----------------------------------------------------------

bool TfrmSimpleBody::SnapshotRows() {
  // A false result and an exception from the copy end in the same exception, so this method
  // returns true or throws and callers need not test it.
  bool copied = false;
  try {
    copied = CopyRows(RowSet, Snapshot, GridSource);
  } catch (const std::exception&) {
    copied = false;
  }
  if (!copied) throw core::Exception("simple body clone error!!");
  return true;
}

bool TfrmSimpleBody::IsDuplicateRow(db::TField* field, const std::string& fieldNames) {
  // Compares with the rows as they were at the last snapshot, so the result is only as fresh as
  // that copy.
  return IsDuplicateKey(Snapshot, field, fieldNames);
}

bool TfrmSimpleBody::BeginRedact() {
  // Starts only from browse state. The snapshot comes before AddRecord because numbering the new
  // row reads it. An empty row set gets a first row at once, and then AddRecord's result decides
  // whether maintenance begins.
  if (!IsBrowsing(RowSet)) return false;
  SnapshotRows();
  if (HasRecords(RowSet)) return true;
  return AddRecord(false);
}

void TfrmSimpleBody::SetRedact(bool on) {
  if (on) {
    // If BeginRedact throws, the lines below are not reached, and grid and Redact keep their
    // former state.
    btnRedact->SetDown(BeginRedact());
  } else {
    btnRedact->SetDown(false);
    try {
      if (IsEditing(RowSet)) RowSet->CheckBrowseMode();  // posts a changed row, drops another
    } catch (const std::exception&) {
      btnRedact->SetDown(true);  // the row could not be kept: maintenance stays on
    }
  }
  // From here the button holds the outcome, not the wish: a refused start leaves the grid
  // read-only, and a row that could not be posted leaves it editable.
  SetGridEditable(btnRedact->Down());
  Redact = btnRedact->Down();
}

void TfrmSimpleBody::SetGridEditable(bool editable) {
  using vcl::GridKeyOption;
  using vcl::GridOption;
  const vcl::TDBGridKeyOptions rowKeys = GridKeyOption(vcl::TDBGridKeyOption::dgAllowInsert) |
                                         GridKeyOption(vcl::TDBGridKeyOption::dgAllowDelete);
  // A grid with dgRowSelect marks whole rows and opens no cell editor, so the option has to go
  // while rows are edited and comes back for browsing.
  const vcl::TDBGridOptions rowSelect = GridOption(vcl::TDBGridOption::dgRowSelect);
  DBGrid->SetReadOnly(!editable);
  if (editable) {
    DBGrid->SetKeyOptions(DBGrid->KeyOptions() | rowKeys);
    DBGrid->SetOptions(DBGrid->Options() & ~rowSelect);
  } else {
    DBGrid->SetKeyOptions(DBGrid->KeyOptions() & ~rowKeys);
    DBGrid->SetOptions(DBGrid->Options() | rowSelect);
  }
}

void TfrmSimpleBody::btnRedactClick(core::TObject*) {
  // The button shows whether maintenance is on, also when switching it raised.
  try {
    // A tbsCheck button has changed its Down state before the click arrives, so Down is already
    // the wanted state. The menu item has no such state and negates Redact instead.
    SetRedact(btnRedact->Down());
  } catch (...) {
    btnRedact->SetDown(Redact);
    throw;
  }
  btnRedact->SetDown(Redact);
}

void TfrmSimpleBody::miRedactClick(core::TObject*) { SetRedact(!Redact); }

// ---- Commands ---------------------------------------------------------------------------

bool TfrmSimpleBody::RowsEditing() const { return IsEditing(RowSet); }

// Looks at the topmost master only, while MastersEditing accepts an edit at any level above the
// rows.
bool TfrmSimpleBody::MasterEditing() const { return IsEditing(RootMaster); }

// A row being changed belongs to an edited master when any dataset above it is edited.
bool TfrmSimpleBody::MastersEditing() const {
  for (db::TDataSet* master = Master; master; master = NestingMaster(master))
    if (IsEditing(master)) return true;
  return false;
}

void TfrmSimpleBody::UpdateActions() {
  if (!RowSet) return;
  const bool editing = MasterEditing();
  const bool browsing = IsBrowsing(RowSet);
  // Bof and Eof are both true only when there are no rows.
  const bool hasRows = !(RowSet->Bof() && RowSet->Eof());
  auto enable = [](vcl::TToolButton* button, vcl::TMenuItem* item, bool on) {
    button->SetEnabled(on);
    item->SetEnabled(on);
  };
  enable(btnAdd, miAdd, browsing && editing && CanAdd && (HostRights & hrAdd));
  enable(btnQuery, miQuery, browsing && editing && CanQuery && (HostRights & hrQuery));
  enable(btnEdit, miEdit, hasRows && browsing && editing && CanEdit && (HostRights & hrEdit));
  enable(btnDelete, miDelete,
         hasRows && browsing && editing && CanDelete && (HostRights & hrDelete));
  // Not tied to the state of the rows, so maintenance can also be switched off while a row is
  // being edited; SetRedact then settles that row.
  enable(btnRedact, miRedact, editing);
  miExit->SetEnabled(browsing);
}

bool TfrmSimpleBody::AddRecord(bool) {
  if (!RowSet || !RowSet->Active()) return false;
  // A row cannot belong to a master whose keys are empty, so the user is told and EAbort ends the
  // command. FormShow catches it, so the window still opens.
  for (const std::string& name : KeyNames(MasterKeyFields)) {
    db::TField* field = Master ? Master->FindField(name) : nullptr;
    if (field && (field->IsNull() || field->AsString().empty())) {
      Brokers->ShowMsg("E", "1000063", false, 936, {});
      throw core::EAbort();
    }
  }
  // Append fires RowsNewRecord, which fills the row. If a row is already being inserted, it is
  // used and no second one is started.
  if (RowSet->State() != db::TDataSetState::Insert) RowSet->Append();
  DBGrid->SetSelectedIndex(0);
  if (DBGrid->CanFocus()) DBGrid->SetFocus();
  return true;
}

bool TfrmSimpleBody::DeleteRecord(bool ask) {
  if (!IsBrowsing(RowSet) || RowSet->IsEmpty()) return false;
  // False covers a refused question as well as nothing to delete and a failed delete, so callers
  // cannot tell these apart.
  if (ask && Brokers->ShowMsg("C", "000001") != vcl::mrOk) return false;
  try {
    RowSet->Delete();
  } catch (const std::exception&) {
    Brokers->ShowMsg("E", "000007");
    return false;
  }
  return true;
}

bool TfrmSimpleBody::SaveRecord() {
  // False means there was nothing to save; a post that is rejected leaves as an exception.
  if (!RowsEditing()) return false;
  RowSet->Post();
  return true;
}

bool TfrmSimpleBody::CancelEdit(bool ask) {
  // A row without changes counts as nothing to cancel: no question is asked and it stays in its
  // state.
  if (!RowsEditing() || !RowSet->Modified()) return false;
  const bool inserting = RowSet->State() == db::TDataSetState::Insert;
  if (ask && Brokers->ShowMsg("C", inserting ? "000004" : "000002") != vcl::mrOk) return false;
  RowSet->Cancel();
  return true;
}

bool TfrmSimpleBody::CheckRequired(db::TDataSet* dataSet) {
  if (dataSet == RowSet) {
    // The rows' key fields are checked as required fields of their own list first.
    const std::string required = RequiredFields;
    // The base check reads its field list from RequiredFields, so the list is exchanged for a
    // moment, for example to "cdsB:TB001,TB002" for a dataset named cdsB. It is put back when the
    // check returns and when it throws; otherwise the later checks would know the key fields only.
    RequiredFields = dataSet->Name() + ":" + RowKeyFields;
    bool keysPresent = false;
    try {
      keysPresent = TfrmBase::CheckRequired(dataSet);
    } catch (...) {
      RequiredFields = required;
      throw;
    }
    RequiredFields = required;
    if (!keysPresent) return false;
  }
  return TfrmBase::CheckRequired(dataSet);
}

void TfrmSimpleBody::GetHelpTopic(const std::string& base, std::string& topic) {
  // The radical topics, with a grid field numbered as a field of the window.
  TfrmRadical::GetHelpTopic(base, topic);
  // With base "ABC", the topic "ABC2x" becomes "ABC1x". The size test covers a topic that has
  // nothing after the base.
  if (topic.size() > base.size() && topic[base.size()] == '2') topic[base.size()] = '1';
}

void TfrmSimpleBody::miOKClick(core::TObject*) { SaveRecord(); }

void TfrmSimpleBody::miCancelClick(core::TObject*) { CancelEdit(true); }

void TfrmSimpleBody::miFirstClick(core::TObject*) {
  if (RowSet) RowSet->First();
}

void TfrmSimpleBody::miPriorClick(core::TObject*) {
  if (RowSet) RowSet->Prior();
}

void TfrmSimpleBody::miNextClick(core::TObject*) {
  if (RowSet) RowSet->Next();
}

void TfrmSimpleBody::miLastClick(core::TObject*) {
  if (RowSet) RowSet->Last();
}

// ---- Window -----------------------------------------------------------------------------

void TfrmSimpleBody::FormShow(core::TObject* sender) {
  TfrmRadical::FormShow(sender);
  UpdateActions();
  FitGridColumns(DBGrid);
  try {
    // An edited master without rows opens straight in maintenance with a first row appended; in
    // other cases the window starts in browse view.
    SetRedact(MasterEditing() && !HasRecords(RowSet));
  } catch (const core::EAbort&) {
    // A master without its keys was told so; the window opens in the browse view.
  }
  // The width ends where it began; the two changes make the window resize, so its aligned controls
  // are laid out again.
  SetWidth(Width() + 2);
  SetWidth(Width() - 2);
  SetDateEditorExits();
}

// Date editors of the grid clear a date that was emptied down to its separators.
void TfrmSimpleBody::SetDateEditorExits() {
  if (!DataModule) return;
  const std::string dateMask = DataModule->DateFieldEditMask();
  for (int i = 0; i < DBGrid->ColumnCount(); ++i) {
    const vcl::TGridColumn& column = DBGrid->Column(i);
    auto* editor = dynamic_cast<vcl::TDBComboDlg*>(column.editor);
    // Columns without a field or with another kind of editor are passed over; the edit mask is
    // what marks a column as a date.
    if (editor && column.field && column.field->EditMask() == dateMask)
      editor->OnExit = core::TNotifyEvent([this](core::TObject* s) { DateFieldDBComboDlgExit(s); });
  }
}

void TfrmSimpleBody::FormActivate(core::TObject* sender) {
  auto* owner = dynamic_cast<TfrmBase*>(Owner());
  const uint8_t mode = owner ? owner->EditMode : 0;
  SetEditMode(mode);
  // EditMode counts from 0 and ShowState from 1, so mode 0 is shown as 1, the browse state of
  // StateKind. Without a suitable owner the mode is 0.
  ShowState(static_cast<uint8_t>(mode + 1));
  // Taken again on each activation, so a list changed in the owner meanwhile takes effect.
  if (owner) RequiredFields = owner->RequiredFields;
  TfrmBase::FormActivate(sender);
}

void TfrmSimpleBody::FormCloseQuery(core::TObject*, bool& canClose) {
  // If the post is rejected, the exception leaves before canClose is set, and the row is not
  // silently lost.
  if (RowsEditing()) RowSet->Post();
  canClose = true;
}

// Closing only hides the window; the connection and the rows belong to the owner.
void TfrmSimpleBody::FormClose(core::TObject*, vcl::TCloseAction&) {}

void TfrmSimpleBody::FormDestroy(core::TObject* sender) {
  TfrmRadical::FormDestroy(sender);
  // Must come before the snapshot is freed, because the hooked OnNewRecord of the master uses it.
  UnhookEvents();
  if (Snapshot) Snapshot->Free();
  Snapshot = nullptr;
}

void TfrmSimpleBody::FormKeyDown(core::TObject*, uint16_t& key, vcl::TShiftState) {
  if (Redact) {
    if (key == vcl::VK_F2) OpenF2Window(key, ActiveControl());
    if (key == vcl::VK_F3) OpenF3Window(key, ActiveControl());
    if (key == vcl::VK_F4) OpenF4Window(key, ActiveControl());
  }
  if (!DataModule || key != vcl::VK_ESCAPE) return;
  // Escape closes the window when no row is being changed, and otherwise offers to cancel the
  // change, so leaving an edited row takes two steps.
  if (IsBrowsing(RowSet))
    CloseForm();
  else if (RowsEditing())
    CancelEdit(true);
}

void TfrmSimpleBody::DBGridKeyDown(core::TObject*, uint16_t& key, vcl::TShiftState shift) {
  if (key == vcl::VK_DELETE && vcl::KeyModifiers(shift) == vcl::ssCtrl) {
    if (!DBGrid->ReadOnly() && HasRecords(RowSet) && Brokers->ShowMsg("C", "000005") == vcl::mrOk)
      RowSet->Delete();
    // Cleared even when the delete was refused, so the grid does not handle Ctrl+Del a second
    // time. Return is taken only while no row is edited; during editing it stays with the grid,
    // which moves on to the next cell.
    key = 0;
  } else if (key == vcl::VK_RETURN && !RowsEditing()) {
    Close();
    key = 0;
  }
}

// Nothing happens on a double click here; derived windows give it a meaning.
void TfrmSimpleBody::DBGridDblClick(core::TObject*) {}

void TfrmSimpleBody::SimpleBodyCustomDlg(core::TObject* sender) {
  // Turns the dialog button of a cell into an F2 key press, but only while a row is being edited;
  // otherwise the key passed is 0.
  uint16_t key = RowsEditing() ? vcl::VK_F2 : 0;
  OpenF2Window(key, dynamic_cast<vcl::TControl*>(sender));
}

void TfrmSimpleBody::DBGridCalcCellColors(core::TObject*, db::TField*, vcl::TGridDrawState state,
                                          bool, int recNo, vcl::TFont& font, vcl::TBrush& brush) {
  if (!DataModule || (state & vcl::gdFixed)) return;
  // Even records get the first colour and odd ones the second: record 2 is 0xE7F9CE, record 3 is
  // 0xECFFFB. A record number of 0 or less also gets the second.
  brush.SetColor(recNo > 0 && recNo % 2 == 0 ? 0xE7F9CE : 0xECFFFB);
  font.SetColor(vcl::clBlack);
}

void TfrmSimpleBody::DBGridCalcTitleAttributes(core::TObject*, const std::string& fieldName,
                                               vcl::TFont&, vcl::TBrush& brush, vcl::TAlignment&) {
  // The added comma lets the last key match like the others, and keeps "TB00" from matching
  // "TB001".
  if ((RowKeyFields + ",").find(fieldName + ",") != std::string::npos)
    brush.SetColor(kKeyFieldColor);
}
