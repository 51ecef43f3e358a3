#include "platform/db/DataSet.h"

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/db/DataSource.h"
#include "platform/db/DatabaseError.h"

namespace db {

namespace {

// Restores a value when a scope ends, whatever way it ends.
template <class T>
class Restore {
 public:
  Restore(T& target, T value) : target_(target), saved_(target) { target_ = value; }
  ~Restore() { target_ = saved_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& target_;
  T saved_;
};

}  // namespace

ORM_PROPERTIES(TDataSet, core::TComponent) {
  p.Boolean("Active", &TDataSet::Active, &TDataSet::SetActive);
  p.String("Filter", &TDataSet::Filter, &TDataSet::SetFilter);
  p.Boolean("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered);
  p.EventProperty("BeforeOpen", &TDataSet::BeforeOpen);
  p.EventProperty("AfterOpen", &TDataSet::AfterOpen);
  p.EventProperty("BeforeClose", &TDataSet::BeforeClose);
  p.EventProperty("AfterClose", &TDataSet::AfterClose);
  p.EventProperty("BeforeInsert", &TDataSet::BeforeInsert);
  p.EventProperty("AfterInsert", &TDataSet::AfterInsert);
  p.EventProperty("BeforeEdit", &TDataSet::BeforeEdit);
  p.EventProperty("AfterEdit", &TDataSet::AfterEdit);
  p.EventProperty("BeforePost", &TDataSet::BeforePost);
  p.EventProperty("AfterPost", &TDataSet::AfterPost);
  p.EventProperty("BeforeCancel", &TDataSet::BeforeCancel);
  p.EventProperty("AfterCancel", &TDataSet::AfterCancel);
  p.EventProperty("BeforeDelete", &TDataSet::BeforeDelete);
  p.EventProperty("AfterDelete", &TDataSet::AfterDelete);
  p.EventProperty("BeforeScroll", &TDataSet::BeforeScroll);
  p.EventProperty("AfterScroll", &TDataSet::AfterScroll);
  p.EventProperty("OnNewRecord", &TDataSet::OnNewRecord);
  p.EventProperty("OnCalcFields", &TDataSet::OnCalcFields);
}

TDataSet::TDataSet(core::TComponent* owner) : TComponent(owner) {}

// A dataset may be destroyed without Free (as a member, say): it still lets go of
// everything that points at it.
TDataSet::~TDataSet() {
  for (TField* field : fields_)
    if (auto* nestedField = dynamic_cast<TDataSetField*>(field))
      for (TDataSet* nested : std::vector<TDataSet*>(nestedField->nested_)) {
        nested->CloseQuietly();
        nested->SetDataSetField(nullptr);
      }
  if (dataSetField_) {
    std::erase(dataSetField_->nested_, this);
    if (TDataSet* master = dataSetField_->DataSet()) --master->nestedCount_;
  }
  for (TField* field : fields_) field->dataSet_ = nullptr;
  for (TDataSource* source : dataSources_) source->dataSet_ = nullptr;
}

void TDataSet::BeforeDestruction() {
  CloseQuietly();
  SetDataSetField(nullptr);
  for (TDataSource* source : std::vector<TDataSource*>(dataSources_)) source->SetDataSet(nullptr);
  TComponent::BeforeDestruction();
}

// Closes without events: the handlers may belong to an owner that is being freed.
void TDataSet::CloseQuietly() {
  ForEachNested([](TDataSet& nested) { nested.CloseQuietly(); });
  if (!Active()) return;
  state_ = TDataSetState::Inactive;
  InternalClose();
  for (TField* field : fields_) field->SetBinding(-1, false);
  FreeDynamicFields();
}

void TDataSet::Notification(core::TComponent* component, Operation operation) {
  TComponent::Notification(component, operation);
  if (operation != Operation::Remove) return;
  for (TField* field : fields_)
    if (field->lookupDataSet_ == component) field->lookupDataSet_ = nullptr;
}

// ---- Fields ----

TField* TDataSet::FindField(std::string_view name) const {
  for (TField* field : fields_)
    if (core::SameText(field->FieldName(), name)) return field;
  return nullptr;
}

TField* TDataSet::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (!field) DatabaseError("Field '" + std::string(name) + "' not found");
  return field;
}

void TDataSet::AddField(TField* field) {
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset");
  if (!field->FieldName().empty() && FindField(field->FieldName()))
    DatabaseError("Duplicate field name '" + field->FieldName() + "'");
  fields_.push_back(field);
  field->dataSet_ = this;
}

void TDataSet::RemoveField(TField* field) {
  auto it = std::find(fields_.begin(), fields_.end(), field);
  if (it == fields_.end()) return;
  fields_.erase(it);
  field->dataSet_ = nullptr;
  field->SetBinding(-1, false);
  if (auto* nestedField = dynamic_cast<TDataSetField*>(field))
    for (TDataSet* nested : std::vector<TDataSet*>(nestedField->nested_))
      nested->SetDataSetField(nullptr);
  calcFields_.erase(std::remove(calcFields_.begin(), calcFields_.end(), field), calcFields_.end());
  if (Active()) DataEvent(TDataEvent::LayoutChange);
}

void TDataSet::MoveField(TField* field, int index) {
  auto it = std::find(fields_.begin(), fields_.end(), field);
  if (it == fields_.end()) return;
  fields_.erase(it);
  index = std::clamp(index, 0, static_cast<int>(fields_.size()));
  fields_.insert(fields_.begin() + index, field);
  if (Active()) DataEvent(TDataEvent::LayoutChange);
}

void TDataSet::CreateDynamicFields() {
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    const TFieldDef& def = fieldDefs_.Items(i);
    TField* field = CreateField(this, def.DataType());
    field->SetFieldName(def.Name());
    if (IsTextType(def.DataType())) field->SetSize(def.Size());
    field->SetRequired(def.Required());
    field->SetReadOnly(def.ReadOnly());
    field->SetVisible(!def.Hidden());
    fields_.push_back(field);
    field->dataSet_ = this;
  }
  dynamicFields_ = true;
}

void TDataSet::FreeDynamicFields() {
  if (!dynamicFields_) return;
  std::vector<TField*> fields;
  fields.swap(fields_);
  dynamicFields_ = false;
  calcFields_.clear();
  for (TField* field : fields) {
    field->dataSet_ = nullptr;
    field->Free();
  }
}

void TDataSet::BindFields() {
  std::vector<detail::Storage> calcColumns;
  calcFields_.clear();
  for (TField* field : fields_) {
    if (field->FieldKind() != TFieldKind::Data) {
      field->SetBinding(static_cast<int>(calcColumns.size()), true);
      calcColumns.push_back(detail::StorageOf(field->DataType()));
      calcFields_.push_back(field);
      continue;
    }
    int column = fieldDefs_.IndexOf(field->FieldName());
    if (column < 0) DatabaseError("Field '" + field->FieldName() + "' not found");
    TFieldType columnType = fieldDefs_.Items(column).DataType();
    bool nestedField = field->DataType() == TFieldType::DataSet;
    if (nestedField != (columnType == TFieldType::DataSet) ||
        detail::StorageOf(field->DataType()) != detail::StorageOf(columnType))
      DatabaseError(std::string("Type mismatch for field '") + field->FieldName() +
                    "', expecting: " + FieldTypeName(field->DataType()) +
                    " actual: " + FieldTypeName(columnType));
    if (IsTextType(field->DataType()) && field->Size() == 0)
      field->size_ = fieldDefs_.Items(column).Size();
    field->SetBinding(column, false);
  }
  calcStore_.reset();
  if (!calcColumns.empty()) {
    calcStore_ = std::make_unique<detail::RowStore>(calcColumns);
    calcStore_->Allocate();
  }
  calcIndex_ = -2;
}

// ---- Opening and closing ----

void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value)
    DoOpen();
  else
    DoClose();
}

