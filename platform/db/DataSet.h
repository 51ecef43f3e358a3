#pragma once
// TDataSet: a cursor over records with the states inactive, browse, edit and insert, its
// fields, navigation and bookmarks, editing with its before- and after-events, and the data
// sources that controls follow. Everything about where the rows are is left to a derived
// class through the protected Internal... operations (TClientDataSet keeps them in memory).
//
// Events, in order, for each operation:
//   Open    BeforeOpen, AfterOpen, AfterScroll
//   Insert  BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert, AfterScroll
//   Edit    BeforeEdit, AfterEdit
//   Post    BeforePost, (required fields checked), AfterPost
//   Cancel  BeforeCancel, AfterCancel
//   Delete  BeforeDelete, BeforeScroll, AfterDelete, AfterScroll
//   Move    BeforeScroll, AfterScroll (also when the cursor cannot move: a handler may fetch)
//   Close   BeforeClose, AfterClose
// core::EAbort raised by a before-event stops the operation; it reaches the caller, which
// treats it as the silent abort.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/db/Field.h"
#include "platform/db/FieldDefs.h"

namespace db {

class TDataSource;
class TDataLink;

enum class TDataSetState : uint8_t { Inactive, Browse, Edit, Insert, CalcFields };

enum class TDataEvent : uint8_t {
  FieldChange,      // a field of the active record took a value (field given)
  RecordChange,     // the active record changed as a whole
  DataSetChange,    // the rows changed: repaint everything
  DataSetScroll,    // the cursor moved
  LayoutChange,     // fields were added, moved, shown or hidden
  UpdateRecord,     // controls write what they hold into their fields
  UpdateState,      // the state changed
  CheckBrowseMode,  // the dataset is about to leave the edit or insert state
  FocusControl,     // a field asks its control for the focus (field given)
};

using TDataSetNotifyEvent = core::Event<TDataSet*>;

// A position that survives changes of order: it names a row, not an index.
struct TBookmark {
  uint32_t row = UINT32_MAX;
  bool IsSet() const { return row != UINT32_MAX; }
  friend bool operator==(TBookmark a, TBookmark b) = default;
};

class TDataSet : public core::TComponent {
  ORM_CLASS(TDataSet)
 public:
  explicit TDataSet(core::TComponent* owner);
  ~TDataSet() override;

  bool Active() const { return state_ != TDataSetState::Inactive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }

  // Fields, in position order.
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const { return fields_.at(static_cast<size_t>(index)); }
  const std::vector<TField*>& FieldList() const { return fields_; }
  TField* FindField(std::string_view name) const;    // without regard to case
  TField* FieldByName(std::string_view name) const;  // raises "Field 'X' not found"
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  const TFieldDefs& FieldDefs() const { return fieldDefs_; }

  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const;
  int RecordCount() const;
  int RecNo() const;  // from 1; 0 when there is no record
  void SetRecNo(int recNo);
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& bookmark);  // raises "Record not found"
  bool BookmarkValid(const TBookmark& bookmark) const;

  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  // Leaves the edit or insert state: posts a modified record, cancels an untouched one.
  void CheckBrowseMode();
  // Asks the controls to write their pending input into the fields.
  void UpdateRecord();
  bool Modified() const { return modified_; }
  virtual bool CanModify() const { return Active(); }

