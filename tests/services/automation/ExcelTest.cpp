// The spreadsheet server driven through the calls the export makes; the file it writes is
// read back from the zip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Exceptions.h"
#include "services/automation/excel/ExcelApplication.h"
#include "tests/services/appserver/AppServerFixture.h"
#include "tests/services/automation/XlsxReader.h"

namespace automation::testing {
namespace {

using core::Variant;

class ExcelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = appserver::testing::ScratchFolder("excel");
    RegisterExcelClass();
    // The desktop's opener is a program that notes what it was asked to open.
    opened = folder + "/opened.txt";
    std::string opener = folder + "/opener.sh";
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << opened << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("ORM_SHELL_OPEN", opener.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ORM_SHELL_OPEN");
    std::filesystem::remove_all(folder);
  }
  // Waits for the detached opener to have written its note.
  std::string Opened() {
    for (int i = 0; i < 200 && !std::filesystem::exists(opened); ++i) usleep(10000);
    usleep(20000);
    std::ifstream in(opened);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Cells[row, column] := value, as the export writes it.
  static void SetCell(core::Dispatch& sheet, int row, int column, Variant value) {
    sheet.Put("Cells", {row, column}, std::move(value));
  }
  static core::DispatchPtr Cell(core::Dispatch& sheet, int row, int column) {
    return sheet.Get("Cells", {row, column}).AsDispatch();
  }

  std::string folder, opened;
};

TEST_F(ExcelTest, AWorkbookIsWrittenWithItsCellsTextAndNumberFormats) {
  auto app = core::CreateOleObject("Excel.Application");
  app->Put("Visible", false);
  app->Put("SheetsInNewWorkbook", 1);
  auto book = app->Get("WorkBooks").AsDispatch()->Call("Add").AsDispatch();
  auto sheet = book->Get("ActiveSheet").AsDispatch();
  sheet->Put("Name", "ORMANDX06");
  // A text cell, a float cell with the export's number format, an integer cell.
  Cell(*sheet, 1, 1)->Call("Select");
  Cell(*sheet, 1, 1)->Put("NumberFormatLocal", "@");
  SetCell(*sheet, 1, 1, "品号");
  Cell(*sheet, 2, 1)->Put("NumberFormatLocal", "@");
  SetCell(*sheet, 2, 1, "00123");
  Cell(*sheet, 2, 2)->Put("NumberFormatLocal", "#,##0.00_ ;[红色]-#,##0.00 ");
  SetCell(*sheet, 2, 2, 1234.5);
  Cell(*sheet, 2, 3)->Put("NumberFormatLocal", "0_ ");
  SetCell(*sheet, 2, 3, 42);
  Cell(*sheet, 3, 2)->Put("Value", -7.25);
  std::string file = folder + "/ORMANDX06_20250106120000.xls";
  book->Call("SaveAs", {file});
  app->Call("Quit");

  XlsxReader xlsx(file);
  ASSERT_EQ(xlsx.sheets.size(), 1u);
  EXPECT_EQ(xlsx.sheets[0].name, "ORMANDX06");
  auto& cells = xlsx.sheets[0].cells;
  EXPECT_TRUE(cells["A1"].isText);
  EXPECT_EQ(cells["A1"].value, "品号");
  EXPECT_EQ(cells["A1"].numberFormat, "@");
  EXPECT_TRUE(cells["A2"].isText);  // a code keeps its leading zeros
  EXPECT_EQ(cells["A2"].value, "00123");
  EXPECT_FALSE(cells["B2"].isText);
  EXPECT_DOUBLE_EQ(std::stod(cells["B2"].value), 1234.5);
  EXPECT_EQ(cells["B2"].numberFormat, "#,##0.00_ ;[Red]-#,##0.00 ");
  EXPECT_EQ(cells["C2"].value, "42");
  EXPECT_EQ(cells["C2"].numberFormat, "0_ ");
  EXPECT_DOUBLE_EQ(std::stod(cells["B3"].value), -7.25);
  EXPECT_EQ(cells["B3"].numberFormat, "General");
}

TEST_F(ExcelTest, VisibleOpensTheSavedWorkbookWithTheDesktopsProgram) {
  auto app = core::CreateOleObject("Excel.Application");
  auto book = app->Get("Workbooks").AsDispatch()->Call("Add").AsDispatch();
  SetCell(*book->Get("ActiveSheet").AsDispatch(), 1, 1, "x");
  std::string file = folder + "/book.xls";
  book->Call("SaveAs", {file});
  EXPECT_FALSE(std::filesystem::exists(opened));
  app->Put("Visible", true);
  EXPECT_EQ(Opened(), file + "\n");
}

TEST_F(ExcelTest, OpenRemembersATextFileAndFailuresRaise) {
  auto app = core::CreateOleObject("Excel.Application");
  auto books = app->Get("Workbooks").AsDispatch();
  EXPECT_THROW(books->Call("Open", {folder + "/missing.xls"}), core::EOleException);
  std::string text = folder + "/export.xls";
  std::ofstream(text) << "品号\t品名\nMAT00001\t电阻\n";
  app->Put("Visible", true);
  auto opened = books->Call("Open", {text}).AsDispatch();
  EXPECT_EQ(Opened(), text + "\n");
  // Its cells were never read: saving it would overwrite the file with nothing.
  EXPECT_THROW(opened->Call("SaveAs", {text}), core::EOleException);
  std::ifstream in(text);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "品号\t品名\nMAT00001\t电阻\n");
  auto book = books->Call("Add").AsDispatch();
  EXPECT_THROW(book->Call("SaveAs", {folder + "/no/such/folder/book.xls"}), core::EOleException);
  EXPECT_THROW(Cell(*book->Get("ActiveSheet").AsDispatch(), 0, 1), core::EOleException);
  // Beyond the file format's sheet: refused before the sheet grows to hold it.
  EXPECT_THROW(SetCell(*book->Get("ActiveSheet").AsDispatch(), 1048577, 1, "x"),
               core::EOleException);
  EXPECT_THROW(Cell(*book->Get("ActiveSheet").AsDispatch(), 1, 16385), core::EOleException);
}

}  // namespace
}  // namespace automation::testing
