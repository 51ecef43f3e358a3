/*
 * Checks and completes the split rows (cdsFoot) that stand under each plan line (cdsBody1). A
 * supplier or quantity typed into a split is looked up together with the item's row, and from that
 * row follow the lead time, then the purchase date, then the price; this order matters because the
 * price request contains the date. Other validators check one code each, and the check before
 * posting covers several fields together. A refused entry raises EAbort after its message.
 * Separately, PropagateKeys brings the keys of the plan lines down into their splits.
 */
#include "module/Ormandx06CD.h"

#include <cmath>
#include <vector>

#include "controls/ControlUtils.h"
#include "data/DataSetUtils.h"
#include "forms/KeltSimpleBodyCF.h"
#include "module/PlanFields.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

using core::Variant;

namespace {

// Columns of the item row (query "02" of the item master) and of the supplier row.
enum TItemColumn {
  // Zero-based query columns, not array positions: the row starts with its column count, so
  // ColumnText reads kWarehouse = 4 from element 5.
  kPurchaseUnit = 2,
  kWarehouse = 4,
  kMainSupplier = 6,
  kFixedLead = 7,
  kVariableLead = 8,
  kBatch = 9,
  kDeliveryLead = 13
};
enum TSupplierColumn { kShortName = 0, kCurrency = 1, kTaxType = 17 };

// The warning of a supplier the item knows neither as its main supplier nor by parameters.
constexpr const char* kNotTheItemsSupplier = "输入的供应商不为品号主供应商或不存在品号参数设定档!";

// A row as the quiet row check returns it: [n, column 0, ... column n - 1].
int ColumnCount(const Variant& row) { return row.IsArray() ? row[0].AsInteger() : 0; }

std::string ColumnText(const Variant& row, int column) {
  return column < ColumnCount(row) ? core::VarToStr(row[column + 1]) : "";
}

// Text that is no number reads as 0, so a missing lead time means no days.
double ColumnNumber(const Variant& row, int column) {
  double value = 0;
  return core::TryStrToFloat(ColumnText(row, column), value) ? value : 0;
}

}  // namespace

// Fixed days plus the variable days for every batch begun. With 3 fixed days, 2 variable days and
// a batch of 100, a quantity of 250 begins 3 batches and takes 9 days; 200 takes 7. Without a
// quantity or a batch size only the fixed days count, which also avoids dividing by zero.
int PurchaseLeadTime(double fixedDays, double variableDays, double batch, double quantity) {
  if (quantity <= 0 || std::abs(batch) < 1e-8) return static_cast<int>(std::lround(fixedDays));
  const double batches = quantity / batch;
  double begun = std::floor(batches);
  // The tolerance keeps a rounding remainder of the division from counting as one more batch.
  if (batches - begun >= 1e-8) begun += 1;
  return static_cast<int>(std::lround(fixedDays + begun * variableDays));
}

TdmOrmandx06::TdmOrmandx06(core::TComponent* owner) : TdmOrmand06(owner) {
  vcl::TDesigner d(this);
  DesignFields(d);
  d.Handler("cdsFootXC004Validate", &TdmOrmandx06::cdsFootXC004Validate);
  d.Handler("cdsFootXC006Validate", &TdmOrmandx06::cdsFootXC006Validate);
  d.Handler("cdsFootXC013Validate", &TdmOrmandx06::cdsFootXC013Validate);
  d.Handler("cdsFootXC012Validate", &TdmOrmandx06::cdsFootXC012Validate);
  d.Handler("cdsFootXC005Validate", &TdmOrmandx06::cdsFootXC005Validate);
  d.Handler("cdsFootXC016Validate", &TdmOrmandx06::cdsFootXC016Validate);
  d.Handler("cdsFootBeforePost", &TdmOrmandx06::cdsFootBeforePost);
}

