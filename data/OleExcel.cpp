#include "data/OleExcel.h"

#include <vector>

#include "data/SingleCD.h"
#include "forms/ShowStatusCF.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/vcl/DBClientDataSet.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/win/Paths.h"

namespace {

constexpr const char* kExcelClassName = "Excel.Application";
constexpr const char* kTextFormat = "@";
constexpr const char* kIntegerFormat = "0_ ";
constexpr const char* kRed = "[红色]";
constexpr const char* kProgressCaption = "查询结果转 Excel 文件进度";

}  // namespace

// ---- The number formats --------------------------------------------------------------------

std::string ExcelNumberFormat(TNumberType type, int decimals, const std::string& thousandSign) {
  const std::string d = decimals > 0 ? "0." + std::string(static_cast<size_t>(decimals), '0') : "0";
  const std::string n = (thousandSign.empty() ? "" : "#" + thousandSign + "##") + d;
  switch (type) {
    case TNumberType::tp_Number1: return n + "_);" + kRed + "(" + n + ")";
    case TNumberType::tp_Number2: return n + "_);(" + n + ")";
    case TNumberType::tp_Number3: return n + ";" + kRed + n;
    case TNumberType::tp_Number4: return n + "_ ";
    case TNumberType::tp_Number5: return n + "_ ;" + kRed + "-" + n + " ";
  }
  return n;
}

// ---- TOLEExcel -----------------------------------------------------------------------------

ORM_PROPERTIES(TOLEExcel, core::TComponent) {
  p.Boolean(
      "AutoCloseExcel", [](TOLEExcel& c) { return c.AutoCloseExcel; },
      [](TOLEExcel& c, bool v) { c.AutoCloseExcel = v; });
  p.Boolean(
      "ExceptRaise", [](TOLEExcel& c) { return c.ExceptRaise; },
      [](TOLEExcel& c, bool v) { c.ExceptRaise = v; });
  p.Boolean("Visible", &TOLEExcel::Visible, &TOLEExcel::SetVisible);
  p.Integer(
       "Decimals", [](TOLEExcel& c) { return static_cast<int32_t>(c.Decimals); },
       [](TOLEExcel& c, int32_t v) { c.Decimals = static_cast<uint16_t>(v); })
      .Type("Word");
  p.String(
       "DecimalSeparator", [](TOLEExcel& c) { return std::string(1, c.DecimalSeparator); },
       [](TOLEExcel& c, const std::string& v) { c.DecimalSeparator = v.empty() ? '\0' : v[0]; })
      .Type("Char");
  p.String(
      "ThousandSign", [](TOLEExcel& c) { return c.ThousandSign; },
      [](TOLEExcel& c, const std::string& v) { c.ThousandSign = v; });
  p.Enumeration<TNumberType>(
       "NumberType", {"tp_Number1", "tp_Number2", "tp_Number3", "tp_Number4", "tp_Number5"},
       [](TOLEExcel& c) { return c.NumberType; },
       [](TOLEExcel& c, TNumberType v) { c.NumberType = v; })
      .Type("TNumberType");
  p.Enumeration<TDateType>(
       "DateType",
       {"tpDate_1", "tpDate_2", "tpDate_3", "tpDate_4", "tpDate_5", "tpDate_6", "tpDate_7",
        "tpDate_8", "tpDate_9", "tpDate_10", "tpDate_11"},
       [](TOLEExcel& c) { return c.DateType; }, [](TOLEExcel& c, TDateType v) { c.DateType = v; })
      .Type("TDateType");
  p.Enumeration<TTimeType>(
       "TimeType",
       {"tp_Time1", "tp_Time2", "tp_Time3", "tp_Time4", "tp_Time5", "tp_Time6", "tp_Time7",
        "tp_Time8"},
       [](TOLEExcel& c) { return c.TimeType; }, [](TOLEExcel& c, TTimeType v) { c.TimeType = v; })
      .Type("TTimeType");
  p.Enumeration<TDateTimeType>(
       "DateTimeType", {"tp_DateTime1", "tp_DateTime2"},
       [](TOLEExcel& c) { return c.DateTimeType; },
       [](TOLEExcel& c, TDateTimeType v) { c.DateTimeType = v; })
      .Type("TDateTimeType");
  p.EventProperty("BeforeConnect", &TOLEExcel::BeforeConnect);
  p.EventProperty("AfterConnect", &TOLEExcel::AfterConnect);
  p.EventProperty("OnOpenBook", &TOLEExcel::OnOpenBook);
  p.EventProperty("OnCloseBook", &TOLEExcel::OnCloseBook);
}

