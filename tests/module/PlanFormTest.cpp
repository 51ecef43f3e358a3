// The plan window as its users work in it, on a demo installation with its server in this
// process and the work manager's lookup, phrase and counter services: the window started
// as the host starts it, a plan queried through the query window, the lookups of every line
// column (F2, F3, the grid editor's button) and of the head, the purchasing columns by the
// user's rights, the purchase-information mode, and the keys that never add or delete.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/KeltQBE.h"
#include "module/Ormand06CF.h"
#include "platform/core/Strings.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/System.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SqliteDatabase.h"
#include "services/workcenter/LookupWindow.h"
#include "services/workcenter/PhrasePicker.h"
#include "services/workcenter/WorkManager.h"
#include "tests/module/PlanWindowFixture.h"

namespace {

using core::Variant;
using workcenter::TfrmF2Window;

class PlanFormTest : public plantest::PlanWindowTest<TfrmOrmand06> {
 protected:
  PlanFormTest() : PlanWindowTest("planform", 8, 3, "/opt/app/Ormand06C.so") {}

  // Starts the window for the user as the host does and queries every plan item.
  void Open(const std::string& user) {
    ASSERT_NO_FATAL_FAILURE(StartWindow(user));
    Query("");
    dialogs_->ClearShown();
  }
  // The query window: the plan batch like the text (every plan when it is empty).
  void Query(const std::string& batchLike) {
    dialogs_->AnswerWindow<TQBEForm>([&](TQBEForm& q) {
      if (!batchLike.empty()) {
        user_.SelectItem(*q.cboKeyFilter[0], "like");
        user_.TypeInto(*q.edKeyValue[0], batchLike);
      }
      user_.Click(*q.BBOK);
    });
    user_.PressKey(vcl::VK_F6);
  }
  // Moves to the plan item while browsing; false when the query did not find it.
  bool GotoItem(const std::string& code) {
    user_.Click(*window_->btnFirst);
    while (Item("TA002") != code) {
      if (!user_.IsEnabled(*window_->btnNext)) return false;
      user_.Click(*window_->btnNext);
    }
    return true;
  }
  void Edit() { ASSERT_TRUE(user_.Click(*window_->btnEdit)); }
  // Enters the line grid and selects the column of the current line.
  void SelectColumn(const char* field) {
    user_.Focus(*window_->gdBody1);
    ASSERT_TRUE(user_.SelectColumn(*window_->gdBody1, field)) << field;
  }
  void PressIn(const char* field, uint16_t key) {
    SelectColumn(field);
    user_.PressKey(key);
  }

  // The next lookup window: the user types the filter over the starting text (when given),
  // notes how many rows it leaves and takes the current row with Enter (or closes the
  // window with Esc when no row is left).
  void ChooseInLookup(const std::string& filter, size_t* shown = nullptr) {
    dialogs_->AnswerWindow<TfrmF2Window>([this, filter, shown](TfrmF2Window& f) {
      if (!filter.empty()) user_.Type(filter);
      if (shown) *shown = f.RowsShown();
      user_.PressKey(f.RowsShown() > 0 ? vcl::VK_RETURN : vcl::VK_ESCAPE);
    });
  }