void TDataSet::DoOpen() {
  BeforeOpen(this);
  try {
    InternalOpen();
    if (fields_.empty() || dynamicFields_) {
      FreeDynamicFields();
      CreateDynamicFields();
    }
    BindFields();
  } catch (...) {
    InternalClose();
    for (TField* field : fields_) field->SetBinding(-1, false);
    FreeDynamicFields();
    throw;
  }
  state_ = TDataSetState::Browse;
  readIndex_ = -1;
  modified_ = false;
  bof_ = true;
  eof_ = ViewCount() == 0;
  DataEvent(TDataEvent::UpdateState);
  AfterOpen(this);
  AfterScroll(this);
}

void TDataSet::DoClose() {
  ForEachNested([](TDataSet& nested) { nested.Close(); });
  BeforeClose(this);
  if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) InternalCancel();
  state_ = TDataSetState::Inactive;
  InternalClose();
  for (TField* field : fields_) field->SetBinding(-1, false);
  DataEvent(TDataEvent::UpdateState);
  FreeDynamicFields();
  bof_ = eof_ = true;
  modified_ = false;
  AfterClose(this);
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::SetState(TDataSetState state) {
  if (state_ == state) return;
  state_ = state;
  modified_ = false;
  DataEvent(TDataEvent::UpdateState);
}

