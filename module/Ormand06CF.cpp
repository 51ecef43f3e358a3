/*
 * Runs the plan window: sets which line fields can be edited and serves the F2 and F3 lookups.
 * FormCreate makes the data module and binds the item's controls to it; EditRecord and
 * btnPureditClick then open or lock line fields according to the user's rights. F2 and F3 turn the
 * selected column into a server query, and a chosen value written into a field runs the data
 * module's own check and price request. SupplierCheckOn is the state both sides share: editing
 * turns it on, and a fill from the price list turns it off while it runs.
 */
#include "module/Ormand06CF.h"

#include <algorithm>
#include <string>
#include <vector>

#include "controls/ControlUtils.h"
#include "platform/core/Strings.h"

using core::Variant;

namespace {

constexpr const char* kVersionText = "881117-0.00.01";
constexpr const char* kRequiredLineFields = "CdsBody1:TB021,TB023,TB025";
constexpr const char* kThreeDecimalFields =
    "cdsMain:TA008,TA005;cdsBody1:TB022,TB006,TB007,TB008,TB009,TB010,TB011,TB012,TB013,TB014,"
    "TB015,TB016,TB017,TB018,TB019,TB020";
constexpr int kThreeDecimalClass = 3;
constexpr const char* kPriceFields = "CdsBody1:TB028";
constexpr const char* kViewItemField = "cdsMain:TA002";

// The price list of the item: supplier, currency, unit, price and supplier name, in the
// order the lookup's columns come.
constexpr const char* kPriceListFill = "TB025,TB027,TB023,TB028,TB026";

// What F2 does on a line column: write the chosen code back into it (which runs its check),
// show a window whose choice is not used, offer the common phrases, or pick an approved
// manufacturer model.
enum class TLineAction { WriteBack, Show, Phrase, ApprovedModel };

// One line column's F2: the lookup window's table, query code and key. A key of several
// parts is a list; a key of one part that is not a list is a single text.
struct TLineLookup {
  std::string column;
  // False for columns whose window only shows data, so F2 works there even when the column is
  // read-only.
  bool onlyIfEditable;
  TLineAction action;
  std::string table, queryCode;
  bool keyIsList;
  // Parts are resolved by KeyValue when F2 is pressed, so they hold field names or marks such as
  // "$LANG", not values.
  std::vector<std::string> key;
};

// The kind of the MRP detail window that explains a plan column.
const std::vector<std::pair<std::string, std::string>>& MrpDetailKinds() {
  static const std::vector<std::pair<std::string, std::string>> kinds = {
      {"TB007", "1"}, {"TB008", "2"}, {"TB009", "3"}, {"TB010", "4"}, {"TB011", "5"},
      {"TB012", "6"}, {"TB014", "7"}, {"TB015", "8"}, {"TB016", "9"}, {"TB017", "A"},
      {"TB018", "B"}, {"TB013", "C"}, {"TB019", "D"}};
  return kinds;
}

const std::vector<TLineLookup>& LineLookups() {
  static const std::vector<TLineLookup> lookups = [] {
    using A = TLineAction;
    std::vector<TLineLookup> l = {
        {"TB021", true, A::WriteBack, "CMSMC", "01", false, {"TA004"}},
        {"TB023", true, A::WriteBack, "INVMD", "01", true, {"TA002", "TA002"}},
        {"TB025", true, A::WriteBack, "PURMA", "01", false, {""}},
        {"TB027", true, A::WriteBack, "CMSMF", "01", false, {""}},
        {"TB028", false, A::Show, "PURTH", "01", true, {"TA002", "TB025"}},
        {"TB020", false, A::Show, "MRPTC", "01", true, {"$LANG", "TB001", "TB002", "TB003", ""}},
        {"TB030", true, A::Phrase, "", "", false, {}},
        {"TB006", false, A::Show, "MRPTC", "01", true, {"$LANG", "TB001", "TB002", "", ""}},
        {"TB032", true, A::ApprovedModel, "BOMMH", "03", true, {"TB002", "", "TB004", "TB004"}},
        {"TB033", true, A::WriteBack, "BOMMH", "01", true, {"TA002", "TB032"}},
    };
    // TB012 has kind "6", so its key ends in "=6" and the query gets the text "6" after the line's
    // date. TB020 and TB006 above use the same query with that part empty.
    for (const auto& [column, kind] : MrpDetailKinds())
      l.push_back({column,
                   false,
                   A::Show,
                   "MRPTC",
                   "01",
                   true,
                   {"$LANG", "TB001", "TB002", "TB003", "=" + kind}});
    return l;
  }();
  return lookups;
}

const TLineLookup* FindLineLookup(const std::string& column) {
  const auto& lookups = LineLookups();
  auto it = std::find_if(lookups.begin(), lookups.end(),
                         [&](const TLineLookup& l) { return core::SameText(l.column, column); });
  // The pointer stays valid because the list is built once and not changed afterwards. A column
  // without an entry, such as TB022, gives null, and LineLookup then opens nothing.
  return it == lookups.end() ? nullptr : &*it;
}

// After a lookup the grid's editor shows its field again, also when the lookup failed: a
// refused or partial fill must not stay in it as text that leaving the cell would store.
class TEditorReset {
 public:
  explicit TEditorReset(vcl::TwwDBGrid& grid) : grid_(grid) {}
  ~TEditorReset() {
    // The active editor is asked for at the end, as it may have changed during the lookup; no
    // editor, or one not bound to data, is skipped.
    if (auto* editor = dynamic_cast<vcl::TDataAware*>(grid_.ActiveEditor()))
      editor->DataLink().Reset();
  }
  TEditorReset(const TEditorReset&) = delete;
  TEditorReset& operator=(const TEditorReset&) = delete;

