#pragma once
// The data module of the extended plan screen: the plan data module with each plan line's
// purchase split over several suppliers. The split rows (cdsFoot, shown through dsFoot) come
// nested in each line through its field qryFoot, one row per supplier, with the supplier's
// quantity, warehouse, unit, currency, tax type, price, manufacturer and approved model, and
// the purchase and delivery dates that the item's lead times give on the factory calendar.
// The purchasing columns of the line itself are hidden; its quantity TB022 is the split total
// that the split window writes on closing.
//
// Prices of a split (number class 5) and the other currency amounts (classes 6 to 8) take
// their decimal places from the split's currency.
#include <string>
#include <utility>
#include <vector>

#include "module/Ormand06CD.h"
#include "platform/core/Component.h"
#include "platform/db/DataSource.h"
#include "platform/vcl/DBClientDataSet.h"

class TfrmSimpleBody;

// Days of purchase lead time for a quantity: the fixed time, plus the variable time for
// every batch begun (a fraction below 1e-8 begins none); the fixed time alone for a batch
// of (almost) 0 and for a quantity of 0 or less.
int PurchaseLeadTime(double fixedDays, double variableDays, double batch, double quantity);

class TdmOrmandx06 : public TdmOrmand06 {
  ORM_CLASS_NO_PROPERTIES(TdmOrmandx06, TdmOrmand06)
 public:
  explicit TdmOrmandx06(core::TComponent* owner);

  vcl::TwwClientDataSet* cdsFoot = nullptr;
  db::TDataSource* dsFoot = nullptr;
  // The split window whose key copy runs before a save; it registers itself when created.
  core::Weak<TfrmSimpleBody> FootWindow;

  // The decimals of number classes 5 to 8 from the currency of the current split row
  // (columns 1 to 4 of its row; text that is not a number counts as 0). An empty or unknown
  // currency changes nothing.
  void LoadCurrencyDecimals();

  // Overrides.
  // Then the keys of each line into its split rows that lack them, through the split
  // window's key copy; the current line stays current.
  void PropagateKeys() override;

  // Published handlers.
  // The supplier of a split: the item's lead times and unit, the supplier's name, currency
  // and tax type, the delivery and purchase dates and the price; a supplier that is neither
  // the item's main supplier nor has item-supplier parameters is warned about.
  void cdsFootXC004Validate(db::TField* sender);
  // The quantity: never below 0; a new purchase date and price.
  void cdsFootXC006Validate(db::TField* sender);
  // The warehouse of the item's factory, with its name.
  void cdsFootXC013Validate(db::TField* sender);
  // A unit the item is bought in.
  void cdsFootXC012Validate(db::TField* sender);
  // The currency's decimals, and the currency itself while the supplier check is on.
  void cdsFootXC005Validate(db::TField* sender);
  // The manufacturer, a supplier, with its short name.
  void cdsFootXC016Validate(db::TField* sender);
  // A manufacturer with an approved model must have that model approved for the item.
  void cdsFootBeforePost(db::TDataSet* dataSet);

 private:
  // The split fields in their order, the line fields hidden and reordered, the editors.
  void DesignFields(vcl::TDesigner<TdmOrmandx06>& d);
  db::TField* FootField(const char* name) const { return cdsFoot->FieldByName(name); }
  // Line key fields and the split key fields that take their values.
  using TKeyPairs = std::vector<std::pair<db::TField*, db::TField*>>;
  TKeyPairs SplitKeyPairs(const TfrmSimpleBody& footWindow) const;
  // Whether a split of the current line has key values other than the line's.
  bool SplitsLackLineKeys(const TKeyPairs& keys);
  // The item row of the current split (found: [n, column 0 ... column n - 1]); the quiet
  // check made on `checked`. False when the item is not found.
  bool ItemRow(db::TField* checked, core::Variant& row);
  // The date `days` working days of the factory before the split's interval date.
  std::string DaysBeforeInterval(int days);
  // The split's lead time for its quantity from the item row's lead-time columns.
  int LeadTimeFor(const core::Variant& itemRow, double quantity) const;
  // Asks the price list for the split's purchase price and writes it into XC007.
  void RefreshSplitPrice(const core::Variant& itemRow);
  // Writes a text past read-only, through the field's own handlers.
  void Put(const char* field, const std::string& text);
};
