// The data grid on the sample window: its columns, how it follows the dataset, the keys
// and cells a user works with, the in-cell editors of the control-type list and the
// window's painting callbacks.
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "tests/platform/vcldb/SampleWindow.h"

namespace vcldb_test {
namespace {

using vcl::TDBGridKeyOption;
using vcl::TDBGridOption;

// Works the sample window's data grid through keys, clicks and direct calls, and compares its
// cells with the dataset behind it. Two ways of counting are in use: Column() and SelectedIndex()
// count data columns from zero, while Col() and CellView() count grid columns, where 0 is the
// indicator. NAME is thus data column 1 and grid column 2, and grid row 0 holds the titles. Typed
// text waits in the cell's editor, leaving the cell writes the field, and leaving the row posts
// the record. Column order, fixed CODE column and attached editors come from the window's setup.
class GridTest : public SampleWindowTest {
 protected:
  vcl::TwwDBGrid& Grid() { return *form_->gdLines; }
  void FocusGrid() { user_.Focus(Grid()); }
  std::vector<std::string> ColumnFields() {
    std::vector<std::string> names;
    for (int i = 0; i < Grid().ColumnCount(); ++i) names.push_back(Grid().Column(i).fieldName);
    return names;
  }
  // The text the grid shows for a field on a data row.
  std::string Cell(const char* field, int dataRow) {
    // Data rows count from zero, so the title row is added: row 1 of NAME is grid row 2 and shows
    // "Nut" in the sample data.
    return Grid().CellView(Grid().ColumnIndexOfName(field), Grid().FixedRowCount() + dataRow).text;
  }
  void AllowKeys(vcl::TDBGridKeyOptions options) { Grid().SetKeyOptions(options); }
};

TEST_F(GridTest, ColumnsAreTheVisibleFieldsInFieldOrderWithTheirLabels) {
  EXPECT_EQ(ColumnFields(), (std::vector<std::string>{"CODE", "NAME", "KIND", "DONE", "LEVEL",
                                                      "WAREHOUSE", "TAX", "QTY"}));
  EXPECT_EQ(Grid().Column(0).title, "Line");
  EXPECT_EQ(Grid().Column(7).title, "Quantity");
  // Row 0 is the title row, so the same call that reads data cells also reads the field's label.
  EXPECT_EQ(Grid().CellView(Grid().ColumnIndexOfName("NAME"), 0).text, "Item name");
  EXPECT_GT(Grid().Column(1).width, Grid().Column(2).width) << "12 characters against 1";
}

// Hiding, moving and relabelling are done on the fields alone. The grid is not told, so it has to
// pick the changes up from the dataset itself.
TEST_F(GridTest, ColumnsFollowFieldChanges) {
  Field("QTY")->SetVisible(false);
  Field("NAME")->SetIndex(0);
  Field("CODE")->SetDisplayLabel("No.");
  EXPECT_EQ(ColumnFields(), (std::vector<std::string>{"NAME", "CODE", "KIND", "DONE", "LEVEL",
                                                      "WAREHOUSE", "TAX"}));
  EXPECT_EQ(Grid().Column(1).title, "No.");
}

// An entry holds field, width and title divided by tabs, and parts left out come from the field,
// as for NAME. The list chooses and orders columns but cannot bring in a hidden or unknown field,
// so four entries make two columns.
TEST_F(GridTest, SelectedListChoosesColumnsWidthsAndTitles) {
  Grid().Selected().Add("QTY\t6\tHow many");
  Grid().Selected().Add("NAME");
  Grid().Selected().Add("NOTE\t10\tHidden fields stay hidden");
  Grid().Selected().Add("MISSING\t5");
  EXPECT_EQ(ColumnFields(), (std::vector<std::string>{"QTY", "NAME"}));
  EXPECT_EQ(Grid().Column(0).title, "How many");
  EXPECT_EQ(Grid().Column(0).displayWidth, 6);
  EXPECT_EQ(Grid().Column(1).title, "Item name");
}

TEST_F(GridTest, ShowsTheRowsAroundTheCurrentRecord) {
  EXPECT_EQ(Grid().RowCount(), 1 + 3);
  EXPECT_EQ(Cell("NAME", 0), "Bolt");
  EXPECT_EQ(Cell("NAME", 2), "Washer");
  EXPECT_EQ(Cell("KIND", 1), "M") << "a plain column shows the stored text";
  EXPECT_EQ(Cell("TAX", 1), "2:Tax added") << "a mapped editor's column shows the display part";
  EXPECT_EQ(Grid().Row(), 1);
}

TEST_F(GridTest, FollowsTheDatasetCursor) {
  // Forgets the painting done while the window was set up, so the SetGrid calls counted below come
  // from the cursor move.
  WidgetSet().ClearCalls();
  form_->cdsLines->Last();
  EXPECT_EQ(Grid().Row(), 3);
  EXPECT_GT(WidgetSet().CountCalls("SetGrid", "gdLines"), 0);
  EXPECT_EQ(Grid().CellView(0, 3).indicator, vcl::TIndicatorMark::Current);
  form_->cdsLines->Edit();
  EXPECT_EQ(Grid().CellView(0, 3).indicator, vcl::TIndicatorMark::Editing);
}

TEST_F(GridTest, FieldChangesRepaintTheirCell) {
  WidgetSet().ClearCalls();
  form_->cdsLines->Edit();
  Field("NAME")->SetAsString("Pin");
  EXPECT_EQ(Cell("NAME", 0), "Pin");
  // NAME is grid column 2 and the first record is row 1, so the last cell repainted must be "2,1".
  std::string nameCell = std::to_string(Grid().ColumnIndexOfName("NAME")) + ",1";
  EXPECT_EQ(WidgetSet().LastValue("SetCell", "gdLines"), nameCell);
}

TEST_F(GridTest, ArrowKeysMoveTheDatasetAndTheSelectedColumn) {
  FocusGrid();
  user_.PressKey(vcl::VK_DOWN);
  EXPECT_EQ(Value("CODE"), "0002");
  user_.PressKey(vcl::VK_RIGHT);
  // NAME is the starting column because CODE is fixed, so one step to the right lands on KIND.
  EXPECT_EQ(Grid().SelectedField()->FieldName(), "KIND");
  user_.PressKey(vcl::VK_UP);
  EXPECT_EQ(Value("CODE"), "0001");
  user_.PressKey(vcl::VK_END, vcl::ssCtrl);
  EXPECT_EQ(Value("CODE"), "0003");
}

TEST_F(GridTest, FixedColumnsCannotBeSelected) {
  EXPECT_EQ(Grid().SelectedField()->FieldName(), "NAME");
  // Index 0 is the fixed CODE column. The request is moved to the nearest column that can be
  // selected, 1, and Left and Home stop there too.
  Grid().SetSelectedIndex(0);
  EXPECT_EQ(Grid().SelectedIndex(), 1);
  FocusGrid();
  user_.PressKey(vcl::VK_LEFT);
  EXPECT_EQ(Grid().SelectedField()->FieldName(), "NAME");
  user_.PressKey(vcl::VK_HOME);
  EXPECT_EQ(Grid().SelectedIndex(), 1);
  EXPECT_TRUE(Grid().CellView(1, 1).state & vcl::gdFixed);
}

TEST_F(GridTest, SelectedFieldCanBeSetByField) {
  Grid().SetSelectedField(Field("QTY"));
  EXPECT_EQ(Grid().SelectedIndex(), 7);
  EXPECT_EQ(Grid().Col(), 8) << "the indicator is column 0";
  Grid().SetSelectedField(Field("NOTE"));  // not shown: nothing changes
  EXPECT_EQ(Grid().SelectedIndex(), 7);
}

TEST_F(GridTest, EnterMovesToTheNextColumnAndOnToTheNextRow) {
  FocusGrid();
  // QTY is the last column, so Enter has no next one and must go on to the next record. Enter
  // moves like Tab under the window's default key options; a test that wants it to edit clears
  // them first.
  Grid().SetSelectedField(Field("QTY"));
  user_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(Value("CODE"), "0002");
  EXPECT_EQ(Grid().SelectedField()->FieldName(), "NAME") << "the first column after the fixed one";
  user_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(Grid().SelectedField()->FieldName(), "KIND");
}

TEST_F(GridTest, TabStaysOnTheLastCellWhenNoRowFollows) {
  FocusGrid();
  // Ctrl+End goes to the last record and End to its last column. Both are needed to reach the one
  // cell from which Tab has nowhere to go.
  user_.PressKey(vcl::VK_END, vcl::ssCtrl);
  user_.PressKey(vcl::VK_END);
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(Value("CODE"), "0003");
  EXPECT_EQ(Grid().SelectedField()->FieldName(), "QTY");
  user_.PressKey(vcl::VK_TAB, vcl::ssShift);
  EXPECT_EQ(Grid().SelectedField()->FieldName(), "TAX");
  user_.PressKey(vcl::VK_HOME);
  user_.PressKey(vcl::VK_TAB, vcl::ssShift);
  EXPECT_EQ(Value("CODE"), "0002") << "Shift+Tab on the first cell goes to the row above";
  EXPECT_EQ(Grid().SelectedField()->FieldName(), "QTY");
}

TEST_F(GridTest, EnterWithoutEnterToTabEditsTheCellAndEnterAgainWritesIt) {
  AllowKeys(0);
  FocusGrid();
  user_.PressKey(vcl::VK_RETURN);
  EXPECT_TRUE(Grid().EditorMode());
  // Editing by Enter starts from the stored text, so the typed "s" is added to "Bolt". Typing into
  // a cell without Enter replaces the text instead.
  EXPECT_EQ(Grid().EditText(), "Bolt");
  user_.Type("s");
  user_.PressKey(vcl::VK_RETURN);
  EXPECT_FALSE(Grid().EditorMode());
  EXPECT_EQ(Value("NAME"), "Bolts");
}

TEST_F(GridTest, TypingReplacesTheCellAndLeavingItWritesTheField) {
  FocusGrid();
  user_.Type("Pin");
  EXPECT_EQ(State(), db::TDataSetState::Edit);
  EXPECT_TRUE(Grid().EditorMode());
  // The cell already shows the editor's text while the field still holds the old value. A test
  // that read just one of them would miss a write that comes too early.
  EXPECT_EQ(Cell("NAME", 0), "Pin");
  EXPECT_EQ(Value("NAME"), "Bolt");
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(Value("NAME"), "Pin");
  EXPECT_EQ(Grid().SelectedField()->FieldName(), "KIND");
  user_.PressKey(vcl::VK_DOWN);
  EXPECT_EQ(State(), db::TDataSetState::Browse) << "moving on posted the row";
  form_->cdsLines->First();
  EXPECT_EQ(Value("NAME"), "Pin");
}

TEST_F(GridTest, EscapeDropsTheCellsInput) {
  FocusGrid();
  user_.Type("Pin");
  user_.PressKey(vcl::VK_ESCAPE);
  EXPECT_FALSE(Grid().EditorMode());
  EXPECT_EQ(Cell("NAME", 0), "Bolt");
  // Leaving the cell writes what its editor still holds, so Tab shows that Escape really threw
  // "Pin" away.
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(Value("NAME"), "Bolt");
}

TEST_F(GridTest, TypingStopsAtTheFieldSize) {
  FocusGrid();
  // Of 14 letters the first 12 are kept, up to L. The rest are ignored as they are typed, with no
  // message.
  user_.Type("ABCDEFGHIJKLMN");  // NAME holds 12
  EXPECT_EQ(Grid().EditText(), "ABCDEFGHIJKL");
}

TEST_F(GridTest, RejectedCellValueKeepsTheCellInEditing) {
  Field("NAME")->OnValidate = db::TFieldNotifyEvent([](db::TField* field) {
    if (field->AsString() == "Bad") throw core::EDatabaseError("Name not allowed");
  });
  dialogs_.AnswerMessage(vcl::mrOk);
  FocusGrid();
  user_.Type("Bad");
  // The cell is written before the cursor moves, so the refused value stops the move as well.
  // Moving first would check "Bad" against the wrong record or lose it.
  user_.PressKey(vcl::VK_DOWN);
  ASSERT_EQ(dialogs_.MessageTexts(), (std::vector<std::string>{"Name not allowed"}));
  EXPECT_TRUE(Grid().EditorMode());
  EXPECT_EQ(Grid().EditText(), "Bad");
  EXPECT_EQ(Value("CODE"), "0001") << "the row did not change";
}

TEST_F(GridTest, ReadOnlyGridAndReadOnlyColumnsRefuseTyping) {
  Grid().SetReadOnly(true);
  FocusGrid();
  user_.Type("Pin");
  EXPECT_FALSE(Grid().EditorMode());
  EXPECT_EQ(State(), db::TDataSetState::Browse);

  // The grid's lock is lifted before the field's is set, so the second refusal can come from the
  // column alone.
  Grid().SetReadOnly(false);
  Field("NAME")->SetReadOnly(true);
  EXPECT_TRUE(Grid().ColumnReadOnly(1));
  user_.Type("Pin");
  EXPECT_FALSE(Grid().EditorMode());
  EXPECT_EQ(State(), db::TDataSetState::Browse);
}

TEST_F(GridTest, CustomEditorOfTheControlTypeListEditsItsColumn) {
  // ColumnIndexOf() gives the data column that Column() expects, unlike ColumnIndexOfName(), which
  // counts the indicator.
  EXPECT_EQ(Grid().Column(Grid().ColumnIndexOf("WAREHOUSE")).editor, form_->cboWarehouseG);
  EXPECT_FALSE(form_->cboWarehouseG->Visible()) << "attached editors wait hidden";
  EXPECT_EQ(form_->cboWarehouseG->DataSource(), form_->dsLines);
  EXPECT_EQ(form_->cboWarehouseG->DataField(), "WAREHOUSE");
  FocusGrid();
  user_.TypeIntoCell(Grid(), "WAREHOUSE", "W09");
  vcl::TWinControl* editor = Grid().ActiveEditor();
  ASSERT_EQ(editor, form_->cboWarehouseG);
  EXPECT_TRUE(editor->Visible());
  // To cover the cell the editor becomes a child of the grid and takes exactly the cell's
  // rectangle. That makes its bounds comparable with CellRect().
  EXPECT_EQ(editor->Parent(), &Grid());
  EXPECT_EQ(form_->FocusedControl(), editor);
  EXPECT_EQ(form_->cboWarehouseG->Text(), "W09");
  EXPECT_EQ(editor->BoundsRect(), Grid().CellRect(Grid().Col(), Grid().Row()));

  // Tab pressed inside the editor has to do the grid's work: write the field, hide the editor,
  // give the focus back to the grid and select the next column.
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(Value("WAREHOUSE"), "W09");
  EXPECT_EQ(Grid().ActiveEditor(), nullptr);
  EXPECT_FALSE(form_->cboWarehouseG->Visible());
  EXPECT_EQ(form_->FocusedControl(), &Grid());
  EXPECT_EQ(Grid().SelectedField()->FieldName(), "TAX");
}

TEST_F(GridTest, CustomEditorButtonReachesTheWindowsHandler) {
  FocusGrid();
  user_.SelectColumn(Grid(), "WAREHOUSE");
  // The first character opens the attached editor in the cell, and its button is then pressed in
  // place.
  user_.Type("W");
  form_->cboWarehouseG->IntfButtonClick();
  EXPECT_EQ(form_->customDialogs, (std::vector<std::string>{"cboWarehouseG"}));
}

TEST_F(GridTest, ArrowsInACustomEditorMoveBetweenRows) {
  FocusGrid();
  user_.SelectColumn(Grid(), "WAREHOUSE");
  user_.Type("W07");
  // Down in the editor is handed to the grid, which writes "W07", closes the editor and moves to
  // the next record. Going back to the first record shows that the row was posted.
  user_.PressKey(vcl::VK_DOWN);
  EXPECT_EQ(Value("CODE"), "0002");
  EXPECT_EQ(Grid().ActiveEditor(), nullptr);
  form_->cdsLines->First();
  EXPECT_EQ(Value("WAREHOUSE"), "W07");
}

TEST_F(GridTest, EscapeInACustomEditorDropsItsInput) {
  FocusGrid();
  user_.SelectColumn(Grid(), "WAREHOUSE");
  user_.Type("W07");
  user_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(Grid().ActiveEditor(), nullptr);
  EXPECT_EQ(form_->FocusedControl(), &Grid());
  // CheckBrowseMode() posts a changed record, so input that had slipped through the Escape would
  // be saved here and show up instead of "W01".
  form_->cdsLines->CheckBrowseMode();
  EXPECT_EQ(Value("WAREHOUSE"), "W01");
}

TEST_F(GridTest, MappedComboEditorStoresTheValueOfTheChosenItem) {
  FocusGrid();
  user_.SelectColumn(Grid(), "TAX");
  user_.Type("2");  // a letter selects the item that starts with it
  ASSERT_EQ(Grid().ActiveEditor(), form_->cboTaxG);
  EXPECT_EQ(form_->cboTaxG->Text(), "2:Tax added");
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(Value("TAX"), "2");
  // The field holds "2" while the cell shows the whole item, the same mapping that applies to rows
  // nobody has edited.
  EXPECT_EQ(Cell("TAX", 0), "2:Tax added");
}

TEST_F(GridTest, CheckBoxCellsToggleBetweenTheirValues) {
  int doneCol = Grid().ColumnIndexOfName("DONE");
  vcl::TGridCellView view = Grid().CellView(doneCol, 1);
  EXPECT_TRUE(view.checkBox);
  EXPECT_TRUE(view.checked);
  EXPECT_FALSE(Grid().CellView(doneCol, 2).checked);
  FocusGrid();
  Grid().SetSelectedField(Field("DONE"));
  // A check box cell has no text to finish, so Space writes "N" to the field at once and no Tab is
  // needed.
  user_.Type(" ");
  EXPECT_EQ(Value("DONE"), "N");
  user_.ClickCell(Grid(), "DONE", 0);
  EXPECT_EQ(Value("DONE"), "Y");
  // The second record starts at "N", so one click both selects it and turns it to "Y".
  user_.ClickCell(Grid(), "DONE", 1);
  EXPECT_EQ(Value("CODE"), "0002") << "a click moves to the row and toggles its cell";
  EXPECT_EQ(Value("DONE"), "Y");
  EXPECT_TRUE(Grid().CellView(doneCol, 1).checked);
}

TEST_F(GridTest, TitleClicksReachTheWindowOnlyWithTitleButtons) {
  user_.ClickTitle(Grid(), "QTY");
  Grid().IntfTitleClick(0);  // the indicator's title names no field
  // With title buttons off the click on NAME leaves no entry, so the log ends with the empty name
  // from the indicator's title.
  Grid().SetTitleButtons(false);
  user_.ClickTitle(Grid(), "NAME");
  EXPECT_EQ(form_->titleClicks, (std::vector<std::string>{"QTY", ""}));
}

TEST_F(GridTest, TitleAttributesAndImagesComeFromTheWindow) {
  // Setting the name is enough: the grid asks the window for a title's colour and image when the
  // cell is viewed, so nothing has to be repainted first. An image index of -1 means none.
  form_->sortedField = "QTY";
  vcl::TGridCellView code = Grid().CellView(Grid().ColumnIndexOfName("CODE"), 0);
  vcl::TGridCellView qty = Grid().CellView(Grid().ColumnIndexOfName("QTY"), 0);
  vcl::TGridCellView name = Grid().CellView(Grid().ColumnIndexOfName("NAME"), 0);
  EXPECT_EQ(code.color, kKeyTitleColor);
  EXPECT_EQ(name.color, vcl::clBtnFace);
  EXPECT_EQ(qty.imageIndex, 1);
  EXPECT_EQ(name.imageIndex, -1);
}

TEST_F(GridTest, CellColoursFollowTheRecordNumberOfThePaintedRow) {
  int nameCol = Grid().ColumnIndexOfName("NAME");
  // Colour depends on whether the record number is even or odd, not on the grid row: record 2 sits
  // in grid row 2 here, but would keep its colour in another one.
  EXPECT_EQ(Grid().CellView(nameCol, 1 + 1).color, kEvenRowColor);  // record 2
  EXPECT_EQ(Grid().CellView(nameCol, 1 + 2).color, kOddRowColor);   // record 3
  EXPECT_EQ(Grid().CellView(nameCol, 1 + 1).fontColor, vcl::clBlack);
  form_->paintedRecordNumbers.clear();
  Grid().PaintNow();
  // The painting callback must see record 2 once for each data column. The log is cleared before
  // PaintNow() so that earlier painting is not counted.
  EXPECT_EQ(std::count(form_->paintedRecordNumbers.begin(), form_->paintedRecordNumbers.end(), 2),
            Grid().ColumnCount());
  form_->cdsLines->Append();
  EXPECT_EQ(Grid().RecordNumberOfRow(3), -1) << "a new row has no number yet";
  EXPECT_EQ(Grid().CellView(nameCol, 1 + 3).color, kOddRowColor);
  EXPECT_EQ(Grid().CellView(1, 1 + 1).color, vcl::clBtnFace) << "fixed cells are left alone";
}

TEST_F(GridTest, CurrentCellIsHighlightedWhileTheGridShowsTheSelection) {
  int nameCol = Grid().ColumnIndexOfName("NAME");
  // Taken before the grid has the focus: the cell is selected and highlighted but not marked
  // focused. Focusing the grid adds that mark.
  vcl::TGridCellView view = Grid().CellView(nameCol, 1);
  EXPECT_TRUE(view.highlight) << "always show selection";
  EXPECT_TRUE(view.state & vcl::gdSelected);
  EXPECT_FALSE(view.state & vcl::gdFocused);
  FocusGrid();
  EXPECT_TRUE(Grid().CellView(nameCol, 1).state & vcl::gdFocused);
}

TEST_F(GridTest, RowSelectionHighlightsTheWholeRowAndRefusesEditing) {
  // The option is added to those already set, so the rest of the grid's behaviour stays as the
  // window chose it.
  Grid().SetOptions(Grid().Options() | vcl::GridOption(TDBGridOption::dgRowSelect));
  FocusGrid();
  for (const char* field : {"NAME", "QTY"}) {
    vcl::TGridCellView view = Grid().CellView(Grid().ColumnIndexOfName(field), 1);
    EXPECT_TRUE(view.highlight) << field;
    EXPECT_TRUE(view.state & vcl::gdSelected) << field;
  }
  EXPECT_FALSE(Grid().CellView(Grid().ColumnIndexOfName("NAME"), 2).highlight);
  user_.Type("Pin");
  EXPECT_FALSE(Grid().EditorMode());
  EXPECT_EQ(State(), db::TDataSetState::Browse);
}

TEST_F(GridTest, DownOnTheLastRowAppendsOnlyWhenInsertingIsAllowed) {
  FocusGrid();
  user_.PressKey(vcl::VK_END, vcl::ssCtrl);
  user_.PressKey(vcl::VK_DOWN);
  EXPECT_EQ(State(), db::TDataSetState::Browse);
  EXPECT_EQ(form_->cdsLines->RecordCount(), 3);

  // With inserting allowed, Down on the last record opens a blank row as grid row 4. RecordCount()
  // stays 3 because an unposted row is not counted.
  AllowKeys(vcl::GridKeyOption(TDBGridKeyOption::dgAllowInsert));
  user_.PressKey(vcl::VK_DOWN);
  EXPECT_EQ(State(), db::TDataSetState::Insert);
  EXPECT_EQ(Grid().Row(), 4);
  user_.PressKey(vcl::VK_DOWN);
  EXPECT_EQ(form_->cdsLines->RecordCount(), 3) << "no second blank row";
  EXPECT_EQ(State(), db::TDataSetState::Insert);
  user_.PressKey(vcl::VK_UP);
  EXPECT_EQ(State(), db::TDataSetState::Browse) << "leaving the blank row drops it";
  EXPECT_EQ(form_->cdsLines->RecordCount(), 3);
  EXPECT_EQ(Value("CODE"), "0003");
}

TEST_F(GridTest, TypedNewRowIsKeptWhenMovingOn) {
  AllowKeys(vcl::GridKeyOption(TDBGridKeyOption::dgAllowInsert));
  FocusGrid();
  user_.PressKey(vcl::VK_END, vcl::ssCtrl);
  user_.PressKey(vcl::VK_DOWN);
  user_.Type("Clip");
  // Typing made the row worth keeping, so Down posts it, giving 4 records, and then opens another
  // blank one. That one is cancelled before Last(), so the cursor lands on the saved "Clip".
  user_.PressKey(vcl::VK_DOWN);
  EXPECT_EQ(form_->cdsLines->RecordCount(), 4);
  EXPECT_EQ(State(), db::TDataSetState::Insert) << "Down on the new last row starts another";
  form_->cdsLines->Cancel();
  form_->cdsLines->Last();
  EXPECT_EQ(Value("NAME"), "Clip");
}

TEST_F(GridTest, CtrlDeleteDeletesOnlyWhenDeletingIsAllowedAndConfirmed) {
  FocusGrid();
  user_.PressKey(vcl::VK_DELETE, vcl::ssCtrl);
  EXPECT_EQ(form_->cdsLines->RecordCount(), 3);
  EXPECT_TRUE(dialogs_.MessageTexts().empty());

  AllowKeys(vcl::GridKeyOption(TDBGridKeyOption::dgAllowDelete));
  // Two answers are queued and both are used up by the next two presses. The later presses must
  // not ask at all, since no answer is left for them.
  dialogs_.AnswerMessage(vcl::mrCancel).AnswerMessage(vcl::mrOk);
  user_.PressKey(vcl::VK_DELETE, vcl::ssCtrl);
  EXPECT_EQ(form_->cdsLines->RecordCount(), 3);
  user_.PressKey(vcl::VK_DELETE, vcl::ssCtrl);
  EXPECT_EQ(form_->cdsLines->RecordCount(), 2);
  EXPECT_EQ(Value("CODE"), "0002");
  EXPECT_EQ(dialogs_.MessageTexts().size(), 2u);

  form_->swallowCtrlDelete = true;  // the window's key handler sees the key first
  user_.PressKey(vcl::VK_DELETE, vcl::ssCtrl);
  EXPECT_EQ(form_->cdsLines->RecordCount(), 2);

  form_->swallowCtrlDelete = false;
  Grid().SetReadOnly(true);
  user_.PressKey(vcl::VK_DELETE, vcl::ssCtrl);
  EXPECT_EQ(form_->cdsLines->RecordCount(), 2);
}

TEST_F(GridTest, LeavingTheGridDropsABlankNewRow) {
  AllowKeys(vcl::GridKeyOption(TDBGridKeyOption::dgAllowInsert));
  FocusGrid();
  user_.PressKey(vcl::VK_INSERT);
  EXPECT_EQ(State(), db::TDataSetState::Insert);
  // The new row was not typed into, so leaving the grid cancels it; posting it would save an empty
  // record.
  user_.Focus(*form_->edName);
  EXPECT_EQ(State(), db::TDataSetState::Browse);
  EXPECT_EQ(form_->cdsLines->RecordCount(), 3);
}

TEST_F(GridTest, LeavingTheGridWritesTheCell) {
  FocusGrid();
  user_.Type("Pin");
  // Leaving the grid counts as leaving the cell. The edit that receives the focus is bound to the
  // same field and must show "Pin" already.
  user_.Focus(*form_->edName);
  EXPECT_EQ(Value("NAME"), "Pin");
  EXPECT_EQ(form_->edName->Text(), "Pin");
}

TEST_F(GridTest, FieldAskingForTheFocusSelectsItsColumn) {
  user_.Focus(*form_->edName);
  // The request starts from the field, which knows nothing of columns. The grid that shows the
  // field answers it by taking the focus and selecting QTY.
  Field("QTY")->FocusControl();
  EXPECT_EQ(form_->FocusedControl(), &Grid());
  EXPECT_EQ(Grid().SelectedField()->FieldName(), "QTY");
}

TEST_F(GridTest, IndicatorButtonSitsInTheCornerAndRaisesItsHandler) {
  EXPECT_EQ(form_->gdLinesIButton->BoundsRect(), vcl::Bounds(0, 0, 20, 18));
  EXPECT_EQ(Grid().ColWidth(0), 20) << "the indicator column is as wide as its button";
  user_.ClickIndicatorButton(Grid());
  EXPECT_EQ(form_->indicatorClicks, 1);
}

TEST_F(GridTest, TheSharedDriverMovesRowsAndTypesIntoCellsOfTheDataGrid) {
  // Going through the base class shows that helpers written for plain grids work here too,
  // although a row move now moves the dataset's cursor.
  vcl::TCustomGrid& grid = Grid();               // driven as any grid
  EXPECT_EQ(grid.ColumnIndexOfName("NAME"), 2);  // after the indicator and CODE
  EXPECT_EQ(grid.ColumnIndexOfName("NOTE"), -1) << "hidden fields have no column";
  // Moves are relative: two rows down from "0001" is "0003", and one back is "0002".
  ASSERT_TRUE(user_.MoveRows(grid, 2));
  EXPECT_EQ(Value("CODE"), "0003");
  EXPECT_EQ(grid.Row(), grid.FixedRowCount() + 2);
  user_.MoveRows(grid, -1);
  EXPECT_EQ(Value("CODE"), "0002");
  user_.TypeIntoCell(grid, "NAME", "Screw");
  user_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(Value("NAME"), "Screw");
  user_.ClickCell(grid, "QTY", 0);
  EXPECT_EQ(Value("CODE"), "0001");
  EXPECT_EQ(Grid().SelectedField()->FieldName(), "QTY");
  user_.ClickTitle(grid, "CODE");
  EXPECT_EQ(form_->titleClicks, std::vector<std::string>{"CODE"});
}

TEST_F(GridTest, ResizingAColumnChangesItsFieldsWidth) {
  int col = Grid().ColumnIndexOfName("NAME");
  // The resize call takes the grid column, 2, while Column(1) below is the same column counted
  // without the indicator. The dragged width is carried over to the field's display width.
  Grid().IntfResizeColumn(col, 100);
  EXPECT_EQ(Grid().ColWidth(col), 100);
  EXPECT_EQ(Field("NAME")->DisplayWidth(), Grid().Column(1).displayWidth);
  // Clears the resize option and keeps the others; the attempt at 40 must then leave the width at
  // 100.
  Grid().SetOptions(Grid().Options() & ~vcl::GridOption(TDBGridOption::dgColumnResize));
  Grid().IntfResizeColumn(col, 40);
  EXPECT_EQ(Grid().ColWidth(col), 100);
}

TEST_F(GridTest, ColumnWidthsCanBeSetInGridCoordinates) {
  Grid().SetColWidth(2, 90);
  EXPECT_EQ(Grid().Column(1).width, 90);
  Field("CODE")->SetDisplayLabel("Code");  // a rebuild keeps widths of unchanged columns
  EXPECT_EQ(Grid().ColWidth(2), 90);
}

TEST_F(GridTest, ClosingTheDatasetEmptiesTheGrid) {
  form_->cdsLines->Close();
  EXPECT_EQ(Grid().ColumnCount(), 0);
  // The title row remains when nothing is left to show.
  EXPECT_EQ(Grid().RowCount(), 1);
  EXPECT_EQ(Grid().SelectedField(), nullptr);
  // Creating the dataset again makes new field objects. NOTE was hidden on the old one, so it now
  // appears as the ninth column beside the usual eight.
  form_->cdsLines->CreateDataSet();
  EXPECT_EQ(Grid().ColumnCount(), 9) << "new fields: none is hidden any more";
}

TEST_F(GridTest, FreeingAnEditorLeavesItsColumnPlain) {
  form_->cboWarehouseG->Free();
  // The window's pointer would otherwise go on pointing at the freed combo.
  form_->cboWarehouseG = nullptr;
  FocusGrid();
  user_.SelectColumn(Grid(), "WAREHOUSE");
  // With its editor gone the column must fall back to plain in-cell typing: the text is in
  // EditText() and no editor control is active.
  user_.Type("W5");
  EXPECT_EQ(Grid().ActiveEditor(), nullptr);
  EXPECT_EQ(Grid().EditText(), "W5");
}

}  // namespace
}  // namespace vcldb_test