TOLEExcel::TOLEExcel(core::TComponent* owner) : core::TComponent(owner) {}

TOLEExcel::~TOLEExcel() {
  try {
    ConnectExcel(false);
  } catch (const std::exception&) {
    // A program that is gone already cannot be told to quit.
  }
}

void TOLEExcel::SetVisible(bool value) {
  visible_ = value;
  if (connected_) application_.AsDispatch()->Put("Visible", value);
}

void TOLEExcel::ConnectExcel(bool active) {
  if (active) {
    application_ = core::Variant(core::CreateOleObject(kExcelClassName));
  } else if (!application_.IsEmpty()) {
    // Released before the call, so a failing Quit still leaves the component disconnected.
    core::Variant application = std::move(application_);
    application_ = workbook_ = sheet_ = core::Variant();
    connected_ = false;
    if (AutoCloseExcel) application.AsDispatch()->Call("Quit");
  }
  connected_ = !application_.IsEmpty();
}

void TOLEExcel::NewBook() {
  if (!connected_) return;
  core::Dispatch& application = *application_.AsDispatch();
  application.Put("SheetsInNewWorkbook", 1);
  workbook_ = application.Get("WorkBooks").AsDispatch()->Call("Add");
  sheet_ = workbook_.AsDispatch()->Get("ActiveSheet");
}

void TOLEExcel::OpenBook(const std::string& fileName) {
  workbook_ = application_.AsDispatch()->Get("Workbooks").AsDispatch()->Call("Open", {fileName});
  sheet_ = workbook_.AsDispatch()->Get("ActiveSheet");
}

void TOLEExcel::SaveBook(const std::string& fileName) {
  if (!workbook_.IsEmpty()) workbook_.AsDispatch()->Call("SaveAs", {fileName});
}

void TOLEExcel::SetSheetName(const std::string& name) {
  if (!sheet_.IsEmpty()) sheet_.AsDispatch()->Put("Name", name);
}

void TOLEExcel::SelectCell(int row, int col) {
  sheet_.AsDispatch()->Get("Cells", {row, col}).AsDispatch()->Call("Select");
}

std::string TOLEExcel::FloatFormat() const {
  return ExcelNumberFormat(NumberType, Decimals, ThousandSign);
}

void TOLEExcel::SetCellFormatted(int row, int col, bool format, const std::string& numberFormat,
                                 core::Variant value) {
  core::Dispatch& sheet = *sheet_.AsDispatch();
  if (format) {
    SelectCell(1, 1);
    sheet.Get("Cells", {row, col}).AsDispatch()->Put("NumberFormatLocal", numberFormat);
  }
  sheet.Put("Cells", {row, col}, std::move(value));
}

void TOLEExcel::SetCellText(int row, int col, bool format, const std::string& text) {
  SetCellFormatted(row, col, format, kTextFormat, core::Variant(text));
}

void TOLEExcel::SetCellInteger(int row, int col, bool format, int32_t value) {
  SetCellFormatted(row, col, format, kIntegerFormat, core::Variant(value));
}

void TOLEExcel::SetCellFloat(int row, int col, bool format, double value) {
  SetCellFormatted(row, col, format, FloatFormat(), core::Variant(value));
}

// ---- The exports ---------------------------------------------------------------------------

