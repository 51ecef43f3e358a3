#pragma once
// The window for one table: a head page control whose first pages hold the data-entry
// controls of the current record and whose last page, tbsBrowse, holds a read-only grid of
// every fetched record. It saves (OK), cancels and prints, opens and closes head pages by the
// user's rights, moves across pages with the keyboard, queries through the query window,
// runs the host's start mode, exports the rows, colours and sorts the browse grid by its
// titles, knows which records have attachments, and opens a linked program from a grid cell
// by the link rules of the server (table ADMMR).
//
// Rights: head page n (1 to 14) is refused while rights bit 15 + n is set; page i (0 to 14)
// is enabled in edit and add mode while bit i is set.
#include <memory>
#include <string>
#include <vector>

#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "data/SingleCD.h"
#include "forms/BaseCF.h"
#include "platform/vcl/ExtCtrls.h"

// The condition a link rule hands to the program it opens.
namespace linkrule {

// One rule row of ADMMR, its texts trimmed: the source fields A (MR004) and B (MR005), the
// program (MR006), the target fields X (MR007) and Y (MR008) and the separator (MR009).
struct TLinkRule {
  std::string sourceA, sourceB, program, targetX, targetY, separator;
};

// The condition on the target fields for the source values VA and VB; false (nothing to
// open) when the values the rule needs are empty. Every value is a quoted literal with its
// quotes doubled. SqlType 0 joins columns with the server's plus operator and cuts them with
// its substring function; 1 joins them with "||".
bool BuildCondition(const TLinkRule& rule, const std::string& valueA, const std::string& valueB,
                    int sqlType, std::string& condition);

}  // namespace linkrule

class TfrmSingle : public TfrmBase {
  ORM_CLASS_NO_PROPERTIES(TfrmSingle, TfrmBase)
 public:
  explicit TfrmSingle(core::TComponent* owner);
  ~TfrmSingle() override;

  // Design.
  vcl::TToolButton* btnOK = nullptr;
  vcl::TToolButton* btnCancel = nullptr;
  vcl::TPanel* pnlHead = nullptr;
  TExtPageControl* pgHead = nullptr;
  vcl::TTabSheet* tbsHead1 = nullptr;
  vcl::TTabSheet* tbsBrowse = nullptr;
  TFDBGrid* gdHead = nullptr;
  vcl::TMenuItem* miPrint = nullptr;
  vcl::TMenuItem* N1 = nullptr;
  vcl::TMenuItem* miOK = nullptr;
  vcl::TMenuItem* miCancel = nullptr;
  vcl::TMenuItem* miExport = nullptr;
  vcl::TMenuItem* miTable2Excel = nullptr;
  vcl::TMenuItem* miTable2Excel2 = nullptr;
  vcl::TPopupMenu* popOpenF2Window = nullptr;
  vcl::TMenuItem* miOpenF2Window = nullptr;
  vcl::TMenuItem* miOpenF3Window = nullptr;
  vcl::TMenuItem* miOpenF4Window = nullptr;
  vcl::TImageList* SortMapList = nullptr;

  // Attachments can be shown; the master-detail windows switch it on.
  bool AttachmentsOffered = false;
  // The key strings of the records that have attachments, sorted.
  std::unique_ptr<vcl::TStringList> AttachmentKeys;
  // The document number the server assigned at the last save.
  std::string AssignedNumber;
  // The controls that take the focus after EditRecord and AddRecord; set by module windows.
  vcl::TWinControl* EditFocusControl = nullptr;
  vcl::TWinControl* AddFocusControl = nullptr;
  // The last control (in tab order) of the last head page; Enter on it saves.
  vcl::TWinControl* LastHeadControl = nullptr;
  // The names of the last control of each head page; Enter on one goes to the next page.
  std::unique_ptr<vcl::TStringList> PageEndControls;
  vcl::TTabSheet* PreviousPage = nullptr;
  bool TitleSortEnabled = false;

