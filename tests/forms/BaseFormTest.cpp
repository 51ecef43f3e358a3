// The browse/edit window as a user works in it over the demo installation: its menu, tool bar
// and status bar, the commands the rights allow (record by record for users who may change
// only their own records), adding, editing, cancelling and deleting with their questions, the
// required-field check, field protection and the close question.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/AlertLog.h"
#include "data/GridViews.h"
#include "forms/BaseCF.h"
#include "platform/core/Exceptions.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/Paths.h"
#include "platform/win/System.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SqliteDatabase.h"
#include "services/automation/dms/DocumentServer.h"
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
  // The line dataset and its source are wired together here, but the dataset stays closed until
  // OpenDataSets has the field that feeds it.
  explicit TdmPlanItems(core::TComponent* owner) : TdmBase(owner) {
    vcl::TDesigner d(this);
    d.Change(cdsMain).Set("ProviderName", "pvdMain");
    d.Add(cdsBody1, "cdsBody1");
    d.Add(dsBody1, "dsBody1");
    dsBody1->SetDataSet(cdsBody1);
    // Lines are checked for their required fields before they are posted.
    cdsBody1->BeforePost = db::TDataSetNotifyEvent::Handler([this](db::TDataSet* lines) {
      // CheckRequired tells the user what is missing, so the post is stopped with EAbort, the
      // exception that brings no message of its own. The line then stays in edit state with what
      // was typed.
      if (!Form().CheckRequired(lines)) throw core::EAbort();
    });
  }
  // The nested field and CREATE_DATE can be looked up only after the base has opened the main
  // dataset. Everything inside the condition is done at the first opening; later ones find the
  // nested dataset attached and skip it.
  bool OpenDataSets() override {
    bool open = TdmBase::OpenDataSets();
    if (open && !cdsBody1->DataSetField()) {
      cdsBody1->SetDataSetField(dynamic_cast<db::TDataSetField*>(cdsMain->FindField("qryBody")));
      cdsBody1->Open();
      db::TField* created = cdsMain->FindField("CREATE_DATE");
      // The handlers are bound by name to the base module's date methods, so the date is shown and
      // typed in their format while the field keeps its stored text.
      BindEvent(created, "OnGetText", "DateFieldGetText");
      BindEvent(created, "OnSetText", "DateFieldSetText");
    }
    return open;
  }

  db::TClientDataSet* cdsBody1 = nullptr;
  db::TDataSource* dsBody1 = nullptr;
};

// A single-table window of the tests' own: two data edits, a date editor on the creation
// date, a grid, and a save button that posts and sends the record.
class TPlanItemWindow : public TfrmBase {
  ORM_CLASS_NO_PROPERTIES(TPlanItemWindow, TfrmBase)
 public:
  // Controls and handlers are tied together by name: the edits refer to dsMain as text and the
  // button to btnSaveClick, which has to be registered under exactly that name for the click to
  // arrive.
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
    d.Add(gdMain, "gdMain", this).Set("Top", 160).Set("Height", 120).Set("DataSource", "dsMain");
    d.Add(dsBody1, "dsBody1");
    // dgEditing lets the tests type straight into a cell of a line, which puts the line dataset
    // into edit state.
    d.Add(gdBody1, "gdBody1", this)
        .Set("Top", 290)
        .Set("Height", 120)
        .Set("DataSource", "dsBody1")
        .Set("Options", "[dgEditing,dgTitles,dgIndicator,dgColLines,dgRowLines,dgTabs]");
    d.Handler("btnSaveClick", &TPlanItemWindow::btnSaveClick);
    edTA006->SetDataField("TA006");
    edTA011->SetDataField("TA011");
    cboDate->SetDataField("CREATE_DATE");
  }
  void FormCreate(core::TObject* sender) override {
    // The module has to be in place before the base FormCreate takes over. The window without data
    // further down leaves this step out, and the base then starts with nothing to browse.
    DataModule = vcl::Create<TdmPlanItems>(this);
    TfrmBase::FormCreate(sender);
  }
  // Sends the record and returns to browsing only if the server took it. A failed required-field
  // check leaves through the exception from Post, before anything is sent; a refusal sets
  // SaveFailed and keeps the edit mode, and CancelEdit later depends on both.
  bool SaveRecord() override {
    db::TClientDataSet* main = BaseModule()->cdsMain;
    if (main->State() != db::TDataSetState::Browse) main->Post();
    // 0 allows no errors, so the first refused row stops the update; the result is the number of
    // errors met.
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
  db::TDataSource* dsBody1 = nullptr;
  vcl::TwwDBGrid* gdBody1 = nullptr;
};

// The same window without a data module: nothing to browse.
class TNoDataWindow : public TfrmBase {
  ORM_CLASS_NO_PROPERTIES(TNoDataWindow, TfrmBase)
 public:
  using TfrmBase::TfrmBase;
  bool SaveRecord() override { return false; }
};

