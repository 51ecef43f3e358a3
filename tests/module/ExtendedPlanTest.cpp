// The plan window the library opens, as its users work in it on a demo installation with its
// server in this process: the opening stock and available quantity worked out down the
// time line (on the button while editing, and before every save), the split window opened
// from the line grid's indicator button and its total becoming the line's purchase quantity,
// the purchase-information mode never offered and Ctrl+Delete deleting nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "forms/KeltQBE.h"
#include "module/Ormandx06CF.h"
#include "module/Ormandx06FF.h"
#include "platform/core/Strings.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/System.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SqliteDatabase.h"
#include "services/workcenter/WorkManager.h"
#include "tests/module/PlanWindowFixture.h"
#include "tests/services/appserver/AppServerFixture.h"
#include "tests/services/appserver/ServerProcess.h"

namespace {

using core::Variant;

// The plan columns of one line: opening stock, supply and demand, available quantity.
const std::vector<std::string>& PlanColumns() {
  static const std::vector<std::string> columns = [] {
    std::vector<std::string> c;
    for (int n = 6; n <= 20; ++n) c.push_back((n < 10 ? "TB00" : "TB0") + std::to_string(n));
    return c;
  }();
  return columns;
}

class ExtendedPlanTest : public plantest::PlanWindowTest<TfrmOrmandx06> {
 protected:
  ExtendedPlanTest() : PlanWindowTest("extplan", 4, 3, "/opt/app/Ormandx06C.so") {}

  // Starts the window for the user as the host does, queries every plan and shows the item.
  // The window is the one the user works in from now on.
  void Open(const std::string& user, const std::string& item = "") {
    ASSERT_NO_FATAL_FAILURE(StartWindow(user));
    dialogs_->AnswerWindow<TQBEForm>([&](TQBEForm& q) { user_.Click(*q.BBOK); });
    user_.PressKey(vcl::VK_F6);
    dialogs_->ClearShown();
    // The head page, with the item's lines below it.
    ASSERT_TRUE(user_.SelectTab(*window_->pgHead, *window_->tbsHead1));
    if (!item.empty()) {
      user_.Click(*window_->btnFirst);
      while (Item("TA002") != item) {
        ASSERT_TRUE(user_.IsEnabled(*window_->btnNext)) << "no plan of " << item;
        user_.Click(*window_->btnNext);
      }
    }
  }
  // The user turns to the window.
  void SwitchTo(TfrmOrmandx06* window) {
    window_ = window;
    window->SetFocus();
    ASSERT_EQ(user_.ActiveForm(), window);
  }
  void Edit() { ASSERT_TRUE(user_.Click(*window_->btnEdit)); }
  void Save() { ASSERT_TRUE(user_.Click(*window_->btnOK)); }
  void Recalculate() { ASSERT_TRUE(user_.Click(*window_->btnCaculate)); }

  db::TClientDataSet& Items() { return *window_->ExtendedModule()->cdsMain; }
  db::TClientDataSet& Lines() { return *window_->ExtendedModule()->cdsBody1; }
  std::string Item(const char* field) { return Items().FieldByName(field)->AsString(); }
  double LineNumber(const char* field) { return Lines().FieldByName(field)->AsFloat(); }
  // Goes to the line through the grid, as the user moves down to it (0: the first line).
  void GotoLine(int index) {
    user_.Focus(*window_->gdBody1);
    user_.MoveRows(*window_->gdBody1, index - (Lines().RecNo() - 1));
    ASSERT_EQ(Lines().RecNo(), index + 1);
  }
  // Types the number into the line's cell and leaves the cell with Enter.
  void TypeIntoLine(int index, const char* field, const std::string& text) {
    GotoLine(index);
    ASSERT_TRUE(user_.TypeIntoCell(*window_->gdBody1, field, text)) << field;
    user_.PressKey(vcl::VK_RETURN);
  }

