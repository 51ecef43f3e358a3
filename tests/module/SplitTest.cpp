// The supplier splits of a plan line in the split window, on the demo installation's server in
// this process: a line split over two suppliers as a user types it (dates from the factory
// calendar, prices from the price list), every rule of a split's codes and quantities with its
// message, the window's lookups, the total that closing writes into the line, and head, lines
// and splits saved together as the database then holds them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/ControlUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "services/appserver/SqliteDatabase.h"
#include "services/workcenter/LookupWindow.h"
#include "tests/module/SplitSession.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace {

using core::Variant;

// A plan line of the demo plan and what the database says about its item.
struct TPlanLine {
  std::string batch, item, date, factory, mainSupplier, otherSupplier;
};

class SplitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    db_ = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    session_ = std::make_unique<splittest::TSplitSession>(demo_.files);
    owner_ = session_->owner;
    dm_ = session_->dm;
    window_ = session_->window;
    ASSERT_TRUE(dm_->cdsFoot->Active());
  }

  std::string Text(const std::string& sql, const std::vector<Variant>& params = {}) const {
    return core::VarToStr(appserver::QueryValue(*db_, sql, params));
  }
  double Number(const std::string& sql, const std::vector<Variant>& params = {}) const {
    Variant value = appserver::QueryValue(*db_, sql, params);
    return value.IsNumeric() ? value.AsDouble() : -1;
  }
  // A line without splits whose item has a second supplier with item-supplier parameters.
  TPlanLine LineWithoutSplits() const {
    std::vector<appserver::Row> rows = appserver::QueryRows(
        *db_,
        "SELECT TB001, TB002, TB003, TA004, MB008, MK002 FROM MRPTB "
        "JOIN MRPTA ON TA001 = TB001 AND TA002 = TB002 JOIN INVMB ON MB001 = TB002 "
        "JOIN KBMMK ON MK001 = TB002 JOIN PURMA ON PURMA.MA001 = MK002 "
        "WHERE PURMA.MA004 IN (SELECT MF001 FROM CMSMF) AND NOT EXISTS (SELECT 1 FROM MRPXC "
        "WHERE XC001 = TB001 AND XC002 = TB002 AND XC003 = TB003) ORDER BY TB002, TB003 LIMIT 1",
        {});
    if (rows.empty()) return {};
    const appserver::Row& r = rows[0];
    return {core::VarToStr(r[0]), core::VarToStr(r[1]), core::VarToStr(r[2]),
            core::VarToStr(r[3]), core::VarToStr(r[4]), core::VarToStr(r[5])};
  }
  // Moves the plan window to the line.
  void GoTo(const TPlanLine& line) {
    db::TDataSet& items = *dm_->cdsMain;
    db::TDataSet& lines = *dm_->cdsBody1;
    for (items.First(); !items.Eof(); items.Next())
      if (items.FieldByName("TA002")->AsString() == line.item)
        for (lines.First(); !lines.Eof(); lines.Next())
          if (lines.FieldByName("TB003")->AsString() == line.date) return;
    FAIL() << "no line " << line.item << " " << line.date;
  }
  // The plan is edited, the line too, and the split window shows its splits (a first row
  // in maintenance when there are none), as the line grid's indicator button does.
  void EditLineAndShowSplits(const TPlanLine& line) {
    GoTo(line);
    ASSERT_TRUE(owner_->EditRecord());
    dm_->cdsBody1->Edit();
    window_->Show();
    window_->SetFocus();
  }
  // Types into a cell of the current split and leaves it with Tab, as a user does. A cell
  // editor still holding a refused text has that text typed over.
  void TypeCell(const char* field, const std::string& text) {
    vcl::TwwDBGrid& grid = *window_->DBGrid;
    ASSERT_TRUE(driver_.SelectColumn(grid, field)) << field;
    // An empty text clears the cell: a blank typed over it, then rubbed out.
    const std::string typed = text.empty() ? " " : text;
    if (vcl::TWinControl* editor = grid.ActiveEditor())
      driver_.TypeInto(*editor, typed);
    else
      driver_.Type(typed);
    if (text.empty()) driver_.PressKey(vcl::VK_BACK);
    driver_.PressKey(vcl::VK_TAB);
  }
  // The current split takes the supplier and is posted.
  void PostSplitOf(const std::string& supplier) {
    TypeCell("XC004", supplier);
    driver_.PressKey(vcl::VK_UP);
    ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Browse) << Shown();
  }
  // A new split row below the last one.
  void NextRow() {
    driver_.PressKey(vcl::VK_DOWN);
    ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
  }
  std::string Foot(const char* field) const { return dm_->cdsFoot->FieldByName(field)->AsString(); }
  double FootNumber(const char* field) const { return dm_->cdsFoot->FieldByName(field)->AsFloat(); }
  // The day `days` working days of the factory's calendar before `date`.
  std::string WorkingDaysBefore(const TPlanLine& line, int days) const {
    if (days == 0) return line.date;
    return Text(
        "SELECT MY002 FROM CMSMY WHERE MY001 = ?1 AND MY002 < ?2 AND MY003 = 'Y' "
        "ORDER BY MY002 DESC LIMIT 1 OFFSET ?3",
        {line.factory, line.date, int32_t(days - 1)});
  }
  // The price list's price for the supplier, valid on the date, for the quantity, at the
  // currency's decimals.
  double ListPrice(const TPlanLine& line, const std::string& supplier, const std::string& date,
                   double quantity) const {
    const std::string unit = Text("SELECT MB006 FROM INVMB WHERE MB001 = ?1", {line.item});
    const std::string currency = Text("SELECT MA004 FROM PURMA WHERE MA001 = ?1", {supplier});
    double price = Number(
        "SELECT MB005 FROM PURMB WHERE MB001 = ?1 AND MB002 = ?2 AND MB004 = ?3 AND MB003 = ?4 "
        "AND MB007 <= ?5 AND (COALESCE(MB008, '') = '' OR MB008 >= ?5) AND MB009 <= ?6 "
        "ORDER BY MB009 DESC, MB007 DESC LIMIT 1",
        {supplier, line.item, unit, currency, date, quantity});
    double scale = std::pow(10.0, Number("SELECT MF003 FROM CMSMF WHERE MF001 = ?1", {currency}));
    return std::round(price * scale) / scale;
  }
  // The item's lead times: fixed and variable days, batch quantity.
  void SetLeadTimes(const TPlanLine& line, double fixed, double variable, double batch) {
    db_->Execute("UPDATE INVMB SET MB009 = ?1, MB010 = ?2, MB011 = ?3 WHERE MB001 = ?4",
                 {fixed, variable, batch, line.item});
  }
  bool WasShown(const std::string& text) const {
    for (const std::string& shown : dialogs_->MessageTexts())
      if (shown.find(text) != std::string::npos) return true;
    return false;
  }
  std::string Shown() const { return ::testing::PrintToString(dialogs_->MessageTexts()); }

  appserver::testing::ScratchInstallation demo_{"split", 24, 3};
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  vcl::testing::TUserDriver driver_{app_};
  std::unique_ptr<appserver::Database> db_;
  std::unique_ptr<splittest::TSplitSession> session_;
  splittest::TSplitPlanWindow* owner_ = nullptr;
  TdmOrmandx06* dm_ = nullptr;
  TfrmOrmandx06FF* window_ = nullptr;
};