// The demo installation with its server in this process; the window starts inside the host.
class BaseFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appserver::RegisterInstalledServerClass();
    // The saved grid view takes its file name from the module: Ormandx06C.so leads to
    // ORMANDX06C.ugs, which the grid view test looks for.
    win::SetModuleFileName("/opt/app/Ormandx06C.so");
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    manager_ = std::make_shared<workcenter::WorkManager>(
        workcenter::ReadWorkManagerSettings(demo_.files.clientProfile));
    // Connected once here, ahead of Open, which hands the same manager to each window it creates.
    manager_->Call("Connect");
  }
  void TearDown() override {
    // The window goes first, while the server class its data module works with is still
    // registered. A test that has freed its window sets the pointer to null, so it is not freed
    // twice.
    if (window_) window_->Free();
    core::UnregisterOleClass(kAppServerClassName);
    win::SetModuleFileName("");
  }

  // Changes the demo data for one test (its installation is its own).
  void Execute(const std::string& sql, const std::vector<Variant>& values = {}) {
    // Works on the database file directly, past the server and the window. That lets a test play
    // another user whose change the open window knows nothing about.
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    db->Execute(sql, values);
  }
  Variant Stored(const std::string& sql, const std::vector<Variant>& values = {}) {
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    return appserver::QueryValue(*db, sql, values);
  }
  // The n-th plan item in key order (0-based) gets this creator and group.
  void SetCreator(int row, const std::string& creator, const std::string& group = "ADM") {
    // The inner query counts the rows in key order, the order in which the window shows them, so
    // row 0 is the record the window stands on after Open. The change itself goes by TA002 alone,
    // so the item number has to be unique in the demo data.
    Execute(
        "UPDATE MRPTA SET CREATOR = ?1, USR_GROUP = ?2 WHERE TA002 = (SELECT TA002 FROM MRPTA "
        "ORDER BY TA001, TA002 LIMIT 1 OFFSET ?3)",
        {creator, group, int32_t(row)});
  }
  // A rights row of the user's own for the plan program.
  void GiveRights(const std::string& user, const std::string& rights) {
    // The old rows of the user go first, so the inserted string is the one that counts. It must be
    // in place before Open, since the window reads the rights while it starts.
    Execute("DELETE FROM KeltMR WHERE MR001 = ?1", {user});
    Execute("INSERT INTO KeltMR (MR001, MR002, MR003) VALUES (?1, 'ORMANDX06', ?2)",
            {user, rights});
  }

  // Creates, starts and shows the window as the host does, for the user.
  void Open(const std::string& user = "planner",
            const std::function<void(TPlanItemWindow&)>& beforeStart = {}) {
    // The order follows the host: the manager is needed for Start, and beforeStart runs just ahead
    // of it because field groups, the document field and hints are taken into account during the
    // start. A setting made after Open would come too late for those.
    window_ = vcl::Create<TPlanItemWindow>(nullptr);
    window_->Brokers->WorkManager = Variant(core::DispatchPtr(manager_));
    if (beforeStart) beforeStart(*window_);
    ASSERT_TRUE(window_->Start(core::VarArrayOf({user, "DEMO", "ORMDEMO", int32_t(0), ""})));
    window_->Show();
    window_->SetFocus();
  }
  db::TClientDataSet& Main() const { return *window_->BaseModule()->cdsMain; }
  db::TClientDataSet* Lines() const {
    // The cast holds because FormCreate of the test window creates exactly this module class.
    return static_cast<TdmPlanItems*>(window_->DataModule)->cdsBody1;
  }
  std::string StatusText(int panel = 0) const {
    return TUserDriver::StatusText(*window_->Status, panel);
  }
  // The message texts shown since the last call.
  std::vector<std::string> TakeMessages() {
    // The list is emptied with each call, so a test that asks twice sees at the second call just
    // the messages shown in between.
    std::vector<std::string> texts = dialogs_->MessageTexts();
    dialogs_->ClearShown();
    return texts;
  }

  // The lines of the error logs of a place tag.
  static std::string AlertLines(const std::string& place) {
    std::string lines;
    fs::path folder = fs::path(win::ToNativePath(GetAlertFolder())) / "Log";
    std::error_code error;
    // The error code version of the iterator treats a missing folder as one without entries. That
    // matters for the check that a successful delete logged nothing, where the folder need not
    // exist yet.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
      if (entry.path().filename().string().rfind("Alert_" + place + "_", 0) == 0) {
        std::ifstream in(entry.path(), std::ios::binary);
        lines += std::string(std::istreambuf_iterator<char>(in), {});
      }
    return lines;
  }
  // Counts rows instead of reading one, so 0 clearly says that the record is gone from the server.
  int StoredItems(const std::string& item) {
    return Stored("SELECT COUNT(*) FROM MRPTA WHERE TA002 = ?1", {item}).AsInteger();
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
  // The table above is in tool bar order and is compared by position, so a button that moved is
  // reported as well as one that changed. An image of -1 marks a separator, which has a fixed
  // width of 8 and no command.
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
  // One running position per menu: the rows of the table may belong to any of the three menus and
  // still have to come in the order in which the items stand within theirs.
  int next[3] = {0, 0, 0};
  for (const Item& i : items) {
    SCOPED_TRACE(i.caption);
    int m = i.group == 11 ? 0 : i.group == 12 ? 1 : 2;
    vcl::TMenuItem* menu = root->Items(m);
    EXPECT_EQ(menu->Caption(), i.menu);
    EXPECT_EQ(menu->GroupIndex(), i.group);
    vcl::TMenuItem* item = menu->Items(next[m]++);
    // A separator without a name is recognised by its caption alone, the dash.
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
  // The window was designed with a data source of its own; by now the edit must point at the data
  // module's, or it would show nothing.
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

// The buyer may change only records he created (or that nobody did); he may print all.
TEST_F(BaseFormTest, AUserWithOwnRecordsOnlyEditsHisOwnAndCreatorlessRecords) {
  // Rights and creators are written before Open; the three rows get the creators in the order of
  // the cases below, so moving to the next record moves to the next case.
  GiveRights("buyer", "X,N,Y,NYYYYYYYYNNY,NNNNNNN,NNNNNNN");
  SetCreator(0, "buyer", "PUR");
  SetCreator(1, "planner", "PLN");
  SetCreator(2, "", "");
  Open("buyer");
  struct Case {
    const char* creator;
    bool canChange;
  } cases[] = {{"buyer", true}, {"planner", false}, {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.creator);
    EXPECT_EQ(Main().FieldByName("CREATOR")->AsString(), c.creator);
    EXPECT_EQ(TUserDriver::IsEnabled(*window_->btnEdit), c.canChange);
    EXPECT_EQ(TUserDriver::IsEnabled(*window_->miEdit), c.canChange);
    EXPECT_EQ(TUserDriver::IsEnabled(*window_->btnDelete), c.canChange);
    EXPECT_TRUE(TUserDriver::IsEnabled(*window_->btnPrint));
    // Confirming follows the single record like editing and deleting, while voiding stays allowed
    // on all three.
    EXPECT_EQ(window_->CanConfirm, c.canChange);
    EXPECT_TRUE(window_->CanVoid);
    // The click doubles as the start of the edit. On a record the user may change it goes through
    // and the branch below saves the edit; on the planner's record it must find the button
    // disabled.
    EXPECT_FALSE(driver_.TryClick(*window_->btnEdit) && !c.canChange);
    if (c.canChange) {
      EXPECT_EQ(window_->EditMode, emEdit);
      driver_.TypeInto(*window_->edTA006, std::string("buyer's note ") + c.creator);
      driver_.Click(*window_->btnSave);
      EXPECT_EQ(window_->EditMode, emBrowse);
      EXPECT_EQ(Stored("SELECT TA006 FROM MRPTA WHERE TA002 = ?1",
                       {Main().FieldByName("TA002")->AsString()}),
                Variant(std::string("buyer's note ") + c.creator));
      // The modifier is stamped even on the record nobody had created, so the change can be traced
      // to the buyer.
      EXPECT_EQ(Stored("SELECT MODIFIER FROM MRPTA WHERE TA002 = ?1",
                       {Main().FieldByName("TA002")->AsString()}),
                Variant("buyer"));
    } else {
      EXPECT_EQ(window_->EditMode, emBrowse);
    }
    driver_.Click(*window_->btnNext);
  }
  // The message text is evaluated only when the check fails, and then there is at least one
  // message for at(0) to return.
  EXPECT_TRUE(dialogs_->Shown().empty()) << TakeMessages().at(0);
}

// Records of a group in the user's group list follow the group rights, whichever quotes the
// list uses; other records follow the colleague rights.
TEST_F(BaseFormTest, GroupRightsNeedTheQuotedGroupInTheGroupList) {
  GiveRights("buyer", "X,N,Y,NNNNNYYYYNNY,NYNNNNN,NNYNNNN");  // group: edit; others: delete
  // SALES and SALE are chosen because one contains the other: a search for the bare name would
  // find SALE inside 'SALES' and wrongly give that record the group rights.
  SetCreator(0, "admin", "SALES");
  SetCreator(1, "admin", "SALE");
  Open("buyer");
  // The group is looked for together with its quotes, single or double. In the unquoted list
  // SALES,HR it is therefore not found, and the record falls back to the colleague rights, which
  // allow deleting but not editing.
  struct Case {
    const char* groupList;
    bool salesEdits;
  } cases[] = {{"'SALES','HR'", true}, {"\"SALES\",\"HR\"", true}, {"SALES,HR", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groupList);
    window_->GroupList = c.groupList;
    // The list was just replaced on the running window; the moves to the first record and on to
    // the next make the commands follow each record under the new list.
    driver_.Click(*window_->btnFirst);
    EXPECT_EQ(Main().FieldByName("USR_GROUP")->AsString(), "SALES");
    EXPECT_EQ(TUserDriver::IsEnabled(*window_->btnEdit), c.salesEdits);
    EXPECT_EQ(TUserDriver::IsEnabled(*window_->btnDelete), !c.salesEdits);
    driver_.Click(*window_->btnNext);
    EXPECT_EQ(Main().FieldByName("USR_GROUP")->AsString(), "SALE");
    EXPECT_FALSE(TUserDriver::IsEnabled(*window_->btnEdit));
    EXPECT_TRUE(TUserDriver::IsEnabled(*window_->btnDelete));
  }
}

// Without record-level rights every record follows the program rights, and the host's mask
// narrows the commands further.
TEST_F(BaseFormTest, CommandsFollowTheRightsTheHostMaskAndTheDatasetsState) {
  Open("viewer");  // querying and printing only
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->btnAdd));
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->btnEdit));
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->btnDelete));
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->btnQuery));
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->btnPrint));
  // Freed here because Open puts a new window into the same pointer, and TearDown would know only
  // about the second one.
  window_->Free();
  window_ = nullptr;

  Open("planner");
  // The button is kept as a pointer to member, since the table has to name the same button
  // whichever window is open.
  struct Case {
    uint16_t hostRights;
    vcl::TToolButton* TPlanItemWindow::*button;
  } cases[] = {{uint16_t(0x1FF & ~hrAdd), &TPlanItemWindow::btnAdd},
               {uint16_t(0x1FF & ~hrEdit), &TPlanItemWindow::btnEdit},
               {uint16_t(0x1FF & ~hrQuery), &TPlanItemWindow::btnQuery},
               {uint16_t(0x1FF & ~hrDelete), &TPlanItemWindow::btnDelete},
               {uint16_t(0x1FF & ~hrPrint), &TPlanItemWindow::btnPrint}};
  for (const Case& c : cases) {
    window_->HostRights = c.hostRights;
    // Assigning HostRights changes no button by itself; the commands are brought up to date by
    // this call.
    window_->UpdateActions();
    vcl::TToolButton* off = window_->*c.button;
    SCOPED_TRACE(off->Name());
    // All five buttons are looked at for each mask, so a mask that took away more than its own
    // command would show up too.
    for (vcl::TToolButton* b : {window_->btnAdd, window_->btnEdit, window_->btnQuery,
                                window_->btnDelete, window_->btnPrint})
      EXPECT_EQ(TUserDriver::IsEnabled(*b), b != off) << b->Name();
  }
  window_->HostRights = 0x1FF;
  // While a record is being edited nothing else can start, and the window cannot be left.
  driver_.Click(*window_->btnEdit);
  for (vcl::TToolButton* b :
       {window_->btnAdd, window_->btnQuery, window_->btnEdit, window_->btnDelete, window_->btnPrint,
        window_->btnFirst, window_->btnPrior, window_->btnNext, window_->btnLast})
    EXPECT_FALSE(TUserDriver::IsEnabled(*b)) << b->Name();
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->miExit));
  dialogs_->AnswerMessage(vcl::mrOk);  // editing stamped the record: dropping it is asked
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->miExit));
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->btnLast));
}