  db::TClientDataSet& Items() { return *window_->PlanModule()->cdsMain; }
  db::TClientDataSet& Lines() { return *window_->PlanModule()->cdsBody1; }
  std::string Item(const char* field) { return Items().FieldByName(field)->AsString(); }
  std::string Line(const char* field) { return Lines().FieldByName(field)->AsString(); }
  bool ColumnEditable(const char* field) {
    vcl::TwwDBGrid& grid = *window_->gdBody1;
    return !grid.ColumnReadOnly(grid.ColumnIndexOf(field));
  }
  int Count(const std::string& sql, const std::vector<Variant>& params = {}) {
    return std::stoi(Text("SELECT COUNT(*) FROM (" + sql + ")", params));
  }
  std::vector<std::string> Messages() const { return dialogs_->MessageTexts(); }
  // What the user saw, for failure texts.
  std::string ShownTexts() const {
    std::string all;
    for (const auto& d : dialogs_->Shown()) all += "[" + d.windowClass + "] " + d.text + "\n";
    return all;
  }
  // The message service's text of a message code.
  std::string MessageText(const char* severity, const char* code) {
    return Text("SELECT MM003 FROM KeltMM WHERE MM001 = ?1 AND MM002 = ?2", {severity, code});
  }
  // The first item of the plan whose lines the query's condition on MRPTB (and the item's
  // tables) allows.
  std::string ItemWhere(const std::string& condition) {
    return Text("SELECT TB002 FROM MRPTB WHERE " + condition + " ORDER BY TB002 LIMIT 1");
  }
};

// ---- The screen ------------------------------------------------------------------------------

TEST_F(PlanFormTest, TheHeadShowsTheItemWithLabelsAndLookupButtonsBesideItsEdits) {
  Open("buyer");
  EXPECT_EQ(window_->VersionText, "881117-0.00.01");
  EXPECT_EQ(window_->edTA001->Text(), Item("TA001"));
  EXPECT_EQ(window_->edTA002->Text(), Item("TA002"));
  EXPECT_EQ(window_->txtTA004C->Caption(), Item("TA004C"));
  // The item property shows through its map: the text of "P".
  EXPECT_EQ(Item("TA003"), "P");
  EXPECT_EQ(window_->cboTA003->Text(), "P:采购件");
  // Each label takes its field's display label and sits left of its edit.
  struct {
    TDBLabel* label;
    vcl::TWinControl* edit;
    const char* caption;
  } labels[] = {{window_->lblTA001, window_->edTA001, "计划批号"},
                {window_->DBLabel2, window_->edTA002, "品号"},
                {window_->lblTA006, window_->edTA006, "备注"},
                {window_->lblTA011, window_->edTA011, "采购人员"},
                {window_->lblTA005, window_->edTA005, "安全存量"}};
  for (const auto& l : labels) {
    SCOPED_TRACE(l.caption);
    EXPECT_EQ(l.label->Caption(), l.caption);
    EXPECT_EQ(l.label->Left() + l.label->Width() + 4, l.edit->Left());
  }
  // The lookup buttons sit two pixels right of their edits.
  EXPECT_EQ(window_->btnTA006->Left(), window_->edTA006->Left() + window_->edTA006->Width() + 2);
  EXPECT_EQ(window_->btnTA011->Left(), window_->edTA011->Left() + window_->edTA011->Width() + 2);
  EXPECT_EQ(window_->btnTA011->Hint(), "职务人员信息查询");
  // The line grid shows its lines with the editors of their columns.
  vcl::TwwDBGrid& grid = *window_->gdBody1;
  ASSERT_GT(Lines().RecordCount(), 0);
  EXPECT_EQ(grid.Column(grid.ColumnIndexOf("TB025")).editor, window_->cboTB025G);
  EXPECT_EQ(grid.Column(grid.ColumnIndexOf("TB031")).editor, window_->cboTB031G);
  EXPECT_EQ(window_->cboTB025G->Hint(), "[F2]供应商信息查询[F3]品号供应商信息查询");
  EXPECT_EQ(window_->cboTB031G->Items().Count(), 5);
  // The dates are typed through the company's date mask.
  EXPECT_EQ(Lines().FieldByName("TB004")->EditMask(), window_->PlanModule()->DateFieldEditMask());
}

TEST_F(PlanFormTest, LinesNeedTheirCodesAndQuantitiesKeepThreeDecimals) {
  Open("buyer");
  Edit();
  const std::string batch = Item("TA001"), item = Item("TA002"), date = Line("TB003");
  SelectColumn("TB022");
  user_.Type("12.34567");
  user_.PressKey(vcl::VK_TAB);
  EXPECT_DOUBLE_EQ(Lines().FieldByName("TB022")->AsFloat(), 12.346);
  // A line without its warehouse is not saved.
  SelectColumn("TB021");
  user_.Type(" ");
  user_.PressKey(vcl::VK_BACK);
  user_.PressKey(vcl::VK_TAB);
  ASSERT_EQ(Line("TB021"), "");
  EXPECT_EQ(Line("TB021C"), "");
  dialogs_->AnswerMessage(vcl::mrOk);
  user_.Click(*window_->btnOK);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("仓库"), std::string::npos) << Messages()[0];
  EXPECT_EQ(window_->EditMode, emEdit);
  EXPECT_NE(Text("SELECT TB021 FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND TB003 = ?3",
                 {batch, item, date}),
            "");
}

