// The single-table window as a user works in it, on the supplier master of the demo
// installation with its server in this process: queries built in the query window, saving
// with the next new record, a save the server refuses, a window opened for one edit, title
// sorting, pages and keys, the browse grid's colours, attachments and linked programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/AlertLog.h"
#include "controls/ControlUtils.h"
#include "forms/KeltQBE.h"
#include "forms/SingleCF.h"
#include "platform/core/testing/RecordingDispatch.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/Paths.h"
#include "platform/win/System.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SqliteDatabase.h"
#include "services/workcenter/WorkManager.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace {

using core::Variant;
using vcl::testing::TUserDriver;

// The supplier master's data module: the server's only provider of the program.
class TdmSupplier : public TdmSingle {
  ORM_CLASS_NO_PROPERTIES(TdmSupplier, TdmSingle)
 public:
  // The base module already owns cdsMain and MIDAS, so they are changed here and not added. The
  // connection asks for the class name that the fixture registers in this process, so that
  // registration has to come before the data set is first opened.
  explicit TdmSupplier(core::TComponent* owner) : TdmSingle(owner) {
    vcl::TDesigner d(this);
    d.Change(cdsMain).Set("ProviderName", "pvdMain");
    d.Change(MIDAS).With([](midas::TSocketConnection& c) {
      c.SetServerName(kAppServerClassName);
      c.SetAddress("127.0.0.1");
    });
  }
};

// The supplier master's window: code and names on the first head page, contact data on the
// second, the address on the third.
class TfrmSupplier : public TfrmSingle {
  ORM_CLASS_NO_PROPERTIES(TfrmSupplier, TfrmSingle)
 public:
  // The base window brings tbsHead1 and the browse page. Pages 1 and 2 are added here by
  // PageIndex, which leaves the browse page at index 3. The tab orders matter as much as the
  // positions, because the Enter test walks the controls by them.
  explicit TfrmSupplier(core::TComponent* owner) : TfrmSingle(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("ClientWidth", 800).Set("ClientHeight", 500);
    d.Add(edMA001, "edMA001", tbsHead1).Set("Left", 80).Set("Top", 8).Set("TabOrder", 0);
    d.Add(edMA002, "edMA002", tbsHead1).Set("Left", 80).Set("Top", 36).Set("TabOrder", 1);
    d.Add(edMA003, "edMA003", tbsHead1).Set("Left", 80).Set("Top", 64).Set("TabOrder", 2);
    d.Add(btnMA012, "btnMA012", tbsHead1).Set("Left", 300).Set("Top", 8).Set("Caption", "...");
    d.Add(tbsHead2, "tbsHead2", pgHead).Set("Caption", "联系资料").Set("PageIndex", 1);
    // This combo is editable while cboMA017 is read-only. The code page test depends on the
    // difference: only the editable one joins the required fields.
    d.Add(cboMA005, "cboMA005", tbsHead2).Set("Left", 300).Set("Top", 8).Set("TabOrder", 0);
    d.Add(cboMA017, "cboMA017", tbsHead2).Set("Left", 300).Set("Top", 36).Set("ReadOnly", true);
    d.Add(edMA007, "edMA007", tbsHead2).Set("Left", 80).Set("Top", 8).Set("TabOrder", 2);
    d.Add(edMA008, "edMA008", tbsHead2).Set("Left", 80).Set("Top", 36).Set("TabOrder", 3);
    // The group pointer is taken by reference because Add has to store the new control in the
    // member of the window; a plain pointer would leave rgSample and rgKind null.
    auto radioGroup = [&](vcl::TRadioGroup*& group, const char* name, vcl::TTabSheet* page,
                          int tabOrder, std::initializer_list<const char*> items) {
      d.Add(group, name, page)
          .Set("Left", 80)
          .Set("Top", 64)
          .Set("Width", 185)
          .Set("Height", 60)
          .Set("TabOrder", tabOrder)
          .With([&](vcl::TRadioGroup& g) {
            for (const char* item : items) g.Items().Add(item);
            // The first button is chosen from the start, and it is the one the Enter test finds
            // focused when it leaves edMA008.
            g.SetItemIndex(0);
          });
    };
    radioGroup(rgSample, "rgSample", tbsHead2, 4, {"有样品", "无样品"});
    d.Add(tbsHead3, "tbsHead3", pgHead).Set("Caption", "地址").Set("PageIndex", 2);
    d.Add(edMA010, "edMA010", tbsHead3).Set("Left", 80).Set("Top", 8).Set("TabOrder", 1);
    // The group is created after edMA010 but has the lower tab order, 0 against 1. That makes
    // edMA010 the last control of the last head page, where Enter saves the record.
    radioGroup(rgKind, "rgKind", tbsHead3, 0, {"制造商", "贸易商"});
  }
  // The module must exist and the controls must be bound to its dsMain before the base FormCreate
  // runs, which is why the inherited call is last. The window owns the module, so the two are
  // freed together.
  void FormCreate(core::TObject* sender) override {
    auto* dm = vcl::Create<TdmSupplier>(this);
    DataModule = dm;
    for (auto [edit, field] : {std::pair{edMA001, "MA001"},
                               {edMA002, "MA002"},
                               {edMA003, "MA003"},
                               {edMA007, "MA007"},
                               {edMA008, "MA008"},
                               {edMA010, "MA010"}}) {
      edit->SetDataSource(dm->dsMain);
      edit->SetDataField(field);
    }
    for (auto [combo, field] : {std::pair{cboMA005, "MA005"}, {cboMA017, "MA017"}}) {
      combo->SetDataSource(dm->dsMain);
      combo->SetDataField(field);
    }
    TfrmSingle::FormCreate(sender);
  }
  // The name is required; the code (the key) is asked for first.
  void InitSettings() override {
    TfrmSingle::InitSettings();
    RequiredFields = "cdsMain:MA002";
    AddFocusControl = edMA001;
    EditFocusControl = edMA002;
  }
  // The cast is unchecked. It holds because FormCreate stores a TdmSupplier in DataModule, so call
  // this only on a window that has been created.
  TdmSupplier* Module() const { return static_cast<TdmSupplier*>(DataModule); }

  vcl::TDBEdit *edMA001 = nullptr, *edMA002 = nullptr, *edMA003 = nullptr;
  vcl::TSpeedButton* btnMA012 = nullptr;
  vcl::TTabSheet* tbsHead2 = nullptr;
  vcl::TDBComboBox *cboMA005 = nullptr, *cboMA017 = nullptr;
  vcl::TDBEdit *edMA007 = nullptr, *edMA008 = nullptr;
  vcl::TRadioGroup* rgSample = nullptr;  // the last control of its page
  // Not the last control of its page: Enter on one of its buttons moves on to edMA010 and does not
  // turn the page.
  vcl::TRadioGroup* rgKind = nullptr;
  vcl::TTabSheet* tbsHead3 = nullptr;
  vcl::TDBEdit* edMA010 = nullptr;
};

