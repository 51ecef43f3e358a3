// Copying a plan document of the demo installation into a new one through the copy dialog,
// as a user types the source and the new keys: the new head and the copies of the lines
// saved in one server call; the dialog's refusals (blank keys, an unknown source, a window
// already adding); and the export commands of the master-detail window writing the head's
// query result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "forms/DoubleCF.h"
#include "forms/KeltCopy.h"
#include "forms/KeltQBE.h"
#include "platform/core/Strings.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/Paths.h"
#include "platform/win/System.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SqliteDatabase.h"
#include "services/automation/excel/ExcelApplication.h"
#include "services/workcenter/WorkManager.h"
#include "tests/services/appserver/AppServerFixture.h"
#include "tests/services/automation/XlsxReader.h"

namespace {

using core::Variant;
using vcl::testing::TUserDriver;

// The plan's data module: the items of a plan batch with their lines nested in each item.
class TdmPlan : public TdmDouble {
  ORM_CLASS_NO_PROPERTIES(TdmPlan, TdmDouble)
 public:
  explicit TdmPlan(core::TComponent* owner) : TdmDouble(owner) {
    vcl::TDesigner d(this);
    d.Change(cdsMain).Set("ProviderName", "pvdMain").On("AfterOpen", "cdsMainAfterOpen");
    d.Change(MIDAS).With([](midas::TSocketConnection& c) {
      c.SetServerName(kAppServerClassName);
      c.SetAddress("127.0.0.1");
    });
    d.Handler("cdsMainAfterOpen", &TdmPlan::cdsMainAfterOpen);
  }
  void cdsMainAfterOpen(db::TDataSet*) {
    cdsBody1->SetDataSetField(dynamic_cast<db::TDataSetField*>(cdsMain->FindField("qryBody")));
  }
};

// The plan window: batch, item and factory on the first head page, the lines below.
class TfrmPlan : public TfrmDouble {
  ORM_CLASS_NO_PROPERTIES(TfrmPlan, TfrmDouble)
 public:
  explicit TfrmPlan(core::TComponent* owner) : TfrmDouble(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("ClientWidth", 900).Set("ClientHeight", 600);
    d.Add(edTA001, "edTA001", tbsHead1).Set("Left", 80).Set("Top", 8).Set("TabOrder", 0);
    d.Add(edTA002, "edTA002", tbsHead1).Set("Left", 80).Set("Top", 36).Set("TabOrder", 1);
    d.Add(edTA004, "edTA004", tbsHead1).Set("Left", 300).Set("Top", 8).Set("TabOrder", 2);
  }
  void FormCreate(core::TObject* sender) override {
    auto* dm = vcl::Create<TdmPlan>(this);
    DataModule = dm;
    for (auto [edit, field] :
         {std::pair{edTA001, "TA001"}, {edTA002, "TA002"}, {edTA004, "TA004"}}) {
      edit->SetDataSource(dm->dsMain);
      edit->SetDataField(field);
    }
    gdBody1->SetDataSource(dm->dsBody1);
    TfrmDouble::FormCreate(sender);
  }
  void InitSettings() override {
    TfrmDouble::InitSettings();
    AddFocusControl = edTA001;
  }
  TdmPlan* Module() const { return static_cast<TdmPlan*>(DataModule); }

  // The copy hooks note when they run; each line's extra is its number, given back with
  // whether posting a line still puts the head into edit.
  void AfterReadCopyHead() override { trace.push_back("read head"); }
  void ReadCopyLineExtra(Variant& extra) override {
    extra = core::VarArrayOf({Module()->cdsBody1->RecNo()});
    trace.push_back("read line " + core::VarToStr(extra[0]));
  }
  void AfterCopyHead() override { trace.push_back("head " + edTA002->Text()); }
  void BeforePostCopyLine() override { trace.push_back("post line"); }
  void ApplyCopyLineExtra(const Variant& extra) override {
    trace.push_back("extra " + core::VarToStr(extra[0]) +
                    (Module()->EditMasterOnBodyChange ? " edit master" : ""));
  }
  // The lookups the window is asked for, by the control's name.
  void OpenF2Window(uint16_t& key, vcl::TControl* control) override {
    trace.push_back("F2 " + std::to_string(key) + " " + (control ? control->Name() : ""));
    TfrmDouble::OpenF2Window(key, control);
  }