// ---- F2 on the line columns ----------------------------------------------------------------

TEST_F(PlanFormTest, F2OnEachCodeColumnWritesTheChosenCodeBackAndRunsItsCheck) {
  const std::string item =
      ItemWhere("EXISTS (SELECT 1 FROM BOMMH WHERE MH001 = TB002 AND COALESCE(MH005, '') = '')");
  ASSERT_FALSE(item.empty());
  Open("buyer");
  ASSERT_TRUE(GotoItem(item));
  Edit();
  const std::string factory = Item("TA004");
  struct Case {
    const char* column;
    std::string choice;
    const char* filled;  // a name the column's check fills
    std::string filledValue;
    int offered;  // the rows the lookup offers without a filter
  };
  const std::string warehouse =
      Text("SELECT MC001 FROM CMSMC WHERE MC003 = ?1 ORDER BY MC001 DESC LIMIT 1", {factory});
  const std::string supplier = Text(
      "SELECT MA001 FROM PURMA WHERE MA004 IN (SELECT MF001 FROM CMSMF) ORDER BY MA001 DESC "
      "LIMIT 1");
  const std::string maker =
      Text("SELECT MH002 FROM BOMMH WHERE MH001 = ?1 AND COALESCE(MH005, '') = ''", {item});
  // A unit the item is bought in, other than the line's when it has another one.
  const std::string unit = Text(
      "SELECT u FROM (SELECT MB004 AS u FROM INVMB WHERE MB001 = ?1 UNION SELECT MD002 FROM "
      "INVMD WHERE MD001 = ?1) ORDER BY u = ?2 LIMIT 1",
      {item, Line("TB023")});
  const Case cases[] = {
      {"TB021", warehouse, "TB021C",
       Text("SELECT MC002 FROM CMSMC WHERE MC001 = ?1 AND MC003 = ?2", {warehouse, factory}),
       Count("SELECT 1 FROM CMSMC WHERE MC003 = ?1", {factory})},
      {"TB023", unit, "", "",
       Count("SELECT MB004 FROM INVMB WHERE MB001 = ?1 UNION SELECT MD002 FROM INVMD WHERE "
             "MD001 = ?1",
             {item})},
      {"TB025", supplier, "TB026", Text("SELECT MA002 FROM PURMA WHERE MA001 = ?1", {supplier}),
       Count("SELECT 1 FROM PURMA")},
      {"TB027", "RMB", "", "", Count("SELECT 1 FROM CMSMF")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    size_t offered = 0, shown = 0;
    dialogs_->AnswerWindow<TfrmF2Window>([&](TfrmF2Window& f) {
      user_.PressKey(vcl::VK_BACK);  // the filter starts with the cell's text
      offered = f.RowsShown();
      user_.Type(c.choice);
      shown = f.RowsShown();
      user_.PressKey(vcl::VK_RETURN);
    });
    PressIn(c.column, vcl::VK_F2);
    EXPECT_EQ(offered, static_cast<size_t>(c.offered));
    EXPECT_GE(shown, 1u);
    EXPECT_EQ(Line(c.column), c.choice);
    if (*c.filled) EXPECT_EQ(Line(c.filled), c.filledValue);
    EXPECT_EQ(Lines().State(), db::TDataSetState::Edit);
  }
  EXPECT_TRUE(Messages().empty()) << Messages().front();

  // The manufacturer is picked with its approved model and name; the model column then
  // offers the item's models of that manufacturer.
  ChooseInLookup(maker);
  PressIn("TB032", vcl::VK_F2);
  EXPECT_EQ(Line("TB032"), maker);
  EXPECT_EQ(Line("TB033"), Text("SELECT MH003 FROM BOMMH WHERE MH001 = ?1 AND MH002 = ?2 AND "
                                "COALESCE(MH005, '') = ''",
                                {item, maker}));
  EXPECT_EQ(Line("TB032C"), Text("SELECT MA002 FROM PURMA WHERE MA001 = ?1", {maker}));
  size_t models = 0;
  const std::string old = "OLD-" + Line("TB033");
  ChooseInLookup(old, &models);
  PressIn("TB033", vcl::VK_F2);
  EXPECT_EQ(models, 1u);
  EXPECT_EQ(Line("TB033"), old);
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
}

TEST_F(PlanFormTest, TheGridEditorsButtonActsAsF2) {
  Open("buyer");
  Edit();
  const std::string supplier = Text(
      "SELECT MA001 FROM PURMA WHERE MA001 <> ?1 AND MA004 IN (SELECT MF001 FROM CMSMF) "
      "ORDER BY MA001 LIMIT 1",
      {Line("TB025")});
  SelectColumn("TB025");
  user_.Type(" ");  // typing shows the column's editor over the cell
  ASSERT_EQ(window_->gdBody1->ActiveEditor(), window_->cboTB025G);
  ChooseInLookup(supplier);
  window_->cboTB025G->IntfButtonClick();
  EXPECT_EQ(Line("TB025"), supplier);
  // The editor shows the written code, not what was typed before the lookup.
  EXPECT_EQ(window_->cboTB025G->Text(), supplier);
}

TEST_F(PlanFormTest, F2OnTheSupplyAndDemandColumnsShowsTheirDocumentsAndWritesNothing) {
  Open("planner");
  Edit();
  struct Case {
    const char* column;
    std::string condition;  // on MRPTC beyond batch and item
  };
  const std::string date = Line("TB003");
  std::vector<Case> cases = {{"TB020", "TC003 = '" + date + "'"}, {"TB006", "1 = 1"}};
  const char* kinds[][2] = {{"TB007", "1"}, {"TB008", "2"}, {"TB009", "3"}, {"TB010", "4"},
                            {"TB011", "5"}, {"TB012", "6"}, {"TB014", "7"}, {"TB015", "8"},
                            {"TB016", "9"}, {"TB017", "A"}, {"TB018", "B"}, {"TB013", "C"},
                            {"TB019", "D"}};
  for (auto [column, kind] : kinds)
    cases.push_back({column, "TC003 = '" + date + "' AND TC004 = '" + kind + "'"});
  int documents = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    const std::string before = Line(c.column);
    const int expected =
        Count("SELECT 1 FROM MRPTC WHERE TC001 = ?1 AND TC002 = ?2 AND " + c.condition,
              {Item("TA001"), Item("TA002")});
    documents += expected;
    size_t shown = 99;
    ChooseInLookup("", &shown);
    PressIn(c.column, vcl::VK_F2);
    EXPECT_EQ(shown, static_cast<size_t>(expected));
    EXPECT_EQ(Line(c.column), before);
    EXPECT_EQ(dialogs_->PendingAnswers(), 0u) << ShownTexts();
  }
  EXPECT_GT(documents, 0);
  // The price column shows the item's purchase history from the line's supplier.
  size_t receipts = 0;
  const std::string price = Line("TB028");
  ChooseInLookup("", &receipts);
  PressIn("TB028", vcl::VK_F2);
  // (A line without a supplier shows every receipt of the item.)
  EXPECT_EQ(receipts, static_cast<size_t>(Count("SELECT 1 FROM PURTH WHERE TH004 = ?1 AND "
                                                "(?2 = '' OR TH005 = ?2)",
                                                {Item("TA002"), Line("TB025")})));
  EXPECT_GT(receipts, 0u);
  EXPECT_EQ(Line("TB028"), price);
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
}

