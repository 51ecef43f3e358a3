#pragma once
// The window for a document of one head record and many lines: the head is edited on the
// head pages as in the single-table window, the lines in the grid gdBody1 below it. It saves
// head and lines in one server call after posting the lines and copying the head's mapped
// values (and, for a new document, the head keys) into every line; it refreshes the document list
// from the current document on; it paints, sorts and guards the line grid; and it carries the slots
// of the document status actions (confirm, unconfirm, void), of the approval workflow and of
// copying a document from another one, which the settings below keep switched off until a
// derived window assigns them.
//
// The data module is a master-detail data module: head cdsMain, lines cdsBody1 (dsBody1).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "data/DoubleCD.h"
#include "forms/SingleCF.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"

class TKeltConfirmDateForm;

// A setting that names a field of a dataset: it keeps the dataset and the field's name, as a
// dataset without persistent fields gets new fields whenever it is opened. Assigned a field;
// reads as that dataset's field of the name, or null.
class TFieldReference {
 public:
  TFieldReference() = default;
  // Implicit, so that a setting is assigned a field as it is read as one.
  TFieldReference(db::TField* field)
      : dataSet_(field ? field->DataSet() : nullptr), name_(field ? field->FieldName() : "") {}
  db::TField* Get() const { return dataSet_ ? dataSet_->FindField(name_) : nullptr; }
  db::TField* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  db::TDataSet* dataSet_ = nullptr;
  std::string name_;
};

class TfrmDouble : public TfrmSingle {
  ORM_CLASS_NO_PROPERTIES(TfrmDouble, TfrmSingle)
 public:
  explicit TfrmDouble(core::TComponent* owner);
  ~TfrmDouble() override;

  // Design.
  vcl::TPanel* pnlFoot = nullptr;
  TExtPageControl* pgBody = nullptr;
  vcl::TTabSheet* tbsBody1 = nullptr;
  TFDBGrid* gdBody1 = nullptr;
  vcl::TImage* ImgConfirm = nullptr;
  vcl::TToolButton* btnConfirm = nullptr;
  vcl::TToolButton* btnUnConfirm = nullptr;
  vcl::TToolButton* btnInvalid = nullptr;
  vcl::TToolButton* btnFlow = nullptr;
  vcl::TToolButton* btnAttach = nullptr;
  vcl::TToolButton* btnSepSagrin = nullptr;
  vcl::TToolButton* btnSagrin = nullptr;
  vcl::TMenuItem* N2 = nullptr;
  vcl::TMenuItem* miConfirm = nullptr;
  vcl::TMenuItem* miUnConfirm = nullptr;
  vcl::TMenuItem* miInvalid = nullptr;
  vcl::TPopupMenu* DropDownPopupMenu = nullptr;
  vcl::TMenuItem* KeltPager = nullptr;
  vcl::TMenuItem* Attach = nullptr;
  vcl::TMenuItem* mnuCopy = nullptr;
  vcl::TPopupMenu* popSagrin = nullptr;
  vcl::TMenuItem* miGoConfirm = nullptr;
  vcl::TMenuItem* miGoUnConfirm = nullptr;
  vcl::TMenuItem* miGoInvalid = nullptr;
  vcl::TMenuItem* miSeprator = nullptr;
  vcl::TMenuItem* miViewSagrin = nullptr;

  // Settings; a derived window assigns them in InitSettings or PrepareForm.
  // 1: a new document is confirmed right after its save, without a question, when the user
  // may confirm.
  uint8_t AfterAddConfirm = 2;
  // The closing-date guard: documents dated on or before CloseDate cannot be edited,
  // deleted or saved.
  bool CloseDateCheck = false;
  core::TDateTime CloseDate{};
  // Head fields of the status letter and the confirm date.
  std::string StatusFieldName;
  std::string ConfirmDateFieldName;
  // "Y", "U" or "V" in this head field locks the document against edit and delete.
  TFieldReference LockField;
  // 1: a new document is printed right after its save.
  uint8_t PrintAfterAdd = 0;
  // The line field that takes the head's status when a document is voided or restored.
  std::string LineStatusFieldName;
  // Comma list of up to five line fields shown in status-bar panel 1.
  std::string StatusBarLineFields;
  // The workflow button may be offered; the head field of the workflow state; an extra
  // text sent with a workflow job.
  bool FlowAllowed = false;
  TFieldReference FlowStateField;
  TFieldReference FlowSubjectField;