namespace {

// A message of the export through the owning window's converter, in its caption and font.
vcl::TModalResult ShowExportMessage(const TdmRadical& dm, const std::string& text,
                                    vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons) {
  auto* form = dynamic_cast<TKeltForm*>(dm.Owner());
  if (!form) return vcl::MessageDlg(text, type, buttons);
  return form->ShowMessageBox(core::VarToStr(form->KeltConverter->ToDisplay(text)), type, buttons);
}

void Warn(const TdmRadical& dm, const std::string& text) {
  ShowExportMessage(dm, text, vcl::TMsgDlgType::mtWarning, vcl::mbOKOnly);
}

bool AskYes(const TdmRadical& dm, const std::string& text) {
  return ShowExportMessage(dm, text, vcl::TMsgDlgType::mtConfirmation, vcl::mbYesNo) == vcl::mrYes;
}

std::string FolderFailure(const std::string& folder) { return "创建目录：" + folder + " 失败!"; }
std::string SaveFailure(const std::string& path) { return "保存为---->  " + path + " 失败!"; }

// The progress window of one export: shown over the records, closed and freed at the end.
class TExportProgress {
 public:
  explicit TExportProgress(core::TComponent* owner) : window_(vcl::Create<TfrmShowStatus>(owner)) {}
  ~TExportProgress() {
    window_->CloseProgress();
    window_->Free();
  }
  TExportProgress(const TExportProgress&) = delete;
  TExportProgress& operator=(const TExportProgress&) = delete;

  // Shows the window over the records, fetches every record and stretches the gauge over
  // those that came in addition.
  void ShowAndFetch(TdmSingle& dm, db::TDataSet* dataSet) {
    int shown = dataSet->RecordCount();
    window_->ShowProgress(kProgressCaption, 0, shown);
    dm.FetchAll(dataSet);
    if (dataSet->RecordCount() != shown)
      window_->ShowProgress(kProgressCaption, 0, dataSet->RecordCount());
  }
  void Step() { window_->StepProgress(); }

 private:
  TfrmShowStatus* window_;
};

// The dataset's controls are switched off while the export walks the records.
class TControlsOff {
 public:
  explicit TControlsOff(db::TDataSet* dataSet) : dataSet_(dataSet) { dataSet_->DisableControls(); }
  ~TControlsOff() { dataSet_->EnableControls(); }
  TControlsOff(const TControlsOff&) = delete;
  TControlsOff& operator=(const TControlsOff&) = delete;

 private:
  db::TDataSet* dataSet_;
};

bool HasRows(db::TDataSet* dataSet) { return dataSet && dataSet->Active() && !dataSet->IsEmpty(); }

// One export: the data module, the rows and the owner passed on to the combo texts.
struct TExportRun {
  TdmSingle& dm;
  db::TDataSet* dataSet;
  core::TComponent* owner;
  const std::string percentMask;  // the data module's edit mask of percentages