// ---- Lead times ---------------------------------------------------------------------------

TEST(PurchaseLeadTimeTest, FixedTimePlusTheVariableTimeOfEveryBatchBegun) {
  struct Case {
    double fixed, variable, batch, quantity;
    int days;
  };
  const Case cases[] = {
      {2, 3, 100, 250, 11},   {2, 3, 100, 200, 8}, {2, 3, 0, 250, 2},
      {2, 3, 0, 1, 2},        {2, 3, 100, 1, 5},   {2, 3, 100, 100.000000001, 5},
      {2, 3, 100, 100.01, 8}, {2, 3, 100, 100, 5}, {2, 3, 1e-9, 500, 2},
      {4, 0, 100, 900, 4},    {2, 3, 100, 0, 2},   {2, 3, 100, -5, 2},
      {2, 3, 100, 300.5, 14},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PurchaseLeadTime(c.fixed, c.variable, c.batch, c.quantity), c.days)
        << c.fixed << "+" << c.variable << " per " << c.batch << " for " << c.quantity;
}

// ---- The fields ---------------------------------------------------------------------------

TEST_F(SplitTest, SplitsAndLinesShowTheirFieldsInTheExtendedOrder) {
  struct Expected {
    const char* name;
    const char* label;
    int width;
    bool readOnly, visible;
  };
  const Expected splits[] = {
      {"XC002", "品号", -1, false, false},      {"XC004", "供应商代号", 10, false, true},
      {"XC004C", "供应商简称", 10, true, true}, {"XC011", "采购日", 10, true, true},
      {"XC015", "交货日", 10, true, true},      {"XC006", "采购数量", 10, false, true},
      {"XC013", "仓库", 10, false, true},       {"XC013C", "仓库名称", 10, true, true},
      {"XC012", "采购单位", 4, false, true},    {"XC007", "采购单价", 10, false, true},
      {"XC010", "采购比率", 10, true, true},    {"XC005", "币种", 4, false, true},
      {"XC008", "税种", 10, false, true},       {"XC009", "发放码", 1, true, true},
      {"XC016", "制造商", 10, false, true},     {"XC016C", "制造商简称", 10, false, true},
      {"XC017", "认可型号", 20, false, true},   {"XC014", "备注", 20, false, true},
      {"XC003", "间距日期", 10, false, false},  {"XC001", "计划批号", -1, false, false},
  };
  const std::vector<db::TField*>& fields = dm_->cdsFoot->FieldList();
  ASSERT_EQ(fields.size(), std::size(splits) + 7);
  for (size_t i = 0; i < std::size(splits); ++i) {
    const Expected& e = splits[i];
    EXPECT_EQ(fields[i]->FieldName(), e.name);
    EXPECT_EQ(fields[i]->DisplayLabel(), e.label) << e.name;
    if (e.width > 0) {
      EXPECT_EQ(fields[i]->DisplayWidth(), e.width) << e.name;
    }
    EXPECT_EQ(fields[i]->ReadOnly(), e.readOnly) << e.name;
    EXPECT_EQ(fields[i]->Visible(), e.visible) << e.name;
  }
  for (size_t i = std::size(splits); i < fields.size(); ++i) {
    EXPECT_TRUE(TdmRadical::IsAuditField(fields[i]->FieldName())) << fields[i]->FieldName();
    EXPECT_FALSE(fields[i]->Visible()) << fields[i]->FieldName();
  }
  EXPECT_EQ(dm_->cdsFoot->FieldByName("XC004")->Size(), 10);
  EXPECT_EQ(dm_->cdsFoot->FieldByName("XC014")->Size(), 255);
  std::string type, parameters;
  ASSERT_TRUE(dm_->cdsFoot->GetControlType("XC007", type, parameters));
  EXPECT_EQ(type + ";" + parameters, "CustomEdit;cboXC007G");
  ASSERT_TRUE(dm_->cdsFoot->GetControlType("XC009", type, parameters));
  EXPECT_EQ(type + ";" + parameters, "CheckBox;Y;N");
  EXPECT_FALSE(dm_->cdsFoot->GetControlType("XC006", type, parameters));

  // The line grid shows the interval, the quantity, the plan columns and the approved model;
  // the splits come last and hidden.
  std::vector<std::string> shown;
  for (db::TField* field : dm_->cdsBody1->FieldList())
    if (field->Visible()) shown.push_back(field->FieldName());
  EXPECT_EQ(shown,
            (std::vector<std::string>{"TB003", "TB022", "TB020", "TB006", "TB007", "TB008", "TB009",
                                      "TB010", "TB011", "TB012", "TB013", "TB014", "TB015", "TB016",
                                      "TB017", "TB018", "TB019", "TB033"}));
  EXPECT_TRUE(dm_->cdsBody1->FieldByName("TB022")->ReadOnly());
  db::TField* last = dm_->cdsBody1->FieldList().back();
  EXPECT_EQ(last->FieldName(), "qryFoot");
  EXPECT_FALSE(last->Visible());
  EXPECT_EQ(dm_->cdsBody1->FieldByName("TB021")->Index() + 1,
            dm_->cdsBody1->FieldByName("TB024C1")->Index());
  EXPECT_EQ(dm_->cdsFoot->DataSetField(), last);
}

