/*
 * Saves, numbers, defaults, keys and sorts the main dataset of a single-table window. SaveData
 * posts an open record, lets NormalizeFlags rewrite negative FLAG values and then sends the change
 * log; rows the server refuses reach cdsMainReconcileError during that call. A successful save in
 * add mode fills KeptValues, which InitNewRecord later writes into the next new record. MasterKeys
 * is the shared source for key numbering, KeyValues and KeyCondition, and KeyNames splits it anew
 * at each use. Title sorting keeps its state in SortField and in the dataset's own index settings.
 */
#include "data/SingleCD.h"

#include <cstdlib>

#include "common/AlertLog.h"
#include "common/SqlLiteral.h"
#include "controls/ControlUtils.h"
#include "data/DataSetUtils.h"
#include "data/OleExcel.h"
#include "localisation/CodeConverter.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/db/Field.h"
#include "platform/vcl/DBClientDataSet.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Dialogs.h"

namespace {

// The names of a comma list, trimmed, empty names left out.
std::vector<std::string> KeyNames(const std::string& keys) {
  std::vector<std::string> names;
  for (const std::string& name : core::SplitString(keys, ','))
    if (!core::Trim(name).empty()) names.push_back(core::Trim(name));
  return names;
}

// A dataset with its controls disabled and its handlers detached while this lives, so that
// writing the change counters runs no check, stamp or scroll handler.
class TQuietDataSet {
 public:
  // Controls go off before the handlers are detached, and the destructor undoes both in the
  // reverse order. Copying is deleted because a second copy would restore the handlers and enable
  // the controls twice.
  explicit TQuietDataSet(db::TDataSet* dataSet) : dataSet_(dataSet) {
    dataSet_->DisableControls();
    SuspendDataSetEvents(dataSet_, saved_);
  }
  ~TQuietDataSet() {
    RestoreDataSetEvents(dataSet_, saved_);
    dataSet_->EnableControls();
  }
  TQuietDataSet(const TQuietDataSet&) = delete;
  TQuietDataSet& operator=(const TQuietDataSet&) = delete;

 private:
  db::TDataSet* dataSet_;
  TSavedDataSetEvents saved_;
};

// The open datasets attached to the nested fields of the dataset.
std::vector<db::TDataSet*> NestedDataSetsOf(const db::TDataSet* dataSet) {
  // Closed nested datasets are left out. The list reflects the moment of the call, so
  // NormalizeFlags asks again for each detail row.
  std::vector<db::TDataSet*> nested;
  for (db::TField* field : dataSet->FieldList())
    if (auto* dataSetField = dynamic_cast<db::TDataSetField*>(field))
      for (db::TDataSet* child : dataSetField->NestedDataSets())
        if (child->Active()) nested.push_back(child);
  return nested;
}

// Fields a title click can order by: not nested datasets, objects, blobs, aggregates,
// variants or raw bytes.
bool IsPlainField(const db::TField* field) { return db::IsSortableType(field->DataType()); }

}  // namespace

TdmSingle::TdmSingle(core::TComponent* owner) : TdmBase(owner) {
  vcl::TDesigner d(this);
  // The event is bound by name here, and d.Handler below registers the method under that same
  // name, so the two strings must stay equal.
  d.Change(cdsMain).On("OnReconcileError", "cdsMainReconcileError");
  d.Add(OLEExcel1, "OLEExcel1")
      .Set("AutoCloseExcel", true)
      .Set("ExceptRaise", true)
      .Set("Visible", false)
      .Set("ThousandSign", ",");
  d.Handler("cdsMainReconcileError", &TdmSingle::cdsMainReconcileError);
}

// ---- Virtual operations ----------------------------------------------------------------------

void TdmSingle::SetAutoKey(bool value) {
  // An unchanged value keeps the present AutoKeyField. Otherwise the name is cleared first, and if
  // MasterKeys is still empty, SetMasterKeys chooses the field later. Switching off does not make
  // the field required again.
  if (value == AutoKey) return;
  AutoKey = value;
  AutoKeyField.clear();
  if (AutoKey && !MasterKeys.empty()) NumberLastKeyField();
}

