// The plan data module over the demo installation's server in this process: its fields as
// the plan screen shows them, every code a user types into a plan line's grid cell (or the
// item's purchaser edit) checked on the server with its message in the dialog, the names
// filled from the row found, and the purchase price asked again whenever one of its inputs
// changes, as the server's price list has it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/NullWidgetSet.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "services/appserver/SqliteDatabase.h"
#include "services/workcenter/LookupWindow.h"
#include "tests/module/PlanSession.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace {

using core::Variant;
using vcl::testing::TShownDialog;

// The plan window as far as its data module asks it: the supplier-check switch and the line
// grid; the purchaser edit of the item page.
class TPlanWindow : public vcl::TForm, public TFormServices {
  ORM_CLASS_NO_PROPERTIES(TPlanWindow, vcl::TForm)
 public:
  explicit TPlanWindow(core::TComponent* owner) : vcl::TForm(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("Caption", "MRP计划维护").Set("ClientWidth", 1200).Set("ClientHeight", 500);
    d.Add(edTA011, "edTA011", this).Set("Left", 8).Set("Top", 8).Set("Width", 100);
    d.Add(gdBody1, "gdBody1", this)
        .Set("Top", 40)
        .Set("Width", 1180)
        .Set("Height", 440)
        .Set("Options", "[dgEditing,dgTitles,dgIndicator,dgColLines,dgRowLines,dgTabs]");
  }
  uint8_t FormEditMode() const override { return 1; }
  std::string FormLanguage() const override { return "CHS"; }
  vcl::TwwDBGrid* FormLineGrid() const override { return gdBody1; }
  bool FormSupplierCheckOn() const override { return supplierCheckOn; }
  bool CheckRequired(db::TDataSet*) override {
    ++requiredChecks;
    return requiredPasses;
  }

  vcl::TDBEdit* edTA011 = nullptr;
  vcl::TwwDBGrid* gdBody1 = nullptr;
  bool supplierCheckOn = true;
  bool requiredPasses = true;
  int requiredChecks = 0;
};

// The demo installation, its server in this process, the work manager's services, and the
// plan data module of the single-supplier plan program connected to it under a window.
class PlanDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    session_ = std::make_unique<plantest::TPlanSession<TPlanWindow>>(demo_.files, Services());
    window_ = session_->window;
    brokers_ = session_->brokers;
    dm_ = session_->dm;
    dm_->DateType = 1;
    dm_->DateSeparator = "/";
    dm_->Today = "20250101";
    window_->gdBody1->SetDataSource(dm_->dsBody1);
    window_->edTA011->SetDataSource(dm_->dsMain);
    window_->edTA011->SetDataField("TA011");
    window_->Show();
    db_ = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
  }
  // The work manager's services the window asks for.
  virtual TPublicComponents Services() const { return kAllPublicComponents; }

  db::TClientDataSet& Items() { return *dm_->cdsMain; }
  db::TClientDataSet& Lines() { return *dm_->cdsBody1; }
  std::string Line(const char* field) { return Lines().FieldByName(field)->AsString(); }
  std::string Item(const char* field) { return Items().FieldByName(field)->AsString(); }

  // Moves to the planned item; false when the plan has none of that code.
  bool GotoItem(const std::string& code) {
    for (Items().First(); !Items().Eof(); Items().Next())
      if (Item("TA002") == code) return true;
    return false;
  }
  // The first item whose row the query (one column: the item code) gives.
  std::string FirstItemWhere(const std::string& sql, const std::vector<Variant>& params = {}) {
    std::vector<appserver::Row> rows = appserver::QueryRows(*db_, sql, params);
    return rows.empty() ? "" : core::VarToStr(rows[0][0]);
  }

  // Types into a cell of the current line and leaves it with Tab, as a user does.
  // An empty text clears the cell: a blank typed over it, then rubbed out.
  void TypeCell(const char* field, const std::string& text) {
    user_.Focus(*window_->gdBody1);
    ASSERT_TRUE(user_.TypeIntoCell(*window_->gdBody1, field, text.empty() ? " " : text)) << field;
    if (text.empty()) user_.PressKey(vcl::VK_BACK);
    user_.PressKey(vcl::VK_TAB);
  }
  // Drops what the user typed into a refused cell, then the line's changes as the window's
  // Cancel command does.
  void Abandon() {
    user_.PressKey(vcl::VK_ESCAPE);
    Lines().Cancel();
  }
  const TShownDialog* LastShown() const {
    return dialogs_->Shown().empty() ? nullptr : &dialogs_->Shown().back();
  }
  std::string LastMessage() const { return LastShown() ? LastShown()->text : "(none)"; }

  // The price of a list: supplier, item, currency, unit, valid from 20240101, quantity break.
  double ListPrice(const std::string& supplier, const std::string& item, const std::string& unit,
                   const std::string& currency, double quantityBreak) {
    Variant price = appserver::QueryValue(
        *db_,
        "SELECT MB005 FROM PURMB WHERE MB001 = ?1 AND MB002 = ?2 AND MB004 = ?3 AND MB003 = ?4 "
        "AND MB007 = '20240101' AND MB009 = ?5",
        {supplier, item, unit, currency, quantityBreak});
    return price.IsNumeric() ? price.AsDouble() : -1;
  }
  std::string Text(const std::string& sql, const std::vector<Variant>& params) {
    return core::VarToStr(appserver::QueryValue(*db_, sql, params));
  }

  appserver::testing::ScratchInstallation demo_{"plandata", 24, 3};
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  vcl::testing::TUserDriver user_{app_};
  std::unique_ptr<plantest::TPlanSession<TPlanWindow>> session_;
  TPlanWindow* window_ = nullptr;
  TBrokers* brokers_ = nullptr;
  TdmOrmand06* dm_ = nullptr;
  std::unique_ptr<appserver::Database> db_;
};