TEST_F(SplitTest, TheWindowShowsTheSplitsWithItsEditors) {
  EXPECT_EQ(window_->Width(), 669);
  EXPECT_EQ(window_->DBGrid->DataSource(), dm_->dsFoot);
  EXPECT_EQ(window_->RowSet, dm_->cdsFoot);
  EXPECT_EQ(window_->Master, dm_->cdsBody1);
  EXPECT_EQ(window_->DBGrid->Font().Charset(), vcl::GB2312_CHARSET);
  EXPECT_EQ(window_->DBGrid->TitleFont().Charset(), vcl::GB2312_CHARSET);
  EXPECT_TRUE(window_->DBGrid->HasOption(vcl::TDBGridOption::dgEditing));
  EXPECT_EQ(window_->DBGrid->IndicatorButton(), window_->DBGridIButton);
  EXPECT_EQ(window_->DBGridIButton->Width(), 13);
  EXPECT_EQ(window_->DBGridIButton->Height(), 22);
  EXPECT_EQ(window_->cboXC004G->Hint(), "[F2]供应商信息查询");
  EXPECT_EQ(window_->cboXC007G->Hint(), " [F2] 历史价格查询->[F3] 品号供应商查询");
  EXPECT_EQ(window_->cboXC017G->Hint(), "[F2]料件认可信息查询");
  EXPECT_EQ(window_->cboXC014G->OnCustomDlg.HandlerName(), "SimpleBodyCustomDlg");
  EXPECT_TRUE(window_->cboXC008G->MapList());
  ASSERT_EQ(window_->cboXC008G->Items().Count(), 5);
  EXPECT_EQ(window_->cboXC008G->Items()[1], "2.应税外加\t2");
  EXPECT_EQ(dm_->cdsFoot->FieldByName("XC011")->EditMask(), dm_->DateFieldEditMask());
  EXPECT_EQ(dm_->cdsFoot->FieldByName("XC015")->EditMask(), dm_->DateFieldEditMask());
  EXPECT_EQ(dm_->FootWindow.Get(), window_);
  // The grid's editor of a split column is the window's editor of that name.
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty());
  EditLineAndShowSplits(line);
  vcl::TwwDBGrid& grid = *window_->DBGrid;
  EXPECT_EQ(grid.Column(grid.ColumnIndexOf("XC005")).editor, window_->cboXC005G);
  EXPECT_EQ(grid.Column(grid.ColumnIndexOf("XC008")).editor, window_->cboXC008G);
}

// ---- A line split over two suppliers --------------------------------------------------------

