#pragma once
// Data sources and data links: how controls follow a dataset. A data source joins one
// dataset to any number of data links; a control holds a data link and is told, through its
// virtual operations, when the dataset opens or closes, moves, changes a record or a field,
// starts or stops editing, and when it must write its pending input (UpdateData). A link
// sees a window of BufferCount rows around the cursor (a grid shows them all) and can read
// any row of it by making it the link's active record.
#include <string>

#include "platform/core/Component.h"
#include "platform/db/DataSet.h"

namespace db {

class TDataLink;

class TDataSource : public core::TComponent {
  ORM_CLASS(TDataSource)
 public:
  explicit TDataSource(core::TComponent* owner);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // Controls may put a browsing dataset into edit state (through Edit).
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool value) { autoEdit_ = value; }
  // The dataset's state; Inactive without an enabled, active dataset.
  TDataSetState State() const { return state_; }
  // Puts a browsing dataset into edit state when AutoEdit is on.
  void Edit();

  core::Event<core::TObject*, TField*> OnDataChange;  // sender, the field that changed or null
  core::TNotifyEvent OnStateChange, OnUpdateData;

  void Notification(core::TComponent* component, Operation operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, TField* field, int info, bool detailLinksOnly);
  void UpdateState();
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);

  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true, autoEdit_ = true;
  TDataSetState state_ = TDataSetState::Inactive;
  std::vector<TDataLink*> links_;
};

class TDataLink : public core::TObject {
 public:
  TDataLink();
  ~TDataLink() override;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  // The data source is enabled and its dataset open.
  bool Active() const { return active_; }
  // The dataset is being edited or inserted (and the link is not read-only).
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);

  // The window of rows the link shows: BufferCount rows from the first visible one.
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int count);
  int RecordCount() const;  // rows in the window
  // The cursor's row within the window; setting another row makes the fields read that
  // row until the cursor's row is set again.
  int ActiveRecord() const;
  void SetActiveRecord(int record);

  // Puts the dataset into edit state through the data source; returns Editing().
  bool Edit();
  // Writes this link's pending input now.
  void UpdateRecord();
  int MoveBy(int distance);
  bool Bof() const;
  bool Eof() const;

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  // Asked to focus the control of `field`; set handled when this link did.
  virtual void FocusControl(TField* /*field*/, bool& /*handled*/) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}
  // A link that keeps following a dataset whose controls are disabled (a detail dataset's
  // link to its master: the rows it shows must match the master's record at all times).
  virtual bool FollowsDisabledControls() const { return false; }

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent event, TField* field, int info);
  void UpdateActive();
  void UpdateEditing();
  // Moves the window so that it holds the cursor; returns how far it moved.
  int FitWindow();

  TDataSource* dataSource_ = nullptr;
  bool active_ = false, editing_ = false, readOnly_ = false, updating_ = false;
  int bufferCount_ = 1, first_ = 0;
};

// A link for a control that shows one field.
class TFieldDataLink : public TDataLink {
 public:
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name);
  TField* Field() const { return field_; }
  // The link may write the field: not read-only, and the field can be modified.
  bool CanModify() const;
  // Starts editing when the field can be modified; returns Editing().
  bool Edit();
  // The control's text differs from the field: UpdateData will be asked for.
  void Modified() { modified_ = true; }
  // Throws away the control's input: the field's value is shown again.
  void Reset();
  // The control that shows the field (for focus requests).
  core::TComponent* Control() const { return control_; }
  void SetControl(core::TComponent* control) { control_ = control; }

  core::TNotifyEvent OnDataChange, OnEditingChange, OnUpdateData, OnActiveChange, OnFocusRequest;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void FocusControl(TField* field, bool& handled) override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();

  std::string fieldName_;
  TField* field_ = nullptr;
  core::TComponent* control_ = nullptr;
  bool modified_ = false;
};

}  // namespace db