// The installation's server, recording the conditions and orders its provider is asked for.
class TRecordingServer : public appserver::AppServerObject {
 public:
  using AppServerObject::AppServerObject;
  // A data request is noted only when its second parameter is an array; element 0 is the condition
  // and element 1 the order. It is noted before the call is passed on unchanged, so a request that
  // the server then refuses is in the list too.
  Variant Invoke(std::string_view name, core::InvokeKind kind, core::Params& params) override {
    if (core::SameText(name, "AS_DataRequest") && params.Count() > 1 && params[1].IsArray())
      requests.push_back({core::VarToStr(params[1][0]), core::VarToStr(params[1][1])});
    return AppServerObject::Invoke(name, kind, params);
  }
  // The server object is made by the registered factory and no test holds a pointer to it, so the
  // list is static. It outlives each server and each test, and SetUp has to clear it.
  static inline std::vector<std::pair<std::string, std::string>> requests;
};

// Gives each test its own scratch installation, a server in this process, scripted dialogs and a
// window that is created but not started. The gap before StartAndShow is where a test changes the
// database or sets StartQuery, StartMode and StartValues. User actions go through driver_, and
// results are read from the window, the recorded requests and the database file.
class SingleFormTest : public ::testing::Test {
 protected:
  // The order counts: the server class is registered before the manager connects, and the rights
  // are in the database before the window starts. The window comes last because it is handed the
  // manager.
  void SetUp() override {
    TRecordingServer::requests.clear();
    core::RegisterOleClass(kAppServerClassName, [] {
      // The configuration is read each time a server is made, not when the class is registered.
      return std::make_shared<TRecordingServer>(appserver::ServerConfigFromInstallation());
    });
    // Without its final C the file name is PURI01, the program code under which the tests store
    // rights, attachments and link rules.
    win::SetModuleFileName("/opt/app/PURI01C.so");
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    // The planners maintain the supplier master here: add, edit, delete, print.
    Sql("UPDATE KeltMR SET MR003 = 'X,N,N,NYYYYYYYYYYY,YYYYYYY,YYYYYYY' "
        "WHERE MR001 = 'PLN' AND MR002 = 'PURI01'");
    manager_ = std::make_shared<workcenter::WorkManager>(
        workcenter::ReadWorkManagerSettings(demo_.files.clientProfile));
    manager_->Call("Connect");
    // Linked programs are not run: the request is kept in started_ for the test to look at, and 0
    // is returned to the caller.
    manager_->SetProgramRunner([this](const workcenter::ProgramRequest& request, Variant&) {
      started_.push_back(request);
      return 0;
    });
    CreateWindow();
  }
  // A window opened for one edit or add frees itself, and window_ then points to a destroyed
  // object, so alive_ decides whether there is still something to free. The server class, module
  // name and code page are process-wide and would otherwise leak into the next test.
  void TearDown() override {
    if (alive_) window_->Free();
    core::UnregisterOleClass(kAppServerClassName);
    win::SetModuleFileName("");
    win::SetAnsiCodePage(0);
  }

  // Kept apart from SetUp because the code page test needs a second window. The pointer and the
  // weak reference must be renewed together, and the manager must be set before Start.
  void CreateWindow() {
    window_ = vcl::Create<TfrmSupplier>(nullptr);
    alive_ = core::Weak<TfrmSupplier>(window_);
    window_->Brokers->WorkManager = Variant(core::DispatchPtr(manager_));
  }

