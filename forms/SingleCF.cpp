/*
 * Drives a data-entry window for one master record set, shown on head pages for editing and on a
 * browse page as a grid. DoStartAction opens the start query and turns the start mode into an add,
 * edit or print. AddRecord and EditRecord go to the first page and drop a title sort before the
 * base changes the record's state; SaveRecord posts, saves and then closes, starts the next record
 * or returns to browsing. Rights bits decide which pages can be entered, and EditMode guards page
 * changes and sorting. Linked programs are found through rules in a server table, which
 * BuildCondition turns into a query condition.
 */
#include "forms/SingleCF.h"

#include "common/AlertLog.h"
#include "common/CommonUtils.h"
#include "controls/ControlUtils.h"
#include "data/DataDictionary.h"
#include "data/DataSetUtils.h"
#include "forms/KeltQBE.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/StdCtrls.h"

using core::Variant;

namespace linkrule {

namespace {

using qbe::QuotedValue;

bool Blank(const std::string& text) { return core::Trim(text).empty(); }

// The first n characters of a column on the server.
std::string Leading(const std::string& column, size_t characters) {
  // Gives, for example, "SUBSTRING(MA001, 1, 4)" for column MA001 and 4 characters.
  return "SUBSTRING(" + column + ", 1, " + std::to_string(characters) + ")";
}

// Columns (and literals) joined with the server's concatenation.
std::string Joined(const std::vector<std::string>& parts, int sqlType) {
  // SQL type 0 joins with "+", the other types with "||"; nothing is put before the first part.
  std::string text;
  for (const std::string& part : parts)
    text += (text.empty() ? "" : sqlType == 0 ? " + " : " || ") + part;
  return text;
}

}  // namespace

// Returns false, leaving condition untouched, when the source values are blank, so that no program
// is opened on an empty key. One source field can feed one column or be spread over two; two
// source fields can feed one column together or one each.
bool BuildCondition(const TLinkRule& rule, const std::string& valueA, const std::string& valueB,
                    int sqlType, std::string& condition) {
  const std::string& x = rule.targetX;
  const std::string& y = rule.targetY;
  const std::string& s = rule.separator;
  if (core::SameText(rule.sourceA, rule.sourceB)) {
    if (core::SameText(x, y)) {
      if (Blank(valueA)) return false;
      condition = x + " = " + QuotedValue(valueA);
      return true;
    }
    if (!s.empty()) {
      // With separator "-", "AB-123" splits into "AB" and "123". Only the first separator counts,
      // so "A-B-C" gives "A" and "B-C". Without a separator in the value the whole of it is the
      // first part and the second is empty.
      const size_t at = valueA.find(s);
      const std::string part1 = valueA.substr(0, at);
      const std::string part2 = at == std::string::npos ? "" : valueA.substr(at + s.size());
      if (Blank(part1) && Blank(part2)) return false;
      // On SQL type 0 each column is cut to the length of its part: "AB-123" compares the first 2
      // characters of x, "-" and the first 3 of y with the whole text. The other types compare the
      // full columns.
      const std::vector<std::string> columns =
          sqlType == 0
              ? std::vector<std::string>{Leading(x, core::Utf8Length(part1)), QuotedValue(s),
                                         Leading(y, core::Utf8Length(part2))}
              : std::vector<std::string>{x, QuotedValue(s), y};
      condition = Joined(columns, sqlType) + " = " + QuotedValue(part1 + s + part2);
      return true;
    }
    if (Blank(valueA)) return false;
    // Without a separator there is nowhere to split the value, so the two columns are joined and
    // compared with its prefix of length 15.
    condition =
        Joined({x, y}, sqlType) + " = " + QuotedValue(std::string(core::Utf8Prefix(valueA, 15)));
    return true;
  }
  // One filled value is enough; the blank one still takes part in the condition.
  if (Blank(valueA) && Blank(valueB)) return false;
  // Both values meet in one column here, joined by the separator: "AB" and "123" with "-" are
  // compared as "AB-123".
  if (core::SameText(x, y))
    condition = x + " = " + QuotedValue(valueA + s + valueB);
  else
    condition = x + " = " + QuotedValue(valueA) + " and " + y + " = " + QuotedValue(valueB);
  return true;
}

}  // namespace linkrule

