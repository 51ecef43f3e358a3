// The browse/edit window as a user works in it over the demo installation: its menu, tool bar
// and status bar, the commands the rights allow (record by record for users who may change
// only their own records), adding, editing, cancelling and deleting with their questions, the
// required-field check, field protection and the close question.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "forms/BaseCF.h"
#include "platform/core/Exceptions.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/System.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SqliteDatabase.h"
#include "services/workcenter/WorkManager.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace {

namespace fs = std::filesystem;
using core::Variant;
using vcl::testing::TUserDriver;

// The plan items as one table: the base data module over the plan provider.
class TdmPlanItems : public TdmBase {
  ORM_CLASS_NO_PROPERTIES(TdmPlanItems, TdmBase)
 public:
  explicit TdmPlanItems(core::TComponent* owner) : TdmBase(owner) {
    vcl::TDesigner d(this);
    d.Change(cdsMain).Set("ProviderName", "pvdMain");
  }
};

// A single-table window of the tests' own: two data edits, a date editor on the creation
// date, a grid, and a save button that posts and sends the record.
class TPlanItemWindow : public TfrmBase {
  ORM_CLASS_NO_PROPERTIES(TPlanItemWindow, TfrmBase)
 public:
  explicit TPlanItemWindow(core::TComponent* owner) : TfrmBase(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("Caption", "Plan items").Set("ClientWidth", 700).Set("ClientHeight", 420);
    d.Add(dsMain, "dsMain");
    d.Add(edTA006, "edTA006", this).Set("Top", 40).Set("DataSource", "dsMain");
    d.Add(edTA011, "edTA011", this).Set("Top", 70).Set("DataSource", "dsMain");
    d.Add(cboDate, "cboDate", this)
        .Set("Top", 100)
        .Set("DataSource", "dsMain")
        .On("OnExit", "DateFieldDBComboDlgExit");
    d.Add(btnSave, "btnSave", this)
        .Set("Top", 130)
        .Set("Caption", "Save")
        .On("OnClick", "btnSaveClick");
    d.Add(gdMain, "gdMain", this).Set("Top", 160).Set("Height", 200).Set("DataSource", "dsMain");
    d.Handler("btnSaveClick", &TPlanItemWindow::btnSaveClick);
    edTA006->SetDataField("TA006");
    edTA011->SetDataField("TA011");
    cboDate->SetDataField("CREATE_DATE");
  }
  void FormCreate(core::TObject* sender) override {
    DataModule = vcl::Create<TdmPlanItems>(this);
    TfrmBase::FormCreate(sender);
  }
  bool SaveRecord() override {
    db::TClientDataSet* main = BaseModule()->cdsMain;
    if (main->State() != db::TDataSetState::Browse) main->Post();
    if (main->ApplyUpdates(0) > 0) {
      SaveFailed = true;
      return false;
    }
    SetEditMode(emBrowse);
    return true;
  }
  void btnSaveClick(core::TObject*) { SaveRecord(); }

  db::TDataSource* dsMain = nullptr;  // the data module's replaces it at the connection
  vcl::TDBEdit* edTA006 = nullptr;
  vcl::TDBEdit* edTA011 = nullptr;
  vcl::TDBComboDlg* cboDate = nullptr;
  vcl::TButton* btnSave = nullptr;
  vcl::TwwDBGrid* gdMain = nullptr;
};

