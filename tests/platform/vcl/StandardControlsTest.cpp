// The standard controls as a user works them, and what the null widget set is told.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "VclFixture.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Gauges.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

using namespace vcl;
using vcl::testing::TEventTrace;

namespace {

// A shown window to put controls on.
class ControlsTest : public VclTest {
 protected:
  // The form is sized here but not shown; a test calls Show itself once its controls are in place.
  ControlsTest() {
    form->SetName("frmHost");
    form->SetClientWidth(500);
    form->SetClientHeight(400);
  }
  // The form owns the control whatever parent is given, so a test does not delete what it places.
  // The name is set because the recorded widget calls and event traces are looked up by it.
  template <class T>
  T* Place(const char* name, TWinControl* parent = nullptr) {
    auto* control = new T(form.get());
    control->SetName(name);
    control->SetParent(parent ? parent : form.get());
    return control;
  }
  // Members of a derived fixture are destroyed before those of its base, so the form goes while
  // app still exists.
  core::Owned<TForm> form = CreateOwned<TForm>(nullptr);
};

TEST_F(ControlsTest, TypingRespectsMaxLengthInProgramCodePageBytes) {
  auto* edit = Place<TEdit>("ed02");
  edit->SetMaxLength(10);
  form->Show();
  // The limit of 10 counts two bytes for a Chinese character, so X and Y no longer fit. In UTF-8
  // the text kept would be 14 bytes, which shows that the limit does not use the length of a UTF-8
  // string.
  driver.TypeInto(*edit, "中文AB中文XY");
  EXPECT_EQ(edit->Text(), "中文AB中文");  // 4 + 2 + 4 bytes
  // Backspace takes away a whole character, not one byte: 10 - 2 leaves 8, and Z makes 9.
  driver.PressKey(VK_BACK);
  driver.Type("Z");
  EXPECT_EQ(edit->Text(), "中文AB中Z");
  EXPECT_TRUE(edit->Modified());
}

TEST_F(ControlsTest, EditingKeysAndTheChangeEvent) {
  auto* edit = Place<TEdit>("edCode");
  edit->SetCharCase(TEditCharCase::ecUpperCase);
  int changes = 0;
  edit->OnChange = TNotifyEvent([&](TObject*) { ++changes; });
  form->Show();
  driver.TypeInto(*edit, "ab1");
  EXPECT_EQ(edit->Text(), "AB1");
  driver.PressKey(VK_HOME);
  driver.PressKey(VK_DELETE);
  EXPECT_EQ(edit->Text(), "B1");
  // Three typed characters and one Delete make four changes; Home moves the caret without changing
  // the text.
  EXPECT_EQ(changes, 4);
  edit->SetText("B1");  // no change, no event
  EXPECT_EQ(changes, 4);
  edit->SetText("X");  // a program's change fires it too
  EXPECT_EQ(changes, 5);
}

TEST_F(ControlsTest, ReadOnlyEditRefusesTypingButTakesTheFocus) {
  auto* edit = Place<TEdit>("edTA001");
  edit->SetText("P001");
  edit->SetReadOnly(true);
  form->Show();
  driver.TypeInto(*edit, "x");
  // The text was put in by the program; read-only stops the user's typing.
  EXPECT_EQ(edit->Text(), "P001");
  EXPECT_EQ(driver.Focused(), edit);
}

TEST_F(ControlsTest, TabIntoAnEditSelectsItsTextSoTypingReplacesIt) {
  auto* first = Place<TEdit>("edA");
  auto* second = Place<TEdit>("edB");
  second->SetText("old");
  form->Show();
  driver.Focus(*first);
  // edB follows edA in tab order because it was placed after it.
  driver.PressKey(VK_TAB);
  driver.Type("new");
  // Had Tab only placed the caret, "old" would still be part of the text.
  EXPECT_EQ(second->Text(), "new");
}

TEST_F(ControlsTest, MemoLinesFollowTheText) {
  auto* memo = Place<TMemo>("Memo1");
  memo->Lines().Add("(TA001 = 'A')");
  memo->Lines().Add("  AND (TA002 = 'B')");
  // Each added line ends with a line break, the last one too.
  EXPECT_EQ(memo->Text(), "(TA001 = 'A')\r\n  AND (TA002 = 'B')\r\n");
  memo->SetText("one\r\ntwo");
  // Text without a final break still counts its last line.
  EXPECT_EQ(memo->Lines().Count(), 2);
  EXPECT_EQ(memo->Lines()[1], "two");
  // The memo's text is not empty at this point, so the empty result shows that an unpublished
  // property reads as an empty string.
  EXPECT_EQ(GetStringProp(memo, "Text"), "");  // a memo publishes Lines, not Text
  EXPECT_NE(GetObjectProp(memo, "Lines"), nullptr);
}

TEST_F(ControlsTest, ComboSelectionByTheUserClicksThenChangesButAProgramsDoesNot) {
  auto* combo = Place<TComboBox>("CbOperator");
  combo->Items().SetCommaText("=,>=,<=,like");
  combo->SetStyle(TComboBoxStyle::csDropDownList);
  form->Show();
  // The trace starts after Show, so events of showing the window are not in it.
  TEventTrace trace(app);
  combo->SetItemIndex(0);
  EXPECT_EQ(combo->Text(), "=");
  // Setting the index from code updates the text but raises no event at all.
  EXPECT_TRUE(trace.Events().empty());
  driver.SelectItem(*combo, "like");
  EXPECT_EQ(combo->ItemIndex(), 3);
  EXPECT_EQ(trace.Only({"OnClick", "OnChange"}),
            (std::vector<std::string>{"CbOperator.OnClick", "CbOperator.OnChange"}));
  // Up moves from index 3 to 2, which is "<=".
  driver.PressKey(VK_UP);
  EXPECT_EQ(combo->Text(), "<=");
  // Setting a text that is in the list selects that item, here index 1.
  combo->SetText(">=");
  EXPECT_EQ(combo->ItemIndex(), 1);
  combo->SetText("unknown");  // a list style shows only its items
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(combo->Text(), "");
}

TEST_F(ControlsTest, ComboSelectionFollowsItemChanges) {
  auto* combo = Place<TComboBox>("cbo01");
  combo->Items().SetCommaText("a,b,c");
  combo->SetItemIndex(1);
  // The selection belongs to the item, not the position: "b" moves from 1 to 2.
  combo->Items().Insert(0, "z");
  EXPECT_EQ(combo->ItemIndex(), 2);
  // This deletes the selected "b" itself. The selection is cleared and does not pass to a
  // neighbour.
  combo->Items().Delete(2);
  EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(ControlsTest, MultiSelectListWithControlAndShift) {
  auto* list = Place<TListBox>("ListBox1");
  list->Items().SetCommaText("a,b,c,d,e");
  list->SetMultiSelect(true);
  form->Show();
  // The plain click selects 1 and is the anchor, the Shift click extends the range to 1..3, and
  // the Ctrl click toggles 2 off again. That leaves 1 and 3.
  driver.SelectItem(*list, 1);
  driver.SelectItem(*list, 3, ssShift);
  driver.SelectItem(*list, 2, ssCtrl);
  EXPECT_EQ(list->SelCount(), 2);
  EXPECT_TRUE(list->Selected(1));
  EXPECT_FALSE(list->Selected(2));
  EXPECT_TRUE(list->Selected(3));
  list->Items().Insert(0, "first");  // the flags move with their items
  EXPECT_TRUE(list->Selected(2));
  EXPECT_TRUE(list->Selected(4));
  // Rows are 16 high, so y = 35 falls in row 35 / 16 = 2.
  EXPECT_EQ(list->ItemAtPos({5, 16 * 2 + 3}, true), 2);
  // y = 640 lies below the last item. The flag asks for an existing item: true gives -1, false
  // gives the item count, which is the place to append at.
  EXPECT_EQ(list->ItemAtPos({5, 16 * 40}, true), -1);
  EXPECT_EQ(list->ItemAtPos({5, 16 * 40}, false), list->Items().Count());
}

TEST_F(ControlsTest, DragDropIsAcceptedOnlyWhereTheDragOverHandlerSaysSo) {
  auto* source = Place<TListBox>("ListBox1");
  auto* target = Place<TListBox>("ListBox2");
  target->Items().SetCommaText("a,b,c");
  // Accepts a drag only if it began on the target list itself, so items can be reordered but not
  // brought in from ListBox1.
  target->OnDragOver = TDragOverEvent([&](TObject*, TObject* from, int, int, TDragState,
                                          bool& accept) { accept = from == target; });
  std::vector<int> drops;
  target->OnDragDrop = TDragDropEvent([&](TObject*, TObject*, int, int y) {
    // A drop below the items must give the append position and not -1, hence false.
    drops.push_back(target->ItemAtPos({1, y}, false));
  });
  form->Show();
  // Refused by the handler, so OnDragDrop does not run and drops gets no entry.
  EXPECT_FALSE(driver.DragDrop(*source, *target, 1, 1));
  // y = 17 is in row 1. In the next drop y = 144 is past the three items, which gives 3.
  EXPECT_TRUE(driver.DragDrop(*target, *target, 1, 16 + 1));
  EXPECT_TRUE(driver.DragDrop(*target, *target, 1, 16 * 9));
  EXPECT_EQ(drops, (std::vector<int>{1, 3}));
  EXPECT_FALSE(driver.DragDrop(*target, *source, 1, 1));  // no drag-over handler: refused
}

TEST_F(ControlsTest, RadioGroupClickChoosesAndAProgramChoosesSilently) {
  auto* group = Place<TRadioGroup>("rgLogic");
  group->Items().SetCommaText("AND,OR");
  group->SetColumns(2);
  int clicks = 0;
  group->OnClick = TNotifyEvent([&](TObject*) { ++clicks; });
  group->SetItemIndex(0);
  EXPECT_EQ(clicks, 0);
  form->Show();
  // A fatal check, because the lines below dereference Buttons(1).
  ASSERT_EQ(group->ButtonCount(), 2);
  driver.Click(*group->Buttons(1));
  // The click lands on the inner button, and the group takes its index and its own OnClick from
  // it. The focus goes to the button, not to the group.
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_FALSE(group->Buttons(0)->Checked());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(driver.Focused(), group->Buttons(1));
  EXPECT_EQ(group->Buttons(1)->Parent(), group);
  EXPECT_LT(group->Buttons(0)->Left(), group->Buttons(1)->Left());  // two columns
}

TEST_F(ControlsTest, RadioGroupThatCannotBeModifiedKeepsItsChoice) {
  // Inheriting the constructors lets Place build this type with an owner like any other control.
  struct TLockedGroup : TRadioGroup {
    using TRadioGroup::TRadioGroup;
    bool CanModify() override { return false; }
  };
  auto* group = Place<TLockedGroup>("rgLocked");
  group->Items().SetCommaText("Y,N");
  // CanModify does not stop a program: this choice is taken although it returns false.
  group->SetItemIndex(0);
  form->Show();
  driver.Click(*group->Buttons(1));
  EXPECT_EQ(group->ItemIndex(), 0);
  // The buttons are checked as well as the index, since a refused click must not leave the two in
  // disagreement.
  EXPECT_TRUE(group->Buttons(0)->Checked());
}

// The length of states also sets how many clicks the test makes.
struct ToggleCase {
  bool allowGrayed;
  std::vector<TCheckBoxState> states;  // after each click
};

// Joins the window fixture with a parameter, so each case gets a fresh application and form.
class CheckBoxToggle : public ControlsTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(CheckBoxToggle, ClicksCycleTheStates) {
  auto* box = Place<TCheckBox>("ckbValue");
  box->SetAllowGrayed(GetParam().allowGrayed);
  int clicks = 0;
  box->OnClick = TNotifyEvent([&](TObject*) { ++clicks; });
  form->Show();
  std::vector<TCheckBoxState> seen;
  for (size_t i = 0; i < GetParam().states.size(); ++i) {
    driver.Click(*box);
    seen.push_back(box->State());
  }
  EXPECT_EQ(seen, GetParam().states);
  // One OnClick for each click, whichever state it leads to.
  EXPECT_EQ(clicks, static_cast<int>(seen.size()));
}

// Each list ends at cbUnchecked, where a new box starts, so it covers one full cycle. With
// allowGrayed the grey state comes first, before checked.
INSTANTIATE_TEST_SUITE_P(
    States, CheckBoxToggle,
    ::testing::Values(ToggleCase{false, {TCheckBoxState::cbChecked, TCheckBoxState::cbUnchecked}},
                      ToggleCase{true,
                                 {TCheckBoxState::cbGrayed, TCheckBoxState::cbChecked,
                                  TCheckBoxState::cbUnchecked}}));

TEST_F(ControlsTest, CheckingARadioButtonUnchecksItsNeighboursAndMakesItTheTabStop) {
  auto* one = Place<TRadioButton>("rbOne");
  auto* two = Place<TRadioButton>("rbTwo");
  // Both buttons share the form as parent, which is what makes them neighbours.
  one->SetChecked(true);
  EXPECT_TRUE(one->TabStop());
  two->SetChecked(true);
  EXPECT_FALSE(one->Checked());
  // The tab stop follows the check, so Tab enters the group at the chosen button.
  EXPECT_FALSE(one->TabStop());
  EXPECT_TRUE(two->TabStop());
}

TEST_F(ControlsTest, PageControlTabsCountVisibleTabsOnly) {
  auto* pages = Place<TPageControl>("pgHead");
  std::vector<TTabSheet*> sheets;
  for (const char* name : {"tbsHead1", "tbsHead2", "tbsBrowse"}) {
    auto* sheet = new TTabSheet(form.get());
    sheet->SetName(name);
    sheet->SetCaption(name);
    sheet->SetPageControl(pages);
    sheets.push_back(sheet);
  }
  EXPECT_EQ(pages->ActivePage(), sheets[0]);  // the first page shows at once
  // Hiding a tab renumbers the tabs after it: tbsBrowse goes from tab 2 to 1 while its page index
  // stays 2. PageOfTab is the inverse of TabIndex, and a hidden page has tab -1.
  sheets[1]->SetTabVisible(false);
  EXPECT_EQ(sheets[2]->TabIndex(), 1);
  EXPECT_EQ(pages->PageOfTab(1), sheets[2]);
  EXPECT_EQ(sheets[1]->TabIndex(), -1);
  // A page inserted before the last keeps the last page last.
  auto* extra = new TTabSheet(form.get());
  extra->SetName("tbsHead3");
  extra->SetPageControl(pages);
  // The new sheet was appended and is already counted, so PageCount is 4 and the index is 2. That
  // moves it in front of tbsBrowse, which becomes page 3.
  extra->SetPageIndex(pages->PageCount() - 2);
  EXPECT_EQ(pages->Pages(pages->PageCount() - 1), sheets[2]);
  EXPECT_EQ(extra->PageIndex(), 2);
  // Drawing the tabs draws the captions of the visible pages.
  pages->SetTabWidth(80);
  // The canvas records its drawing operations; the TextRect ones carry the captions in drawing
  // order.
  const auto& ops = pages->PaintTabs().Operations();
  std::vector<std::string> captions;
  for (const TDrawOp& op : ops)
    if (op.kind == TDrawOp::Kind::TextRect) captions.push_back(op.text);
  // The hidden tbsHead2 is missing, and the empty string belongs to the added sheet, which got a
  // name but no caption.
  EXPECT_EQ(captions, (std::vector<std::string>{"tbsHead1", "", "tbsBrowse"}));
  pages->SetActivePage(sheets[2]);
  // Tab 2 although it is page 3, because the hidden page before it has no tab.
  EXPECT_EQ(pages->TabIndex(), 2);
}

TEST_F(ControlsTest, StatusPanelsAndWhatTheWidgetSetIsTold) {
  auto* bar = Place<TStatusBar>("Status");
  bar->Panels().Add(40, "浏览");
  bar->Panels().Add(400);
  form->Show();
  // Drops the calls made while the window was created, so the count below covers the text change
  // alone.
  widgets.ClearCalls();
  bar->Panels().Items(0)->SetText("更改");
  EXPECT_EQ(driver.StatusText(*bar, 0), "更改");
  // A change to a single panel is passed on as one SetPanels call for the bar.
  EXPECT_EQ(widgets.CountCalls("SetPanels", "Status"), 1);
  EXPECT_EQ(bar->Align(), TAlign::alBottom);
  // The bar was given no alignment or position: alBottom is its default and places it.
  EXPECT_EQ(bar->Top(), form->ClientHeight() - bar->Height());
}

TEST_F(ControlsTest, ToolButtonsLineUpAndCheckButtonsStayDown) {
  auto* bar = Place<TToolBar>("ToolBar1");
  bar->SetButtonWidth(25);
  bar->SetButtonHeight(25);
  auto* add = Place<TToolButton>("btnAdd", bar);
  auto* sep = Place<TToolButton>("ToolButton1", bar);
  sep->SetStyle(TToolButtonStyle::tbsSeparator);
  sep->SetWidth(8);
  auto* redact = Place<TToolButton>("btnRedact", bar);
  redact->SetStyle(TToolButtonStyle::tbsCheck);
  EXPECT_EQ(add->Left(), 0);
  EXPECT_EQ(sep->Left(), 25);
  // Buttons stand side by side: 25 for the first and 8 for the separator give 33.
  EXPECT_EQ(redact->Left(), 33);
  add->SetVisible(false);
  // A hidden button takes no room, so 33 - 25 = 8.
  EXPECT_EQ(redact->Left(), 8);
  form->Show();
  driver.Click(*redact);
  EXPECT_TRUE(redact->Down());
  driver.Click(*redact);
  EXPECT_FALSE(redact->Down());
  // TryClick reports false for a button that cannot be clicked, here a hidden one.
  EXPECT_FALSE(driver.TryClick(*add));
}

TEST_F(ControlsTest, DropDownToolButtonShowsItsMenu) {
  auto* bar = Place<TToolBar>("ToolBar1");
  auto* flow = Place<TToolButton>("btnFlow", bar);
  flow->SetStyle(TToolButtonStyle::tbsDropDown);
  auto* menu = new TPopupMenu(form.get());
  menu->SetName("DropDownPopupMenu");
  flow->SetDropdownMenu(menu);
  form->Show();
  driver.ClickDropDown(*flow);
  EXPECT_TRUE(menu->PoppedUp());
  // The menu records the button that opened it, so an item's handler can tell where it came from.
  EXPECT_EQ(menu->PopupComponent(), flow);
  // The button must let go of a menu that is destroyed, or it would keep a dangling pointer.
  menu->Free();
  EXPECT_EQ(flow->DropdownMenu(), nullptr);
}

struct ShortCutCase {
  const char* text;
  TShortCut shortcut;
};

class ShortCutText : public ::testing::TestWithParam<ShortCutCase> {};

// Checks both directions, so a case must use the spelling and modifier order that ShortCutToText
// writes, such as "Shift+Ctrl+Del".
TEST_P(ShortCutText, ReadsAndWritesTheSameText) {
  EXPECT_EQ(TextToShortCut(GetParam().text), GetParam().shortcut);
  EXPECT_EQ(ShortCutToText(GetParam().shortcut), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ShortCutText,
    ::testing::Values(ShortCutCase{"F5", VK_F5}, ShortCutCase{"Ctrl+H", TShortCut('H' | scCtrl)},
                      ShortCutCase{"Ctrl+F1", TShortCut(VK_F1 | scCtrl)},
                      ShortCutCase{"Shift+Ctrl+Del", TShortCut(VK_DELETE | scCtrl | scShift)},
                      ShortCutCase{"F12", VK_F12}));

TEST_F(ControlsTest, MenuItemUnderADisabledParentCannotBeChosen) {
  auto* menu = new TMainMenu(form.get());
  auto* parent = new TMenuItem(form.get());
  auto* item = new TMenuItem(form.get());
  PlaceIn(*parent, *menu);
  PlaceIn(*item, *parent);
  item->SetShortCut(TextToShortCut("Ctrl+S"));
  item->SetAutoCheck(true);
  int clicks = 0;
  item->OnClick = TNotifyEvent([&](TObject*) { ++clicks; });
  form->SetMenu(menu);
  form->Show();
  // The shortcut acts like a click: it runs OnClick once and, through auto-check, ticks the item.
  driver.PressKey('S', ssCtrl);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(item->Checked());
  // The item itself stays enabled. The disabled parent is enough to block both the shortcut and
  // the click, so the count stays at 1.
  parent->SetEnabled(false);
  driver.PressKey('S', ssCtrl);
  EXPECT_FALSE(driver.TryClick(*item));
  EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, StringGridCellsSizesAndACellTheSelectHandlerRefuses) {
  auto* grid = Place<TStringGrid>("StringGrid1");
  grid->SetColCount(11);
  grid->SetRowCount(2);
  grid->SetColWidths(0, 42);
  grid->SetCells(1, 0, "关号");
  grid->SetCells(1, 1, "1");
  // Adding rows keeps the cells already filled, and new cells read as empty.
  grid->SetRowCount(4);
  EXPECT_EQ(grid->Cells(1, 0), "关号");
  EXPECT_EQ(grid->Cells(1, 3), "");
  // Eleven columns are numbered 0 to 10, so 11 is out of range and throws.
  EXPECT_THROW(grid->Cells(11, 0), core::EListError);
  // Column 0 is 42 wide and a grid line of 1 follows, so column 1 starts at 43.
  EXPECT_EQ(grid->CellRect(1, 0).Left, 43);
  // Refuses column 3 in any row; the tries below come once by mouse and once by key.
  grid->OnSelectCell = TSelectCellEvent([](TObject*, int col, int, bool& can) { can = col != 3; });
  form->Show();
  driver.SelectCell(*grid, 2, 2);
  EXPECT_EQ(grid->Col(), 2);
  driver.SelectCell(*grid, 3, 2);
  EXPECT_EQ(grid->Col(), 2);
  // Right from column 2 aims at the refused column 3, so the cell stays.
  driver.PressKey(VK_RIGHT);
  EXPECT_EQ(grid->Col(), 2);
  // Down keeps column 2, which is allowed, and reaches 3, the last of four rows.
  driver.PressKey(VK_DOWN);
  EXPECT_EQ(grid->Row(), 3);
  EXPECT_EQ(driver.Focused(), grid);
}

TEST_F(ControlsTest, PlainGridIsDrivenLikeADataGridButHasNoNamedColumnsOrIndicator) {
  auto* grid = Place<TStringGrid>("StringGrid1");
  form->Show();
  // The grid starts at row 1, below its one fixed row, so two rows down is row 3.
  ASSERT_TRUE(driver.MoveRows(*grid, 2));
  EXPECT_EQ(grid->Row(), 3);
  driver.MoveRows(*grid, -1);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(grid->FixedRowCount(), 1);
  EXPECT_EQ(grid->IndicatorButton(), nullptr);
  // The driver reports a misuse as a test failure, not by throwing. This macro passes only if the
  // statement causes one such failure with the given text.
  EXPECT_NONFATAL_FAILURE(driver.SelectColumn(*grid, "NAME"), "the grid has no such column");
  EXPECT_NONFATAL_FAILURE(driver.ClickIndicatorButton(*grid), "it has none");
}

TEST_F(ControlsTest, MaskedDateEditFillsItsPlacesAndRefusesToBeLeftIncomplete) {
  auto* date = Place<TMaskEdit>("edDate01");
  auto* other = Place<TEdit>("edOther");
  // A 0 is a required digit. The second field, 1, keeps the slashes in Text, and the third is the
  // character shown for an empty place.
  date->SetEditMask("!0000/00/00;1;_");
  EXPECT_EQ(date->EditText(), "____/__/__");
  form->Show();
  // The x fits no digit place and is dropped, and the caret steps over the slash by itself.
  driver.TypeInto(*date, "2024x01");
  EXPECT_EQ(date->EditText(), "2024/01/__");
  // Backspace empties the place instead of closing the gap, so the slashes stay where they are.
  driver.PressKey(VK_BACK);
  EXPECT_EQ(date->EditText(), "2024/0_/__");
  // The answer is queued beforehand because the message appears during the focus change below.
  dialogs.AnswerMessage(mrOk);
  driver.Focus(*other);  // leaving an incomplete date raises; the error is shown
  EXPECT_EQ(driver.Focused(), date);
  EXPECT_EQ(dialogs.MessageTexts().at(0),
            "Invalid input value.  Use escape key to abandon changes");
  EXPECT_EQ(date->SelStart(), 6);  // the caret waits on the first empty place
  // The 1 fills place 6, the slash at 7 is skipped, and 05 fills the day.
  driver.Type("105");
  EXPECT_EQ(date->Text(), "2024/01/05");
  driver.Focus(*other);
  EXPECT_EQ(driver.Focused(), other);
  // With 0 in the second field, Text leaves out the slashes that EditText still shows.
  date->SetEditMask("!9999/99/99;0;_");
  date->SetText("20240105");
  EXPECT_EQ(date->EditText(), "2024/01/05");
  EXPECT_EQ(date->Text(), "20240105");
}

TEST_F(ControlsTest, GaugeKeepsItsProgressInRange) {
  auto* gauge = Place<TGauge>("StatusBar");
  gauge->SetMaxValue(200);
  gauge->AddProgress(50);
  // 50 of 200 is 25 percent.
  EXPECT_EQ(gauge->PercentDone(), 25);
  gauge->SetProgress(500);
  EXPECT_EQ(gauge->Progress(), 200);
  // Lowering the maximum pulls the progress down with it, from 200 to 100.
  gauge->SetMaxValue(100);
  EXPECT_EQ(gauge->Progress(), 100);
}

TEST_F(ControlsTest, SpeedButtonsOfAGroupReleaseEachOther) {
  auto* left = Place<TSpeedButton>("SpeedButton1");
  auto* right = Place<TSpeedButton>("SpeedButton2");
  // Sharing a group index other than 0 is what makes the buttons exclusive and lets them stay
  // down.
  left->SetGroupIndex(1);
  right->SetGroupIndex(1);
  form->Show();
  driver.Click(*left);
  driver.Click(*right);
  EXPECT_FALSE(left->Down());
  EXPECT_TRUE(right->Down());
  TBitmap strip;
  strip.SetSize(36, 18);
  right->Glyph().Assign(strip);
  // Two glyphs in a strip 36 wide are 18 wide each, so the second begins at x = 18.
  right->SetNumGlyphs(2);
  right->SetEnabled(false);
  const auto& ops = right->PaintNow().Operations();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops[1].kind, TDrawOp::Kind::Draw);
  EXPECT_EQ(ops[1].source.Left, 18);  // the disabled image
}

TEST_F(ControlsTest, BitButtonKindGivesCaptionAndModalResult) {
  auto* ok = Place<TBitBtn>("BBOK");
  ok->SetKind(TBitBtnKind::bkOK);
  EXPECT_EQ(ok->Caption(), "OK");
  EXPECT_EQ(ok->ModalResult(), mrOk);
  EXPECT_TRUE(ok->Default());
  auto* cancel = Place<TBitBtn>("BBCancel");
  cancel->SetCaption("取消(&C)");
  // A caption set earlier survives the kind; on the first button, which had none set, the kind
  // supplied "OK".
  cancel->SetKind(TBitBtnKind::bkCancel);
  EXPECT_EQ(cancel->Caption(), "取消(&C)");
  EXPECT_TRUE(cancel->Cancel());
}

TEST_F(ControlsTest, LabelSizesToItsTextAndTakesItsParentsColour) {
  // Font and colour are set on the form alone; the label takes both from its parent.
  form->Font().SetHeight(-13);
  form->SetColor(clBtnFace);
  auto* label = Place<TLabel>("lbl01");
  label->SetCaption("审核&D");
  EXPECT_EQ(label->Height(), 13);
  // The & marks the shortcut letter and takes no width: 26 + 6 = 32.
  EXPECT_EQ(label->Width(), 13 * 2 + 6);  // two wide characters and one narrow
  EXPECT_EQ(label->Color(), clBtnFace);
}

TEST_F(ControlsTest, ImageListCutsAStripIntoImages) {
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  TBitmap strip;
  strip.SetSize(32, 16);
  // x = 17 lies in the second image, at 17 - 16 = 1.
  strip.SetPixel(17, 0, clRed);
  // One strip of 32 adds two images, and Add returns the index of the first.
  EXPECT_EQ(images.Add(strip), 0);
  EXPECT_EQ(images.Count(), 2);
  TBitmap second;
  ASSERT_TRUE(images.GetBitmap(1, second));
  EXPECT_EQ(second.Pixel(1, 0), clRed);
  // An index past the end gives false and does not throw.
  EXPECT_FALSE(images.GetBitmap(2, second));
}

TEST_F(ControlsTest, WidgetSetHearsOfChangesOnceAWidgetExistsAndNotOfItsOwn) {
  auto* edit = Place<TEdit>("edName");
  edit->SetText("before");
  EXPECT_EQ(widgets.CountCalls("SetText", "edName"), 0);  // no native window yet
  form->Show();
  // Kept in a variable so that it can still be looked up once the edit is gone.
  THandle handle = edit->Handle();
  EXPECT_NE(handle, 0u);
  EXPECT_NE(handle, form->Handle());
  EXPECT_EQ(app.FindControl(handle), edit);
  edit->SetText("after");
  EXPECT_EQ(widgets.LastValue("SetText", "edName"), "after");
  // This is the way in for changes that start in the toolkit. The text is updated but no SetText
  // call goes back, so the last recorded value remains "after".
  edit->IntfSetText("typed");  // the toolkit's own change is not told back
  EXPECT_EQ(widgets.LastValue("SetText", "edName"), "after");
  EXPECT_EQ(edit->Text(), "typed");
  edit->SetColor(RGB(255, 255, 175));
  EXPECT_EQ(widgets.LastValue("SetColor", "edName"), std::to_string(RGB(255, 255, 175)));
  form->Free();
  // Free has destroyed the form already, so the owner must give up its pointer or it would delete
  // the form a second time.
  form.release();
  EXPECT_EQ(app.FindControl(handle), nullptr);
}

TEST_F(ControlsTest, CursorScopeShowsTheHourglassAndRestores) {
  {
    // The cursor changes for the life of this object; the inner braces end it, so the checks below
    // see the restored one.
    TCursorScope busy;
    EXPECT_EQ(app.Screen().Cursor(), crHourGlass);
  }
  EXPECT_EQ(app.Screen().Cursor(), crDefault);
  EXPECT_EQ(widgets.LastValue("SetCursor", "Screen"), std::to_string(crDefault));
}

TEST_F(ControlsTest, HintSwitchOffAndOnIsToldToTheWidgetSet) {
  app.SetHintPause(100);
  app.SetHintHidePause(500000);
  app.SetShowHint(false);
  app.SetShowHint(true);
  // The two calls stand for the two switches of ShowHint; the pauses set before them add none.
  EXPECT_EQ(widgets.CountCalls("SetHintSettings"), 2);
  EXPECT_EQ(app.HintHidePause(), 500000);
}

struct IdentCase {
  const char* text;
  int64_t value;
};

class IntegerIdents : public ::testing::TestWithParam<IdentCase> {};

TEST_P(IntegerIdents, CharsetColourCursorOrNumber) {
  int64_t value = 0;
  ASSERT_TRUE(IdentToInteger(GetParam().text, value));
  EXPECT_EQ(value, GetParam().value);
}

// Names from separate tables and a plain number go through the same function. 255 is red because a
// colour keeps red in its lowest byte.
INSTANTIATE_TEST_SUITE_P(Names, IntegerIdents,
                         ::testing::Values(IdentCase{"GB2312_CHARSET", 134},
                                           IdentCase{"clBtnFace", clBtnFace},
                                           IdentCase{"clRed", 255},
                                           IdentCase{"crHourGlass", crHourGlass},
                                           IdentCase{"15532027", 15532027}));

TEST_F(ControlsTest, FontSizeAndHeightConvertAndHugeValuesFromSettingsStayInRange) {
  TFont font;
  font.SetSize(9);
  // Height is -size * 96 / 72: 9 gives -12. Back from -13 it is 13 * 72 / 96 = 9.75, rounded to
  // 10.
  EXPECT_EQ(font.Height(), -12);
  font.SetHeight(-13);
  EXPECT_EQ(font.Size(), 10);
  const core::PropertyInfo* size = core::FindProperty(&font, "Size");
  ASSERT_TRUE(SetPropertyText(&font, *size, "44888888"));
  // 44888888 * 96 / 72 = 59851850.67, rounded to 59851851.
  EXPECT_EQ(font.Height(), -59851851);
  EXPECT_TRUE(SetPropertyText(&font, *size, "2147483647"));
  // The exact result does not fit 32 bits, so it stops at -INT32_MAX, a value that can still be
  // negated.
  EXPECT_EQ(font.Height(), -INT32_MAX);
  // INT32_MIN has no positive counterpart in 32 bits, so the text measures have to stop at
  // INT32_MAX instead of overflowing.
  font.SetHeight(INT32_MIN);
  EXPECT_EQ(CurrentTextMetrics().TextHeight(font), INT32_MAX);
  EXPECT_EQ(CurrentTextMetrics().TextWidth(font, "中中"), INT32_MAX);
  // This number fits 64 bits but not 32, and is refused rather than cut down.
  EXPECT_FALSE(SetPropertyText(&font, *size, "6666666666666666666"));  // does not fit
}

TEST_F(ControlsTest, PropertiesByNameOnControlsIncludingTheFontPath) {
  auto* edit = Place<TEdit>("edTA006");
  EXPECT_TRUE(SetOrdinalProp(edit, "TabStop", 0));
  EXPECT_FALSE(edit->TabStop());
  // The path leads to the inner object: the target holds the font and its Charset property, not
  // the edit.
  core::PropertyTarget font = core::FindPropertyPath(edit, "Font.Charset");
  ASSERT_TRUE(font);
  EXPECT_TRUE(SetPropertyText(font.object, *font.property, "CHINESEBIG5_CHARSET"));
  EXPECT_EQ(edit->Font().Charset(), CHINESEBIG5_CHARSET);
  // Changing the font by name detaches it from the parent's, just as setting it directly would.
  EXPECT_FALSE(edit->ParentFont());
  const core::PropertyInfo* color = core::FindProperty(edit, "Color");
  ASSERT_TRUE(SetPropertyText(edit, *color, "clBtnFace"));
  EXPECT_EQ(edit->Color(), clBtnFace);
  // An unknown property name gives null, so a caller can test for it without catching anything.
  EXPECT_EQ(core::FindProperty(edit, "DataField"), nullptr);
  EXPECT_EQ(core::FindProperty(edit, "Font")->typeName, "TFont");
  auto* combo = Place<TComboBox>("cboTB031G");
  EXPECT_EQ(core::FindProperty(combo, "Style")->typeName, "TComboBoxStyle");
  EXPECT_EQ(core::FindProperty(combo, "Items")->typeName, "TStrings");
  auto* bar = Place<TStatusBar>("Status");
  EXPECT_EQ(core::FindProperty(bar, "Panels")->typeName, "TStatusPanels");
}

}  // namespace