namespace {

constexpr vcl::TColor kRequiredFieldColor = vcl::RGB(255, 255, 175);
constexpr vcl::TColor kEvenRowColor = 0xE7F9CE;
constexpr vcl::TColor kOddRowColor = 0xECFFFB;
// Head pages 1 to 14 are refused while rights bit 15 + page is set.
constexpr int kLastRightsPage = 14;
constexpr int kPageRefusedBase = 15;

// The fields of the entry for `dataSetName` in a field list ("cdsMain:A,B;cdsBody1:C").
std::string EntryFields(const std::string& fieldList, const std::string& dataSetName) {
  for (const std::string& entry : core::SplitString(fieldList, ';')) {
    const size_t colon = entry.find(':');
    if (colon != std::string::npos &&
        core::SameText(core::Trim(entry.substr(0, colon)), dataSetName))
      return entry.substr(colon + 1);
  }
  return "";
}

std::string JoinTexts(const std::vector<std::string>& texts, const std::string& separator) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) joined += (i ? separator : "") + texts[i];
  return joined;
}

// Trims the names and drops blank ones, so "A, ,B" gives "A" and "B".
std::vector<std::string> KeyNames(const std::string& keys) {
  std::vector<std::string> names;
  for (const std::string& name : core::SplitString(keys, ','))
    if (!core::Trim(name).empty()) names.push_back(core::Trim(name));
  return names;
}

// The column counts from 0 relative to the row's lower bound, whatever that bound is; a column
// beyond the row reads as empty.
std::string CellText(const Variant& row, int column) {
  const int index = row.LowBound() + column;
  return index <= row.HighBound() ? core::Trim(core::VarToStr(row[index])) : "";
}

// An unknown or empty field name reads as empty text, but dataSet itself must not be null.
std::string FieldText(db::TDataSet* dataSet, const std::string& name) {
  db::TField* field = name.empty() ? nullptr : dataSet->FindField(name);
  return field ? field->AsString() : "";
}

}  // namespace

TfrmSingle::TfrmSingle(core::TComponent* owner) : TfrmBase(owner) { Design(); }

TfrmSingle::~TfrmSingle() = default;

// Null when there is no data module or it is of another class, so callers test the result before
// use.
TdmSingle* TfrmSingle::SingleModule() const { return dynamic_cast<TdmSingle*>(DataModule); }

db::TClientDataSet* TfrmSingle::MainDataSet() const {
  TdmBase* dm = BaseModule();
  return dm ? dm->cdsMain : nullptr;
}

bool TfrmSingle::MainEditing() const {
  db::TClientDataSet* main = MainDataSet();
  return main &&
         (main->State() == db::TDataSetState::Edit || main->State() == db::TDataSetState::Insert);
}

// Leaves out the last page, the browse page: with 4 pages the head pages are 0 to 2.
int TfrmSingle::HeadPageCount() const { return pgHead->PageCount() - 1; }

void TfrmSingle::ShowFirstPage() { pgHead->SetActivePageIndex(0); }

void TfrmSingle::RestorePreviousPage() {
  // Goes back only if a page was recorded and still belongs to this page control.
  if (PreviousPage && PreviousPage->PageControl() == pgHead) pgHead->SetActivePage(PreviousPage);
}

void TfrmSingle::FocusIfPossible(vcl::TWinControl* control) {
  if (control && control->CanFocus()) control->SetFocus();
}

// ==== Creation, settings and connection ===============================================

void TfrmSingle::FormCreate(core::TObject* sender) {
  // Both lists are made before the base creation runs, because ConnectDataModule clears
  // PageEndControls without testing it for null.
  PageEndControls = std::make_unique<vcl::TStringList>();
  AttachmentKeys = std::make_unique<vcl::TStringList>();
  TfrmBase::FormCreate(sender);
}

void TfrmSingle::FormDestroy(core::TObject* sender) {
  // The base cleans up first, while the lists still exist for any code it reaches.
  TfrmBase::FormDestroy(sender);
  PageEndControls.reset();
  AttachmentKeys.reset();
}

void TfrmSingle::FormClose(core::TObject* sender, vcl::TCloseAction& action) {
  TfrmBase::FormClose(sender, action);
  // Set after the base call so that its choice is replaced and the window is freed on closing.
  action = vcl::TCloseAction::caFree;
  // The host reads 1 for the start modes that add or edit with given values, and 2 for the others.
  ResultCode = StartMode == 7 || StartMode == 8 ? 1 : 2;
}