TEST_F(BaseFormTest, EscInAddModeAsksOnlyWhenSomethingWasTyped) {
  Open();
  int rows = Main().RecordCount();
  ASSERT_GT(rows, 0);
  driver_.Click(*window_->btnAdd);
  EXPECT_EQ(window_->EditMode, emAdd);
  EXPECT_EQ(StatusText(), "新增");
  EXPECT_EQ(Main().State(), db::TDataSetState::Insert);
  // The stamps set on a new record do not count as typing, so leaving it at once raises no
  // question. Editing is different: there the stamp alone is enough to be asked.
  driver_.PressKey(vcl::VK_ESCAPE);  // untouched: no question
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(window_->EditMode, emBrowse);
  EXPECT_EQ(StatusText(), "浏览");
  EXPECT_TRUE(window_->Visible());
  EXPECT_TRUE(Main().IsEmpty());  // the add opened the dataset empty

  driver_.Click(*window_->btnAdd);
  driver_.TypeInto(*window_->edTA006, "new note");
  // Leaving the edit hands its text to the field. The Return key stands for that step here, and it
  // also shows that the key moves on to the next control.
  driver_.PressKey(vcl::VK_RETURN);  // on to the next field
  EXPECT_EQ(driver_.Focused(), window_->edTA011);
  dialogs_->AnswerMessage(vcl::mrCancel);
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"新增的资料尚未保存, 确定要放弃吗? "});
  EXPECT_EQ(window_->EditMode, emAdd);
  // Cancel in the question means going on with the new record, so mode, state and typed text must
  // all be as before.
  EXPECT_EQ(Main().FieldByName("TA006")->AsString(), "new note");
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"新增的资料尚未保存, 确定要放弃吗? "});
  EXPECT_EQ(window_->EditMode, emBrowse);
  EXPECT_EQ(Main().State(), db::TDataSetState::Browse);
  // No change may remain in the log, or the dropped record would be sent with the next save.
  EXPECT_EQ(Main().ChangeCount(), 0);
  EXPECT_TRUE(window_->Visible());
  // In browse mode Esc closes the window without a question.
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_FALSE(window_->Visible());
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(BaseFormTest, EscInEditModeAsksWhetherToDropTheChanges) {
  Open();
  // Note and key are read before the edit, to compare the field and the database with the old text
  // after the changes are dropped.
  const std::string note = Main().FieldByName("TA006")->AsString();
  const std::string item = Main().FieldByName("TA002")->AsString();
  driver_.Click(*window_->btnEdit);
  EXPECT_EQ(StatusText(), "更改");
  EXPECT_EQ(Main().FieldByName("MODIFIER")->AsString(), "planner");  // stamped: a change
  driver_.TypeInto(*window_->edTA006, "changed");
  driver_.PressKey(vcl::VK_RETURN);
  dialogs_->AnswerMessage(vcl::mrCancel);
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"资料已修改, 确定要放弃修改吗? "});
  EXPECT_EQ(window_->EditMode, emEdit);
  // Declining leaves the edit open with its text. After a refused save the same answer ends the
  // edit instead; a later test shows that case.
  EXPECT_EQ(Main().FieldByName("TA006")->AsString(), "changed");
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(TakeMessages().size(), 1u);
  EXPECT_EQ(window_->EditMode, emBrowse);
  EXPECT_EQ(Main().FieldByName("TA006")->AsString(), note);
  EXPECT_EQ(Main().ChangeCount(), 0);
  EXPECT_EQ(Stored("SELECT TA006 FROM MRPTA WHERE TA002 = ?1", {item}), Variant(note));
}

