#pragma once
// The plan data module: the planned items (cdsMain, read from the server's provider
// "pvdMain") and, nested in each item through its field qryBody, the item's dated plan lines
// (cdsBody1). Every code a user enters into an item or a line is checked against its master
// table on the server and the dependent names are filled from the row found; the purchase
// price is asked from the server again whenever one of its inputs changes.
//
// A value that a fill or the price writes into a field runs that field's own handlers, so a
// currency filled from the supplier is checked itself and a filled tax type asks for the
// price again. A rejected value shows its message and raises the silent abort: the field
// keeps its old value and the dataset stays in edit.
#include <string>

#include "data/DoubleCD.h"

class TdmOrmand06 : public TdmDouble {
  ORM_CLASS_NO_PROPERTIES(TdmOrmand06, TdmDouble)
 public:
  explicit TdmOrmand06(core::TComponent* owner);

  // Published handlers.
  // The purchaser: known at all, then one of the purchasing staff; fills its name.
  void cdsMainTA011Change(db::TField* sender);
  // The warehouse of the item's factory; fills its name.
  void cdsBody1TB021Validate(db::TField* sender);
  // The quantity: a new price, shown in the line grid at once.
  void cdsBody1TB022Validate(db::TField* sender);
  // A unit the item is bought in; then a new price.
  void cdsBody1TB023Validate(db::TField* sender);
  // The supplier or manufacturer code as typed, or as chosen in the supplier lookup.
  void cdsBody1TB025SetText(db::TField* sender, const std::string& text);
  // The supplier (while the window's supplier check is on) with its short name, currency and
  // tax type; then a new price.
  void cdsBody1TB025Validate(db::TField* sender);
  // The currency (while the supplier check is on); then a new price.
  void cdsBody1TB027Validate(db::TField* sender);
  void cdsBody1TB031Validate(db::TField* sender);
  void cdsBody1TB032SetText(db::TField* sender, const std::string& text);
  // The manufacturer, a supplier, with its short name.
  void cdsBody1TB032Validate(db::TField* sender);
  // The inherited line checks, then the approved model of the line's manufacturer.
  void cdsBody1BeforePost(db::TDataSet* dataSet);

 private:
  // Asks the server's price list for the line's purchase price and writes it into TB028.
  void RefreshPurchasePrice();
  // Places the persistent fields of both datasets with their labels, widths, flags and
  // handlers, and the datasets' in-grid editors.
  void DesignFields(vcl::TDesigner<TdmOrmand06>& d);
  // Shows the error message of this code and raises the silent abort.
  [[noreturn]] void Reject(const std::string& code);
  db::TField* LineField(const char* name) const { return cdsBody1->FieldByName(name); }
  db::TField* ItemField(const char* name) const { return cdsMain->FieldByName(name); }
};