TEST_F(PlanFormTest, ACancelledLookupWritesNothing) {
  Open("buyer");
  Edit();
  const std::string supplier = Line("TB025");
  dialogs_->AnswerWindow<TfrmF2Window>([&](TfrmF2Window&) { user_.PressKey(vcl::VK_ESCAPE); });
  PressIn("TB025", vcl::VK_F2);
  EXPECT_EQ(Line("TB025"), supplier);
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
}

TEST_F(PlanFormTest, ASupplierWhoseCurrencyIsRefusedLeavesTheLinesSupplier) {
  const std::string odd = Text(
      "SELECT MA001 FROM PURMA WHERE MA004 NOT IN (SELECT MF001 FROM CMSMF) ORDER BY MA001 LIMIT "
      "1");
  ASSERT_FALSE(odd.empty());
  Open("buyer");
  Edit();
  const std::string supplier = Line("TB025"), name = Line("TB026"), currency = Line("TB027");
  ChooseInLookup(odd);
  dialogs_->AnswerMessage(vcl::mrOk);
  PressIn("TB025", vcl::VK_F2);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("币种"), std::string::npos) << Messages()[0];
  EXPECT_EQ(Line("TB025"), supplier);
  EXPECT_EQ(Line("TB026"), name);
  EXPECT_EQ(Line("TB027"), currency);
  EXPECT_EQ(window_->cboTB025G->Text(), supplier);
  EXPECT_EQ(Lines().State(), db::TDataSetState::Edit);
}

