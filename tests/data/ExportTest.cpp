// The spreadsheet and text exports of a query result of the demo installation: the written
// workbook read back from its file, the text file's lines, every warning and question in the
// dialogs, and the progress window as the export advances.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/BaseCD.h"
#include "data/DataSetUtils.h"
#include "data/OleExcel.h"
#include "data/SingleCD.h"
#include "forms/ShowStatusCF.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/NullWidgetSet.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/win/Paths.h"
#include "services/appserver/ServerObject.h"
#include "services/automation/excel/ExcelApplication.h"
#include "tests/common/Installation.h"
#include "tests/localisation/FakeTranslator.h"
#include "tests/services/appserver/AppServerFixture.h"
#include "tests/services/automation/XlsxReader.h"

namespace {

using core::Variant;

// The window as far as the exports ask it: its converter and caption for the messages, the
// profile folder, and the mapped combo box that shows TA003 in the grid.
class TExportWindow : public TKeltForm, public TFormServices {
  ORM_CLASS_NO_PROPERTIES(TExportWindow, TKeltForm)
 public:
  // The combo is hidden but still has to exist: it maps the stored value after the tab to the text
  // before it, so a TA003 of P reads P:采购件. The exports are expected to write that text, not the
  // stored letter.
  explicit TExportWindow(core::TComponent* owner) : TKeltForm(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("Caption", "MRP计划维护");
    d.Add(cboTA003G, "cboTA003G", this).Set("Visible", false).With([](vcl::TDBComboBox& c) {
      c.SetMapList(true);
      c.Items().Add("P:采购件\tP");
    });
  }
  // Root of the export path as the program sees it. The exports put c_data and the user's folder
  // beneath it, and SetUp maps drive D to a scratch folder, so nothing is written outside that
  // folder.
  std::string FormProfilePath() const override { return "D:\\Harrow\\"; }

  vcl::TDBComboBox* cboTA003G = nullptr;
};

// The plan query in the single-table data module; the combo texts it is asked for are noted.
class TdmExport : public TdmSingle {
  ORM_CLASS_NO_PROPERTIES(TdmExport, TdmSingle)
 public:
  explicit TdmExport(core::TComponent* owner) : TdmSingle(owner) {
    vcl::TDesigner d(this);
    d.Change(cdsMain).Set("ProviderName", "pvdMain");
  }

  // Calls the hook before the inherited method, so a hook that throws stops the row before the
  // text of that field is made. The tests filter on TA001 and so get one call for each exported
  // row.
  void GetComboText(db::TDataSet* dataSet, core::TComponent* owner, std::string& text,
                    const std::string& displayText, const std::string& fieldName) override {
    if (onComboText) onComboText(fieldName);
    TdmSingle::GetComboText(dataSet, owner, text, displayText, fieldName);
  }

  // Empty unless a test sets it; GetComboText checks for that before the call.
  std::function<void(const std::string&)> onComboText;
};

// Fixture with a window, its brokers and a data module whose main dataset holds 25 rows, on a
// fixed clock and a scratch drive D. The tests queue the dialog answers first, run an export, then
// compare the file, the messages and the program connection with the dataset. Both exports write
// to the same file name, so a test that exports twice clears the folder in between.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both classes must be registered before they are asked for: the server for ConnectServer
    // below, the spreadsheet program for the exports. TearDown unregisters them again.
    appserver::RegisterInstalledServerClass();
    automation::RegisterExcelClass();
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    drive_ = appserver::testing::ScratchFolder("drive");
    win::SetDriveFolder('D', drive_);
    std::filesystem::create_directories(drive_ + "/Harrow");
    // The desktop's opener notes what it was asked to open.
    opened_ = drive_ + "/opened.txt";
    std::string opener = drive_ + "/opener.sh";
    // The stream is a temporary and closes at the end of this statement, so the script is complete
    // before it is made executable. It appends its first argument to the notes, one line for each
    // call.
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << opened_ << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("ORM_SHELL_OPEN", opener.c_str(), 1);
    // A fixed time makes the file name predictable: noon on 6 January 2025 becomes 20250106120000.
    core::SetClock([] {
      return core::ComposeDateTime(core::EncodeDate(2025, 1, 6), core::EncodeTime(12, 0, 0, 0));
    });