 private:
  vcl::TwwDBGrid& grid_;
};

// The supplier check stays off while it lives, and is on again afterwards on every path.
class TSupplierCheckOff {
 public:
  explicit TSupplierCheckOff(bool& on) : on_(on) { on_ = false; }
  ~TSupplierCheckOff() { on_ = true; }
  TSupplierCheckOff(const TSupplierCheckOff&) = delete;
  TSupplierCheckOff& operator=(const TSupplierCheckOff&) = delete;

 private:
  bool& on_;
};

bool IsEditing(const db::TDataSet* dataSet) {
  return dataSet->State() == db::TDataSetState::Edit ||
         dataSet->State() == db::TDataSetState::Insert;
}

}  // namespace

TfrmOrmand06::TfrmOrmand06(core::TComponent* owner) : TfrmDouble(owner) { Design(); }

vcl::TDataModuleClass TfrmOrmand06::DataModuleClass() const {
  return vcl::TDataModuleClass::Of<TdmOrmand06>();
}

// Null while DataModule is unset or of another class. EditCurrentLine, KeyValue and the lookup
// methods use the result untested, because OpenF2Window and OpenF3Window have tested it before
// calling them.
TdmOrmand06* TfrmOrmand06::PlanModule() const { return dynamic_cast<TdmOrmand06*>(DataModule); }

void TfrmOrmand06::FormCreate(core::TObject* sender) {
  auto* dm = dynamic_cast<TdmOrmand06*>(DataModuleClass().Create(this));
  DataModule = dm;
  if (dm) BindDataControls(*dm);
  TfrmDouble::FormCreate(sender);
  VersionText = kVersionText;
}

void TfrmOrmand06::BindDataControls(TdmOrmand06& dm) {
  // The line grid's editors are bound by the grid, to its own source and their columns.
  for (vcl::TDataAware* control : std::initializer_list<vcl::TDataAware*>{
           edTA001, edTA002, edTA002C2, edTA002C, edTA002C1, edTA006, edTA004, edTA011, edTA008,
           edTA005, txtTA004C, txtTA011C, cboTA003, cboTA003G})
    control->SetDataSource(dm.dsMain);
}