// ---- F2 on the head -------------------------------------------------------------------------

TEST_F(PlanFormTest, TheHeadsLookupsGiveTheRemarkAPhraseAndThePurchaserAName) {
  Open("buyer");
  Edit();
  const std::string phrase = Text(
      "SELECT MP003 FROM KeltMP WHERE MP001 = 'buyer' ORDER BY MP002 "
      "LIMIT 1 OFFSET 1");
  dialogs_->AnswerWindow<workcenter::TfrmPhrase>([&](workcenter::TfrmPhrase&) {
    user_.PressKey(vcl::VK_DOWN);
    user_.PressKey(vcl::VK_RETURN);
  });
  user_.Focus(*window_->edTA006);
  user_.PressKey(vcl::VK_F2);
  EXPECT_EQ(Item("TA006"), phrase);

  // The purchaser: one of the purchasing staff, chosen through the edit's lookup button.
  const std::string buyer =
      Text("SELECT MK001 FROM CMSMK WHERE MK004 = '4' AND MK001 <> ?1 ORDER BY MK001 LIMIT 1",
           {Item("TA011")});
  ASSERT_FALSE(buyer.empty());
  size_t staff = 0;
  dialogs_->AnswerWindow<TfrmF2Window>([&](TfrmF2Window& f) {
    user_.PressKey(vcl::VK_BACK);  // the filter starts with the edit's text
    staff = f.RowsShown();
    user_.Type(buyer);
    user_.PressKey(vcl::VK_RETURN);
  });
  ASSERT_TRUE(user_.Click(*window_->btnTA011));
  EXPECT_EQ(staff,
            static_cast<size_t>(Count("SELECT 1 FROM CMSMK WHERE MK004 = '4' OR MK005 = '4'")));
  EXPECT_EQ(Item("TA011"), buyer);
  EXPECT_EQ(window_->edTA011->Text(), buyer);
  EXPECT_EQ(Item("TA011C"), Text("SELECT MK002 FROM CMSMK WHERE MK001 = ?1", {buyer}));
  EXPECT_EQ(window_->txtTA011C->Caption(), Item("TA011C"));

  // The line's remark takes a phrase the same way.
  dialogs_->AnswerWindow<workcenter::TfrmPhrase>(
      [&](workcenter::TfrmPhrase&) { user_.PressKey(vcl::VK_RETURN); });
  PressIn("TB030", vcl::VK_F2);
  EXPECT_EQ(Line("TB030"), Text("SELECT MP003 FROM KeltMP WHERE MP001 = 'buyer' ORDER BY MP002 "
                                "LIMIT 1"));
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
}

// ---- F3 ------------------------------------------------------------------------------------

TEST_F(PlanFormTest, F3OnThePriceFillsTheLineFromThePriceList) {
  Open("buyer");
  Edit();
  const std::string item = Item("TA002"), date = Line("TB003");
  // A list of another supplier valid on the line's date.
  std::vector<appserver::Row> lists = appserver::QueryRows(
      *db_,
      "SELECT MB001, MB003, MB004, MB005 FROM PURMB WHERE MB002 = ?1 AND MB001 <> ?2 AND "
      "MB007 <= ?3 AND (COALESCE(MB008, '') = '' OR MB008 >= ?3) AND "
      "MB003 IN (SELECT MF001 FROM CMSMF) ORDER BY MB001, MB009",
      {item, Line("TB025"), date});
  if (lists.empty()) GTEST_SKIP() << "the item has one supplier only";
  const std::string supplier = core::VarToStr(lists[0][0]);
  ChooseInLookup(supplier);
  PressIn("TB028", vcl::VK_F3);
  EXPECT_TRUE(Messages().empty()) << Messages().front();
  EXPECT_EQ(Line("TB025"), supplier);
  EXPECT_EQ(Line("TB027"), core::VarToStr(lists[0][1]));
  EXPECT_EQ(Line("TB023"), core::VarToStr(lists[0][2]));
  EXPECT_DOUBLE_EQ(Lines().FieldByName("TB028")->AsFloat(), lists[0][3].AsDouble());
  EXPECT_EQ(Line("TB026"), Text("SELECT MA002 FROM PURMA WHERE MA001 = ?1", {supplier}));
  EXPECT_TRUE(window_->SupplierCheckOn);
  // The price editor shows the price, not the supplier code the lookup started from.
  EXPECT_EQ(window_->cboTB028G->DataLink().Field(), Lines().FieldByName("TB028"));
}

