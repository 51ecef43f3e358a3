/*
 * Lets the user split one plan line's purchase over suppliers, in a grid laid on the plan data
 * module's split rows. The constructor creates the cell editors; FormCreate binds the grid to
 * dsFoot and registers the window with the module. F2 and F3 put the current row into edit, then
 * fill it from a lookup chosen by the selected column, and CheckRequired tests a row for a
 * repeated supplier and missing values. On closing, SplitTotal adds up the rows and the sum goes
 * into TB022 of the master line, provided that line is in edit.
 */
#include "module/Ormandx06FF.h"

#include "controls/ControlUtils.h"
#include "data/DataSetUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

using core::Variant;

namespace {

constexpr const char* kApprovalHint = "[F2]料件认可信息查询";

// The combo-dialog editors of the split columns, with their hints.
struct TSplitEditor {
  vcl::TDBComboDlg* TfrmOrmandx06FF::*editor;
  const char* field;
  const char* hint;
};

// The field also gives the control its name: XC004 becomes cboXC004G, the name the data module's
// grid editor settings refer to. Changing the pattern on one side alone breaks that link.
const TSplitEditor kSplitEditors[] = {
    {&TfrmOrmandx06FF::cboXC004G, "XC004", "[F2]供应商信息查询"},
    {&TfrmOrmandx06FF::cboXC013G, "XC013", "[F2]仓库基本信息查询"},
    {&TfrmOrmandx06FF::cboXC012G, "XC012", "[F2]单位信息查询"},
    {&TfrmOrmandx06FF::cboXC007G, "XC007", " [F2] 历史价格查询->[F3] 品号供应商查询"},
    {&TfrmOrmandx06FF::cboXC005G, "XC005", "[F2]币种信息查询"},
    {&TfrmOrmandx06FF::cboXC016G, "XC016", kApprovalHint},
    {&TfrmOrmandx06FF::cboXC017G, "XC017", kApprovalHint},
    {&TfrmOrmandx06FF::cboXC014G, "XC014", "[F2]常用语查询"},
};

// The text before the tab is shown and the part after it is stored in XC008, which needs MapList
// on the combo box.
const char* const kTaxTypes[] = {"1.应税内含\t1", "2.应税外加\t2", "3.零税率\t3", "4.免税\t4",
                                 "9.不计税\t9"};

// The price list of the item on the purchase date fills these from its columns 0 to 3: the
// supplier of the price row goes into the manufacturer, so the split's supplier stays.
constexpr const char* kPriceListFill = "XC016,XC005,XC012,XC007";

bool IsEditing(const db::TDataSet* dataSet) {
  return dataSet && (dataSet->State() == db::TDataSetState::Edit ||
                     dataSet->State() == db::TDataSetState::Insert);
}

}  // namespace

TfrmOrmandx06FF::TfrmOrmandx06FF(core::TComponent* owner) : TfrmSimpleBody(owner) {
  vcl::TDesigner d(this);
  d.Self().Set("Width", 669).Set("Height", 344);
  d.Change(DBGrid).Set("Font.Charset", "GB2312_CHARSET").Set("TitleFont.Charset", "GB2312_CHARSET");
  d.Add(DBGridIButton, "DBGridIButton", DBGrid).Set("Width", 13).Set("Height", 22);
  for (const TSplitEditor& e : kSplitEditors)
    d.Add(this->*e.editor, std::string("cbo") + e.field + "G", DBGrid)
        .Set("DataField", e.field)
        .Set("Hint", e.hint)
        .Set("Visible", false)
        .On("OnCustomDlg", "SimpleBodyCustomDlg");
  d.Add(cboXC008G, "cboXC008G", DBGrid)
      .Set("DataField", "XC008")
      .Set("Style", "csDropDownList")
      .Set("MapList", true)
      .Set("Visible", false)
      .With([](vcl::TDBComboBox& c) {
        for (const char* item : kTaxTypes) c.Items().Add(item);
      });
  d.Handler("FormCreate", &TfrmOrmandx06FF::FormCreate);
  d.Handler("FormCloseQuery", &TfrmOrmandx06FF::FormCloseQuery);
  d.Handler("DBGridKeyDown", &TfrmOrmandx06FF::DBGridKeyDown);
}

TdmOrmandx06* TfrmOrmandx06FF::PlanModule() const {
  auto* owner = dynamic_cast<TfrmRadical*>(Owner());
  return owner ? dynamic_cast<TdmOrmandx06*>(owner->DataModule) : nullptr;
}

// ---- Creation ----------------------------------------------------------------------------