void TfrmOrmand06::InitSettings() {
  TfrmDouble::InitSettings();
  EditFocusControl = edTA006;
  AddFocusControl = edTA006;
  RequiredFields = kRequiredLineFields;
  FieldGroupB = kPriceFields;
  ViewItemField = kViewItemField;
  if (TdmOrmand06* dm = PlanModule()) {
    dm->SetAutoLineNo(false);
    dm->NumberClasses[kThreeDecimalClass].Fields = kThreeDecimalFields;
  }
}

void TfrmOrmand06::PrepareForm() {
  TfrmDouble::PrepareForm();
  TdmOrmand06* dm = PlanModule();
  if (!dm) return;
  for (const char* name : {"TB003", "TB004"})
    if (db::TField* field = dm->cdsBody1->FindField(name))
      field->SetEditMask(dm->DateFieldEditMask());
}

void TfrmOrmand06::UpdateActions() {
  // The inherited step comes first because it may enable these again; plans are neither added nor
  // deleted in this window.
  TfrmDouble::UpdateActions();
  btnAdd->SetEnabled(false);
  btnDelete->SetEnabled(false);
  miAdd->SetEnabled(false);
  miDelete->SetEnabled(false);
  TdmOrmand06* dm = PlanModule();
  bool planShown = dm && dm->cdsMain->Active() &&
                   !core::Trim(dm->cdsMain->FieldByName("TA001")->AsString()).empty();
  btnPuredit->SetEnabled(EditMode == emBrowse && CanConfirm && planShown);
}

// InitSettings makes TB028 the content of group B, so the group's rights are the rights on the
// price.
bool TfrmOrmand06::PriceEditable() const { return GroupBFull && !GroupBReadOnly; }

void TfrmOrmand06::SetLineFieldsEditable(std::initializer_list<const char*> names, bool editable) {
  TdmOrmand06* dm = PlanModule();
  if (!dm) return;
  // The flag stays on the field until the next call and replaces the one from the field table,
  // which is why EditRecord sets it afresh for the whole group of purchase fields.
  for (const char* name : names)
    if (db::TField* field = dm->cdsBody1->FindField(name)) field->SetReadOnly(!editable);
}

bool TfrmOrmand06::EditRecord() {
  // Cleared first, so that a plain edit after a purchase edit does not keep jumping to the
  // supplier column.
  PurchaseEditMode = false;
  const bool result = TfrmDouble::EditRecord();
  SupplierCheckOn = true;
  gdBody1->SetKeyOptions(gdBody1->KeyOptions() &
                         ~(vcl::GridKeyOption(vcl::TDBGridKeyOption::dgAllowDelete) |
                           vcl::GridKeyOption(vcl::TDBGridKeyOption::dgAllowInsert)));
  SetLineFieldsEditable(
      {"TB022", "TB023", "TB021", "TB030", "TB025", "TB027", "TB031", "TB032", "TB033"},
      CanConfirm);
  SetLineFieldsEditable({"TB028"}, CanConfirm && PriceEditable());
  return result;
}

void TfrmOrmand06::btnPureditClick(core::TObject*) {
  // EditRecord must come first: it resets PurchaseEditMode and sets the whole group of line
  // fields, which the calls below then narrow to supplier, currency, tax type, remark and price.
  EditRecord();
  PurchaseEditMode = true;
  SetLineFieldsEditable({"TB022", "TB023", "TB021", "TB032", "TB033"}, false);
  // CanConfirm is not asked again here, as UpdateActions enables the button only with it.
  SetLineFieldsEditable({"TB030", "TB025", "TB027", "TB031"}, true);
  SetLineFieldsEditable({"TB028"}, PriceEditable());
}

void TfrmOrmand06::gdBody1Enter(core::TObject* sender) {
  TfrmDouble::gdBody1Enter(sender);
  TdmOrmand06* dm = PlanModule();
  if (PurchaseEditMode && dm)
    if (db::TField* supplier = dm->cdsBody1->FindField("TB025"))
      gdBody1->SetSelectedField(supplier);
}