// ---- The fields --------------------------------------------------------------------------

TEST_F(PlanDataTest, BothDatasetsShowTheirFieldsInOrderWithLabelsWidthsAndFlags) {
  struct Expected {
    const char* name;
    db::TFieldType type;
    int size;
    const char* label;
    int width;
    bool readOnly, visible;
  };
  using T = db::TFieldType;
  const Expected items[] = {
      {"TA001", T::String, 10, "计划批号", 10, false, true},
      {"TA002", T::String, 20, "品号", 20, false, true},
      {"TA002C2", T::String, 4, "单位", 4, false, true},
      {"TA002C", T::String, 60, "品名", 60, false, true},
      {"TA002C1", T::String, 60, "规格", 30, true, true},
      {"TA006", T::String, 255, "备注", 30, true, true},
      {"TA004", T::String, 6, "工厂", 6, false, true},
      {"TA004C", T::String, 10, "工厂名称", 10, false, true},
      {"TA003", T::String, 1, "品号属性", 12, false, true},
      {"TA011", T::String, 10, "采购人员", 10, false, true},
      {"TA011C", T::String, 10, "人员名称", 10, false, true},
      {"TA008", T::Float, 0, "库存数量", 10, false, true},
      {"TA005", T::Float, 0, "安全存量", 10, false, true},
      {"qryBody", T::DataSet, 0, "qryBody", 10, false, false},
      {"FLAG", T::Integer, 0, "FLAG", 11, false, false},
      {"MODI_DATE", T::String, 8, "MODI_DATE", 8, false, false},
      {"MODIFIER", T::String, 10, "MODIFIER", 10, false, false},
      {"CREATE_DATE", T::String, 8, "CREATE_DATE", 8, false, false},
      {"USR_GROUP", T::String, 10, "USR_GROUP", 10, false, false},
      {"CREATOR", T::String, 10, "CREATOR", 10, false, false},
      {"COMPANY", T::String, 10, "COMPANY", 10, false, false},
      {"TA007", T::String, 2, "低阶码", 2, false, false},
      {"TA009", T::String, 4, "BOM版本", 4, false, false},
      {"TA010", T::String, 1, "取替代料", 1, false, false},
  };
  const Expected lines[] = {
      {"TB003", T::String, 8, "间距日期", 10, true, true},
      {"TB021", T::String, 10, "仓库", 10, false, true},
      {"TB021C", T::String, 10, "仓库名称", 10, true, true},
      {"TB022", T::Float, 0, "采购数量", 10, false, true},
      {"TB023", T::String, 4, "采购单位", 4, false, true},
      {"TB025", T::String, 10, "供应商编号", 10, false, true},
      {"TB026", T::String, 20, "供应商简称", 20, true, true},
      {"TB027", T::String, 4, "币种", 6, false, true},
      {"TB028", T::Float, 0, "采购单价", 10, false, true},
      {"TB031", T::String, 1, "税种", 12, false, true},
      {"TB020", T::Float, 0, "预计可用", 10, true, true},
      {"TB004", T::String, 8, "采购日", 10, true, true},
      {"TB005", T::String, 8, "实际供需日期", 10, true, true},
      {"TB029", T::String, 1, "发放码", 1, true, true},
      {"TB032", T::String, 10, "制造商", 12, false, true},
      {"TB032C", T::String, 10, "制造商简称", 10, true, true},
      {"TB033", T::String, 20, "认可型号", 20, false, true},
      {"TB030", T::String, 255, "备注", 20, false, true},
      {"TB006", T::Float, 0, "期初存量", 10, true, true},
      {"TB007", T::Float, 0, "预计生产", 10, true, true},
      {"TB008", T::Float, 0, "预计请购", 10, true, true},
      {"TB009", T::Float, 0, "预计进货", 10, true, true},
      {"TB010", T::Float, 0, "计划生产", 10, true, true},
      {"TB011", T::Float, 0, "计划采购", 10, true, true},
      {"TB012", T::Float, 0, "被替代", 10, true, true},
      {"TB013", T::Float, 0, "重排增加", 10, true, true},
      {"TB014", T::Float, 0, "预计销售", 10, true, true},
      {"TB015", T::Float, 0, "预计领用", 10, true, true},
      {"TB016", T::Float, 0, "计划销售", 10, true, true},
      {"TB017", T::Float, 0, "计划领用", 10, true, true},
      {"TB018", T::Float, 0, "替代他料", 10, true, true},
      {"TB019", T::Float, 0, "重排减少", 10, true, true},
      {"COMPANY", T::String, 10, "", 10, false, false},
      {"CREATOR", T::String, 10, "", 10, false, false},
      {"USR_GROUP", T::String, 10, "", 10, false, false},
      {"CREATE_DATE", T::String, 8, "", 8, false, false},
      {"MODIFIER", T::String, 10, "", 10, false, false},
      {"MODI_DATE", T::String, 8, "", 8, false, false},
      {"FLAG", T::Integer, 0, "", 11, false, false},
      {"TB001", T::String, 10, "计划批号", 10, false, false},
      {"TB002", T::String, 20, "品号", 20, false, false},
      {"TB024C1", T::String, 1, "工单性质", 1, false, false},
      {"TB024", T::String, 4, "工单别", 4, false, false},
      {"TB024C", T::String, 10, "单据名称", 10, true, false},
  };
  auto check = [](db::TDataSet& dataSet, const auto& expected) {
    ASSERT_EQ(dataSet.FieldCount(), static_cast<int>(std::size(expected))) << dataSet.Name();
    for (size_t i = 0; i < std::size(expected); ++i) {
      const Expected& e = expected[i];
      db::TField* field = dataSet.Fields(static_cast<int>(i));
      SCOPED_TRACE(dataSet.Name() + "." + e.name);
      EXPECT_EQ(field->FieldName(), e.name);
      EXPECT_EQ(field->Name(), dataSet.Name() + e.name);
      EXPECT_EQ(field->DataType(), e.type);
      EXPECT_EQ(field->Size(), e.size);
      // The lines' audit labels come from the master-detail layer; the items keep the names.
      if (*e.label) {
        EXPECT_EQ(field->DisplayLabel(), e.label);
      }
      EXPECT_EQ(field->DisplayWidth(), e.width);
      EXPECT_EQ(field->ReadOnly(), e.readOnly);
      EXPECT_EQ(field->Visible(), e.visible);
    }
  };
  check(Items(), items);
  check(Lines(), lines);
  EXPECT_EQ(Lines().DataSetField(), Items().FieldByName("qryBody"));
  EXPECT_EQ(Items().ProviderName(), "pvdMain");
  EXPECT_FALSE(Items().IsEmpty());
  EXPECT_FALSE(Lines().IsEmpty());
  EXPECT_EQ(Line("TB001"), Item("TA001"));
  EXPECT_EQ(Line("TB002"), Item("TA002"));
}