TEST_F(SplitTest, ALineSplitOverTwoSuppliersIsSavedAsShown) {
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty()) << "the demo plan has no line for two suppliers";
  EditLineAndShowSplits(line);
  ASSERT_TRUE(window_->Redact);
  ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
  EXPECT_EQ(Foot("XC005"), "RMB");  // the company's currency until a supplier is typed
  EXPECT_EQ(Foot("XC009"), "N");
  EXPECT_EQ(Foot("XC003"), line.date);

  // The item's main supplier: its names and the item's purchase data, no warning.
  TypeCell("XC004", line.mainSupplier);
  EXPECT_TRUE(dialogs_->Shown().empty()) << Shown();
  const std::string deliveryDate = WorkingDaysBefore(
      line, static_cast<int>(Number("SELECT MB015 FROM INVMB WHERE MB001 = ?1", {line.item})));
  EXPECT_EQ(Foot("XC004C"), Text("SELECT MA002 FROM PURMA WHERE MA001 = ?1", {line.mainSupplier}));
  EXPECT_EQ(Foot("XC005"), Text("SELECT MA004 FROM PURMA WHERE MA001 = ?1", {line.mainSupplier}));
  EXPECT_EQ(Foot("XC008"), Text("SELECT MA005 FROM PURMA WHERE MA001 = ?1", {line.mainSupplier}));
  EXPECT_EQ(Foot("XC012"), Text("SELECT MB006 FROM INVMB WHERE MB001 = ?1", {line.item}));
  EXPECT_EQ(Foot("XC013"), Text("SELECT MB007 FROM INVMB WHERE MB001 = ?1", {line.item}));
  EXPECT_EQ(Foot("XC013C"), Text("SELECT MC002 FROM CMSMC WHERE MC001 = ?1", {Foot("XC013")}));
  EXPECT_EQ(Foot("XC015"), deliveryDate);
  EXPECT_EQ(Foot("XC011"), deliveryDate);  // no quantity yet: bought when delivered
  EXPECT_EQ(FootNumber("XC007"), 0.0);

  // Its quantity: the purchase date from the lead time on the factory calendar, the price.
  SetLeadTimes(line, 2, 3, 100);
  TypeCell("XC006", "250");
  const std::string firstDate = WorkingDaysBefore(line, 11);
  EXPECT_EQ(Foot("XC011"), firstDate);
  EXPECT_NEAR(FootNumber("XC007"), ListPrice(line, line.mainSupplier, firstDate, 250), 1e-9);
  EXPECT_GT(FootNumber("XC007"), 0.0);
  const double firstPrice = FootNumber("XC007");

  // A second supplier with parameters for the item: no warning either.
  NextRow();
  TypeCell("XC004", line.otherSupplier);
  TypeCell("XC006", "200");
  EXPECT_TRUE(dialogs_->Shown().empty()) << Shown();
  const std::string secondDate = WorkingDaysBefore(line, 8);
  EXPECT_EQ(Foot("XC011"), secondDate);
  EXPECT_NEAR(FootNumber("XC007"), ListPrice(line, line.otherSupplier, secondDate, 200), 1e-9);
  const double secondPrice = FootNumber("XC007");
  driver_.PressKey(vcl::VK_UP);  // posts the second split
  ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Browse) << Shown();
  ASSERT_EQ(dm_->cdsFoot->RecordCount(), 2);

  // Closing the window: the total becomes the line's purchase quantity, the line is posted.
  driver_.CloseWindow(*window_);
  EXPECT_FALSE(window_->Visible());
  EXPECT_EQ(dm_->cdsBody1->FieldByName("TB022")->AsFloat(), 450.0);
  EXPECT_EQ(dm_->cdsBody1->State(), db::TDataSetState::Browse);

  // Head, line and both splits go to the server in one call and are stored as shown.
  const std::map<std::string, int> callsBefore = session_->server->calls;
  ASSERT_TRUE(owner_->SaveRecord()) << Shown();
  std::map<std::string, int> saveCalls;
  for (const auto& [name, count] : session_->server->calls) {
    auto before = callsBefore.find(name);
    const int made = count - (before == callsBefore.end() ? 0 : before->second);
    if (made > 0) saveCalls[name] = made;
  }
  EXPECT_EQ(saveCalls, (std::map<std::string, int>{{"AS_ApplyUpdates", 1}}));
  EXPECT_EQ(dm_->cdsMain->ChangeCount(), 0);
  const std::vector<Variant> key = {line.batch, line.item, line.date};
  EXPECT_EQ(Number("SELECT TB022 FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND TB003 = ?3", key),
            450.0);
  std::vector<appserver::Row> stored = appserver::QueryRows(
      *db_,
      "SELECT XC004, XC006, XC011, XC007, XC005, XC008, XC012, XC013, XC015, XC009 FROM MRPXC "
      "WHERE XC001 = ?1 AND XC002 = ?2 AND XC003 = ?3 ORDER BY XC006 DESC",
      key);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(core::VarToStr(stored[0][0]), line.mainSupplier);
  EXPECT_EQ(stored[0][1].AsDouble(), 250.0);
  EXPECT_EQ(core::VarToStr(stored[0][2]), firstDate);
  EXPECT_EQ(stored[0][3].AsDouble(), firstPrice);
  EXPECT_EQ(core::VarToStr(stored[0][8]), deliveryDate);
  EXPECT_EQ(core::VarToStr(stored[0][9]), "N");
  EXPECT_EQ(core::VarToStr(stored[1][0]), line.otherSupplier);
  EXPECT_EQ(stored[1][1].AsDouble(), 200.0);
  EXPECT_EQ(core::VarToStr(stored[1][2]), secondDate);
  EXPECT_EQ(stored[1][3].AsDouble(), secondPrice);
  EXPECT_EQ(core::VarToStr(stored[1][4]),
            Text("SELECT MA004 FROM PURMA WHERE MA001 = ?1", {line.otherSupplier}));
  EXPECT_EQ(Text("SELECT CREATOR FROM MRPXC WHERE XC001 = ?1 AND XC002 = ?2 AND XC003 = ?3 "
                 "AND XC004 = ?4",
                 {line.batch, line.item, line.date, line.otherSupplier}),
            "planner");
}