void TfrmSingle::LoadLanguageTexts() {
  TfrmBase::LoadLanguageTexts();
  ApplyObjectDictionary(LangType, "Single", this);
}

void TfrmSingle::InitSettings() {
  TfrmBase::InitSettings();
  AttachmentsOffered = false;
  TitleSortEnabled = true;
}

void TfrmSingle::ConnectDataModule() {
  // The grid gets its data source before the base connects the module.
  if (TdmBase* dm = BaseModule()) gdHead->SetDataSource(dm->dsMain);
  TfrmBase::ConnectDataModule();
  ShowFirstPage();
  // Emptied first so that connecting again does not leave names of the earlier run. The collected
  // names and LastHeadControl tell FormKeyPress where Enter turns the page and where it saves.
  PageEndControls->Clear();
  CollectPageEndControls(pgHead, *PageEndControls, LastHeadControl);
}

void TfrmSingle::PrepareForm() {
  TfrmBase::PrepareForm();
  TdmBase* dm = BaseModule();
  if (!dm) return;
  // Runs before the colouring, so that fields it adds to the required ones are coloured as well.
  CollectComboFields();
  ColorControlsByField(this, EntryFields(RequiredFields, "cdsMain"), ',', kRequiredFieldColor);
  // Comes after the required colour, so a key field that is also required ends in the key colour.
  ColorControlsByField(this, dm->MasterKeys, ',', kKeyFieldColor);
  FitGridColumns(gdHead);
  // The query window is built once and kept for later queries.
  if (!QBEForm) CreateQueryWindow();
}

// Needs a data module, which PrepareForm has already tested. The window is created with this form
// as its owner.
void TfrmSingle::CreateQueryWindow() {
  TdmBase* dm = BaseModule();
  auto* window = vcl::Create<TQBEForm>(this);
  QBEForm = window;
  // The row limit reaches the server only on SQL type 0, so only there is it offered.
  window->SetupQuery(dm->cdsMain, dm->MasterTable, SqlType != 0, dm->MasterKeys);
}

void TfrmSingle::CollectComboFields() {
  // Nothing is collected when system and interface both use code page 936.
  if (SystemCodePage() == "936" && UICodePage() == "936") return;
  db::TClientDataSet* main = MainDataSet();
  if (!main) return;
  std::vector<std::string> names;
  const std::string required = core::UpperCase(RequiredFields);
  for (core::TComponent* component : ComponentList()) {
    auto* combo = dynamic_cast<vcl::TDBComboBox*>(component);
    // Only a combo box the user can really fill is considered; making a hidden, disabled or
    // read-only one required could block saving with no way to enter a value.
    if (!combo || !combo->Enabled() || combo->ReadOnly() || !combo->Visible()) continue;
    if (!combo->DataSource() || combo->DataSource()->DataSet() != main) continue;
    db::TField* field = main->FindField(combo->DataField());
    if (!field || field->ReadOnly()) continue;
    if (required.find(core::UpperCase(combo->DataField())) != std::string::npos) continue;
    names.push_back(combo->DataField());
  }
  // The names are merged as one entry for the main data set, such as "cdsMain:A,B".
  if (!names.empty()) MergeRequiredFields("cdsMain:" + JoinTexts(names, ","));
}

db::TField* TfrmSingle::FindTableField(const std::string& table, const std::string& fieldName) {
  db::TClientDataSet* main = MainDataSet();
  // Only the table the server data names under M11_TABLE is served from the main data set; for
  // another table the result is null. Brokers must be set by then.
  if (!main || !core::SameText(table, Brokers->ServerData().Values("M11_TABLE"))) return nullptr;
  return main->FindField(fieldName);
}

// ==== Start ===========================================================================

void TfrmSingle::DoStartAction() {
  // The query runs before the start mode is acted on, so that an edit or print works on the rows
  // it finds. A failure is logged and passed on, and then no start action takes place.
  if (DataModule && !StartQuery.empty()) {
    try {
      OpenQuery(MainDataSet(), StartQuery, "");
    } catch (const std::exception& e) {
      WriteAlert("Class BaseCF-476", e.what(), "D");
      throw;
    }
  }
  StartQuery.clear();
  // Modes 7 and 8 take their field values from the host and close the window after saving; 1 and 3
  // leave it open.
  switch (StartMode) {
    case 1: AddRecord(true); break;
    case 3: EditRecord(); break;
    case 5: PrintRecords(); break;
    case 7: AddWithValues(StartValues); break;
    case 8: EditWithValues(StartValues); break;
    default: break;
  }
}

