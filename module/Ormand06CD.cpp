/*
 * Checks what the user enters into a planned item or one of its lines against the server and keeps
 * the line's dependent names and price in step. The constructor maps handler names to methods, and
 * the field tables placed by DesignFields refer to them by the same names. A handler looks the
 * code up, fills fields from the row found and, on a refusal, ends in an abort that stops the
 * change. The handlers for the price's inputs finish in RefreshPurchasePrice, which reads the
 * line's current fields and writes TB028.
 */
#include "module/Ormand06CD.h"

#include "controls/ControlUtils.h"
#include "module/PlanFields.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/vcl/DBGrids.h"

using core::Variant;

namespace {

// Columns 0, 1 and 17 of a supplier's row: short name, currency, tax type.
constexpr const char* kSupplierFill = "TB026,TB027,,,,,,,,,,,,,,,,TB031";

}  // namespace

TdmOrmand06::TdmOrmand06(core::TComponent* owner) : TdmDouble(owner) {
  vcl::TDesigner d(this);
  d.Change(MIDAS).With([](midas::TSocketConnection& c) {
    c.SetServerName(kAppServerClassName);
    c.SetAddress("127.0.0.1");
  });
  d.Change(cdsMain).Set("ProviderName", "pvdMain");
  // The nested field's name is the dataset's name followed by qryBody, the field DesignFields
  // places on cdsMain; renaming either cuts the lines off from their item.
  d.Change(cdsBody1).Set("DataSetField", "cdsMainqryBody");
  DesignFields(d);
  d.Handler("cdsMainTA011Change", &TdmOrmand06::cdsMainTA011Change);
  d.Handler("cdsBody1TB021Validate", &TdmOrmand06::cdsBody1TB021Validate);
  d.Handler("cdsBody1TB022Validate", &TdmOrmand06::cdsBody1TB022Validate);
  d.Handler("cdsBody1TB023Validate", &TdmOrmand06::cdsBody1TB023Validate);
  d.Handler("cdsBody1TB025SetText", &TdmOrmand06::cdsBody1TB025SetText);
  d.Handler("cdsBody1TB025Validate", &TdmOrmand06::cdsBody1TB025Validate);
  d.Handler("cdsBody1TB027Validate", &TdmOrmand06::cdsBody1TB027Validate);
  d.Handler("cdsBody1TB031Validate", &TdmOrmand06::cdsBody1TB031Validate);
  d.Handler("cdsBody1TB032SetText", &TdmOrmand06::cdsBody1TB032SetText);
  d.Handler("cdsBody1TB032Validate", &TdmOrmand06::cdsBody1TB032Validate);
  d.Handler("cdsBody1BeforePost", &TdmOrmand06::cdsBody1BeforePost);
}

// Throws even without a broker to show the message, so callers need no return after it.
void TdmOrmand06::Reject(const std::string& code) {
  if (Brokers) Brokers->ShowMsg("E", code);
  throw core::EAbort();
}

// ---- The planned item ----------------------------------------------------------------------

void TdmOrmand06::cdsMainTA011Change(db::TField* sender) {
  db::TField* name = ItemField("TA011C");
  const std::string code = sender->AsString();
  Variant person;
  if (!CheckCodeRow(sender, "CMSMK", person, core::VarArrayOf({code}), "03")) {
    SetFieldValue(name, "", false);
    if (Brokers) Brokers->ShowMsg("E", "000001", false, 936, {sender->DisplayLabel()});
    throw core::EAbort();
  }
  if (person[0].AsInteger() < 1) return;  // no purchaser: nothing was asked
  // Purchasing staff are persons of kind "4".
  Variant purchaser;
  if (CheckCodeRow(sender, "CMSMK", purchaser, core::VarArrayOf({code, "4", "4", "4"}), "01")) {
    SetFieldValue(name, core::VarToStr(purchaser[1]), false);
    return;
  }
  // A person outside the purchasing staff is still accepted: the name comes from the first query's
  // row, and the user gets a warning instead of an abort.
  SetFieldValue(name, core::VarToStr(person[1]), false);
  if (Brokers) Brokers->ShowMsg("W", "100009", true);
}