void TdmOrmandx06::PropagateKeys() {
  // Both the test and the bookmark are taken before the inherited step, and the bookmark is used
  // after the walk over the lines to return the user to the same line.
  const bool hasLines = cdsBody1->Active() && !cdsBody1->IsEmpty();
  const db::TBookmark current = hasLines ? cdsBody1->GetBookmark() : db::TBookmark();
  TdmOrmand06::PropagateKeys();
  TfrmSimpleBody* footWindow = FootWindow.Get();
  if (!footWindow || !hasLines) return;
  // Splits are made in the split window only; the window copies the keys of every line
  // whose splits still lack them (placeholders of a line that was new), not only of the
  // line that happens to be current.
  const TKeyPairs keys = SplitKeyPairs(*footWindow);
  const TControlsDisabled disabled(cdsBody1);
  // SplitsLackLineKeys compares with the current line, so the cursor has to stand on each line in
  // turn. Lines whose splits already agree are not written to.
  for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next())
    if (SplitsLackLineKeys(keys)) footWindow->CopyKeysToRows();
  cdsBody1->GotoBookmark(current);
}

// Pairs the two comma-separated lists by position: "A, B" with "C,D" gives A-C and B-D. Surplus
// names and names without a field are dropped. The pairs hold fields, not values, so one list
// serves for every line the caller moves to.
TdmOrmandx06::TKeyPairs TdmOrmandx06::SplitKeyPairs(const TfrmSimpleBody& footWindow) const {
  const std::vector<std::string> lineKeys = core::SplitString(footWindow.MasterKeyFields, ',');
  const std::vector<std::string> splitKeys = core::SplitString(footWindow.RowKeyFields, ',');
  TKeyPairs pairs;
  for (size_t i = 0; i < lineKeys.size() && i < splitKeys.size(); ++i) {
    db::TField* lineKey = cdsBody1->FindField(core::Trim(lineKeys[i]));
    db::TField* splitKey = cdsFoot->FindField(core::Trim(splitKeys[i]));
    if (lineKey && splitKey) pairs.emplace_back(lineKey, splitKey);
  }
  return pairs;
}

// Stops at the first split that differs in any key, leaving cdsFoot on that row. A line without
// splits lacks nothing.
bool TdmOrmandx06::SplitsLackLineKeys(const TKeyPairs& keys) {
  if (cdsFoot->IsEmpty()) return false;
  const TControlsDisabled disabled(cdsFoot);
  for (cdsFoot->First(); !cdsFoot->Eof(); cdsFoot->Next())
    for (const auto& [lineKey, splitKey] : keys)
      if (lineKey->AsString() != splitKey->AsString()) return true;
  return false;
}

// ---- Helpers -------------------------------------------------------------------------------

void TdmOrmandx06::Put(const char* field, const std::string& text) {
  SetFieldValue(FootField(field), text, false);
}

// The key is always the split's item, XC002; the checked field is merely the one on whose behalf
// the lookup is made.
bool TdmOrmandx06::ItemRow(db::TField* checked, Variant& row) {
  return CheckCodeRow(checked, "INVMB", row, core::VarArrayOf({FootField("XC002")->AsString()}),
                      "02");
}

int TdmOrmandx06::LeadTimeFor(const Variant& itemRow, double quantity) const {
  return PurchaseLeadTime(ColumnNumber(itemRow, kFixedLead), ColumnNumber(itemRow, kVariableLead),
                          ColumnNumber(itemRow, kBatch), quantity);
}

// The days are negated to count backwards from the interval date XC003 in the calendar, so 5 is
// sent as -5. Without Brokers the result is an empty text.
std::string TdmOrmandx06::DaysBeforeInterval(int days) {
  Variant params = core::VarArrayOf({"1", FootField("XC003")->AsString(), Variant(int32_t(-days)),
                                     cdsMain->FieldByName("TA004")->AsString()});
  return Brokers ? core::VarToStr(Brokers->GetCounter("Calendar", params)) : "";
}

