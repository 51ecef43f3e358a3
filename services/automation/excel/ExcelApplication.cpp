#include "services/automation/excel/ExcelApplication.h"

#include <xlsxwriter.h>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"
#include "platform/win/System.h"

namespace automation {

namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Rows and columns within the file format's sheet: 1,048,576 rows of 16,384 columns.
int Index(const core::Variant& v, const char* what, int most) {
  int value = v.AsInteger();
  if (value < 1 || value > most)
    throw core::EOleException(std::string("The ") + what + " must be from 1 to " +
                              std::to_string(most));
  return value;
}

// One cell of a sheet: its value (the default property), its number format and Select. The
// export asks for one such object per cell written, so it answers by name without registering
// its members.
class RangeObject : public core::Dispatch {
 public:
  RangeObject(std::shared_ptr<WorkbookData> book, int sheet, int row, int column)
      : book_(std::move(book)), sheet_(sheet), cell_(row, column) {}

  core::Variant Invoke(std::string_view name, core::InvokeKind kind,
                       core::Params& params) override {
    const bool put = kind == core::InvokeKind::PropertyPut;
    if (core::SameText(name, "Select") && !put) {
      Sheet().selected = cell_;
      return core::Variant(true);
    }
    if (core::SameText(name, "Value")) {
      if (!put) return Cell().value;
      Cell().value = params[0];
      return {};
    }
    if (core::SameText(name, "NumberFormatLocal") || core::SameText(name, "NumberFormat")) {
      if (put) {
        Cell().numberFormat = core::VarToStr(params[0]);
        return {};
      }
      const std::string& local = Cell().numberFormat;
      return core::Variant(core::SameText(name, "NumberFormat") ? FileNumberFormat(local) : local);
    }
    core::RaiseUnknownMember(name);
  }

 private:
  SheetData& Sheet() { return book_->sheets.at(static_cast<size_t>(sheet_)); }
  SheetCell& Cell() { return Sheet().At(cell_.first, cell_.second); }
  std::shared_ptr<WorkbookData> book_;
  int sheet_;
  std::pair<int, int> cell_;
};

class WorksheetObject : public core::DispatchObject {
 public:
  WorksheetObject(std::shared_ptr<WorkbookData> book, int sheet)
      : book_(std::move(book)), sheet_(sheet) {
    AddProperty(
        "Name", [this](core::Params&) { return core::Variant(Sheet().name); },
        [this](const core::Variant& v) { Sheet().name = core::VarToStr(v); });
  }

  // Cells[row, column] reads a cell object; Cells[row, column] := value writes its value.
  core::Variant Invoke(std::string_view name, core::InvokeKind kind,
                       core::Params& params) override {
    if (!core::SameText(name, "Cells")) return DispatchObject::Invoke(name, kind, params);
    int row = Index(params[0], "row", 1048576), column = Index(params[1], "column", 16384);
    if (kind == core::InvokeKind::PropertyPut) {
      Sheet().At(row, column).value = params[2];
      return {};
    }
    return core::Variant(std::make_shared<RangeObject>(book_, sheet_, row, column));
  }

 private:
  SheetData& Sheet() { return book_->sheets.at(static_cast<size_t>(sheet_)); }
  std::shared_ptr<WorkbookData> book_;
  int sheet_;
};

class WorkbookObject : public core::DispatchObject {
 public:
  WorkbookObject(std::shared_ptr<WorkbookData> book, std::function<void()> saved)
      : book_(std::move(book)) {
    AddProperty("ActiveSheet", [this](core::Params&) {
      return core::Variant(std::make_shared<WorksheetObject>(book_, book_->activeSheet));
    });
    AddProperty("FullName", [this](core::Params&) { return core::Variant(book_->fileName); });
    AddMethod("SaveAs", [this, saved](core::Params& p) {
      std::string file = core::VarToStr(p[0]);
      if (book_->opened)
        throw core::EOleException("A workbook opened from " + book_->fileName +
                                  " cannot be saved: its cells were not read");
      WriteXlsx(*book_, win::ToNativePath(file));
      book_->fileName = file;
      saved();
      return core::Variant();
    });
  }

 private:
  std::shared_ptr<WorkbookData> book_;
};

}  // namespace

SheetCell& SheetData::At(int row, int column) {
  if (rows.size() < static_cast<size_t>(row)) rows.resize(static_cast<size_t>(row));
  std::vector<SheetCell>& cells = rows[static_cast<size_t>(row - 1)];
  if (cells.size() < static_cast<size_t>(column)) cells.resize(static_cast<size_t>(column));
  return cells[static_cast<size_t>(column - 1)];
}

std::string FileNumberFormat(const std::string& localFormat) {
  std::string format = localFormat;
  for (auto [local, file] : {std::pair{"[红色]", "[Red]"}, std::pair{"[黑色]", "[Black]"},
                             std::pair{"[蓝色]", "[Blue]"}, std::pair{"[绿色]", "[Green]"}})
    ReplaceAll(format, local, file);
  return format;
}