void TfrmSingle::AddWithValues(const Variant& values) {
  // Makes SaveRecord close the window instead of starting another record.
  CloseAfterSave = true;
  if (TdmSingle* dm = SingleModule()) dm->DefaultValues = values;
  AddRecord(true);
}

void TfrmSingle::EditWithValues(const Variant& values) {
  CloseAfterSave = true;
  // The values are put in the module before EditRecord opens the record.
  if (TdmSingle* dm = SingleModule()) dm->DefaultValues = values;
  EditRecord();
}

// ==== Pages ===========================================================================

void TfrmSingle::pgHeadChanging(core::TObject*, bool&) { PreviousPage = pgHead->ActivePage(); }

void TfrmSingle::pgHeadChange(core::TObject*) {
  if (!DataModule) return;
  // The browse page cannot be entered while a record is being added or edited.
  if (EditMode != emBrowse && pgHead->ActivePage() == tbsBrowse) RestorePreviousPage();
  // Read after the possible return above, so the rights test applies to the page that is now
  // active. Page 1 tests bit 16 and page 14 bit 29; page 0 is not tested.
  const int index = pgHead->ActivePageIndex();
  if (index >= 1 && index <= kLastRightsPage &&
      Rights.test(static_cast<size_t>(kPageRefusedBase + index)))
    RestorePreviousPage();
}

// Reaches only the direct children of parent; buttons inside nested panels keep their state.
void TfrmSingle::EnableButtonsOn(vcl::TWinControl* parent, bool enable) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* control = parent->Controls(i);
    if (dynamic_cast<vcl::TBitBtn*>(control) || dynamic_cast<vcl::TSpeedButton*>(control))
      control->SetEnabled(enable);
  }
}

void TfrmSingle::ShowState(uint8_t kind) {
  const bool editable = kind != ssBrowse;
  const int headPages = HeadPageCount();
  for (int i = 0; i < headPages; ++i) EnableButtonsOn(pgHead->Pages(i), editable);
  EnableButtonsOn(pnlHead, editable);
  // Key controls are locked only while an existing record is edited, so its key cannot change;
  // adding leaves them open.
  if (TdmBase* dm = BaseModule()) EnableControlsByField(this, dm->MasterKeys, ',', kind != ssEdit);
  // Page i needs bit i, so page 3 needs bit 3. The loop stops at 14 because the bits from 16 up
  // have the opposite meaning and refuse a page.
  for (int i = 0; i < headPages && i <= kLastRightsPage; ++i)
    pgHead->Pages(i)->SetEnabled(editable && Rights.test(static_cast<size_t>(i)));
  // Head pages and browse page take turns: one side is enabled while the other is not.
  tbsBrowse->SetEnabled(!editable);
  pnlHead->SetEnabled(editable && Rights.test(0));
  TfrmBase::ShowState(kind);
}

void TfrmSingle::gdHeadDblClick(core::TObject*) { ShowFirstPage(); }

// ==== Keys ============================================================================

void TfrmSingle::FormKeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift) {
  if (DataModule) {
    const bool ctrl = vcl::KeyModifiers(shift) == vcl::ssCtrl;
    if (key == vcl::VK_RETURN && dynamic_cast<vcl::TCustomGrid*>(ActiveControl()) &&
        pgHead->ActivePage() == tbsBrowse) {
      ShowFirstPage();
      // Called by hand so that the page rules are applied to this change too.
      pgHeadChange(pgHead);
      key = 0;
    } else if (ctrl && key == vcl::VK_LEFT) {
      key = 0;
      // While editing, the keys circle through the head pages and skip the browse page: with 4
      // pages, Ctrl+Left on page 0 goes to page 2.
      if (MainEditing() && pgHead->ActivePageIndex() == 0)
        pgHead->SetActivePageIndex(HeadPageCount() - 1);
      else
        pgHead->SelectNextPage(false);
    } else if (ctrl && key == vcl::VK_RIGHT) {
      key = 0;
      // The same circle forwards: from the last head page back to the first.
      if (MainEditing() && pgHead->ActivePageIndex() == HeadPageCount() - 1)
        ShowFirstPage();
      else
        pgHead->SelectNextPage(true);
    }
  }
  // A key handled above reaches the base as 0, so it is not acted on twice.
  TfrmBase::FormKeyDown(sender, key, shift);
}

