/*
 * Helpers for working on datasets behind a data-entry window: deleting records with their nested
 * lines, opening and paging client datasets, checking for empty fields and duplicate keys, copying
 * structure and rows, and silencing event handlers during bulk work. Most are independent of each
 * other, but CopyStructure and CopyRows share one rule for which fields are copied, and each
 * suspend function must be paired with its restore function. Two small shell and module helpers
 * close the set.
 */
#include "data/DataSetUtils.h"

#include <exception>
#include <optional>
#include <vector>

#include "common/AlertLog.h"
#include "platform/core/Strings.h"
#include "platform/db/Field.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Paths.h"
#include "platform/win/System.h"

namespace {

// The datasets that show the nested fields of a dataset, in field order.
std::vector<db::TDataSet*> NestedDataSets(const db::TDataSet& dataSet) {
  std::vector<db::TDataSet*> nested;
  for (db::TField* field : dataSet.FieldList())
    if (auto* dataSetField = dynamic_cast<db::TDataSetField*>(field))
      if (db::TDataSet* lines = dataSetField->NestedDataSet()) nested.push_back(lines);
  return nested;
}

// The key text of the current record: each key field's text followed by a tab.
std::string KeyText(const db::TDataSet& dataSet, const std::vector<std::string>& keyNames) {
  // The tab after each part keeps the borders between fields: "A" with "BC" and "AB" with "C"
  // would otherwise give the same key.
  std::string key;
  for (const std::string& name : keyNames) key += dataSet.FieldByName(name)->AsString() + "\t";
  return key;
}

// The handler slots of a dataset, in the order of the saved record.
std::vector<db::TDataSetNotifyEvent*> DataSetEvents(db::TDataSet& dataSet) {
  // Suspend and restore match saved handlers to slots by index, so the order must be the same in
  // both and the saved record needs room for all ten. Handlers not listed, such as those for
  // delete or cancel, keep running while the others are suspended.
  return {&dataSet.AfterEdit,    &dataSet.AfterInsert,  &dataSet.AfterOpen,  &dataSet.AfterPost,
          &dataSet.BeforeEdit,   &dataSet.BeforeInsert, &dataSet.BeforeOpen, &dataSet.BeforePost,
          &dataSet.BeforeScroll, &dataSet.AfterScroll};
}

}  // namespace

// At the top level only the current record goes, so the caller must stand on it; a nested call
// empties its whole dataset. Lines are deleted before the record that owns them, at every depth,
// because the nested datasets show the lines of the current record.
bool DeleteWithLines(db::TDataSet* dataSet, bool nested) {
  const TControlsDisabled disabled(dataSet);
  auto deleteCurrent = [dataSet] {
    for (db::TDataSet* lines : NestedDataSets(*dataSet)) DeleteWithLines(lines, true);
    dataSet->Delete();
  };
  if (!nested) {
    deleteCurrent();
    return true;
  }
  while (!dataSet->IsEmpty()) {
    dataSet->Last();
    deleteCurrent();
  }
  return true;
}

void OpenWithCondition(db::TClientDataSet* dataSet, const std::string& where,
                       const std::string& order) {
  try {
    dataSet->Close();
    // The word "All", in any case, stands for no condition. Condition and order are sent while the
    // dataset is closed, so that Open fetches with them. A failure is logged and not passed on, so
    // callers cannot tell it from the call itself.
    const std::string condition = core::SameText(where, "All") ? std::string() : where;
    std::optional<vcl::TCursorScope> hourglass;
    // The wait cursor needs an application object, so it is created only when there is one. It
    // lasts until the try block is left, on success or failure.
    if (vcl::TApplication::Current()) hourglass.emplace(vcl::crHourGlass);
    dataSet->DataRequest(core::VarArrayOf({condition, order}));
    dataSet->Open();
  } catch (const std::exception& error) {
    WriteAlert("knlBase-103", error.what(), "D");
  }
}

void FetchNextOrLast(db::TClientDataSet* dataSet) {
  // With 20 rows loaded and the cursor on row 5, the first call goes to row 20 and the next one
  // fetches another packet. An empty dataset is at its end and fetches at once.
  if (dataSet->Eof() || dataSet->RecNo() >= dataSet->RecordCount())
    dataSet->GetNextPacket();
  else
    dataSet->SetRecNo(dataSet->RecordCount());
}

bool FindEmptyField(db::TDataSet* dataSet, const std::string& lists, db::TField*& field) {
  // The lists read "dataset:field,field;dataset:field". For "Head:A1,A2;Line:B1" and the dataset
  // Head, A1 is tested before A2 and B1 is skipped. Read-only, hidden, calculated and unknown
  // fields are passed over, and text of blanks counts as empty. The output field is untouched when
  // nothing is found.
  for (const std::string& part : core::SplitString(lists, ';')) {
    const size_t colon = part.find(':');
    if (colon == std::string::npos ||
        !core::SameText(core::Trim(part.substr(0, colon)), dataSet->Name()))
      continue;
    for (const std::string& name : core::SplitString(part.substr(colon + 1), ',')) {
      db::TField* candidate = dataSet->FindField(core::Trim(name));
      if (candidate && candidate->CanModify() && candidate->Visible() &&
          candidate->FieldKind() == db::TFieldKind::Data && core::Trim(candidate->Text()).empty()) {
        field = candidate;
        return true;
      }
    }
  }
  return false;
}