  double Number(const std::string& sql, const std::vector<Variant>& params = {}) {
    return std::stod(Text(sql, params));
  }
  // The interval dates of the item's lines, in their order.
  std::vector<std::string> LineDates(const std::string& item) {
    std::vector<std::string> dates;
    const int count =
        static_cast<int>(Number("SELECT COUNT(*) FROM MRPTB WHERE TB002 = ?1", {item}));
    for (int i = 0; i < count; ++i)
      dates.push_back(
          Text("SELECT TB003 FROM MRPTB WHERE TB002 = ?1 ORDER BY TB003 LIMIT 1 OFFSET ?2",
               {item, int64_t(i)}));
    return dates;
  }
  double Stored(const std::string& item, const std::string& date, const std::string& column) {
    return Number("SELECT " + column + " FROM MRPTB WHERE TB002 = ?1 AND TB003 = ?2", {item, date});
  }
  // The first plan item in code order.
  std::string FirstItem() { return Text("SELECT TA002 FROM MRPTA ORDER BY TA002 LIMIT 1"); }
  // A planned item with a supplier of its own besides its main supplier.
  struct TItemSuppliers {
    std::string item, main, other;
  };
  TItemSuppliers ItemWithTwoSuppliers() {
    TItemSuppliers s;
    s.item = Text(
        "SELECT MK001 FROM KBMMK WHERE MK001 IN (SELECT TA002 FROM MRPTA) ORDER BY MK001 LIMIT 1");
    s.main = Text("SELECT MB008 FROM INVMB WHERE MB001 = ?1", {s.item});
    s.other =
        Text("SELECT MK002 FROM KBMMK WHERE MK001 = ?1 AND MK002 <> ?2 ORDER BY MK002 LIMIT 1",
             {s.item, s.main});
    return s;
  }
  // The split rows as the split window shows them, or as stored, one text per row.
  static std::string SplitRow(const std::vector<std::string>& values) {
    std::string row;
    for (const std::string& v : values) row += (row.empty() ? "" : "|") + v;
    return row;
  }
  static const char* SplitColumns() {
    return "XC004, XC006, XC007, XC005, XC008, XC011, XC015, XC012, XC013, XC009";
  }
  std::vector<std::string> ShownSplits(db::TDataSet& splits) {
    std::vector<std::string> rows;
    for (splits.First(); !splits.Eof(); splits.Next()) {
      std::vector<std::string> values;
      for (const std::string& name : core::SplitString(SplitColumns(), ','))
        values.push_back(splits.FieldByName(core::Trim(name))->AsString());
      rows.push_back(SplitRow(values));
    }
    return rows;
  }
  std::vector<std::string> StoredSplits(const std::string& item, const std::string& date) {
    std::vector<std::string> rows;
    std::string columns;
    // Numbers as the window writes them: 15 significant digits.
    for (std::string name : core::SplitString(SplitColumns(), ',')) {
      name = core::Trim(name);
      const bool number = name == "XC006" || name == "XC007";
      columns += (columns.empty() ? "" : " || '|' || ") +
                 (number ? "printf('%.15g', " + name + ")" : "COALESCE(" + name + ", '')");
    }
    const int count = static_cast<int>(
        Number("SELECT COUNT(*) FROM MRPXC WHERE XC002 = ?1 AND XC003 = ?2", {item, date}));
    for (int i = 0; i < count; ++i)
      rows.push_back(Text("SELECT " + columns +
                              " FROM MRPXC WHERE XC002 = ?1 AND XC003 = ?2 ORDER BY XC004 "
                              "LIMIT 1 OFFSET ?3",
                          {item, date, int64_t(i)}));
    return rows;
  }
};

// ---- The recalculation ----------------------------------------------------------------------

// One line as stored before the recalculation: its plan columns that are not 0 and its
// purchase quantity; and the opening stock and available quantity it has afterwards.
struct TRecalcLine {
  std::map<std::string, double> columns;
  double purchase = 0;
  double opening = 0, available = 0;
};
struct TRecalcCase {
  const char* name;
  std::vector<TRecalcLine> lines;
};

TEST_F(ExtendedPlanTest, TheButtonWorksOpeningStockAndAvailableOutDownTheTimeLine) {
  const std::vector<TRecalcCase> cases = {
      // The first line's available and purchase open the next; nothing else moves them.
      {"purchase carried on",
       {{{{"TB020", 100}}, 50, 0, 100}, {{}, 0, 150, 150}, {{}, 0, 150, 150}}},
      {"expected sales",
       {{{{"TB020", 100}}, 0, 0, 100}, {{{"TB014", 30}}, 0, 100, 70}, {{}, 0, 70, 70}}},
      // Every supply column adds and every demand column takes away, each its own power of
      // two so that any sign or column mixed up shows.
      {"every supply and demand column",
       {{{{"TB006", 9}, {"TB020", 10000}}, 0, 9, 10000},
        {{{"TB007", 1},
          {"TB008", 2},
          {"TB009", 4},
          {"TB010", 8},
          {"TB011", 16},
          {"TB012", 32},
          {"TB013", 64},
          {"TB014", 128},
          {"TB015", 256},
          {"TB016", 512},
          {"TB017", 1024},
          {"TB018", 2048},
          {"TB019", 4096}},
         7,
         10000,
         10000 + 127 - 8064},
        {{{"TB006", 1}, {"TB020", 1}}, 0, 2063 + 7, 2063 + 7}}},
      // Opening and available are written with 15 significant digits: 0.1 + 0.2 is 0.3.
      {"fractions",
       {{{{"TB020", 0.1}}, 0.2, 0, 0.1}, {{{"TB007", 0.3}}, 0, 0.3, 0.6}, {{}, 0, 0.6, 0.6}}},
      // One line keeps what it has, even where its columns would say otherwise (the other
      // lines are taken out, so this case comes last).
      {"one line", {{{{"TB006", 40}, {"TB007", 5}, {"TB020", 25}}, 10, 40, 25}}},
  };
  const std::string item = FirstItem();
  const std::vector<std::string> dates = LineDates(item);
  ASSERT_EQ(dates.size(), 3u);
  for (const TRecalcCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The item's lines as the case has them; lines it does not have are taken out.
    for (size_t i = 0; i < dates.size(); ++i) {
      if (i >= c.lines.size()) {
        Sql("DELETE FROM MRPXC WHERE XC002 = '" + item + "' AND XC003 = '" + dates[i] + "'");
        Sql("DELETE FROM MRPTB WHERE TB002 = '" + item + "' AND TB003 = '" + dates[i] + "'");
        continue;
      }
      std::string set = "TB022 = " + core::FloatToStr(c.lines[i].purchase);
      for (const std::string& column : PlanColumns()) {
        auto it = c.lines[i].columns.find(column);
        set += ", " + column + " = " +
               core::FloatToStr(it == c.lines[i].columns.end() ? 0 : it->second);
      }
      Sql("UPDATE MRPTB SET " + set + " WHERE TB002 = '" + item + "' AND TB003 = '" + dates[i] +
          "'");
    }
    Open("planner", item);
    Edit();
    Recalculate();
    EXPECT_TRUE(dialogs_->Shown().empty()) << dialogs_->MessageTexts().front();
    ASSERT_EQ(Lines().RecordCount(), static_cast<int>(c.lines.size()));
    // The cursor is left on the last line, and the grid follows the lines again.
    EXPECT_EQ(Lines().RecNo(), Lines().RecordCount());
    EXPECT_FALSE(Lines().ControlsDisabled());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i + 1));
      GotoLine(static_cast<int>(i));
      EXPECT_DOUBLE_EQ(LineNumber("TB006"), c.lines[i].opening);
      EXPECT_DOUBLE_EQ(LineNumber("TB020"), c.lines[i].available);
    }
    Save();
    EXPECT_EQ(window_->EditMode, emBrowse) << dialogs_->MessageTexts().front();
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_DOUBLE_EQ(Stored(item, dates[i], "TB006"), c.lines[i].opening);
      EXPECT_DOUBLE_EQ(Stored(item, dates[i], "TB020"), c.lines[i].available);
    }
    window_->Free();
  }
}

