#pragma once
// Dataset routines the forms and data modules share: deleting a record with its nested lines,
// opening over a query condition, paging, the required-field and duplicate-key checks, working
// copies of a dataset, switching a dataset's handlers off around bulk work, and the module's
// environment. None keeps state.
#include <string>

#include "platform/core/Component.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"

// Deletes the current record after every line of the datasets nested in it; with `nested`,
// deletes every record of the dataset from the last one back, each after its own lines.
// Controls are disabled meanwhile. True.
bool DeleteWithLines(db::TDataSet* dataSet, bool nested);
// Reopens the dataset over a query: [Where, Order] goes to the provider ("All" as the
// condition asks for every row). A failure is written to the error log and leaves the dataset
// closed.
void OpenWithCondition(db::TClientDataSet* dataSet, const std::string& where,
                       const std::string& order);
// On the last fetched row: fetches the next packet; elsewhere: goes to the last fetched row.
void FetchNextOrLast(db::TClientDataSet* dataSet);
// In the part of `lists` ("cdsMain:TA001,TA002;cdsBody1:TB003") for this dataset, the first
// field that exists, can be modified, is visible, is a data field and has a blank text.
bool FindEmptyField(db::TDataSet* dataSet, const std::string& lists, db::TField*& field);
// Whether another row of `rows` carries the key of the current record of the field's
// dataset. The key fields are separated by "+" (the field alone when `keyNames` is empty);
// rows are told apart by record number, so `rows` is a copy of the field's dataset.
bool IsDuplicateKey(db::TDataSet* rows, db::TField* field, const std::string& keyNames);
// The fields a working copy has and takes: data fields that are not nested datasets.
bool IsCopiedField(const db::TField& field);
// Gives `target` (created, owned by `owner`, when null) the data fields of `source` without
// the nested-dataset fields, and opens it empty. False on any error; a target created here
// is then freed again.
bool CopyStructure(core::TComponent* owner, db::TDataSet* source, db::TClientDataSet*& target);
// Makes `target` hold a copy of the rows of `source` (data fields as text, by name) with the
// handlers of `dataSource` and its dataset switched off; the source's current row stays
// current. True when both datasets exist and the source is open.
bool CopyRows(db::TDataSet* source, db::TClientDataSet* target, db::TDataSource* dataSource);

// A dataset's handlers AfterEdit, AfterInsert, AfterOpen, AfterPost, BeforeEdit, BeforeInsert,
// BeforeOpen, BeforePost, BeforeScroll and AfterScroll, in this order.
struct TSavedDataSetEvents {
  db::TDataSetNotifyEvent events[10];
};
// Stores the handlers in `saved` and clears them; RestoreDataSetEvents puts them back.
void SuspendDataSetEvents(db::TDataSet* dataSet, TSavedDataSetEvents& saved);
void RestoreDataSetEvents(db::TDataSet* dataSet, const TSavedDataSetEvents& saved);

// The same for a data source: its dataset's handlers, then its own data-change and
// state-change handlers.
struct TSavedDataEvents {
  TSavedDataSetEvents dataSet;
  decltype(db::TDataSource::OnDataChange) onDataChange;
  core::TNotifyEvent onStateChange;
};
TSavedDataEvents SuspendDataEvents(db::TDataSource* dataSource);
void RestoreDataEvents(db::TDataSource* dataSource, const TSavedDataEvents& saved);

// Controls stop following a dataset for the lifetime of the guard.
class TControlsDisabled {
 public:
  explicit TControlsDisabled(db::TDataSet* dataSet) : dataSet_(dataSet) {
    dataSet_->DisableControls();
  }
  ~TControlsDisabled() { dataSet_->EnableControls(); }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

 private:
  db::TDataSet* dataSet_;
};

// Switches a data source's handlers off for its lifetime.
class TDataEventsSuspension {
 public:
  explicit TDataEventsSuspension(db::TDataSource* dataSource)
      : dataSource_(dataSource), saved_(SuspendDataEvents(dataSource)) {}
  ~TDataEventsSuspension() { RestoreDataEvents(dataSource_, saved_); }
  TDataEventsSuspension(const TDataEventsSuspension&) = delete;
  TDataEventsSuspension& operator=(const TDataEventsSuspension&) = delete;

 private:
  db::TDataSource* dataSource_;
  TSavedDataEvents saved_;
};

// Whether the module runs inside the host: its own file name ends in ".dll" (any case).
bool IsLibrary();
// Asks the shell to show the file's properties.
void ShowFileProperties(const std::string& fileName);
