#pragma once
// "Excel.Application": the spreadsheet program's automation object as far as the export
// drives it. Workbooks live in memory (sheets of cells, each cell a value and a number
// format) until SaveAs writes the workbook as a real .xlsx file with libxlsxwriter; made
// visible, the application opens its saved or opened workbooks with the desktop's
// spreadsheet program.
//
//   app.SheetsInNewWorkbook := 1; book := app.Workbooks.Add; sheet := book.ActiveSheet;
//   sheet.Name := "ORMANDX06"; sheet.Cells[1, 1].Select;
//   sheet.Cells[2, 3].NumberFormatLocal := "#,##0.00_ "; sheet.Cells[2, 3] := 12.5;
//   book.SaveAs("D:\\Harrow\\c_data\\planner\\ORMANDX06_20250106120000.xls"); app.Quit;
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Dispatch.h"

namespace automation {

inline constexpr const char* kExcelClass = "Excel.Application";

struct SheetCell {
  core::Variant value;
  std::string numberFormat;  // as the local format language writes it; empty: General
};

struct SheetData {
  std::string name;
  // rows[row - 1][column - 1]; a cell never written holds no value and no format.
  std::vector<std::vector<SheetCell>> rows;
  std::pair<int, int> selected{1, 1};
  // The cell at (row, column), both from 1; the sheet grows to hold it.
  SheetCell& At(int row, int column);
};

struct WorkbookData {
  std::vector<SheetData> sheets;
  int activeSheet = 0;
  std::string fileName;  // Windows or native path; empty until saved or opened
  // Opened from a file: its cells were never read, so it must not be saved over anything.
  bool opened = false;
};

// Writes a workbook as an .xlsx file at a native path; raises EOleException on failure.
void WriteXlsx(const WorkbookData& book, const std::string& nativePath);

// The number format the file holds for a local one (local colour names become the file
// format's: "[红色]" is "[Red]").
std::string FileNumberFormat(const std::string& localFormat);

class ExcelApplication : public core::DispatchObject {
 public:
  ExcelApplication();
  const std::vector<std::shared_ptr<WorkbookData>>& Books() const { return books_; }

 private:
  std::shared_ptr<WorkbookData> AddBook();
  void ShowBook(const WorkbookData& book) const;
  core::DispatchPtr WorkbooksObject();

  std::vector<std::shared_ptr<WorkbookData>> books_;
  bool visible_ = false;
  int sheetsInNewWorkbook_ = 3;
};

void RegisterExcelClass();

}  // namespace automation