void TfrmOrmand06::gdBody1KeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift) {
  if (key == vcl::VK_DELETE && (shift & vcl::ssCtrl)) {
    // In a VCL grid Ctrl+Delete removes the current row. Zeroing the key and skipping the
    // inherited handler keeps the plan line.
    key = 0;
    return;
  }
  TfrmDouble::gdBody1KeyDown(sender, key, shift);
}

// --- lookups ---

bool TfrmOrmand06::IsLineControl(const vcl::TControl* control) const {
  // A cell's editor is a child of the grid, so a key pressed inside it counts as one for the line.
  return control == gdBody1 || (control && control->Parent() == gdBody1);
}

void TfrmOrmand06::EditCurrentLine() {
  db::TDataSet* lines = PlanModule()->cdsBody1;
  // Edit on an empty VCL dataset starts an insert, which would add a plan line, hence the test for
  // rows.
  if (EditMode != emBrowse && !IsEditing(lines) && lines->Active() && !lines->IsEmpty())
    lines->Edit();
}

// With the item's TA002 at "P1", the part "TA002" gives "P1", "=A" gives "A", and a field name the
// dataset does not have gives an empty text. The empty part is handled first because a later test
// reads the first character.
std::string TfrmOrmand06::KeyValue(const std::string& part) const {
  if (part.empty()) return "";
  if (part == "$LANG") return LangType;
  if (part[0] == '=') return part.substr(1);
  TdmOrmand06* dm = PlanModule();
  db::TDataSet* dataSet = core::SameText(part.substr(0, 2), "TA")
                              ? static_cast<db::TDataSet*>(dm->cdsMain)
                              : dm->cdsBody1;
  db::TField* field = dataSet->FindField(part);
  return field ? field->AsString() : "";
}

Variant TfrmOrmand06::LookupKey(const std::vector<std::string>& parts, bool asList) const {
  std::vector<Variant> values;
  for (const std::string& part : parts) values.emplace_back(KeyValue(part));
  // {"TA004"} without the list flag gives the factory code as plain text, while {"TA002", "TA002"}
  // with it gives an array holding the item twice. No parts at all, as for the phrases, give an
  // empty text.
  if (!asList) return values.empty() ? Variant(std::string()) : values.front();
  return core::VarArrayOf(values);
}

Variant TfrmOrmand06::ShowLookup(const std::string& table, const std::string& queryCode,
                                 const Variant& key) {
  Variant rows;
  Brokers->F2GetData(table, queryCode, key, "", Variant(int32_t(0)), Variant(int32_t(0)), Variant(),
                     static_cast<int64_t>(Handle()), rows);
  return rows;
}

void TfrmOrmand06::OpenF2Window(uint16_t& key, vcl::TControl* control) {
  TfrmDouble::OpenF2Window(key, control);
  if (!control || !PlanModule()) return;
  if (IsLineControl(control))
    LineLookup();
  else
    HeadLookup(control);
}

void TfrmOrmand06::HeadLookup(vcl::TControl* control) {
  TdmOrmand06* dm = PlanModule();
  // The head's fields change only while the plan is edited.
  if (!IsEditing(dm->cdsMain)) return;
  const std::string name = core::Trim(core::GetStringProp(control, "DataField"));
  db::TField* field = name.empty() ? nullptr : dm->cdsMain->FindField(name);
  if (!field) return;
  if (core::SameText(name, "TA006"))
    PickPhrase(field);
  else if (core::SameText(name, "TA011"))
    LookupField(field, "CMSMK", "01", core::VarArrayOf({"4", "4"}));
}