// ---- Navigation ----

int TDataSet::RecordCount() const {
  if (!Active()) return 0;
  return ViewCount() - (state_ == TDataSetState::Insert ? 1 : 0);
}

bool TDataSet::IsEmpty() const { return RecordCount() == 0 && state_ != TDataSetState::Insert; }

int TDataSet::RecNo() const {
  if (!Active()) return 0;
  return CursorIndex() + 1;
}

void TDataSet::SetRecNo(int recNo) {
  CheckActive();
  if (recNo < 1) recNo = 1;
  if (recNo != RecNo()) MoveBy(recNo - RecNo());
}

void TDataSet::BeginScroll() {
  CheckActive();
  CheckBrowseMode();
  BeforeScroll(this);
}

void TDataSet::EndScroll(TDataEvent event, int distance) {
  DataEvent(event, nullptr, distance);
  AfterScroll(this);
}

void TDataSet::First() {
  BeginScroll();
  SetCursorIndex(ViewCount() > 0 ? 0 : -1);
  bof_ = true;
  eof_ = ViewCount() == 0;
  EndScroll(TDataEvent::DataSetChange, 0);
}

void TDataSet::Last() {
  BeginScroll();
  while (FetchMoreRows()) {
  }
  int count = ViewCount();
  SetCursorIndex(count - 1);
  bof_ = count == 0;
  eof_ = true;
  EndScroll(TDataEvent::DataSetChange, 0);
}

int TDataSet::MoveBy(int distance) {
  BeginScroll();
  int cursor = CursorIndex();
  int moved = 0;
  if (distance > 0) {
    while (moved < distance) {
      if (cursor + 1 < ViewCount()) {
        ++cursor;
        ++moved;
      } else if (!FetchMoreRows()) {
        break;
      }
    }
    if (moved > 0) bof_ = false;
    eof_ = moved < distance;
  } else if (distance < 0) {
    while (moved > distance && cursor > 0) {
      --cursor;
      --moved;
    }
    if (moved < 0) eof_ = false;
    bof_ = moved > distance;
  }
  if (ViewCount() == 0) bof_ = eof_ = true;
  SetCursorIndex(cursor);
  EndScroll(TDataEvent::DataSetScroll, moved);
  return moved;
}

TBookmark TDataSet::GetBookmark() const {
  if (!Active() || CursorIndex() < 0) return {};
  return InternalBookmark(CursorIndex());
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  return Active() && bookmark.IsSet() && BookmarkIndex(bookmark) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  BeginScroll();
  int index = bookmark.IsSet() ? BookmarkIndex(bookmark) : -1;
  if (index < 0) DatabaseError("Record not found");
  SetCursorIndex(index);
  bof_ = eof_ = false;
  EndScroll(TDataEvent::DataSetChange, 0);
}