TEST_F(ExtendedPlanTest, TheButtonWhileBrowsingChangesNothing) {
  const std::string item = FirstItem();
  const std::string date = LineDates(item).back();
  Sql("UPDATE MRPTB SET TB006 = 12345 WHERE TB002 = '" + item + "' AND TB003 = '" + date + "'");
  Open("planner", item);
  ASSERT_TRUE(user_.IsEnabled(*window_->btnCaculate));
  EXPECT_EQ(window_->btnCaculate->Hint(), "重计期初存量及可用量");
  Recalculate();
  EXPECT_EQ(Lines().State(), db::TDataSetState::Browse);
  EXPECT_EQ(Items().ChangeCount(), 0);
  Lines().Last();
  EXPECT_DOUBLE_EQ(LineNumber("TB006"), 12345);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(ExtendedPlanTest, EverySaveWorksTheLaterLinesOutFromTheNewPurchase) {
  // The demo plan is consistent: every later line moves by what the first line buys more.
  const std::string item = FirstItem();
  const std::vector<std::string> dates = LineDates(item);
  std::vector<double> opening, available;
  for (const std::string& date : dates) {
    opening.push_back(Stored(item, date, "TB006"));
    available.push_back(Stored(item, date, "TB020"));
  }
  const double purchase = Stored(item, dates[0], "TB022");
  Open("planner", item);
  Edit();
  TypeIntoLine(0, "TB022", core::FloatToStr(purchase + 75));
  ASSERT_DOUBLE_EQ(LineNumber("TB022"), purchase + 75);
  Save();
  ASSERT_EQ(window_->EditMode, emBrowse) << dialogs_->MessageTexts().front();
  EXPECT_DOUBLE_EQ(Stored(item, dates[0], "TB022"), purchase + 75);
  EXPECT_DOUBLE_EQ(Stored(item, dates[0], "TB006"), opening[0]);
  EXPECT_DOUBLE_EQ(Stored(item, dates[0], "TB020"), available[0]);
  for (size_t i = 1; i < dates.size(); ++i) {
    SCOPED_TRACE(dates[i]);
    EXPECT_DOUBLE_EQ(Stored(item, dates[i], "TB006"), opening[i] + 75);
    EXPECT_DOUBLE_EQ(Stored(item, dates[i], "TB020"), available[i] + 75);
  }
}

TEST_F(ExtendedPlanTest, ALineThatRefusesItsNewValuesStopsTheButtonWithItsMessage) {
  // The second line names an approved model that the item does not have.
  const std::string item = FirstItem();
  const std::vector<std::string> dates = LineDates(item);
  Sql("UPDATE MRPTB SET TB033 = 'NOMODEL', TB032 = '' WHERE TB002 = '" + item + "' AND TB003 = '" +
      dates[1] + "'");
  const double thirdOpening = Stored(item, dates[2], "TB006");
  Open("planner", item);
  Edit();
  dialogs_->AnswerMessage(vcl::mrOk);
  Recalculate();
  const std::string refused =
      Text("SELECT MM003 FROM KeltMM WHERE MM001 = 'E' AND MM002 = '100359'");
  ASSERT_EQ(dialogs_->MessageTexts().size(), 1u);
  EXPECT_NE(dialogs_->MessageTexts()[0].find(refused), std::string::npos)
      << dialogs_->MessageTexts()[0];
  // The walk ended on the refused line, which stays in edit; the grid follows again.
  EXPECT_EQ(Lines().RecNo(), 2);
  EXPECT_EQ(Lines().State(), db::TDataSetState::Edit);
  EXPECT_FALSE(Lines().ControlsDisabled());
  EXPECT_EQ(window_->EditMode, emEdit);
  // Before a save the refusal does not stop the save; the save's own post of the line is
  // refused the same way, and nothing reaches the database.
  dialogs_->ClearShown();
  dialogs_->AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk);
  Save();
  EXPECT_FALSE(dialogs_->MessageTexts().empty());
  for (const std::string& text : dialogs_->MessageTexts())
    EXPECT_NE(text.find(refused), std::string::npos) << text;
  EXPECT_EQ(window_->EditMode, emEdit);
  EXPECT_DOUBLE_EQ(Stored(item, dates[2], "TB006"), thirdOpening);
}

