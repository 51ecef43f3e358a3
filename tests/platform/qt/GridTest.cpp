// The data grid as a Qt table view: the cells on screen show the dataset's rows with the
// window's colours, and real Qt clicks and keys edit the dataset.
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QWheelEvent>

#include "platform/qt/QtGrids.h"
#include "platform/qt/QtPainting.h"
#include "tests/platform/midas/PlanServer.h"
#include "tests/platform/qt/QtFixture.h"
#include "tests/platform/vcldb/SampleWindow.h"

namespace {

using namespace vcl;
using vcldb_test::TSampleForm;

class GridTest : public QtTest {
 protected:
  GridTest() { form->Show(); }
  ~GridTest() override { form->Free(); }

  qtws::TGridView* View() { return dynamic_cast<qtws::TGridView*>(Native(*form->gdLines)); }
  // The table cell of a field on a data row.
  QModelIndex Cell(const char* field, int dataRow) {
    int gridCol = form->gdLines->ColumnIndexOf(field) + 1;  // after the indicator
    return View()->Model().IndexOf(gridCol, form->gdLines->FixedRowCount() + dataRow);
  }
  QString Text(const char* field, int dataRow) { return Cell(field, dataRow).data().toString(); }
  void ClickCell(const char* field, int dataRow) {
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      View()->visualRect(Cell(field, dataRow)).center());
  }
  void Key(Qt::Key key) { QTest::keyClick(View(), key); }
  std::string Value(const char* field) { return form->Field(field)->AsString(); }
  // Appends records up to `last` while the window is shown and goes back to the first.
  void AddLinesUpTo(int last) {
    form->cdsLines->Last();
    for (int i = 4; i <= last; ++i) {
      char code[8];
      std::snprintf(code, sizeof code, "%04d", i);
      form->AddLine(code, "Part", "P", "N", "H", "W01", "1", i);
    }
    form->cdsLines->First();
  }
  // Whether one of the rows on screen shows the current record.
  bool ShowsCurrentRecord() {
    std::string current = Value("CODE");
    for (int row = 0; row < View()->model()->rowCount(); ++row)
      if (Text("CODE", row).toStdString() == current) return true;
    return false;
  }
  QScrollBar* Bar() { return View()->RecordBar(); }
  QRect BarPart(QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(Bar());
    option.orientation = Qt::Vertical;
    option.minimum = Bar()->minimum();
    option.maximum = Bar()->maximum();
    option.sliderPosition = option.sliderValue = Bar()->value();
    option.pageStep = Bar()->pageStep();
    option.singleStep = Bar()->singleStep();
    return Bar()->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, Bar());
  }

  TSampleForm* form = Create<TSampleForm>(&app);
};

TEST_F(GridTest, TheViewShowsTheRowsColumnsAndTitlesOfTheGrid) {
  ASSERT_NE(View(), nullptr);
  EXPECT_EQ(View()->model()->rowCount(), form->gdLines->RowCount() - 1);
  EXPECT_EQ(View()->model()->columnCount(), form->gdLines->ColumnCount());
  EXPECT_EQ(View()->model()->headerData(1, Qt::Horizontal).toString(), "Item name");
  EXPECT_EQ(Text("CODE", 0), "0001");
  EXPECT_EQ(Text("NAME", 1), "Nut");
  EXPECT_EQ(Text("QTY", 2), "30");
  // The current row carries the indicator's mark.
  EXPECT_EQ(View()->model()->headerData(0, Qt::Vertical).toString(), "▶");
  for (int i = 0; i < form->gdLines->ColumnCount(); ++i)
    EXPECT_EQ(View()->columnWidth(i), form->gdLines->ColWidth(i + 1)) << i;
}

