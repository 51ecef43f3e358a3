#pragma once
// The sub-grid window: one nested detail dataset of the owning window's data module shown in
// a single grid, maintained while the owner edits the master record. It has no brokers, data
// module or start of its own: it borrows the owner's brokers, converter, edit mode and
// required-field list, and hooks the events of the rows, their master and the grid's data
// source (calling the handlers it found there). A maintenance toggle switches the grid between
// a read-only browse view and row editing; new rows take the master's keys (or placeholders
// while the master is new), the audit values, a line number and mapped fields; a snapshot of
// the rows serves numbering and duplicate checks.
//
// A derived window binds DBGrid to the detail data source in its design; the owner creates
// the window with itself as owner and frees it together with itself.
#include <string>

#include "controls/FDBGrid.h"
#include "forms/BaseCF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/vcl/ExtCtrls.h"

class TfrmSimpleBody : public TfrmBase {
  ORM_CLASS_NO_PROPERTIES(TfrmSimpleBody, TfrmBase)
 public:
  explicit TfrmSimpleBody(core::TComponent* owner);
  ~TfrmSimpleBody() override;

  vcl::TToolButton* btnRedact = nullptr;
  vcl::TMenuItem* miRedact = nullptr;
  vcl::TMenuItem* N1 = nullptr;
  vcl::TPanel* Panel1 = nullptr;
  TFDBGrid* DBGrid = nullptr;

  db::TDataSource* GridSource = nullptr;
  db::TDataSet* RowSet = nullptr;
  // Comma lists of the master's and the rows' key fields, from the server data.
  std::string MasterKeyFields;
  std::string RowKeyFields;
  // "MASTERFIELD->ROWFIELD,..." copied into new rows; set by derived windows.
  std::string KeyMap;
  db::TDataSet* RootMaster = nullptr;
  db::TDataSet* Master = nullptr;
  // A row field numbered automatically; set by derived windows.
  std::string LineNoField;
  db::TClientDataSet* Snapshot = nullptr;
  bool Redact = false;

  // Virtual operations, in slot order after those of the base form.
  // Starts maintenance: a snapshot of the rows, and a first row when there is none; false
  // while a row is being edited.
  virtual bool BeginRedact();
  // Keys, line number and mapped fields of a new row.
  virtual void InitNewRow();
  // Copies the rows into Snapshot; raises "simple body clone error!!" when that fails.
  virtual bool SnapshotRows();
  // Dynamic hooks before a row is posted; RejectRowPost answering true stops the post.
  virtual void BeforeRowPost() {}
  virtual bool RejectRowPost() { return false; }

  void SetRedact(bool on);
  // The master's key values into the current row.
  void CopyMasterKeys();
  // Placeholders in the row's key fields while the master is new, replaced when it is saved.
  void MarkKeysPending();
  void CopyMappedFields();
  // The master's keys into every row, in the order of FLAG; a row that cannot be posted is
  // cancelled and the walk goes on.
  void CopyKeysToRows();
  // Whether another row of Snapshot has the current row's values of the "+"-separated fields.
  bool IsDuplicateRow(db::TField* field, const std::string& fieldNames);

  // Overrides.
  void ConnectDataModule() override;
  void InitSettings() override;
  void UpdateActions() override;
  // Appends a row under a master that has its keys; "E" / "1000063" and the silent abort
  // when one is missing.
  bool AddRecord(bool reset = true) override;
  bool EditRecord() override { return true; }
  bool DeleteRecord(bool ask) override;
  bool SaveRecord() override;
  bool CancelEdit(bool ask) override;
  bool CheckRequired(db::TDataSet* dataSet) override;
  void GetHelpTopic(const std::string& base, std::string& topic) override;

  // Published handlers.
  void FormCreate(core::TObject* sender) override;
  void FormShow(core::TObject* sender) override;
  void FormActivate(core::TObject* sender) override;
  void FormCloseQuery(core::TObject* sender, bool& canClose) override;
  void FormClose(core::TObject* sender, vcl::TCloseAction& action) override;
  void FormDestroy(core::TObject* sender) override;
  void FormKeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift) override;
  void miOKClick(core::TObject* sender);
  void miCancelClick(core::TObject* sender);
  void miFirstClick(core::TObject* sender);
  void miPriorClick(core::TObject* sender);
  void miNextClick(core::TObject* sender);
  void miLastClick(core::TObject* sender);
  void btnRedactClick(core::TObject* sender);
  void miRedactClick(core::TObject* sender);
  void DBGridKeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  virtual void DBGridDblClick(core::TObject* sender);
  void DBGridCalcTitleAttributes(core::TObject* sender, const std::string& fieldName,
                                 vcl::TFont& font, vcl::TBrush& brush, vcl::TAlignment& alignment);
  void DBGridCalcCellColors(core::TObject* sender, db::TField* field, vcl::TGridDrawState state,
                            bool highlight, int recNo, vcl::TFont& font, vcl::TBrush& brush);
  void SimpleBodyCustomDlg(core::TObject* sender);

 private:
  // The handlers found on the hooked events, called from the replacements and put back when
  // the window goes.
  struct THookedEvents {
    core::Weak<db::TDataSet> master, rows;
    core::Weak<db::TDataSource> source;
    db::TDataSetNotifyEvent masterAfterOpen, masterNewRecord;
    db::TDataSetNotifyEvent rowsBeforePost, rowsAfterPost, rowsAfterDelete, rowsNewRecord;
    core::TNotifyEvent sourceStateChange;
  };
  void HookEvents();
  void UnhookEvents();
  void RowsNewRecord(db::TDataSet* dataSet);
  void RowsBeforePost(db::TDataSet* dataSet);
  void RowsChanged(db::TDataSet* dataSet, const db::TDataSetNotifyEvent& previous);
  void GridSourceStateChange(core::TObject* sender);
  void BuildCaption();
  void StampNewRow();
  void NumberNewRow();
  void SetGridEditable(bool editable);
  void SetDateEditorExits();
  bool RowsEditing() const;
  bool MasterEditing() const;
  bool MastersEditing() const;

  THookedEvents hooked_;
};
