#pragma once
// The plan maintenance window: the head shows one planned item of an MRP run, the line grid
// its dated plan lines. Plans are neither added nor deleted here (MRP makes them); the user
// completes the purchasing data of the lines, looks every code up (F2, F3, the lookup
// buttons and the grid editors' buttons), opens the supply and demand behind each plan
// quantity, and in the purchase-information mode changes only the purchasing columns.
//
// Who may change what: with the confirm right the purchasing columns are editable, the
// price column only for a user who may see prices and whose prices are not read-only.
#include <initializer_list>
#include <string>
#include <vector>

#include "controls/DBLabel.h"
#include "controls/F2Button.h"
#include "forms/DoubleCF.h"
#include "module/Ormand06CD.h"
#include "platform/vcl/DBCtrls.h"

class TfrmOrmand06 : public TfrmDouble {
  ORM_CLASS_NO_PROPERTIES(TfrmOrmand06, TfrmDouble)
 public:
  explicit TfrmOrmand06(core::TComponent* owner);

  // Design: the tool button of the purchase-information mode.
  vcl::TToolButton* btnPuredit = nullptr;
  // The head page.
  vcl::TDBEdit *edTA001 = nullptr, *edTA002 = nullptr, *edTA002C2 = nullptr;
  vcl::TDBEdit *edTA002C = nullptr, *edTA002C1 = nullptr, *edTA006 = nullptr;
  vcl::TDBEdit *edTA004 = nullptr, *edTA011 = nullptr, *edTA008 = nullptr, *edTA005 = nullptr;
  TF2Button *btnTA006 = nullptr, *btnTA011 = nullptr;
  vcl::TDBText *txtTA004C = nullptr, *txtTA011C = nullptr;
  vcl::TDBComboBox* cboTA003 = nullptr;
  TDBLabel *lblTA001 = nullptr, *DBLabel2 = nullptr, *DBLabel3 = nullptr, *lblTA002C1 = nullptr;
  TDBLabel *lblTA006 = nullptr, *lblTA004 = nullptr, *lblTA002C2 = nullptr, *lblTA003 = nullptr;
  TDBLabel *lblTA005 = nullptr, *lblTA008 = nullptr, *lblTA011 = nullptr;
  // The browse page's editor of the item property.
  vcl::TDBComboBox* cboTA003G = nullptr;
  // The line grid's editors.
  vcl::TDBComboDlg *cboTB021G = nullptr, *cboTB023G = nullptr, *cboTB025G = nullptr;
  vcl::TDBComboDlg *cboTB027G = nullptr, *cboTB028G = nullptr, *cboTB020G = nullptr;
  vcl::TDBComboDlg *cboTB006G = nullptr, *cboTB007G = nullptr, *cboTB008G = nullptr;
  vcl::TDBComboDlg *cboTB009G = nullptr, *cboTB010G = nullptr, *cboTB011G = nullptr;
  vcl::TDBComboDlg *cboTB012G = nullptr, *cboTB013G = nullptr, *cboTB014G = nullptr;
  vcl::TDBComboDlg *cboTB015G = nullptr, *cboTB016G = nullptr, *cboTB017G = nullptr;
  vcl::TDBComboDlg *cboTB018G = nullptr, *cboTB019G = nullptr, *cboTB030G = nullptr;
  vcl::TDBComboDlg *cboTB032G = nullptr, *cboTB033G = nullptr;
  vcl::TDBComboBox* cboTB031G = nullptr;

  // False only while an F3 fill of the price runs: the line's supplier and currency are
  // then taken from the price list unchecked. Set by every edit action.
  bool SupplierCheckOn = false;
  // The purchase-information mode: on from its button to the next edit action.
  bool PurchaseEditMode = false;

  vcl::TDataModuleClass DataModuleClass() const override;
  void InitSettings() override;
  // Then the date edit mask on the interval and purchase dates.
  void PrepareForm() override;
  // Adding and deleting are never offered; the purchase-information button only while a
  // plan is browsed by a user with the confirm right.
  void UpdateActions() override;
  // The edit action: lines can be neither added nor deleted, and the purchasing columns
  // are editable by the rights.
  bool EditRecord() override;
  // The lookups of the head's remark and purchaser and of every line column.
  void OpenF2Window(uint16_t& key, vcl::TControl* control) override;
  // The line's price list (price column) and the suppliers of the item (supplier column).
  void OpenF3Window(uint16_t& key, vcl::TControl* control) override;
  bool FormSupplierCheckOn() const override { return SupplierCheckOn; }

  TdmOrmand06* PlanModule() const;

  // Published handlers.
  // Creates the data module, then the inherited creation; the version text for the host.
  void FormCreate(core::TObject* sender) override;
  // The edit action, then only the purchasing data of the lines stays editable.
  void btnPureditClick(core::TObject* sender);
  // Then, in the purchase-information mode, the cursor goes to the supplier column.
  void gdBody1Enter(core::TObject* sender);
  // Ctrl+Delete never deletes a line here.
  void gdBody1KeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift);

 private:
  void Design();
  void DesignHead(vcl::TDesigner<TfrmOrmand06>& d);
  void DesignLineEditors(vcl::TDesigner<TfrmOrmand06>& d);
  // Points the head controls at the item.
  void BindDataControls(TdmOrmand06& dm);
  bool IsLineControl(const vcl::TControl* control) const;
  // Puts the current line into edit while the window edits and the line is not edited yet.
  void EditCurrentLine();
  void HeadLookup(vcl::TControl* control);
  void LineLookup();
  // Builds a lookup key: a name of an item or line field gives its value, "$LANG" the
  // client's language, "=x" the text x, "" an empty text.
  core::Variant LookupKey(const std::vector<std::string>& parts, bool asList) const;
  std::string KeyValue(const std::string& part) const;
  // The line's supplier, currency, unit, price and supplier name from the chosen row of the
  // item's price list; a refused row leaves the line as it was.
  void FillFromPriceList(db::TField* price);
  // The manufacturer, approved model and manufacturer name of the chosen approved model.
  void PickApprovedModel(const core::Variant& key);
  // The column's field editable or read-only (the grid column follows its field).
  void SetLineFieldsEditable(std::initializer_list<const char*> names, bool editable);
  // The user may see prices, and they are not read-only for the user.
  bool PriceEditable() const;
  // Opens the lookup window for the table, query code and key; the chosen rows, or Empty.
  core::Variant ShowLookup(const std::string& table, const std::string& queryCode,
                           const core::Variant& key);
};