  // Controls stop following the dataset until the matching EnableControls (calls nest).
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  const std::string& Filter() const { return filter_; }
  void SetFilter(const std::string& filter);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool value);

  // The master's nested field this dataset shows the rows of.
  TDataSetField* DataSetField() const { return dataSetField_; }
  void SetDataSetField(TDataSetField* field);

  // The resultField value of the first row whose keyFields (";"-list) equal keyValues (a
  // value, or an array for several fields); Null when there is none.
  virtual core::Variant Lookup(const std::string& keyFields, const core::Variant& keyValues,
                               const std::string& resultField);

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
      AfterDelete, BeforeScroll, AfterScroll, OnNewRecord, OnCalcFields;

  void Notification(core::TComponent* component, Operation operation) override;

 protected:
  void BeforeDestruction() override;

  // Opens the rows: fills FieldDefs with the columns; the fields are bound afterwards.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  // Rows the cursor can visit (with a pending insert), and the cursor's index, -1 when none.
  virtual int ViewCount() const = 0;
  virtual int CursorIndex() const = 0;
  virtual void SetCursorIndex(int index) = 0;
  // Fetches more rows when moving past the last one; true when rows came.
  virtual bool FetchMoreRows() { return false; }
  // Makes the edit record of a new row placed before the cursor (or at the end) and puts
  // the cursor on it.
  virtual void InternalInsert(bool append) = 0;
  virtual void InternalEdit() = 0;
  virtual void InternalPost() = 0;
  virtual void InternalCancel() = 0;
  virtual void InternalDelete() = 0;
  virtual TBookmark InternalBookmark(int index) const = 0;
  virtual int BookmarkIndex(const TBookmark& bookmark) const = 0;  // -1 when not visible
  // The records: the store of the data fields (their columns are the FieldDefs in order),
  // the record of the row at a view index, and the record being edited.
  virtual const detail::RowStore* Rows() const = 0;
  virtual detail::RecId RecordAt(int index) const = 0;
  virtual detail::RowStore* EditStore() = 0;
  virtual detail::RecId EditRecord() const = 0;
  virtual void FilterChanged() {}
  // The master's active record changed (nested datasets); the default does nothing.
  virtual void MasterRecordChanged() {}

  void DataEvent(TDataEvent event, TField* field = nullptr, int info = 0);
  // After the rows changed under the cursor (a fetch, a change through a clone).
  void Resync();
  // Puts the cursor on the first row without scroll events (a detail following its master).
  void ResetCursor();
  // Leaves the edit or insert state without events (the record went away under the cursor,
  // or a nested dataset's master moved on).
  void DropEdit();
  // Visits the datasets attached to this dataset's nested fields.
  void ForEachNested(const std::function<void(TDataSet&)>& visit) const;

 private:
  friend class TField;
  friend class TDataSetField;
  friend class TDataSource;
  friend class TDataLink;

  void AddField(TField* field);
  void RemoveField(TField* field);
  void MoveField(TField* field, int index);
  void CreateDynamicFields();
  void BindFields();
  void FreeDynamicFields();
  void SetState(TDataSetState state);
  void DoOpen();
  void DoClose();
  void DoInsert(bool append);
  void CheckActive() const;
  void CheckCanModify() const;
  void CheckBrowseModeOfSelf();
  void CheckBrowseModeOfNested(bool post);
  void NotifyNested();
  void CheckRequiredFields();
  void BeginScroll();
  void EndScroll(TDataEvent event, int distance);
  void CloseQuietly();

  // Used by fields.
  TField::ReadRef RecordForRead(const TField& field) const;
  void BeginFieldWrite(const TField& field);
  void FieldWritten(TField& field);
  void ComputeCalcFields(int index) const;

  // Used by data links.
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void SetReadIndex(int index) { readIndex_ = index; }

  TDataSetState state_ = TDataSetState::Inactive;
  std::vector<TField*> fields_;
  bool dynamicFields_ = false;
  TFieldDefs fieldDefs_;
  std::vector<TDataSource*> dataSources_;
  int disableCount_ = 0;
  bool pendingStateChange_ = false, pendingDataChange_ = false;
  bool bof_ = true, eof_ = true, modified_ = false;
  int readIndex_ = -1;  // a data link reading another row of its window
  std::string filter_;
  bool filtered_ = false;
  TDataSetField* dataSetField_ = nullptr;
  int nestedCount_ = 0;  // datasets attached to this dataset's nested fields
  // Calculated and lookup fields: one record of their own, for the row last computed.
  std::unique_ptr<detail::RowStore> calcStore_;
  std::vector<TField*> calcFields_;
  mutable int calcIndex_ = -2;
  int calcRowIndex_ = -1;       // the row OnCalcFields is computing
  bool calcReadsEdit_ = false;  // ... which is the record being edited
};

}  // namespace db