  // Run-time state.
  // The height of pgHead at creation: the upper bound of Ctrl+Page Down, given back on add.
  int HeadPageHeight = 0;
  // 0 restore, 1 void, 2 unconfirm, 3 confirm.
  uint8_t LastStatusAction = 0;
  // Per entry of StatusBarLineFields: the line field (by name, as the lines get new fields
  // whenever they are opened), or the window's editor bound to it.
  struct TStatusBarSource {
    std::string fieldName;
    vcl::TControl* control = nullptr;
  };
  std::array<TStatusBarSource, 5> StatusBarSources{};
  // Created on the first confirm with a question, owned by the window.
  TKeltConfirmDateForm* ConfirmDateDialog = nullptr;
  // The workflow rule code found for the last status action; "N" at start.
  std::string PendingFlowCode = "N";
  // A click on a line column title sorts the lines.
  bool LineSortEnabled = true;
  // The workflow rules of the program: document kinds, and their rule rows.
  std::unique_ptr<vcl::TStringList> FlowRuleKeys;
  std::unique_ptr<vcl::TStringList> FlowRuleRows;
  // The stamps: confirmed, void, open for confirm and unconfirm.
  std::unique_ptr<vcl::TBitmap> ConfirmPicture, InvalidPicture, NoGoodPicture;

  // Virtual operations, in the order descendants rely on.
  virtual void LoadFlowRules();
  virtual void CopyDocument();
  // Confirm (3), unconfirm (2), void (1) or restore (0); true on success.
  virtual bool ChangeDocStatus(uint8_t action, bool ask);
  virtual void AfterReadCopyHead() {}
  virtual void AfterCopyHead() {}
  virtual void BeforePostCopyLine() {}
  virtual void AfterStatusTxnDone(uint8_t, const core::Variant&, const core::Variant&) {}
  virtual void AfterStatusTxnFailed(uint8_t, const core::Variant&, const core::Variant&) {}
  virtual bool RunStatusTxn(core::Variant& params, core::Variant& result, bool ask);
  virtual bool ExecStatusTxn(core::Variant& params, core::Variant& result, bool ask);
  // [ProgID, server] of the transaction manager.
  virtual void GetTxnTarget(core::Variant& target);
  virtual bool CheckConfirmDate(const std::string&) { return true; }
  virtual bool BuildStatusTxnParams(uint8_t action, bool ask, core::Variant& target,
                                    core::Variant& params);
  // Whether the workflow job asks for urgency and contact person.
  virtual bool AskFlowInfo();
  // The print request: header [user, company, print program, window handle] and keys
  // [false, head key values].
  virtual bool BuildPrintParams(core::Variant& header, core::Variant& keys);
  virtual bool CanChangeStatus(uint8_t) { return true; }
  // Nothing calls it.
  virtual void ReservedHook() {}
  // The value a copied document takes for a head field and a line field.
  virtual void GetCopyHeadValue(db::TField* field, core::Variant& value);
  virtual void GetCopyLineValue(db::TField* field, core::Variant& value);
  virtual void GetTxnProgID(std::string& progID) { progID = "TransManager.TxnManager"; }
  virtual void GetTxnServer(std::string& server);
  virtual void UpdateFlowButtons();
  // Dynamic operations.
  // The copy dialog: true with the head values, line values and line extras when it
  // closed with OK.
  virtual bool RunCopyDialog(core::TComponent* owner, db::TDataSet* headDataSet, int kind,
                             core::Variant& extras, core::Variant& lines, core::Variant& head,
                             const std::string& keyFields, db::TDataSource* headDataSource);
  // The texts of the status-bar sources of the current line, in status-bar panel 1.
  void ShowKeyInStatus() override;
  // Puts the stamp onto the head panel, 5 pixels from its top and right edges.
  virtual void PlaceConfirmImage();
  virtual void ApplyCopyLineExtra(const core::Variant&) {}
  virtual void ReadCopyLineExtra(core::Variant&) {}
  // Reads the document the key texts name: its head values, line extras and line values;
  // then starts a new document. False when there is no such document or the window is
  // already adding one.
  bool ReadCopySource(const core::Variant& sourceKeys, core::Variant& head, core::Variant& extras,
                      core::Variant& lines);

  // Overrides.
  void LoadLanguageTexts() override;
  void InitSettings() override;
  void PrepareForm() override;
  void UpdateActions() override;
  bool AddRecord(bool reset = true) override;
  bool EditRecord() override;
  bool DeleteRecord(bool ask) override;
  bool QueryRecords() override;
  // The base print, then the print request through the work manager.
  bool PrintRecords() override;
  bool SaveRecord() override;
  bool CancelEdit(bool ask) override;
  // Reloads the document list from the current document onwards.
  void RunQBEQuery() override;
  void ApplyRights() override;
  bool CheckRequired(db::TDataSet* dataSet) override;
  void ShowState(uint8_t kind) override;
  void pgHeadChange(core::TObject* sender) override;
  db::TField* FindTableField(const std::string& table, const std::string& fieldName) override;
  void CollectComboFields() override;
  void OpenQuery(db::TClientDataSet* dataSet, const std::string& where,
                 const std::string& order) override;
  bool FormLineSortEnabled() const override { return LineSortEnabled; }
  vcl::TwwDBGrid* FormLineGrid() const override { return gdBody1; }