void TDataSet::Resync() {
  int count = ViewCount();
  int cursor = std::min(CursorIndex(), count - 1);
  if (cursor < 0 && count > 0) cursor = 0;
  SetCursorIndex(cursor);
  // The cursor stands on a row again: only a move to a limit sets Bof or Eof.
  bof_ = eof_ = count == 0;
  calcIndex_ = -2;
  DataEvent(TDataEvent::DataSetChange);
}

void TDataSet::ResetCursor() {
  int count = ViewCount();
  SetCursorIndex(count > 0 ? 0 : -1);
  bof_ = true;
  eof_ = count == 0;
  calcIndex_ = -2;
  DataEvent(TDataEvent::DataSetChange);
}

void TDataSet::DropEdit() {
  if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert) return;
  InternalCancel();
  SetState(TDataSetState::Browse);
}

// ---- Editing ----

void TDataSet::CheckBrowseModeOfSelf() {
  CheckActive();
  DataEvent(TDataEvent::CheckBrowseMode);
  if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) {
    UpdateRecord();
    if (modified_)
      Post();
    else
      Cancel();
  }
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  CheckBrowseModeOfNested(true);
  CheckBrowseModeOfSelf();
}

void TDataSet::CheckBrowseModeOfNested(bool post) {
  ForEachNested([post](TDataSet& nested) {
    if (nested.state_ != TDataSetState::Edit && nested.state_ != TDataSetState::Insert) return;
    if (post)
      nested.CheckBrowseMode();
    else
      nested.Cancel();
  });
}

void TDataSet::UpdateRecord() {
  if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert)
    DatabaseError("Dataset not in edit or insert mode");
  DataEvent(TDataEvent::UpdateRecord);
}

void TDataSet::Append() { DoInsert(true); }

void TDataSet::Insert() { DoInsert(false); }

void TDataSet::DoInsert(bool append) {
  CheckBrowseMode();
  CheckCanModify();
  BeforeInsert(this);
  BeforeScroll(this);
  InternalInsert(append);
  SetState(TDataSetState::Insert);
  try {
    OnNewRecord(this);
  } catch (...) {
    if (state_ == TDataSetState::Insert) {
      InternalCancel();
      SetState(TDataSetState::Browse);
      Resync();
    }
    throw;
  }
  if (state_ != TDataSetState::Insert) {  // OnNewRecord cancelled the new record
    AfterScroll(this);
    return;
  }
  modified_ = false;
  calcIndex_ = -2;
  DataEvent(TDataEvent::DataSetChange);
  AfterInsert(this);
  AfterScroll(this);
}

void TDataSet::Edit() {
  if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) return;
  CheckActive();
  if (RecordCount() == 0) {
    Insert();
    return;
  }
  CheckBrowseModeOfSelf();
  CheckCanModify();
  BeforeEdit(this);
  InternalEdit();
  SetState(TDataSetState::Edit);
  calcIndex_ = -2;
  DataEvent(TDataEvent::RecordChange);
  AfterEdit(this);
}

void TDataSet::Post() {
  UpdateRecord();
  CheckBrowseModeOfNested(true);
  DataEvent(TDataEvent::CheckBrowseMode);
  BeforePost(this);
  CheckRequiredFields();
  InternalPost();
  SetState(TDataSetState::Browse);
  Resync();
  AfterPost(this);
}

void TDataSet::CheckRequiredFields() {
  for (TField* field : fields_) {
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == TFieldKind::Data &&
        field->IsNull()) {
      field->FocusControl();
      DatabaseError("Field '" + field->DisplayName() + "' must have a value");
    }
  }
}

void TDataSet::Cancel() {
  if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert) return;
  CheckBrowseModeOfNested(false);
  DataEvent(TDataEvent::CheckBrowseMode);
  BeforeCancel(this);
  InternalCancel();
  SetState(TDataSetState::Browse);
  Resync();
  AfterCancel(this);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == TDataSetState::Insert) {
    Cancel();
    return;
  }
  if (RecordCount() == 0) DatabaseError("Cannot perform this operation on an empty dataset");
  CheckCanModify();
  CheckBrowseModeOfNested(false);
  DataEvent(TDataEvent::CheckBrowseMode);
  BeforeDelete(this);
  BeforeScroll(this);
  InternalDelete();
  SetState(TDataSetState::Browse);
  Resync();
  AfterDelete(this);
  AfterScroll(this);
}