void TdmSingle::ApplyDefaultValues() {
  const core::Variant& values = DefaultValues;
  // Anything but a two-dimensional array, such as an unassigned value, means no defaults.
  if (!values.IsArray() || values.DimCount() != 2) return;
  // The bounds are read from the array, so it need not start at 0. With names {A, B} in the first
  // row and {1, 2} in the second, A becomes 1 and B becomes 2; a name that cdsMain lacks is
  // skipped.
  int names = values.LowBound(1);
  if (values.HighBound(1) < names + 1) return;
  for (int i = values.LowBound(2); i <= values.HighBound(2); ++i)
    if (db::TField* field = cdsMain->FindField(core::VarToStr(values.At(names, i))))
      field->SetValue(values.At(names + 1, i));
}

void TdmSingle::GetAutoKeyField(std::string& name) { name = AutoKeyField; }

bool TdmSingle::ExportToExcel(db::TDataSet* dataSet, core::TComponent* owner, bool useDecimals) {
  return ExportDataSetToExcel(*this, dataSet, owner, useDecimals);
}

bool TdmSingle::ExportToText(db::TDataSet* dataSet, core::TComponent* owner, bool flag) {
  return ExportDataSetToText(*this, dataSet, owner, flag);
}

void TdmSingle::FetchAll(db::TDataSet* dataSet) {
  // Packets are fetched for a client dataset alone; another kind of dataset is just moved to its
  // first record.
  if (auto* clientDataSet = dynamic_cast<db::TClientDataSet*>(dataSet))
    while (clientDataSet->GetNextPacket() > 0) {
    }
  dataSet->First();
}

int TdmSingle::GetFieldDecimals(const std::string& fieldName) {
  if (fieldName.empty()) return 0;
  const std::string name = core::UpperCase(fieldName);
  // The loop reads indexes 0 to 10, so NumberClasses must hold at least eleven entries. Their
  // order matters, because the first class that matches decides.
  for (size_t i = 0; i <= 10; ++i)
    if (core::UpperCase(NumberClasses[i].Fields).find(name) != std::string::npos)
      return NumberClasses[i].Decimals;
  return 0;
}

void TdmSingle::GetComboText(db::TDataSet* dataSet, core::TComponent*, std::string& text,
                             const std::string& displayText, const std::string& fieldName) {
  // Set before the checks, so that every early return below leaves the caller with displayText.
  text = displayText;
  std::string controlType, parameters;
  if (!vcl::GetFieldControlType(dataSet, fieldName, controlType, parameters) ||
      !core::SameText(controlType, vcl::kCustomEditControl) || !Owner() || displayText.empty())
    return;
  // The combo's component name is the part of the parameters before the first semicolon, or the
  // whole string when there is none.
  auto* combo = dynamic_cast<vcl::TDBComboBox*>(
      Owner()->FindComponent(core::Trim(parameters.substr(0, parameters.find(';')))));
  if (!combo) return;
  const vcl::TStrings& items = combo->Items();
  for (int i = 0; i < items.Count(); ++i)
    if (items[i].find(displayText) != std::string::npos) {
      // The search covers the whole item, the hidden part included: displayText "Y" finds the item
      // "Open\tY" and gives "Open". An item without a tab is returned whole.
      text = items[i].substr(0, items[i].find('\t'));
      return;
    }
}

// ---- Overrides ---------------------------------------------------------------------------------

void TdmSingle::InitNewRecord() {
  TdmBase::InitNewRecord();
  // Sets the flag directly instead of calling SetAutoKey, so AutoKeyField keeps its name.
  // KeyCondition therefore tests AutoKey as well as the name.
  AutoKey = false;
  RestoreKeptValues();
  // Runs after the kept values, so a default wins where both name the same field.
  ApplyDefaultValues();
}