void TfrmSingle::FormKeyPress(core::TObject* sender, vcl::TKeyChar& key) {
  vcl::TWinControl* active = ActiveControl();
  db::TClientDataSet* main = MainDataSet();
  // Only Enter during an edit or insert is treated here; in a memo it stays a line break.
  if (!active || !main || key != 13 || dynamic_cast<vcl::TCustomMemo*>(active) ||
      main->State() == db::TDataSetState::Browse)
    return;
  auto* radio = dynamic_cast<vcl::TRadioButton*>(active);
  // In a radio group the focus lies on a button inside it, while the collected names are those of
  // groups, so the parent has to be looked up as well.
  auto* group = radio ? dynamic_cast<vcl::TCustomRadioGroup*>(radio->Parent()) : nullptr;
  // Tested first, so that Enter in the last head control saves even if that control also ends its
  // page.
  if (active == LastHeadControl) {
    key = 0;
    SaveRecord();
  } else if (PageEndControls->IndexOf(active->Name()) >= 0 ||
             (group && PageEndControls->IndexOf(group->Name()) >= 0)) {
    key = 0;
    pgHead->SelectNextPage(true);
  } else if (group) {
    key = 0;
    // Moves the focus to the next control in tab order, out of the group as one stop.
    Perform(vcl::WM_NEXTDLGCTL, 0, 0);
  } else {
    TfrmBase::FormKeyPress(sender, key);
    // Clears Enter after the base has used it, so the control does not receive it as well.
    key = 0;
  }
}

void TfrmSingle::FormResize(core::TObject* sender) {
  TfrmBase::FormResize(sender);
  // The second panel takes what the window leaves: 630 at a width of 800.
  if (Status && Status->Panels().Count() > 1) Status->Panels().Items(1)->SetWidth(Width() - 170);
}

// ==== Add, edit, query and save =======================================================

bool TfrmSingle::AddRecord(bool reset) {
  TdmSingle* dm = SingleModule();
  if (!DataModule) return false;
  // A fresh start forgets the values kept from the previous record; SaveRecord passes false to
  // carry them into the next one.
  if (reset && dm) dm->ClearKeptValues();
  ShowFirstPage();
  RestoreDefaultOrder();
  const bool added = TfrmBase::AddRecord(reset);
  if (added) FocusIfPossible(AddFocusControl);
  return added;
}

bool TfrmSingle::EditRecord() {
  if (!DataModule) return false;
  ShowFirstPage();
  // The order is restored only while browsing existing rows, so a record already being edited is
  // not disturbed.
  if (IsBrowsingNonEmpty(MainDataSet())) RestoreDefaultOrder();
  const bool editing = TfrmBase::EditRecord();
  if (editing) FocusIfPossible(EditFocusControl);
  return editing;
}

// Runs before the record changes state: a new order would end an edit or an insert.
void TfrmSingle::RestoreDefaultOrder() {
  TdmSingle* dm = SingleModule();
  if (dm && dm->SortField) dm->SortByField("");
}

// Returns true whenever there is a data module, also after a cancelled or failed query; the window
// ends on the browse page in each case. Callers cannot read success from the result.
bool TfrmSingle::QueryRecords() {
  if (!DataModule) return false;
  std::string where, order;
  if (QBEForm && QBEForm->Execute(where, order)) {
    try {
      vcl::TCursorScope hourglass;
      // The row limit has to be at the server before the query opens, or it would not apply to it.
      if (SqlType == 0) core::CallOn(DataModule->AppServer, "SetTopRow", {QBEForm->GetTopRows()});
      OpenQuery(MainDataSet(), where, order);
      SetEditMode(emBrowse);
      // The query runner logs a refused query and leaves the rows closed: the user is told.
      if (!MainDataSet()->Active()) Brokers->ShowMsg("W", "000001");
    } catch (const std::exception& e) {
      ShowMessageBox(KeltConverter->ToDisplay(std::string(e.what())).AsString(),
                     vcl::TMsgDlgType::mtError, vcl::mbOKOnly);
      Brokers->ShowMsg("W", "000001");
    }
  }
  pgHead->SetActivePage(tbsBrowse);
  FocusIfPossible(gdHead);
  return true;
}