  std::string ComboTextOf(const db::TField& field) const {
    std::string text;
    dm.GetComboText(dataSet, owner, text, field.DisplayText(), field.FieldName());
    return text;
  }
  // A percentage is exported as it is shown ("12.50%").
  bool IsPercentField(const db::TField& field) const { return field.EditMask() == percentMask; }
};

// The decimals of every field's number class, asked once per export rather than per cell.
std::vector<int> FieldDecimals(const TExportRun& run) {
  std::vector<int> decimals;
  for (int i = 0; i < run.dataSet->FieldCount(); ++i)
    decimals.push_back(run.dm.GetFieldDecimals(run.dataSet->Fields(i)->FieldName()));
  return decimals;
}

// One record into sheet row `row`, visible fields only, each by its data type; `decimals` per
// field when the number classes give float cells their decimals, else empty.
void WriteSheetRow(TOLEExcel& excel, const TExportRun& run, int row,
                   const std::vector<int>& decimals) {
  db::TDataSet* dataSet = run.dataSet;
  int col = 0;
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    const db::TField& field = *dataSet->Fields(i);
    if (!field.Visible()) continue;
    ++col;
    switch (field.DataType()) {
      case db::TFieldType::Smallint:
      case db::TFieldType::Integer:
        excel.Decimals = 0;
        excel.SetCellInteger(row, col, true, field.AsInteger());
        break;
      case db::TFieldType::FixedChar: excel.SetCellText(row, col, true, field.DisplayText()); break;
      case db::TFieldType::String:
      case db::TFieldType::WideString:
        excel.SetCellText(row, col, true, run.ComboTextOf(field));
        break;
      case db::TFieldType::Boolean:
        excel.SetCellText(row, col, true, field.AsBoolean() ? "Y" : "N");
        break;
      case db::TFieldType::Float:
      case db::TFieldType::Currency:
      case db::TFieldType::BCD:
        if (run.IsPercentField(field)) {
          excel.SetCellText(row, col, true, field.DisplayText());
        } else if (!decimals.empty()) {
          excel.Decimals = static_cast<uint16_t>(decimals[static_cast<size_t>(i)]);
          excel.SetCellFloat(row, col, true, field.AsFloat());
        } else {
          excel.SetCellText(row, col, true, field.Text());
        }
        break;
      default: break;  // other types leave the column empty
    }
  }
}

// Labels in row 1, then one row per record from the first.
void FillSheet(TOLEExcel& excel, const TExportRun& run, bool useDecimals,
               TExportProgress& progress) {
  db::TDataSet* dataSet = run.dataSet;
  progress.ShowAndFetch(run.dm, dataSet);
  int col = 0;
  for (int i = 0; i < dataSet->FieldCount(); ++i)
    if (dataSet->Fields(i)->Visible())
      excel.SetCellText(1, ++col, true, dataSet->Fields(i)->DisplayLabel());
  const std::vector<int> decimals = useDecimals ? FieldDecimals(run) : std::vector<int>();
  TControlsOff off(dataSet);
  int row = 1;
  for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
    WriteSheetRow(excel, run, ++row, decimals);
    progress.Step();
  }
}

// The text of a field in a line, or nothing for a type the text export leaves out.
bool TextOfField(const TExportRun& run, const db::TField& field, std::string& text) {
  switch (field.DataType()) {
    case db::TFieldType::String:
    case db::TFieldType::WideString: text = run.ComboTextOf(field); return true;
    case db::TFieldType::Smallint:
    case db::TFieldType::Integer:
    case db::TFieldType::Float:
    case db::TFieldType::Currency:
    case db::TFieldType::BCD:
    case db::TFieldType::FixedChar: text = field.DisplayText(); return true;
    case db::TFieldType::Boolean: text = field.AsBoolean() ? "Y" : "N"; return true;
    default: return false;
  }
}

// Labels, then one line per record: visible fields, each followed by a tab unless it is the
// dataset's last field (hidden fields count, so a hidden last field leaves a trailing tab).
void FillLines(std::string& lines, const TExportRun& run, TExportProgress& progress) {
  db::TDataSet* dataSet = run.dataSet;
  progress.ShowAndFetch(run.dm, dataSet);
  const int last = dataSet->FieldCount() - 1;
  for (int i = 0; i <= last; ++i) {
    if (!dataSet->Fields(i)->Visible()) continue;
    lines += dataSet->Fields(i)->DisplayLabel();
    if (i != last) lines += '\t';
  }
  lines += "\r\n";
  TControlsOff off(dataSet);
  std::string text;
  for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
    for (int i = 0; i <= last; ++i) {
      const db::TField& field = *dataSet->Fields(i);
      if (!field.Visible() || !TextOfField(run, field, text)) continue;
      lines += text;
      if (i != last) lines += '\t';
    }
    lines += "\r\n";
    progress.Step();
  }
}