TEST_F(BaseFormTest, TheToolBarSwitchHidesAndShowsTheToolBar) {
  Open();
  ASSERT_TRUE(TUserDriver::IsVisible(*window_->ToolBar1));
  // The shortcut and the click on the menu item below lead to the same handler, so each undoes
  // what the other did.
  driver_.PressKey('S', vcl::ssCtrl);
  EXPECT_FALSE(window_->miToolBar->Checked());
  EXPECT_FALSE(TUserDriver::IsVisible(*window_->ToolBar1));
  driver_.Click(*window_->miToolBar);
  EXPECT_TRUE(window_->miToolBar->Checked());
  EXPECT_TRUE(TUserDriver::IsVisible(*window_->ToolBar1));
}

TEST_F(BaseFormTest, TheManagerSwitchShowsTheAuditFields) {
  Open();
  db::TField* creator = Main().FieldByName("CREATOR");
  EXPECT_FALSE(creator->Visible());
  driver_.PressKey('M', vcl::ssCtrl);
  EXPECT_TRUE(window_->miManager->Checked());
  EXPECT_TRUE(creator->Visible());
  // The audit fields may be looked at but not changed by hand, because the program stamps them
  // itself.
  EXPECT_TRUE(creator->ReadOnly());
  driver_.Click(*window_->miManager);
  EXPECT_FALSE(creator->Visible());
}

TEST_F(BaseFormTest, DocumentViewIsHiddenWhileTheDatasetIsEmpty) {
  window_ = nullptr;
  Open();
  EXPECT_FALSE(TUserDriver::IsVisible(*window_->miViewItem));  // no document field
  // The entry has the form dataset:field. It is set on the running window here, so UpdateActions
  // is needed to bring the menu item in line with it.
  window_->ViewItemField = "cdsMain:TA002";
  window_->UpdateActions();
  EXPECT_TRUE(TUserDriver::IsVisible(*window_->miViewItem));
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->miViewItem));
  // An add followed by Esc is the short way to an empty dataset: the add reopens it without rows,
  // and dropping the untouched record leaves none.
  driver_.Click(*window_->btnAdd);
  driver_.PressKey(vcl::VK_ESCAPE);
  ASSERT_TRUE(Main().IsEmpty());
  EXPECT_FALSE(TUserDriver::IsVisible(*window_->miViewItem));
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->miViewItem));
  EXPECT_FALSE(driver_.TryClick(*window_->miViewItem));
}

TEST_F(BaseFormTest, TheStatePanelSpeaksEnglishForENG) {
  Open();
  window_->LangType = "ENG";
  // Changing the language does not repaint the panel; setting the mode again writes its text anew,
  // now in English.
  window_->SetEditMode(emBrowse);
  EXPECT_EQ(StatusText(), "Browse");
  driver_.Click(*window_->btnEdit);
  EXPECT_EQ(StatusText(), "Edit");
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(StatusText(), "Browse");
  driver_.Click(*window_->btnAdd);
  EXPECT_EQ(StatusText(), "Insert");
  window_->ShowState(7);  // not a state: the panel stays
  EXPECT_EQ(StatusText(), "Insert");
}

TEST_F(BaseFormTest, MergingRequiredFieldsExtendsTheEntryOfTheSameDataset) {
  Open();
  // Dataset names are matched without regard to case and the spelling already present is kept:
  // CDSMAIN:TA009 adds TA009 to the cdsMain entry. A dataset not yet listed gets an entry of its
  // own behind a semicolon, and several entries can be merged in one call.
  struct Case {
    const char* before;
    const char* merged;
    const char* after;
  } cases[] = {
      {"cdsMain:TA001,TA002", "CDSMAIN:TA009", "cdsMain:TA001,TA002,TA009"},
      {"cdsMain:TA001;cdsBody1:TB003", "cdsbody1:TB004", "cdsMain:TA001;cdsBody1:TB003,TB004"},
      {"cdsMain:TA001", "cdsBody1:TB003", "cdsMain:TA001;cdsBody1:TB003"},
      {"cdsMain:TA001", "cdsMain:TA002;cdsBody1:TB001", "cdsMain:TA001,TA002;cdsBody1:TB001"},
  };
  for (const Case& c : cases) {
    window_->RequiredFields = c.before;
    window_->MergeRequiredFields(c.merged);
    EXPECT_EQ(window_->RequiredFields, c.after) << c.before << " + " << c.merged;
  }
}

TEST_F(BaseFormTest, DeletingAsksFirstAndRemovesTheRecordOnTheServer) {
  Open();
  // Key and row count are noted first, as the cursor moves on to another record once this one is
  // deleted.
  const std::string item = Main().FieldByName("TA002")->AsString();
  const int rows = Main().RecordCount();
  dialogs_->AnswerMessage(vcl::mrCancel);
  driver_.Click(*window_->btnDelete);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"确定要删除这笔资料吗? "});
  EXPECT_EQ(Main().FieldByName("TA002")->AsString(), item);
  EXPECT_EQ(StoredItems(item), 1);

  dialogs_->AnswerMessage(vcl::mrOk);
  // The key takes the same path as the button, question included, so an answer has to be waiting
  // here too.
  driver_.PressKey(vcl::VK_F8);
  EXPECT_EQ(TakeMessages().size(), 1u);
  EXPECT_EQ(StoredItems(item), 0);
  // The lines of the item must go with it; rows left in MRPTB would belong to no plan item.
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM MRPTB WHERE TB002 = ?1", {item}), Variant(int32_t(0)));
  EXPECT_EQ(Main().RecordCount(), rows - 1);
  EXPECT_NE(Main().FieldByName("TA002")->AsString(), item);
  // The delete was sent and accepted at once, so nothing waits for a later save.
  EXPECT_EQ(Main().ChangeCount(), 0);
  EXPECT_EQ(window_->EditMode, emBrowse);
  EXPECT_EQ(StatusText(), "浏览");
  EXPECT_EQ(AlertLines("BaseCF-484"), "");
}