void TdmSingle::SetMasterKeys(const std::string& keys) {
  TdmBase::SetMasterKeys(keys);
  // Empty names do not count: "A, ,B" gives 2. NumberLastKeyField reads MasterKeys rather than the
  // argument, which is why the base call comes first.
  KeyCount = static_cast<int>(KeyNames(keys).size());
  if (AutoKey && AutoKeyField.empty() && !MasterKeys.empty()) NumberLastKeyField();
}

void TdmSingle::NumberLastKeyField() {
  std::vector<std::string> names = KeyNames(MasterKeys);
  if (names.empty()) return;
  AutoKeyField = names.back();
  // A required field that is still empty would stop Post, and the number comes from the server
  // later. If cdsMain lacks the field, AutoKeyField holds its name all the same.
  if (db::TField* field = cdsMain->FindField(AutoKeyField)) field->SetRequired(false);
}

// ---- Saving ------------------------------------------------------------------------------------

bool TdmSingle::SaveData(db::TDataSet* dataSet) {
  // A record still being edited is posted first, with its handlers in place, so that its
  // own checks run before the change counters are made final.
  if (dataSet->State() == db::TDataSetState::Edit || dataSet->State() == db::TDataSetState::Insert)
    dataSet->Post();
  // Has to run before ApplyUpdates, so that the corrected counters travel in the same change log.
  NormalizeFlags(dataSet, true);
  auto* clientDataSet = dynamic_cast<db::TClientDataSet*>(dataSet);
  if (!clientDataSet) return false;
  bool saved = false;
  try {
    // ApplyUpdates returns the number of errors, so refused rows make the result false without an
    // exception, after the reconcile handler has shown them. Exceptions of the call are logged and
    // passed on below.
    saved = clientDataSet->ApplyUpdates(0) == 0;
  } catch (const std::exception& e) {
    WriteAlert("Class knlRadical-311", e.what(), "D");
    throw;
  }
  if (saved && Form().FormEditMode() == 2) RememberKeptValues();
  return saved;
}

void TdmSingle::NormalizeCurrentFlag(db::TDataSet* dataSet) {
  db::TField* flag = dataSet->FindField("FLAG");
  // Null, zero and positive counters are left alone, so such a record gets no needless change; -3
  // becomes 3.
  if (!flag || flag->IsNull() || flag->AsInteger() >= 0) return;
  dataSet->Edit();
  SetFieldValue(flag, core::IntToStr(std::abs(flag->AsInteger())), false);
  dataSet->Post();
}

void TdmSingle::NormalizeFlags(db::TDataSet* dataSet, bool nested) {
  if (!dataSet || !dataSet->Active()) return;
  // A dataset with a DataSetField is itself a detail, so its rows are walked. The top dataset has
  // none and goes to the code below, where its current record alone is treated, after that
  // record's details.
  if (nested && dataSet->DataSetField()) {
    // Every record of the detail, from the last back to the first, each after its own lines.
    TQuietDataSet quiet(dataSet);
    dataSet->Last();
    // Prior on the first record sets Bof and ends the loop. An empty detail has Bof set from the
    // start and is not entered.
    while (!dataSet->Bof()) {
      for (db::TDataSet* child : NestedDataSetsOf(dataSet)) NormalizeFlags(child, true);
      NormalizeCurrentFlag(dataSet);
      dataSet->Prior();
    }
    return;
  }
  for (db::TDataSet* child : NestedDataSetsOf(dataSet)) NormalizeFlags(child, true);
  TQuietDataSet quiet(dataSet);
  NormalizeCurrentFlag(dataSet);
}

std::string TdmSingle::RefusedRowText(const db::EReconcileError& error) {
  // The refused row's table and keys follow the server's text, so that the user can tell
  // which record or line it was.
  const std::string message = error.what();
  return error.Context().empty() ? message : message + "\r\n" + error.Context();
}

