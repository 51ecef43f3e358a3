/*
 * Carries dataset events out to controls and their pending input back. A dataset reports to its
 * data source through DataEvent; the source keeps a copy of the dataset's state, passes the event
 * to its links and then fires its own events. Each link turns events into virtual calls, guarded
 * by cached active and editing flags, and keeps a window of rows that follows the cursor. Field
 * links add a lookup by name and a modified flag that decides whether input is written. Sources
 * and links point at each other without owning, so each side unhooks itself when destroyed.
 */
#include "platform/db/DataSource.h"

#include <algorithm>

namespace db {

ORM_PROPERTIES(TDataSource, core::TComponent) {
  p.Object("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
  p.Boolean("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled);
  p.Boolean("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit);
  p.EventProperty("OnDataChange", &TDataSource::OnDataChange);
  p.EventProperty("OnStateChange", &TDataSource::OnStateChange);
  p.EventProperty("OnUpdateData", &TDataSource::OnUpdateData);
}

TDataSource::TDataSource(core::TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = nullptr;
  // Iterates over a copy because SetDataSource(nullptr) calls RemoveLink, which erases from links_
  // during the loop.
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) {
    dataSet_->RemoveDataSource(this);
    RemoveFreeNotification(dataSet_);
  }
  dataSet_ = dataSet;
  if (dataSet_) {
    dataSet_->AddDataSource(this);
    // Asks to hear of the dataset's destruction, so that Notification can clear the pointer before
    // it dangles.
    FreeNotification(dataSet_);
  }
  UpdateState();
}

void TDataSource::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  UpdateState();
}

void TDataSource::Notification(core::TComponent* component, Operation operation) {
  TComponent::Notification(component, operation);
  if (operation == Operation::Remove && component == dataSet_) {
    // The dataset is already going away, so the pointer is just dropped; SetDataSet would call
    // back into it.
    dataSet_ = nullptr;
    UpdateState();
  }
}

void TDataSource::Edit() {
  // Only Browse leads to an edit: a dataset already in Edit or Insert keeps its state and its
  // pending record.
  if (autoEdit_ && enabled_ && dataSet_ && dataSet_->State() == TDataSetState::Browse)
    dataSet_->Edit();
}

void TDataSource::UpdateState() {
  TDataSetState state = enabled_ && dataSet_ ? dataSet_->State() : TDataSetState::Inactive;
  // CalcFields is never stored in state_, so links and handlers go on seeing the state that
  // surrounded the calculation.
  if (state == TDataSetState::CalcFields) return;
  bool changed = state != state_;
  bool opened = changed && state_ == TDataSetState::Inactive;
  state_ = state;
  // Links are told even when the state is unchanged, since the dataset behind it may be another
  // one. They come before OnStateChange, so a handler finds their flags up to date.
  for (TDataLink* link : std::vector<TDataLink*>(links_))
    link->DataEvent(TDataEvent::UpdateState, nullptr, 0);
  if (changed) OnStateChange(this);
  if (opened) OnDataChange(this, nullptr);  // the rows shown are new
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int info, bool detailLinksOnly) {
  // This path reaches just the links that follow disabled controls; state_ stays as it was and
  // none of the source's own events fire.
  if (detailLinksOnly) {
    for (TDataLink* link : std::vector<TDataLink*>(links_))
      if (link->FollowsDisabledControls()) link->DataEvent(event, field, info);
    return;
  }
  if (event == TDataEvent::UpdateState) {
    UpdateState();
    return;
  }
  if (!enabled_ || state_ == TDataSetState::Inactive) return;
  if (event == TDataEvent::FocusControl) {
    bool handled = false;
    // The links are asked in the order they were attached, and the first one that sets handled
    // ends the search.
    for (TDataLink* link : std::vector<TDataLink*>(links_)) {
      if (link->Active()) link->FocusControl(field, handled);
      if (handled) break;
    }
    return;
  }
  // Links go first: on UpdateRecord they have written their input by the time OnUpdateData runs,
  // and on changes they have moved their windows before OnDataChange.
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->DataEvent(event, field, info);
  switch (event) {
    case TDataEvent::FieldChange: OnDataChange(this, field); break;
    case TDataEvent::RecordChange:
    case TDataEvent::DataSetChange:
    case TDataEvent::DataSetScroll:
    case TDataEvent::LayoutChange: OnDataChange(this, nullptr); break;
    case TDataEvent::UpdateRecord: OnUpdateData(this); break;
    default: break;
  }
}

void TDataSource::AddLink(TDataLink* link) { links_.push_back(link); }

void TDataSource::RemoveLink(TDataLink* link) { std::erase(links_, link); }

// ---- TDataLink ----

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
  if (dataSource_) dataSource_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_) dataSource_->RemoveLink(this);
  dataSource_ = source;
  if (dataSource_) dataSource_->AddLink(this);
  // UpdateActive has to come before UpdateEditing, which reads active_.
  UpdateActive();
  UpdateEditing();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool value) {
  if (value == readOnly_) return;
  readOnly_ = value;
  UpdateEditing();
}

void TDataLink::UpdateActive() {
  TDataSet* dataSet = DataSet();
  bool active = dataSource_ && dataSource_->Enabled() && dataSet && dataSet->Active();
  if (active == active_) return;
  active_ = active;
  // A newly opened dataset starts with the window at the top; FitWindow then moves it to the
  // cursor before ActiveChanged lets the control read rows.
  first_ = 0;
  if (active_) FitWindow();
  ActiveChanged();
}

void TDataLink::UpdateEditing() {
  TDataSet* dataSet = DataSet();
  bool editing =
      active_ && !readOnly_ && dataSet &&
      (dataSet->State() == TDataSetState::Edit || dataSet->State() == TDataSetState::Insert);
  if (editing == editing_) return;
  editing_ = editing;
  EditingChanged();
}