namespace vcldb_test {
namespace {

// Covers edit masks inside grid cells; the same masks are tried on a single edit in the tests of
// the data controls.
class GridMaskTest : public SampleWindowTest {
 protected:
  vcl::TwwDBGrid& Grid() { return *form_->gdLines; }
  // Reads the cell under the cursor in grid coordinates, so it shows the editor's text with blanks
  // and literals while a cell is being edited.
  std::string CurrentCell() { return Grid().CellView(Grid().Col(), Grid().Row()).text; }
};

TEST_F(GridMaskTest, InCellEditorShowsTheLiteralsAndStoresWithThemByTheFlag) {
  Field("NAME")->SetEditMask("9999/99/99;1;_");
  Field("QTY")->SetEditMask("");
  user_.Focus(Grid());
  user_.TypeIntoCell(Grid(), "NAME", "2024");
  EXPECT_EQ(CurrentCell(), "2024/__/__");
  // The x is dropped and 0, 1 and 3 fill the next places across the slash. Two backspaces then
  // take out the 3 and the 1, stepping back over the slash, and "131" completes the date.
  user_.Type("0x13");  // a letter does not fit a digit place
  EXPECT_EQ(CurrentCell(), "2024/01/3_");
  user_.Type("\b\b");
  EXPECT_EQ(CurrentCell(), "2024/0_/__");
  user_.Type("131");
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(Value("NAME"), "2024/01/31");

  Field("NAME")->SetEditMask("9999/99/99;0;_");
  // Typing starts the cell afresh, so nothing of the earlier date remains. With flag 0 the slashes
  // are left out and eight digits are stored.
  user_.TypeIntoCell(Grid(), "NAME", "20240229");
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(Value("NAME"), "20240229");
}

TEST_F(GridMaskTest, EnterEditsTheStoredTextThroughTheMaskAndTypingGoesOnAfterIt) {
  form_->cdsLines->Edit();
  // The value is posted before the mask is set, so it stands for text that was stored without one:
  // nine characters, one day digit short.
  Field("NAME")->SetAsString("2024/01/3");
  form_->cdsLines->Post();
  Field("NAME")->SetEditMask("9999/99/99;1;_");
  Grid().SetKeyOptions(0);  // Enter edits instead of moving on
  user_.Focus(Grid());
  ASSERT_EQ(Grid().SelectedField()->FieldName(), "NAME");
  user_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(CurrentCell(), "2024/01/3_");
  // Typing goes on at the first blank after the stored text. Replacing the cell, as typing without
  // Enter does, would start again at the year.
  user_.Type("1");
  EXPECT_EQ(CurrentCell(), "2024/01/31");
  user_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(Value("NAME"), "2024/01/31");
}

TEST_F(GridMaskTest, IncompleteRequiredPlacesKeepTheCellInEditing) {
  Field("NAME")->SetEditMask("0000/00/00;1;_");
  user_.Focus(Grid());
  dialogs_.AnswerMessage(vcl::mrOk);
  user_.TypeIntoCell(Grid(), "NAME", "2024");
  user_.PressKey(vcl::VK_TAB);
  EXPECT_EQ(dialogs_.MessageTexts(),
            std::vector<std::string>{"Invalid input value.  Use escape key to abandon changes"});
  EXPECT_EQ(Value("NAME"), "Bolt");
  EXPECT_TRUE(Grid().EditorMode());
  // Escape is the way out of a cell whose required places are not filled: it drops the input
  // without checking the mask, and the field keeps "Bolt".
  user_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(Value("NAME"), "Bolt");
}

}  // namespace
}  // namespace vcldb_test