void TfrmOrmandx06FF::FormCreate(core::TObject* sender) {
  TdmOrmandx06* dm = PlanModule();
  // Bound before the inherited creation runs, so that code already finds the grid on the split
  // rows.
  if (dm) DBGrid->SetDataSource(dm->dsFoot);
  TfrmSimpleBody::FormCreate(sender);
  // The module holds this only as a weak reference and uses it to copy line keys into the splits
  // before a save.
  if (dm) dm->FootWindow = this;
}

void TfrmOrmandx06FF::PrepareForm() {
  TfrmSimpleBody::PrepareForm();
  if (!DataModule || !RowSet) return;
  const std::string mask = DataModule->DateFieldEditMask();
  for (const char* name : {"XC011", "XC015"}) RowSet->FieldByName(name)->SetEditMask(mask);
}

void TfrmOrmandx06FF::InitNewRow() {
  TfrmSimpleBody::InitNewRow();
  // The empty values the new row gets are written past read-only, so that the names and
  // dates filled from lookups start empty as well.
  for (db::TField* field : RowSet->FieldList()) {
    // Only fields that are both read-only and still null are touched: the supplier name XC004C and
    // the dates become empty text, the ratio XC010 becomes 0. Other types stay null.
    if (!field->ReadOnly() || !field->IsNull()) continue;
    if (db::IsTextType(field->DataType()))
      SetFieldValue(field, "", false);
    else if (field->DataType() == db::TFieldType::Float)
      SetFieldValue(field, "0", false);
  }
  if (Brokers) SetFieldValue(RowSet->FieldByName("XC005"), Brokers->SysValue("SYS003"), false);
  SetFieldValue(RowSet->FieldByName("XC009"), "N", false);
}

// ---- Row checks --------------------------------------------------------------------------

bool TfrmOrmandx06FF::CheckRequired(db::TDataSet* dataSet) {
  if (!RowSet || dataSet != RowSet) return true;
  db::TField* supplier = RowSet->FieldByName("XC004");
  if (IsDuplicateRow(supplier, "XC004")) {
    if (Brokers) Brokers->ShowMsg("E", "000002", false, 936, {supplier->DisplayLabel()});
    return false;
  }
  // The base check takes its field list from RequiredFields, so the list is swapped for that one
  // call and put back on the normal and the error path. The explicit TfrmBase call passes over the
  // TfrmSimpleBody version, which runs afterwards with the original list, and only if nothing is
  // missing.
  const std::string required = RequiredFields;
  RequiredFields = dataSet->Name() + ":XC004,XC013,XC012";
  bool present = false;
  try {
    present = TfrmBase::CheckRequired(dataSet);
  } catch (...) {
    RequiredFields = required;
    throw;
  }
  RequiredFields = required;
  return present && TfrmSimpleBody::CheckRequired(dataSet);
}

// ---- Lookups -----------------------------------------------------------------------------

bool TfrmOrmandx06FF::IsGridControl(const vcl::TControl* control) const {
  // An open cell editor is a child of the grid, so a key pressed inside it counts as pressed on
  // the grid.
  return control && (control == DBGrid || control->Parent() == DBGrid);
}

void TfrmOrmandx06FF::EditCurrentSplit() {
  if (!IsEditing(RowSet) && RowSet->Active()) RowSet->Edit();
}

void TfrmOrmandx06FF::OpenF2Window(uint16_t& key, vcl::TControl* control) {
  TfrmSimpleBody::OpenF2Window(key, control);
  TdmOrmandx06* dm = PlanModule();
  if (!dm || !IsGridControl(control)) return;
  EditCurrentSplit();
  db::TField* field = DBGrid->SelectedField();
  if (!field) return;
  // Reads the split row at the time of the call; the XC016 lookup passes the purchase date twice,
  // as its last two keys.
  auto value = [dm](const char* name) { return dm->cdsFoot->FieldByName(name)->AsString(); };
  const std::string name = core::UpperCase(field->FieldName());
  if (name == "XC004")
    LookupFields(field, "XC004,XC004C", "PURMA", "01", core::VarArrayOf({value("XC004")}), 0, 0);
  else if (name == "XC013")
    LookupFields(field, "XC013,XC013C", "CMSMC", "01",
                 core::VarArrayOf({dm->cdsMain->FieldByName("TA004")->AsString()}), 0, 0);
  else if (name == "XC012")
    LookupField(field, "INVMD", "01", core::VarArrayOf({value("XC002")}));
  else if (name == "XC007")
    PickHistoryPrice();
  else if (name == "XC005")
    LookupField(field, "CMSMF", "01", Variant(""));
  else if (name == "XC016")
    LookupField(field, "BOMMH", "03",
                core::VarArrayOf({value("XC002"), value("XC004"), value("XC011"), value("XC011")}));
  else if (name == "XC017")
    LookupField(field, "BOMMH", "01", core::VarArrayOf({value("XC002"), value("XC004")}));
  else if (name == "XC014")
    PickPhrase(field);
}