void TDataLink::DataEvent(TDataEvent event, TField* field, int) {
  if (event == TDataEvent::UpdateState) {
    UpdateActive();
    UpdateEditing();
    return;
  }
  if (!active_) return;
  switch (event) {
    case TDataEvent::FieldChange:
    case TDataEvent::RecordChange:
      // While UpdateRecord is writing, the field's own change events come back here; passing them
      // on would reload the control in the middle of its write.
      if (!updating_) RecordChanged(field);
      break;
    case TDataEvent::DataSetChange: FitWindow(), DataSetChanged(); break;
    // FitWindow runs first, so the control is given the distance the window moved, which is 0 when
    // the cursor moved inside it.
    case TDataEvent::DataSetScroll: DataSetScrolled(FitWindow()); break;
    case TDataEvent::LayoutChange: FitWindow(), LayoutChanged(); break;
    case TDataEvent::UpdateRecord: UpdateRecord(); break;
    case TDataEvent::CheckBrowseMode: CheckBrowseMode(); break;
    default: break;
  }
}

// Moves the window no further than needed. With 5 buffer rows, first_ 0, 10 rows and the cursor at
// 7, first_ becomes 7 - 5 + 1 = 3 and the result is 3. Without a dataset the cursor counts as -1
// and first_ goes back to 0.
int TDataLink::FitWindow() {
  TDataSet* dataSet = DataSet();
  int before = first_;
  int count = dataSet ? dataSet->ViewCount() : 0;
  int cursor = dataSet ? dataSet->CursorIndex() : -1;
  if (cursor < first_) first_ = std::max(cursor, 0);
  if (cursor >= first_ + bufferCount_) first_ = cursor - bufferCount_ + 1;
  // Keeps the window filled when rows vanish at the end: with 8 rows, 5 buffer rows and first_ 6,
  // it drops to 3. With fewer rows than the buffer holds it is 0.
  first_ = std::max(0, std::min(first_, count - bufferCount_));
  if (cursor >= 0 && cursor < first_) first_ = cursor;
  return first_ - before;
}

void TDataLink::SetBufferCount(int count) {
  bufferCount_ = std::max(1, count);
  if (active_) FitWindow();
}

int TDataLink::RecordCount() const {
  TDataSet* dataSet = DataSet();
  if (!active_ || !dataSet) return 0;
  return std::clamp(dataSet->ViewCount() - first_, 0, bufferCount_);
}

int TDataLink::ActiveRecord() const {
  TDataSet* dataSet = DataSet();
  if (!active_ || !dataSet) return 0;
  return std::max(dataSet->CursorIndex() - first_, 0);
}

void TDataLink::SetActiveRecord(int record) {
  TDataSet* dataSet = DataSet();
  if (!active_ || !dataSet) return;
  int index = first_ + record;
  // The cursor's own row and rows outside the view give -1, which ends reading from another row.
  // With first_ 3 and the cursor at 5, record 2 gives -1 and record 0 gives 3.
  dataSet->SetReadIndex(
      index == dataSet->CursorIndex() || index < 0 || index >= dataSet->ViewCount() ? -1 : index);
}

bool TDataLink::Edit() {
  if (!readOnly_ && dataSource_) dataSource_->Edit();
  // editing_ is not set here; it changes when the dataset's new state comes back through DataEvent
  // and UpdateEditing.
  return editing_;
}

void TDataLink::UpdateRecord() {
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    // Left set, the flag would make this link ignore later field and record changes.
    updating_ = false;
    throw;
  }
  updating_ = false;
}

int TDataLink::MoveBy(int distance) {
  TDataSet* dataSet = DataSet();
  return active_ && dataSet ? dataSet->MoveBy(distance) : 0;
}

// An inactive link is at both ends at once, so loops over its rows stop at once, and DataSet() is
// not dereferenced.
bool TDataLink::Bof() const { return !active_ || DataSet()->Bof(); }

bool TDataLink::Eof() const { return !active_ || DataSet()->Eof(); }

// ---- TFieldDataLink ----

void TFieldDataLink::SetFieldName(const std::string& name) {
  if (name == fieldName_) return;
  fieldName_ = name;
  UpdateField();
}

void TFieldDataLink::UpdateField() {
  TField* field = Active() && !fieldName_.empty() ? DataSet()->FindField(fieldName_) : nullptr;
  if (field == field_) return;
  field_ = field;
  // A different field can change both whether the control may edit and what it shows, so both are
  // announced.
  EditingChanged();
  RecordChanged(nullptr);
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && field_ && field_->CanModify(); }

bool TFieldDataLink::Edit() {
  if (CanModify()) TDataLink::Edit();
  return Editing() && CanModify();
}

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  OnActiveChange(this);
}

void TFieldDataLink::EditingChanged() { OnEditingChange(this); }

void TFieldDataLink::FocusControl(TField* field, bool& handled) {
  // Without an OnFocusRequest handler the request stays unhandled, and the source goes on to its
  // next link.
  if (field && field == field_ && OnFocusRequest) {
    OnFocusRequest(this);
    handled = true;
  }
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* field) {
  if (field == nullptr || field == field_) {
    OnDataChange(this);
    // Cleared after the handler, so a Modified() call caused by the control loading its new text
    // does not count as user input.
    modified_ = false;
  }
}

void TFieldDataLink::UpdateData() {
  if (!modified_) return;
  if (field_) OnUpdateData(this);
  // Reached only if the handler did not throw; after a failed write the input still counts as
  // pending.
  modified_ = false;
}

}  // namespace db