TEST_F(PlanFormTest, F3OnThePriceTakesASupplierTheSupplierMasterLacks) {
  Open("buyer");
  const std::string item = Item("TA002");
  const std::string unit = Text("SELECT MB006 FROM INVMB WHERE MB001 = ?1", {item});
  Sql("INSERT INTO PURMB (MB001, MB002, MB003, MB004, MB005, MB006, MB007, MB008, MB009) "
      "VALUES ('ZZ901', '" +
      item + "', 'USD', '" + unit + "', 7.25, '2', '20000101', '', 0)");
  Edit();
  ChooseInLookup("ZZ901");
  PressIn("TB028", vcl::VK_F3);
  EXPECT_TRUE(Messages().empty()) << Messages().front();
  EXPECT_EQ(Line("TB025"), "ZZ901");
  EXPECT_EQ(Line("TB027"), "USD");
  EXPECT_EQ(Line("TB023"), unit);
  EXPECT_DOUBLE_EQ(Lines().FieldByName("TB028")->AsFloat(), 7.25);
  EXPECT_EQ(Line("TB026"), "");
  EXPECT_TRUE(window_->SupplierCheckOn);
}

TEST_F(PlanFormTest, AFailedPriceFillLeavesTheLineAsItWasAndTheSupplierCheckOn) {
  Open("buyer");
  const std::string item = Item("TA002");
  Sql("INSERT INTO PURMB (MB001, MB002, MB003, MB004, MB005, MB006, MB007, MB008, MB009) "
      "VALUES ('ZZ902', '" +
      item + "', 'RMB', 'KG', 3.5, '1', '20000101', '', 0)");
  Edit();
  const std::vector<std::string> columns = {"TB025", "TB027", "TB023", "TB028", "TB026"};
  std::vector<std::string> before;
  for (const std::string& c : columns) before.push_back(Line(c.c_str()));
  ChooseInLookup("ZZ902");
  dialogs_->AnswerMessage(vcl::mrOk);
  PressIn("TB028", vcl::VK_F3);
  // The item is not bought in kilograms: the unit is refused.
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(core::Trim(Messages()[0]), core::Trim(MessageText("E", "100026")));
  EXPECT_TRUE(window_->SupplierCheckOn);
  for (size_t i = 0; i < columns.size(); ++i)
    EXPECT_EQ(Line(columns[i].c_str()), before[i]) << columns[i];
  EXPECT_EQ(Lines().State(), db::TDataSetState::Edit);
  // The supplier check is on again: an unknown supplier chosen now is questioned.
  ChooseInLookup("ZZ902");
  dialogs_->AnswerMessage(vcl::mrCancel);
  PressIn("TB025", vcl::VK_F3);
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_NE(Messages()[1].find("供应商编号"), std::string::npos) << Messages()[1];
  EXPECT_EQ(Line("TB025"), before[0]);
}

TEST_F(PlanFormTest, F3OnThePriceWithoutThePriceRightsIsSwallowed) {
  Open("planner");  // may not change prices
  Edit();
  EXPECT_FALSE(ColumnEditable("TB028"));
  const std::string supplier = Line("TB025"), price = Line("TB028");
  PressIn("TB028", vcl::VK_F3);
  EXPECT_TRUE(dialogs_->Shown().empty()) << ShownTexts();
  EXPECT_EQ(Line("TB025"), supplier);
  EXPECT_EQ(Line("TB028"), price);
}

