/*
 * Lets the user put together a query and returns it as a where text and a sort list. SetupQuery,
 * followed by SetupLineQuery when lines can be searched too, has to run before Execute, since they
 * fill the field lists and key rows. The value boxes edit one-row datasets, so a typed value can
 * be read from cdsTemp or cdsTemp2 once its box has lost the focus. OK builds WhereText from the
 * key rows on the first page, or from the memos and the sort list on the others, and Execute hands
 * the result to the caller.
 */
#include "forms/KeltQBE.h"

#include <cctype>

#include "common/SqlLiteral.h"
#include "data/RadicalCD.h"
#include "forms/RadicalCF.h"
#include "platform/core/Strings.h"
#include "platform/vcl/Messages.h"

using core::Variant;

// ==== Condition texts ==================================================================

namespace qbe {

// Accepts an optional leading minus, digits and at most one point, with at least one digit:
// "-12.5" and ".5" pass, while "-", "1.2.3" and an empty text do not.
bool IsNumberText(const std::string& text) {
  const std::string number = core::Trim(text);
  size_t i = 0;
  if (i < number.size() && number[i] == '-') ++i;
  bool digits = false, point = false;
  for (; i < number.size(); ++i) {
    const char c = number[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// A number goes into the SQL without quotes, so the check by IsNumberText has to come first. A
// text is quoted, and "like" gets a trailing % to match beginnings: AB becomes AB%. On false the
// literal is left unchanged.
bool ValueLiteral(const std::string& value, const std::string& op, bool numeric,
                  std::string& literal) {
  if (numeric) {
    if (!IsNumberText(value)) return false;
    literal = core::Trim(value);
    return true;
  }
  literal = SqlQuoted(op == "like" ? value + "%" : value);
  return true;
}

// Table T, field TA001, operator >= and the numeric value 5 give "(T.TA001 >= 5)"; with an empty
// table name the dot is dropped and the result is "(TA001 >= 5)".
bool FieldCondition(const std::string& table, const std::string& field, const std::string& op,
                    const std::string& value, bool numeric, std::string& condition) {
  std::string literal;
  if (!ValueLiteral(value, op, numeric, literal)) return false;
  const std::string dot = core::Trim(table).empty() ? "" : ".";
  condition = "(" + table + dot + field + " " + op + " " + literal + ")";
  return true;
}

// Turns "ta001 asc, ta002 desc" into "TA001,TA002". The upper-casing comes first so that
// lower-case directions are found, and the directions go before the blanks because they are
// matched with their leading blank.
std::string CleanKeyList(const std::string& keyFields) {
  std::string keys = core::UpperCase(keyFields);
  keys = core::StringReplaceAll(keys, " ASC", "");
  keys = core::StringReplaceAll(keys, " DESC", "");
  keys = core::StringReplaceAll(keys, " ", "");
  return core::Trim(keys);
}

// The entries are list items of field name, blank and label, so the name ends at the first blank.
// "TA001 Number" ascending and "TA002 Date" descending give "TA001 asc,TA002 desc" once the last
// comma is removed.
std::string SortList(const std::vector<TSortEntry>& entries) {
  std::string order;
  for (const TSortEntry& entry : entries) {
    const std::string name = entry.text.substr(0, entry.text.find(' '));
    order += name + (entry.ascending ? " asc," : " desc,");
  }
  if (!order.empty()) order.pop_back();
  return order;
}

}  // namespace qbe

namespace {

// A numeric value may be given only as a number; the text the user sees when it is not.
const char* const kNotANumber = "数值栏位只能输入数字!";
const char* const kNoValue = "希望您能够先输入您要找的信息!";

bool IsNumericField(const db::TField* field) {
  if (!field) return false;
  switch (field->DataType()) {
    case db::TFieldType::Smallint:
    case db::TFieldType::Integer:
    case db::TFieldType::Word:
    case db::TFieldType::Float:
    case db::TFieldType::Bytes: return true;
    default: return false;
  }
}

// The last three characters of the name read as an integer above 0 ("TA001").
bool HasFieldNumber(const std::string& name) {
  if (name.size() < 3) return false;
  int32_t number = 0;
  return core::TryStrToInt(name.substr(name.size() - 3), number) && number > 0;
}

template <class Event>
bool BoundTo(const Event& event, const char* handler) {
  return event.HandlerName() == handler;
}

enum class TFieldKindOfText { Plain, Date, YearMonth, Year };

// The kind is read from the names of the handlers bound to the field, and either the get or the
// set handler is enough. Renaming one of these handlers in the data module therefore changes what
// is recognised here.
TFieldKindOfText KindOfText(const db::TField& field) {
  const std::string& name = field.FieldName();
  if (std::string("CREATE_DATE,MODI_DATE").find(name) != std::string::npos ||
      BoundTo(field.OnGetText, "DateFieldGetText") || BoundTo(field.OnSetText, "DateFieldSetText"))
    return TFieldKindOfText::Date;
  if (BoundTo(field.OnGetText, "YMFieldGetText") || BoundTo(field.OnSetText, "YMFieldSetText"))
    return TFieldKindOfText::YearMonth;
  if (BoundTo(field.OnGetText, "YearFieldGetText") || BoundTo(field.OnSetText, "YearFieldSetText"))
    return TFieldKindOfText::Year;
  return TFieldKindOfText::Plain;
}

// The box's field takes the text handlers of the data module for the kind.
void TakeTextHandlers(db::TField& target, TFieldKindOfText kind, TdmRadical* dm) {
  // The same box field serves one chosen field after another, so the mask and handlers of the
  // previous choice are cleared before the new ones are set. A plain field stops after this.
  target.SetEditMask("");
  target.OnGetText.Clear();
  target.OnSetText.Clear();
  target.OnValidate.Clear();
  if (!dm || kind == TFieldKindOfText::Plain) return;
  const char* prefix = kind == TFieldKindOfText::Date        ? "DateField"
                       : kind == TFieldKindOfText::YearMonth ? "YMField"
                                                             : "YearField";
  const std::string p = prefix;
  target.OnGetText = dm->PublishedEvent<db::TFieldGetTextEvent>(p + "GetText");
  target.OnSetText = dm->PublishedEvent<db::TFieldSetTextEvent>(p + "SetText");
  if (kind == TFieldKindOfText::Date) {
    target.SetEditMask(dm->DateFieldEditMask());
    target.OnValidate = dm->PublishedEvent<db::TFieldNotifyEvent>("DateFieldValidate");
  } else if (kind == TFieldKindOfText::YearMonth) {
    target.SetEditMask(dm->YMFieldEditMask());
    target.OnValidate = dm->PublishedEvent<db::TFieldNotifyEvent>("YMFieldValidate");
  }
}

std::vector<std::string> Entries(const std::string& list) {
  std::vector<std::string> entries;
  for (const std::string& entry : core::SplitString(list, ','))
    entries.push_back(core::Trim(entry));
  return entries;
}

}  // namespace

// ==== The window =======================================================================

TQBEForm::~TQBEForm() = default;

void TQBEForm::FormCreate(core::TObject* sender) {
  TKeltForm::FormCreate(sender);
  HeadFieldNames.clear();
  LineFieldNames.clear();
  // The operator is found by its text, so the items can be reordered without changing the default.
  CbOperator->SetItemIndex(CbOperator->Items().IndexOf("="));
  CbOperator2->SetItemIndex(CbOperator2->Items().IndexOf("="));
  rgLogic->SetItemIndex(0);
  rgLogic2->SetItemIndex(0);
  // The value datasets keep one row in edit state, so the value boxes always edit it.
  cdsTemp->CreateDataSet();
  cdsTemp->Append();
  cdsTemp2->CreateDataSet();
  cdsTemp2->Append();
  FirstActivation = true;
  LinesSet = false;
  ExtPageControl1->SetActivePage(TabSheet1);
  TabSheet3->SetTabVisible(false);
}

void TQBEForm::FormDestroy(core::TObject*) {
  HeadFieldNames.clear();
  LineFieldNames.clear();
}

// The values are given by position and have to follow the order of the members of TConditionSet.
// The set is built anew on each call and so picks up the current dataset, while table and names
// are pointers to the window's own members.
TQBEForm::TConditionSet TQBEForm::HeadSet() {
  return {cboField, CbOperator, cboValue,    ckbValue,   rgLogic,
          Memo1,    cdsTemp,    HeadDataSet, &HeadTable, &HeadFieldNames};
}

TQBEForm::TConditionSet TQBEForm::LineSet() {
  return {cboField2, CbOperator2, cboValue2,   ckbValue2,  rgLogic2,
          Memo2,     cdsTemp2,    LineDataSet, &LineTable, &LineFieldNames};
}

void TQBEForm::SetupQuery(db::TDataSet* dataSet, const std::string& tableName, bool hideTopRows,
                          const std::string& keyFields) {
  // The translator has to be set before the lists are built, because the field labels are
  // converted while they are filled.
  if (auto* form = dynamic_cast<TKeltForm*>(Owner())) SetTranslator(form->Translator());
  // BuildFieldList fires the combo's change event, which reads HeadDataSet through HeadSet, so the
  // dataset is stored first.
  HeadDataSet = dataSet;
  HeadTable = tableName;
  KeyFields = keyFields;
  BuildFieldList(HeadDataSet, *cboField, HeadFieldNames, ListBox1);
  BuildKeyRows();
  // The visibility test keeps a second call from taking the 33 units off the height again.
  if (hideTopRows && Panel2->Visible()) {
    Panel2->SetVisible(false);
    SetClientHeight(ClientHeight() - 33);
  }
  ExtPageControl1->SetActivePage(TabSheet1);
}

// Call this after SetupQuery: the check box for the lines is shown only while Panel2 is still
// visible. LinesSet is read at the first activation, so the call also has to precede Execute.
void TQBEForm::SetupLineQuery(db::TDataSet* lineDataSet, const std::string& lineTable,
                              const std::string& lineKeyFields) {
  LineDataSet = lineDataSet;
  LineTable = lineTable;
  LineKeyFields = lineKeyFields;
  LinesSet = true;
  chkBody->SetVisible(Panel2->Visible());
  BuildFieldList(LineDataSet, *cboField2, LineFieldNames, nullptr);
}

// Items and names are filled in step, so a combo index is also the index of the field name. Audit
// fields come last and are listed even when hidden; others need a field number and must be
// visible. An empty list returns before the change event is fired.
void TQBEForm::BuildFieldList(db::TDataSet* dataSet, vcl::TComboBox& combo,
                              std::vector<std::string>& names, TFCheckListBox* sortSource) {
  names.clear();
  std::vector<std::string> items, auditItems, auditNames;
  if (dataSet) {
    for (db::TField* field : dataSet->FieldList()) {
      const std::string& name = field->FieldName();
      const std::string item =
          name + " " + KeltConverter->ToDatabase(Variant(field->DisplayLabel())).AsString();
      if (TdmRadical::IsAuditField(name)) {
        auditItems.push_back(item);
        auditNames.push_back(name);
      } else if (HasFieldNumber(name) && field->Visible()) {
        items.push_back(item);
        names.push_back(name);
      }
    }
  }
  items.insert(items.end(), auditItems.begin(), auditItems.end());
  names.insert(names.end(), auditNames.begin(), auditNames.end());
  combo.Items().Clear();
  for (const std::string& item : items) combo.Items().Add(item);
  if (sortSource) {
    sortSource->Items().Clear();
    for (const std::string& item : items) sortSource->Items().Add(item);
  }
  if (items.empty()) return;
  combo.SetItemIndex(0);
  if (combo.OnChange) combo.OnChange(&combo);
}

// Keys the dataset does not know are skipped without leaving a gap, so row n always belongs to
// keyRowFields_[n]. BuildKeyCondition depends on this when it reads the values K1, K2 and so on.
void TQBEForm::BuildKeyRows() {
  keyRowFields_.clear();
  for (const std::string& name : Entries(qbe::CleanKeyList(KeyFields))) {
    if (keyRowFields_.size() == static_cast<size_t>(kQBEKeyRows)) break;
    db::TField* field = HeadDataSet ? HeadDataSet->FindField(name) : nullptr;
    if (!field) continue;
    const size_t row = keyRowFields_.size();
    keyRowFields_.push_back(field->FieldName());
    lblKeyField[row]->SetCaption(
        KeltConverter->ToDatabase(Variant(field->DisplayLabel())).AsString());
    cboKeyFilter[row]->SetItemIndex(cboKeyFilter[row]->Items().IndexOf("="));
    PrepareValueBox(*edKeyValue[row], nullptr, HeadDataSet, field->FieldName(), true);
  }
  for (size_t row = 0; row < static_cast<size_t>(kQBEKeyRows); ++row) {
    const bool used = row < keyRowFields_.size();
    lblKeyField[row]->SetVisible(used);
    cboKeyFilter[row]->SetVisible(used);
    edKeyValue[row]->SetVisible(used);
  }
}

// Fits a value box to the chosen field: handlers and mask, drop-down items and, if the field calls
// for it, a check box in its place. A null checkBox marks a key row. Without a bound field the box
// is left as it is.
void TQBEForm::PrepareValueBox(vcl::TDBComboBox& box, vcl::TDBCheckBox* checkBox,
                               db::TDataSet* dataSet, const std::string& fieldName,
                               bool itemsFromDisplay) {
  db::TField* target = box.Field();
  if (!target) return;
  // A value typed for the previously chosen field must not carry over to the new one.
  target->Clear();
  db::TField* source = dataSet ? dataSet->FindField(fieldName) : nullptr;
  const bool numeric = IsNumericField(source);
  // BuildKeyCondition later recognises a numeric row by the name of this handler, so a change here
  // has to be made there as well.
  box.OnKeyPress =
      numeric ? PublishedEvent<vcl::TKeyPressEvent>("ForFloatKeyPress") : vcl::TKeyPressEvent();

  auto* dm = dataSet ? dynamic_cast<TdmRadical*>(dataSet->Owner()) : nullptr;
  TakeTextHandlers(*target, source ? KindOfText(*source) : TFieldKindOfText::Plain, dm);

  std::string controlType, parameters;
  vcl::GetFieldControlType(dataSet, fieldName, controlType, parameters);
  vcl::TDBComboBox* model = nullptr;
  // For a custom edit control the parameters hold the name of a component on the data module's
  // owner. If it is a combo box, its style and items are taken over, so the user chooses from the
  // same list as in that window.
  if (controlType == vcl::kCustomEditControl && dm && dm->Owner())
    model = dynamic_cast<vcl::TDBComboBox*>(dm->Owner()->FindComponent(parameters));
  box.Items().Clear();
  if (model) {
    box.SetStyle(model->Style());
    box.SetMapList(model->MapList());
    for (int i = 0; i < model->Items().Count(); ++i) {
      const std::string& item = model->Items()[i];
      box.Items().Add(itemsFromDisplay ? KeltConverter->FromDisplay(Variant(item)).AsString()
                                       : item);
    }
  } else {
    box.SetStyle(vcl::TComboBoxStyle::csSimple);
    box.SetMapList(false);
  }
  if (checkBox) {
    const bool asCheck = controlType == vcl::kCheckBoxControl;
    if (asCheck) {
      // The parameters hold the checked and unchecked values in this order: "Y;N" stores Y when
      // ticked and N when not. A missing part becomes an empty text.
      std::vector<std::string> values = core::SplitString(parameters, ';');
      checkBox->SetValueChecked(values.size() > 0 ? values[0] : "");
      checkBox->SetValueUnchecked(values.size() > 1 ? values[1] : "");
    }
    checkBox->SetVisible(asCheck);
    box.SetVisible(!asCheck);
  }
  const bool keyRow = !checkBox;
  // A date box is recognised by the mask that TakeTextHandlers has just set, so this test has to
  // stay after that call.
  if (!target->EditMask().empty() && dm && target->EditMask() == dm->DateFieldEditMask())
    box.OnExit = PublishedEvent<vcl::TNotifyEvent>("DateFieldDBComboDlgExit");
  else
    box.OnExit = keyRow ? vcl::TNotifyEvent() : PublishedEvent<vcl::TNotifyEvent>("cboValueExit");
}

void TQBEForm::FieldChanged(const TConditionSet& set) {
  const int index = set.field->ItemIndex();
  if (index < 0 || index >= static_cast<int>(set.names->size())) return;
  PrepareValueBox(*set.value, set.check, set.dataSet, (*set.names)[static_cast<size_t>(index)],
                  false);
}

void TQBEForm::cboFieldChange(core::TObject*) { FieldChanged(HeadSet()); }
void TQBEForm::cboField2Change(core::TObject*) { FieldChanged(LineSet()); }

// Moving the focus off a data-bound box makes it write its text to its field, which is why values
// are read after this call. If the field refuses the text, the error is shown and false tells the
// caller to stop.
bool TQBEForm::TakeFocusAway() {
  if (!ActiveControl()) return true;
  try {
    SetActiveControl(nullptr);
  } catch (const std::exception&) {
    vcl::Application().HandleException(this);
    return false;
  }
  return ActiveControl() == nullptr;
}

void TQBEForm::ShowError(const std::string& text) {
  ShowMessageBox(KeltConverter->ToDisplay(Variant(text)).AsString(), vcl::TMsgDlgType::mtError,
                 vcl::mbOKOnly);
}

// Adds the current field, operator and value as a line to the memo. The memo is the condition
// itself: BuildAdvancedCondition reads its text back, including what the user has edited by hand.
void TQBEForm::AddCondition(const TConditionSet& set) {
  if (!TakeFocusAway()) return;
  vcl::TWinControl* valueBox = set.check->Visible() ? static_cast<vcl::TWinControl*>(set.check)
                                                    : static_cast<vcl::TWinControl*>(set.value);
  const std::string value = set.temp->FieldByName("QBE")->AsString();
  if (value.empty()) {
    ShowError(kNoValue);
    if (valueBox->CanFocus()) valueBox->SetFocus();
    return;
  }
  const int index = set.field->ItemIndex();
  if (index < 0 || index >= static_cast<int>(set.names->size())) return;
  const std::string& fieldName = (*set.names)[static_cast<size_t>(index)];
  const bool numeric = set.dataSet && IsNumericField(set.dataSet->FindField(fieldName));
  std::string condition;
  if (!qbe::FieldCondition(*set.table, fieldName, set.op->Text(), value, numeric, condition)) {
    ShowError(kNotANumber);
    if (valueBox->CanFocus()) valueBox->SetFocus();
    return;
  }
  // The first condition stands alone; later ones are preceded by the chosen logic word. With no
  // choice the index is -1, and max turns that into the first word.
  if (set.memo->Lines().Count() > 0) {
    const int logic = std::max(0, set.logic->ItemIndex());
    condition = "  " + set.logic->Items()[logic] + " " + condition;
  }
  set.memo->Lines().Add(condition);
}

void TQBEForm::BbAssignClick(core::TObject*) { AddCondition(HeadSet()); }
void TQBEForm::BbAssign2Click(core::TObject*) { AddCondition(LineSet()); }

void TQBEForm::ClearConditions(const TConditionSet& set) {
  set.memo->Clear();
  set.logic->SetEnabled(false);
}

void TQBEForm::BBClearClick(core::TObject*) { ClearConditions(HeadSet()); }
void TQBEForm::BBClear2Click(core::TObject*) { ClearConditions(LineSet()); }

void TQBEForm::Memo1Change(core::TObject*) { rgLogic->SetEnabled(Memo1->Lines().Count() > 0); }
void TQBEForm::Memo2Change(core::TObject*) { rgLogic2->SetEnabled(Memo2->Lines().Count() > 0); }

void TQBEForm::chkBodyClick(core::TObject*) {
  // The page has to be visible before it can be made the active one in the next step.
  TabSheet3->SetTabVisible(chkBody->Checked());
  ExtPageControl1->SetActivePage(chkBody->Checked() ? TabSheet3 : TabSheet2);
  UpdateDefaultButton();
}

void TQBEForm::ListBox1DblClick(core::TObject*) {
  for (int i = 0; i < ListBox1->Items().Count(); ++i) {
    if (!ListBox1->Selected(i)) continue;
    const std::string item = ListBox1->Items()[i];
    // A field already in the sort list is skipped, so it cannot appear twice in the order. New
    // entries start unchecked, which BuildAdvancedCondition reads as descending.
    if (ListBox2->Items().IndexOf(item) >= 0) continue;
    ListBox2->SetChecked(ListBox2->Items().Add(item), false);
  }
}

void TQBEForm::ListBox2DblClick(core::TObject*) {
  const int index = ListBox2->ItemIndex();
  if (index >= 0) ListBox2->Items().Delete(index);
}

void TQBEForm::ListBox2DragOver(core::TObject* sender, core::TObject* source, int, int,
                                vcl::TDragState, bool& accept) {
  accept = sender == ListBox2 && source == ListBox2;
}

void TQBEForm::ListBox2DragDrop(core::TObject*, core::TObject*, int x, int y) {
  const int from = ListBox2->ItemIndex();
  if (from < 0) return;
  // A drop below the last entry hits no item and gives -1, which is taken as the end of the list:
  // with four entries the target is 3.
  int to = ListBox2->ItemAtPos({x, y}, true);
  if (to < 0) to = ListBox2->Items().Count() - 1;
  if (to == from) return;
  ListBox2->Items().Move(from, to);
  ListBox2->SetItemIndex(to);
}

void TQBEForm::cbTopRowKeyPress(core::TObject*, vcl::TKeyChar& key) {
  if ((key >= U'0' && key <= U'9') || key == 8) return;
  key = 0;
}

// Lets through digits, backspace, a minus and the first point. A minus is accepted in the middle
// as well, so "1-2" can be typed; IsNumberText refuses it when the condition is built.
void TQBEForm::ForFloatKeyPress(core::TObject* sender, vcl::TKeyChar& key) {
  const bool digit = key >= U'0' && key <= U'9';
  if (digit || key == 8 || key == U'-') return;
  if (key == U'.') {
    auto* control = dynamic_cast<vcl::TControl*>(sender);
    if (control && control->Text().find('.') == std::string::npos) return;
  }
  key = 0;
}

void TQBEForm::cboValueExit(core::TObject*) {}

// An empty date box still shows the separators of its mask. They are removed before the blank
// test, so that a box holding just "/  /" sets its field to null instead of leaving a half-empty
// date.
void TQBEForm::DateFieldDBComboDlgExit(core::TObject* sender) {
  auto* box = dynamic_cast<vcl::TDBComboBox*>(sender);
  db::TField* field = box ? box->Field() : nullptr;
  if (!field) return;
  std::string text = box->Text();
  auto* dm = HeadDataSet ? dynamic_cast<TdmRadical*>(HeadDataSet->Owner()) : nullptr;
  if (dm)
    for (char separator : dm->DateSeparator)
      text = core::StringReplaceAll(text, std::string(1, separator), "");
  if (core::Trim(text).empty() && field->CanModify() && !field->IsNull()) field->Clear();
}

// ==== OK and the run ===================================================================

bool TQBEForm::BuildKeyCondition() {
  std::string where;
  for (size_t row = 0; row < keyRowFields_.size(); ++row) {
    // Row 0 reads field K1, row 1 reads K2, matching the order in which BuildKeyRows filled the
    // rows.
    const std::string value = cdsTemp->FieldByName("K" + std::to_string(row + 1))->AsString();
    const std::string op = cboKeyFilter[row]->Text();
    const bool numeric = edKeyValue[row]->OnKeyPress.HandlerName() == "ForFloatKeyPress";
    std::string literal = value;
    if (!value.empty() && !qbe::ValueLiteral(value, op, numeric, literal)) {
      ShowError(kNotANumber);
      if (edKeyValue[row]->CanFocus()) edKeyValue[row]->SetFocus();
      return false;
    }
    // A row left blank adds no condition, so with nothing filled in the where text is empty.
    if (core::Trim(literal).empty()) continue;
    if (!where.empty()) where += " and ";
    where += HeadTable + "." + keyRowFields_[row] + " " + op + " " + literal;
  }
  // Reached once the rows have passed; a refused value leaves the former text in place.
  WhereText = where;
  return true;
}

// Head and line keys are paired by position. Heads T with TA001 and lines L with TB001 give "
// (T.TA001=L.TB001) and ", followed by the line conditions in brackets. The brackets keep an "or"
// among those conditions from escaping the join.
std::string TQBEForm::LineCountCondition() const {
  const std::vector<std::string> heads = Entries(KeyFields);
  const std::vector<std::string> lines = Entries(LineKeyFields);
  const std::string headDot = core::Trim(HeadTable).empty() ? "" : ".";
  const std::string lineDot = core::Trim(LineTable).empty() ? "" : ".";
  std::string join;
  for (size_t b = 0; b < heads.size(); ++b) {
    const std::string line = b < lines.size() ? lines[b] : "";
    join += " (" + HeadTable + headDot + heads[b] + "=" + LineTable + lineDot + line + ")";
    join += " and ";
  }
  std::string prefix;
  auto* form = dynamic_cast<TfrmRadical*>(Owner());
  if (!OmitDataBaseName && form && form->Brokers) prefix = form->Brokers->DataBase + "..";
  // The table gets its own name as alias, so conditions written as table.field still match when a
  // database name is put in front.
  return " select count(*) FROM " + prefix + LineTable + " " + LineTable + " where " + join +
         " ( " + LineWhereText + " ) ";
}

// With lines included, a document matches when the count of its fitting lines is above 0. The
// texts are trimmed first, so a memo holding just blanks or line breaks counts as empty and adds
// neither "and" nor a subquery.
void TQBEForm::BuildAdvancedCondition() {
  if (chkBody->Checked()) {
    WhereText = core::Trim(Memo1->Text());
    LineWhereText = core::Trim(Memo2->Text());
    if (LineWhereText.empty()) {
      FullWhereText = WhereText;
    } else {
      FullWhereText =
          WhereText + (WhereText.empty() ? "" : " and ") + " (" + LineCountCondition() + ") > 0 ";
    }
  } else {
    WhereText = Memo1->Text();
  }
  std::vector<qbe::TSortEntry> entries;
  for (int i = 0; i < ListBox2->Items().Count(); ++i)
    entries.push_back({ListBox2->Items()[i], ListBox2->Checked(i)});
  OrderBy = qbe::SortList(entries);
}

void TQBEForm::BBOKClick(core::TObject*) {
  if (ExtPageControl1->ActivePage() == TabSheet1) {
    if (!TakeFocusAway()) return;
    if (!BuildKeyCondition()) {
      // Clearing the modal result keeps the window open after a refused value.
      SetModalResult(vcl::mrNone);  // the user corrects the value first
      return;
    }
    // An empty order makes Execute fall back to the key fields, so a sort list chosen on the other
    // page has no effect on a key search.
    OrderBy.clear();
    return;
  }
  BuildAdvancedCondition();
}

// When the user cancels, false is returned and both output texts keep their former contents.
bool TQBEForm::Execute(std::string& where, std::string& orderBy) {
  // Takes the place of ConvertOnce, because cbTopRow has to be left out of the conversion. Setting
  // the flag keeps a later Execute from converting the window again.
  if (!Converted) {
    if (auto* form = dynamic_cast<TKeltForm*>(Owner()))
      form->KeltConverter->ConvertWithExclusions(this, core::VarArrayOf({"cbTopRow"}), false);
    Converted = true;
  }
  if (ShowModal() != vcl::mrOk) return false;
  orderBy = core::Trim(OrderBy).empty() ? KeyFields : OrderBy;
  std::string text;
  GetWhere(text);
  where = KeltConverter->FromDisplay(Variant(text)).AsString();
  return true;
}

void TQBEForm::GetWhere(std::string& where) {
  where = chkBody->Checked() ? FullWhereText : WhereText;
}

int TQBEForm::GetTopRows() {
  int32_t rows = 0;
  // "200" gives 200; an empty or unreadable text gives 500.
  return core::TryStrToInt(cbTopRow->Text(), rows) ? rows : 500;
}

// ==== Activation and keys ==============================================================

void TQBEForm::UpdateDefaultButton() {
  BBOK->SetDefault(ExtPageControl1->ActivePage() != TabSheet1);
}

void TQBEForm::FormActivate(core::TObject*) {
  // Activation can happen many times while the window lives; the flag makes the memo grow by 10
  // just once.
  if (FirstActivation) {
    FirstActivation = false;
    ExtPageControl1->SetActivePage(TabSheet1);
    if (!Panel2->Visible() || !LinesSet) Memo1->SetHeight(Memo1->Height() + 10);
  }
  if (chkBody->Visible()) {
    // The lines page is left before it is hidden, and the check box is reset so that it agrees
    // with the hidden page.
    if (ExtPageControl1->ActivePage() == TabSheet3) ExtPageControl1->SetActivePage(TabSheet2);
    TabSheet3->SetTabVisible(false);
    chkBody->SetChecked(false);
  }
  UpdateDefaultButton();
}

void TQBEForm::ExtPageControl1Change(core::TObject*) { UpdateDefaultButton(); }

void TQBEForm::FormKeyPress(core::TObject*, vcl::TKeyChar& key) {
  // On the other pages Enter keeps its usual effect, such as a new line in a memo.
  if (key != 13 || ExtPageControl1->ActivePage() != TabSheet1) return;
  key = 0;
  Perform(vcl::WM_NEXTDLGCTL, 0, 0);
}