  // The statement goes straight to the database file over a connection of its own, past the server
  // and the window. That is how the tests play another user who changes a record in the meantime.
  void Sql(const std::string& statement) {
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    db->ExecuteScript(statement);
  }
  // The value comes from the database file and not from the client's data set, so it shows what a
  // save really stored. It is returned as text, which is why counts are compared with "0" and "1".
  std::string Stored(const std::string& sql) {
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    return core::VarToStr(appserver::QueryValue(*db, sql, {}));
  }
  // Starts and shows the window as the host does.
  void StartAndShow() {
    // A failed ASSERT leaves only this helper, not the test that called it, so later failures of
    // the same test may just follow from a window that did not start.
    ASSERT_TRUE(window_->Start(core::VarArrayOf({"planner", "DEMO", "ORMDEMO", int64_t(0), ""})));
    window_->Show();
    window_->SetFocus();
  }
  // The rows the window has: a query on the supplier codes through the key page.
  void QuerySuppliers(const std::string& codeLike) {
    // The answer is queued before F6 is pressed, because the key press returns only after the
    // query window has closed again. That also keeps the references captured here valid while the
    // script runs. For "S00" the server receives PURMA.MA001 like 'S00%'.
    dialogs_->AnswerWindow<TQBEForm>([&](TQBEForm& q) {
      driver_.SelectItem(*q.cboKeyFilter[0], "like");
      // The box keeps the last value: the user deletes it first.
      driver_.Focus(*q.edKeyValue[0]);
      // The length is taken once, before the first key, since the text shrinks with every
      // backspace: a box holding "S00" gets three. It counts bytes, which equals characters for
      // these plain codes.
      for (size_t i = q.edKeyValue[0]->Text().size(); i > 0; --i) driver_.PressKey(vcl::VK_BACK);
      driver_.Type(codeLike);
      driver_.Click(*q.BBOK);
    });
    driver_.PressKey(vcl::VK_F6);
  }
  db::TClientDataSet& Main() { return *window_->Module()->cdsMain; }
  // The texts of a column of the browse grid, top to bottom.
  std::vector<std::string> Column(const std::string& field) {
    vcl::TwwDBGrid& grid = *window_->gdHead;
    std::vector<std::string> texts;
    int col = grid.ColumnIndexOfName(field);
    // Cell rows include the title as row 0, so the records start after the fixed rows. ClickCell
    // counts the records alone, from 0: in an unsorted list S005 is cell row 5 but click row 4.
    for (int row = grid.FixedRowCount(); row < grid.RowCount(); ++row)
      texts.push_back(grid.CellView(col, row).text);
    return texts;
  }
  // Everything the files of a folder (a Windows path) hold; empty when there is none.
  static std::string FolderText(const std::string& windowsFolder) {
    std::string all;
    const std::filesystem::path folder = win::ToNativePath(windowsFolder);
    // A missing folder is no error and gives an empty text, so a search for an expected piece then
    // simply fails in the test.
    if (!std::filesystem::exists(folder)) return all;
    // Directory entries come in no fixed order and the files are joined without a separator, so
    // tests may search for pieces of text but not rely on their sequence.
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(file.path(), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }
  static std::string AlertLogs() { return FolderText(GetAlertFolder() + "Log\\"); }

  // Members are built in this order and destroyed in reverse. The installation comes first because
  // everything else works on its files, and app_ must stand before driver_, which is built from
  // it.
  appserver::testing::ScratchInstallation demo_{"singlecf", 4, 2};
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  TUserDriver driver_{app_};
  std::shared_ptr<workcenter::WorkManager> manager_;
  std::vector<workcenter::ProgramRequest> started_;
  TfrmSupplier* window_ = nullptr;
  // Turns false when the window is destroyed, while window_ keeps its old address. After
  // ProcessMessages in the tests of closing windows, only this member may still be asked.
  core::Weak<TfrmSupplier> alive_;
};

// The window is examined as the designer left it, before Start, so no data, rights or mode have
// touched it yet.
TEST_F(SingleFormTest, TheDesignAddsOKCancelTheHeadPagesTheBrowseGridAndTheMenus) {
  TfrmSupplier& w = *window_;
  EXPECT_EQ(w.btnOK->ImageIndex(), 10);
  EXPECT_EQ(w.btnOK->Hint(), "保存");
  EXPECT_EQ(w.btnCancel->ImageIndex(), 11);
  EXPECT_EQ(w.btnCancel->Hint(), "取消");
  EXPECT_EQ(w.btnOK->Parent(), w.ToolBar1);
  // With twelve images the highest index is 11, so the pictures of OK and Cancel, 10 and 11, are
  // the last two of the list.
  EXPECT_EQ(w.ImageList1->Count(), 12);
  EXPECT_FALSE(w.btnReFresh->Enabled());
  EXPECT_FALSE(w.pnlHead->Visible());
  EXPECT_EQ(w.pnlHead->Height(), 23);
  EXPECT_EQ(w.pgHead->TabHeight(), 20);
  EXPECT_EQ(w.pgHead->TabWidth(), 80);
  EXPECT_FALSE(w.pgHead->TabStop());
  // Four pages are the inherited first head page, the two that the supplier window adds and the
  // browse page. The size is asserted because the next lines index the pages.
  ASSERT_EQ(w.pgHead->PageCount(), 4);
  EXPECT_EQ(w.pgHead->Pages(0)->Caption(), "详细字段");
  EXPECT_EQ(w.pgHead->Pages(3), w.tbsBrowse);  // the pages of the window come before it
  EXPECT_EQ(w.tbsBrowse->Caption(), "信息浏览");
  EXPECT_EQ(w.gdHead->Parent(), w.tbsBrowse);
  EXPECT_TRUE(w.gdHead->ReadOnly());
  // 15532027 is 0xECFFFB, the same pale yellow that the colour test finds on record 1.
  EXPECT_EQ(w.gdHead->Color(), vcl::TColor(15532027));
  EXPECT_TRUE(w.gdHead->TitleButtons());
  EXPECT_EQ(w.gdHead->TitleAlignment(), vcl::TAlignment::taCenter);
  EXPECT_EQ(w.gdHead->TitleImageList(), w.SortMapList);
  EXPECT_EQ(w.SortMapList->Count(), 2);
  EXPECT_EQ(w.SortMapList->Width(), 16);
  EXPECT_TRUE(w.gdHead->HasOption(vcl::TDBGridOption::dgAlwaysShowSelection));
  EXPECT_FALSE(w.gdHead->HasOption(vcl::TDBGridOption::dgRowSelect));
  EXPECT_EQ(w.gdHead->KeyOptions(), 0u);
  // A null parent means that the item's place is not checked, and an empty shortcut means that the
  // item must have none.
  struct Item {
    vcl::TMenuItem* item;
    vcl::TMenuItem* parent;
    const char* caption;
    const char* shortcut;
  } items[] = {
      {w.miPrint, w.MenuItem1, "打印", ""},
      {w.miPrior, w.MenuItem1, "上一个(&P)", "Ctrl+P"},
      {w.miNext, w.MenuItem1, "下一个(&N)", "Ctrl+N"},
      {w.N1, w.MenuItem11, "-", ""},
      {w.miOK, w.MenuItem11, "确定", "F12"},
      {w.miCancel, w.MenuItem11, "取消", ""},
      {w.miTable2Excel, w.miExport, "资料转Excel(含格式)", "Ctrl+F1"},
      {w.miTable2Excel2, w.miExport, "资料转Excel(不含格式)", "Ctrl+F2"},
      {w.miOpenF2Window, nullptr, "F2 查询窗口", ""},
      {w.miOpenF3Window, nullptr, "F3 查询窗口", ""},
      {w.miOpenF4Window, nullptr, "F4 查询窗口", ""},
  };
  for (const Item& i : items) {
    EXPECT_EQ(i.item->Caption(), i.caption) << i.item->Name();
    if (i.parent) EXPECT_EQ(i.item->Parent(), i.parent) << i.item->Name();
    EXPECT_EQ(vcl::ShortCutToText(i.item->ShortCut()), i.shortcut) << i.item->Name();
  }
  EXPECT_FALSE(w.miPrint->Enabled());
  EXPECT_EQ(w.miExport->Caption(), "汇出(&E)");
  EXPECT_EQ(w.miExport->GroupIndex(), 100);
  EXPECT_EQ(w.popOpenF2Window->Items()->Count(), 3);
}

TEST_F(SingleFormTest, AKeyQueryReachesTheServerAndShowsItsRows) {
  StartAndShow();
  QuerySuppliers("S00");
  ASSERT_FALSE(TRecordingServer::requests.empty());
  // Only the latest request is looked at, so anything asked for while the window started does not
  // matter. The typed text has gained its trailing % and the field its table name; the order
  // defaults to the key.
  EXPECT_EQ(TRecordingServer::requests.back().first, "PURMA.MA001 like 'S00%'");
  EXPECT_EQ(TRecordingServer::requests.back().second, "MA001");
  EXPECT_EQ(window_->pgHead->ActivePage(), window_->tbsBrowse);
  EXPECT_EQ(driver_.Focused(), window_->gdHead);
  EXPECT_TRUE(window_->TitleSortEnabled);
  EXPECT_FALSE(window_->AttachmentsOffered);
  EXPECT_EQ(Column("MA001"), (std::vector<std::string>{"S001", "S002", "S003", "S004", "S005",
                                                       "S006", "S007", "S008", "S009"}));
  EXPECT_EQ(TUserDriver::StatusText(*window_->Status, 0), "浏览");
}

TEST_F(SingleFormTest, AnAdvancedQueryWithASortListReachesTheServer) {
  StartAndShow();
  dialogs_->AnswerWindow<TQBEForm>([&](TQBEForm& q) {
    driver_.SelectTab(*q.ExtPageControl1, *q.TabSheet2);
    // The index counts from 0 over the fields of the head table, so 3 is the fourth field.
    driver_.SelectItem(*q.cboField, 3);  // MA004, the currency
    driver_.TypeInto(*q.cboValue, "RMB");
    driver_.Click(*q.BbAssign);
    driver_.SelectItem(*q.ListBox1, 0);  // MA001, descending
    driver_.Click(*q.SpeedButton1);
    driver_.Click(*q.BBOK);
  });
  driver_.PressKey(vcl::VK_F6);
  ASSERT_FALSE(TRecordingServer::requests.empty());
  EXPECT_EQ(core::Trim(TRecordingServer::requests.back().first), "(PURMA.MA004 = 'RMB')");
  EXPECT_EQ(TRecordingServer::requests.back().second, "MA001 desc");
  std::vector<std::string> codes = Column("MA001");
  // Two rows are needed for the comparison that follows. The check also keeps the loop over the
  // currencies from passing merely because the grid is empty.
  ASSERT_GE(codes.size(), 2u);
  EXPECT_GT(codes[0], codes[1]);
  for (const std::string& currency : Column("MA004")) EXPECT_EQ(currency, "RMB");
}

TEST_F(SingleFormTest, ACancelledQueryWindowQueriesNothing) {
  StartAndShow();
  // Counted after the start, so that only requests caused by F6 could change the number.
  const size_t before = TRecordingServer::requests.size();
  dialogs_->AnswerWindow(vcl::mrCancel);
  driver_.PressKey(vcl::VK_F6);
  EXPECT_EQ(TRecordingServer::requests.size(), before);
  EXPECT_EQ(window_->pgHead->ActivePage(), window_->tbsBrowse);
}

TEST_F(SingleFormTest, AQueryTheServerRefusesIsToldAndLogged) {
  StartAndShow();
  dialogs_->AnswerWindow<TQBEForm>([&](TQBEForm& q) {
    driver_.SelectTab(*q.ExtPageControl1, *q.TabSheet2);
    // The condition is written straight into the memo, so a column that does not exist gets as far
    // as the server. The user sees only the general message, while the column's name is found in
    // the alert log.
    driver_.TypeInto(*q.Memo1, "(PURMA.NOSUCH = 1)");
    driver_.Click(*q.BBOK);
  });
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_F6);
  EXPECT_EQ(dialogs_->MessageTexts(), std::vector<std::string>{"查询资料失败! "});
  EXPECT_NE(AlertLogs().find("NOSUCH"), std::string::npos);
  EXPECT_EQ(window_->EditMode, emBrowse);
  EXPECT_EQ(window_->pgHead->ActivePage(), window_->tbsBrowse);
  // No rows came back, so there is no record to edit.
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->btnEdit));
}