// ---- The split window -------------------------------------------------------------------

TEST_F(ExtendedPlanTest, ALineSplitOverTwoSuppliersBuysTheirTotalAndIsSavedAsShown) {
  const TItemSuppliers s = ItemWithTwoSuppliers();
  ASSERT_FALSE(s.other.empty()) << "the demo has no item with a second supplier";
  const std::string date = LineDates(s.item)[0];
  // The user starts from a line without splits.
  Sql("DELETE FROM MRPXC WHERE XC002 = '" + s.item + "' AND XC003 = '" + date + "'");
  Open("planner", s.item);
  Edit();
  GotoLine(0);
  std::vector<std::string> shown;
  dialogs_->AnswerWindow<TfrmOrmandx06FF>([&](TfrmOrmandx06FF& f) {
    // A line without splits opens with maintenance on and the first row to be typed.
    ASSERT_TRUE(f.Redact);
    const std::pair<std::string, const char*> rows[] = {{s.main, "30"}, {s.other, "20"}};
    for (size_t i = 0; i < 2; ++i) {
      if (i > 0) user_.PressKey(vcl::VK_DOWN);  // keeps the row and starts the next
      ASSERT_EQ(f.RowSet->State(), db::TDataSetState::Insert);
      ASSERT_TRUE(user_.TypeIntoCell(*f.DBGrid, "XC004", rows[i].first));
      user_.PressKey(vcl::VK_RETURN);
      ASSERT_TRUE(user_.TypeIntoCell(*f.DBGrid, "XC006", rows[i].second));
      user_.PressKey(vcl::VK_RETURN);
      // The supplier's name, warehouse and unit came with the code, and a price and a
      // purchase date with the quantity.
      EXPECT_FALSE(f.RowSet->FieldByName("XC004C")->AsString().empty());
      EXPECT_FALSE(f.RowSet->FieldByName("XC011")->AsString().empty());
      EXPECT_GT(f.RowSet->FieldByName("XC007")->AsFloat(), 0);
    }
    user_.CloseWindow(f);
    shown = ShownSplits(*f.RowSet);
  });
  ASSERT_TRUE(user_.ClickIndicatorButton(*window_->gdBody1));
  EXPECT_TRUE(dialogs_->Shown().size() == 1) << dialogs_->MessageTexts().front();
  ASSERT_EQ(shown.size(), 2u);
  // The total is the line's purchase quantity now.
  EXPECT_DOUBLE_EQ(LineNumber("TB022"), 50);
  Save();
  ASSERT_EQ(window_->EditMode, emBrowse) << dialogs_->MessageTexts().front();
  EXPECT_DOUBLE_EQ(Stored(s.item, date, "TB022"), 50);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(StoredSplits(s.item, date), shown);
}

