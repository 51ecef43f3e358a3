// The forms' data grid (check-box cells with the module's pictures) and fitting its columns.
// The grid units are used without the user driver, whose grid header clashes with them.
#include <gtest/gtest.h>

#include "controls/ControlUtils.h"
#include "controls/FDBGrid.h"
#include "controls/glyphs/FormPictures.h"
#include "platform/vcl/DBClientDataSet.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/testing/ScriptedDialogs.h"

namespace controls_test {
namespace {

using vcl::TDrawOp;

// Paints a TFDBGrid over a two-row dataset and inspects the recorded drawing operations, then
// checks how FitGridColumns shares out or extends the width. SetUp nests the grid (400 wide) in a
// panel (500 wide) on a shown form and connects it to the dataset through the data source. The
// painting tests call PaintNow after each change of dataset state and tell indicator marks from
// check boxes by their horizontal position. The fitting tests set column widths first and then
// compare the columns and the panel.
class DataGridTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so the application has to stay ahead
  // of the form it owns, and the form ahead of the components it owns.
  vcl::TApplication app;
  vcl::testing::TScriptedDialogs& dialogs = vcl::testing::TScriptedDialogs::Install(app);
  vcl::TForm* form = vcl::Create<vcl::TForm>(&app);
  vcl::TPanel* panel = new vcl::TPanel(form);
  vcl::TwwClientDataSet* lines = new vcl::TwwClientDataSet(form);
  db::TDataSource* source = new db::TDataSource(form);
  TFDBGrid* grid = new TFDBGrid(form);

  void SetUp() override {
    form->SetClientWidth(600);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 500, 300);
    lines->FieldDefs().Add("TB001", db::TFieldType::String, 10);
    lines->FieldDefs().Add("TB002", db::TFieldType::String, 10);
    lines->FieldDefs().Add("TB029", db::TFieldType::String, 1);
    // Makes the TB029 cells check boxes, with Y as the checked and N as the unchecked value.
    lines->ControlType().Add("TB029;CheckBox;Y;N");
    lines->CreateDataSet();
    for (const char* done : {"Y", "N"}) {
      lines->Append();
      lines->FieldByName("TB001")->SetAsString("L1");
      lines->FieldByName("TB029")->SetAsString(done);
      lines->Post();
    }
    // The appends leave the cursor on the second row; the indicator test expects the first row to
    // be current.
    lines->First();
    source->SetDataSet(lines);
    grid->SetParent(panel);
    grid->SetBounds(0, 0, 400, 200);
    grid->SetDataSource(source);
    form->Show();
  }
};

TEST_F(DataGridTest, CheckBoxCellsShowTheModulePicturesCentred) {
  ASSERT_EQ(grid->CheckedPicture().Width(), 19);
  ASSERT_EQ(grid->UncheckedPicture().Height(), 14);
  const int col = grid->ColCount() - 1;  // TB029
  const vcl::TCanvas& canvas = grid->PaintNow();
  std::vector<const TDrawOp*> pictures;
  // The left edge of the last column filters out the indicator's mark. The collected pointers
  // refer to the canvas's own operations, so don't paint again before they are checked.
  for (const TDrawOp& op : canvas.Operations())
    if (op.kind == TDrawOp::Kind::Draw && op.rect.Left >= grid->CellRect(col, 1).Left)
      pictures.push_back(&op);
  ASSERT_EQ(pictures.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const vcl::TRect cell = grid->CellRect(col, grid->FixedRowCount() + i);
    // The picture sits 2 right and 1 below the exact centre. In a cell 64 wide the offset is (64 -
    // 19) / 2 + 2 = 24.
    EXPECT_EQ(pictures[i]->rect.Left, cell.Left + (cell.Width() - 19) / 2 + 2);
    EXPECT_EQ(pictures[i]->rect.Top, cell.Top + (cell.Height() - 14) / 2 + 1);
    EXPECT_TRUE(pictures[i]->transparent);
  }
  // Compared by address: the grid draws its own two bitmaps. The order follows the rows, Y first
  // and N second.
  EXPECT_EQ(pictures[0]->bitmap, &grid->CheckedPicture());
  EXPECT_EQ(pictures[1]->bitmap, &grid->UncheckedPicture());
}