void TfrmOrmandx06FF::PickHistoryPrice() {
  Variant rows;
  Variant key = core::VarArrayOf(
      {RowSet->FieldByName("XC002")->AsString(), RowSet->FieldByName("XC004")->AsString()});
  Brokers->F2GetData("PURTH", "01", key, "", Variant(int32_t(0)), Variant(int32_t(0)), Variant(),
                     static_cast<int64_t>(Handle()), rows);
  if (!rows.IsArray() || rows.ElementCount() == 0) return;
  const Variant& row = rows[rows.LowBound()];
  // The price is the fifth column, so a row with bounds 0 to 4 is accepted and one with 0 to 3
  // leaves the price unchanged. Text that is not a number gives 0.
  if (!row.IsArray() || row.LowBound() + 4 > row.HighBound()) return;
  double price = 0;
  if (!core::TryStrToFloat(core::VarToStr(row[row.LowBound() + 4]), price)) price = 0;
  RowSet->FieldByName("XC007")->SetAsFloat(price);
}

void TfrmOrmandx06FF::OpenF3Window(uint16_t& key, vcl::TControl* control) {
  TfrmSimpleBody::OpenF3Window(key, control);
  if (!PlanModule() || !IsGridControl(control)) return;
  EditCurrentSplit();
  db::TField* field = DBGrid->SelectedField();
  if (!field || !core::SameText(field->FieldName(), "XC007")) return;
  // The currency comes from the price list itself: no currency check for it.
  auto* owner = dynamic_cast<TSplitOwner*>(Owner());
  // The check is switched on again on both ways out, so an error in the lookup cannot leave it off
  // for later edits. An owner of another kind gives null, and the fill then runs without the
  // switch.
  if (owner) owner->SetSupplierCheckOn(false);
  try {
    FillFromPriceList(field);
  } catch (...) {
    if (owner) owner->SetSupplierCheckOn(true);
    throw;
  }
  if (owner) owner->SetSupplierCheckOn(true);
}

void TfrmOrmandx06FF::FillFromPriceList(db::TField* price) {
  Variant key = core::VarArrayOf(
      {RowSet->FieldByName("XC002")->AsString(), RowSet->FieldByName("XC011")->AsString(), ""});
  LookupFields(price, kPriceListFill, "PURMB", "07", key, 0, 0);
}

// ---- Keys and closing --------------------------------------------------------------------

void TfrmOrmandx06FF::DBGridKeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift) {
  // Edit on an empty dataset would insert a row, so Enter acts only on an existing one. The row is
  // in edit before the inherited handler sees the key.
  if (key == vcl::VK_RETURN && Redact && !IsEditing(RowSet) && RowSet->Active() &&
      !RowSet->IsEmpty())
    RowSet->Edit();
  TfrmSimpleBody::DBGridKeyDown(sender, key, shift);
}

double TfrmOrmandx06FF::SplitTotal() {
  if (!RowSet->Active() || RowSet->IsEmpty()) return 0;
  // The walk moves the cursor the grid shows, so the place is kept and restored; First also posts
  // a row still being edited. Quantities of 30, 50 and 20 give 100.
  const TControlsDisabled disabled(RowSet);
  const db::TBookmark current = RowSet->GetBookmark();
  double total = 0;
  db::TField* quantity = RowSet->FieldByName("XC006");
  for (RowSet->First(); !RowSet->Eof(); RowSet->Next()) total += quantity->AsFloat();
  RowSet->GotoBookmark(current);
  return total;
}

void TfrmOrmandx06FF::FormCloseQuery(core::TObject* sender, bool& canClose) {
  TfrmSimpleBody::FormCloseQuery(sender, canClose);
  // While the plan is only browsed the line is not in edit, and closing then changes nothing.
  if (!Master || !IsEditing(Master)) return;
  const double total = SplitTotal();
  try {
    // A line without splits gets 0. Posting ends the line's edit state; gdBody1IButtonClick starts
    // it again at the next opening.
    SetFieldValue(Master->FieldByName("TB022"), core::FloatToStr(total), false);
    Master->Post();
  } catch (const std::exception&) {
    // The line keeps what it has; the total is written again at the next closing.
  }
}