void TfrmSingle::OpenQuery(db::TClientDataSet* dataSet, const std::string& where,
                           const std::string& order) {
  TfrmBase::OpenQuery(dataSet, where, order);
  TdmSingle* dm = SingleModule();
  // Remembers the order the opened query came with, so that it can serve as the default after a
  // title sort. An empty order leaves the earlier default in place.
  if (dm && dataSet == dm->cdsMain && !dataSet->IndexFieldNames().empty())
    dm->DefaultIndexFields = dataSet->IndexFieldNames();
}

bool TfrmSingle::SaveRecord() {
  bool saved = false;
  TdmSingle* dm = SingleModule();
  // A save that raises counts as failed as well.
  struct TSaveOutcome {
    TfrmSingle& form;
    const bool& saved;
    // Runs on each way out, including the early return. It is declared after saved and so
    // destroyed before it, which keeps the reference valid.
    ~TSaveOutcome() { form.SaveFailed = !saved; }
  } outcome{*this, saved};
  if (!dm) return false;
  db::TClientDataSet* main = dm->cdsMain;
  // The open edit is posted first so that SaveData finds the typed values in the data set.
  if (MainEditing()) main->Post();
  // Only a new record needs its keys spread, and this must happen before the data is saved.
  if (EditMode == emAdd) dm->PropagateKeys();
  if (dm->SaveData(main)) {
    if (CloseAfterSave) {
      SetEditMode(emBrowse);
      Close();
    } else if (EditMode == emAdd) {
      // Adding goes on with the next record, keeping the kept values.
      AddRecord(false);
    } else {
      SetEditMode(emBrowse);
    }
    saved = true;
  } else {
    Brokers->ShowMsg("E", "000008", false, 936, {});
    // The failed record is put back into editing so the user can correct it and save again.
    if (!MainEditing()) main->Edit();
  }
  return saved;
}

bool TfrmSingle::CheckRequired(db::TDataSet* dataSet) {
  TdmBase* dm = BaseModule();
  // The key test applies to the main data set during an edit or insert; the base check follows for
  // each call that passes it.
  if (dm && dataSet == dm->cdsMain && MainEditing() && !dm->MasterKeys.empty()) {
    std::vector<std::string> keys;
    for (const std::string& name : KeyNames(dm->MasterKeys)) {
      db::TField* field = dataSet->FindField(name);
      // A key the server numbers is not required.
      if (field && core::SameText(name, dm->AutoKeyField) && !field->Required()) continue;
      keys.push_back(name);
    }
    db::TField* empty = nullptr;
    // With keys A and B, where B is numbered by the server and not marked required, the list
    // checked is "cdsMain:A".
    if (FindEmptyField(dataSet, dataSet->Name() + ":" + JoinTexts(keys, ","), empty)) {
      Brokers->ShowMsg("E", "000003", false, 936, {empty->DisplayLabel()});
      // Takes the user to the empty field, after the message has named it by its label.
      empty->FocusControl();
      return false;
    }
  }
  return TfrmBase::CheckRequired(dataSet);
}

void TfrmSingle::GetNextNumber(std::string& number) {
  // Set first, so the caller holds a defined text even when no number can be fetched.
  number = "unknown";
  TdmBase* dm = BaseModule();
  if (dm) {
    std::string result;
    const std::string today =
        FormatDateByType(static_cast<TDateType>(DateType), "", DateFromYMD(dm->Today));
    Brokers->QueryMaxSeq(dm->cdsMain, dm->MasterTable, dm->MasterKeys, today, result);
    // An empty reply and the text "unKnow" both count as no number and lead to the message below.
    if (!result.empty() && result != "unKnow") {
      number = result;
      return;
    }
  }
  Brokers->ShowMsg("E", "000033", false, 936, {});
}

// ==== Commands ========================================================================