TEST_F(SingleFormTest, SavingANewRecordStartsTheNextOne) {
  StartAndShow();
  driver_.PressKey(vcl::VK_F5);
  EXPECT_EQ(window_->EditMode, emAdd);
  EXPECT_EQ(window_->pgHead->ActivePage(), window_->tbsHead1);
  EXPECT_EQ(TUserDriver::ColorOf(*window_->edMA001), kKeyFieldColor);
  driver_.TypeInto(*window_->edMA001, "S901");
  driver_.TypeInto(*window_->edMA002, "新华五金");
  driver_.TypeInto(*window_->edMA003, "新华五金有限公司");
  // F12 is the shortcut of miOK; the second record is saved with the button, so both ways are
  // covered.
  driver_.PressKey(vcl::VK_F12);
  EXPECT_EQ(Stored("SELECT MA002 FROM PURMA WHERE MA001 = 'S901'"), "新华五金");
  EXPECT_EQ(Stored("SELECT FLAG FROM PURMA WHERE MA001 = 'S901'"), "1");
  // The next new record is ready at once.
  EXPECT_EQ(window_->EditMode, emAdd);
  // The mode of the window and the state of the data set are separate values, and both have to be
  // back in adding for the user to go on typing.
  EXPECT_EQ(Main().State(), db::TDataSetState::Insert);
  EXPECT_EQ(TUserDriver::TextOf(*window_->edMA001), "");
  EXPECT_EQ(TUserDriver::StatusText(*window_->Status, 0), "新增");
  EXPECT_FALSE(window_->SaveFailed);
  EXPECT_TRUE(dialogs_->Shown().empty());
  driver_.TypeInto(*window_->edMA001, "S902");
  driver_.TypeInto(*window_->edMA002, "永兴电子");
  driver_.Click(*window_->btnOK);
  EXPECT_EQ(Stored("SELECT MA002 FROM PURMA WHERE MA001 = 'S902'"), "永兴电子");
}

TEST_F(SingleFormTest, TheKeyIsAskedForFirstThenTheRequiredFields) {
  StartAndShow();
  // The colour is checked before F5: a required field is marked as soon as the window is shown,
  // not only while a record is added.
  EXPECT_EQ(TUserDriver::ColorOf(*window_->edMA002), vcl::RGB(255, 255, 175));
  driver_.PressKey(vcl::VK_F5);
  EXPECT_EQ(driver_.Focused(), window_->edMA001);
  driver_.TypeInto(*window_->edMA003, "无编号有限公司");
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.Click(*window_->btnOK);
  // The post is refused, so no save is tried and no save failure is told.
  EXPECT_EQ(dialogs_->MessageTexts(), std::vector<std::string>{"[MA001]必须输入! "});
  EXPECT_EQ(driver_.Focused(), window_->edMA001);
  // With the key filled in, the same click gets one check further and stops at MA002. Each refusal
  // puts the focus on the field it names.
  driver_.TypeInto(*window_->edMA001, "S904");
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.Click(*window_->btnOK);
  EXPECT_EQ(dialogs_->MessageTexts().back(), "[MA002]必须输入! ");
  EXPECT_EQ(driver_.Focused(), window_->edMA002);
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM PURMA WHERE MA001 = 'S904'"), "0");
  EXPECT_EQ(window_->EditMode, emAdd);
  EXPECT_TRUE(window_->SaveFailed);
}

TEST_F(SingleFormTest, ARefusedSaveIsShownLoggedAndTheRecordStaysEditable) {
  StartAndShow();
  QuerySuppliers("S00");
  driver_.PressKey(vcl::VK_F7);
  ASSERT_EQ(window_->EditMode, emEdit);
  driver_.TypeInto(*window_->edMA002, "改名供应商");
  // Someone else changes the same supplier meanwhile.
  Sql("UPDATE PURMA SET MA002 = '别人改的', FLAG = FLAG + 1 WHERE MA001 = 'S001'");
  // The query window is still in the list of shown dialogs. Without clearing it the two messages
  // of the save would not be entries 0 and 1.
  dialogs_->ClearShown();
  dialogs_->AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk);
  driver_.Click(*window_->btnOK);
  const auto& shown = dialogs_->Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].type, vcl::TMsgDlgType::mtError);  // the server's reason
  EXPECT_NE(shown[0].text.find("其他用户修改"), std::string::npos);
  EXPECT_NE(shown[1].text.find("保存资料失败"), std::string::npos);
  const std::string logs = AlertLogs();
  EXPECT_NE(logs.find("Single保存失败 Context :"), std::string::npos);
  EXPECT_NE(logs.find("Single保存失败 PreviousError :"), std::string::npos);
  // After the refusal the user's text is still in the edit and the other user's text is still in
  // the database, so neither change is lost.
  EXPECT_EQ(Main().State(), db::TDataSetState::Edit);
  EXPECT_EQ(window_->EditMode, emEdit);
  EXPECT_EQ(TUserDriver::TextOf(*window_->edMA002), "改名供应商");
  EXPECT_EQ(Stored("SELECT MA002 FROM PURMA WHERE MA001 = 'S001'"), "别人改的");
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->btnOK));
}