void TfrmOrmand06::LineLookup() {
  EditCurrentLine();
  db::TField* field = gdBody1->SelectedField();
  const TLineLookup* lookup = field ? FindLineLookup(field->FieldName()) : nullptr;
  if (!lookup) return;
  if (lookup->onlyIfEditable && gdBody1->ColumnReadOnly(gdBody1->SelectedIndex())) return;
  const Variant key = LookupKey(lookup->key, lookup->keyIsList);
  // Created after the early returns, so an F2 that opens nothing leaves the typed text alone; it
  // ends after the switch, also when a lookup throws.
  const TEditorReset reset(*gdBody1);
  switch (lookup->action) {
    case TLineAction::WriteBack: LookupField(field, lookup->table, lookup->queryCode, key); break;
    case TLineAction::Show: ShowLookup(lookup->table, lookup->queryCode, key); break;
    case TLineAction::Phrase: PickPhrase(field); break;
    case TLineAction::ApprovedModel: PickApprovedModel(key); break;
  }
}

void TfrmOrmand06::PickApprovedModel(const Variant& key) {
  // Table and code repeat those in the TB032 entry of LineLookups, which supplies just the key, so
  // a change has to be made in both.
  const Variant rows = ShowLookup("BOMMH", "03", key);
  if (!rows.IsArray() || rows.ElementCount() == 0) return;
  const Variant& row = rows[rows.LowBound()];
  if (!row.IsArray()) return;
  db::TDataSet* lines = PlanModule()->cdsBody1;
  const char* targets[] = {"TB032", "TB033", "TB032C"};
  // The bound lets a short row fill what it has: two values set the manufacturer and the model.
  // TB032 comes before TB032C because its own check fills that name, which the row's value then
  // replaces.
  for (int i = 0; i < 3 && row.LowBound() + i <= row.HighBound(); ++i)
    SetFieldValue(lines->FieldByName(targets[i]), core::VarToStr(row[row.LowBound() + i]), false);
}

void TfrmOrmand06::OpenF3Window(uint16_t& key, vcl::TControl* control) {
  TfrmDouble::OpenF3Window(key, control);
  if (!control || !PlanModule() || !IsLineControl(control)) return;
  EditCurrentLine();
  db::TField* field = gdBody1->SelectedField();
  if (!field) return;
  if (gdBody1->ColumnReadOnly(gdBody1->SelectedIndex())) {
    key = 0;
    return;
  }
  db::TDataSet* item = PlanModule()->cdsMain;
  const TEditorReset reset(*gdBody1);
  if (core::SameText(field->FieldName(), "TB028")) {
    // The row's supplier and currency come from the price list itself: no supplier warning
    // and no currency check for them, while the unit check and the price run.
    const TSupplierCheckOff checkOff(SupplierCheckOn);
    FillFromPriceList(field);
  } else if (core::SameText(field->FieldName(), "TB025")) {
    // Here the supplier check stays on, so the chosen supplier is checked and brings its name,
    // currency and tax type.
    LookupField(field, "PURMB", "03", Variant(item->FieldByName("TA002")->AsString()));
  }
}

void TfrmOrmand06::FillFromPriceList(db::TField* price) {
  db::TDataSet* lines = PlanModule()->cdsBody1;
  std::vector<std::pair<db::TField*, Variant>> before;
  for (const std::string& name : core::SplitString(kPriceListFill, ','))
    if (db::TField* field = lines->FindField(name)) before.emplace_back(field, field->Value());
  try {
    LookupFields(price, kPriceListFill, "PURMB", "07", LookupKey({"TA002", "TB003", ""}, true), 0,
                 0);
  } catch (...) {
    // A row refused halfway leaves none of its values: the line is given back as it was,
    // in the order of the fill, so that its own price is the one that stays.
    if (IsEditing(lines))
      for (auto& [field, value] : before) {
        // TB026 is read-only in the field table, and the price can be too, so the flag is lifted
        // for the write and put back. The supplier check is still off here, since the caller's
        // TSupplierCheckOff outlives this block.
        const bool readOnly = field->ReadOnly();
        field->SetReadOnly(false);
        field->SetValue(value);
        field->SetReadOnly(readOnly);
      }
    throw;
  }
}