  vcl::TDBEdit *edTA001 = nullptr, *edTA002 = nullptr, *edTA004 = nullptr;
  std::vector<std::string> trace;
};

// The installation's server, counting the calls it gets by name.
class TCountingServer : public appserver::AppServerObject {
 public:
  using AppServerObject::AppServerObject;
  Variant Invoke(std::string_view name, core::InvokeKind kind, core::Params& params) override {
    ++calls[std::string(name)];
    return AppServerObject::Invoke(name, kind, params);
  }
  static inline std::map<std::string, int> calls;
};

using Rows = std::vector<std::vector<std::string>>;

// The head columns and line columns a copy takes over (all but keys and audit fields).
const char* const kHeadColumns = "TA003, TA004, TA005, TA006, TA007, TA008, TA009, TA010, TA011";
const char* const kLineColumns =
    "TB004, TB005, TB006, TB007, TB010, TB016, TB021, TB022, TB023, TB025, TB026, TB027, TB028, "
    "TB031, TB032, TB033";

class CopyDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TCountingServer::calls.clear();
    core::RegisterOleClass(kAppServerClassName, [] {
      return std::make_shared<TCountingServer>(appserver::ServerConfigFromInstallation());
    });
    automation::RegisterExcelClass();
    win::SetModuleFileName("/opt/app/Ormandx06C.so");
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    // Here the planners may add plans.
    Sql("UPDATE KeltMR SET MR003 = 'X,N,N,NYYYYYYYYYYY,YYYYYYY,YYYYYYY' "
        "WHERE MR001 = 'PLN' AND MR002 = 'ORMANDX06'");
    manager_ = std::make_shared<workcenter::WorkManager>(
        workcenter::ReadWorkManagerSettings(demo_.files.clientProfile));
    manager_->Call("Connect");
    window_ = vcl::Create<TfrmPlan>(nullptr);
    window_->Brokers->WorkManager = Variant(core::DispatchPtr(manager_));
    ASSERT_TRUE(window_->Start(core::VarArrayOf({"planner", "DEMO", "ORMDEMO", int64_t(0), ""})));
    window_->Show();
    window_->SetFocus();
    Rows first = Stored("SELECT TA001, TA002 FROM MRPTA ORDER BY TA001, TA002 LIMIT 1");
    ASSERT_EQ(first.size(), 1u);
    batch_ = first[0][0];
    item_ = first[0][1];
  }
  void TearDown() override {
    window_->Free();
    core::UnregisterOleClass(kAppServerClassName);
    core::UnregisterOleClass(automation::kExcelClass);
    win::SetModuleFileName("");
  }

  void Sql(const std::string& statement) {
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    db->ExecuteScript(statement);
  }
  Rows Stored(const std::string& sql, const std::vector<Variant>& params = {}) {
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    Rows rows;
    for (const appserver::Row& row : appserver::QueryRows(*db, sql, params)) {
      rows.emplace_back();
      for (const Variant& value : row) rows.back().push_back(core::VarToStr(value));
    }
    return rows;
  }
  Rows StoredHead(const std::string& batch, const std::string& item) {
    return Stored(
        std::string("SELECT ") + kHeadColumns + " FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2",
        {batch, item});
  }
  Rows StoredLines(const std::string& batch, const std::string& item,
                   const std::string& columns = kLineColumns) {
    return Stored(
        "SELECT " + columns + " FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 ORDER BY TB003",
        {batch, item});
  }

  // Every plan of the demo batch, through the query window's first key.
  void QueryAllPlans() {
    dialogs_->AnswerWindow<TQBEForm>([&](TQBEForm& q) {
      driver_.SelectItem(*q.cboKeyFilter[0], "like");
      driver_.TypeInto(*q.edKeyValue[0], batch_.substr(0, 1));
      driver_.Click(*q.BBOK);
    });
    driver_.PressKey(vcl::VK_F6);
    ASSERT_EQ(dialogs_->PendingAnswers(), 0u);
  }
  db::TClientDataSet& Head() { return *window_->Module()->cdsMain; }
  db::TClientDataSet& Lines() { return *window_->Module()->cdsBody1; }
  std::string HeadText(const char* field) { return Head().FieldByName(field)->AsString(); }
  // The message texts as the user read them (the converter pads them).
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const std::string& text : dialogs_->MessageTexts()) texts.push_back(core::Trim(text));
    return texts;
  }
  std::string Label(const char* field) { return Head().FieldByName(field)->DisplayLabel(); }

  appserver::testing::ScratchInstallation demo_{"copydoc", 4, 3};
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  TUserDriver driver_{app_};
  std::shared_ptr<workcenter::WorkManager> manager_;
  TfrmPlan* window_ = nullptr;
  std::string batch_, item_;
};