TEST_F(ExtendedPlanTest, TheSplitOfABrowsedLineIsShownAndTheLineLeftAsItIs) {
  const std::string item = Text("SELECT XC002 FROM MRPXC ORDER BY XC002, XC003 LIMIT 1");
  const std::string date =
      Text("SELECT XC003 FROM MRPXC WHERE XC002 = ?1 ORDER BY XC003 LIMIT 1", {item});
  ASSERT_FALSE(date.empty()) << "the demo plan has no splits";
  const std::vector<std::string> dates = LineDates(item);
  const int index = static_cast<int>(std::find(dates.begin(), dates.end(), date) - dates.begin());
  Sql("UPDATE MRPTB SET TB022 = 999 WHERE TB002 = '" + item + "' AND TB003 = '" + date + "'");
  Open("planner", item);
  GotoLine(index);
  std::vector<std::string> shown;
  dialogs_->AnswerWindow<TfrmOrmandx06FF>([&](TfrmOrmandx06FF& f) {
    shown = ShownSplits(*f.RowSet);
    user_.CloseWindow(f);
  });
  ASSERT_TRUE(user_.ClickIndicatorButton(*window_->gdBody1));
  EXPECT_EQ(shown, StoredSplits(item, date));
  EXPECT_EQ(Lines().State(), db::TDataSetState::Browse);
  EXPECT_DOUBLE_EQ(LineNumber("TB022"), 999);
  EXPECT_EQ(Items().ChangeCount(), 0);
}