// Another user saved the record meanwhile: the server refuses the delete, the user is told,
// the error is logged and the record stays, on the server and on the screen.
TEST_F(BaseFormTest, ADeleteTheServerRefusesIsLoggedShownAndTheRecordStays) {
  Open();
  const std::string item = Main().FieldByName("TA002")->AsString();
  const int rows = Main().RecordCount();
  // Raising FLAG is what a save by somebody else does. The window still holds the old counter, so
  // its delete no longer matches the stored row.
  Execute("UPDATE MRPTA SET FLAG = FLAG + 1, MODIFIER = 'buyer' WHERE TA002 = ?1", {item});
  // Two answers are queued, for the question before the delete and for the failure report after
  // it. That none is left over proves that both dialogs really came.
  dialogs_->AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk);
  driver_.Click(*window_->btnDelete);
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"确定要删除这笔资料吗? ", "删除资料失败! "}));
  ASSERT_EQ(dialogs_->PendingAnswers(), 0u);
  EXPECT_EQ(StoredItems(item), 1);
  EXPECT_EQ(Main().RecordCount(), rows);
  EXPECT_EQ(Main().FieldByName("TA002")->AsString(), item);
  // The local delete has to be taken back as well. If it stayed in the log, the row would be
  // missing on the screen and the delete would be tried again with the next save.
  EXPECT_EQ(Main().ChangeCount(), 0);
  EXPECT_EQ(window_->EditMode, emBrowse);
  EXPECT_NE(AlertLines("BaseCF-484").find("The server did not delete the record"),
            std::string::npos)
      << AlertLines("BaseCF-484");
}

TEST_F(BaseFormTest, ADeleteWithoutTheServerIsLoggedAndShown) {
  Open();
  const std::string item = Main().FieldByName("TA002")->AsString();
  // Cuts the connection under the open window: the row is still in the client's memory, so the
  // command starts normally and fails when the delete is sent.
  window_->DataModule->MIDAS->SetConnected(false);
  dialogs_->AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk);
  driver_.Click(*window_->btnDelete);
  EXPECT_EQ(TakeMessages().size(), 2u);
  EXPECT_EQ(Main().FieldByName("TA002")->AsString(), item);
  EXPECT_EQ(StoredItems(item), 1);
  const std::string log = AlertLines("BaseCF-484");
  EXPECT_NE(log.find("] "), std::string::npos);
  // A single line break means a single entry, so the failure was not logged a second time on its
  // way up to the command.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(BaseFormTest, AnEmptyRequiredFieldStopsTheSaveAndTakesTheFocus) {
  Open();
  // TA006 is named second: TA011 has a value in the demo data, so the check has to go past it and
  // stop at the field that is really empty. The message then shows which of the two was meant.
  window_->RequiredFields = "cdsMain:TA011,TA006";
  const std::string item = Main().FieldByName("TA002")->AsString();
  ASSERT_EQ(Main().FieldByName("TA006")->AsString(), "");
  const std::string label = Main().FieldByName("TA006")->DisplayLabel();
  driver_.Click(*window_->btnEdit);
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.Click(*window_->btnSave);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"[" + label + "]必须输入! "});
  // The check finds the control bound to the missing field and focuses it, which is why the next
  // keys can be typed without choosing an edit first.
  EXPECT_EQ(driver_.Focused(), window_->edTA006);
  EXPECT_EQ(Main().State(), db::TDataSetState::Edit);
  EXPECT_EQ(window_->EditMode, emEdit);

  driver_.Type("   ");  // blanks are as good as nothing
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.Click(*window_->btnSave);
  EXPECT_EQ(TakeMessages().size(), 1u);
  EXPECT_EQ(Main().State(), db::TDataSetState::Edit);

  driver_.TypeInto(*window_->edTA006, "checked");
  driver_.Click(*window_->btnSave);
  // No message since the last TakeMessages: the filled field passes the check, and the record is
  // posted, sent and stored.
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(window_->EditMode, emBrowse);
  EXPECT_EQ(Stored("SELECT TA006 FROM MRPTA WHERE TA002 = ?1", {item}), Variant("checked"));

  // Read-only, hidden and missing fields are not asked for, and neither is anything in browse.
  window_->RequiredFields = "cdsMain:TA002C,TA999,TA010";
  Main().FieldByName("TA002C")->SetReadOnly(true);
  Main().FieldByName("TA010")->SetVisible(false);
  driver_.Click(*window_->btnEdit);
  // TA006 may be emptied again, as it is no longer in the list that was just replaced.
  driver_.TypeInto(*window_->edTA006, "");
  driver_.Click(*window_->btnSave);
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_TRUE(window_->CheckRequired(&Main()));
}

TEST_F(BaseFormTest, AnEmptyRequiredLineFieldSelectsItsColumnInTheGrid) {
  Open();
  window_->RequiredFields = "cdsMain:TA011;cdsBody1:TB030";
  db::TClientDataSet& lines = *Lines();
  ASSERT_EQ(lines.FieldByName("TB030")->AsString(), "");
  // The head record goes into edit mode first; its lines are typed into as part of that edit.
  driver_.Click(*window_->btnEdit);
  ASSERT_TRUE(driver_.TypeIntoCell(*window_->gdBody1, "TB022", "12"));
  EXPECT_EQ(lines.State(), db::TDataSetState::Edit);
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.MoveRows(*window_->gdBody1, 1);  // leaving the line posts it
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{
                                "[" + lines.FieldByName("TB030")->DisplayLabel() + "]必须输入! "});
  // A line field has no edit of its own to focus, so the check selects its column in the grid
  // instead. The refused post leaves the line in edit state and the cursor on it.
  EXPECT_EQ(window_->gdBody1->SelectedField(), lines.FieldByName("TB030"));
  EXPECT_EQ(lines.State(), db::TDataSetState::Edit);
  EXPECT_EQ(driver_.Focused(), window_->gdBody1);
}

TEST_F(BaseFormTest, FieldGroupsAreProtectedByTheRightsAndTheSystemValue) {
  // Group A read-only ("R"), group B not granted; system value "1" disables C and D.
  GiveRights("buyer", "X,N,N,NYYYYYRNYNNY,NNNNNNN,NNNNNNN");
  // The old value is removed before the new one goes in, so the window can find only this one when
  // it starts.
  Execute("DELETE FROM KeltMS WHERE MS002 = 'SYS024'");
  Execute("INSERT INTO KeltMS (MS001, MS002, MS003) VALUES ('DEMO', 'SYS024', '1')");
  Open("buyer", [](TPlanItemWindow& w) {
    // cdsNothing is no dataset of the window; its entry must be passed over without harm to TA006
    // before it. The odd case of CDSMAIN:ta009 below must still find the field.
    w.FieldGroupA = "cdsMain:TA006;cdsNothing:TA001";
    w.FieldGroupB = "cdsMain:TA011";
    w.FieldGroupC = "CDSMAIN:ta009";
    w.FieldGroupD = "cdsBody1:TB030";
  });
  db::TField* note = Main().FieldByName("TA006");
  EXPECT_TRUE(window_->GroupAReadOnly);
  EXPECT_FALSE(window_->GroupBFull);
  // Read-only protection sits on the field, not on the edit: the edit keeps its binding and shows
  // the value, but leaves the tab order and takes the window's colour. The typing at the end of
  // the test shows that the field turns the text away.
  EXPECT_TRUE(note->ReadOnly());
  EXPECT_TRUE(note->Visible());
  EXPECT_FALSE(window_->edTA006->ReadOnly());
  EXPECT_FALSE(window_->edTA006->TabStop());
  EXPECT_EQ(window_->edTA006->Color(), window_->Color());
  EXPECT_EQ(window_->edTA006->DataField(), "TA006");

  EXPECT_FALSE(Main().FieldByName("TA011")->Visible());
  // A group that is not granted goes further: the edit loses its data field, so the value cannot
  // even be read, and is disabled.
  EXPECT_EQ(window_->edTA011->DataField(), "");
  EXPECT_FALSE(TUserDriver::IsEnabled(*window_->edTA011));
  EXPECT_EQ(window_->edTA011->Color(), window_->Color());
  EXPECT_FALSE(Main().FieldByName("TA009")->Visible());
  EXPECT_FALSE(Lines()->FieldByName("TB030")->Visible());
  EXPECT_TRUE(Main().FieldByName("TA010")->Visible());

  // The protected note cannot be typed into; the user's text never reaches the record.
  driver_.Click(*window_->btnEdit);
  // The disabled edit cannot take the focus at all, while the read-only one can and accepts keys;
  // its text is lost when the edit is left.
  EXPECT_FALSE(driver_.TryFocus(*window_->edTA011));
  driver_.TypeInto(*window_->edTA006, "typed");
  driver_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(note->AsString(), "");
}