TEST_F(GridTest, CellColoursComeFromTheWindowsCallback) {
  // Record 2 is even (pale green), records 1 and 3 odd (pale yellow).
  EXPECT_EQ(Cell("NAME", 1).data(Qt::BackgroundRole).value<QColor>(),
            qtws::ToQColor(vcldb_test::kEvenRowColor));
  EXPECT_EQ(Cell("NAME", 2).data(Qt::BackgroundRole).value<QColor>(),
            qtws::ToQColor(vcldb_test::kOddRowColor));
  EXPECT_EQ(View()->model()->headerData(0, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(),
            qtws::ToQColor(vcldb_test::kKeyTitleColor));
}

TEST_F(GridTest, ClickingACellMovesTheDatasetAndTheSelectedField) {
  ClickCell("NAME", 1);
  EXPECT_EQ(form->FocusedControl(), form->gdLines);
  EXPECT_EQ(Value("CODE"), "0002");
  EXPECT_EQ(form->gdLines->SelectedField()->FieldName(), "NAME");
  EXPECT_EQ(View()->currentIndex(), Cell("NAME", 1));
  EXPECT_EQ(View()->model()->headerData(1, Qt::Vertical).toString(), "▶");
}

TEST_F(GridTest, TypedTextEditsTheCellAndMovingOnWritesTheDataset) {
  ClickCell("NAME", 1);
  QTest::keyClicks(View(), "Pin");
  EXPECT_EQ(form->cdsLines->State(), db::TDataSetState::Edit);
  EXPECT_EQ(Text("NAME", 1), "Pin");
  EXPECT_EQ(Value("NAME"), "Nut") << "the field is written when the cell is left";
  Key(Qt::Key_Tab);
  EXPECT_EQ(Value("NAME"), "Pin");
  EXPECT_EQ(View()->currentIndex(), Cell("KIND", 1));
  Key(Qt::Key_Down);
  EXPECT_EQ(form->cdsLines->State(), db::TDataSetState::Browse) << "moving on posted the row";
  EXPECT_EQ(Value("CODE"), "0003");
  EXPECT_EQ(View()->currentIndex(), Cell("KIND", 2));
  form->cdsLines->First();
  form->cdsLines->Next();
  EXPECT_EQ(Value("NAME"), "Pin");
  EXPECT_EQ(Text("NAME", 1), "Pin");
}

TEST_F(GridTest, EscapeDropsTheCellsInput) {
  ClickCell("NAME", 0);
  QTest::keyClicks(View(), "Pin");
  Key(Qt::Key_Escape);
  EXPECT_EQ(Text("NAME", 0), "Bolt");
  Key(Qt::Key_Tab);
  EXPECT_EQ(Value("NAME"), "Bolt");
}

// Typing into a column of the control-type list opens its in-cell control over the cell,
// on the view; the control takes the keys and Tab writes the field.
TEST_F(GridTest, TheInCellEditorCoversItsCellAndEditsTheField) {
  ClickCell("WAREHOUSE", 1);
  QTest::keyClicks(View(), "W0");
  QWidget* editor = widgets.WidgetOf(*form->cboWarehouseG);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->parentWidget(), View());
  TRect cell = form->gdLines->CellRect(form->gdLines->Col(), form->gdLines->Row());
  EXPECT_EQ(editor->geometry(), QRect(cell.Left, cell.Top, cell.Width(), cell.Height()));
  QTest::keyClicks(editor, "9");
  EXPECT_EQ(qobject_cast<QLineEdit*>(editor)->text(), "W09");
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(Value("WAREHOUSE"), "W09");
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(View()->currentIndex(), Cell("TAX", 1));
}

// A long dataset, appended while the window is shown: the view holds the rows on screen
// only, and paging moves through the dataset.
TEST_F(GridTest, ALongDatasetShowsOnlyTheRowsOnScreen) {
  AddLinesUpTo(2000);
  int onScreen = form->gdLines->VisibleRowCount();
  EXPECT_LT(onScreen, 20);
  EXPECT_EQ(View()->model()->rowCount(), onScreen);
  ClickCell("NAME", 0);
  Key(Qt::Key_PageDown);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(form->cdsLines->RecNo(), 1 + 2 * onScreen);
  EXPECT_EQ(View()->model()->rowCount(), onScreen);
  EXPECT_TRUE(ShowsCurrentRecord()) << Value("CODE");
  EXPECT_EQ(Bar()->value(), 2 * onScreen) << "the record bar follows the keys";
}