// The demo installation with its server in this process; the window starts inside the host.
class BaseFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appserver::RegisterInstalledServerClass();
    win::SetModuleFileName("/opt/app/Ormandx06C.so");
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    manager_ = std::make_shared<workcenter::WorkManager>(
        workcenter::ReadWorkManagerSettings(demo_.files.clientProfile));
    manager_->Call("Connect");
  }
  void TearDown() override {
    if (window_) window_->Free();
    core::UnregisterOleClass(kAppServerClassName);
    win::SetModuleFileName("");
  }

  // Changes the demo data for one test (its installation is its own).
  void Execute(const std::string& sql, const std::vector<Variant>& values = {}) {
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    db->Execute(sql, values);
  }
  Variant Stored(const std::string& sql, const std::vector<Variant>& values = {}) {
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    return appserver::QueryValue(*db, sql, values);
  }
  // The n-th plan item in key order (0-based) gets this creator and group.
  void SetCreator(int row, const std::string& creator, const std::string& group = "ADM") {
    Execute(
        "UPDATE MRPTA SET CREATOR = ?1, USR_GROUP = ?2 WHERE TA002 = (SELECT TA002 FROM MRPTA "
        "ORDER BY TA001, TA002 LIMIT 1 OFFSET ?3)",
        {creator, group, int32_t(row)});
  }
  // A rights row of the user's own for the plan program.
  void GiveRights(const std::string& user, const std::string& rights) {
    Execute("DELETE FROM KeltMR WHERE MR001 = ?1", {user});
    Execute("INSERT INTO KeltMR (MR001, MR002, MR003) VALUES (?1, 'ORMANDX06', ?2)",
            {user, rights});
  }

  // Creates, starts and shows the window as the host does, for the user.
  void Open(const std::string& user = "planner") {
    window_ = vcl::Create<TPlanItemWindow>(nullptr);
    window_->Brokers->WorkManager = Variant(core::DispatchPtr(manager_));
    ASSERT_TRUE(window_->Start(core::VarArrayOf({user, "DEMO", "ORMDEMO", int32_t(0), ""})));
    window_->Show();
    window_->SetFocus();
  }
  db::TClientDataSet& Main() const { return *window_->BaseModule()->cdsMain; }
  std::string StatusText(int panel = 0) const {
    return TUserDriver::StatusText(*window_->Status, panel);
  }
  // The message texts shown since the last call.
  std::vector<std::string> TakeMessages() {
    std::vector<std::string> texts = dialogs_->MessageTexts();
    dialogs_->ClearShown();
    return texts;
  }

  appserver::testing::ScratchInstallation demo_{"baseform", 6, 2};
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  TUserDriver driver_{app_};
  std::shared_ptr<workcenter::WorkManager> manager_;
  TPlanItemWindow* window_ = nullptr;
};

