#pragma once
// The browse/edit window over the main dataset cdsMain of its data module: main menu, tool
// bar and status bar, the three-state edit cycle (browse, edit, add) that later windows
// override, command permissions from the rights set (with record-level rights by creator and
// group), field protection by rights, the close question, the required-field check, document
// viewing, and saving and restoring grid views. Saving itself is left to the windows that
// derive from it.
//
// Field lists ("cdsMain:TA001,TA002;cdsBody1:TB003") name data-module datasets and their
// fields; both are compared without regard to case.
#include <cstdint>
#include <functional>
#include <string>

#include "data/BaseCD.h"
#include "forms/KeltQBE.h"
#include "forms/RadicalCF.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"

// Kinds of ShowState.
enum TShowStateKind : uint8_t { ssBrowse = 1, ssEdit = 2, ssInsert = 3 };
// Values of EditMode.
enum TEditModeValue : uint8_t { emBrowse = 0, emEdit = 1, emAdd = 2 };

class TfrmBase : public TfrmRadical {
  ORM_CLASS_NO_PROPERTIES(TfrmBase, TfrmRadical)
 public:
  explicit TfrmBase(core::TComponent* owner);

  // Design.
  vcl::TStatusBar* Status = nullptr;
  vcl::TToolBar* ToolBar1 = nullptr;
  vcl::TToolButton* btnAdd = nullptr;
  vcl::TToolButton* btnQuery = nullptr;
  vcl::TToolButton* btnEdit = nullptr;
  vcl::TToolButton* btnDelete = nullptr;
  vcl::TToolButton* btnPrint = nullptr;
  vcl::TToolButton* ToolButton1 = nullptr;
  vcl::TToolButton* btnFirst = nullptr;
  vcl::TToolButton* btnPrior = nullptr;
  vcl::TToolButton* btnNext = nullptr;
  vcl::TToolButton* btnLast = nullptr;
  vcl::TToolButton* btnReFresh = nullptr;
  vcl::TToolButton* ToolButton6 = nullptr;
  vcl::TImageList* ImageList1 = nullptr;
  vcl::TMainMenu* MainMenu = nullptr;
  vcl::TMenuItem* MenuItem1 = nullptr;
  vcl::TMenuItem* miAdd = nullptr;
  vcl::TMenuItem* miQuery = nullptr;
  vcl::TMenuItem* miEdit = nullptr;
  vcl::TMenuItem* miDelete = nullptr;
  vcl::TMenuItem* miViewItem = nullptr;
  vcl::TMenuItem* miFirst = nullptr;
  vcl::TMenuItem* miPrior = nullptr;
  vcl::TMenuItem* miNext = nullptr;
  vcl::TMenuItem* miLast = nullptr;
  vcl::TMenuItem* N9 = nullptr;
  vcl::TMenuItem* NG = nullptr;
  vcl::TMenuItem* MenuItem11 = nullptr;
  vcl::TMenuItem* miToolBar = nullptr;
  vcl::TMenuItem* miManager = nullptr;
  vcl::TMenuItem* MenuItem16 = nullptr;
  vcl::TMenuItem* miExit = nullptr;

  std::string RequiredFields;
  std::string FieldGroupB;
  std::string FieldGroupA;
  std::string FieldGroupC;
  std::string FieldGroupD;
  uint8_t EditMode = emBrowse;
  bool CloseAfterSave = false;
  std::string ViewItemField;  // dataset name ":" field name
  bool ViewFromItemMaster = true;
  bool SaveFailed = false;
  // The query window, created by the windows that query; freed on close when owned here.
  TQBEForm* QBEForm = nullptr;
  bool CanAdd = false, CanQuery = false, CanEdit = false, CanDelete = false;
  bool CanConfirm = false, CanUnconfirm = false, CanPrint = false;
  bool GroupAFull = false, GroupAReadOnly = false, GroupBFull = false, GroupBReadOnly = false;
  bool ReservedRight43 = false, ReservedRight44 = false;
  bool CanVoid = false;

  // Virtual operations, in the order descendants rely on.
  // Starts adding a record; `reset` is for the windows that keep values between records
  // (ignored here). False without a data module.
  virtual bool AddRecord(bool reset = true);
  virtual bool EditRecord();
  virtual bool DeleteRecord(bool ask);
  virtual bool QueryRecords() { return true; }
  virtual bool PrintRecords() { return true; }
  virtual bool SaveRecord() = 0;
  virtual bool CancelEdit(bool ask);
  virtual bool CloseForm();
  virtual bool ViewDocument();
  virtual void ApplyRights();
  virtual void RunQBEQuery();
  virtual bool KeepFailedEdit() { return false; }
  bool CheckRequired(db::TDataSet* dataSet) override;
  virtual void ShowState(uint8_t kind);
  void ApplyRecordRights(db::TDataSet* dataSet) override;
  virtual void SaveGridViews();
  virtual void LoadGridViews();
  // Dynamic operations.
  // Reopens the dataset on the server over the condition and order ("All": every row).
  virtual void OpenQuery(db::TClientDataSet* dataSet, const std::string& where,
                         const std::string& order);
  void GetHelpTopic(const std::string& base, std::string& topic) override;

  // Sets EditMode and shows it.
  void SetEditMode(uint8_t mode);
  // "ReadOnly": the fields become read-only and their controls lose the tab stop; "Disabled":
  // the fields are hidden and their controls unbound and disabled. Both paint the controls
  // in the window's colour.
  void ProtectFields(const std::string& fieldList, const std::string& how);
  // Adds the fields of each entry to the entry of RequiredFields for the same dataset, or
  // appends the entry.
  void MergeRequiredFields(const std::string& fieldList);
  uint8_t FormEditMode() const override { return EditMode; }
  // The data module as a base data module (null without one).
  TdmBase* BaseModule() const;

  // Overrides of the radical form.
  void LoadLanguageTexts() override;
  void InitSettings() override;
  void ConnectDataModule() override;
  void PrepareForm() override;
  void UpdateActions() override;

  // Published handlers.
  void FormCreate(core::TObject* sender) override;
  virtual void FormCloseQuery(core::TObject* sender, bool& canClose);
  void FormKeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift) override;
  virtual void FormActivate(core::TObject* sender);
  void FormClose(core::TObject* sender, vcl::TCloseAction& action) override;
  void miAddClick(core::TObject* sender);
  void miQueryClick(core::TObject* sender);
  void miEditClick(core::TObject* sender);
  void miDeleteClick(core::TObject* sender);
  void miViewItemClick(core::TObject* sender);
  void miFirstClick(core::TObject* sender);
  void miPriorClick(core::TObject* sender);
  void miNextClick(core::TObject* sender);
  void miLastClick(core::TObject* sender);
  void NGClick(core::TObject* sender);
  void miToolBarClick(core::TObject* sender);
  void miManagerClick(core::TObject* sender);
  void miExitClick(core::TObject* sender);
  // Clears a date field whose editor was left holding nothing but date separators.
  void DateFieldDBComboDlgExit(core::TObject* sender);

 private:
  void Design();
  db::TClientDataSet* MainDataSet() const;
  void ProtectGroups();
  void PadBlankHints();
  void ForEachDataSet(const std::function<void(db::TDataSet*)>& action);
  std::string GridViewName();
};
