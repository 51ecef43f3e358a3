/*
 * Reads the XML text that carries a document's sign-off history and shows the rows in a modal grid
 * window that can also save them as text. Parsing is a text search that consumes its input:
 * TakeElement cuts the found element out of a working copy, so repeating a search yields the next
 * one, and an unchanged length means nothing was taken. ParseSignOffAnswer produces rows in the
 * form ShowHistory accepts and passes to ShowRows. SaveGridText derives its text columns from the
 * pixel widths ShowRows has set, so the two calculations belong together.
 */
#include "forms/FSGInfo.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "common/CommonUtils.h"
#include "platform/core/Strings.h"
#include "platform/text/CodePage.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Paths.h"
#include "platform/win/System.h"

using core::Variant;

namespace sginfo {

// An empty element returns "" just as a missing one does, but it still shortens the text, so
// callers tell the two apart by size. The opening tag must match exactly; one with attributes is
// not found.
std::string TakeElement(std::string& text, const std::string& name) {
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  size_t start = text.find(open);
  if (start == std::string::npos) return "";
  size_t content = start + open.size();
  size_t end = text.find(close, content);
  if (end == std::string::npos) return "";
  std::string value = text.substr(content, end - content);
  text.erase(start, end + close.size() - start);
  return value;
}

namespace {

// The order is that of THistoryRow from index 1 on. ReadBranches stores by position, so both must
// change together.
const char* const kRowElements[] = {"BranchNo",      "FlowRole",        "RecTime",
                                    "ApproveTime",   "ApproveRet",      "RecPersonId",
                                    "RecPersonName", "ApprovePersonId", "ApprovePersonName"};

// Works on its own copy of branch because reading uses it up. One turn takes the first remaining
// element of each name, so groups are told apart by order alone and each must carry every name: a
// missing FlowRole would be filled from the next group.
void ReadBranches(const std::string& passNo, std::string branch, std::vector<THistoryRow>& rows) {
  while (branch.find("<BranchNo>") != std::string::npos) {
    size_t before = branch.size();
    THistoryRow row;
    row[0] = passNo;
    for (size_t i = 0; i < std::size(kRowElements); ++i)
      row[i + 1] = TakeElement(branch, kRowElements[i]);
    // A cut-off BranchNo removes nothing: the rest of the element cannot be read.
    if (branch.size() == before) return;
    rows.push_back(std::move(row));
  }
}

}  // namespace

TSignOffAnswer ParseSignOffAnswer(const std::string& answer) {
  TSignOffAnswer result;
  std::string text = answer;
  std::string retVal = TakeElement(text, "RetVal");
  // ApproveInfo is cut out before RetInfo is searched, so a RetInfo nested inside it cannot be
  // taken for the status of the answer.
  std::string approveInfo = TakeElement(retVal, "ApproveInfo");
  std::string retInfo = TakeElement(retVal, "RetInfo");
  result.errNum = TakeElement(retInfo, "ErrNum");
  result.errDis = TakeElement(retInfo, "ErrDis");
  // Both error texts are already filled, so the caller can report them. A missing ErrNum reads as
  // "" and yields no rows, like an error number.
  if (result.errNum != "0") return result;
  std::string list = TakeElement(approveInfo, "PassNoInfoList");
  // Blanks or line breaks between the elements stay behind in list, which then never becomes
  // empty; the size check ends the loop in that case.
  while (!list.empty()) {
    size_t before = list.size();
    std::string pass = TakeElement(list, "PassNoInfo");
    // Without one more complete PassNoInfo the rest of the list cannot be read.
    if (list.size() == before) break;
    std::string passNo =
        pass.find("PassNo") != std::string::npos ? TakeElement(pass, "PassNo") : "";
    std::string branches = TakeElement(pass, "BranchInfoList");
    ReadBranches(passNo, TakeElement(branches, "BranchInfo"), result.rows);
  }
  return result;
}

}  // namespace sginfo

namespace {

// Title 0 heads the row number; titles 1 to 10 follow THistoryRow, each one column to the right of
// its index.
const char* const kTitles[] = {"序号",     "关号",       "支号",     "流程角色",
                               "要求时间", "签核时间",   "签核状态", "收件者编号",
                               "收件者",   "签核者编号", "签核者"};

}  // namespace

TfrmSGInfo::TfrmSGInfo(core::TComponent* owner) : TKeltForm(owner) {
  vcl::TDesigner d(this);
  d.Self()
      .Set("Caption", std::string(11, ' '))
      .Set("BorderStyle", "bsSingle")
      .Set("Position", "poScreenCenter")
      .Set("ClientWidth", 588)
      .Set("ClientHeight", 269)
      .Set("Font.Name", "宋体")
      .Set("Font.Height", 15);
  // The menu comes before N1 and the grid because both refer to it.
  d.Add(PopupMenu1, "PopupMenu1");
  d.Add(N1, "N1", PopupMenu1).Set("Caption", "存成文字档").On("OnClick", "N1Click");
  d.Add(SaveDialog1, "SaveDialog1").Set("DefaultExt", "txt");
  d.Add(Panel1, "Panel1", this).Set("Align", "alBottom").Set("Height", 53).Set("Caption", "");
  d.Add(btnOK, "btnOK", Panel1)
      .Set("Left", 256)
      .Set("Top", 14)
      .Set("Caption", "确定")
      .Set("ModalResult", vcl::mrOk)
      .Set("Default", true);
  d.Add(StringGrid1, "StringGrid1", this)
      .Set("Align", "alClient")
      .Set("ColCount", 11)
      .Set("RowCount", 2)
      .Set("FixedCols", 1)
      .Set("FixedRows", 1)
      .Set("DefaultRowHeight", 24)
      .Set("Options",
           "[goFixedVertLine,goFixedHorzLine,goVertLine,goHorzLine,goRangeSelect,goRowSizing,"
           "goColSizing]")
      .With([this](vcl::TStringGrid& g) {
        g.SetColWidths(0, 97);
        g.SetPopupMenu(PopupMenu1);
      });
  d.Handler("N1Click", &TfrmSGInfo::N1Click);
}