TEST_F(PlanFormTest, F3OnTheSupplierOffersTheSuppliersOfTheItem) {
  Open("buyer");
  Edit();
  const std::string item = Item("TA002");
  const std::string other =
      Text("SELECT MB001 FROM PURMB WHERE MB002 = ?1 ORDER BY MB001 DESC LIMIT 1", {item});
  size_t shown = 0;
  dialogs_->AnswerWindow<TfrmF2Window>([&](TfrmF2Window& f) {
    // The filter starts with the line's supplier: the user clears it.
    user_.PressKey(vcl::VK_BACK);
    shown = f.RowsShown();
    user_.Type(other);
    user_.PressKey(vcl::VK_RETURN);
  });
  PressIn("TB025", vcl::VK_F3);
  EXPECT_EQ(shown, static_cast<size_t>(
                       Count("SELECT DISTINCT MB001 FROM PURMB WHERE MB002 = ?1", {item})));
  EXPECT_EQ(Line("TB025"), other);
}

// ---- Rights, modes and keys -----------------------------------------------------------------

TEST_F(PlanFormTest, TheEditActionOpensThePurchasingColumnsByTheRights) {
  // A group that may edit but not confirm.
  Sql("UPDATE KeltMR SET MR003 = 'X,Y,N,NYNNNYYYNNNN,NNNNNNN,NNNNNNN' WHERE MR001 = 'VIEW' AND "
      "MR002 = 'ORMAND06'");
  const char* purchasing[] = {"TB022", "TB023", "TB021", "TB030", "TB025",
                              "TB027", "TB031", "TB032", "TB033"};
  struct Case {
    const char* user;
    bool purchasing, price;
  } cases[] = {{"admin", true, true},
               {"buyer", true, true},
               {"planner", true, false},
               {"viewer", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    CloseWindows();
    Open(c.user);
    Edit();
    for (const char* column : purchasing) EXPECT_EQ(ColumnEditable(column), c.purchasing) << column;
    EXPECT_EQ(ColumnEditable("TB028"), c.price);
    EXPECT_EQ(ColumnEditable("TB006"), false);
    EXPECT_TRUE(window_->SupplierCheckOn);
    EXPECT_FALSE(window_->gdBody1->HasKeyOption(vcl::TDBGridKeyOption::dgAllowInsert));
    EXPECT_FALSE(window_->gdBody1->HasKeyOption(vcl::TDBGridKeyOption::dgAllowDelete));
  }
  // Without the confirm right F2 on a code column does nothing (no window is expected),
  // while a plan column still shows its documents.
  PressIn("TB021", vcl::VK_F2);
  EXPECT_TRUE(dialogs_->Shown().empty()) << ShownTexts();
  ChooseInLookup("");
  PressIn("TB010", vcl::VK_F2);
  EXPECT_EQ(dialogs_->Shown().size(), 1u);
}

TEST_F(PlanFormTest, ThePurchaseInformationModeLeavesOnlyThePurchasingDataEditable) {
  Open("buyer");
  ASSERT_TRUE(user_.IsEnabled(*window_->btnPuredit));
  ASSERT_TRUE(user_.Click(*window_->btnPuredit));
  EXPECT_TRUE(window_->PurchaseEditMode);
  EXPECT_EQ(window_->EditMode, emEdit);
  for (const char* column : {"TB022", "TB023", "TB021", "TB032", "TB033"})
    EXPECT_FALSE(ColumnEditable(column)) << column;
  for (const char* column : {"TB030", "TB025", "TB027", "TB031", "TB028"})
    EXPECT_TRUE(ColumnEditable(column)) << column;
  EXPECT_FALSE(user_.IsEnabled(*window_->btnPuredit));
  // Entering the lines places the cursor on the supplier.
  user_.Focus(*window_->gdBody1);
  EXPECT_EQ(window_->gdBody1->SelectedField()->FieldName(), "TB025");

  // Cancel, then the edit action: the mode is over and the purchasing columns are open.
  dialogs_->AnswerMessage(vcl::mrOk);
  user_.PressKey(vcl::VK_ESCAPE);
  dialogs_->ClearShown();
  Edit();
  EXPECT_FALSE(window_->PurchaseEditMode);
  EXPECT_TRUE(ColumnEditable("TB022"));
  user_.Focus(*window_->gdBody1);
  user_.SelectColumn(*window_->gdBody1, "TB022");
  EXPECT_EQ(window_->gdBody1->SelectedField()->FieldName(), "TB022");
}

TEST_F(PlanFormTest, PlansAreNeverAddedOrDeletedAndPurchaseInformationNeedsAPlan) {
  Open("admin");  // may add and delete in general
  auto offered = [&] {
    return user_.IsEnabled(*window_->btnAdd) || user_.IsEnabled(*window_->btnDelete) ||
           user_.IsEnabled(*window_->miAdd) || user_.IsEnabled(*window_->miDelete);
  };
  EXPECT_FALSE(offered());
  EXPECT_TRUE(user_.IsEnabled(*window_->btnPuredit));
  Edit();
  EXPECT_FALSE(offered());
  EXPECT_FALSE(user_.IsEnabled(*window_->btnPuredit));
  dialogs_->AnswerMessage(vcl::mrOk);
  user_.PressKey(vcl::VK_ESCAPE);
  // A query that finds no plan: nothing to maintain.
  Query("NOSUCHPLAN%");
  ASSERT_TRUE(Items().IsEmpty());
  EXPECT_FALSE(user_.IsEnabled(*window_->btnPuredit));
  EXPECT_FALSE(offered());
}

TEST_F(PlanFormTest, PurchaseInformationIsNotOfferedWithoutTheConfirmRight) {
  Sql("UPDATE KeltMR SET MR003 = 'X,Y,N,NYNNNYYYNNNN,NNNNNNN,NNNNNNN' WHERE MR001 = 'VIEW' AND "
      "MR002 = 'ORMAND06'");
  Open("viewer");
  EXPECT_TRUE(user_.IsEnabled(*window_->btnEdit));
  EXPECT_FALSE(user_.IsEnabled(*window_->btnPuredit));
}

TEST_F(PlanFormTest, CtrlDeleteInTheLineGridDeletesNoLine) {
  Open("admin");
  Edit();
  const int lines = Lines().RecordCount();
  ASSERT_GT(lines, 1);
  SelectColumn("TB021");
  user_.PressKey(vcl::VK_DELETE, vcl::ssCtrl);
  user_.PressKey(vcl::VK_DELETE, vcl::ssCtrl | vcl::ssShift);
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(Lines().RecordCount(), lines);
  ASSERT_TRUE(user_.Click(*window_->btnOK));
  EXPECT_EQ(
      Count("SELECT 1 FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2", {Item("TA001"), Item("TA002")}),
      lines);
}

// ---- The typical request --------------------------------------------------------------------

TEST_F(PlanFormTest, ASupplierChosenOnALineIsSavedWithItsNameAndPrice) {
  Open("buyer");
  Edit();
  const std::string batch = Item("TA001"), item = Item("TA002"), date = Line("TB003");
  const std::string supplier = Text(
      "SELECT MB001 FROM PURMB WHERE MB002 = ?1 AND MB001 <> ?2 AND MB003 IN (SELECT MF001 "
      "FROM CMSMF) ORDER BY MB001 LIMIT 1",
      {item, Line("TB025")});
  if (supplier.empty()) GTEST_SKIP() << "the item has one supplier only";
  ChooseInLookup(supplier);
  PressIn("TB025", vcl::VK_F2);
  ASSERT_EQ(Line("TB025"), supplier);
  const std::string price = Line("TB028");
  ASSERT_TRUE(user_.Click(*window_->btnOK));
  EXPECT_TRUE(Messages().empty()) << Messages().front();
  EXPECT_EQ(window_->EditMode, emBrowse);
  const std::string where = " FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND TB003 = ?3";
  EXPECT_EQ(Text("SELECT TB025" + where, {batch, item, date}), supplier);
  EXPECT_EQ(Text("SELECT TB026" + where, {batch, item, date}),
            Text("SELECT MA002 FROM PURMA WHERE MA001 = ?1", {supplier}));
  EXPECT_DOUBLE_EQ(std::stod(Text("SELECT TB028" + where, {batch, item, date})), std::stod(price));
}

}  // namespace