  // Virtual operations, in the order descendants rely on.
  // The page rules after a change of page; also the page control's change handler.
  virtual void pgHeadChange(core::TObject* sender);
  // The field of cdsMain when `table` is the server's head table, else null.
  virtual db::TField* FindTableField(const std::string& table, const std::string& fieldName);
  virtual void ShowAttachments();
  virtual bool HasAttachment();
  virtual void LoadAttachmentKeys();
  // Outside the 936 code page, the editable combo boxes over cdsMain become required.
  virtual void CollectComboFields();
  // Opens for one add (or edit) with the host's values; the window closes after the save.
  virtual void AddWithValues(const core::Variant& values);
  virtual void EditWithValues(const core::Variant& values);
  // Opens the program that a link rule names for the grid's selected field.
  virtual void OpenLinkedProgram(vcl::TwwDBGrid* grid, db::TDataSet* dataSet);
  // Dynamic operation: the next document number of the main table for the current keys and
  // today; "unknown" (after message "E" / "000033") when it cannot be had.
  virtual void GetNextNumber(std::string& number);

  // Overrides.
  void LoadLanguageTexts() override;
  void InitSettings() override;
  void ConnectDataModule() override;
  void PrepareForm() override;
  void DoStartAction() override;
  void UpdateActions() override;
  void ShowState(uint8_t kind) override;
  // A reset clears the values kept from the last new record.
  bool AddRecord(bool reset = true) override;
  bool EditRecord() override;
  bool QueryRecords() override;
  bool SaveRecord() override;
  bool CheckRequired(db::TDataSet* dataSet) override;
  void OpenQuery(db::TClientDataSet* dataSet, const std::string& where,
                 const std::string& order) override;
  std::string FormAssignedNumber() const override { return AssignedNumber; }
  bool FormTitleSortEnabled() const override { return TitleSortEnabled; }

  // The data module as a single-table data module (null without one).
  TdmSingle* SingleModule() const;
  // The key string of the current record: the MasterKeys values joined with "||".
  std::string CurrentKeyString();

  // Published handlers.
  void FormCreate(core::TObject* sender) override;
  void FormDestroy(core::TObject* sender) override;
  void FormClose(core::TObject* sender, vcl::TCloseAction& action) override;
  void FormKeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift) override;
  void FormKeyPress(core::TObject* sender, vcl::TKeyChar& key) override;
  void FormResize(core::TObject* sender) override;
  void pgHeadChanging(core::TObject* sender, bool& allowChange);
  void gdHeadDblClick(core::TObject* sender);
  void gdHeadCalcTitleAttributes(core::TObject* sender, const std::string& fieldName,
                                 vcl::TFont& font, vcl::TBrush& brush, vcl::TAlignment& alignment);
  void gdHeadCalcCellColors(core::TObject* sender, db::TField* field, vcl::TGridDrawState state,
                            bool highlight, int recordNumber, vcl::TFont& font, vcl::TBrush& brush);
  void gdHeadTitleButtonClick(core::TObject* sender, const std::string& fieldName);
  void gdHeadCalcTitleImage(core::TObject* sender, db::TField* field,
                            vcl::TTitleImageAttributes& attributes);
  void miOKClick(core::TObject* sender);
  void miCancelClick(core::TObject* sender);
  void miPrintClick(core::TObject* sender);
  void miTable2ExcelClick(core::TObject* sender);
  void miTable2Excel2Click(core::TObject* sender);

 private:
  void Design();
  db::TClientDataSet* MainDataSet() const;
  bool MainEditing() const;
  // The head pages: every page but the last (browse) one.
  int HeadPageCount() const;
  void ShowFirstPage();
  void RestorePreviousPage();
  void FocusIfPossible(vcl::TWinControl* control);
  // Gives up a title sort: the rows take the order of the last query again.
  void RestoreDefaultOrder();
  // Enables the tool buttons and bitmap buttons placed directly on `parent`.
  static void EnableButtonsOn(vcl::TWinControl* parent, bool enable);
  void CreateQueryWindow();
  // The selected link rule row of the rows read from ADMMR, or false.
  bool ChooseLinkRule(const core::Variant& rows, db::TDataSet* dataSet, core::Variant& row);
};
