#pragma once
// TQBEForm: the modal window in which the user states which documents a form loads. It
// produces SQL text, not data: a condition (on the key fields, or free conditions on any field
// joined with AND/OR, optionally on the lines of a master-detail document) and a sort list,
// which the owning form hands to the application server with its query, and a row limit.
//
// Typed values reach the condition only as quoted literals with their quotes doubled, and the
// values of numeric fields only as numbers: the key filter refuses other characters as they
// are typed, and the value is checked again when the condition is built. The condition memos
// may also be edited by hand; their text is used unchanged.
#include <string>
#include <vector>

#include "controls/ChkList.h"
#include "controls/ExtPage.h"
#include "forms/KeltForm.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBClientDataSet.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

class TBrokers;

// The number of key rows of the first page.
inline constexpr int kQBEKeyRows = 8;

// The condition texts the window builds, apart from the window so that they can be checked
// (and fuzzed) alone.
namespace qbe {

// Whether the text reads as a number as the numeric key filter lets it be typed: an optional
// "-", digits with at most one ".", at least one digit; blanks around it are ignored.
bool IsNumberText(const std::string& text);
// The value as it enters a condition: a number as it stands (trimmed), any other value with
// "%" appended for "like" and then quoted. False (and `literal` untouched) when a numeric
// field's value is not a number.
bool ValueLiteral(const std::string& value, const std::string& op, bool numeric,
                  std::string& literal);
// One condition of the advanced and line pages: "(table.field op value)", the table and its
// "." left out when the table name is blank. False when the value does not fit the field.
bool FieldCondition(const std::string& table, const std::string& field, const std::string& op,
                    const std::string& value, bool numeric, std::string& condition);
// The key list as the key page reads it: upper-cased, " ASC" and " DESC" removed, no blanks.
std::string CleanKeyList(const std::string& keyFields);
// The sort list of the sort entries ("TA001 label" checked: ascending, unchecked: descending).
struct TSortEntry {
  std::string text;
  bool ascending = false;
};
std::string SortList(const std::vector<TSortEntry>& entries);

}  // namespace qbe

class TQBEForm : public TKeltForm {
  ORM_CLASS_NO_PROPERTIES(TQBEForm, TKeltForm)
 public:
  explicit TQBEForm(core::TComponent* owner);
  ~TQBEForm() override;

  // ==== Design =========================================================================
  vcl::TPanel* Panel2 = nullptr;
  vcl::TLabel* Label2 = nullptr;
  vcl::TComboBox* cbTopRow = nullptr;
  TExtPageControl* ExtPageControl1 = nullptr;
  vcl::TTabSheet* TabSheet1 = nullptr;
  vcl::TTabSheet* TabSheet2 = nullptr;
  vcl::TTabSheet* TabSheet3 = nullptr;
  // Key rows 1..8 (index 0..7).
  vcl::TLabel* lblKeyField[kQBEKeyRows] = {};
  vcl::TComboBox* cboKeyFilter[kQBEKeyRows] = {};
  vcl::TDBComboBox* edKeyValue[kQBEKeyRows] = {};
  // Advanced page.
  vcl::TComboBox* cboField = nullptr;
  vcl::TComboBox* CbOperator = nullptr;
  vcl::TDBComboBox* cboValue = nullptr;
  vcl::TDBCheckBox* ckbValue = nullptr;
  vcl::TRadioGroup* rgLogic = nullptr;
  vcl::TBitBtn* BBClear = nullptr;
  vcl::TBitBtn* BbAssign = nullptr;
  vcl::TMemo* Memo1 = nullptr;
  vcl::TCheckBox* chkBody = nullptr;
  vcl::TBevel* Bevel1 = nullptr;
  vcl::TLabel* Label1 = nullptr;
  TFCheckListBox* ListBox1 = nullptr;
  vcl::TSpeedButton* SpeedButton1 = nullptr;
  vcl::TSpeedButton* SpeedButton2 = nullptr;
  TFCheckListBox* ListBox2 = nullptr;
  // Line page.
  vcl::TComboBox* cboField2 = nullptr;
  vcl::TComboBox* CbOperator2 = nullptr;
  vcl::TDBComboBox* cboValue2 = nullptr;
  vcl::TDBCheckBox* ckbValue2 = nullptr;
  vcl::TRadioGroup* rgLogic2 = nullptr;
  vcl::TBitBtn* BBClear2 = nullptr;
  vcl::TBitBtn* BbAssign2 = nullptr;
  vcl::TMemo* Memo2 = nullptr;
  // Buttons.
  vcl::TPanel* Panel1 = nullptr;
  vcl::TBitBtn* BBOK = nullptr;
  vcl::TBitBtn* BBCancel = nullptr;
  // The values the boxes edit: QBE (255) and the key values K1..K8 (20 each).
  vcl::TwwClientDataSet* cdsTemp = nullptr;
  db::TDataSource* wwDataSource1 = nullptr;
  vcl::TwwClientDataSet* cdsTemp2 = nullptr;
  db::TDataSource* wwDataSource2 = nullptr;