void TfrmSingle::UpdateActions() {
  TfrmBase::UpdateActions();
  db::TClientDataSet* main = MainDataSet();
  if (!main) return;
  const bool editing = MainEditing();
  const bool hasRecords = main->Active() && main->RecordCount() > 0;
  // Narrows what the base decided: a button it disabled stays disabled. Printing also needs a
  // report name, browse mode, at least one record, CanPrint and the host's print right.
  btnPrint->SetEnabled(btnPrint->Enabled() && !ReportName.empty() && EditMode == emBrowse &&
                       hasRecords && CanPrint && (HostRights & hrPrint));
  miPrint->SetEnabled(btnPrint->Enabled());
  const bool changing = EditMode == emEdit || EditMode == emAdd;
  for (vcl::TToolButton* button : {btnOK, btnCancel}) button->SetEnabled(changing);
  for (vcl::TMenuItem* item : {miOK, miCancel}) item->SetEnabled(changing);
  // Export depends on CanPrint as printing does, but not on a report name or the host's right.
  const bool exportable = hasRecords && !editing && CanPrint;
  miTable2Excel->SetEnabled(exportable);
  miTable2Excel2->SetEnabled(exportable);
}

void TfrmSingle::miOKClick(core::TObject*) { SaveRecord(); }

void TfrmSingle::miCancelClick(core::TObject*) { CancelEdit(true); }

void TfrmSingle::miPrintClick(core::TObject*) { PrintRecords(); }

void TfrmSingle::miTable2ExcelClick(core::TObject*) {
  if (TdmSingle* dm = SingleModule()) dm->ExportToExcel(dm->cdsMain, Owner(), true);
}

void TfrmSingle::miTable2Excel2Click(core::TObject*) {
  if (TdmSingle* dm = SingleModule()) dm->ExportToText(dm->cdsMain, Owner(), true);
}

// ==== Attachments =====================================================================

std::string TfrmSingle::CurrentKeyString() {
  TdmSingle* dm = SingleModule();
  if (!dm) return "";
  std::vector<std::string> values;
  for (const std::string& name : KeyNames(dm->MasterKeys)) {
    // While adding, an automatically numbered key is taken from AssignedNumber rather than from
    // the field.
    const bool numbered =
        EditMode == emAdd && dm->AutoKey && core::SameText(name, dm->AutoKeyField);
    values.push_back(numbered ? AssignedNumber : FieldText(dm->cdsMain, name));
  }
  // Two keys "A001" and "0002" give "A001||0002". HasAttachment compares this text with the stored
  // KeyValues, so the separator must stay the same.
  return JoinTexts(values, "||");
}

void TfrmSingle::ShowAttachments() {
  TdmBase* dm = BaseModule();
  if (!dm || !AttachmentsOffered || EditMode == emAdd) return;
  // Outside an edit, a disabled miLast stops the call.
  if (EditMode != emEdit && !miLast->Enabled()) return;
  core::DispatchPtr attach = core::CreateOleObject("AttachC.Class1");
  // The key names are joined in the same order and with the same separator as the key values, so
  // the two lists match by position.
  attach->Call("Init", {core::VarArrayOf({Brokers->CompanyID, Brokers->UserID, ProgramCode(),
                                          CurrentKeyString(),
                                          JoinTexts(KeyNames(dm->MasterKeys), "||"), "1"})});
  attach->Put("ParentHandle", Variant(FormWindowHandle()));
  attach->Call("ShowModal");
}

void TfrmSingle::LoadAttachmentKeys() {
  AttachmentKeys->Clear();
  const std::string sql =
      "SELECT DISTINCT KeyValues FROM ATTACH WHERE Parent = " + qbe::QuotedValue(ProgramCode()) +
      " AND CompanyID = " + qbe::QuotedValue(Brokers->CompanyID);
  Variant rows = Brokers->GetCounter("SimpleSql",
                                     core::VarArrayOf({sql, "KeyValues", Brokers->DataBase, "N"}));
  // Without a result array the list stays empty, and HasAttachment then answers false.
  if (!rows.IsArray()) return;
  for (int r = rows.LowBound(); r <= rows.HighBound(); ++r)
    if (rows[r].IsArray() && rows[r].ElementCount() > 0)
      AttachmentKeys->Add(core::VarToStr(rows[r][rows[r].LowBound()]));
  // The server returns its keys in its own order; the search below needs them sorted.
  AttachmentKeys->Sort();
}

bool TfrmSingle::HasAttachment() {
  int index = 0;
  // Looks in the list as last loaded; attachments added since then are not seen until
  // LoadAttachmentKeys runs again.
  return AttachmentKeys->Find(CurrentKeyString(), index);
}

// ==== Linked programs =================================================================