TEST_F(SingleFormTest, ANewRecordTheServerRefusesCanBeCorrectedAndSaved) {
  StartAndShow();
  driver_.PressKey(vcl::VK_F5);
  driver_.TypeInto(*window_->edMA001, "S001");  // taken
  driver_.TypeInto(*window_->edMA002, "重复供应商");
  dialogs_->ClearShown();
  dialogs_->AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk);
  driver_.Click(*window_->btnOK);
  ASSERT_EQ(dialogs_->Shown().size(), 2u);
  EXPECT_NE(dialogs_->Shown()[1].text.find("保存资料失败"), std::string::npos);
  EXPECT_EQ(window_->EditMode, emAdd);
  EXPECT_EQ(TUserDriver::TextOf(*window_->edMA002), "重复供应商");
  // Only the code is typed again; the name from the refused attempt must still be there to be
  // saved with it.
  driver_.TypeInto(*window_->edMA001, "S905");
  driver_.Click(*window_->btnOK);
  EXPECT_EQ(dialogs_->Shown().size(), 2u);
  EXPECT_EQ(Stored("SELECT MA002 FROM PURMA WHERE MA001 = 'S905'"), "重复供应商");
  EXPECT_NE(Stored("SELECT MA002 FROM PURMA WHERE MA001 = 'S001'"), "重复供应商");
  // Exactly one row shows that the refused attempt left nothing behind, neither under S001 nor as
  // a second new record.
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM PURMA WHERE MA002 = '重复供应商'"), "1");
  EXPECT_EQ(window_->EditMode, emAdd);
  EXPECT_EQ(TUserDriver::TextOf(*window_->edMA001), "");
}

TEST_F(SingleFormTest, AWindowOpenedForOneEditClosesAfterTheSaveWithResultOne) {
  window_->StartQuery = "PURMA.MA001 = 'S002'";
  window_->StartMode = 8;
  // The bounds are given in pairs: 0 to 1 for the first dimension, 0 to 0 for the second. The
  // first index picks field name or value, the second the pair, so this array holds one pair.
  Variant values = core::VarArrayCreate({0, 1, 0, 0});
  values.At(0, 0) = "MA007";
  values.At(1, 0) = "联系人甲";
  window_->StartValues = values;
  StartAndShow();
  ASSERT_EQ(window_->EditMode, emEdit);
  EXPECT_TRUE(window_->CloseAfterSave);
  EXPECT_EQ(TUserDriver::TextOf(*window_->edMA001), "S002");
  // The start query is used up by the start, so it does not stay behind as a condition for later
  // queries.
  EXPECT_TRUE(window_->StartQuery.empty());
  driver_.TypeInto(*window_->edMA002, "单次更改");
  driver_.Click(*window_->btnOK);
  // The result must be read before ProcessMessages, because the window is destroyed while the
  // messages are handled. From then on window_ must not be used.
  EXPECT_EQ(window_->ResultCode, 1);
  driver_.ProcessMessages();
  EXPECT_FALSE(alive_);  // the window freed itself
  EXPECT_EQ(Stored("SELECT MA002 FROM PURMA WHERE MA001 = 'S002'"), "单次更改");
}

TEST_F(SingleFormTest, AWindowStartedForEditingStaysOpenAndReportsTwo) {
  window_->StartQuery = "PURMA.MA001 = 'S002'";
  window_->StartMode = 3;
  StartAndShow();
  ASSERT_EQ(window_->EditMode, emEdit);
  driver_.TypeInto(*window_->edMA002, "多次更改");
  driver_.Click(*window_->btnOK);
  // With start mode 3 the save returns to browsing and the window stays, unlike mode 8. The result
  // is 2 here and 1 there, so the host can tell the two apart.
  EXPECT_EQ(window_->EditMode, emBrowse);
  EXPECT_TRUE(TUserDriver::IsVisible(*window_));
  driver_.CloseWindow(*window_);
  EXPECT_EQ(window_->ResultCode, 2);
  driver_.ProcessMessages();
  EXPECT_FALSE(alive_);
}

TEST_F(SingleFormTest, TitleClicksSortAscendingDescendingAscending) {
  StartAndShow();
  QuerySuppliers("S00");  // S008 is the only one in USD
  vcl::TwwDBGrid& grid = *window_->gdHead;
  const int title = grid.ColumnIndexOfName("MA004");
  // Row 0 is the title. Its image is -1 when the column is unsorted, otherwise an index into the
  // two images of SortMapList: 0 for ascending, 1 for descending.
  auto titleImage = [&] { return grid.CellView(title, 0).imageIndex; };
  EXPECT_EQ(titleImage(), -1);
  driver_.ClickTitle(grid, "MA004");
  // USD sorts after the other currencies of these rows, so the single USD row is last when
  // ascending and first when descending. One row is enough to tell the direction.
  EXPECT_EQ(Column("MA004").back(), "USD");
  EXPECT_EQ(titleImage(), 0);
  driver_.ClickTitle(grid, "MA004");
  EXPECT_EQ(Column("MA004").front(), "USD");
  EXPECT_EQ(titleImage(), 1);
  driver_.ClickTitle(grid, "MA004");
  EXPECT_EQ(Column("MA004").back(), "USD");
  EXPECT_EQ(titleImage(), 0);
  // Editing the sorted row S008 gives the rows back their default order; while editing the
  // browse page is out of reach, and a title click would change nothing.
  driver_.ClickCell(grid, "MA001", 8);
  // Click row 8 is the ninth and last of the nine rows, which in ascending order is S008.
  driver_.PressKey(vcl::VK_F7);
  EXPECT_EQ(TUserDriver::TextOf(*window_->edMA001), "S008");
  EXPECT_EQ(window_->Module()->SortField, nullptr);
  EXPECT_EQ(Main().State(), db::TDataSetState::Edit);
  // The handler is called directly because the user cannot reach the title now; its own check of
  // the mode is what is tested.
  window_->gdHeadTitleButtonClick(&grid, "MA004");
  EXPECT_EQ(window_->Module()->SortField, nullptr);
}

TEST_F(SingleFormTest, BrowseRowsAlternateColoursAndKeyTitlesStandOut) {
  StartAndShow();
  QuerySuppliers("S00");
  vcl::TwwDBGrid& grid = *window_->gdHead;
  const int code = grid.ColumnIndexOfName("MA001"), name = grid.ColumnIndexOfName("MA002");
  // A TColor holds blue in the high byte, then green, then red in the low one: 0xECFFFB is red
  // 251, green 255, blue 236.
  EXPECT_EQ(grid.CellView(name, 1).color, vcl::TColor(0xECFFFB));  // record 1: pale yellow
  EXPECT_EQ(grid.CellView(name, 2).color, vcl::TColor(0xE7F9CE));  // record 2: pale green
  EXPECT_EQ(grid.CellView(name, 1).fontColor, vcl::clBlack);
  EXPECT_EQ(grid.CellView(code, 0).color, kKeyFieldColor);
  EXPECT_NE(grid.CellView(name, 0).color, kKeyFieldColor);
}