TEST_F(PlanDataTest, FieldsRunTheirHandlersAndTheGridsTheirEditors) {
  struct Binding {
    const char* field;
    const char* event;
    const char* handler;
  } bindings[] = {
      {"TA011", "OnChange", "cdsMainTA011Change"},
      {"TB003", "OnGetText", "DateFieldGetText"},
      {"TB003", "OnSetText", "DateFieldSetText"},
      {"TB003", "OnValidate", "DateFieldValidate"},
      {"TB004", "OnValidate", "DateFieldValidate"},
      {"TB005", "OnGetText", "DateFieldGetText"},
      {"TB021", "OnValidate", "cdsBody1TB021Validate"},
      {"TB022", "OnValidate", "cdsBody1TB022Validate"},
      {"TB023", "OnValidate", "cdsBody1TB023Validate"},
      {"TB025", "OnSetText", "cdsBody1TB025SetText"},
      {"TB025", "OnValidate", "cdsBody1TB025Validate"},
      {"TB027", "OnValidate", "cdsBody1TB027Validate"},
      {"TB031", "OnValidate", "cdsBody1TB031Validate"},
      {"TB032", "OnSetText", "cdsBody1TB032SetText"},
      {"TB032", "OnValidate", "cdsBody1TB032Validate"},
      {"TB028", "OnValidate", ""},
      {"TB033", "OnValidate", ""},
  };
  for (const Binding& b : bindings) {
    db::TDataSet& dataSet = b.field[1] == 'A' ? Items() : Lines();
    EXPECT_EQ(core::GetEventHandlerName(dataSet.FieldByName(b.field), b.event), b.handler)
        << b.field << " " << b.event;
  }
  EXPECT_EQ(core::GetEventHandlerName(&Lines(), "BeforePost"), "cdsBody1BeforePost");
  // The date fields show the company's date form.
  dm_->DateSeparator = "-";
  EXPECT_EQ(Lines().FieldByName("TB003")->DisplayText(), Line("TB003").substr(0, 4) + "-" +
                                                             Line("TB003").substr(4, 2) + "-" +
                                                             Line("TB003").substr(6, 2));

  std::string type, parameters;
  auto* items = dynamic_cast<vcl::TwwClientDataSet*>(&Items());
  ASSERT_NE(items, nullptr);
  EXPECT_TRUE(items->GetControlType("TA003", type, parameters));
  EXPECT_EQ(type + ";" + parameters, "CustomEdit;cboTA003G");
  EXPECT_EQ(items->ControlType().Count(), 1);
  const std::vector<std::string> edited = {"TB006", "TB007", "TB008", "TB009", "TB010", "TB011",
                                           "TB012", "TB013", "TB014", "TB015", "TB016", "TB017",
                                           "TB018", "TB019", "TB020", "TB021", "TB023", "TB025",
                                           "TB027", "TB028", "TB030", "TB031", "TB032", "TB033"};
  for (const std::string& field : edited) {
    EXPECT_TRUE(dm_->cdsBody1->GetControlType(field, type, parameters)) << field;
    EXPECT_EQ(type + ";" + parameters, "CustomEdit;cbo" + field + "G");
  }
  EXPECT_TRUE(dm_->cdsBody1->GetControlType("TB029", type, parameters));
  EXPECT_EQ(type + ";" + parameters, "CheckBox;Y;N");
  EXPECT_FALSE(dm_->cdsBody1->GetControlType("TB022", type, parameters));
  EXPECT_EQ(dm_->cdsBody1->ControlType().Count(), static_cast<int>(edited.size()) + 1);
}