TEST_F(ExtendedPlanTest, SplitPricesTakeTheDecimalsOfTheCurrentSplitsCurrency) {
  // A line whose splits are bought in yen (two decimals of price) and one in renminbi (four).
  const std::string item = Text(
      "SELECT XC002 FROM MRPXC GROUP BY XC002 HAVING COUNT(DISTINCT XC003) > 1 ORDER BY XC002 "
      "LIMIT 1");
  ASSERT_FALSE(item.empty()) << "the demo has no item with two split lines";
  const std::string yen = Text("SELECT MIN(XC003) FROM MRPXC WHERE XC002 = ?1", {item});
  const std::string renminbi = Text("SELECT MAX(XC003) FROM MRPXC WHERE XC002 = ?1", {item});
  Sql("UPDATE MRPXC SET XC005 = 'JPY' WHERE XC002 = '" + item + "' AND XC003 = '" + yen + "'");
  Sql("UPDATE MRPXC SET XC005 = 'RMB' WHERE XC002 = '" + item + "' AND XC003 = '" + renminbi + "'");
  const std::vector<std::string> dates = LineDates(item);
  auto indexOf = [&](const std::string& date) {
    return static_cast<int>(std::find(dates.begin(), dates.end(), date) - dates.begin());
  };
  Open("planner", item);
  std::array<TNumberClass, 12>& classes = window_->ExtendedModule()->NumberClasses;
  GotoLine(indexOf(yen));
  Edit();
  EXPECT_EQ(classes[5].Decimals, 2);
  // The split window of the other line shows its prices with the renminbi's decimals.
  GotoLine(indexOf(renminbi));
  int shown = -1;
  dialogs_->AnswerWindow<TfrmOrmandx06FF>([&](TfrmOrmandx06FF& f) {
    shown = classes[5].Decimals;
    user_.CloseWindow(f);
  });
  ASSERT_TRUE(user_.ClickIndicatorButton(*window_->gdBody1));
  EXPECT_EQ(shown, 4);
}

TEST_F(ExtendedPlanTest, TheWindowStartsWithItsSplitWindowAndTheSplitsMasks) {
  Open("planner");
  ASSERT_TRUE(window_->FootForm());
  EXPECT_EQ(window_->FootForm()->Owner(), window_);
  EXPECT_EQ(window_->gdBody1->IndicatorButton(), window_->gdBody1IButton);
  EXPECT_EQ(window_->gdBody1IButton->Width(), 20);
  EXPECT_EQ(window_->gdBody1IButton->Height(), 18);
  EXPECT_FALSE(window_->gdBody1IButton->Glyph().Empty());
  TdmOrmandx06& dm = *window_->ExtendedModule();
  EXPECT_EQ(dm.cdsFoot->FieldByName("XC011")->EditMask(), dm.DateFieldEditMask());
  EXPECT_EQ(dm.cdsFoot->FieldByName("XC015")->EditMask(), dm.DateFieldEditMask());
  EXPECT_EQ(dm.cdsFoot->FieldByName("XC010")->EditMask(), dm.PercentFieldEditMask());
  // The purchase quantity is typed with three decimals.
  Edit();
  TypeIntoLine(0, "TB022", "12.34567");
  EXPECT_DOUBLE_EQ(LineNumber("TB022"), 12.346);
}

// ---- Two users on the server program --------------------------------------------------------