// The record bar shows the current record among all records, and the user's drags, clicks
// and wheel turns move the dataset there; the view still holds the rows on screen only.
TEST_F(GridTest, TheRecordBarShowsAndMovesTheDatasetsPosition) {
  AddLinesUpTo(2000);
  int onScreen = form->gdLines->VisibleRowCount();
  ASSERT_TRUE(Bar()->isVisible());
  EXPECT_EQ(Bar()->geometry().right(), View()->width() - 1);
  EXPECT_LE(View()->viewport()->geometry().right(), Bar()->geometry().left());
  EXPECT_EQ(Bar()->maximum(), 1999);
  EXPECT_EQ(Bar()->value(), 0);
  EXPECT_EQ(Bar()->pageStep(), onScreen);

  // Dragging the handle to the middle of the groove.
  QRect handle = BarPart(QStyle::SC_ScrollBarSlider);
  QRect groove = BarPart(QStyle::SC_ScrollBarGroove);
  QTest::mousePress(Bar(), Qt::LeftButton, Qt::NoModifier, handle.center());
  QTest::mouseMove(Bar(), QPoint(handle.center().x(), groove.center().y()));
  QTest::mouseRelease(Bar(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(handle.center().x(), groove.center().y()));
  int reached = form->cdsLines->RecNo();
  EXPECT_GT(reached, 700);
  EXPECT_LT(reached, 1300);
  EXPECT_EQ(Bar()->value(), reached - 1);
  EXPECT_TRUE(ShowsCurrentRecord()) << Value("CODE");
  EXPECT_EQ(View()->model()->rowCount(), onScreen);

  // A click in the groove below the handle pages down, the arrow steps back.
  handle = BarPart(QStyle::SC_ScrollBarSlider);
  QTest::mouseClick(Bar(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(handle.center().x(), handle.bottom() + 3));
  EXPECT_EQ(form->cdsLines->RecNo(), reached + onScreen);
  QTest::mouseClick(Bar(), Qt::LeftButton, Qt::NoModifier,
                    BarPart(QStyle::SC_ScrollBarSubLine).center());
  EXPECT_EQ(form->cdsLines->RecNo(), reached + onScreen - 1);
  EXPECT_TRUE(ShowsCurrentRecord()) << Value("CODE");

  // Dragging to the end reaches the last record.
  handle = BarPart(QStyle::SC_ScrollBarSlider);
  QTest::mousePress(Bar(), Qt::LeftButton, Qt::NoModifier, handle.center());
  QTest::mouseMove(Bar(), QPoint(handle.center().x(), Bar()->height() + 50));
  QTest::mouseRelease(Bar(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(handle.center().x(), Bar()->height() + 50));
  EXPECT_EQ(Value("CODE"), "2000");
  EXPECT_EQ(Bar()->value(), 1999);
  EXPECT_TRUE(ShowsCurrentRecord());
  EXPECT_EQ(View()->model()->rowCount(), onScreen);

  // The wheel over the cells turns towards the first record.
  QPoint inCells = View()->visualRect(Cell("NAME", 0)).center();
  QWheelEvent wheel(inCells, View()->viewport()->mapToGlobal(inCells), {}, {0, 120}, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(View()->viewport(), &wheel);
  EXPECT_LT(form->cdsLines->RecNo(), 2000);
  EXPECT_EQ(Bar()->value(), form->cdsLines->RecNo() - 1);
  EXPECT_TRUE(ShowsCurrentRecord());
}

// A dataset read in packets: the record bar counts the records fetched so far; dragging
// to its end stays within them, a step past the last one brings the next packet.
TEST_F(GridTest, TheRecordBarCountsTheFetchedRecordsWhileMorePacketsWait) {
  auto server = std::make_shared<midas::MemoryAppServer>();
  server->AddTable("PARTS", {{{"CODE", "string", 10}}, {"CODE"}, {}});
  for (int i = 1; i <= 40; ++i) server->TableNamed("PARTS").rows.push_back({std::to_string(i)});
  server->AddProvider("pvdParts", "PARTS", {});
  midas::testing::PlanClient::Connection connection;
  connection.SetAppServer(server);
  db::TClientDataSet parts(nullptr);
  parts.SetRemoteServer(&connection);
  parts.SetProviderName("pvdParts");
  parts.SetPacketRecords(10);
  auto* source = new db::TDataSource(form);
  source->SetDataSet(&parts);
  auto* grid = new TwwDBGrid(form);
  grid->SetParent(form);
  grid->SetBounds(0, 0, 200, 150);
  grid->SetDataSource(source);
  parts.Open();
  auto* view = dynamic_cast<qtws::TGridView*>(Native(*grid));
  ASSERT_NE(view, nullptr);
  QScrollBar* bar = view->RecordBar();
  EXPECT_EQ(bar->maximum(), 9);

  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(parts.RecNo(), 10);
  EXPECT_EQ(parts.RecordCount(), 10) << "no packet was fetched for the drag";
  EXPECT_EQ(bar->value(), 9);
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Vertical;
  QRect down =
      bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, down.center());
  EXPECT_EQ(parts.RecNo(), 11);
  EXPECT_EQ(parts.FieldByName("CODE")->AsString(), "11");
  EXPECT_EQ(bar->maximum(), 19);
  EXPECT_EQ(bar->value(), 10);
  EXPECT_EQ(view->model()->rowCount(), grid->VisibleRowCount());
  grid->Free();
}

TEST_F(GridTest, ColumnsWiderThanTheGridScrollSideways) {
  EXPECT_FALSE(View()->horizontalScrollBar()->isVisible());
  form->gdLines->SetColWidth(2, form->gdLines->Width() * 2);
  Settle();
  EXPECT_TRUE(View()->horizontalScrollBar()->isVisible());
  EXPECT_GT(View()->horizontalScrollBar()->maximum(), 0);
  form->gdLines->SetScrollBars(TScrollStyle::ssNone);
  Settle();
  EXPECT_FALSE(View()->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(Bar()->isVisible());
}

// The dialog button of the in-cell edit reaches the window's handler.
TEST_F(GridTest, TheDialogButtonOfAnEditRunsTheWindowsDialog) {
  ClickCell("WAREHOUSE", 0);
  QTest::keyClicks(View(), "W");
  QWidget* editor = widgets.WidgetOf(*form->cboWarehouseG);
  ASSERT_NE(editor, nullptr);
  auto* button = editor->findChild<QToolButton*>();
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->geometry().right(), editor->width() - 1);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(form->customDialogs, std::vector<std::string>{"cboWarehouseG"});
  form->cboWarehouseG->SetShowButton(false);
  EXPECT_FALSE(button->isVisible());
}

TEST_F(GridTest, TitleClicksReachTheWindow) {
  emit View()->horizontalHeader()->sectionClicked(1);
  EXPECT_EQ(form->titleClicks, std::vector<std::string>{"NAME"});
}

TEST_F(GridTest, ChangesOfTheDatasetReachTheView) {
  form->cdsLines->Last();
  form->cdsLines->Edit();
  form->Field("NAME")->SetAsString("Rivet");
  EXPECT_EQ(Text("NAME", 2), "Rivet");
  EXPECT_EQ(View()->model()->headerData(2, Qt::Vertical).toString(), "I");
}

}  // namespace