// ---- The purchaser of an item ------------------------------------------------------------

TEST_F(PlanDataTest, APurchaserTypedIntoTheItemIsCheckedAndNamed) {
  Items().First();
  const std::string stored = Item("TA011");
  auto type = [&](const std::string& text) {
    user_.TypeInto(*window_->edTA011, text);
    if (text.empty()) user_.PressKey(vcl::VK_DELETE);
    user_.PressKey(vcl::VK_TAB);
  };

  type("P002");
  EXPECT_EQ(Item("TA011"), "P002");
  EXPECT_EQ(Item("TA011C"), "王芳");
  EXPECT_TRUE(dialogs_->Shown().empty());

  // An unknown person: the name is cleared and the item stays in edit with the edit focused.
  dialogs_->AnswerMessage(vcl::mrOk);
  type("NOBODY");
  ASSERT_NE(LastShown(), nullptr);
  EXPECT_EQ(LastMessage(), "[采购人员]输入的资料不存在! ");
  EXPECT_EQ(LastShown()->type, vcl::TMsgDlgType::mtError);
  EXPECT_EQ(Item("TA011C"), "");
  EXPECT_EQ(Items().State(), db::TDataSetState::Edit);
  EXPECT_EQ(user_.Focused(), window_->edTA011);

  // A planner is a person, but not of the purchasing staff: warned, named from the first
  // lookup; Cancel abandons, OK keeps him.
  dialogs_->AnswerMessage(vcl::mrCancel);
  type("M001");
  EXPECT_EQ(LastMessage(), "此人员不是采购人员, 是否继续? ");
  EXPECT_EQ(LastShown()->type, vcl::TMsgDlgType::mtWarning);
  EXPECT_EQ(Item("TA011C"), "赵磊");
  EXPECT_EQ(user_.Focused(), window_->edTA011);
  dialogs_->AnswerMessage(vcl::mrOk);
  type("M002");
  EXPECT_EQ(Item("TA011"), "M002");
  EXPECT_EQ(Item("TA011C"), "孙丽");
  EXPECT_NE(user_.Focused(), window_->edTA011);

  // No purchaser asks nothing and keeps the name.
  dialogs_->ClearShown();
  type("");
  EXPECT_EQ(Item("TA011"), "");
  EXPECT_EQ(Item("TA011C"), "孙丽");
  EXPECT_TRUE(dialogs_->Shown().empty());

  // Nothing reached the server: the item was never posted.
  Items().Cancel();
  EXPECT_EQ(Item("TA011"), stored);
  EXPECT_EQ(Items().ChangeCount(), 0);
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
}