TEST_F(BaseFormTest, TheDesignHasItsStatusBarToolBarMenuAndPictures) {
  Open();
  vcl::TStatusBar& status = *window_->Status;
  ASSERT_EQ(status.Panels().Count(), 3);
  EXPECT_EQ(status.Panels().Items(0)->Width(), 40);
  EXPECT_EQ(status.Panels().Items(1)->Width(), 400);
  EXPECT_EQ(status.Panels().Items(2)->Width(), 60);
  EXPECT_TRUE(window_->ToolBar1->Flat());
  EXPECT_TRUE(window_->ToolBar1->AutoSize());
  EXPECT_EQ(window_->ToolBar1->ButtonWidth(), 25);
  EXPECT_EQ(window_->ToolBar1->ButtonHeight(), 25);
  EXPECT_TRUE(window_->ToolBar1->ShowHint());
  EXPECT_EQ(window_->ImageList1->Count(), 10);
  EXPECT_EQ(window_->ImageList1->Width(), 18);
  EXPECT_EQ(window_->ImageList1->Height(), 18);
  EXPECT_EQ(window_->Menu(), window_->MainMenu);
  EXPECT_TRUE(window_->MainMenu->OwnerDraw());

  struct Button {
    vcl::TToolButton* button;
    int image;
    const char* hint;
    const char* handler;
  } buttons[] = {
      {window_->btnAdd, 0, "新增", "miAddClick"},
      {window_->btnQuery, 1, "查询", "miQueryClick"},
      {window_->btnEdit, 2, "更改", "miEditClick"},
      {window_->btnDelete, 3, "删除", "miDeleteClick"},
      {window_->btnPrint, 4, "打印", ""},
      {window_->ToolButton1, -1, "", ""},
      {window_->btnFirst, 5, "第一个", "miFirstClick"},
      {window_->btnPrior, 6, "上一个", "miPriorClick"},
      {window_->btnNext, 7, "下一个", "miNextClick"},
      {window_->btnLast, 8, "最后一个", "miLastClick"},
      {window_->btnReFresh, 9, "重取", ""},
      {window_->ToolButton6, -1, "", ""},
  };
  ASSERT_EQ(window_->ToolBar1->ButtonCount(), 12);
  for (int i = 0; i < 12; ++i) {
    const Button& b = buttons[i];
    SCOPED_TRACE(b.button->Name());
    EXPECT_EQ(window_->ToolBar1->Buttons(i), b.button);
    EXPECT_EQ(b.button->IsSeparator(), b.image < 0);
    if (b.image < 0) EXPECT_EQ(b.button->Width(), 8);
    if (b.image >= 0) EXPECT_EQ(b.button->ImageIndex(), b.image);
    EXPECT_EQ(b.button->Hint(), b.hint);
    EXPECT_EQ(core::GetEventHandlerName(b.button, "OnClick"), b.handler);
  }

  struct Item {
    const char* menu;
    int group;
    const char* name;
    const char* caption;
    const char* shortcut;
    const char* handler;
  } items[] = {
      {"资料(&D)", 11, "miAdd", "新增(&A)", "F5", "miAddClick"},
      {"资料(&D)", 11, "miQuery", "查询(&Q)", "F6", "miQueryClick"},
      {"资料(&D)", 11, "miEdit", "更改(&E)", "F7", "miEditClick"},
      {"资料(&D)", 11, "miDelete", "删除(&D)", "F8", "miDeleteClick"},
      {"资料(&D)", 11, "miViewItem", "查看文档(&V)", "F10", "miViewItemClick"},
      {"资料(&D)", 11, "", "-", "", ""},
      {"资料(&D)", 11, "miFirst", "第一个(&F)", "Ctrl+H", "miFirstClick"},
      {"资料(&D)", 11, "miPrior", "上一个(&P)", "", "miPriorClick"},
      {"资料(&D)", 11, "miNext", "下一个(&N)", "", "miNextClick"},
      {"资料(&D)", 11, "miLast", "最后一个(&L)", "Ctrl+E", "miLastClick"},
      {"资料(&D)", 11, "N9", "-", "", ""},
      {"资料(&D)", 11, "NG", "保存视图(&G)", "", "NGClick"},
      {"功能(&F)", 12, "miToolBar", "工具栏(&S)", "Ctrl+S", "miToolBarClick"},
      {"功能(&F)", 12, "miManager", "管理字段(&M)", "Ctrl+M", "miManagerClick"},
      {"退出(&X)", 100, "miExit", "退出(&X)", "", "miExitClick"},
  };
  vcl::TMenuItem* root = window_->MainMenu->Items();
  ASSERT_EQ(root->Count(), 3);
  int next[3] = {0, 0, 0};
  for (const Item& i : items) {
    SCOPED_TRACE(i.caption);
    int m = i.group == 11 ? 0 : i.group == 12 ? 1 : 2;
    vcl::TMenuItem* menu = root->Items(m);
    EXPECT_EQ(menu->Caption(), i.menu);
    EXPECT_EQ(menu->GroupIndex(), i.group);
    vcl::TMenuItem* item = menu->Items(next[m]++);
    if (*i.name) EXPECT_EQ(item->Name(), i.name);
    EXPECT_EQ(item->Caption(), i.caption);
    EXPECT_EQ(vcl::ShortCutToText(item->ShortCut()), i.shortcut);
    EXPECT_EQ(core::GetEventHandlerName(item, "OnClick"), i.handler);
  }
  EXPECT_EQ(root->Items(0)->Count(), 12);
  EXPECT_TRUE(window_->miToolBar->Checked());
}

TEST_F(BaseFormTest, TheConnectionShowsTheBrowseStateAndTheServersAddress) {
  Open();
  EXPECT_EQ(window_->LangType, "CHT");
  EXPECT_EQ(StatusText(0), "浏览");
  EXPECT_EQ(StatusText(2), "127.0.0.1 - 2110");
  EXPECT_EQ(window_->edTA006->DataSource(), window_->BaseModule()->dsMain);
  EXPECT_FALSE(Main().FieldByName("CREATOR")->Visible());
  EXPECT_TRUE(window_->ViewFromItemMaster);
  // The planner may add, edit, delete, query and print, but not void... by the demo's rights.
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->btnAdd));
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->btnEdit));
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->btnDelete));
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->btnPrint));
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->btnNext));
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->miExit));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

}  // namespace