TEST_F(CopyDocumentTest, TheCurrentPlanIsCopiedUnderTheTypedKeysAndSavedInOneCall) {
  // The source was made by someone else long ago: its audit values stay with it.
  Sql("UPDATE MRPTA SET CREATOR = 'olduser', CREATE_DATE = '20200101' WHERE TA001 = '" + batch_ +
      "' AND TA002 = '" + item_ + "'");
  Sql("UPDATE MRPTB SET CREATOR = 'olduser', CREATE_DATE = '20200101' WHERE TB001 = '" + batch_ +
      "' AND TB002 = '" + item_ + "'");
  QueryAllPlans();
  ASSERT_EQ(HeadText("TA001"), batch_);
  ASSERT_EQ(HeadText("TA002"), item_);
  const Rows sourceHead = StoredHead(batch_, item_);
  const Rows sourceLines = StoredLines(batch_, item_);
  ASSERT_EQ(sourceLines.size(), 3u);

  dialogs_->AnswerWindow<TfrmCopy>([&](TfrmCopy& c) {
    // Two key rows: the current plan's keys, their labels; a lookup button on the first.
    EXPECT_EQ(c.Caption(), "复制");
    EXPECT_EQ(c.PageControl1->ActivePage(), c.tbsSource);
    EXPECT_EQ(TUserDriver::TextOf(*c.edSource[0]), batch_);
    EXPECT_EQ(TUserDriver::TextOf(*c.edSource[1]), item_);
    EXPECT_EQ(TUserDriver::CaptionOf(*c.lblSource[1]), Label("TA002"));
    EXPECT_FALSE(c.edSource[2]->Visible());
    EXPECT_TRUE(c.btnDest[0]->Visible());
    EXPECT_FALSE(c.btnDest[1]->Visible());
    driver_.Click(*c.BBOK);
    // The source is read and a new plan started: the new keys go straight into it.
    EXPECT_EQ(c.PageControl1->ActivePage(), c.tbsDest);
    EXPECT_EQ(Head().State(), db::TDataSetState::Insert);
    EXPECT_EQ(window_->EditMode, emAdd);
    EXPECT_EQ(driver_.Focused(), c.edDest[0]);
    driver_.Type("B2612");
    driver_.PressKey(vcl::VK_RETURN);
    EXPECT_EQ(driver_.Focused(), c.edDest[1]);
    driver_.Type("COPY-ITEM");
    driver_.Click(*c.BBOK);
  });
  window_->CopyDocument();
  ASSERT_EQ(dialogs_->PendingAnswers(), 0u);
  EXPECT_TRUE(Messages().empty());
  // The hooks in their order; the head goes into edit again only for the last line's post.
  EXPECT_EQ(window_->trace,
            (std::vector<std::string>{"read head", "read line 1", "read line 2", "read line 3",
                                      "head COPY-ITEM", "post line", "extra 1", "post line",
                                      "extra 2", "post line", "extra 3 edit master"}));
  EXPECT_TRUE(window_->Module()->EditMasterOnBodyChange);

  // The new plan in the window: typed keys, the source's other values, copies of its lines.
  ASSERT_EQ(Head().State(), db::TDataSetState::Insert);
  EXPECT_EQ(HeadText("TA001"), "B2612");
  EXPECT_EQ(HeadText("TA002"), "COPY-ITEM");
  EXPECT_EQ(TUserDriver::TextOf(*window_->edTA004), sourceHead[0][1]);
  EXPECT_EQ(Lines().RecordCount(), 3);

  TCountingServer::calls.clear();
  driver_.Click(*window_->btnOK);
  EXPECT_EQ(TCountingServer::calls["AS_ApplyUpdates"], 1);
  EXPECT_TRUE(Messages().empty());

  EXPECT_EQ(StoredHead("B2612", "COPY-ITEM"), sourceHead);
  EXPECT_EQ(StoredLines("B2612", "COPY-ITEM"), sourceLines);
  // Head and lines are stamped as new rows of this user; the lines are numbered anew.
  const std::string today = window_->Module()->Today;
  EXPECT_EQ(Stored("SELECT CREATOR, CREATE_DATE, FLAG FROM MRPTA WHERE TA001 = 'B2612'"),
            (Rows{{"planner", today, "1"}}));
  EXPECT_EQ(StoredLines("B2612", "COPY-ITEM", "TB003, CREATOR, CREATE_DATE, FLAG"),
            (Rows{{"00000001", "planner", today, "1"},
                  {"00000002", "planner", today, "1"},
                  {"00000003", "planner", today, "1"}}));
  // The source plan is untouched.
  EXPECT_EQ(StoredHead(batch_, item_), sourceHead);
  EXPECT_EQ(StoredLines(batch_, item_), sourceLines);
}