void WriteXlsx(const WorkbookData& book, const std::string& nativePath) {
  lxw_workbook* workbook = workbook_new(nativePath.c_str());
  if (!workbook) throw core::EOleException("Cannot create the workbook " + nativePath);
  std::map<std::string, lxw_format*> formats;
  auto format = [&](const std::string& local) -> lxw_format* {
    if (local.empty()) return nullptr;
    auto& f = formats[local];
    if (!f) {
      f = workbook_add_format(workbook);
      format_set_num_format(f, FileNumberFormat(local).c_str());
    }
    return f;
  };
  for (const SheetData& sheet : book.sheets) {
    lxw_worksheet* ws =
        workbook_add_worksheet(workbook, sheet.name.empty() ? nullptr : sheet.name.c_str());
    if (!ws) {
      workbook_close(workbook);
      throw core::EOleException("The sheet name " + sheet.name + " cannot be used");
    }
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
      for (size_t c = 0; c < sheet.rows[r].size(); ++c) {
        const SheetCell& cell = sheet.rows[r][c];
        lxw_row_t row = static_cast<lxw_row_t>(r);
        lxw_col_t col = static_cast<lxw_col_t>(c);
        const core::Variant& v = cell.value;
        if (v.IsEmptyOrNull()) {
          if (!cell.numberFormat.empty())
            worksheet_write_blank(ws, row, col, format(cell.numberFormat));
        } else if (v.Type() == core::VarType::Boolean) {
          worksheet_write_boolean(ws, row, col, v.AsBoolean(), format(cell.numberFormat));
        } else if (v.IsNumeric() && cell.numberFormat != "@") {
          worksheet_write_number(ws, row, col, v.AsDouble(), format(cell.numberFormat));
        } else {
          // A text cell keeps the text as typed, numbers in a text-formatted cell too.
          worksheet_write_string(ws, row, col, core::VarToStr(v).c_str(),
                                 format(cell.numberFormat));
        }
      }
    }
    worksheet_set_selection(ws, static_cast<lxw_row_t>(sheet.selected.first - 1),
                            static_cast<lxw_col_t>(sheet.selected.second - 1),
                            static_cast<lxw_row_t>(sheet.selected.first - 1),
                            static_cast<lxw_col_t>(sheet.selected.second - 1));
  }
  lxw_error error = workbook_close(workbook);
  if (error != LXW_NO_ERROR)
    throw core::EOleException("Cannot save " + nativePath + ": " + lxw_strerror(error));
}

ExcelApplication::ExcelApplication() {
  AddProperty(
      "Visible", [this](core::Params&) { return core::Variant(visible_); },
      [this](const core::Variant& v) {
        bool show = v.AsBoolean() && !visible_;
        visible_ = v.AsBoolean();
        if (show)
          for (const auto& book : books_) ShowBook(*book);
      });
  AddProperty(
      "SheetsInNewWorkbook",
      [this](core::Params&) { return core::Variant(static_cast<int32_t>(sheetsInNewWorkbook_)); },
      [this](const core::Variant& v) { sheetsInNewWorkbook_ = std::clamp(v.AsInteger(), 1, 255); });
  AddProperty("Workbooks", [this](core::Params&) { return core::Variant(WorkbooksObject()); });
  AddMethod("Quit", [this](core::Params&) {
    books_.clear();
    visible_ = false;
    return core::Variant();
  });
}

std::shared_ptr<WorkbookData> ExcelApplication::AddBook() {
  auto book = std::make_shared<WorkbookData>();
  for (int i = 1; i <= sheetsInNewWorkbook_; ++i)
    book->sheets.push_back({"Sheet" + std::to_string(i), {}, {1, 1}});
  books_.push_back(book);
  return book;
}

void ExcelApplication::ShowBook(const WorkbookData& book) const {
  if (!book.fileName.empty()) win::ShellExecute("open", book.fileName);
}

core::DispatchPtr ExcelApplication::WorkbooksObject() {
  // The collection and its workbooks keep the application alive while a caller holds them.
  class Workbooks : public core::DispatchObject {
   public:
    explicit Workbooks(std::shared_ptr<ExcelApplication> app) : app_(std::move(app)) {
      AddMethod("Add", [this](core::Params&) { return Wrap(app_->AddBook()); });
      // A file the export wrote (text or spreadsheet): remembered, shown when visible.
      AddMethod("Open", [this](core::Params& p) {
        std::string file = core::VarToStr(p[0]);
        if (!win::FileExists(file)) throw core::EOleException("Cannot find " + file);
        auto book = app_->AddBook();
        book->fileName = file;
        book->opened = true;
        if (app_->visible_) app_->ShowBook(*book);
        return Wrap(book);
      });
      AddProperty("Count", [this](core::Params&) {
        return core::Variant(static_cast<int32_t>(app_->books_.size()));
      });
    }

   private:
    core::Variant Wrap(std::shared_ptr<WorkbookData> book) {
      std::shared_ptr<ExcelApplication> app = app_;
      WorkbookData* data = book.get();
      return core::Variant(std::make_shared<WorkbookObject>(book, [app, data] {
        if (app->visible_) app->ShowBook(*data);
      }));
    }
    std::shared_ptr<ExcelApplication> app_;
  };
  return std::make_shared<Workbooks>(
      std::static_pointer_cast<ExcelApplication>(shared_from_this()));
}

void RegisterExcelClass() {
  core::RegisterOleClass(kExcelClass, [] { return std::make_shared<ExcelApplication>(); });
}

}  // namespace automation