// ---- Codes typed into a plan line ----------------------------------------------------------

TEST_F(PlanDataTest, RefusedCodesKeepTheLineAsItWasAndPostNothing) {
  // An item of factory F01 whose line has a supplier (and so a currency and tax type).
  std::string item = FirstItemWhere(
      "SELECT TA002 FROM MRPTA WHERE TA004 = 'F01' AND TA002 IN (SELECT TB002 FROM MRPTB WHERE "
      "TB025 <> '') ORDER BY TA002");
  ASSERT_TRUE(GotoItem(item)) << item;
  for (Lines().First(); Line("TB025").empty() && !Lines().Eof();) Lines().Next();
  ASSERT_FALSE(Line("TB025").empty());
  struct Case {
    const char* what;
    const char* field;
    const char* typed;
    const char* message;
  } cases[] = {
      {"a warehouse of the other factory", "TB021", "W11", "仓库不存在或不属于此工厂! "},
      {"a unit the item is not bought in", "TB023", "KG", "采购单位不是此品号可用的单位! "},
      {"an unknown currency", "TB027", "XYZ", "[币种]输入的资料不存在! "},
      {"an unknown manufacturer", "TB032", "NOSUCH", "[制造商]输入的资料不存在! "},
      // The currency the supplier brings is not in the currency master: its own check
      // refuses it, and the supplier with it.
      {"a supplier whose currency is unknown", "TB025", "S099", "[币种]输入的资料不存在! "},
  };
  const char* kept[] = {"TB021", "TB021C", "TB023", "TB025", "TB026",
                        "TB027", "TB028",  "TB031", "TB032", "TB032C"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> before;
    for (const char* field : kept) before.push_back(Line(field));
    dialogs_->AnswerMessage(vcl::mrOk);
    TypeCell(c.field, c.typed);
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_EQ(LastShown()->type, vcl::TMsgDlgType::mtError);
    for (size_t i = 0; i < std::size(kept); ++i) EXPECT_EQ(Line(kept[i]), before[i]) << kept[i];
    EXPECT_EQ(Lines().State(), db::TDataSetState::Edit);
    Abandon();
    EXPECT_EQ(Items().ChangeCount(), 0);
  }
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
}