void TdmSingle::cdsMainReconcileError(db::TClientDataSet*, db::EReconcileError& error,
                                      db::TUpdateKind, db::TReconcileAction&) {
  const std::string message = RefusedRowText(error);
  // Without an owner, without a component of that name, or with one of another type, the plain
  // message dialog is used instead.
  if (auto* converter = Owner()
                            ? dynamic_cast<TCodeConverter*>(Owner()->FindComponent("KeltConverter"))
                            : nullptr) {
    converter->ShowMessageBox(core::VarToStr(converter->ToDisplay(message)),
                              vcl::TMsgDlgType::mtError, vcl::mbOKOnly);
  } else {
    vcl::TMessageDialogRequest request;
    request.text = core::VarToStr(Form().TextToDisplay(message));
    request.type = vcl::TMsgDlgType::mtError;
    request.buttons = vcl::mbOKOnly;
    vcl::ShowMessageDialog(request);
  }
  try {
    const std::string program = Brokers ? Brokers->ProgramID : "";
    WriteAlert(program, "Single保存失败 Context :" + error.Context(), "D");
    WriteAlert(program, "Single保存失败 PreviousError :" + core::IntToStr(error.PreviousError()),
               "D");
  } catch (...) {
    // The user has seen the error; a log that cannot be written changes nothing of it.
  }
}

// ---- Kept values and keys ----------------------------------------------------------------------

void TdmSingle::RememberKeptValues() {
  // Runs backwards because Delete moves the later lines down; going forwards would skip the line
  // after a deleted one.
  for (int i = KeptValues.Count() - 1; i >= 0; --i) {
    const std::string name = KeptValues.Names(i);
    db::TField* field = cdsMain->FindField(name);
    // A name that cdsMain does not have keeps its line and its old value.
    if (!field) continue;
    try {
      if (field->IsNull())
        KeptValues.Delete(i);
      else
        KeptValues.Put(i, name + KeptValues.NameValueSeparator() + field->AsString() + " ");
    } catch (const std::exception&) {
      KeptValues.Delete(i);
    }
  }
}

void TdmSingle::RestoreKeptValues() {
  for (int i = 0; i < KeptValues.Count(); ++i) {
    db::TField* field = cdsMain->FindField(KeptValues.Names(i));
    if (!field) continue;
    try {
      // Trim removes the space RememberKeptValues appended, so "ABC " returns as "ABC". Spaces
      // that belonged to the value at either end are lost too.
      SetFieldValue(field, core::Trim(KeptValues.ValueFromIndex(i)), false);
    } catch (const std::exception&) {
      // A value the field refuses leaves the new record's own value.
    }
  }
}

void TdmSingle::ClearKeptValues() {
  // The names stay in the list, so the next successful save in add mode can fill them again.
  for (int i = 0; i < KeptValues.Count(); ++i)
    KeptValues.Put(i, KeptValues.Names(i) + KeptValues.NameValueSeparator() + " ");
}

void TdmSingle::SaveKeyValues() {
  std::vector<std::string> names = KeyNames(MasterKeys);
  // KeyCount and the size of KeyValues both limit the loop. With keys "A,B", entries 0 and 1 are
  // filled and later ones keep what they held; a key without a field gives an empty variant.
  for (size_t k = 0; k < static_cast<size_t>(KeyCount) && k < KeyValues.size(); ++k) {
    db::TField* field = k < names.size() ? cdsMain->FindField(names[k]) : nullptr;
    KeyValues[k] = field ? core::Variant(field->AsString()) : core::Variant();
  }
}