TEST_F(SplitTest, ARefusedSplitKeepsHeadAndLinesOutOfTheDatabaseToo) {
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty());
  const std::vector<Variant> key = {line.batch, line.item, line.date};
  const double before =
      Number("SELECT TB022 FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND TB003 = ?3", key);
  EditLineAndShowSplits(line);
  TypeCell("XC004", line.mainSupplier);
  TypeCell("XC006", "70");
  driver_.PressKey(vcl::VK_UP);
  ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Browse) << Shown();
  driver_.CloseWindow(*window_);
  ASSERT_EQ(dm_->cdsBody1->FieldByName("TB022")->AsFloat(), 70.0);
  // Someone else splits the same line meanwhile with the same supplier.
  db_->Execute(
      "INSERT INTO MRPXC (XC001, XC002, XC003, XC004, XC006, FLAG) VALUES (?1, ?2, ?3, ?4, 5, 1)",
      {line.batch, line.item, line.date, line.mainSupplier});
  dialogs_->AnswerMessage(vcl::mrOk);
  EXPECT_FALSE(owner_->SaveRecord());
  EXPECT_FALSE(dialogs_->Shown().empty());
  // Nothing of the document is stored: the line keeps its quantity, the split is the other's.
  EXPECT_EQ(Number("SELECT TB022 FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND TB003 = ?3", key),
            before);
  EXPECT_EQ(
      Number("SELECT SUM(XC006) FROM MRPXC WHERE XC001 = ?1 AND XC002 = ?2 AND XC003 = ?3", key),
      5.0);
  EXPECT_GT(dm_->cdsMain->ChangeCount(), 0);  // what the user typed is still there
}

// ---- Quantity, supplier and the other codes -------------------------------------------------

TEST_F(SplitTest, LeadTimesFollowTheBatchesBegun) {
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty());
  EditLineAndShowSplits(line);
  TypeCell("XC004", line.mainSupplier);
  struct Case {
    double batch;
    const char* quantity;
    int days;
  };
  for (const Case& c : {Case{100, "250", 11}, Case{100, "200", 8}, Case{0, "250", 2},
                        Case{0, "200", 2}, Case{100, "1", 5}}) {
    SetLeadTimes(line, 2, 3, c.batch);
    TypeCell("XC006", c.quantity);
    EXPECT_EQ(Foot("XC011"), WorkingDaysBefore(line, c.days))
        << "batch " << c.batch << ", quantity " << c.quantity;
  }
  // Quantity 0: no purchase date, price 0.
  TypeCell("XC006", "0");
  EXPECT_EQ(Foot("XC011"), "");
  EXPECT_EQ(FootNumber("XC007"), 0.0);
  // Below 0 the quantity is refused with its label; the cell keeps the old value.
  dialogs_->AnswerMessage(vcl::mrOk);
  TypeCell("XC006", "-5");
  EXPECT_TRUE(WasShown("采购数量")) << Shown();
  EXPECT_EQ(FootNumber("XC006"), 0.0);
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
}

TEST_F(SplitTest, AQuantityBeforeTheSupplierGetsADateButNoPrice) {
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty());
  SetLeadTimes(line, 2, 3, 100);
  EditLineAndShowSplits(line);
  TypeCell("XC006", "250");
  EXPECT_EQ(Foot("XC011"), WorkingDaysBefore(line, 11));
  EXPECT_EQ(FootNumber("XC007"), 0.0);  // no supplier, no tax type: no price
  // The supplier typed afterwards asks the price for that quantity.
  TypeCell("XC004", line.mainSupplier);
  EXPECT_NEAR(FootNumber("XC007"), ListPrice(line, line.mainSupplier, Foot("XC011"), 250), 1e-9);
  EXPECT_GT(FootNumber("XC007"), 0.0);
}

TEST_F(SplitTest, ASupplierTheItemDoesNotKnowIsWarnedAbout) {
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty());
  const std::string stranger = Text(
      "SELECT MA001 FROM PURMA WHERE MA001 <> ?1 AND MA004 IN (SELECT MF001 FROM CMSMF) AND "
      "MA001 NOT IN (SELECT MK002 FROM KBMMK WHERE MK001 = ?2) ORDER BY MA001 LIMIT 1",
      {line.mainSupplier, line.item});
  ASSERT_FALSE(stranger.empty());
  EditLineAndShowSplits(line);
  // Cancel: the row is as it was.
  dialogs_->AnswerMessage(vcl::mrCancel);
  TypeCell("XC004", stranger);
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text.find("输入的供应商不为品号主供应商或不存在品号参数设定档!") !=
                std::string::npos,
            true)
      << Shown();
  EXPECT_EQ(Foot("XC004"), "");
  EXPECT_EQ(Foot("XC004C"), "");
  EXPECT_EQ(Foot("XC012"), "");
  EXPECT_EQ(Foot("XC013"), "");
  EXPECT_EQ(Foot("XC005"), "RMB");
  // OK: the supplier stays and fills the row like any other.
  dialogs_->AnswerMessage(vcl::mrOk);
  TypeCell("XC004", stranger);
  EXPECT_EQ(Foot("XC004"), stranger);
  EXPECT_EQ(Foot("XC004C"), Text("SELECT MA002 FROM PURMA WHERE MA001 = ?1", {stranger}));
  EXPECT_EQ(Foot("XC005"), Text("SELECT MA004 FROM PURMA WHERE MA001 = ?1", {stranger}));
  EXPECT_EQ(Foot("XC013"), Text("SELECT MB007 FROM INVMB WHERE MB001 = ?1", {line.item}));
}