  // The data module as a master-detail data module (null without one).
  TdmDouble* DoubleModule() const;
  // The document is locked: LockField holds "Y", "U" or "V".
  bool DocumentLocked() const;
  // Passes when the guard is off, CloseDate is not set, the head has no date field, or the
  // document is dated after CloseDate.
  bool CloseDateAllows();
  // For every line, the mapped head values go into the line (posted when changed); the
  // current line stays current, also on failure.
  void ApplyKeyMapToLines();
  // The status display: stamp and status buttons by the head's status letter.
  void ShowDocStatus();
  // Whether the workflow rules want a sign-off for the action, and sending for one.
  bool NeedsSignOff(uint8_t action);
  void SendToFlow(bool interactive, uint8_t action, bool showMessages);
  // The condition that reloads the document list from the current document onwards (with
  // the query window's condition); empty without a head record.
  std::string RefreshCondition();

  // Published handlers.
  void FormCreate(core::TObject* sender) override;
  void FormDestroy(core::TObject* sender) override;
  void FormShow(core::TObject* sender) override;
  void FormKeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift) override;
  void FormKeyPress(core::TObject* sender, vcl::TKeyChar& key) override;
  void gdHeadDblClick(core::TObject* sender);
  void pgBodyEnter(core::TObject*) {}
  void gdBody1ColEnter(core::TObject*) {}
  void gdBody1Enter(core::TObject* sender);
  void gdBody1KeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void gdBody1DblClick(core::TObject* sender);
  void gdBody1CalcCellColors(core::TObject* sender, db::TField* field, vcl::TGridDrawState state,
                             bool highlight, int recordNumber, vcl::TFont& font,
                             vcl::TBrush& brush);
  void gdBody1CalcTitleAttributes(core::TObject* sender, const std::string& fieldName,
                                  vcl::TFont& font, vcl::TBrush& brush, vcl::TAlignment& alignment);
  void gdBody1CalcTitleImage(core::TObject* sender, db::TField* field,
                             vcl::TTitleImageAttributes& attributes);
  void gdBody1TitleButtonClick(core::TObject* sender, const std::string& fieldName);
  // The button of an in-grid lookup editor: F2 while the head is edited, else no key.
  void BodyCustomDlg(core::TObject* sender);
  void miOpenF2WindowClick(core::TObject* sender);
  void miOpenF3WindowClick(core::TObject* sender);
  void miOpenF4WindowClick(core::TObject* sender);
  void miConfirmClick(core::TObject* sender);
  void miUnConfirmClick(core::TObject* sender);
  void miInvalidClick(core::TObject* sender);
  void btnSagrinClick(core::TObject* sender);
  void miGoConfirmClick(core::TObject* sender);
  void miGoUnConfirmClick(core::TObject* sender);
  void miGoInvalidClick(core::TObject* sender);
  void miViewSagrinClick(core::TObject* sender);
  void SagrinClick(core::TObject*) {}
  void mnuCopyClick(core::TObject* sender);
  void btnReFreshClick(core::TObject* sender);
  void btnAttachClick(core::TObject* sender);
  void AttachClick(core::TObject*) {}
  void KeltPagerClick(core::TObject* sender);
  void pnlHeadResize(core::TObject* sender);

 private:
  // Status actions: void or restore written and saved here; confirm or unconfirm through
  // the transaction manager; its answer shown (a refusal of kind "E" aborts silently).
  bool WriteVoidStatus(uint8_t action);
  bool TransactStatus(uint8_t action, bool ask);
  void ShowStatusTxnResult(bool done, const core::Variant& result);
  // One call ("DoIt2" or "DoCheck") on a transaction manager of its own; fills the result.
  bool CallTransManager(const std::string& call, const core::Variant& params,
                        const core::Variant& target, core::Variant& result);
  // Workflow: the head keys joined with "||" (the assigned number for the automatic key
  // while adding), whether a job of the document waits, the field list a job sends (its
  // table of names and values becomes ResultValue), the urgency and contact dialog.
  std::string JoinedHeadKeys();
  bool JobQueued();
  std::string SignOffFields(const core::Variant& rows);
  bool AskSignOffInfo(core::Variant& info);
  void Design();
  db::TClientDataSet* Lines() const;
  bool HeadEditing() const;
  bool LinesEditing() const;
  // Activates the line page, runs the page change and gives the line grid the focus.
  void EnterLines();
  void ShowAttachmentImage();
  // The line grid's key options with inserting (and deleting) rows allowed or not.
  void AllowLineInsert(bool allow);
  void ForbidLineChanges();
  // Refreshes the copy of the lines; raises "Copy Body Clone Error!!" when it fails.
  void RefreshLineClone();
  void RestoreDefaultLineOrder();
  // The pop-up lookup items: the message to the window with the pop-up's control.
  void SendLookupMessage(uint32_t message);
  void ResolveStatusBarSources();
  // The save steps after the head post; the result of the server call.
  bool SaveDocument(bool autoNumbered, const std::string& numberBefore);
  void AfterDocumentSaved(bool autoNumbered, const std::string& numberBefore);
};