TEST_F(CopyDocumentTest, BlankKeysAndAnUnknownSourceKeepTheDialogOpen) {
  QueryAllPlans();
  const std::string blank = Label("TA002") + " 不可空白 !";
  dialogs_->AnswerWindow<TfrmCopy>([&](TfrmCopy& c) {
    // A blank source key: the row's label in the message, the edit focused.
    driver_.TypeInto(*c.edSource[1], "");  // selects the text
    driver_.PressKey(vcl::VK_DELETE);
    driver_.Click(*c.BBOK);
    EXPECT_EQ(Messages(), (std::vector<std::string>{blank}));
    EXPECT_EQ(driver_.Focused(), c.edSource[1]);
    EXPECT_EQ(c.PageControl1->ActivePage(), c.tbsSource);

    // An item the plan does not hold.
    driver_.TypeInto(*c.edSource[1], "NO-SUCH-ITEM");
    driver_.Click(*c.BBOK);
    EXPECT_EQ(Messages().back(), "来源信息不存在!!");
    EXPECT_EQ(dialogs_->Shown().back().type, vcl::TMsgDlgType::mtError);
    EXPECT_EQ(c.PageControl1->ActivePage(), c.tbsSource);
    EXPECT_EQ(window_->EditMode, emBrowse);
    // A quote in a key is part of the value, not of the condition.
    driver_.TypeInto(*c.edSource[1], "X' OR '1'='1");
    driver_.Click(*c.BBOK);
    EXPECT_EQ(Messages().back(), "来源信息不存在!!");
    EXPECT_EQ(c.PageControl1->ActivePage(), c.tbsSource);

    // A known source; then the new plan's item left blank.
    driver_.TypeInto(*c.edSource[1], item_);
    driver_.Click(*c.BBOK);
    ASSERT_EQ(c.PageControl1->ActivePage(), c.tbsDest);
    driver_.TypeInto(*c.edDest[0], "B2613");
    driver_.Click(*c.BBOK);
  });
  for (int i = 0; i < 4; ++i) dialogs_->AnswerMessage(vcl::mrOk);
  // Closing refuses the blank key: the dialog stays open with that edit focused.
  dialogs_->AnswerWindow<TfrmCopy>([&](TfrmCopy& c) {
    EXPECT_EQ(Messages().back(), blank);
    EXPECT_EQ(driver_.Focused(), c.edDest[1]);
    EXPECT_TRUE(c.Visible());
    driver_.Click(*c.BBCancel);
  });
  window_->CopyDocument();
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
  EXPECT_EQ(Messages().size(), 4u);
  // Cancelled: the new plan stays empty but for the typed key, for the window's own cancel.
  EXPECT_EQ(Head().State(), db::TDataSetState::Insert);
  EXPECT_EQ(HeadText("TA001"), "B2613");
  EXPECT_EQ(HeadText("TA003"), "");
  EXPECT_EQ(Lines().RecordCount(), 0);
}