TEST_F(ExtendedPlanTest, OfTwoUsersEditingOnePlanTheSecondIsToldTheLineAndTheFirstKeepsAll) {
  appserver::testing::ServerProcess server(demo_.files.serverProfile, demo_.folder + "/server.log");
  {
    std::ifstream in(demo_.files.clientProfile);
    std::string profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    profile.replace(profile.find("ComputerName=127.0.0.1"), 22, "ComputerName=localhost");
    const size_t port = profile.find("ServerPort=") + 11;
    profile.replace(port, profile.find('\n', port) - port, std::to_string(server.Port()));
    std::ofstream(demo_.files.clientProfile) << profile;
  }
  core::UnregisterOleClass(kAppServerClassName);  // nothing in this process could answer
  auto openAs = [&](const std::string& user, const std::string& item) {
    setenv("ORM_MIDAS_PASSWORD_FILE", appserver::DemoPasswordFile(demo_.files, user).c_str(), 1);
    Open(user, item);
    unsetenv("ORM_MIDAS_PASSWORD_FILE");
  };
  const std::string item = FirstItem();
  const std::vector<std::string> dates = LineDates(item);
  const double purchase = Stored(item, dates[1], "TB022");
  const double lastOpening = Stored(item, dates[2], "TB006");
  openAs("planner", item);
  ASSERT_EQ(window_->ExtendedModule()->MIDAS->Address(), "localhost");
  TfrmOrmandx06* first = window_;
  openAs("buyer", item);
  TfrmOrmandx06* second = window_;
  // Both edit the second line's purchase; the first saves.
  SwitchTo(first);
  Edit();
  TypeIntoLine(1, "TB022", core::FloatToStr(purchase + 10));
  SwitchTo(second);
  Edit();
  TypeIntoLine(1, "TB022", core::FloatToStr(purchase + 20));
  SwitchTo(first);
  Save();
  ASSERT_EQ(window_->EditMode, emBrowse) << dialogs_->MessageTexts().front();
  EXPECT_DOUBLE_EQ(Stored(item, dates[1], "TB022"), purchase + 10);
  EXPECT_DOUBLE_EQ(Stored(item, dates[2], "TB006"), lastOpening + 10);
  // The second save is refused: its user is told that another user changed the plan and
  // that the save failed, and keeps the window in edit with the typed purchase.
  SwitchTo(second);
  dialogs_->ClearShown();
  dialogs_->AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk);
  Save();
  ASSERT_EQ(dialogs_->MessageTexts().size(), 2u);
  EXPECT_EQ(core::Trim(dialogs_->MessageTexts()[1]),
            Text("SELECT MM003 FROM KeltMM WHERE MM001 = 'E' AND MM002 = '000008'"));
  EXPECT_NE(dialogs_->MessageTexts()[0].find("此记录已被其他用户修改"), std::string::npos)
      << dialogs_->MessageTexts()[0];
  // The message names the refused plan by its keys.
  EXPECT_NE(dialogs_->MessageTexts()[0].find("TA002=" + item), std::string::npos)
      << dialogs_->MessageTexts()[0];
  EXPECT_EQ(window_->EditMode, emEdit);
  GotoLine(1);
  EXPECT_DOUBLE_EQ(LineNumber("TB022"), purchase + 20);
  // Nothing of the first save is lost.
  EXPECT_DOUBLE_EQ(Stored(item, dates[1], "TB022"), purchase + 10);
  EXPECT_DOUBLE_EQ(Stored(item, dates[2], "TB006"), lastOpening + 10);
  EXPECT_DOUBLE_EQ(Stored(item, dates[2], "TB020"),
                   Stored(item, dates[2], "TB006") + Number("SELECT TB007 + TB008 + TB009 + "
                                                            "TB010 + TB011 + TB012 + TB013 - "
                                                            "TB014 - TB015 - TB016 - TB017 - "
                                                            "TB018 - TB019 FROM MRPTB WHERE "
                                                            "TB002 = ?1 AND TB003 = ?2",
                                                            {item, dates[2]}));
}

// ---- What the window does not offer ---------------------------------------------------------

TEST_F(ExtendedPlanTest, PurchaseInformationIsNeverOffered) {
  Open("admin");
  EXPECT_FALSE(user_.IsEnabled(*window_->btnPuredit));
  Edit();
  EXPECT_FALSE(user_.IsEnabled(*window_->btnPuredit));
  dialogs_->AnswerMessage(vcl::mrOk);
  user_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(window_->EditMode, emBrowse);
  EXPECT_FALSE(user_.IsEnabled(*window_->btnPuredit));
}

TEST_F(ExtendedPlanTest, CtrlDeleteInTheLineGridDeletesNoLine) {
  const std::string item = FirstItem();
  Open("admin", item);
  Edit();
  const int lines = Lines().RecordCount();
  ASSERT_GT(lines, 1);
  GotoLine(1);
  ASSERT_TRUE(user_.SelectColumn(*window_->gdBody1, "TB022"));
  user_.PressKey(vcl::VK_DELETE, vcl::ssCtrl);
  user_.PressKey(vcl::VK_DELETE, vcl::ssCtrl | vcl::ssShift);
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(Lines().RecordCount(), lines);
  Save();
  EXPECT_EQ(window_->EditMode, emBrowse) << dialogs_->MessageTexts().front();
  EXPECT_EQ(Number("SELECT COUNT(*) FROM MRPTB WHERE TB002 = ?1", {item}), lines);
}

}  // namespace