bool TdmSingle::KeyCondition(std::string& where) {
  where.clear();
  // In other states the fields may hold unsaved values that match no stored record. The condition
  // has been cleared by then, so a false result comes with an empty string.
  if (cdsMain->State() != db::TDataSetState::Browse) return false;
  // While adding with the automatic key, the record's number is the one the server assigned.
  const bool numbering = Form().FormEditMode() == 2 && AutoKey;
  for (const std::string& name : KeyNames(MasterKeys)) {
    db::TField* field = cdsMain->FindField(name);
    if (!field) continue;
    if (!where.empty()) where += " and ";
    where += (MasterTable.empty() ? "" : MasterTable + ".") + name + " = ";
    // The assigned number is quoted whatever the field's type. With table T, keys "K1,K2", K2
    // automatic and number 0007, the result is "T.K1 = 'A' and T.K2 = '0007'".
    if (numbering && core::SameText(name, AutoKeyField))
      where += SqlQuoted(Form().FormAssignedNumber());
    else if (db::IsTextType(field->DataType()))
      where += SqlQuoted(field->AsString());
    else
      where += field->AsString();
  }
  return !where.empty();
}

// ---- Title-click sorting -----------------------------------------------------------------------

bool TdmSingle::IsAscendingOrder(db::TClientDataSet* dataSet) {
  // Having no index, or a name without a definition, also counts as ascending. ApplyTitleSort
  // therefore compares the field with sortField before it trusts this answer.
  if (!dataSet->IndexFieldNames().empty()) return true;
  const db::TIndexDef* index = dataSet->IndexDefs().Find(dataSet->IndexName());
  return !index || (index->Options() & db::ixDescending) == 0;
}

bool TdmSingle::ApplyTitleSort(db::TClientDataSet* dataSet, db::TField*& sortField,
                               const std::string& defaultIndexFields,
                               const std::string& fieldName) {
  db::TField* field = fieldName.empty() ? nullptr : dataSet->FindField(fieldName);
  // Taken before the order changes, to be compared with the count at the end.
  const int count = dataSet->RecordCount();
  // An unknown field name acts like an empty one and clears the sort. This branch does not look at
  // the form's edit mode, unlike the sorting branch.
  if (!field && sortField) {
    sortField = nullptr;
    dataSet->SetIndexName("");
    dataSet->SetIndexFieldNames(defaultIndexFields);
  } else if (field && IsPlainField(field) && Form().FormEditMode() == 0) {
    const std::string& name = field->FieldName();
    // The first click on a column sorts by field name. On the second click the order is ascending,
    // so the else branch builds the descending index; on the third click that index is found
    // descending and control returns here.
    if (field != sortField || !IsAscendingOrder(dataSet)) {
      sortField = field;
      dataSet->SetIndexName("");
      dataSet->SetIndexFieldNames(name);
    } else {
      db::TIndexDef* index = dataSet->IndexDefs().Find(name);
      // The descending index is named after its field, created at the first need and reused
      // afterwards.
      if (!index) {
        index = &dataSet->IndexDefs().Add(name, name);
        index->SetDescFields(name);
      }
      index->SetFields(name);
      index->SetOptions(db::ixDescending);
      // IndexFieldNames and IndexName exclude each other in a client dataset, so the old one is
      // emptied before the new one is set.
      dataSet->SetIndexFieldNames("");
      dataSet->SetIndexName(name);
    }
  }
  return dataSet->RecordCount() != count;
}

void TdmSingle::SortByField(const std::string& fieldName) {
  if (!Form().FormTitleSortEnabled() || !cdsMain->Active()) return;
  if (!ApplyTitleSort(cdsMain, SortField, DefaultIndexFields, fieldName)) return;
  // Tells the catch block whether EnableControls is still owed. It is cleared just before the
  // normal call, so a failure inside that call does not lead to a second one.
  bool disabled = false;
  try {
    // The grid follows a changed number of rows once the cursor has moved.
    TDataEventsSuspension quiet(dsMain);
    cdsMain->DisableControls();
    disabled = true;
    cdsMain->Next();
    cdsMain->Prior();
    disabled = false;
    cdsMain->EnableControls();
  } catch (const std::exception& e) {
    if (disabled) cdsMain->EnableControls();
    WriteAlert(Brokers ? Brokers->ProgramID : "", std::string("Single-763:") + e.what(), "D");
  }
}