TEST_F(BaseFormTest, TheSystemValueChoosesTheDisabledGroups) {
  // 1 hides both groups, 2 hides D, 3 hides C, and 0 hides neither.
  struct Case {
    const char* value;
    bool groupCShown, groupDShown;
  } cases[] = {{"1", false, false}, {"2", true, false}, {"3", false, true}, {"0", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Execute("DELETE FROM KeltMS WHERE MS002 = 'SYS024'");
    Execute("INSERT INTO KeltMS (MS001, MS002, MS003) VALUES ('DEMO', 'SYS024', ?1)", {c.value});
    // The value is read when a window starts, so each case stores it first and then opens a window
    // of its own, freed again at the end of the round.
    Open("planner", [](TPlanItemWindow& w) {
      w.FieldGroupC = "cdsMain:TA009";
      w.FieldGroupD = "cdsMain:TA010";
    });
    EXPECT_EQ(Main().FieldByName("TA009")->Visible(), c.groupCShown);
    EXPECT_EQ(Main().FieldByName("TA010")->Visible(), c.groupDShown);
    window_->Free();
    window_ = nullptr;
  }
}

TEST_F(BaseFormTest, ClosingWhileEditingAsksWhetherToSave) {
  Open();
  const std::string item = Main().FieldByName("TA002")->AsString();
  driver_.Click(*window_->btnEdit);
  driver_.TypeInto(*window_->edTA006, "kept");
  driver_.PressKey(vcl::VK_RETURN);
  // Cancel takes back the wish to close: the window stays open and the edit goes on. Yes, further
  // down, saves through SaveRecord before the window closes.
  dialogs_->AnswerMessage(vcl::mrCancel);
  driver_.CloseWindow(*window_);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"资料已修改, 是否保存? "});
  EXPECT_TRUE(window_->Visible());
  EXPECT_EQ(window_->EditMode, emEdit);

  dialogs_->AnswerMessage(vcl::mrYes);
  driver_.CloseWindow(*window_);
  EXPECT_EQ(TakeMessages().size(), 1u);
  // Closing hides the window but does not free it, so it can still be examined here and is freed
  // in TearDown.
  EXPECT_FALSE(window_->Visible());
  EXPECT_EQ(Stored("SELECT TA006 FROM MRPTA WHERE TA002 = ?1", {item}), Variant("kept"));
}

TEST_F(BaseFormTest, ClosingWhileAddingCanDropTheNewRecord) {
  Open();
  driver_.Click(*window_->btnAdd);
  driver_.TypeInto(*window_->edTA006, "dropped");
  driver_.PressKey(vcl::VK_RETURN);
  // No drops the record and closes, where Cancel would have kept the window open; nothing of the
  // typed text may reach the database.
  dialogs_->AnswerMessage(vcl::mrNo);
  driver_.CloseWindow(*window_);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"新增的资料尚未保存, 是否保存? "});
  EXPECT_FALSE(window_->Visible());
  EXPECT_EQ(window_->EditMode, emBrowse);
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM MRPTA WHERE TA006 = 'dropped'"), Variant(int32_t(0)));
}