bool TfrmSingle::ChooseLinkRule(const Variant& rows, db::TDataSet* dataSet, Variant& row) {
  const Variant& first = rows[rows.LowBound()];
  // Column 1 of the first row, MR003, names the field whose value selects the rule. If it is
  // empty, the first row in MR011 order applies.
  const std::string selector = CellText(first, 1);
  if (selector.empty()) {
    row = first;
    return true;
  }
  const std::string value = FieldText(dataSet, selector);
  for (int r = rows.LowBound(); r <= rows.HighBound(); ++r) {
    const std::string kind = CellText(rows[r], 8);
    // Column 8, MR010, holds the value a rule is meant for; rows without one are skipped, and if
    // none fits no program is opened.
    if (!kind.empty() && kind == value) {
      row = rows[r];
      return true;
    }
  }
  return false;
}

void TfrmSingle::OpenLinkedProgram(vcl::TwwDBGrid* grid, db::TDataSet* dataSet) {
  vcl::TCursorScope hourglass;
  db::TField* selected = grid ? grid->SelectedField() : nullptr;
  if (!selected || !dataSet) return;
  const std::string fieldName = selected->FieldName();
  // A blank cell has nothing to follow, so the server is not asked.
  if (core::Trim(FieldText(dataSet, fieldName)).empty()) return;
  const std::string field = qbe::QuotedValue(fieldName);
  const std::string sql =
      "SELECT MR002, MR003, MR004, MR005, MR006, MR007, MR008, MR009, MR010, MR011 FROM ADMMR "
      "WHERE MR001 = " +
      qbe::QuotedValue(ProgramCode()) + " AND (MR004 = " + field + " OR MR005 = " + field +
      ") ORDER BY MR011";
  Variant rows = Brokers->GetCounter(
      "SimpleSql",
      core::VarArrayOf({sql, "MR002,MR003,MR004,MR005,MR006,MR007,MR008,MR009,MR010,MR011",
                        Brokers->DataBase, "N"}));
  if (!rows.IsArray() || rows.ElementCount() == 0) return;
  Variant row;
  if (!ChooseLinkRule(rows, dataSet, row)) return;
  // Offsets 2 to 7 are MR004 to MR009 of the select list above; changing that list's order would
  // shift the rule's parts.
  const linkrule::TLinkRule rule{CellText(row, 2), CellText(row, 3), CellText(row, 4),
                                 CellText(row, 5), CellText(row, 6), CellText(row, 7)};
  std::string condition;
  if (!linkrule::BuildCondition(rule, FieldText(dataSet, rule.sourceA),
                                FieldText(dataSet, rule.sourceB), SqlType, condition))
    return;
  RunProgram(rule.program, condition);
}

// ==== The browse grid =================================================================

void TfrmSingle::gdHeadCalcCellColors(core::TObject*, db::TField*, vcl::TGridDrawState state, bool,
                                      int recordNumber, vcl::TFont& font, vcl::TBrush& brush) {
  if (state & vcl::gdFixed) return;
  // Record 2 gets the even colour, record 1 the odd one, as does a row numbered 0 or below.
  brush.SetColor(recordNumber > 0 && recordNumber % 2 == 0 ? kEvenRowColor : kOddRowColor);
  font.SetColor(vcl::clBlack);
}

void TfrmSingle::gdHeadCalcTitleAttributes(core::TObject*, const std::string& fieldName,
                                           vcl::TFont&, vcl::TBrush& brush, vcl::TAlignment&) {
  TdmBase* dm = BaseModule();
  // The added comma lets the last key in the list match in the same way as the others.
  if (dm && (dm->MasterKeys + ",").find(fieldName + ",") != std::string::npos)
    brush.SetColor(kKeyFieldColor);
}

void TfrmSingle::gdHeadTitleButtonClick(core::TObject*, const std::string& fieldName) {
  TdmSingle* dm = SingleModule();
  // Sorting waits for browse mode, since a new order would end a running edit.
  if (dm && TitleSortEnabled && EditMode == emBrowse) dm->SortByField(fieldName);
}

void TfrmSingle::gdHeadCalcTitleImage(core::TObject*, db::TField* field,
                                      vcl::TTitleImageAttributes& attributes) {
  TdmSingle* dm = SingleModule();
  if (!dm || !field || field != dm->SortField) return;
  // Image 0 marks an ascending and 1 a descending sort; other columns keep their attributes
  // unchanged.
  attributes.ImageIndex = TdmSingle::IsAscendingOrder(dm->cdsMain) ? 0 : 1;
}