// ---- Field values ----

TField::ReadRef TDataSet::RecordForRead(const TField& field) const {
  if (state_ == TDataSetState::Inactive || !field.bound_) return {nullptr, detail::kNoRecord};
  if (field.calculated_) {
    if (state_ != TDataSetState::CalcFields) {
      int index = readIndex_ >= 0 ? readIndex_ : CursorIndex();
      if (index != calcIndex_) ComputeCalcFields(index);
    }
    return {calcStore_.get(), 0};
  }
  bool editing = state_ == TDataSetState::Edit || state_ == TDataSetState::Insert;
  int index;
  if (state_ == TDataSetState::CalcFields) {
    if (calcReadsEdit_) return {const_cast<TDataSet*>(this)->EditStore(), EditRecord()};
    index = calcRowIndex_;
  } else {
    index = readIndex_ >= 0 ? readIndex_ : CursorIndex();
    if (editing && index == CursorIndex())
      return {const_cast<TDataSet*>(this)->EditStore(), EditRecord()};
  }
  if (index < 0) return {nullptr, detail::kNoRecord};
  return {Rows(), RecordAt(index)};
}

// Fills the calculated and lookup fields for the row at `index`; the dataset is logically
// unchanged (these values are a cache of what OnCalcFields and the lookups give).
void TDataSet::ComputeCalcFields(int index) const {
  auto* self = const_cast<TDataSet*>(this);
  calcIndex_ = index;
  for (size_t c = 0; c < calcStore_->ColumnCount(); ++c) calcStore_->SetNull(0, c);
  if (index < 0) return;
  TDataSetState saved = state_;
  Restore<int> row(self->calcRowIndex_, index);
  Restore<bool> readsEdit(
      self->calcReadsEdit_,
      (saved == TDataSetState::Edit || saved == TDataSetState::Insert) && index == CursorIndex());
  self->state_ = TDataSetState::CalcFields;
  try {
    for (TField* field : calcFields_) {
      if (field->FieldKind() != TFieldKind::Lookup || !field->LookupDataSet()) continue;
      std::vector<core::Variant> keys;
      for (const std::string& name : SplitFieldNames(field->KeyFields()))
        keys.push_back(FieldByName(name)->AsVariant());
      core::Variant keyValues = keys.size() == 1 ? keys.front() : core::VarArrayOf(keys);
      field->SetAsVariant(field->LookupDataSet()->Lookup(field->LookupKeyFields(), keyValues,
                                                         field->LookupResultField()));
    }
    self->OnCalcFields(self);
  } catch (...) {
    self->state_ = saved;
    throw;
  }
  self->state_ = saved;
}

void TDataSet::BeginFieldWrite(const TField& field) {
  if (field.calculated_) {
    if (state_ != TDataSetState::CalcFields)
      DatabaseError("Field '" + field.DisplayName() + "' cannot be modified");
    return;
  }
  if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert)
    DatabaseError("Dataset not in edit or insert mode");
  if (field.ReadOnly()) DatabaseError("Field '" + field.DisplayName() + "' cannot be modified");
}

void TDataSet::FieldWritten(TField& field) {
  if (field.calculated_) return;
  modified_ = true;
  calcIndex_ = -2;
  field.OnChange(&field);
  DataEvent(TDataEvent::FieldChange, &field);
}

core::Variant TDataSet::Lookup(const std::string& keyFields, const core::Variant& keyValues,
                               const std::string& resultField) {
  CheckActive();
  std::vector<TField*> keys;
  for (const std::string& name : SplitFieldNames(keyFields)) keys.push_back(FieldByName(name));
  TField* result = FieldByName(resultField);
  Restore<int> reading(readIndex_, -1);
  for (int i = 0, count = ViewCount(); i < count; ++i) {
    readIndex_ = i;
    bool match = true;
    for (size_t k = 0; k < keys.size() && match; ++k) {
      const core::Variant& wanted = keys.size() == 1 ? keyValues : keyValues[static_cast<int>(k)];
      match = keys[k]->AsVariant() == wanted;
    }
    if (match) return result->AsVariant();
  }
  return core::Variant::Null();
}