TEST_F(BaseFormTest, ClosingWhileBrowsingAsksNothingAndTheExitItemCloses) {
  Open();
  driver_.Click(*window_->miExit);
  EXPECT_FALSE(window_->Visible());
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// The editor's exit rule, as the editor's exit event runs it with the text the editor holds.
TEST_F(BaseFormTest, ADateEditorLeftWithOnlySeparatorsClearsItsDate) {
  Open();
  EXPECT_EQ(core::GetEventHandlerName(window_->cboDate, "OnExit"), "DateFieldDBComboDlgExit");
  TdmBase& dm = *window_->BaseModule();
  db::TField* date = Main().FieldByName("CREATE_DATE");
  date->SetVisible(true);
  driver_.Click(*window_->btnEdit);
  ASSERT_TRUE(driver_.Focus(*window_->cboDate));
  const std::string created = date->AsString();
  ASSERT_FALSE(created.empty());

  // The date is cleared when three things hold together: the text has nothing but blanks and
  // separators, the field has the module's date mask, and the sender is a date editor. The last
  // two cases each break one of the latter two conditions.
  struct Case {
    const char* text;
    const char* mask;  // null: the data module's date mask
    vcl::TControl* sender;
    bool cleared;
  } cases[] = {
      {"    /  /  ", nullptr, window_->cboDate, true},
      {"//", nullptr, window_->cboDate, true},
      {"2024/01/05", nullptr, window_->cboDate, false},
      {"    /  /  ", "", window_->cboDate, false},       // another kind of field
      {"    /  /  ", nullptr, window_->edTA006, false},  // not a date editor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.sender->Name());
    // The order matters: the field gets its date back first, because an earlier case may have
    // cleared it and setting it afterwards would refresh the editor and overwrite the text under
    // test.
    date->SetAsString(created);
    date->SetEditMask(c.mask ? c.mask : dm.DateFieldEditMask());
    window_->cboDate->SetText(c.text);
    // The handler is called directly, not by moving the focus, so that a sender other than the
    // date editor can be tried too.
    window_->DateFieldDBComboDlgExit(c.sender);
    EXPECT_EQ(date->AsString().empty(), c.cleared) << date->AsString();
  }
  // Cancelling brings the stored date back.
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(Main().State(), db::TDataSetState::Browse);
  EXPECT_EQ(date->AsString(), created);
}

TEST_F(BaseFormTest, HelpInBrowseModeIsTheWindowsTopic) {
  Open();
  std::string topic;
  driver_.Focus(*window_->edTA006);
  window_->GetHelpTopic("1106", topic);
  // Four digits follow the prefix given by the caller. While browsing they are 0000 even with an
  // edit focused; during an edit they depend on the focused field.
  EXPECT_EQ(topic, "11060000");
  driver_.Click(*window_->btnEdit);
  // The focus is set once more after the click on the button, so that the topic is asked for with
  // the edit as the active control.
  driver_.Focus(*window_->edTA006);
  window_->GetHelpTopic("1106", topic);
  EXPECT_EQ(topic, "11061006");
}

// F10 checks the item's document out of the document store and opens the copy.
TEST_F(BaseFormTest, ViewingADocumentOpensTheCheckedOutCopyOfTheItemsDocument) {
  automation::RegisterDocumentClass();
  const std::string opener = demo_.folder + "/fake-opener";
  // The script stands in for the program that opens documents and notes the path it was given. It
  // writes to a temporary name and then renames it, so the loop below cannot read a path that is
  // only half written.
  std::ofstream(opener) << "#!/bin/sh\necho \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n";
  fs::permissions(opener, fs::perms::owner_all);
  setenv("ORM_SHELL_OPEN", opener.c_str(), 1);
  Open("planner", [](TPlanItemWindow& w) { w.ViewItemField = "cdsMain:TA002"; });
  ASSERT_EQ(Main().FieldByName("TA002")->AsString(), "MAT00001");
  ASSERT_TRUE(TUserDriver::IsVisible(*window_->miViewItem));
  driver_.PressKey(vcl::VK_F10);
  std::string opened;
  // The opener runs as a process of its own, so its result is waited for: at most 2000 rounds of
  // 10 ms, about 20 seconds, and the loop ends as soon as a path is there.
  for (int i = 0; i < 2000 && opened.empty(); ++i) {
    std::ifstream in(opener + ".args");
    opened.assign(std::istreambuf_iterator<char>(in), {});
    if (opened.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Environment and class registration outlive the test, so both are undone before the results are
  // checked.
  unsetenv("ORM_SHELL_OPEN");
  core::UnregisterOleClass(automation::kDocumentClass);
  EXPECT_EQ(fs::path(core::Trim(opened)).filename(), "MAT00001_0001.txt") << opened;
  // echo ends the path with a line break, which has to be trimmed before the path can be opened.
  // Reading the copy shows that the document itself was checked out, not merely a name made up.
  std::ifstream copy(core::Trim(opened));
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(copy), {}).find("MAT00001"),
            std::string::npos);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(BaseFormTest, WithoutTheDocumentStoreTheUserSeesWhy) {
  // Makes sure no document class is left registered, so that creating it fails and the user gets
  // the one message expected below.
  core::UnregisterOleClass(automation::kDocumentClass);
  Open("planner", [](TPlanItemWindow& w) { w.ViewItemField = "cdsMain:TA002"; });
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.Click(*window_->miViewItem);
  ASSERT_EQ(TakeMessages().size(), 1u);
  // An item without a document checks nothing out.
  Execute("UPDATE INVMB SET MB016 = '9999'");
  automation::RegisterDocumentClass();
  // Nothing to check out counts as success: the call returns true without a message, unlike the
  // missing store above.
  EXPECT_TRUE(window_->ViewDocument());
  core::UnregisterOleClass(automation::kDocumentClass);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(BaseFormTest, NavigationCommandsMoveAndFetchTheNextPacket) {
  Open();
  db::TClientDataSet& main = Main();
  const int packet = main.RecordCount();
  ASSERT_EQ(packet, 6);  // the demo's six items fit one packet
  driver_.PressKey('E', vcl::ssCtrl);
  EXPECT_EQ(main.RecNo(), packet);
  driver_.Click(*window_->btnPrior);
  EXPECT_EQ(main.RecNo(), packet - 1);
  driver_.Click(*window_->btnNext);
  // The first click reaches the last row and the second tries to go past it, which sets Eof
  // without leaving the row.
  driver_.Click(*window_->btnNext);
  EXPECT_TRUE(main.Eof());
  driver_.PressKey('H', vcl::ssCtrl);
  EXPECT_EQ(main.RecNo(), 1);
  driver_.Click(*window_->btnPrior);  // at the beginning nothing moves
  EXPECT_EQ(main.RecNo(), 1);

  // In packets of two: the last command goes to the last fetched row, then fetches more.
  main.SetPacketRecords(2);
  // The dataset is opened anew because the packet size counts for rows fetched from now on; the
  // six rows already in memory would hide the effect.
  window_->OpenQuery(&main, "All", "TA002");
  ASSERT_EQ(main.RecordCount(), 2);
  // From row 1 of 2 the command stops at row 2 and fetches nothing. Given again on the last
  // fetched row it asks for the next packet, and the count goes from 2 to 4.
  driver_.Click(*window_->btnLast);
  EXPECT_EQ(main.RecNo(), 2);
  EXPECT_EQ(main.RecordCount(), 2);
  driver_.Click(*window_->btnLast);
  EXPECT_EQ(main.RecordCount(), 4);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(BaseFormTest, GridViewsAreSavedAndRestoredPerDataset) {
  Open();
  db::TField* note = Main().FieldByName("TA006");
  note->SetDisplayWidth(33);
  Lines()->FieldByName("TB030")->SetDisplayWidth(21);
  driver_.Click(*window_->NG);
  // Different widths are set after saving, so the 33 and 21 found later can have come only from
  // the saved view. One field of the head and one of the lines show that both datasets are stored.
  note->SetDisplayWidth(5);
  Lines()->FieldByName("TB030")->SetDisplayWidth(6);
  window_->LoadGridViews();
  EXPECT_EQ(note->DisplayWidth(), 33);
  EXPECT_EQ(Lines()->FieldByName("TB030")->DisplayWidth(), 21);
  // The next window of the program starts with the saved view.
  window_->Free();
  window_ = nullptr;
  // A freshly created window has its fields at their default widths, so finding 33 again shows
  // that the view is loaded during the start.
  Open();
  EXPECT_EQ(Main().FieldByName("TA006")->DisplayWidth(), 33);
  EXPECT_TRUE(fs::exists(win::ToNativePath(GridViewFolder() + "ORMANDX06C.ugs")));
}

// The condition of the query window's last query is what the main dataset is opened with.
TEST_F(BaseFormTest, AQueryReopensTheMainDatasetWithTheQueryWindowsCondition) {
  Open();
  window_->RunQBEQuery();  // no query window: every row
  EXPECT_EQ(Main().RecordCount(), 6);
  // The window becomes the owner of the query window, which therefore must not be freed by the
  // test.
  window_->QBEForm = vcl::Create<TQBEForm>(window_);
  window_->QBEForm->SetupQuery(&Main(), "MRPTA", false, "TA001,TA002");
  // The actions are queued and carried out while Execute below has the query window open.
  // edKeyValue[1] belongs to the second key of the list TA001,TA002, so the item number is typed
  // there.
  dialogs_->AnswerWindow<TQBEForm>([&](TQBEForm& f) {
    driver_.Focus(*f.edKeyValue[1]);
    driver_.Type("MAT00003");
    driver_.Click(*f.BBOK);
  });
  std::string where, order;
  ASSERT_TRUE(window_->QBEForm->Execute(where, order));
  // where and order are not passed on: RunQBEQuery takes the condition from the query window,
  // which remembers its last query.
  window_->RunQBEQuery();
  ASSERT_EQ(Main().RecordCount(), 1);
  EXPECT_EQ(Main().FieldByName("TA002")->AsString(), "MAT00003");
  // Closing the window frees the query window it owns.
  driver_.CloseWindow(*window_);
  // Besides being freed, the query window must be forgotten: a pointer left standing would be used
  // by the next query.
  EXPECT_EQ(window_->QBEForm, nullptr);
}

// A save the server refused leaves the window in edit mode; declining to drop the changes
// then still returns to browse mode, since the form keeps no failed edits.
TEST_F(BaseFormTest, AfterAFailedSaveCancellingReturnsToBrowseEvenWhenDeclined) {
  Open();
  const std::string item = Main().FieldByName("TA002")->AsString();
  driver_.Click(*window_->btnEdit);
  driver_.TypeInto(*window_->edTA006, "mine");
  driver_.PressKey(vcl::VK_RETURN);
  // Comes after the edit has begun, so the window sends its change with an outdated counter and
  // the server refuses it.
  Execute("UPDATE MRPTA SET FLAG = FLAG + 1, TA006 = 'theirs' WHERE TA002 = ?1", {item});
  driver_.Click(*window_->btnSave);
  ASSERT_TRUE(window_->SaveFailed);
  EXPECT_EQ(window_->EditMode, emEdit);
  ASSERT_GT(Main().ChangeCount(), 0);
  // Cancel normally means going on with the edit. With SaveFailed set the edit is dropped all the
  // same, and the flag is reset so that the next edit is asked about in the usual way.
  dialogs_->AnswerMessage(vcl::mrCancel);
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"资料已修改, 确定要放弃修改吗? "});
  EXPECT_EQ(window_->EditMode, emBrowse);
  EXPECT_EQ(Main().ChangeCount(), 0);
  EXPECT_FALSE(window_->SaveFailed);
  // The other user's text stands: neither the refused save nor the cancelling wrote anything over
  // it.
  EXPECT_EQ(Stored("SELECT TA006 FROM MRPTA WHERE TA002 = ?1", {item}), Variant("theirs"));
}

// A window opened for one record closes its dataset and gives no result when it is dropped.
TEST_F(BaseFormTest, CancellingTheOneRecordOfAWindowOpenedForItClosesTheDataset) {
  Open();
  window_->CloseAfterSave = true;
  // A value is put in beforehand so that the check below can tell a cleared result from one that
  // was never set.
  window_->ResultValue = Variant("kept");
  driver_.Click(*window_->btnAdd);
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_FALSE(Main().Active());
  EXPECT_TRUE(window_->ResultValue.IsEmpty());
  EXPECT_EQ(window_->EditMode, emBrowse);
}

TEST_F(BaseFormTest, ControlsWithoutAShortHintGetABlankOne) {
  // The hints are set before the start because that is when the window adjusts them.
  Open("planner", [](TPlanItemWindow& w) {
    w.edTA006->SetHint("备注|Note");
    w.edTA011->SetHint(" |Purchaser");
  });
  EXPECT_EQ(window_->edTA006->Hint(), "备注|Note");
  // The part before the bar is the short hint. Where it is blank one more blank is put in front,
  // so " |Purchaser" becomes "  |Purchaser"; a control without a hint gets a single blank, and one
  // with a short text is left alone.
  EXPECT_EQ(window_->edTA011->Hint(), "  |Purchaser");
  EXPECT_EQ(window_->btnSave->Hint(), " ");
  EXPECT_EQ(window_->btnAdd->Hint(), "新增");  // on the tool bar, not on the window
}

// On a Big5 screen the state texts are shown in traditional characters.
TEST_F(BaseFormTest, TheStatePanelFollowsTheScreensCodePage) {
  std::ifstream in(demo_.files.clientProfile, std::ios::binary);
  std::string profile(std::istreambuf_iterator<char>(in), {});
  // The input is closed before the same file is opened for writing, which empties it; the text is
  // already complete in memory.
  in.close();
  // 14 is the length of "UICodePage=936", so exactly the old setting is replaced. It must be done
  // before Open, as the window learns the code page while it starts.
  profile.replace(profile.find("UICodePage=936"), 14, "UICodePage=950");
  std::ofstream(demo_.files.clientProfile, std::ios::binary) << profile;
  Open();
  ASSERT_TRUE(window_->Converted);
  // The traditional form of the text expected elsewhere as 浏览. The text for adding, checked next,
  // is written alike in both scripts.
  EXPECT_EQ(StatusText(), "瀏覽");
  driver_.Click(*window_->btnAdd);
  EXPECT_EQ(StatusText(), "新增");
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(StatusText(), "瀏覽");
}

// A user the server admits without rights is told so and can do nothing but leave.
TEST_F(BaseFormTest, AUserWithoutRightsCanOnlyLeave) {
  // Queued before Open, since the message that the user has no rights appears during the start
  // itself.
  dialogs_->AnswerMessage(vcl::mrOk);
  Open("trainee");
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"您没有使用此程序的权限! "});
  for (vcl::TToolButton* b : {window_->btnAdd, window_->btnQuery, window_->btnEdit,
                              window_->btnDelete, window_->btnPrint})
    EXPECT_FALSE(TUserDriver::IsEnabled(*b)) << b->Name();
  EXPECT_TRUE(TUserDriver::IsEnabled(*window_->miExit));
  // Esc still closes the window: leaving depends on the browse mode and not on the rights.
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_FALSE(window_->Visible());
}