// The parameters go by position: supplier, item, unit, currency, tax type, purchase date,
// quantity. The unit is the item's purchase unit, not XC012. The other values are read from the
// row, so callers must have written XC011 before they call this.
void TdmOrmandx06::RefreshSplitPrice(const Variant& itemRow) {
  auto text = [this](const char* name) { return Variant(FootField(name)->AsString()); };
  Variant params = core::VarArrayOf(
      {text("XC004"), text("XC002"), Variant(ColumnText(itemRow, kPurchaseUnit)), text("XC005"),
       text("XC008"), text("XC011"), Variant(FootField("XC006")->AsFloat())});
  Variant price = Brokers ? Brokers->GetCounter("PurUnitPrice", params) : Variant();
  SetFieldValue(FootField("XC007"), core::VarToStr(price), true);
}

void TdmOrmandx06::LoadCurrencyDecimals() {
  if (!cdsFoot->Active()) return;
  db::TField* currency = FootField("XC005");
  Variant row;
  if (!CheckCodeQuiet(currency, "CMSMF", row, core::VarArrayOf({currency->AsString()}), "01"))
    return;
  if (!row.IsArray() || row.ElementCount() == 0) return;
  // Elements 1 to 4 after the row's first go to number classes 5 to 8. A missing or non-numeric
  // element sets 0, while an unknown currency returned earlier and left the former decimals in
  // force.
  for (int place = 1; place <= 4; ++place) {
    const int index = row.LowBound() + place;
    int32_t decimals = 0;
    if (index > row.HighBound() || !core::TryStrToInt(core::VarToStr(row[index]), decimals))
      decimals = 0;
    NumberClasses[static_cast<size_t>(4 + place)].Decimals = decimals;
  }
}

// ---- The split row -------------------------------------------------------------------------

void TdmOrmandx06::cdsFootXC004Validate(db::TField* sender) {
  const std::string supplier = sender->AsString();
  Variant item;
  ItemRow(sender, item);
  const bool itemKnown = ColumnCount(item) >= 1;
  // The item's main supplier needs no further check. Any other is looked up with the item in
  // KBMMK, and if it is missing there the user gets a warning, not a refusal: the handler goes on.
  if (!(itemKnown && supplier == ColumnText(item, kMainSupplier))) {
    Variant parameters;
    Variant keys = core::VarArrayOf({FootField("XC002")->AsString(), supplier});
    if (!CheckCodeRow(sender, "KBMMK", parameters, keys, "81") && Brokers)
      Brokers->ShowMsg("W", "100079", true, 936, {Form().TextToDisplay(kNotTheItemsSupplier)});
  }
  // Lists every field the code below changes, so a field added there must be added here too.
  // XC013C is included because the validation of the warehouse XC013 fills it.
  const planfields::TFieldsSnapshot before(*cdsFoot, {"XC012", "XC013", "XC013C", "XC009", "XC004C",
                                                      "XC008", "XC005", "XC015", "XC011", "XC007"});
  try {
    if (itemKnown) {
      Put("XC012", ColumnText(item, kPurchaseUnit));
      Put("XC013", ColumnText(item, kWarehouse));
      Put("XC009", "N");
    }
    Variant found;
    CheckCodeRow(sender, "PURMA", found, core::VarArrayOf({supplier}), "01");
    // An unknown supplier ends the work without an exception, so nothing is restored and the unit,
    // the warehouse and XC009 keep their new values.
    if (ColumnCount(found) < 1) return;
    Put("XC004C", ColumnText(found, kShortName));
    Put("XC008", ColumnText(found, kTaxType));
    Put("XC005", ColumnText(found, kCurrency));
    // Without the item's row no lead time is known: the dates are the interval date.
    Put("XC015", DaysBeforeInterval(static_cast<int>(ColumnNumber(item, kDeliveryLead))));
    const double quantity = FootField("XC006")->AsFloat();
    if (quantity > 0) {
      Put("XC011", DaysBeforeInterval(LeadTimeFor(item, quantity)));
      RefreshSplitPrice(item);
    } else {
      // Without a quantity there are no batches to count and no price to ask for: the purchase
      // date equals the delivery date and the price is 0.
      Put("XC011", FootField("XC015")->AsString());
      SetFieldValue(FootField("XC007"), "0", true);
    }
  } catch (...) {
    // The row gets its old values back, and the exception goes on so that the entry still fails.
    before.Restore();
    throw;
  }
}