TEST_F(PlanDataTest, ClearedWarehouseAndSupplierClearTheirNames) {
  std::string item = FirstItemWhere(
      "SELECT TB002 FROM MRPTB WHERE TB025 <> '' AND TB021 <> '' ORDER BY TB002, TB003");
  ASSERT_TRUE(GotoItem(item));
  for (Lines().First(); Line("TB025").empty() && !Lines().Eof();) Lines().Next();
  ASSERT_FALSE(Line("TB021C").empty());
  ASSERT_FALSE(Line("TB026").empty());

  TypeCell("TB021", "");
  EXPECT_EQ(Line("TB021"), "");
  EXPECT_EQ(Line("TB021C"), "");

  TypeCell("TB025", "");
  for (const char* field : {"TB025", "TB026", "TB027", "TB031"})
    EXPECT_EQ(Line(field), "") << field;
  // Without a supplier the server has no price.
  EXPECT_EQ(Lines().FieldByName("TB028")->AsFloat(), 0);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(PlanDataTest, AnUnknownSupplierIsWarnedAboutOnlyWhileTheSupplierCheckIsOn) {
  std::string item = FirstItemWhere("SELECT TB002 FROM MRPTB WHERE TB025 <> '' ORDER BY TB002");
  ASSERT_TRUE(GotoItem(item));
  for (Lines().First(); Line("TB025").empty() && !Lines().Eof();) Lines().Next();
  const std::string supplier = Line("TB025"), name = Line("TB026"), currency = Line("TB027"),
                    tax = Line("TB031");
  ASSERT_NE(Lines().FieldByName("TB028")->AsFloat(), 0);

  dialogs_->AnswerMessage(vcl::mrCancel);
  TypeCell("TB025", "NOSUCH");
  EXPECT_EQ(LastMessage(), "[供应商编号]输入的资料不存在, 是否继续? ");
  EXPECT_EQ(LastShown()->type, vcl::TMsgDlgType::mtWarning);
  EXPECT_EQ(Line("TB025"), supplier);
  EXPECT_EQ(Line("TB026"), name);
  Abandon();

  // OK keeps the code; the short name goes, currency and tax type stay, and no list prices
  // the unknown supplier.
  dialogs_->AnswerMessage(vcl::mrOk);
  TypeCell("TB025", "NOSUCH");
  EXPECT_EQ(Line("TB025"), "NOSUCH");
  EXPECT_EQ(Line("TB026"), "");
  EXPECT_EQ(Line("TB027"), currency);
  EXPECT_EQ(Line("TB031"), tax);
  EXPECT_EQ(Lines().FieldByName("TB028")->AsFloat(), 0);
  Abandon();

  // Switched off: no check and no fill, even for a known supplier; the price follows.
  window_->supplierCheckOn = false;
  dialogs_->ClearShown();
  TypeCell("TB025", "NOSUCH");
  EXPECT_EQ(Line("TB025"), "NOSUCH");
  EXPECT_EQ(Line("TB026"), name);
  EXPECT_EQ(Lines().FieldByName("TB028")->AsFloat(), 0);
  TypeCell("TB025", supplier);
  EXPECT_EQ(Line("TB026"), name);
  EXPECT_NE(Lines().FieldByName("TB028")->AsFloat(), 0);
  // Nor is the currency checked.
  TypeCell("TB027", "XYZ");
  EXPECT_EQ(Line("TB027"), "XYZ");
  EXPECT_EQ(Lines().FieldByName("TB028")->AsFloat(), 0);
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
}

TEST_F(PlanDataTest, TheSupplierLookupTakesTheChosenCodeAndItsNames) {
  brokers_->SetSysValue("SYS055", "0");
  std::string item = FirstItemWhere("SELECT TA002 FROM MRPTA ORDER BY TA002");
  ASSERT_TRUE(GotoItem(item));
  size_t suppliers = 0;
  dialogs_->AnswerWindow<workcenter::TfrmF2Window>([&](workcenter::TfrmF2Window& f) {
    suppliers = f.RowsShown();
    user_.Type("S005");
    ASSERT_EQ(f.RowsShown(), 1u);
    user_.PressKey(vcl::VK_RETURN);
  });
  TypeCell("TB025", "S0");
  EXPECT_EQ(suppliers, static_cast<size_t>(std::stoi(Text("SELECT COUNT(*) FROM PURMA", {}))));
  EXPECT_EQ(Line("TB025"), "S005");
  EXPECT_EQ(Line("TB026"), Text("SELECT MA002 FROM PURMA WHERE MA001 = 'S005'", {}));
  EXPECT_EQ(Line("TB027"), Text("SELECT MA004 FROM PURMA WHERE MA001 = 'S005'", {}));
  EXPECT_EQ(Line("TB031"), Text("SELECT MA005 FROM PURMA WHERE MA001 = 'S005'", {}));

  // The manufacturer is a supplier too, chosen the same way.
  dialogs_->AnswerWindow<workcenter::TfrmF2Window>([&](workcenter::TfrmF2Window&) {
    user_.Type("S007");
    user_.PressKey(vcl::VK_RETURN);
  });
  TypeCell("TB032", "S");
  EXPECT_EQ(Line("TB032"), "S007");
  EXPECT_EQ(Line("TB032C"), Text("SELECT MA002 FROM PURMA WHERE MA001 = 'S007'", {}));
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
}

// ---- The approved model on post ------------------------------------------------------------

TEST_F(PlanDataTest, ALineWithAManufacturerPostsOnlyWithAnApprovedModel) {
  std::vector<appserver::Row> approved = appserver::QueryRows(
      *db_, "SELECT MH001, MH002, MH003 FROM BOMMH WHERE COALESCE(MH005, '') = '' ORDER BY MH001");
  ASSERT_FALSE(approved.empty());
  const std::string item = core::VarToStr(approved[0][0]), maker = core::VarToStr(approved[0][1]),
                    model = core::VarToStr(approved[0][2]);
  const std::string other = Text(
      "SELECT MA001 FROM PURMA WHERE MA001 NOT IN (SELECT MH002 FROM BOMMH WHERE MH001 = ?1) "
      "ORDER BY MA001",
      {item});
  ASSERT_TRUE(GotoItem(item));
  Lines().First();
  const std::string first = Line("TB003");
  auto nextLine = [&] { user_.MoveRows(*window_->gdBody1, 1); };

  // A manufacturer without an approved model for the item: refused on post.
  TypeCell("TB032", other);
  TypeCell("TB033", model);
  dialogs_->AnswerMessage(vcl::mrOk);
  nextLine();
  EXPECT_EQ(LastMessage(), "此品号没有该制造商的有效认可型号! ");
  EXPECT_EQ(LastShown()->type, vcl::TMsgDlgType::mtError);
  EXPECT_EQ(Lines().State(), db::TDataSetState::Edit);
  EXPECT_EQ(Lines().RecNo(), 1);
  EXPECT_EQ(Items().ChangeCount(), 0);
  // An approved model alone, without its manufacturer, is refused as well.
  TypeCell("TB032", "");
  dialogs_->AnswerMessage(vcl::mrOk);
  nextLine();
  EXPECT_EQ(LastMessage(), "此品号没有该制造商的有效认可型号! ");
  EXPECT_EQ(Items().ChangeCount(), 0);

  // Neither manufacturer nor model: nothing to check.
  dialogs_->ClearShown();
  TypeCell("TB033", "");
  nextLine();
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(Lines().RecNo(), 2);
  EXPECT_EQ(Items().ChangeCount(), 1);

  // The item's approved manufacturer and model.
  const std::string second = Line("TB003");
  TypeCell("TB032", maker);
  TypeCell("TB033", model);
  nextLine();
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(Lines().RecNo(), 3);
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);

  // Saved, the database holds what was posted and nothing of what was refused.
  ASSERT_TRUE(dm_->SaveData(&Items()));
  auto stored = [&](const std::string& date) {
    return Text("SELECT TB032 || '/' || TB033 FROM MRPTB WHERE TB002 = ?1 AND TB003 = ?2",
                {item, date});
  };
  EXPECT_EQ(stored(first), "/");
  EXPECT_EQ(stored(second), maker + "/" + model);
}