// ---- Filters and nesting ----

// A filter that cannot be read is refused and the previous one stays.
void TDataSet::SetFilter(const std::string& filter) {
  if (filter == filter_) return;
  std::string previous = filter_;
  filter_ = filter;
  if (!filtered_ || !Active()) return;
  try {
    FilterChanged();
  } catch (...) {
    filter_ = previous;
    FilterChanged();
    throw;
  }
}

void TDataSet::SetFiltered(bool value) {
  if (value == filtered_) return;
  filtered_ = value;
  if (!Active()) return;
  try {
    FilterChanged();
  } catch (...) {
    filtered_ = !value;
    FilterChanged();
    throw;
  }
}

void TDataSet::SetDataSetField(TDataSetField* field) {
  if (field == dataSetField_) return;
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset");
  if (field && field->DataSet() == this) DatabaseError("A dataset cannot be nested in itself");
  if (dataSetField_) {
    std::erase(dataSetField_->nested_, this);
    if (TDataSet* master = dataSetField_->DataSet()) --master->nestedCount_;
    RemoveFreeNotification(dataSetField_);
  }
  dataSetField_ = field;
  if (field) {
    field->nested_.push_back(this);
    if (TDataSet* master = field->DataSet()) ++master->nestedCount_;
    FreeNotification(field);
  }
}

void TDataSet::ForEachNested(const std::function<void(TDataSet&)>& visit) const {
  if (nestedCount_ == 0) return;
  for (TField* field : fields_)
    if (auto* nestedField = dynamic_cast<TDataSetField*>(field))
      for (TDataSet* nested : std::vector<TDataSet*>(nestedField->nested_)) visit(*nested);
}

void TDataSet::NotifyNested() {
  ForEachNested([](TDataSet& nested) {
    if (nested.Active()) nested.MasterRecordChanged();
  });
}

// ---- Controls ----

void TDataSet::DataEvent(TDataEvent event, TField* field, int info) {
  if (event == TDataEvent::DataSetChange || event == TDataEvent::DataSetScroll ||
      event == TDataEvent::RecordChange || event == TDataEvent::UpdateState) {
    calcIndex_ = -2;
    readIndex_ = -1;  // a link reading another row of its window reads its own row again
  }
  if (nestedCount_ > 0 && (event == TDataEvent::DataSetChange ||
                           event == TDataEvent::DataSetScroll || event == TDataEvent::UpdateState))
    NotifyNested();
  // Writing pending input and focus requests reach the controls even while they are
  // disabled: nothing typed may be lost.
  bool always = event == TDataEvent::UpdateRecord || event == TDataEvent::CheckBrowseMode ||
                event == TDataEvent::FocusControl;
  bool detailLinksOnly = disableCount_ > 0 && !always;
  if (detailLinksOnly) {
    if (event == TDataEvent::UpdateState)
      pendingStateChange_ = true;
    else
      pendingDataChange_ = true;
  }
  if (dataSources_.empty()) return;
  for (TDataSource* source : std::vector<TDataSource*>(dataSources_))
    source->DataEvent(event, field, info, detailLinksOnly);
}

void TDataSet::DisableControls() {
  if (disableCount_++ == 0) pendingStateChange_ = pendingDataChange_ = false;
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0 || --disableCount_ > 0) return;
  bool state = pendingStateChange_, data = pendingDataChange_;
  pendingStateChange_ = pendingDataChange_ = false;
  if (state) DataEvent(TDataEvent::UpdateState);
  if (data || state) DataEvent(TDataEvent::DataSetChange);
}

void TDataSet::AddDataSource(TDataSource* source) {
  if (std::find(dataSources_.begin(), dataSources_.end(), source) == dataSources_.end())
    dataSources_.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) { std::erase(dataSources_, source); }

}  // namespace db