TEST_F(BaseFormTest, WithoutADataModuleTheCommandsDoNothing) {
  // Kept in a local pointer because the fixture's member is of the other window type; TearDown
  // does not know this window, so the test frees it at the end.
  auto* window = vcl::Create<TNoDataWindow>(nullptr);
  window->Brokers->WorkManager = Variant(core::DispatchPtr(manager_));
  ASSERT_TRUE(window->Start(core::VarArrayOf({"planner", "DEMO", "ORMDEMO", int32_t(0), ""})));
  window->Show();
  EXPECT_EQ(TUserDriver::StatusText(*window->Status, 0), "浏览");
  EXPECT_EQ(TUserDriver::StatusText(*window->Status, 2), "");
  // Without a data module the commands answer false instead of reaching for a dataset. CancelEdit
  // is the exception and gives true, because with nothing being edited there is nothing that could
  // stop the caller from going on.
  EXPECT_FALSE(window->AddRecord());
  EXPECT_FALSE(window->EditRecord());
  EXPECT_FALSE(window->DeleteRecord(true));
  EXPECT_TRUE(window->CancelEdit(true));
  EXPECT_FALSE(window->ViewDocument());
  EXPECT_EQ(window->EditMode, emBrowse);
  driver_.PressKey(vcl::VK_ESCAPE);  // Esc closes only windows with data
  EXPECT_TRUE(window->Visible());
  EXPECT_TRUE(dialogs_->Shown().empty());
  window->Free();
}

}  // namespace