TEST_F(PlanDataTest, TheInheritedLineChecksRunBeforeTheApprovedModel) {
  ASSERT_TRUE(GotoItem(FirstItemWhere("SELECT TA002 FROM MRPTA ORDER BY TA002")));
  Lines().First();
  TypeCell("TB032", "S001");
  TypeCell("TB033", "NO-SUCH-MODEL");
  // A line the window's required-field check refuses is refused silently, before its model
  // is looked for.
  window_->requiredPasses = false;
  user_.MoveRows(*window_->gdBody1, 1);
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(window_->requiredChecks, 1);
  EXPECT_EQ(Lines().State(), db::TDataSetState::Edit);
  window_->requiredPasses = true;
  dialogs_->AnswerMessage(vcl::mrOk);
  user_.MoveRows(*window_->gdBody1, 1);
  EXPECT_EQ(LastMessage(), "此品号没有该制造商的有效认可型号! ");
  EXPECT_EQ(window_->requiredChecks, 2);
  EXPECT_EQ(Items().ChangeCount(), 0);
}

// ---- The purchase price --------------------------------------------------------------------

TEST_F(PlanDataTest, ThePriceFollowsSupplierUnitCurrencyTaxTypeAndQuantity) {
  // An item bought by the box from a supplier in RMB, whose lists also price single pieces.
  std::vector<appserver::Row> rows = appserver::QueryRows(
      *db_,
      "SELECT INVMB.MB001, INVMB.MB008, PURMA.MA005, PURMA.MA006 FROM INVMB JOIN PURMA ON "
      "PURMA.MA001 = INVMB.MB008 WHERE INVMB.MB006 = 'BOX' AND PURMA.MA004 = 'RMB' ORDER BY "
      "INVMB.MB001");
  ASSERT_FALSE(rows.empty());
  const std::string item = core::VarToStr(rows[0][0]), supplier = core::VarToStr(rows[0][1]),
                    listTax = core::VarToStr(rows[0][2]);
  const double rate = rows[0][3].AsDouble() / 100;
  const std::string other = Text(
      "SELECT MA001 FROM PURMA WHERE MA001 <> ?1 AND MA004 = 'RMB' ORDER BY MA001", {supplier});
  ASSERT_TRUE(GotoItem(item));
  Lines().First();
  auto price = [&] { return Lines().FieldByName("TB028")->AsFloat(); };
  auto round4 = [](double v) { return std::round(v * 10000) / 10000; };
  auto listOr0 = [](double list) { return list < 0 ? 0 : list; };

  TypeCell("TB022", "1");
  TypeCell("TB023", "BOX");
  TypeCell("TB025", supplier);
  EXPECT_EQ(Line("TB027"), "RMB");
  EXPECT_EQ(Line("TB031"), listTax);
  const double box = ListPrice(supplier, item, "BOX", "RMB", 0);
  ASSERT_GT(box, 0);
  EXPECT_DOUBLE_EQ(price(), box);

  TypeCell("TB022", "5000");  // the large order's break
  EXPECT_DOUBLE_EQ(price(), ListPrice(supplier, item, "BOX", "RMB", 5000));
  EXPECT_LT(price(), box);
  TypeCell("TB022", "1");
  EXPECT_DOUBLE_EQ(price(), box);
  // A new quantity shows its price in the line grid at once.
  auto& widgets = dynamic_cast<vcl::TNullWidgetSet&>(app_.WidgetSet());
  int paints = widgets.CountCalls("Update", "gdBody1");
  Lines().FieldByName("TB022")->SetText("2");
  EXPECT_EQ(widgets.CountCalls("Update", "gdBody1"), paints + 1);
  EXPECT_DOUBLE_EQ(price(), box);

  TypeCell("TB023", "PCS");
  const double piece = ListPrice(supplier, item, "PCS", "RMB", 0);
  ASSERT_GT(piece, 0);
  EXPECT_DOUBLE_EQ(price(), piece);
  TypeCell("TB023", "BOX");
  EXPECT_DOUBLE_EQ(price(), box);

  // The other tax type converts with the supplier's rate; a type the list does not convert
  // keeps the list price.
  if (listTax == "1" || listTax == "2") {
    TypeCell("TB031", listTax == "1" ? "2" : "1");
    EXPECT_DOUBLE_EQ(price(), listTax == "1" ? round4(box / (1 + rate)) : round4(box * (1 + rate)));
    EXPECT_NE(price(), box);
  }
  TypeCell("TB031", listTax);
  EXPECT_DOUBLE_EQ(price(), box);

  TypeCell("TB027", "USD");  // no list in that currency
  EXPECT_DOUBLE_EQ(price(), listOr0(ListPrice(supplier, item, "BOX", "USD", 0)));
  TypeCell("TB027", "RMB");
  EXPECT_DOUBLE_EQ(price(), box);

  TypeCell("TB025", other);
  EXPECT_DOUBLE_EQ(price(), listOr0(ListPrice(other, item, "BOX", "RMB", 0)));
  EXPECT_NE(price(), box);
  TypeCell("TB025", supplier);
  EXPECT_DOUBLE_EQ(price(), box);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// Without the counter service the server cannot be asked: the price is left empty.
class PlanDataWithoutCounterTest : public PlanDataTest {
 protected:
  TPublicComponents Services() const override {
    return kAllPublicComponents & ~PublicComponent(TPublicComponent::pcCounter);
  }
};

TEST_F(PlanDataWithoutCounterTest, ThePriceIsLeftEmpty) {
  std::string item = FirstItemWhere("SELECT TB002 FROM MRPTB WHERE TB028 > 0 ORDER BY TB002");
  ASSERT_TRUE(GotoItem(item));
  for (Lines().First(); Lines().FieldByName("TB028")->AsFloat() == 0 && !Lines().Eof();)
    Lines().Next();
  ASSERT_FALSE(Lines().FieldByName("TB028")->IsNull());
  TypeCell("TB022", "7");
  EXPECT_EQ(Lines().FieldByName("TB022")->AsFloat(), 7);
  EXPECT_TRUE(Lines().FieldByName("TB028")->IsNull());
  EXPECT_EQ(Lines().FieldByName("TB028")->DisplayText(), "");
  EXPECT_TRUE(dialogs_->Shown().empty());
}

}  // namespace