TEST_F(CopyDocumentTest, APlanBeingAddedIsKeptAndTheDialogStaysOnTheSource) {
  QueryAllPlans();
  driver_.Click(*window_->btnAdd);
  ASSERT_EQ(window_->EditMode, emAdd);
  driver_.TypeInto(*window_->edTA001, "B2614");
  driver_.TypeInto(*window_->edTA002, "TYPED");
  driver_.Focus(*window_->edTA004);
  dialogs_->AnswerWindow<TfrmCopy>([&](TfrmCopy& c) {
    driver_.TypeInto(*c.edSource[0], batch_);
    driver_.TypeInto(*c.edSource[1], item_);
    driver_.Click(*c.BBOK);
    EXPECT_EQ(c.PageControl1->ActivePage(), c.tbsSource);
    driver_.Click(*c.BBCancel);
  });
  window_->CopyDocument();
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
  EXPECT_EQ(Head().State(), db::TDataSetState::Insert);
  EXPECT_EQ(HeadText("TA001"), "B2614");
  EXPECT_EQ(HeadText("TA002"), "TYPED");
}

TEST_F(CopyDocumentTest, APlanWithoutLinesGivesANewHeadWithoutLines) {
  Sql("DELETE FROM MRPTB WHERE TB001 = '" + batch_ + "' AND TB002 = '" + item_ + "'");
  QueryAllPlans();
  dialogs_->AnswerWindow<TfrmCopy>([&](TfrmCopy& c) {
    driver_.Click(*c.BBOK);
    driver_.TypeInto(*c.edDest[0], "B2615");
    driver_.TypeInto(*c.edDest[1], "EMPTY");
    driver_.Click(*c.BBOK);
  });
  window_->CopyDocument();
  EXPECT_EQ(window_->trace, (std::vector<std::string>{"read head", "head EMPTY"}));
  EXPECT_EQ(Lines().RecordCount(), 0);
  driver_.Click(*window_->btnOK);
  EXPECT_EQ(StoredHead("B2615", "EMPTY"), StoredHead(batch_, item_));
  EXPECT_TRUE(StoredLines("B2615", "EMPTY").empty());
}

TEST_F(CopyDocumentTest, KeysMoveBetweenTheRowsAndF2AsksTheWindowForALookup) {
  QueryAllPlans();
  dialogs_->AnswerWindow<TfrmCopy>([&](TfrmCopy& c) {
    EXPECT_EQ(driver_.Focused(), c.edSource[0]);
    driver_.PressKey(vcl::VK_DOWN);
    EXPECT_EQ(driver_.Focused(), c.edSource[1]);
    driver_.PressKey(vcl::VK_UP);
    EXPECT_EQ(driver_.Focused(), c.edSource[0]);
    driver_.Click(*c.BBOK);
    ASSERT_EQ(driver_.Focused(), c.edDest[0]);
    driver_.PressKey(vcl::VK_F2);
    driver_.PressKey(vcl::VK_DOWN);
    EXPECT_EQ(driver_.Focused(), c.edDest[1]);
    driver_.Click(*c.btnDest[0]);  // focuses its edit, then asks for the lookup
    EXPECT_EQ(driver_.Focused(), c.edDest[0]);
    driver_.Click(*c.BBCancel);
  });
  window_->CopyDocument();
  EXPECT_EQ(window_->trace,
            (std::vector<std::string>{"read head", "read line 1", "read line 2", "read line 3",
                                      "F2 113 edDest1", "F2 113 edDest1"}));
}