TEST_F(SplitTest, ASupplierWhoseCurrencyIsUnknownLeavesNoneOfItsNames) {
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty());
  EditLineAndShowSplits(line);
  for (int i = 0; i < 2; ++i) dialogs_->AnswerMessage(vcl::mrOk);
  TypeCell("XC004", "S099");  // an agent trading in a currency the master lacks
  EXPECT_TRUE(WasShown("币种")) << Shown();
  EXPECT_EQ(Foot("XC004"), "");
  EXPECT_EQ(Foot("XC004C"), "");
  EXPECT_EQ(Foot("XC008"), "");
  EXPECT_EQ(Foot("XC013"), "");
  EXPECT_EQ(Foot("XC005"), "RMB");
  // With the supplier check off (as inside the price-list fill) it is taken.
  owner_->supplierCheckOn = false;
  dialogs_->ClearShown();
  dialogs_->AnswerMessage(vcl::mrOk);
  TypeCell("XC004", "S099");
  EXPECT_EQ(Foot("XC005"), "HKD");
}

TEST_F(SplitTest, CodesOfASplitAreCheckedWithTheirMessages) {
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty());
  EditLineAndShowSplits(line);
  TypeCell("XC004", line.mainSupplier);
  const std::string otherFactory = line.factory == "F01" ? "W11" : "W01";
  struct Case {
    const char* field;
    std::string typed;
    const char* message;
  };
  for (const Case& c : {Case{"XC013", "W99", "仓库不存在或不属于此工厂!"},
                        Case{"XC013", otherFactory, "仓库不存在或不属于此工厂!"},
                        Case{"XC012", "KG", "采购单位不是此品号可用的单位!"},
                        Case{"XC005", "EUR", "[币种]输入的资料不存在!"},
                        Case{"XC016", "S999", "[制造商]输入的资料不存在!"}}) {
    SCOPED_TRACE(c.field + (" " + c.typed));
    const std::string before = Foot(c.field);
    dialogs_->ClearShown();
    dialogs_->AnswerMessage(vcl::mrOk);
    TypeCell(c.field, c.typed);
    ASSERT_EQ(dialogs_->Shown().size(), 1u) << Shown();
    EXPECT_TRUE(WasShown(c.message)) << Shown();
    EXPECT_EQ(dialogs_->Shown()[0].type, vcl::TMsgDlgType::mtError);
    EXPECT_EQ(Foot(c.field), before);
    EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
    TypeCell(c.field, before);  // the user types the old value back
  }
  // Names stay when their code is cleared.
  const std::string warehouseName = Foot("XC013C");
  ASSERT_FALSE(warehouseName.empty());
  TypeCell("XC016", line.mainSupplier);
  const std::string makerName =
      Text("SELECT MA002 FROM PURMA WHERE MA001 = ?1", {line.mainSupplier});
  EXPECT_EQ(Foot("XC016C"), makerName);
  dialogs_->ClearShown();
  dm_->cdsFoot->FieldByName("XC016")->SetAsString("");
  dm_->cdsFoot->FieldByName("XC013")->SetAsString("");
  EXPECT_EQ(Foot("XC016C"), makerName);
  EXPECT_EQ(Foot("XC013C"), warehouseName);
  EXPECT_TRUE(dialogs_->Shown().empty()) << Shown();
}

TEST_F(SplitTest, TheCurrencyGivesThePricesTheirDecimals) {
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty());
  EditLineAndShowSplits(line);
  TypeCell("XC004", line.mainSupplier);
  TypeCell("XC005", "JPY");
  for (size_t i = 5; i <= 8; ++i) EXPECT_EQ(dm_->NumberClasses[i].Decimals, (i % 2 ? 2 : 0)) << i;
  TypeCell("XC007", "12.3456");
  EXPECT_DOUBLE_EQ(FootNumber("XC007"), 12.35);
  TypeCell("XC005", "USD");
  EXPECT_EQ(dm_->NumberClasses[5].Decimals, 4);
  EXPECT_EQ(dm_->NumberClasses[6].Decimals, 2);
  TypeCell("XC007", "12.3456");
  EXPECT_DOUBLE_EQ(FootNumber("XC007"), 12.3456);
  // An unknown currency (refused) and an empty one change nothing.
  dialogs_->AnswerMessage(vcl::mrOk);
  TypeCell("XC005", "EUR");
  EXPECT_EQ(dm_->NumberClasses[5].Decimals, 4);
  TypeCell("XC005", "");
  EXPECT_EQ(dm_->NumberClasses[5].Decimals, 4);
  // The classes below 5 keep their own count.
  EXPECT_EQ(dm_->NumberClasses[3].Decimals, 3);
}

// ---- Row checks -------------------------------------------------------------------------------

TEST_F(SplitTest, ASecondSplitOfTheSameSupplierIsRefused) {
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty());
  EditLineAndShowSplits(line);
  ASSERT_NO_FATAL_FAILURE(PostSplitOf(line.mainSupplier));
  NextRow();
  TypeCell("XC004", line.mainSupplier);
  dialogs_->ClearShown();
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_UP);
  ASSERT_EQ(dialogs_->Shown().size(), 1u) << Shown();
  EXPECT_NE(dialogs_->Shown()[0].text.find("[供应商代号]资料重复!"), std::string::npos) << Shown();
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
  EXPECT_EQ(dm_->cdsFoot->RecordCount(), 1);
  // Nor can the window be closed over it: the line keeps its quantity.
  const double quantity = dm_->cdsBody1->FieldByName("TB022")->AsFloat();
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.CloseWindow(*window_);
  EXPECT_TRUE(window_->Visible());
  EXPECT_EQ(dialogs_->Shown().size(), 2u) << Shown();
  EXPECT_EQ(dm_->cdsBody1->FieldByName("TB022")->AsFloat(), quantity);
  EXPECT_EQ(dm_->cdsBody1->State(), db::TDataSetState::Edit);
  // Another supplier is taken.
  TypeCell("XC004", line.otherSupplier);
  driver_.PressKey(vcl::VK_UP);
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Browse) << Shown();
  EXPECT_EQ(dm_->cdsFoot->RecordCount(), 2);
}