TEST_F(SingleFormTest, PagesFollowTheModeTheRightsAndTheKeys) {
  StartAndShow();
  QuerySuppliers("S00");
  // Asks for the active page anew on every call, so each check sees the result of the key or click
  // just before it.
  auto page = [&] { return window_->pgHead->ActivePage(); };
  EXPECT_FALSE(window_->tbsHead1->Enabled());
  EXPECT_TRUE(window_->tbsBrowse->Enabled());
  EXPECT_FALSE(window_->btnMA012->Enabled());
  EXPECT_FALSE(window_->pnlHead->Enabled());
  driver_.PressKey(vcl::VK_F7);
  EXPECT_EQ(page(), window_->tbsHead1);
  EXPECT_EQ(driver_.Focused(), window_->edMA002);
  EXPECT_TRUE(window_->btnMA012->Enabled());
  EXPECT_TRUE(window_->pnlHead->Enabled());
  EXPECT_TRUE(window_->tbsHead1->Enabled());
  EXPECT_FALSE(window_->tbsBrowse->Enabled());
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->edMA001));  // keys stay while editing
  driver_.PressKey(vcl::VK_RIGHT, vcl::ssCtrl);
  EXPECT_EQ(page(), window_->tbsHead2);
  driver_.PressKey(vcl::VK_RIGHT, vcl::ssCtrl);
  EXPECT_EQ(page(), window_->tbsHead3);
  driver_.PressKey(vcl::VK_RIGHT, vcl::ssCtrl);  // never the browse page while editing
  EXPECT_EQ(page(), window_->tbsHead1);
  driver_.PressKey(vcl::VK_LEFT, vcl::ssCtrl);
  EXPECT_EQ(page(), window_->tbsHead3);
  // The attempt is made with the mouse and must be refused: the page that was open stays open.
  driver_.SelectTab(*window_->pgHead, *window_->tbsBrowse);
  EXPECT_EQ(page(), window_->tbsHead3);
  // Rights bit 17 refuses head page 2.
  window_->Rights.set(17);
  // The test leaves tbsHead3 first; otherwise staying there would look the same as being allowed
  // in. Head page 2 counts from 0, which is tbsHead3.
  driver_.SelectTab(*window_->pgHead, *window_->tbsHead1);
  driver_.SelectTab(*window_->pgHead, *window_->tbsHead3);
  EXPECT_EQ(page(), window_->tbsHead1);
  // The right is given back because the key steps further down start from tbsHead3.
  window_->Rights.reset(17);
  dialogs_->AnswerMessage(vcl::mrOk);  // give up the edit
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(window_->EditMode, emBrowse);
  window_->pgHead->SetActivePage(window_->tbsHead3);
  driver_.PressKey(vcl::VK_RIGHT, vcl::ssCtrl);
  EXPECT_EQ(page(), window_->tbsBrowse);
  window_->pgHead->SetActivePage(window_->tbsHead1);
  driver_.PressKey(vcl::VK_LEFT, vcl::ssCtrl);  // browsing, left of the first page is the last
  EXPECT_EQ(page(), window_->tbsBrowse);
  // Enter in the browse grid shows the record, and so does a double click.
  driver_.Focus(*window_->gdHead);
  driver_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(page(), window_->tbsHead1);
  window_->pgHead->SetActivePage(window_->tbsBrowse);
  driver_.DoubleClick(*window_->gdHead);
  EXPECT_EQ(page(), window_->tbsHead1);
}

TEST_F(SingleFormTest, EnterGoesPageByPageAndSavesOnTheLastControl) {
  StartAndShow();
  driver_.PressKey(vcl::VK_F5);
  // It is the control with the highest tab order on the last head page: rgKind has 0 and edMA010
  // has 1.
  EXPECT_EQ(window_->LastHeadControl, window_->edMA010);
  driver_.TypeInto(*window_->edMA001, "S903");
  driver_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(driver_.Focused(), window_->edMA002);
  // Type writes to whatever has the focus, so the name lands in MA002 only because Enter has just
  // moved there.
  driver_.Type("回车供应商");
  driver_.TypeInto(*window_->edMA003, "回车供应商有限公司");
  driver_.PressKey(vcl::VK_RETURN);  // the last control of the first page
  EXPECT_EQ(window_->pgHead->ActivePage(), window_->tbsHead2);
  // The test skips ahead to tab order 3. The next control is rgSample with 4, and the focus goes
  // to its chosen button, not to the group itself.
  driver_.Focus(*window_->edMA008);
  driver_.PressKey(vcl::VK_RETURN);
  ASSERT_EQ(driver_.Focused(), window_->rgSample->Buttons(0));
  driver_.PressKey(vcl::VK_RETURN);  // a button of the page's last radio group
  EXPECT_EQ(window_->pgHead->ActivePage(), window_->tbsHead3);
  driver_.Focus(*window_->rgKind->Buttons(1));
  driver_.PressKey(vcl::VK_RETURN);  // a button of another group: on to the next control
  EXPECT_EQ(window_->pgHead->ActivePage(), window_->tbsHead3);
  EXPECT_EQ(driver_.Focused(), window_->edMA010);
  driver_.TypeInto(*window_->edMA010, "工业园区1号");
  driver_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(Stored("SELECT MA010 FROM PURMA WHERE MA001 = 'S903'"), "工业园区1号");
  EXPECT_EQ(window_->EditMode, emAdd);
}

TEST_F(SingleFormTest, PrintAndExportFollowTheRowsTheModeAndTheRights) {
  StartAndShow();
  // Printing needs both rows and a report. Here the report is set and the rows are missing;
  // afterwards it is the other way round, so each condition is seen to block on its own.
  window_->ReportName = "PURR01";
  QuerySuppliers("Z");  // nothing to print or export
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->btnPrint));
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->miTable2Excel));
  window_->ReportName.clear();
  QuerySuppliers("S00");
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->btnPrint));  // no report for the program
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->miTable2Excel));
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->miTable2Excel2));
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->btnOK));
  window_->ReportName = "PURR01";
  // No user action follows the assignment, so the test asks for the refresh itself. Without it the
  // button would be judged in its earlier state.
  window_->UpdateActions();
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->btnPrint));
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->miPrint));
  // The complement is computed as an int; the cast brings the mask back to 16 bits before it is
  // applied.
  window_->HostRights &= static_cast<uint16_t>(~hrPrint);
  window_->UpdateActions();
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->miPrint));
  window_->HostRights |= hrPrint;
  // Report, rows and print right are all present again, so only the edit mode can be what turns
  // printing and exporting off.
  driver_.PressKey(vcl::VK_F7);
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->btnPrint));
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->miTable2Excel));
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->btnOK));
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->miCancel));
}

TEST_F(SingleFormTest, TheTextExportWritesTheRowsOfTheBrowseGrid) {
  StartAndShow();
  QuerySuppliers("S00");
  dialogs_->ClearShown();
  dialogs_->AnswerMessage(vcl::mrNo);  // the file is not opened
  driver_.Click(*window_->miTable2Excel2);
  ASSERT_EQ(dialogs_->MessageTexts().size(), 1u);
  // The export goes to a folder named after the user. ProfilePath has to end with a separator,
  // since the rest is simply appended.
  const std::string written = FolderText(window_->ProfilePath + "c_data\\planner");
  for (const char* code : {"S001", "S005", "S009"})
    EXPECT_NE(written.find(code), std::string::npos) << code;
  EXPECT_EQ(written.find("S010"), std::string::npos);
}