bool IsDuplicateKey(db::TDataSet* rows, db::TField* field, const std::string& keyNames) {
  db::TDataSet* current = field->DataSet();
  std::vector<std::string> names;
  for (const std::string& name : core::SplitString(keyNames, '+'))
    if (!core::Trim(name).empty()) names.push_back(core::Trim(name));
  // Without key names the field alone is the key.
  if (names.empty()) names.push_back(field->FieldName());

  const std::string key = KeyText(*current, names);
  // The current record must not match itself, so its number is skipped; this needs both datasets
  // to number the same records alike. The search moves the cursor of rows and leaves it on the
  // match or at the end.
  const int recNo = current->RecNo();
  for (rows->First(); !rows->Eof(); rows->Next())
    if (rows->RecNo() != recNo && KeyText(*rows, names) == key) return true;
  return false;
}

bool IsCopiedField(const db::TField& field) {
  return field.FieldKind() == db::TFieldKind::Data && field.DataType() != db::TFieldType::DataSet;
}

bool CopyStructure(core::TComponent* owner, db::TDataSet* source, db::TClientDataSet*& target) {
  db::TClientDataSet* created = nullptr;
  try {
    // Remembering a dataset created here lets the handler free it and reset the pointer. One
    // supplied by the caller is never freed, but after a failure it may be closed with only part
    // of its fields.
    if (!target) target = created = new db::TClientDataSet(owner);
    target->Close();
    target->FieldDefs().Clear();
    for (const db::TField* field : source->FieldList()) {
      if (!IsCopiedField(*field)) continue;
      // Only text types carry a size; other types are defined with 0.
      const int size = db::IsTextType(field->DataType()) ? field->Size() : 0;
      target->FieldDefs().Add(field->FieldName(), field->DataType(), size);
    }
    target->CreateDataSet();
    return true;
  } catch (const std::exception&) {
    if (created) {
      created->Free();
      target = nullptr;
    }
    return false;
  }
}

bool CopyRows(db::TDataSet* source, db::TClientDataSet* target, db::TDataSource* dataSource) {
  // False means nothing was touched. An active but empty source still empties the target and
  // returns true.
  if (!source || !target || !source->Active()) return false;
  const TDataEventsSuspension suspended(dataSource);
  target->EmptyDataSet();
  if (source->IsEmpty()) return true;
  const db::TBookmark position = source->GetBookmark();
  try {
    for (source->First(); !source->Eof(); source->Next()) {
      target->Append();
      for (const db::TField* field : source->FieldList())
        if (IsCopiedField(*field))
          target->FieldByName(field->FieldName())->SetAsString(field->AsString());
      target->Post();
    }
  } catch (...) {
    // The caller reports the failure; the user's current line stays where it was.
    if (target->State() == db::TDataSetState::Insert) target->Cancel();
    source->GotoBookmark(position);
    throw;
  }
  source->GotoBookmark(position);
  return true;
}

// Suspending twice into the same record would overwrite the saved handlers with the cleared ones,
// and restoring would then bring back nothing.
void SuspendDataSetEvents(db::TDataSet* dataSet, TSavedDataSetEvents& saved) {
  const auto events = DataSetEvents(*dataSet);
  for (size_t i = 0; i < events.size(); ++i) {
    saved.events[i] = *events[i];
    events[i]->Clear();
  }
}

void RestoreDataSetEvents(db::TDataSet* dataSet, const TSavedDataSetEvents& saved) {
  const auto events = DataSetEvents(*dataSet);
  for (size_t i = 0; i < events.size(); ++i) *events[i] = saved.events[i];
}

TSavedDataEvents SuspendDataEvents(db::TDataSource* dataSource) {
  TSavedDataEvents saved;
  if (!dataSource) return saved;
  if (db::TDataSet* dataSet = dataSource->DataSet()) SuspendDataSetEvents(dataSet, saved.dataSet);
  saved.onDataChange = dataSource->OnDataChange;
  saved.onStateChange = dataSource->OnStateChange;
  dataSource->OnDataChange.Clear();
  dataSource->OnStateChange.Clear();
  return saved;
}

void RestoreDataEvents(db::TDataSource* dataSource, const TSavedDataEvents& saved) {
  if (!dataSource) return;
  // The dataset is taken from the source again, so it must still be the one attached at the time
  // of suspending; otherwise the handlers would land on another dataset.
  if (db::TDataSet* dataSet = dataSource->DataSet()) RestoreDataSetEvents(dataSet, saved.dataSet);
  dataSource->OnDataChange = saved.onDataChange;
  dataSource->OnStateChange = saved.onStateChange;
}

bool IsLibrary() {
  const std::string name = win::ExtractFileName(win::ModuleFileName());
  // The length test keeps the subtraction from wrapping around for names shorter than the
  // extension.
  return name.size() >= 4 && core::SameText(name.substr(name.size() - 4), ".dll");
}

void ShowFileProperties(const std::string& fileName) { win::ShellExecute("properties", fileName); }