TEST_F(CopyDocumentTest, AKeyTheHeadDoesNotKnowEndsTheSetUp) {
  QueryAllPlans();
  dialogs_->AnswerMessage(vcl::mrOk);
  auto* dialog = vcl::Create<TfrmCopy>(window_);
  dialog->SetUpKeys("TA001,TA099,TA002", &Head(), window_->Module()->dsMain);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Error happend in KeltCopy"}));
  EXPECT_TRUE(dialog->edSource[0]->Visible());
  EXPECT_EQ(TUserDriver::TextOf(*dialog->edSource[0]), batch_);
  EXPECT_FALSE(dialog->edSource[1]->Visible());
  EXPECT_FALSE(dialog->edSource[2]->Visible());
  dialog->Free();
}

TEST_F(CopyDocumentTest, TheExportCommandWritesTheHeadsQueryResult) {
  QueryAllPlans();
  ASSERT_EQ(Head().RecordCount(), 4);
  dialogs_->AnswerMessage(vcl::mrNo);  // the workbook is not opened
  driver_.Click(*window_->miTable2Excel);
  ASSERT_EQ(dialogs_->PendingAnswers(), 0u);

  const std::filesystem::path folder = win::ToNativePath(window_->ProfilePath + "c_data\\planner");
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().substr(0, 10), "ORMANDX06_");
  automation::testing::XlsxReader xlsx(files[0].string());
  ASSERT_EQ(xlsx.sheets.size(), 1u);
  auto& cells = xlsx.sheets[0].cells;
  auto cell = [&](int row, int col) {
    return cells[std::string(1, char('A' + col)) + std::to_string(row)];
  };
  // Labels in row 1, one row per plan; the nested lines leave their column empty.
  std::vector<db::TField*> fields;
  for (int i = 0; i < Head().FieldCount(); ++i)
    if (Head().Fields(i)->Visible()) fields.push_back(Head().Fields(i));
  ASSERT_LT(fields.size(), 26u);
  for (size_t c = 0; c < fields.size(); ++c)
    EXPECT_EQ(cell(1, int(c)).value, fields[c]->DisplayLabel());
  EXPECT_EQ(cells.count(std::string(1, char('A' + fields.size())) + "1"), 0u);
  int row = 2;
  for (Head().First(); !Head().Eof(); Head().Next(), ++row)
    for (size_t c = 0; c < fields.size(); ++c) {
      const std::string name = fields[c]->FieldName();
      const std::string ref = std::string(1, char('A' + c)) + std::to_string(row);
      if (name == "qryBody") EXPECT_EQ(cells.count(ref), 0u);
      if (name == "TA002" || name == "TA001") EXPECT_EQ(cells[ref].value, HeadText(name.c_str()));
    }
  EXPECT_EQ(cells.count("A" + std::to_string(row)), 0u);

  // The text export of the same rows: the labels, then one line per plan.
  std::filesystem::remove(files[0]);
  dialogs_->AnswerMessage(vcl::mrNo);
  driver_.Click(*window_->miTable2Excel2);
  ASSERT_EQ(dialogs_->PendingAnswers(), 0u);
  files.clear();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry);
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0], std::ios::binary);
  std::string content(std::istreambuf_iterator<char>(in), {});
  std::vector<std::string> lines = core::SplitString(content.substr(3), '\n');
  ASSERT_EQ(lines.size(), 6u);  // and the empty text after the last line end
  std::vector<std::string> labels = core::SplitString(core::Trim(lines[0]), '\t');
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[0], fields[0]->DisplayLabel());
  EXPECT_EQ(labels[1], fields[1]->DisplayLabel());
  Head().First();
  for (size_t i = 1; i <= 4; ++i, Head().Next())
    EXPECT_EQ(lines[i].substr(0, lines[i].find('\t')), HeadText(fields[0]->FieldName().c_str()));
}

}  // namespace