TEST_F(SingleFormTest, AttachmentKeysAreFoundWhateverOrderTheServerGivesThem) {
  // The server hands out its keys in its own order, upper case before lower case.
  Sql("INSERT INTO ATTACH (CompanyID, Parent, KeyValues, FileName) VALUES "
      "('DEMO', 'PURI01', 'S005', 'offer.pdf'), ('DEMO', 'PURI01', 'a-note', 'a.txt'), "
      "('DEMO', 'PURI01', 'b-note', 'b.txt'), ('DEMO', 'INVI02', 'S004', 'x.txt'), "
      "('OTHER', 'PURI01', 'S003', 'y.txt')");
  StartAndShow();
  QuerySuppliers("S00");
  window_->LoadAttachmentKeys();
  // Five rows were inserted, but only S005, a-note and b-note belong to both this company and this
  // program. In byte order S005 comes before a-note, without regard to case it comes after b-note;
  // a search that assumes the wrong order would miss it.
  EXPECT_EQ(window_->AttachmentKeys->Count(), 3);
  driver_.ClickCell(*window_->gdHead, "MA001", 4);
  // Makes sure that the click really moved the data set, because HasAttachment is asked about the
  // current record.
  ASSERT_EQ(Main().FieldByName("MA001")->AsString(), "S005");
  EXPECT_TRUE(window_->HasAttachment());
  for (int row : {2, 3}) {  // S003 of another company, S004 of another program
    driver_.ClickCell(*window_->gdHead, "MA001", row);
    EXPECT_FALSE(window_->HasAttachment()) << Main().FieldByName("MA001")->AsString();
  }
}

TEST_F(SingleFormTest, ALinkRuleOpensTheProgramWithTheQuotedValue) {
  // The rule leads from the source field MA003 to the field MB002 of program INVI02. Source and
  // target are each stored twice, which stands for a single field on that side.
  Sql("INSERT INTO ADMMR (MR001, MR002, MR003, MR004, MR005, MR006, MR007, MR008, MR009, MR010, "
      "MR011) VALUES ('PURI01', '', '', 'MA003', 'MA003', 'INVI02', 'MB002', 'MB002', '', '', "
      "'0001')");
  Sql("UPDATE PURMA SET MA003 = 'O''Brien 电子' WHERE MA001 = 'S003'");
  StartAndShow();
  QuerySuppliers("S00");
  driver_.ClickCell(*window_->gdHead, "MA003", 2);
  // The column clicked last decides which rule applies, and the current record supplies the value.
  // The apostrophe stored once in the table has to come out doubled in the condition.
  window_->OpenLinkedProgram(window_->gdHead, &Main());
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].program, "INVI02");
  EXPECT_EQ(core::VarToStr(started_[0].args), "MB002 = 'O''Brien 电子'");
  // A column without a rule opens nothing.
  driver_.ClickCell(*window_->gdHead, "MA002", 2);
  window_->OpenLinkedProgram(window_->gdHead, &Main());
  EXPECT_EQ(started_.size(), 1u);
}

TEST_F(SingleFormTest, AWindowOpenedForOneAddTakesTheHostsValuesAndClosesAfterTheSave) {
  window_->StartMode = 7;
  // Bounds 0 to 1 in both dimensions make room for two pairs: At(0, k) is the field and At(1, k)
  // its value.
  Variant values = core::VarArrayCreate({0, 1, 0, 1});
  values.At(0, 0) = "MA004";
  values.At(1, 0) = "USD";
  values.At(0, 1) = "MA012";
  values.At(1, 1) = "P003";
  window_->StartValues = values;
  StartAndShow();
  ASSERT_EQ(window_->EditMode, emAdd);
  // The host's value is in the new record before anything is typed, so the user can still see and
  // change it.
  EXPECT_EQ(Main().FieldByName("MA004")->AsString(), "USD");
  driver_.TypeInto(*window_->edMA001, "S910");
  driver_.TypeInto(*window_->edMA002, "美元供应商");
  driver_.Click(*window_->btnOK);
  EXPECT_EQ(window_->ResultCode, 1);
  driver_.ProcessMessages();
  EXPECT_FALSE(alive_);
  // Both fields are read in one text, so a single comparison shows that neither of the host's
  // values was lost in the save.
  EXPECT_EQ(Stored("SELECT MA004 || '/' || MA012 FROM PURMA WHERE MA001 = 'S910'"), "USD/P003");
}

TEST_F(SingleFormTest, TheQueryWindowIsMadeOnceForTheHeadTableAndItsKeys) {
  StartAndShow();
  // The query window exists as soon as the window has started, before F6 is pressed for the first
  // time.
  TQBEForm* window = window_->QBEForm;
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Owner(), window_);
  EXPECT_EQ(window->HeadDataSet, &Main());
  EXPECT_EQ(window->HeadTable, "PURMA");
  EXPECT_EQ(window->KeyFields, "MA001");
  // The demo server is of SQL type 1, which takes no row limit: none is offered.
  EXPECT_EQ(window_->SqlType, 1);
  EXPECT_FALSE(window->Panel2->Visible());
  // Preparing the form again must keep the existing query window; a second one would lose what the
  // user last entered.
  window_->PrepareForm();
  EXPECT_EQ(window_->QBEForm, window);
  EXPECT_EQ(window_->FindTableField("PURMA", "MA002"), Main().FieldByName("MA002"));
  // A table that is not the head table gives null, even though the field name exists in the head
  // table, so callers have to check the result.
  EXPECT_EQ(window_->FindTableField("MRPTA", "MA002"), nullptr);
}

TEST_F(SingleFormTest, AttachmentsOpenForTheCurrentRecordWhenOffered) {
  auto attach = std::make_shared<core::testing::RecordingDispatch>();
  attach->AcceptAnything();
  // Registered for the length of this test only. The test keeps its own reference to the object
  // and reads the recorded calls from it.
  core::ScopedOleClass attachClass("AttachC.Class1", [attach] { return attach; });
  StartAndShow();
  QuerySuppliers("S00");
  driver_.ClickCell(*window_->gdHead, "MA001", 4);
  window_->ShowAttachments();
  EXPECT_EQ(attach->CountOf("Init"), 0u);  // single-table windows offer none
  window_->AttachmentsOffered = true;
  window_->ShowAttachments();
  // Asserted first, because LastCall below needs a call to have been made.
  ASSERT_EQ(attach->CountOf("Init"), 1u);
  const Variant args = attach->LastCall("Init").args[0];
  std::vector<std::string> texts;
  // The bounds are taken from the array itself, so the loop holds whatever index the window lets
  // it start with.
  for (int i = args.LowBound(); i <= args.HighBound(); ++i)
    texts.push_back(core::VarToStr(args[i]));
  EXPECT_EQ(texts, (std::vector<std::string>{"DEMO", "planner", "PURI01", "S005", "MA001", "1"}));
  EXPECT_EQ(attach->PutValue("ParentHandle").AsInt64(), window_->FormWindowHandle());
  EXPECT_EQ(attach->CountOf("ShowModal"), 1u);
  driver_.PressKey(vcl::VK_F5);  // nothing to attach to before the record is saved
  window_->ShowAttachments();
  EXPECT_EQ(attach->CountOf("Init"), 1u);
}