TEST_F(SplitTest, SupplierWarehouseAndUnitAreRequired) {
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty());
  EditLineAndShowSplits(line);
  TypeCell("XC017", "没有供应商");
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_UP);
  EXPECT_TRUE(WasShown("供应商代号")) << Shown();
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
  EXPECT_EQ(window_->DBGrid->SelectedField(), dm_->cdsFoot->FieldByName("XC004"));
  TypeCell("XC004", line.mainSupplier);
  dm_->cdsFoot->FieldByName("XC012")->SetAsString("");
  dialogs_->ClearShown();
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_UP);
  EXPECT_TRUE(WasShown("采购单位")) << Shown();
  EXPECT_EQ(window_->DBGrid->SelectedField(), dm_->cdsFoot->FieldByName("XC012"));
  EXPECT_EQ(Foot("XC017"), "没有供应商");
}

TEST_F(SplitTest, AManufacturerWithAModelMustBeApprovedForTheItem) {
  std::vector<appserver::Row> rows = appserver::QueryRows(
      *db_,
      "SELECT TB001, TB002, TB003, TA004, MB008, MH002 FROM MRPTB "
      "JOIN MRPTA ON TA001 = TB001 AND TA002 = TB002 JOIN INVMB ON MB001 = TB002 "
      "JOIN BOMMH ON MH001 = TB002 AND COALESCE(MH005, '') = '' WHERE NOT EXISTS (SELECT 1 "
      "FROM MRPXC WHERE XC001 = TB001 AND XC002 = TB002 AND XC003 = TB003) "
      "ORDER BY TB002, TB003 LIMIT 1",
      {});
  ASSERT_EQ(rows.size(), 1u) << "the demo plan has no line of an item with an approved model";
  const TPlanLine line{core::VarToStr(rows[0][0]), core::VarToStr(rows[0][1]),
                       core::VarToStr(rows[0][2]), core::VarToStr(rows[0][3]),
                       core::VarToStr(rows[0][4]), ""};
  const std::string maker = core::VarToStr(rows[0][5]);
  const std::string other = Text(
      "SELECT MA001 FROM PURMA WHERE MA001 NOT IN (SELECT MH002 FROM BOMMH WHERE MH001 = ?1) "
      "ORDER BY MA001 LIMIT 1",
      {line.item});
  ASSERT_FALSE(other.empty());
  EditLineAndShowSplits(line);
  TypeCell("XC004", line.mainSupplier);
  // A manufacturer without a model: no approval check.
  TypeCell("XC016", other);
  driver_.PressKey(vcl::VK_UP);
  ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Browse) << Shown();
  EXPECT_TRUE(dialogs_->Shown().empty()) << Shown();
  // With a model, only a manufacturer approved for the item on the purchase date posts.
  TypeCell("XC017", "ANY-MODEL");
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_UP);
  EXPECT_TRUE(WasShown("此品号没有该制造商的有效认可型号!")) << Shown();
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Edit);
  TypeCell("XC016", maker);
  driver_.PressKey(vcl::VK_UP);
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Browse) << Shown();
  EXPECT_EQ(Foot("XC016"), maker);
  EXPECT_EQ(Foot("XC017"), "ANY-MODEL");
}

// ---- Closing and keys -------------------------------------------------------------------------

TEST_F(SplitTest, ClosingWithoutSplitsMakesTheQuantityZero) {
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty());
  GoTo(line);
  ASSERT_TRUE(owner_->EditRecord());
  dm_->cdsBody1->Edit();
  SetFieldValue(dm_->cdsBody1->FieldByName("TB022"), "35", false);
  window_->Show();
  window_->SetFocus();
  driver_.PressKey(vcl::VK_F7);  // the untouched first row is dropped
  ASSERT_TRUE(dm_->cdsFoot->IsEmpty());
  driver_.CloseWindow(*window_);
  EXPECT_EQ(dm_->cdsBody1->FieldByName("TB022")->AsFloat(), 0.0);
  EXPECT_EQ(dm_->cdsBody1->State(), db::TDataSetState::Browse);
}

TEST_F(SplitTest, ClosingWhileTheLineBrowsesLeavesItsQuantity) {
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty());
  GoTo(line);
  const double quantity = dm_->cdsBody1->FieldByName("TB022")->AsFloat();
  window_->Show();
  window_->SetFocus();
  driver_.CloseWindow(*window_);
  EXPECT_EQ(dm_->cdsBody1->FieldByName("TB022")->AsFloat(), quantity);
  EXPECT_EQ(dm_->cdsBody1->State(), db::TDataSetState::Browse);
}

