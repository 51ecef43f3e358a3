// Grid views as the user meets them: a column widened in a line grid and the order the window
// gave its columns are saved to the user's view file and come back the next time the window
// opens.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/GridViews.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/DataSource.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Design.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/testing/UserDriver.h"
#include "tests/common/Installation.h"

namespace {

// A window with a line grid over its own lines, filled with two rows.
class TLinesForm : public vcl::TForm {
 public:
  explicit TLinesForm(core::TComponent* owner) : vcl::TForm(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("Caption", "计划").Set("ClientWidth", 600).Set("ClientHeight", 300);
    d.Add(cdsBody1, "cdsBody1").With([](db::TClientDataSet& lines) {
      lines.FieldDefs().Add("TB001", db::TFieldType::String, 4);
      lines.FieldDefs().Add("TB002", db::TFieldType::String, 11);
      lines.FieldDefs().Add("TB003", db::TFieldType::Float);
    });
    d.Add(dsBody1, "dsBody1");
    d.Add(gdBody1, "gdBody1", this).Set("Width", 560).Set("Height", 240);
  }

  // Opens the lines and shows them in the grid, as the window's start does.
  void Open() {
    cdsBody1->CreateDataSet();
    for (const char* number : {"0001", "0002"}) {
      cdsBody1->Append();
      cdsBody1->FieldByName("TB001")->SetAsString(number);
      cdsBody1->Post();
    }
    dsBody1->SetDataSet(cdsBody1);
    gdBody1->SetDataSource(dsBody1);
    gdBody1->SetOptions(gdBody1->Options() | vcl::GridOption(vcl::TDBGridOption::dgColumnResize));
  }

  std::vector<std::string> ColumnFields() const {
    std::vector<std::string> fields;
    for (int i = 0; i < gdBody1->ColumnCount(); ++i) fields.push_back(gdBody1->Column(i).fieldName);
    return fields;
  }

  db::TClientDataSet* cdsBody1 = nullptr;
  db::TDataSource* dsBody1 = nullptr;
  vcl::TwwDBGrid* gdBody1 = nullptr;
};

class GridViewWindow : public Installation {
 protected:
  void SetUp() override {
    Installation::SetUp();
    WriteRegistry({{"ClientPath", "D:\\App"}});
    application_ = std::make_unique<vcl::TApplication>();
  }
  void TearDown() override {
    application_.reset();
    Installation::TearDown();
  }

  core::Owned<TLinesForm> OpenWindow() {
    auto form = vcl::CreateOwned<TLinesForm>(nullptr);
    form->Open();
    form->Show();
    return form;
  }

  std::unique_ptr<vcl::TApplication> application_;
};

TEST_F(GridViewWindow, WidenedAndMovedColumnsComeBackInTheNextWindow) {
  {
    const auto form = OpenWindow();
    vcl::TwwDBGrid& grid = *form->gdBody1;
    const int firstDataCol = grid.FixedColCount() - grid.FixedCols();
    // The user drags the border of the quantity column wider ...
    grid.IntfResizeColumn(firstDataCol + grid.ColumnIndexOf("TB003"), 200);
    // ... and the window puts it first.
    form->cdsBody1->FieldByName("TB003")->SetIndex(0);
    ASSERT_EQ(form->ColumnFields(), (std::vector<std::string>{"TB003", "TB001", "TB002"}));
    SaveGridView("ORMANDX06C", form->cdsBody1, 0);
  }
  EXPECT_NE(ReadFile("D:\\App\\c_Data\\ORMANDX06C.ugs").find("[cdsBody1_0]"), std::string::npos);

  const auto form = OpenWindow();
  vcl::TwwDBGrid& grid = *form->gdBody1;
  EXPECT_EQ(form->ColumnFields(), (std::vector<std::string>{"TB001", "TB002", "TB003"}));
  LoadGridView("ORMANDX06C", form->cdsBody1, 0);
  EXPECT_EQ(form->ColumnFields(), (std::vector<std::string>{"TB003", "TB001", "TB002"}));
  // The width comes back in whole characters of the grid's font.
  const int charWidth = vcl::CurrentTextMetrics().TextWidth(grid.Font(), "0");
  EXPECT_NEAR(grid.Column(grid.ColumnIndexOf("TB003")).width, 200, charWidth);
}

}  // namespace