void TfrmSGInfo::FormCreate(core::TObject* sender) {
  TKeltForm::FormCreate(sender);
  // The owner's translator has to be in place before ConvertOnce runs.
  if (auto* form = dynamic_cast<TKeltForm*>(Owner())) SetTranslator(form->Translator());
  ConvertOnce();
}

// The column only grows, so after the last row it fits its longest text. A GbkLength of 8 needs 8
// * 11 + 20 = 108 pixels.
void TfrmSGInfo::FitColumn(int col, const std::string& text) {
  int needed = static_cast<int>(text::GbkLength(text)) * 11 + 20;
  if (needed > StringGrid1->ColWidths(col)) StringGrid1->SetColWidths(col, needed);
}

void TfrmSGInfo::ShowRows(const std::vector<sginfo::THistoryRow>& rows) {
  vcl::TStringGrid& grid = *StringGrid1;
  grid.Font().SetCharset(vcl::DEFAULT_CHARSET);
  // The title row is added to the data rows: 3 entries give 4 rows, and none gives 2.
  grid.SetRowCount(static_cast<int>(std::max<size_t>(rows.size(), 1)) + 1);
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
  grid.SetColWidths(0, 42);
  // Code page 950 is Big5; only there are the titles converted. The row values go into the cells
  // as they are.
  bool big5 = KeltConverter->SystemCodePage() == "950";
  for (int col = 0; col < 11; ++col) {
    std::string title = kTitles[col];
    if (big5) title = KeltConverter->ToDisplay(Variant(title)).AsString();
    grid.SetCells(col, 0, title);
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    int row = static_cast<int>(r) + 1;
    grid.SetCells(0, row, std::to_string(row));
    for (int col = 1; col <= 10; ++col) {
      grid.SetCells(col, row, rows[r][static_cast<size_t>(col - 1)]);
      FitColumn(col, rows[r][static_cast<size_t>(col - 1)]);
    }
  }
  // One line precedes the first column and one follows each, so 11 columns count 12 line widths.
  // The sum is right only after FitColumn has seen every row.
  int gridWidth = grid.GridLineWidth();
  for (int col = 0; col < grid.ColCount(); ++col)
    gridWidth += grid.ColWidths(col) + grid.GridLineWidth();
  // With 24-pixel rows and 3 entries this is 24 * 4 + 30 = 126, unless the screen limit is lower.
  // The 70 added below covers the 53 pixels of Panel1.
  int gridHeight = std::min(grid.RowHeights(0) * grid.RowCount() + 30,
                            vcl::Application().Screen().Height() - 170);
  SetClientHeight(gridHeight + 70);
  SetClientWidth(gridWidth + 10);
}

void TfrmSGInfo::ShowHistory(TKeltForm* owner, const std::vector<sginfo::THistoryRow>& rows) {
  auto* window = vcl::Create<TfrmSGInfo>(owner);
  try {
    window->ShowRows(rows);
    window->ShowModal();
  } catch (...) {
    // Without this the failed window would live on until its owner is destroyed.
    window->Free();
    throw;
  }
  window->Free();
}

void TfrmSGInfo::SaveGridText(const std::string& fileName) {
  std::string native = win::ToNativePath(fileName);
  // An existing file is left untouched and raises no error.
  if (std::filesystem::exists(native)) return;
  int32_t codePage = 936;
  // A failed conversion ends in 936 (GBK), whatever it left in the variable.
  if (!core::TryStrToInt(KeltConverter->SystemCodePage(), codePage)) codePage = 936;
  // Binary mode keeps the "\r\n" written below from being translated again on Windows.
  std::ofstream out(native, std::ios::binary);
  for (int row = 0; row < StringGrid1->RowCount(); ++row) {
    std::string line;
    for (int col = 0; col < StringGrid1->ColCount(); ++col) {
      // Turns the pixels of FitColumn back into characters with room to spare: 108 gives 98 / 11 =
      // 8.9, rounded to 9, plus 5 makes 14 places for a text of length 8.
      int width = static_cast<int>(std::lround((StringGrid1->ColWidths(col) - 10) / 11.0)) + 5;
      line += PadRight(StringGrid1->Cells(col, row), width);
    }
    out << text::EncodeTo(codePage, line, '?') << "\r\n";
  }
  // Flushing first brings buffered write errors into the stream state. A failed open shows up here
  // too, as the writes in between then do nothing.
  out.flush();
  if (!out) throw std::runtime_error("The file cannot be written: " + fileName);
}

void TfrmSGInfo::N1Click(core::TObject*) {
  if (!SaveDialog1->Execute()) return;
  std::string fileName = SaveDialog1->FileName();
  // Failures arrive as exceptions, from the exists test as well as from the final stream check,
  // and end in one message box.
  try {
    SaveGridText(fileName);
  } catch (const std::exception&) {
    vcl::MessageBox(this, KeltConverter->ToDisplay(Variant("文档保存失败 !")).AsString(),
                    "Information", vcl::MB_ICONERROR);
  }
  win::ShellExecute("open", fileName);
}