// ---- The plan line -------------------------------------------------------------------------

void TdmOrmand06::cdsBody1TB021Validate(db::TField* sender) {
  Variant keys = core::VarArrayOf({ItemField("TA004")->AsString(), sender->AsString()});
  if (!CheckCodeAndFill(sender, "CMSMC", "N", keys, "TB021C", "02")) Reject("100099");
}

void TdmOrmand06::cdsBody1TB022Validate(db::TField*) {
  RefreshPurchasePrice();
  if (vcl::TwwDBGrid* grid = Form().FormLineGrid()) grid->Repaint();
}

void TdmOrmand06::cdsBody1TB023Validate(db::TField* sender) {
  const std::string item = ItemField("TA002")->AsString(), unit = sender->AsString();
  Variant keys = core::VarArrayOf({item, unit, item, unit});
  if (!CheckCodeAndFill(sender, "INVMD", "N", keys, "", "02")) Reject("100026");
  RefreshPurchasePrice();
}

void TdmOrmand06::cdsBody1TB025SetText(db::TField* sender, const std::string& text) {
  ProviderFieldSetText(sender, text, "61");
}

void TdmOrmand06::cdsBody1TB025Validate(db::TField* sender) {
  if (Form().FormSupplierCheckOn()) {
    // Filling the currency or tax type runs their handlers, which rewrite the price in TB028, so
    // the price is saved along with the three filled fields. If one of them throws, the line does
    // not keep, say, the new supplier's name beside the old currency.
    planfields::TFieldsSnapshot line(*cdsBody1, {"TB026", "TB027", "TB031", "TB028"});
    try {
      if (!CheckFieldAndFill(sender, "PURMA", "W", kSupplierFill, "01"))
        SetFieldValue(LineField("TB026"), "", false);
    } catch (...) {
      line.Restore();
      throw;
    }
  }
  // Runs with the supplier check off as well, so a supplier taken from the price list still leads
  // to a price request.
  RefreshPurchasePrice();
}

void TdmOrmand06::cdsBody1TB027Validate(db::TField* sender) {
  if (Form().FormSupplierCheckOn()) CheckFieldAndFill(sender, "CMSMF", "E", "", "01");
  RefreshPurchasePrice();
}

void TdmOrmand06::cdsBody1TB031Validate(db::TField*) { RefreshPurchasePrice(); }

void TdmOrmand06::cdsBody1TB032SetText(db::TField* sender, const std::string& text) {
  ProviderFieldSetText(sender, text, "61");
}

void TdmOrmand06::cdsBody1TB032Validate(db::TField* sender) {
  // Unlike the supplier's check, this one does not depend on the window's switch.
  CheckFieldAndFill(sender, "PURMA", "E", "TB032C", "01");
}

void TdmOrmand06::cdsBody1BeforePost(db::TDataSet* dataSet) {
  TdmDouble::cdsBody1BeforePost(dataSet);
  const std::string maker = LineField("TB032")->AsString();
  // One of the two is enough to ask for the approved model: a model typed without a manufacturer
  // goes to the query with an empty manufacturer.
  if (maker.empty() && LineField("TB033")->AsString().empty()) return;
  db::TField* item = ItemField("TA002");
  const std::string date = LineField("TB004")->AsString();
  Variant model;
  Variant keys = core::VarArrayOf({item->AsString(), maker, date, date});
  if (!CheckCodeRow(item, "BOMMH", model, keys, "03")) Reject("100359");
}

void TdmOrmand06::RefreshPurchasePrice() {
  auto text = [this](const char* name) { return Variant(LineField(name)->AsString()); };
  // The values go by position: supplier, item, unit, currency, tax type, purchase date, then the
  // quantity as a number, not text.
  Variant params =
      core::VarArrayOf({text("TB025"), text("TB002"), text("TB023"), text("TB027"), text("TB031"),
                        text("TB004"), Variant(LineField("TB022")->AsFloat())});
  Variant price = Brokers ? Brokers->GetCounter("PurUnitPrice", params) : Variant();
  SetFieldValue(LineField("TB028"), core::VarToStr(price), true);
}