    // The window is the owner of the brokers and the data module, so TearDown frees only the
    // window.
    window_ = vcl::Create<TExportWindow>(nullptr);
    brokers_ = new TBrokers(window_);
    // These values show up in the results: the program ID begins the file name and names the
    // sheet, and the user ID names the folder.
    brokers_->ProgramID = "ORMANDX06";
    brokers_->UserID = "planner";
    brokers_->CompanyID = "DEMO";
    brokers_->DataBase = "ORMDEMO";
    dm_ = vcl::Create<TdmExport>(window_);
    dm_->Brokers = brokers_;
    // If this fails, the test body is skipped but TearDown still runs; the window it frees exists
    // by now.
    ASSERT_TRUE(dm_->ConnectServer());
    // A query of 25 items: more than one packet of 20.
    OpenWithCondition(dm_->cdsMain, "MRPTA.TA002 >= 'MAT00003' and MRPTA.TA002 <= 'MAT00027'",
                      "MRPTA.TA002");
    ASSERT_TRUE(dm_->cdsMain->Active());
    db::TDataSet& rows = *dm_->cdsMain;
    // From here each changed field stands for one export rule: a label of its own, a text made by
    // an event, a hidden column, a fixed number of decimals and a value shown through a combo box.
    rows.FieldByName("TA003")->SetDisplayLabel("品号属性");
    rows.FieldByName("TA005")->SetEditMask(dm_->PercentFieldEditMask());
    dm_->BindEvent(rows.FieldByName("TA005"), "OnGetText", "PercentFieldGetText");
    // Hiding a field closes the gap: the fields after it move one sheet column to the left, which
    // is why the tests look columns up by name.
    rows.FieldByName("TA006")->SetVisible(false);
    // Two decimals for TA008 are what produce the .00 in its expected cell format.
    dm_->NumberClasses[2].Fields = "cdsMain:TA008";
    dm_->NumberClasses[2].Decimals = 2;
    dm_->cdsMain->ControlType().Add("TA003;CustomEdit;cboTA003G");
  }
  void TearDown() override {
    // Goes first, while the spreadsheet class is still registered and the drive still mapped,
    // because freeing the window also destroys the data module, which may still hold the program.
    window_->Free();
    core::SetClock({});
    unsetenv("ORM_SHELL_OPEN");
    win::SetDriveFolder('D', "");
    core::UnregisterOleClass(kAppServerClassName);
    core::UnregisterOleClass(automation::kExcelClass);
    std::filesystem::remove_all(drive_);
  }

  // A message as the window's converter shows it on a GB system: padded with six blanks.
  static std::string Padded(const std::string& text) { return text + "      "; }
  // The same place as WindowsFile names, seen from the host: drive D is replaced by the scratch
  // folder.
  std::string Folder() const { return drive_ + "/Harrow/c_data/planner"; }
  std::string NativeFile() const { return Folder() + "/ORMANDX06_20250106120000.xls"; }
  static std::string WindowsFile() {
    return "D:\\Harrow\\c_data\\planner\\ORMANDX06_20250106120000.xls";
  }
  // The opener runs as a process of its own, so this waits for its notes: up to 200 times 10 ms,
  // about two seconds. The shell creates the file before echo fills it, hence the further 20 ms.
  // If the file never appears, the result is an empty string.
  std::string Opened() {
    for (int i = 0; i < 200 && !std::filesystem::exists(opened_); ++i) usleep(10000);
    usleep(20000);
    std::ifstream in(opened_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The lines of the text file, without its byte-order mark.
  std::vector<std::string> TextLines() const {
    std::ifstream in(NativeFile(), std::ios::binary);
    std::string content(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(content.substr(0, 3), "\xEF\xBB\xBF");
    content.erase(0, 3);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = content.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(content.substr(at, end - at));
    return lines;
  }
  // The visible fields of the query, in field order.
  std::vector<db::TField*> VisibleFields() const {
    std::vector<db::TField*> fields;
    for (int i = 0; i < dm_->cdsMain->FieldCount(); ++i)
      if (dm_->cdsMain->Fields(i)->Visible()) fields.push_back(dm_->cdsMain->Fields(i));
    return fields;
  }
  // The sheet column of a field: its place among the visible fields, from 1; 0 when hidden.
  int Column(const std::string& fieldName) const {
    // Counts visible fields only, as the export does. A nested dataset that is visible takes a
    // column too, although only its label is written.
    std::vector<db::TField*> fields = VisibleFields();
    for (size_t c = 0; c < fields.size(); ++c)
      if (fields[c]->FieldName() == fieldName) return int(c) + 1;
    return 0;
  }
  // Turns a row and a column counted from 1 into a cell name. The letters have no zero digit,
  // hence the c - 1 in both places: column 28 gives 27 % 26 = 1, a B, then 27 / 26 = 1, an A in
  // front, so row 2 gives AB2.
  static std::string CellName(int row, int col) {
    std::string letters;
    for (int c = col; c > 0; c = (c - 1) / 26)
      letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(row);
  }
  // Valid only while the application runs on the null widget set, whose recorded calls the repaint
  // test reads.
  vcl::TNullWidgetSet& WidgetSet() { return static_cast<vcl::TNullWidgetSet&>(app_.WidgetSet()); }

  // Declared before the application, so it is built first and destroyed last.
  appserver::testing::ScratchInstallation demo_{"export", 30, 2};
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  std::string drive_, opened_;
  TExportWindow* window_ = nullptr;
  TBrokers* brokers_ = nullptr;
  TdmExport* dm_ = nullptr;
};

// The part before the semicolon formats positive numbers, the part after it negative ones. With
// type 1, two decimals and a comma, -1234.5 shows as (1,234.50) in red, and the _) on the positive
// side leaves room for the missing parenthesis so that the digits line up. An empty sign drops the
// grouping altogether, and the last case shows that the sign is put in as given.
TEST(ExcelNumberFormatTest, EveryTypeWithAndWithoutAThousandsSign) {
  struct Case {
    TNumberType type;
    int decimals;
    const char* sign;
    const char* format;
  } cases[] = {
      {TNumberType::tp_Number1, 2, ",", "#,##0.00_);[红色](#,##0.00)"},
      {TNumberType::tp_Number1, 0, "", "0_);[红色](0)"},
      {TNumberType::tp_Number2, 3, ",", "#,##0.000_);(#,##0.000)"},
      {TNumberType::tp_Number2, 1, "", "0.0_);(0.0)"},
      {TNumberType::tp_Number3, 2, ",", "#,##0.00;[红色]#,##0.00"},
      {TNumberType::tp_Number3, 0, "", "0;[红色]0"},
      {TNumberType::tp_Number4, 2, ",", "#,##0.00_ "},
      {TNumberType::tp_Number4, 0, ",", "#,##0_ "},
      {TNumberType::tp_Number4, 4, "", "0.0000_ "},
      {TNumberType::tp_Number5, 2, ",", "#,##0.00_ ;[红色]-#,##0.00 "},
      {TNumberType::tp_Number5, 0, "", "0_ ;[红色]-0 "},
      {TNumberType::tp_Number4, 2, " ", "# ##0.00_ "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExcelNumberFormat(c.type, c.decimals, c.sign), c.format)
        << static_cast<int>(c.type) << " " << c.decimals << " '" << c.sign << "'";
  // The component's defaults: type 4 with "," and no decimals.
  TOLEExcel excel(nullptr);
  EXPECT_EQ(excel.FloatFormat(), "#,##0_ ");
  excel.ThousandSign = "";
  EXPECT_EQ(excel.FloatFormat(), "0_ ");
  // The ordinal counts from 0, so 3 is tp_Number4.
  EXPECT_EQ(core::GetOrdinalProp(&excel, "NumberType").AsInteger(), 3);
  // Creating the component and asking for its format does not start the program.
  EXPECT_FALSE(excel.Connected());
}

TEST_F(ExportTest, TheQueryGoesToAWorkbookReadBackFromItsFile) {
  std::vector<std::string> progress;
  // Runs in the middle of the export, at the first combo text of each row, and looks for the
  // progress window among the open forms. This is the way to see the window while the export call
  // has not returned.
  dm_->onComboText = [&](const std::string& field) {
    if (field != "TA001") return;
    for (int i = 0; i < app_.Screen().FormCount(); ++i)
      if (auto* status = dynamic_cast<TfrmShowStatus*>(app_.Screen().Forms(i)))
        progress.push_back(status->Caption() + " " + std::to_string(status->StatusBar->Progress()) +
                           "/" + std::to_string(status->StatusBar->MaxValue()) +
                           (status->Visible() ? "" : " hidden"));
  };
  // The answer has to be queued before the export, because the question comes up inside the call.
  dialogs_->AnswerMessage(vcl::mrYes);
  EXPECT_TRUE(dm_->ExportToExcel(dm_->cdsMain, nullptr, true));

  // The question names the file; Yes shows it in the desktop's spreadsheet program.
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text,
            Padded("转出文档: \r" + WindowsFile() + "\r\r是否打开文档?"));
  EXPECT_EQ(dialogs_->Shown()[0].type, vcl::TMsgDlgType::mtConfirmation);
  EXPECT_EQ(dialogs_->Shown()[0].caption, "MRP计划维护");
  // The opener gets the host path, not the Windows path shown in the question.
  EXPECT_EQ(Opened(), NativeFile() + "\n");
  EXPECT_TRUE(dm_->OLEExcel1->Connected());

  // Every row of the query, the progress window one step further at each.
  ASSERT_EQ(progress.size(), 25u);
  // The gauge is read while a row is being written and moves on after it, so row 1 sees 0 and row
  // 25 sees 24.
  EXPECT_EQ(progress.front(), "查询结果转 Excel 文件进度 0/25");
  EXPECT_EQ(progress.back(), "查询结果转 Excel 文件进度 24/25");

  automation::testing::XlsxReader xlsx(NativeFile());
  ASSERT_EQ(xlsx.sheets.size(), 1u);
  EXPECT_EQ(xlsx.sheets[0].name, "ORMANDX06");
  auto& cells = xlsx.sheets[0].cells;
  std::vector<db::TField*> fields = VisibleFields();
  for (size_t c = 0; c < fields.size(); ++c) {
    EXPECT_EQ(cells[CellName(1, int(c) + 1)].value, fields[c]->DisplayLabel());
    // The @ is the spreadsheet's text format, so a label is kept as text whatever it looks like.
    EXPECT_EQ(cells[CellName(1, int(c) + 1)].numberFormat, "@");
  }
  auto column = [this](const std::string& name) { return Column(name); };
  EXPECT_EQ(column("TA006"), 0);  // hidden
  // Absence is tested with count, because reading a missing key with the index operator of a
  // standard map would add it.
  EXPECT_EQ(cells.count(CellName(1, int(fields.size()) + 1)), 0u);
  db::TDataSet& rows = *dm_->cdsMain;
  rows.First();
  // Row 1 holds the labels, so record n stands in row n + 1 and the 25 records end at row 26. The
  // check after the loop finds row 27 empty.
  for (int row = 2; !rows.Eof(); ++row, rows.Next()) {
    const auto& code = cells[CellName(row, column("TA002"))];
    EXPECT_TRUE(code.isText);
    EXPECT_EQ(code.value, rows.FieldByName("TA002")->AsString());
    EXPECT_EQ(cells[CellName(row, column("TA003"))].value, "P:采购件");  // the combo's text
    const auto& stock = cells[CellName(row, column("TA008"))];
    // The numeric value is stored unrounded by the cell format, so it is compared as a number. The
    // two decimals and the grouping exist only in the format.
    EXPECT_FALSE(stock.isText);
    EXPECT_DOUBLE_EQ(std::stod(stock.value), rows.FieldByName("TA008")->AsFloat());
    EXPECT_EQ(stock.numberFormat, "#,##0.00_ ");
    const auto& percent = cells[CellName(row, column("TA005"))];
    // The display event makes this value a text with a percent sign, so it cannot go in as a
    // number.
    EXPECT_TRUE(percent.isText);
    EXPECT_EQ(percent.value, rows.FieldByName("TA005")->DisplayText());
    EXPECT_EQ(percent.value.back(), '%');
    const auto& flag = cells[CellName(row, column("FLAG"))];
    EXPECT_FALSE(flag.isText);
    // An integer field gets neither decimals nor a thousands sign, unlike the float above.
    EXPECT_EQ(flag.numberFormat, "0_ ");
    EXPECT_EQ(std::stoi(flag.value), rows.FieldByName("FLAG")->AsInteger());
    EXPECT_EQ(cells.count(CellName(row, column("qryBody"))), 0u);  // a nested dataset
  }
  EXPECT_EQ(cells.count(CellName(27, 1)), 0u);
  // Destroying the data module quits the program.
  dm_->Free();
  // TearDown goes through the window only; clearing the pointer keeps the freed module from being
  // used.
  dm_ = nullptr;
}

// The last argument decides how TA008 is written: with false its cells are text, with true they
// are numbers with a format. Answering No closes the connection and opens nothing, yet the saved
// workbook stays.
TEST_F(ExportTest, NumbersWithoutDecimalsAreTextAndNoMeansTheProgramQuits) {
  dialogs_->AnswerMessage(vcl::mrNo);
  EXPECT_TRUE(dm_->ExportToExcel(dm_->cdsMain, nullptr, false));
  EXPECT_FALSE(dm_->OLEExcel1->Connected());
  EXPECT_FALSE(std::filesystem::exists(opened_));
  automation::testing::XlsxReader xlsx(NativeFile());
  auto& cells = xlsx.sheets[0].cells;
  const int stock = Column("TA008");
  // Sheet row 2 belongs to the first record, so the dataset has to stand there before the
  // comparison.
  dm_->cdsMain->First();
  EXPECT_TRUE(cells[CellName(2, stock)].isText);
  EXPECT_EQ(cells[CellName(2, stock)].value, dm_->cdsMain->FieldByName("TA008")->Text());
}

TEST_F(ExportTest, TheNumberTypeGivesFloatCellsTheirFormatWithTheFilesRed) {
  dm_->OLEExcel1->NumberType = TNumberType::tp_Number1;
  dialogs_->AnswerMessage(vcl::mrNo);
  EXPECT_TRUE(dm_->ExportToExcel(dm_->cdsMain, nullptr, true));
  automation::testing::XlsxReader xlsx(NativeFile());
  const int stock = Column("TA008");
  // The component builds the format with the colour name 红色, but the file holds the English name
  // Red, so the text differs from the one in the format test above.
  EXPECT_EQ(xlsx.sheets[0].cells[CellName(2, stock)].numberFormat, "#,##0.00_);[Red](#,##0.00)");
}

// The tab rule depends on the dataset's last field, not on the last visible one. When that last
// field is hidden, the field before it still writes its tab and the lines end with one; when it is
// shown, they do not.
TEST_F(ExportTest, TheTextFileHasOneLinePerRowAndTheTrailingTabRule) {
  struct Case {
    bool lastHidden;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastHidden ? "last field hidden" : "last field shown");
    // The fixed clock gives both passes the same file name, so the first file has to go before the
    // second export.
    std::filesystem::remove_all(Folder());
    dialogs_->ClearShown();
    db::TDataSet& rows = *dm_->cdsMain;
    db::TField* last = rows.Fields(rows.FieldCount() - 1);
    last->SetVisible(!c.lastHidden);
    dialogs_->AnswerMessage(vcl::mrNo);
    EXPECT_TRUE(dm_->ExportToText(dm_->cdsMain, nullptr, true));
    ASSERT_EQ(dialogs_->MessageTexts().size(), 1u);
    // The file has a spreadsheet extension but holds tabbed text, which is why this message,
    // unlike the workbook's, mentions the import wizard.
    EXPECT_EQ(dialogs_->MessageTexts()[0],
              Padded("转出文档: \r" + WindowsFile() +
                     "\r\r开启时若出现文本导入向导可直接点击完成钮进入! \r\r是否打开文档?"));
    std::vector<std::string> lines = TextLines();
    // One line of labels and 25 rows.
    ASSERT_EQ(lines.size(), 26u);
    // The labels of the visible fields, a tab after each but the dataset's last field.
    std::string header, firstRow;
    rows.First();
    for (int i = 0; i < rows.FieldCount(); ++i) {
      db::TField* field = rows.Fields(i);
      if (!field->Visible()) continue;
      // Compares with the index of the last field whether or not that field is visible, which is
      // the rule under test.
      std::string tab = i == rows.FieldCount() - 1 ? "" : "\t";
      header += field->DisplayLabel() + tab;
      if (field->DataType() == db::TFieldType::DataSet) continue;  // no text and no tab
      // TA003 appears as its combo text, as it does in the workbook.
      std::string text = field->FieldName() == "TA003" ? "P:采购件" : field->DisplayText();
      firstRow += text + tab;
    }
    EXPECT_EQ(lines[0], header);
    EXPECT_EQ(lines[1], firstRow);
    EXPECT_EQ(lines[0].back() == '\t', c.lastHidden);
    for (const std::string& line : lines)
      EXPECT_EQ(!line.empty() && line.back() == '\t', c.lastHidden) << line;
    EXPECT_EQ(lines[0].find("TA006"), std::string::npos);
  }
}

TEST_F(ExportTest, YesOpensTheTextFileInTheSpreadsheetProgram) {
  dialogs_->AnswerMessage(vcl::mrYes);
  EXPECT_TRUE(dm_->ExportToText(dm_->cdsMain, nullptr, true));
  EXPECT_EQ(Opened(), NativeFile() + "\n");
  EXPECT_TRUE(dm_->OLEExcel1->Connected());
}

// With no rows to write, both exports return true at once: no question, no folder and no program
// start. No answers are queued because no dialog may appear.
TEST_F(ExportTest, AClosedOrEmptyQueryExportsNothing) {
  dm_->cdsMain->Close();
  EXPECT_TRUE(dm_->ExportToExcel(dm_->cdsMain, nullptr, true));
  EXPECT_TRUE(dm_->ExportToText(dm_->cdsMain, nullptr, true));
  // No item has this code, so the dataset is open but empty, the second of the two cases.
  OpenWithCondition(dm_->cdsMain, "MRPTA.TA002 = 'NONE'", "");
  ASSERT_TRUE(dm_->cdsMain->Active());
  EXPECT_TRUE(dm_->ExportToExcel(dm_->cdsMain, nullptr, true));
  EXPECT_TRUE(dm_->ExportToText(dm_->cdsMain, nullptr, true));
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_FALSE(std::filesystem::exists(Folder()));
  EXPECT_FALSE(dm_->OLEExcel1->Connected());
}

// The two exports report failure differently. The workbook export warns and still returns true,
// while the text export returns false when the folder or the file cannot be made. If only the
// program is missing, the text export returns true, because its file is already saved when the
// opening fails.
TEST_F(ExportTest, EveryFailureIsAWarning) {
  const std::string folderFailure = "创建目录：D:\\Harrow\\c_data\\planner 失败!";
  const std::string saveFailure = "保存为---->  " + WindowsFile() + " 失败!";
  struct Case {
    const char* name;
    bool text;
    // Sets up the obstacle: a plain file where the folder should go, a folder where the file
    // should go, or no registered spreadsheet class.
    std::function<void()> arrange;
    // Given in the order the dialogs appear. The text export without the program needs two: Yes to
    // the question, then OK to the warning that follows.
    std::vector<vcl::TModalResult> answers;
    std::vector<std::string> messages;
    bool result;
  } cases[] = {
      {"folder cannot be made",
       false,
       [&] { std::ofstream(drive_ + "/Harrow/c_data") << "a file"; },
       {vcl::mrOk},
       {folderFailure},
       true},
      {"folder cannot be made",
       true,
       [&] { std::ofstream(drive_ + "/Harrow/c_data") << "a file"; },
       {vcl::mrOk},
       {folderFailure},
       false},
      {"save fails",
       false,
       [&] { std::filesystem::create_directories(NativeFile()); },
       {vcl::mrOk},
       {saveFailure},
       true},
      {"save fails",
       true,
       [&] { std::filesystem::create_directories(NativeFile()); },
       {vcl::mrOk},
       {saveFailure},
       false},
      {"program cannot start",
       false,
       [] { core::UnregisterOleClass(automation::kExcelClass); },
       {vcl::mrOk},
       {"创建新的 EXCEL 文件"},
       true},
      {"program cannot start",
       true,
       [] { core::UnregisterOleClass(automation::kExcelClass); },
       {vcl::mrYes, vcl::mrOk},
       {"转出文档: \r" + WindowsFile() +
            "\r\r开启时若出现文本导入向导可直接点击完成钮进入! \r\r是否打开文档?",
        "开启EXCEL失败!"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.text ? " (text)" : " (workbook)"));
    // Removes the obstacle and output of the case before, whether c_data is a file or a folder,
    // and the next line brings back the class a case may have unregistered. Both must come before
    // arrange, which would otherwise be undone.
    std::filesystem::remove_all(drive_ + "/Harrow/c_data");
    automation::RegisterExcelClass();
    dialogs_->ClearShown();
    c.arrange();
    for (vcl::TModalResult answer : c.answers) dialogs_->AnswerMessage(answer);
    bool result = c.text ? dm_->ExportToText(dm_->cdsMain, nullptr, true)
                         : dm_->ExportToExcel(dm_->cdsMain, nullptr, true);
    EXPECT_EQ(result, c.result);
    std::vector<std::string> padded;
    for (const std::string& message : c.messages) padded.push_back(Padded(message));
    EXPECT_EQ(dialogs_->MessageTexts(), padded);
    // Only the last dialog must be a warning, since the text export may ask its question first.
    EXPECT_EQ(dialogs_->Shown().back().type, vcl::TMsgDlgType::mtWarning);
    // An answer left over would mean that an expected dialog never came up.
    EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
    EXPECT_FALSE(dm_->OLEExcel1->Connected());
  }
}

TEST_F(ExportTest, AFailingRowStillSavesWhatWasWritten) {
  int rowsSeen = 0;
  dm_->onComboText = [&](const std::string& field) {
    // The field test comes first, so the counter goes up once for each row. The exception is
    // thrown before the first field of the fourth row has its text.
    if (field == "TA001" && ++rowsSeen == 4) throw core::Exception("the fourth row fails");
  };
  dialogs_->AnswerMessage(vcl::mrNo);
  // Returns false, but the file is still saved and the question still asked, which is why an
  // answer is queued.
  EXPECT_FALSE(dm_->ExportToExcel(dm_->cdsMain, nullptr, true));
  automation::testing::XlsxReader xlsx(NativeFile());
  auto& cells = xlsx.sheets[0].cells;
  EXPECT_EQ(cells.count("A4"), 1u);  // rows 2 to 4: the first three records
  EXPECT_EQ(cells.count("A5"), 0u);

  // The text export uses the same file name, and the row counter must start again for its fourth
  // row to fail as well.
  std::filesystem::remove_all(Folder());
  rowsSeen = 0;
  dialogs_->AnswerMessage(vcl::mrNo);
  EXPECT_FALSE(dm_->ExportToText(dm_->cdsMain, nullptr, true));
  EXPECT_EQ(TextLines().size(), 4u);  // the labels and three rows
  // The progress window is gone in both cases.
  for (int i = 0; i < app_.Screen().FormCount(); ++i)
    EXPECT_EQ(dynamic_cast<TfrmShowStatus*>(app_.Screen().Forms(i)), nullptr);
}

TEST_F(ExportTest, TheProgressWindowIsRepaintedAsTheExportAdvances) {
  // Drops the calls recorded during SetUp, so the counts below belong to the export alone.
  WidgetSet().ClearCalls();
  dialogs_->AnswerMessage(vcl::mrNo);
  EXPECT_TRUE(dm_->ExportToText(dm_->cdsMain, nullptr, true));
  std::vector<std::string> shown, painted;
  for (const vcl::TWidgetCall& call : WidgetSet().Calls()) {
    if (call.op == "ShowWindow" && call.target == "TfrmShowStatus") shown.push_back(call.value);
    if (call.op == "SetProgress" && call.target == "StatusBar") painted.push_back(call.value);
  }
  ASSERT_FALSE(shown.empty());
  // The text export shows the same caption as the workbook export.
  EXPECT_EQ(shown[0], "查询结果转 Excel 文件进度");
  // From 0 to all 25 rows, one step each.
  ASSERT_FALSE(painted.empty());
  EXPECT_EQ(painted.back(), "25");
  // One update for each row; setting the gauge to its start does not add one.
  EXPECT_EQ(WidgetSet().CountCalls("Update", "StatusBar"), 25);
  EXPECT_EQ(WidgetSet().CountCalls("HideWindow", "TfrmShowStatus"), 1);
}

// The progress window on its own: the range, the hidden gauge and the step limit.
TEST(ShowStatusTest, RangeStepsAndAHiddenGauge) {
  vcl::TApplication app;
  // Declared after the application, so the window is destroyed before it.
  core::Owned<TfrmShowStatus> status(vcl::Create<TfrmShowStatus>(nullptr));
  EXPECT_EQ(status->Caption(), "Status");
  EXPECT_EQ(status->ClientWidth(), 501);
  EXPECT_EQ(status->ClientHeight(), 65);
  EXPECT_EQ(status->BorderStyle(), vcl::TFormBorderStyle::bsSingle);
  EXPECT_EQ(status->StatusBar->ForeColor(), vcl::clBlue);
  EXPECT_EQ(status->StatusBar->Width(), 460);
  status->ShowProgress("导出", 0, 3);
  EXPECT_TRUE(status->Visible());
  EXPECT_EQ(status->Label1->Caption(), "导出");
  EXPECT_TRUE(status->StatusBar->Visible());
  // Five steps in a range of three: the gauge goes 1, 2, 3 and then stays at 3.
  for (int i = 0; i < 5; ++i) status->StepProgress();
  EXPECT_EQ(status->StatusBar->Progress(), 3);
  // An empty range hides the gauge and leaves only the text, which goes to both the caption and
  // the label.
  status->ShowProgress("只有标题", 0, 0);
  EXPECT_FALSE(status->StatusBar->Visible());
  EXPECT_EQ(status->Caption(), "只有标题");
  // A real range after an empty one brings the gauge back, starting at its lower end of 2 and not
  // at 0.
  status->ShowProgress("再来", 2, 7);
  EXPECT_TRUE(status->StatusBar->Visible());
  EXPECT_EQ(status->StatusBar->Progress(), 2);
  EXPECT_EQ(status->StatusBar->MinValue(), 2);
  status->CloseProgress();
  EXPECT_FALSE(status->Visible());
}

// The progress window under a Big5 user interface takes the language server as translator
// and shows its texts converted; without that server, or on a GB interface, none is taken.
class ShowStatusTranslatorTest : public Installation {
 protected:
  void SetUp() override {
    Installation::SetUp();
    // Points the client folder at D:\App, where UseInterfaceCodePage writes its settings file. It
    // has to follow the base SetUp.
    WriteRegistry({{"ClientPath", "D:\\App"}});
    app_ = std::make_unique<vcl::TApplication>();
  }
  void TearDown() override {
    // The application goes before the installation it was created on.
    app_.reset();
    Installation::TearDown();
  }
  // Sets the interface code page, 950 for Big5 or 936 for GB, while the database and the system
  // stay on 936. The tests call it before they create the window, which has its translator, or
  // none, as soon as it exists.
  void UseInterfaceCodePage(const std::string& page) {
    WriteFile("D:\\App\\HarrowC.ini",
              "[CodePage]\r\nUICodePage=" + page + "\r\nDBCodePage=936\r\n");
    win::SetAnsiCodePage(936);
  }
  std::unique_ptr<vcl::TApplication> app_;
};

TEST_F(ShowStatusTranslatorTest, ABig5InterfaceTakesTheLanguageServer) {
  auto translator = std::make_shared<FakeTranslator>();
  // The class stays registered as long as this object lives. The window is declared after it and
  // so is destroyed first.
  core::ScopedOleClass language(kLanguageClassName, [&] { return core::DispatchPtr(translator); });
  UseInterfaceCodePage("950");
  core::Owned<TfrmShowStatus> status(vcl::Create<TfrmShowStatus>(nullptr));
  EXPECT_EQ(status->UIMode(), 2);
  ASSERT_FALSE(status->LanguageTranslator.IsEmpty());
  EXPECT_FALSE(status->Translator().IsEmpty());
  status->ShowProgress("计划导出", 0, 2);
  // The fake converts only the first two characters and leaves 导出 as it is, so the mixed label
  // shows that the text went through it.
  EXPECT_EQ(status->Label1->Caption(), "計劃导出");
  EXPECT_FALSE(translator->calls.empty());
}

TEST_F(ShowStatusTranslatorTest, NoTranslatorOnAGBInterfaceOrWithoutTheServer) {
  auto translator = std::make_shared<FakeTranslator>();
  {
    core::ScopedOleClass language(kLanguageClassName,
                                  [&] { return core::DispatchPtr(translator); });
    UseInterfaceCodePage("936");
    core::Owned<TfrmShowStatus> status(vcl::Create<TfrmShowStatus>(nullptr));
    EXPECT_TRUE(status->LanguageTranslator.IsEmpty());
    status->ShowProgress("计划导出", 0, 2);
    EXPECT_EQ(status->Label1->Caption(), "计划导出");
  }
  // The server was registered all through the block above, so the empty list shows that the GB
  // interface alone kept it from being used.
  EXPECT_TRUE(translator->calls.empty());
  // Makes sure no server is registered for the second half, where the interface is Big5 but the
  // text has to stay unconverted.
  core::UnregisterOleClass(kLanguageClassName);
  UseInterfaceCodePage("950");
  core::Owned<TfrmShowStatus> status(vcl::Create<TfrmShowStatus>(nullptr));
  EXPECT_TRUE(status->LanguageTranslator.IsEmpty());
  status->ShowProgress("计划导出", 0, 2);
  EXPECT_EQ(status->Label1->Caption(), "计划导出");
}

}  // namespace