TEST_F(SingleFormTest, ALinkRuleIsChosenByTheValueOfItsSelectorField) {
  // The first rule has no value of its own and names MA004 as the selector. The other two carry
  // the value they are for: USD leads to PURI01 with MA003, RMB to INVI02 with MB002. EUR matches
  // neither, and then nothing is opened, not even the program of the first rule.
  Sql("INSERT INTO ADMMR (MR001, MR002, MR003, MR004, MR005, MR006, MR007, MR008, MR009, MR010, "
      "MR011) VALUES "
      "('PURI01', '', 'MA004', 'MA002', 'MA002', 'ORMANDX06', 'TB001', 'TB001', '', '', '0001'),"
      "('PURI01', 'USD', '', 'MA002', 'MA002', 'PURI01', 'MA003', 'MA003', '', 'USD', '0002'),"
      "('PURI01', 'RMB', '', 'MA002', 'MA002', 'INVI02', 'MB002', 'MB002', '', 'RMB', '0003')");
  Sql("UPDATE PURMA SET MA004 = 'EUR' WHERE MA001 = 'S009'");
  StartAndShow();
  QuerySuppliers("S00");
  auto open = [&](int row) {
    driver_.ClickCell(*window_->gdHead, "MA002", row);
    window_->OpenLinkedProgram(window_->gdHead, &Main());
  };
  open(7);  // S008 pays in USD
  open(0);  // S001 in RMB
  open(8);  // S009 in EUR: no rule
  ASSERT_EQ(started_.size(), 2u);
  EXPECT_EQ(started_[0].program, "PURI01");
  // The expected name is read from the database and quoted by the same helper, so the check does
  // not depend on the demo data's wording or on apostrophes in it.
  EXPECT_EQ(core::VarToStr(started_[0].args),
            "MA003 = " + qbe::QuotedValue(Stored("SELECT MA002 FROM PURMA WHERE MA001 = 'S008'")));
  EXPECT_EQ(started_[1].program, "INVI02");
}

TEST_F(SingleFormTest, TheNextNumberComesFromTheServerOrIsUnknown) {
  StartAndShow();
  std::string number;
  window_->GetNextNumber(number);
  EXPECT_NE(number, "unknown");
  EXPECT_FALSE(number.empty());
  // A table the server does not know makes the request fail. The string still holds the first
  // number at this point, so "unknown" shows that it is overwritten and no old number can be taken
  // for a new one.
  window_->Module()->MasterTable = "NOSUCH";
  dialogs_->AnswerMessage(vcl::mrOk);
  window_->GetNextNumber(number);
  EXPECT_EQ(number, "unknown");
  EXPECT_EQ(dialogs_->MessageTexts().back(), "取单据编号失败! ");
}

TEST_F(SingleFormTest, OutsideCodePage936TheEditableCombosOfTheHeadBecomeRequired) {
  StartAndShow();
  EXPECT_EQ(window_->RequiredFields, "cdsMain:MA002");
  // The first window is freed by hand and CreateWindow then renews window_ and alive_, which
  // leaves one window for TearDown. The code page is changed between the two, so the second window
  // meets it from its creation on.
  window_->Free();
  win::SetAnsiCodePage(950);
  CreateWindow();
  StartAndShow();
  EXPECT_EQ(window_->SystemCodePage(), "950");
  EXPECT_EQ(window_->RequiredFields, "cdsMain:MA002,MA005");  // not the read-only one
}

TEST_F(SingleFormTest, TheStatusPanelFollowsTheWindowsWidth) {
  StartAndShow();
  window_->SetWidth(900);
  // At a width of 900 the panel gets 730, which is 170 less than the window.
  EXPECT_EQ(window_->Status->Panels().Items(1)->Width(), 730);
}

// Needs no window and no server: the condition is built from the rule, two values and the SQL type
// alone. Type 0 joins with + and cuts with SUBSTRING, type 1 joins with ||.
TEST(LinkRuleCondition, EachCaseOfSourceAndTargetFields) {
  using linkrule::TLinkRule;
  struct Case {
    // The order in the rule is: two source fields, the program, two target fields, the separator.
    // Equal source fields mean that one value is used, equal target fields that one field is
    // compared. With TA001 and TA002 going to one target and "-" between them, "A01" and "0007"
    // give 'A01-0007'; with two targets they give two comparisons joined by "and".
    TLinkRule rule;
    // With a single source field only valueA counts. When the values are blank, or hold just the
    // separator, there is nothing to look for and no program is opened.
    const char *valueA, *valueB;
    int sqlType;
    const char* condition;  // nullptr: nothing is opened
  } cases[] = {
      {{"TA002", "TA002", "INVI02", "MB001", "MB001", ""}, "MAT00001", "", 0, "MB001 = 'MAT00001'"},
      {{"TA002", "TA002", "INVI02", "MB001", "MB001", ""}, " ", "", 0, nullptr},
      {{"TA002", "TA002", "P", "TB001", "TB002", "-"},
       "A01-0007",
       "",
       0,
       "SUBSTRING(TB001, 1, 3) + '-' + SUBSTRING(TB002, 1, 4) = 'A01-0007'"},
      {{"TA002", "TA002", "P", "TB001", "TB002", "-"},
       "A01-0007",
       "",
       1,
       "TB001 || '-' || TB002 = 'A01-0007'"},
      {{"TA002", "TA002", "P", "TB001", "TB002", "-"}, "-", "", 0, nullptr},
      {{"TA002", "TA002", "P", "TB001", "TB002", ""},
       "A010000000000000007",
       "",
       0,
       "TB001 + TB002 = 'A01000000000000'"},
      {{"TA002", "TA002", "P", "TB001", "TB002", ""}, "A01", "", 1, "TB001 || TB002 = 'A01'"},
      {{"TA001", "TA002", "P", "TB001", "TB001", "-"}, "A01", "0007", 0, "TB001 = 'A01-0007'"},
      {{"TA001", "TA002", "P", "TB001", "TB001", ""}, "", "0007", 0, "TB001 = '0007'"},
      {{"TA001", "TA002", "P", "TB001", "TB001", ""}, "", " ", 0, nullptr},
      {{"TA001", "TA002", "P", "TB001", "TB002", ""},
       "A01",
       "0007",
       0,
       "TB001 = 'A01' and TB002 = '0007'"},
      {{"TA002", "TA002", "P", "MB002", "MB002", ""}, "O'Brien", "", 0, "MB002 = 'O''Brien'"},
      {{"TA001", "TA002", "P", "TB001", "TB002", ""},
       "it's",
       "x'y",
       1,
       "TB001 = 'it''s' and TB002 = 'x''y'"},
  };
  for (const Case& c : cases) {
    // A text that no case expects, so a call that reports success without writing a condition is
    // noticed.
    std::string condition = "untouched";
    const bool opens = linkrule::BuildCondition(c.rule, c.valueA, c.valueB, c.sqlType, condition);
    EXPECT_EQ(opens, c.condition != nullptr) << c.valueA;
    // The text is compared only when one is expected; a null pointer must not reach the string
    // comparison.
    if (c.condition) EXPECT_EQ(condition, c.condition) << c.valueA;
  }
}

}  // namespace