// Compares pixel by pixel, because the grid's mark and the one loaded by the test are separate
// bitmaps. The size check comes first so that no pixel outside b is read.
bool SamePicture(const vcl::TBitmap& a, const vcl::TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

// The indicator cell of the current row shows the mark of the dataset's state.
TEST_F(DataGridTest, IndicatorShowsThePictureOfTheCurrentRowsState) {
  struct Seen {
    int top;
    const vcl::TBitmap* picture;
  };
  // Each call paints the grid again, so the result reflects the dataset's state at that moment.
  // Everything drawn left of the first data column counts as a mark.
  auto indicatorPictures = [&] {
    std::vector<Seen> seen;
    for (const TDrawOp& op : grid->PaintNow().Operations())
      if (op.kind == TDrawOp::Kind::Draw && op.rect.Left < grid->CellRect(1, 1).Left)
        seen.push_back({op.rect.Top, op.bitmap});
    return seen;
  };
  vcl::TBitmap current, editing, inserting;
  ASSERT_TRUE(current.LoadFromResourceName(glyphs::kIndicatorCurrent));
  ASSERT_TRUE(editing.LoadFromResourceName(glyphs::kIndicatorEditing));
  ASSERT_TRUE(inserting.LoadFromResourceName(glyphs::kIndicatorInserting));
  EXPECT_FALSE(SamePicture(current, editing));
  EXPECT_FALSE(SamePicture(editing, inserting));
  const vcl::TRect firstRow = grid->CellRect(0, grid->FixedRowCount());
  auto seen = indicatorPictures();
  ASSERT_EQ(seen.size(), 1u) << "only the current row carries a mark";
  EXPECT_EQ(seen[0].top, firstRow.Top + (firstRow.Height() - glyphs::kIndicatorHeight) / 2);
  EXPECT_TRUE(SamePicture(*seen[0].picture, current));
  lines->Edit();
  seen = indicatorPictures();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(SamePicture(*seen[0].picture, editing));
  lines->Cancel();
  // Insert puts the new row before the current one, so moving to the second row first places it
  // between the two, below the first.
  lines->Next();
  lines->Insert();
  seen = indicatorPictures();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(SamePicture(*seen[0].picture, inserting));
  EXPECT_GT(seen[0].top, firstRow.Top) << "the inserted row is below the first";
  lines->Cancel();
}

TEST_F(DataGridTest, NarrowColumnsGrowToFillTheGrid) {
  ASSERT_EQ(grid->ColCount(), 4);
  grid->SetColWidth(0, 11);
  for (int col = 1; col <= 3; ++col) grid->SetColWidth(col, 64);
  FitGridColumns(grid);
  // 12 + 3 x 65 + scroll bar 17 + 2 = 226; (400 - 226) / 3 = 58 more each.
  EXPECT_EQ(grid->ColWidth(0), 11);
  for (int col = 1; col <= 3; ++col) EXPECT_EQ(grid->ColWidth(col), 64 + 58);
  EXPECT_EQ(panel->ClientWidth(), 500);
}

TEST_F(DataGridTest, WideColumnsWidenTheGridsParent) {
  grid->SetColWidth(0, 11);
  for (int col = 1; col <= 3; ++col) grid->SetColWidth(col, 200);
  FitGridColumns(grid);
  // This comes to 634, more than the panel's 500, so the panel grows while the columns keep their
  // 200.
  EXPECT_EQ(panel->ClientWidth(), 12 + 3 * 201 + 17 + 2);
  EXPECT_EQ(grid->ColWidth(1), 200);
}

TEST_F(DataGridTest, ClosedDatasetLeavesTheColumnsAlone) {
  // The same widths make the panel grow in the test above, so an unchanged 500 shows that the
  // closed dataset stopped the fitting. A null grid is accepted as well.
  for (int col = 1; col <= 3; ++col) grid->SetColWidth(col, 200);
  lines->Close();
  FitGridColumns(grid);
  FitGridColumns(nullptr);
  EXPECT_EQ(panel->ClientWidth(), 500);
}

TEST_F(DataGridTest, SelectedListIsPublished) {
  auto* selected = dynamic_cast<vcl::TStrings*>(core::GetObjectProp(grid, "Selected"));
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected, &grid->Selected());
}

}  // namespace
}  // namespace controls_test