// Shows the saved workbook, or lets the program quit.
void OfferWorkbook(const TdmRadical& dm, TOLEExcel& excel, const std::string& path) {
  if (AskYes(dm, "转出文档: \r" + path + "\r\r" + "是否打开文档?"))
    excel.SetVisible(true);
  else
    excel.ConnectExcel(false);
}

void OfferTextFile(const TdmRadical& dm, TOLEExcel& excel, const std::string& path) {
  if (!AskYes(dm, "转出文档: \r" + path + "\r\r" +
                      "开启时若出现文本导入向导可直接点击完成钮进入! " + "\r\r" + "是否打开文档?"))
    return;
  try {
    excel.ConnectExcel(true);
    excel.SetVisible(true);
    excel.OpenBook(path);
  } catch (const std::exception&) {
    Warn(dm, "开启EXCEL失败!");
  }
}

// Quits a program that holds a workbook nobody can see any more.
void Disconnect(TOLEExcel& excel) {
  try {
    excel.ConnectExcel(false);
  } catch (const std::exception&) {
    // The program is released all the same.
  }
}

}  // namespace

std::string ExportFolder(const TdmRadical& dm) {
  return dm.Form().FormProfilePath() + "c_data\\" + (dm.Brokers ? dm.Brokers->UserID : "");
}

std::string ExportFileName(const TdmRadical& dm) {
  return (dm.Brokers ? dm.Brokers->ProgramID : "") + "_" +
         core::FormatDateTime("yyyymmddhhnnss", core::Now()) + ".xls";
}

bool ExportDataSetToExcel(TdmSingle& dm, db::TDataSet* dataSet, core::TComponent* owner,
                          bool useDecimals) {
  if (!HasRows(dataSet)) return true;
  TOLEExcel& excel = *dm.OLEExcel1;
  try {
    excel.ConnectExcel(true);
    excel.SetVisible(false);
    excel.NewBook();
    excel.SetSheetName(dm.Brokers ? dm.Brokers->ProgramID : "");
  } catch (const std::exception&) {
    Disconnect(excel);
    Warn(dm, "创建新的 EXCEL 文件");
    return true;
  }
  bool result = true;
  try {
    TExportProgress progress(owner);
    FillSheet(excel, {dm, dataSet, owner, dm.PercentFieldEditMask()}, useDecimals, progress);
  } catch (const std::exception&) {
    result = false;  // the rows written so far are saved all the same
  }
  const std::string folder = ExportFolder(dm);
  if (!win::ForceDirectories(folder)) {
    Disconnect(excel);
    Warn(dm, FolderFailure(folder));
    return result;
  }
  const std::string path = folder + "\\" + ExportFileName(dm);
  try {
    excel.SaveBook(path);
  } catch (const std::exception&) {
    Disconnect(excel);
    Warn(dm, SaveFailure(path));
    return result;
  }
  OfferWorkbook(dm, excel, path);
  return result;
}

bool ExportDataSetToText(TdmSingle& dm, db::TDataSet* dataSet, core::TComponent* owner,
                         bool /*flag*/) {
  if (!HasRows(dataSet)) return true;
  TOLEExcel& excel = *dm.OLEExcel1;
  // UTF-8 with its byte-order mark: the spreadsheet program's text import recognises it, and
  // no character of the data is lost to a narrower code page.
  std::string lines = "\xEF\xBB\xBF";
  bool result = true;
  try {
    TExportProgress progress(owner);
    FillLines(lines, {dm, dataSet, owner, dm.PercentFieldEditMask()}, progress);
  } catch (const std::exception&) {
    result = false;  // the lines made so far are written all the same
  }
  const std::string folder = ExportFolder(dm);
  if (!win::ForceDirectories(folder)) {
    Warn(dm, FolderFailure(folder));
    return false;
  }
  const std::string path = folder + "\\" + ExportFileName(dm);
  if (!win::WriteWholeFile(path, lines)) {
    Warn(dm, SaveFailure(path));
    return false;
  }
  OfferTextFile(dm, excel, path);
  return result;
}
