// The lookup window, the date picker and the phrase picker as a user works them: opened
// through the service objects' calls, answered through the scripted dialog service.
#include <gtest/gtest.h>

#include "services/workcenter/DatePicker.h"
#include "services/workcenter/LookupWindow.h"
#include "services/workcenter/PhrasePicker.h"
#include "tests/services/workcenter/WorkCenterFixture.h"

namespace workcenter::testing {
namespace {

using core::Arg;
using core::VarArrayOf;
using core::Variant;
using vcl::VK_DOWN;
using vcl::VK_ESCAPE;
using vcl::VK_NEXT;
using vcl::VK_RETURN;
using vcl::VK_RIGHT;
using vcl::VK_SPACE;

// A handler is queued on the scripted dialogs before the call that opens the window, because it
// runs while that call is still waiting. Keys, clicks and checks on the open window therefore
// belong inside the handler, and the answer is checked after the call returns.
class WindowsTest : public WorkCenterTest {
 protected:
  // F2GetData with the brokers' eleven elements.
  Variant Lookup(const std::string& table, const std::string& kind, Variant keys,
                 const std::string& text, bool several = false) {
    // The whole array travels as the one argument of F2GetData, so position decides meaning: the
    // flag for several rows is fourth and the starting filter text fifth.
    Variant args = VarArrayOf(
        {table, kind, keys, several, text, options.company, options.database, 0, 1, true, 3});
    return Service("Com_F2Window")->Call("F2GetData", {args});
  }
};

TEST_F(WindowsTest, LookupShowsTheDefinitionsRowsAndAnswersTheChosenOne) {
  std::vector<std::string> shown;
  dialogs.AnswerWindow<TfrmF2Window>([&](TfrmF2Window& f) {
    EXPECT_EQ(f.gdRows->Cells(1, 0), "仓库编号");
    // Grid row 0 holds the titles and column 0 the marks, so data row r is read at grid row r + 1,
    // column 1.
    for (size_t r = 0; r < f.RowsShown(); ++r)
      shown.push_back(f.gdRows->Cells(1, static_cast<int>(r) + 1));
    driver.PressKey(VK_DOWN);  // from the filter, to the second warehouse
    driver.PressKey(VK_RETURN);
  });
  Variant rows = Lookup("CMSMC", "01", "F01", "");
  EXPECT_EQ(shown, (std::vector<std::string>{"W01", "W02", "W03"}));
  ASSERT_TRUE(rows.IsArray());
  // Even a single choice comes back as an array of rows, with the code at [0][0] and the name at
  // [0][1].
  ASSERT_EQ(rows.ElementCount(), 1);
  EXPECT_EQ(rows[0][0].AsString(), "W02");
  EXPECT_EQ(rows[0][1].AsString(), "电子料仓");
}

TEST_F(WindowsTest, TypingFiltersTheLookupAndCancelAnswersNothing) {
  dialogs.AnswerWindow<TfrmF2Window>([&](TfrmF2Window& f) {
    // The typed text is part of the name, not of the code W03, so the filter must look beyond the
    // first column.
    driver.Type("五金");
    ASSERT_EQ(f.RowsShown(), 1u);
    EXPECT_EQ(f.gdRows->Cells(1, 1), "W03");
    driver.PressKey(VK_RETURN);
  });
  EXPECT_EQ(Lookup("CMSMC", "01", "F01", "")[0][0].AsString(), "W03");

  // The starting text filters at once; a filter that leaves nothing cannot be chosen.
  dialogs.AnswerWindow<TfrmF2Window>([&](TfrmF2Window& f) {
    EXPECT_EQ(f.edFilter->Text(), "S00");
    EXPECT_EQ(f.RowsShown(), 9u);
    driver.Type("zz");
    // With no row left, OK leaves the modal result at mrNone and the window stays open; Escape is
    // what ends it.
    EXPECT_EQ(f.RowsShown(), 0u);
    driver.Click(*f.btnOK);
    EXPECT_EQ(f.ModalResult(), vcl::mrNone);
    driver.PressKey(VK_ESCAPE);
  });
  EXPECT_TRUE(Lookup("PURMA", "01", "", "S00").IsEmpty());
}

TEST_F(WindowsTest, TheFilterSearchesTheWholeTableNotOnlyTheRowsShown) {
  {
    // The block closes the transaction and the connection before the lookup opens, so the window
    // reads committed rows.
    auto db = OpenDatabase();
    appserver::Transaction tx(*db);
    for (int i = 1; i <= 1100; ++i)  // more items than one answer holds, all before MAT...
      db->Execute("INSERT INTO INVMB (MB001, MB002) VALUES (?1, ?2)",
                  {"BULK" + std::to_string(10000 + i), "散装料"});
    tx.Commit();
  }
  dialogs.AnswerWindow<TfrmF2Window>([&](TfrmF2Window& f) {
    // In code order the first 1000 rows end at BULK11000, so MAT00012 is not among them and can
    // only be found by asking the table again.
    EXPECT_EQ(f.RowsShown(), 1000u);
    EXPECT_EQ(f.gdRows->Cells(1, 1), "BULK10001");
    driver.Type("MAT00012");
    ASSERT_EQ(f.RowsShown(), 1u);
    driver.PressKey(VK_RETURN);
  });
  EXPECT_EQ(Lookup("INVMB", "01", "", "")[0][0].AsString(), "MAT00012");
}

TEST_F(WindowsTest, SeveralRowsAreMarkedWithSpaceWhenAllowed) {
  dialogs.AnswerWindow<TfrmF2Window>([&](TfrmF2Window& f) {
    // The grid needs the focus first, since a space typed in the filter would be text. Space marks
    // W01, two steps down pass W02 unmarked, and the second space marks W03.
    driver.Focus(*f.gdRows);
    driver.PressKey(VK_SPACE);
    driver.PressKey(VK_DOWN);
    driver.PressKey(VK_DOWN);
    driver.PressKey(VK_SPACE);
    EXPECT_EQ(f.gdRows->Cells(0, 1), "√");
    driver.PressKey(VK_RETURN);
  });
  Variant rows = Lookup("CMSMC", "01", "F01", "", true);
  ASSERT_EQ(rows.ElementCount(), 2);
  EXPECT_EQ(rows[0][0].AsString(), "W01");
  EXPECT_EQ(rows[1][0].AsString(), "W03");
}

TEST_F(WindowsTest, DatePickerMovesByDayAndMonthAndAnswersTheDate) {
  auto picker = Service("Com_InputDate");
  dialogs.AnswerWindow<TfrmInputDate>([&](TfrmInputDate& f) {
    // Right adds a day and Page Down a month: 20250106 becomes 20250107, then 20250207.
    EXPECT_EQ(f.edDate->Text(), "20250106");
    EXPECT_EQ(f.lblMonth->Caption(), "2025年1月");
    driver.PressKey(VK_RIGHT);
    driver.PressKey(VK_NEXT);
    EXPECT_EQ(f.edDate->Text(), "20250207");
    driver.PressKey(VK_RETURN);
  });
  EXPECT_EQ(
      picker->Call("ShowInputDay", {VarArrayOf({false, "20250106", options.database})}).AsString(),
      "20250207");

  // A typed date moves there; the era flag titles the month by the era year.
  dialogs.AnswerWindow<TfrmInputDate>([&](TfrmInputDate& f) {
    // The era year is the calendar year less 1911, so 2025 is titled 114 and 2024 is titled 113.
    EXPECT_EQ(f.lblMonth->Caption(), "民国114年1月");
    driver.TypeInto(*f.edDate, "20241229");
    EXPECT_EQ(f.lblMonth->Caption(), "民国113年12月");
    // 1 December 2024 is a Sunday, so column 0 of grid row 1 holds the 1st and row 5 holds 1 + 4 *
    // 7 = 29.
    EXPECT_EQ(f.gdDays->Cells(0, 5), "29");           // the Sunday of the fifth week
    ASSERT_TRUE(driver.SelectCell(*f.gdDays, 3, 1));  // a click on Wednesday the 4th
    EXPECT_EQ(f.edDate->Text(), "20241204");
    driver.Click(*f.btnOK);
  });
  // The era flag changes the title only; the answer keeps the eight-digit calendar form.
  EXPECT_EQ(
      picker->Call("ShowInputDay", {VarArrayOf({true, "20250106", options.database})}).AsString(),
      "20241204");

  dialogs.AnswerWindow(vcl::mrCancel);
  EXPECT_EQ(picker->Call("ShowInputDay", {VarArrayOf({false, "", options.database})}).AsString(),
            "");
}

TEST_F(WindowsTest, PhrasePickerAnswersTheChosenPhraseOrCancels) {
  auto picker = Service("Com_Phrase");
  // The text goes both ways by reference: it carries the starting filter in and the chosen phrase
  // out. The returned number tells a choice (0) from a cancel (-1).
  auto pick = [&](Variant& text) {
    return picker->Call("GetPhrase2", {"planner", options.company, 0, Arg::ByRef(text)})
        .AsInteger();
  };
  dialogs.AnswerWindow<TfrmPhrase>([&](TfrmPhrase& f) {
    EXPECT_EQ(f.lbPhrases->Items().Count(), 5);
    driver.PressKey(VK_DOWN);
    driver.PressKey(VK_RETURN);
  });
  Variant text = "";
  EXPECT_EQ(pick(text), 0);
  EXPECT_EQ(text.AsString(), "急料, 优先采购");

  // The starting text filters the phrases.
  dialogs.AnswerWindow<TfrmPhrase>([&](TfrmPhrase& f) {
    ASSERT_EQ(f.lbPhrases->Items().Count(), 1);
    EXPECT_EQ(f.lbPhrases->Items()[0], "请确认交期后回复");
    driver.PressKey(VK_RETURN);
  });
  text = "交期";
  EXPECT_EQ(pick(text), 0);
  EXPECT_EQ(text.AsString(), "请确认交期后回复");

  dialogs.AnswerWindow<TfrmPhrase>([&](TfrmPhrase&) { driver.PressKey(VK_ESCAPE); });
  text = "unchanged";
  // The caller's text must survive a cancel, although it was also handed in as the filter.
  EXPECT_EQ(pick(text), -1);
  EXPECT_EQ(text.AsString(), "unchanged");
}

}  // namespace
}  // namespace workcenter::testing