  // ==== State ==========================================================================
  db::TDataSet* HeadDataSet = nullptr;
  std::string HeadTable;
  std::string KeyFields;
  db::TDataSet* LineDataSet = nullptr;
  std::string LineTable;
  std::string LineKeyFields;
  // Field names in the order of the items of cboField and cboField2.
  std::vector<std::string> HeadFieldNames;
  std::vector<std::string> LineFieldNames;
  std::string WhereText;
  std::string LineWhereText;
  std::string FullWhereText;
  // The last sort list (may be empty).
  std::string OrderBy;
  bool FirstActivation = true;
  bool LinesSet = false;
  // The line count query leaves the database name out of the line table ("<database>.." in
  // front of it otherwise); the owning form sets it when its server needs no prefix.
  bool OmitDataBaseName = false;

  // ==== Interface ======================================================================
  // Takes the owning form's converter context, the head dataset, its server table name and
  // key list; builds the field lists and the key rows. HideTopRows hides the row limit.
  void SetupQuery(db::TDataSet* dataSet, const std::string& tableName, bool hideTopRows,
                  const std::string& keyFields);
  // Offers conditions on the lines of a master-detail document.
  void SetupLineQuery(db::TDataSet* lineDataSet, const std::string& lineTable,
                      const std::string& lineKeyFields);
  // Runs the window modally. With OK: the condition (through FromDisplay) and the sort list
  // (the key list when no sort list was made); false, nothing changed, otherwise.
  bool Execute(std::string& where, std::string& orderBy);
  // The condition of the last OK: with the line conditions while chkBody is checked.
  void GetWhere(std::string& where);
  // The row limit: cbTopRow's text as a number, 500 when it is not one.
  int GetTopRows();

  // ==== Published handlers =============================================================
  void FormCreate(core::TObject* sender) override;
  void FormDestroy(core::TObject* sender);
  void FormActivate(core::TObject* sender);
  void FormKeyPress(core::TObject* sender, vcl::TKeyChar& key);
  void ExtPageControl1Change(core::TObject* sender);
  void cbTopRowKeyPress(core::TObject* sender, vcl::TKeyChar& key);
  void cboFieldChange(core::TObject* sender);
  void cboField2Change(core::TObject* sender);
  void BbAssignClick(core::TObject* sender);
  void BbAssign2Click(core::TObject* sender);
  void BBClearClick(core::TObject* sender);
  void BBClear2Click(core::TObject* sender);
  void Memo1Change(core::TObject* sender);
  void Memo2Change(core::TObject* sender);
  void chkBodyClick(core::TObject* sender);
  void ListBox1DblClick(core::TObject* sender);
  void ListBox2DblClick(core::TObject* sender);
  void ListBox2DragOver(core::TObject* sender, core::TObject* source, int x, int y,
                        vcl::TDragState state, bool& accept);
  void ListBox2DragDrop(core::TObject* sender, core::TObject* source, int x, int y);
  void BBOKClick(core::TObject* sender);
  void cboValueExit(core::TObject* sender);
  void ForFloatKeyPress(core::TObject* sender, vcl::TKeyChar& key);
  void DateFieldDBComboDlgExit(core::TObject* sender);

 private:
  // The controls and state of one condition set (the advanced page or the line page).
  struct TConditionSet {
    vcl::TComboBox* field;
    vcl::TComboBox* op;
    vcl::TDBComboBox* value;
    vcl::TDBCheckBox* check;
    vcl::TRadioGroup* logic;
    vcl::TMemo* memo;
    vcl::TwwClientDataSet* temp;
    db::TDataSet* dataSet;
    const std::string* table;
    const std::vector<std::string>* names;
  };
  TConditionSet HeadSet();
  TConditionSet LineSet();

  // Moves the focus off the value boxes so that typed input reaches its field; false when an
  // exit handler kept it.
  bool TakeFocusAway();
  // Fills a field list (and the sort source list) from a dataset's fields.
  void BuildFieldList(db::TDataSet* dataSet, vcl::TComboBox& combo, std::vector<std::string>& names,
                      TFCheckListBox* sortSource);
  void BuildKeyRows();
  // Prepares a value box (and the check box beside it, when there is one) for a field.
  void PrepareValueBox(vcl::TDBComboBox& box, vcl::TDBCheckBox* checkBox, db::TDataSet* dataSet,
                       const std::string& fieldName, bool itemsFromDisplay);
  void FieldChanged(const TConditionSet& set);
  void AddCondition(const TConditionSet& set);
  void ClearConditions(const TConditionSet& set);
  // The key page's condition into WhereText; false (WhereText untouched) when a numeric key
  // holds no number.
  bool BuildKeyCondition();
  void BuildAdvancedCondition();
  std::string LineCountCondition() const;
  void UpdateDefaultButton();
  void ShowError(const std::string& text);

  // The head field each used key row stands for, in row order.
  std::vector<std::string> keyRowFields_;
};