void TdmOrmandx06::cdsFootXC006Validate(db::TField* sender) {
  const double quantity = sender->AsFloat();
  if (quantity < 0) {
    if (Brokers) Brokers->ShowMsg("E", "100012", false, 936, {sender->DisplayLabel()});
    throw core::EAbort();
  }
  Variant item;
  // For a quantity of 0 the item is not looked up at all; the date is emptied and the price set to
  // 0, as for an item that is not found.
  if (!(quantity > 0) || !ItemRow(sender, item)) {
    Put("XC011", "");
    SetFieldValue(FootField("XC007"), "0", true);
    return;
  }
  if (ColumnCount(item) < 1) return;
  Put("XC011", DaysBeforeInterval(LeadTimeFor(item, quantity)));
  // A price is asked for only when supplier, currency and tax type are all filled; otherwise it
  // becomes 0, so that no price of the former quantity remains.
  bool priced = true;
  for (const char* name : {"XC004", "XC005", "XC008"})
    priced = priced && !FootField(name)->AsString().empty();
  if (priced)
    RefreshSplitPrice(item);
  else
    SetFieldValue(FootField("XC007"), "0", true);
}

void TdmOrmandx06::cdsFootXC013Validate(db::TField* sender) {
  if (sender->AsString().empty()) return;  // the name stays as it was
  // The warehouse is looked up together with the head's TA004, and on success its name goes into
  // XC013C. The refusal does not depend on Brokers; only the message does.
  Variant keys = core::VarArrayOf({cdsMain->FieldByName("TA004")->AsString(), sender->AsString()});
  if (CheckCodeAndFill(sender, "CMSMC", "N", keys, "XC013C", "02")) return;
  if (Brokers) Brokers->ShowMsg("E", "100099", false, 936, {sender->DisplayLabel()});
  throw core::EAbort();
}

void TdmOrmandx06::cdsFootXC012Validate(db::TField* sender) {
  // An empty unit is looked up like any other, unlike an empty warehouse, which is let through.
  const std::string item = FootField("XC002")->AsString(), unit = sender->AsString();
  Variant keys = core::VarArrayOf({item, unit, item, unit});
  if (CheckCodeAndFill(sender, "INVMD", "N", keys, "", "02")) return;
  if (Brokers) Brokers->ShowMsg("E", "100026");
  throw core::EAbort();
}

void TdmOrmandx06::cdsFootXC005Validate(db::TField* sender) {
  // Comes before the check and does not depend on it, so the decimals follow the currency even
  // while the window has the check switched off.
  LoadCurrencyDecimals();
  if (Form().FormSupplierCheckOn()) CheckFieldAndFill(sender, "CMSMF", "E", "", "01");
}

void TdmOrmandx06::cdsFootXC016Validate(db::TField* sender) {
  if (sender->AsString().empty()) return;  // the short name stays as it was
  CheckFieldAndFill(sender, "PURMA", "E", "XC016C", "01");
}

void TdmOrmandx06::cdsFootBeforePost(db::TDataSet*) {
  // Made before posting because it joins several fields that may be filled in any order. It
  // applies only when both XC016 and XC017 are filled; XC017 itself is no key of the lookup, and
  // the purchase date is passed twice. EAbort keeps the row from being posted.
  db::TField* maker = FootField("XC016");
  if (maker->AsString().empty() || FootField("XC017")->AsString().empty()) return;
  const std::string date = FootField("XC011")->AsString();
  Variant keys = core::VarArrayOf({FootField("XC002")->AsString(), maker->AsString(), date, date});
  if (CheckCodeAndFill(maker, "BOMMH", "N", keys, "", "03")) return;
  if (Brokers) Brokers->ShowMsg("E", "100359");
  throw core::EAbort();
}