TEST_F(SplitTest, EnterEditsABrowsingRowInMaintenanceAndClosesOutsideIt) {
  const std::vector<appserver::Row> rows = appserver::QueryRows(
      *db_,
      "SELECT XC001, XC002, XC003, TA004 FROM MRPXC JOIN MRPTA ON TA001 = XC001 AND TA002 = XC002 "
      "ORDER BY XC002, XC003 LIMIT 1",
      {});
  ASSERT_EQ(rows.size(), 1u);
  const TPlanLine line{core::VarToStr(rows[0][0]),
                       core::VarToStr(rows[0][1]),
                       core::VarToStr(rows[0][2]),
                       core::VarToStr(rows[0][3]),
                       "",
                       ""};
  EditLineAndShowSplits(line);
  ASSERT_FALSE(window_->Redact);  // splits there: the browse view first
  ASSERT_TRUE(driver_.Click(*window_->btnRedact));
  driver_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Edit);
  EXPECT_TRUE(window_->Visible());
  dm_->cdsFoot->Cancel();
  driver_.PressKey(vcl::VK_F7);
  driver_.PressKey(vcl::VK_RETURN);
  EXPECT_FALSE(window_->Visible());
}

// ---- Lookups ----------------------------------------------------------------------------------

TEST_F(SplitTest, F2WritesTheChosenSupplierAndF3FillsFromThePriceList) {
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty());
  EditLineAndShowSplits(line);
  dialogs_->AnswerWindow<workcenter::TfrmF2Window>([&](workcenter::TfrmF2Window&) {
    driver_.Type(line.mainSupplier);
    driver_.PressKey(vcl::VK_RETURN);
  });
  ASSERT_TRUE(driver_.SelectColumn(*window_->DBGrid, "XC004"));
  driver_.PressKey(vcl::VK_F2);
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
  EXPECT_EQ(Foot("XC004"), line.mainSupplier);
  EXPECT_EQ(Foot("XC004C"), Text("SELECT MA002 FROM PURMA WHERE MA001 = ?1", {line.mainSupplier}));
  EXPECT_EQ(Foot("XC013"), Text("SELECT MB007 FROM INVMB WHERE MB001 = ?1", {line.item}));

  // F3 on the price: the other supplier's price row gives manufacturer, currency, unit and
  // price; the split's supplier stays, and the supplier check is off only meanwhile.
  const std::string otherCurrency =
      Text("SELECT MA004 FROM PURMA WHERE MA001 = ?1", {line.otherSupplier});
  dialogs_->AnswerWindow<workcenter::TfrmF2Window>([&](workcenter::TfrmF2Window&) {
    driver_.Type(line.otherSupplier);
    driver_.PressKey(vcl::VK_RETURN);
  });
  ASSERT_TRUE(driver_.SelectColumn(*window_->DBGrid, "XC007"));
  driver_.PressKey(vcl::VK_F3);
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
  EXPECT_EQ(owner_->switches, (std::vector<bool>{false, true}));
  EXPECT_TRUE(owner_->supplierCheckOn);
  EXPECT_EQ(Foot("XC004"), line.mainSupplier);
  EXPECT_EQ(Foot("XC016"), line.otherSupplier);
  EXPECT_EQ(Foot("XC005"), otherCurrency);
  EXPECT_GT(FootNumber("XC007"), 0.0);

  // F2 on the price: the purchase history's price of the chosen receipt.
  const double historic = Number(
      "SELECT TH008 FROM PURTH WHERE TH004 = ?1 AND TH005 = ?2 ORDER BY TH003 DESC, TH001 DESC "
      "LIMIT 1",
      {line.item, line.mainSupplier});
  ASSERT_GT(historic, 0.0);
  dialogs_->AnswerWindow<workcenter::TfrmF2Window>(
      [&](workcenter::TfrmF2Window&) { driver_.PressKey(vcl::VK_RETURN); });
  driver_.PressKey(vcl::VK_F2);
  EXPECT_NEAR(FootNumber("XC007"), historic, 1e-4);
  // F3 elsewhere does nothing.
  ASSERT_TRUE(driver_.SelectColumn(*window_->DBGrid, "XC013"));
  driver_.PressKey(vcl::VK_F3);
  EXPECT_EQ(owner_->switches.size(), 2u);
}

TEST_F(SplitTest, EveryLineGivesItsKeysToItsSplitsBeforeASave) {
  const TPlanLine line = LineWithoutSplits();
  ASSERT_FALSE(line.item.empty());
  EditLineAndShowSplits(line);
  ASSERT_NO_FATAL_FAILURE(PostSplitOf(line.mainSupplier));
  // A split whose keys are still the placeholders of a new line, on a line that is not the
  // current one when the save begins.
  dm_->cdsFoot->Edit();
  SetFieldValue(dm_->cdsFoot->FieldByName("XC001"), std::string(10, '~'), false);
  SetFieldValue(dm_->cdsFoot->FieldByName("XC003"), std::string(8, '~'), false);
  dm_->cdsFoot->Post();
  dm_->cdsBody1->Last();
  if (dm_->cdsBody1->FieldByName("TB003")->AsString() == line.date) dm_->cdsBody1->First();
  ASSERT_NE(dm_->cdsBody1->FieldByName("TB003")->AsString(), line.date);
  const std::string current = dm_->cdsBody1->FieldByName("TB003")->AsString();
  dm_->PropagateKeys();
  EXPECT_EQ(dm_->cdsBody1->FieldByName("TB003")->AsString(), current);
  GoTo(line);
  ASSERT_EQ(dm_->cdsFoot->RecordCount(), 1);
  EXPECT_EQ(Foot("XC001"), line.batch);
  EXPECT_EQ(Foot("XC002"), line.item);
  EXPECT_EQ(Foot("XC003"), line.date);
  EXPECT_EQ(Foot("XC004"), line.mainSupplier);
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Browse);
}

}  // namespace
