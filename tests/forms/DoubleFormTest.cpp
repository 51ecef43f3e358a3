// The master-detail window as a user works in it, on the plan items and their lines of the
// demo installation with its server in this process: a document typed with its lines and
// saved in one server call, an edited document whose head value goes into every line, a line
// the server refuses, the keys between head and lines, entering the lines, deleting a line,
// the refresh from the current document for text and numeric keys, the query runner's line
// order, painting and sorting the lines, the status line, a linked program from a line, the
// pager and the print request.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/AlertLog.h"
#include "common/CommonUtils.h"
#include "controls/ControlUtils.h"
#include "forms/DoubleCF.h"
#include "forms/KeltQBE.h"
#include "platform/core/Strings.h"
#include "platform/core/testing/RecordingDispatch.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/Paths.h"
#include "platform/win/System.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SqliteDatabase.h"
#include "services/workcenter/WorkManager.h"
#include "tests/forms/PlanDocumentModule.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace {

using core::Variant;
using vcl::testing::TUserDriver;

using formtest::TdmPlanDocument;

// A plan document window: batch, item and the line warehouse class on the head page, a
// button on the foot panel; the class goes into every line; warehouse and supplier of the
// current line show in the status bar.
class TfrmPlanDocument : public TfrmDouble {
  ORM_CLASS_NO_PROPERTIES(TfrmPlanDocument, TfrmDouble)
 public:
  // The controls are made here because FormCreate binds the edits by pointer. Each Add is given
  // the member, the control's name and its parent; later settings refer to controls by that name,
  // so a renamed control also needs its ControlType entry in FormCreate changed.
  explicit TfrmPlanDocument(core::TComponent* owner) : TfrmDouble(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("ClientWidth", 900).Set("ClientHeight", 600);
    d.Add(edTA001, "edTA001", tbsHead1).Set("Left", 80).Set("Top", 8).Set("TabOrder", 0);
    d.Add(edTA002, "edTA002", tbsHead1).Set("Left", 80).Set("Top", 32).Set("TabOrder", 1);
    d.Add(edTA009, "edTA009", tbsHead1).Set("Left", 300).Set("Top", 8).Set("TabOrder", 2);
    // The menu is named as text and is not declared in this class; it comes with the base window.
    // The lookup test opens it on this edit and expects the edit itself to be passed on as the
    // control.
    d.Change(edTA009).Set("PopupMenu", "popOpenF2Window");
    d.Add(sbFoot, "sbFoot", pnlFoot).Set("Left", 4).Set("Caption", "...");
    // Both combo boxes are cell editors of the line grid and start hidden. BodyCustomDlg is
    // inherited; a press on this editor's button ends in OpenF2Window with VK_F2 and this control.
    d.Add(cboTB021G, "cboTB021G", gdBody1).Set("Visible", false).On("OnCustomDlg", "BodyCustomDlg");
    d.Add(cboTB031G, "cboTB031G", gdBody1).Set("Visible", false);
  }
  // The inherited FormCreate runs last, so the base window starts its work with the data module
  // assigned, the edits bound and the cell editors announced. Module() depends on the same
  // assignment, because it casts DataModule.
  void FormCreate(core::TObject* sender) override {
    auto* dm = vcl::Create<TdmPlanDocument>(this);
    DataModule = dm;
    // Only the first element spells out std::pair. It fixes the element type of the list, and the
    // other two are converted to it, so the first one has to stay typed when edits are added or
    // reordered.
    for (auto [edit, field] :
         {std::pair{edTA001, "TA001"}, {edTA002, "TA002"}, {edTA009, "TA009"}}) {
      edit->SetDataSource(dm->dsMain);
      edit->SetDataField(field);
    }
    // An entry reads field, kind, control name. The last part has to equal the name given to the
    // designer in the constructor, otherwise the column has no matching editor.
    dm->cdsBody1->ControlType().Add("TB021;CustomEdit;cboTB021G");
    dm->cdsBody1->ControlType().Add("TB031;CustomEdit;cboTB031G");
    cboTB031G->SetDataSource(dm->dsBody1);
    cboTB031G->SetDataField("TB031");
    TfrmDouble::FormCreate(sender);
  }
  // The inherited settings are made first and then overridden, so these assignments win. Swapping
  // the order would let the base window's values replace them.
  void InitSettings() override {
    TfrmDouble::InitSettings();
    StatusBarLineFields = "TB021,TB025";
    // F5 puts the focus here. The test of a new document relies on it, because it checks the focus
    // before typing the batch.
    AddFocusControl = edTA001;
    EditFocusControl = edTA009;
  }
  void PrepareForm() override {
    TfrmDouble::PrepareForm();
    // The map reads head field, arrow, line field. With TA009 set to WC, a new line starts with WC
    // in TB023; when the head later changes to WD, saving writes WD into the lines that already
    // held WC.
    Module()->KeyMap = "TA009->TB023";
    btnReFresh->SetEnabled(true);
  }
  // The cast is unchecked. It holds because FormCreate is the one place here that assigns
  // DataModule, and it assigns a TdmPlanDocument; before FormCreate has run there is nothing to
  // dereference.
  TdmPlanDocument* Module() const { return static_cast<TdmPlanDocument*>(DataModule); }
  // The lookups asked for: the key and the control.
  void OpenF2Window(uint16_t& key, vcl::TControl* control) override {
    // The inherited method is not called, so a lookup leaves a record and opens no window. The F3
    // variant writes to the same list, and the stored key tells the two apart.
    lookups.push_back({key, control});
  }
  void OpenF3Window(uint16_t& key, vcl::TControl* control) override {
    lookups.push_back({key, control});
  }

  // The entries stay in the order they were asked for, and nothing here clears them. A test that
  // triggers two lookups therefore finds the second at index 1.
  std::vector<std::pair<uint16_t, vcl::TControl*>> lookups;
  vcl::TDBComboDlg* cboTB021G = nullptr;
  vcl::TDBComboBox* cboTB031G = nullptr;
  vcl::TDBEdit *edTA001 = nullptr, *edTA002 = nullptr, *edTA009 = nullptr;
  vcl::TSpeedButton* sbFoot = nullptr;
};

// The installation's server, counting its calls by name and recording the conditions its
// provider is asked for. With `numbering` set it answers the number of the last new
// document with that number, as a server that numbers documents itself.
class TRecordingServer : public appserver::AppServerObject {
 public:
  using AppServerObject::AppServerObject;
  // The call is counted before anything else happens, so a call that the server later refuses or
  // that throws is counted too. Apart from the SEQNO question, the real server still does the
  // work, and the tests can check the database afterwards.
  Variant Invoke(std::string_view name, core::InvokeKind kind, core::Params& params) override {
    // The map key is the name exactly as the caller wrote it. Reading a missing name with square
    // brackets adds it with zero, so tests that expect no call ask count() instead.
    ++calls[std::string(name)];
    // The shape is checked before the parameter is indexed. A data request without an array as its
    // second parameter is still served, but leaves no record. The first element of the array is
    // the condition text that the refresh tests compare.
    if (core::SameText(name, "AS_DataRequest") && params.Count() > 1 && params[1].IsArray())
      requests.push_back({core::VarToStr(params[1][0]), core::VarToStr(params[1][1])});
    if (core::SameText(name, "SetIsSeq")) isSeq = params[0].AsBoolean();
    // Two conditions must hold: a test has set a number, and the question is SEQNO. With numbering
    // empty, the question goes to the real server like the rest.
    if (core::SameText(name, "WhatIs") && !numbering.empty() &&
        core::SameText(core::VarToStr(params[0]), "SEQNO"))
      return Variant(numbering);
    return AppServerObject::Invoke(name, kind, params);
  }
  // The records are static because the registered factory creates the server object when it is
  // asked for, and the tests hold no pointer to it. They therefore outlive a test, which is why
  // SetUp clears all four.
  static inline std::map<std::string, int> calls;
  static inline std::vector<std::pair<std::string, std::string>> requests;
  // False can mean that SetIsSeq was sent with false or was not sent at all. The test of a new
  // document checks the call count as well to tell the two apart.
  static inline bool isSeq = false;
  static inline std::string numbering;
};

// Each test gets its own fixture object with its own scratch installation. Input goes through
// driver_, answers to dialogs are queued in dialogs_ beforehand, and results are read in three
// places: the window's data sets, the server's call records and the database file.
class DoubleFormTest : public ::testing::Test {
 protected:
  // The order matters: the server class is registered before the work manager connects, and the
  // permissions are written before a window is created or started. Starting the window is left to
  // the test, so a test can still change the database first.
  void SetUp() override {
    TRecordingServer::calls.clear();
    TRecordingServer::requests.clear();
    TRecordingServer::isSeq = false;
    TRecordingServer::numbering.clear();
    // The factory reads the installation's configuration each time it creates a server, so the
    // server works on this fixture's scratch installation and not on one remembered from an
    // earlier test.
    core::RegisterOleClass(kAppServerClassName, [] {
      return std::make_shared<TRecordingServer>(appserver::ServerConfigFromInstallation());
    });
    // The program name ORMAND06 appears in this path, in the permission row changed below and in
    // the attachment row of the attachment test. A change to one of them has to be made in the
    // others.
    win::SetModuleFileName("/opt/app/ORMAND06C.so");
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    // The planners may add, edit and delete plan items here.
    Sql("UPDATE KeltMR SET MR003 = 'X,N,N,NYYYYYYYYYYY,YYYYYYY,YYYYYYY' "
        "WHERE MR001 = 'PLN' AND MR002 = 'ORMAND06'");
    manager_ = std::make_shared<workcenter::WorkManager>(
        workcenter::ReadWorkManagerSettings(demo_.files.clientProfile));
    manager_->Call("Connect");
    // Requests to start a program are kept in started_ and nothing is launched; 0 is the result
    // handed back. The lambda holds this fixture's address, so the manager must not start programs
    // after the fixture is gone.
    manager_->SetProgramRunner([this](const workcenter::ProgramRequest& request, Variant&) {
      started_.push_back(request);
      return 0;
    });
    window_ = vcl::Create<TfrmPlanDocument>(nullptr);
    // window_ is a plain pointer and does not notice when the window is destroyed. The weak
    // reference does, and TearDown asks it before freeing. Whoever replaces window_ has to replace
    // alive_ with it.
    alive_ = core::Weak<TfrmPlanDocument>(window_);
    window_->Brokers->WorkManager = Variant(core::DispatchPtr(manager_));
  }
  // The window goes first, while its server class is still registered. Module name and code page
  // are global to the process and would otherwise carry over to the next test; resetting them here
  // also covers a test that stopped early at a failed assertion.
  void TearDown() override {
    if (alive_) window_->Free();
    core::UnregisterOleClass(kAppServerClassName);
    win::SetModuleFileName("");
    win::SetAnsiCodePage(0);
  }

  // The statement runs on a connection of its own and bypasses the window and its server. That
  // makes it usable both for preparing data and for playing another user who changes a record
  // while the window has it open.
  void Sql(const std::string& statement) {
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    db->ExecuteScript(statement);
  }
  // This reads the database file directly, so it shows what was really stored. The window's data
  // sets may hold changes that were not saved yet.
  std::vector<appserver::Row> Stored(const std::string& sql, const std::vector<Variant>& params) {
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    return appserver::QueryRows(*db, sql, params);
  }
  // The stored lines of an item as "TB003 column column ..." texts, in line order.
  std::vector<std::string> StoredLines(const std::string& batch, const std::string& item,
                                       const std::string& columns) {
    std::vector<std::string> texts;
    for (const appserver::Row& row :
         Stored("SELECT TB003, " + columns +
                    " FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 ORDER BY TB003",
                {batch, item})) {
      std::string text;
      // A separator is written once the text is no longer empty. For columns TB021 and FLAG, a
      // line gives a text like "00000001 W01 1"; the line number comes first even though the
      // caller did not ask for it.
      for (const Variant& value : row) text += (text.empty() ? "" : " ") + core::VarToStr(value);
      texts.push_back(text);
    }
    return texts;
  }
  void StartAndShow() {
    // The first two values are the user and the company. They come back in other tests: saved
    // records carry planner as CREATOR or MODIFIER and DEMO as COMPANY.
    ASSERT_TRUE(window_->Start(core::VarArrayOf({"planner", "DEMO", "ORMDEMO", int64_t(0), ""})));
    window_->Show();
    window_->SetFocus();
  }
  // Both accessors go through window_ on each call. They therefore follow a replaced window, but a
  // reference kept from before the replacement would point into the destroyed one.
  db::TClientDataSet& Head() { return *window_->Module()->cdsMain; }
  db::TClientDataSet& Lines() { return *window_->Module()->cdsBody1; }
  static std::string Text(db::TDataSet& dataSet, const char* field) {
    return dataSet.FieldByName(field)->AsString();
  }
  // Reading a column moves the data set's cursor through all records. The bookmark puts it back,
  // so a test can compare line numbers without changing the current line. For a data set without a
  // current record there is no bookmark, and the cursor stays at the end.
  std::vector<std::string> Column(db::TDataSet& dataSet, const char* field) {
    std::vector<std::string> values;
    const db::TBookmark position = dataSet.GetBookmark();
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) values.push_back(Text(dataSet, field));
    if (position.IsSet()) dataSet.GotoBookmark(position);
    return values;
  }
  // The texts of a column of a grid, top to bottom.
  static std::vector<std::string> GridColumn(vcl::TwwDBGrid& grid, const std::string& field) {
    // In contrast to Column, this reads the painted cells, so it shows the order and content that
    // the user sees. The loop starts after the fixed rows because those hold the titles.
    std::vector<std::string> texts;
    const int col = grid.ColumnIndexOfName(field);
    for (int row = grid.FixedRowCount(); row < grid.RowCount(); ++row)
      texts.push_back(grid.CellView(col, row).text);
    return texts;
  }
  // The texts of all log files are joined in whatever order the directory lists them, so the
  // result suits a search for a phrase but not a comparison of order. Without a log folder the
  // result is empty.
  std::string AlertLogs() {
    std::string all;
    std::filesystem::path folder = win::ToNativePath(GetAlertFolder() + "Log\\");
    if (!std::filesystem::exists(folder)) return all;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(file.path(), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }
  // Goes to the head record of the item (of the first batch) in the browse grid.
  void GoToItem(const std::string& item) {
    // The record found stays the current one, which is the purpose of the loop. Only the item is
    // compared, so with the same item in several batches the first in list order wins. Without a
    // match the test fails and the cursor is at the end.
    for (Head().First(); !Head().Eof(); Head().Next())
      if (Text(Head(), "TA002") == item) return;
    FAIL() << "no item " << item;
  }

  // Members are built in this order and destroyed in reverse. The installation comes first, so its
  // files outlast the other members; driver_ is built from app_ and has to stay below it.
  appserver::testing::ScratchInstallation demo_{"doublecf", 6, 3};
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  TUserDriver driver_{app_};
  std::shared_ptr<workcenter::WorkManager> manager_;
  std::vector<workcenter::ProgramRequest> started_;
  TfrmPlanDocument* window_ = nullptr;
  core::Weak<TfrmPlanDocument> alive_;
};

// ---- Start-up ---------------------------------------------------------------------------

TEST_F(DoubleFormTest, TheWindowStartsWithTheLinesBelowTheHeadAndItsActionsSwitchedOff) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  EXPECT_EQ(w.gdBody1->DataSource(), w.Module()->dsBody1);
  EXPECT_TRUE(Lines().Active());
  EXPECT_FALSE(Lines().IsEmpty());
  // The height at the start is also the upper limit of the head height keys, which have a test of
  // their own.
  EXPECT_EQ(w.HeadPageHeight, 84);
  EXPECT_EQ(w.pgHead->Height(), 84);
  EXPECT_TRUE(TUserDriver::IsVisible(*w.gdBody1));
  EXPECT_TRUE(w.gdBody1->ReadOnly());
  EXPECT_FALSE(w.tbsBody1->TabVisible());
  // With one fixed column, the first column a user can type in has index 1. The test of a new
  // document expects exactly that index after entering the empty grid.
  EXPECT_EQ(w.gdBody1->FixedCols(), 1);
  EXPECT_TRUE(w.gdBody1->HasKeyOption(vcl::TDBGridKeyOption::dgEnterToTab));
  // The settings keep their initial values: no status field, no lock, no workflow.
  EXPECT_EQ(w.AfterAddConfirm, 2);
  EXPECT_EQ(w.PendingFlowCode, "N");
  EXPECT_TRUE(w.LineSortEnabled);
  EXPECT_TRUE(w.AttachmentsOffered);
  for (vcl::TToolButton* button : {w.btnConfirm, w.btnUnConfirm, w.btnInvalid})
    EXPECT_FALSE(TUserDriver::IsEnabled(*button)) << button->Name();
  for (vcl::TMenuItem* item : {w.miConfirm, w.miUnConfirm, w.miInvalid})
    EXPECT_FALSE(TUserDriver::IsEnabled(*item)) << item->Name();
  EXPECT_TRUE(w.ImgConfirm->Picture().Bitmap().Empty());
  EXPECT_FALSE(TUserDriver::IsVisible(*w.btnSagrin));
  EXPECT_FALSE(w.mnuCopy->Visible());
  EXPECT_TRUE(TUserDriver::IsEnabled(*w.btnAttach));
  EXPECT_EQ(w.btnAttach->ImageIndex(), 16);
  // The stamps are loaded, the tool buttons laid out 27 pixels apart.
  EXPECT_EQ(w.ConfirmPicture->Width(), 45);
  EXPECT_EQ(w.InvalidPicture->Height(), 45);
  EXPECT_FALSE(w.NoGoodPicture->Empty());
  EXPECT_EQ(w.btnQuery->Left() - w.btnAdd->Left(), 27);
}

TEST_F(DoubleFormTest, TheDesignAddsTheStatusWorkflowAndAttachmentCommands) {
  // The window is neither started nor shown here. Creating it is enough, because the tables below
  // only check what the design sets: images, texts and the names of the event handlers.
  TfrmPlanDocument& w = *window_;
  struct Button {
    vcl::TToolButton* button;
    int image;
    const char *hint, *handler;
  } buttons[] = {
      {w.btnConfirm, 12, "审核", "miConfirmClick"},
      {w.btnUnConfirm, 13, "撤销审核", "miUnConfirmClick"},
      {w.btnInvalid, 14, "作废", "miInvalidClick"},
      {w.btnFlow, 15, "", ""},
      {w.btnAttach, 16, "附件", "btnAttachClick"},
      {w.btnSagrin, 18, "", "btnSagrinClick"},
      {w.btnReFresh, 9, "重取", "btnReFreshClick"},
  };
  for (const Button& b : buttons) {
    EXPECT_EQ(b.button->ImageIndex(), b.image) << b.button->Name();
    // An empty hint in the table means that the hint is not checked. The handler is compared in
    // each row, so the empty handler of btnFlow does state something: the button has no click
    // handler and offers its drop-down menu instead.
    if (*b.hint) EXPECT_EQ(b.button->Hint(), b.hint) << b.button->Name();
    EXPECT_EQ(core::GetEventHandlerName(b.button, "OnClick"), b.handler) << b.button->Name();
  }
  EXPECT_EQ(w.btnFlow->DropdownMenu(), w.DropDownPopupMenu);
  EXPECT_EQ(w.btnSagrin->DropdownMenu(), w.popSagrin);
  EXPECT_TRUE(w.btnSepSagrin->IsSeparator());
  struct Item {
    vcl::TMenuItem* item;
    const char *caption, *handler;
  } items[] = {
      {w.miConfirm, "单据审核", "miConfirmClick"},
      {w.miUnConfirm, "撤销审核", "miUnConfirmClick"},
      {w.miInvalid, "单据作废", "miInvalidClick"},
      {w.KeltPager, "Kelt Pager", "KeltPagerClick"},
      {w.Attach, "附件", "AttachClick"},
      {w.mnuCopy, "复制单据", "mnuCopyClick"},
      {w.miGoConfirm, "送签-审核", "miGoConfirmClick"},
      {w.miGoUnConfirm, "送签-取消审核", "miGoUnConfirmClick"},
      {w.miGoInvalid, "送签-作废", "miGoInvalidClick"},
      {w.miViewSagrin, "查看Sagrin签核状况", "miViewSagrinClick"},
      {w.miOpenF2Window, nullptr, "miOpenF2WindowClick"},
      {w.miOpenF3Window, nullptr, "miOpenF3WindowClick"},
      {w.miOpenF4Window, nullptr, "miOpenF4WindowClick"},
  };
  for (const Item& i : items) {
    // A null caption skips the caption check for the three lookup items, while their handlers are
    // still compared.
    if (i.caption) EXPECT_EQ(i.item->Caption(), i.caption) << i.item->Name();
    EXPECT_EQ(core::GetEventHandlerName(i.item, "OnClick"), i.handler) << i.item->Name();
  }
  EXPECT_EQ(w.N2->Parent(), w.MenuItem11);
  EXPECT_FALSE(w.Attach->Visible());
  struct Event {
    core::TComponent* component;
    const char *event, *handler;
  } events[] = {
      {w.gdBody1, "OnEnter", "gdBody1Enter"},
      {w.gdBody1, "OnKeyDown", "gdBody1KeyDown"},
      {w.gdBody1, "OnDblClick", "gdBody1DblClick"},
      {w.gdBody1, "OnColEnter", "gdBody1ColEnter"},
      {w.gdBody1, "OnCalcCellColors", "gdBody1CalcCellColors"},
      {w.gdBody1, "OnCalcTitleAttributes", "gdBody1CalcTitleAttributes"},
      {w.gdBody1, "OnCalcTitleImage", "gdBody1CalcTitleImage"},
      {w.gdBody1, "OnTitleButtonClick", "gdBody1TitleButtonClick"},
      {w.pgBody, "OnEnter", "pgBodyEnter"},
      {w.pnlHead, "OnResize", "pnlHeadResize"},
      {w.gdHead, "OnDblClick", "gdHeadDblClick"},
  };
  for (const Event& e : events)
    EXPECT_EQ(core::GetEventHandlerName(e.component, e.event), e.handler) << e.handler;
  EXPECT_EQ(w.pnlFoot->Align(), vcl::TAlign::alBottom);
  EXPECT_EQ(w.pnlFoot->Height(), 25);
  EXPECT_FALSE(w.pnlFoot->Visible());
  // In hexadecimal this is 0xECFFFB, the same colour the painting test expects for record 1. The
  // two values have to change together.
  EXPECT_EQ(w.gdBody1->Color(), 15532027u);
  EXPECT_EQ(w.gdBody1->TitleImageList(), w.SortMapList);
  EXPECT_EQ(w.ImgConfirm->Width(), 49);
  EXPECT_EQ(w.ImgConfirm->Height(), 48);
}

TEST_F(DoubleFormTest, AQueryShowsTheFirstDocumentsLinesInTheOrderOfTheirOwnKey) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  // The answer has to be queued before the key press, because the query window runs inside it. The
  // callback receives the open window and closes it with its OK button, leaving the conditions as
  // they were offered.
  dialogs_->AnswerWindow<TQBEForm>([&](TQBEForm& q) { driver_.Click(*q.BBOK); });
  driver_.PressKey(vcl::VK_F6);
  EXPECT_EQ(w.pgHead->ActivePage(), w.tbsBrowse);
  EXPECT_EQ(Head().RecNo(), 1);
  ASSERT_FALSE(Lines().IsEmpty());
  EXPECT_EQ(Text(Lines(), "TB002"), Text(Head(), "TA002"));
  // The lines are ordered by their own key, which is also their default order.
  EXPECT_EQ(Lines().IndexFieldNames(), "TB003");
  EXPECT_EQ(w.Module()->DefaultBodyIndex, "TB003");
  EXPECT_EQ(w.Module()->BodyClone->IndexFieldNames(), "TB003");
  std::vector<std::string> numbers = Column(Lines(), "TB003");
  // The numbers are compared as texts, as TB003 is a text field here. Text order equals number
  // order only as long as the numbers have the same width.
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
}

TEST_F(DoubleFormTest, OutsideCodePage936TheLineGridsComboBoxesBecomeRequired) {
  StartAndShow();
  EXPECT_EQ(window_->RequiredFields.find("cdsBody1"), std::string::npos);
  // The first window is freed before the code page changes, and a new one is created under code
  // page 950. Taking a new weak reference below lets TearDown free the second window; the work
  // manager has to be handed over again, because it belongs to the window's own Brokers.
  window_->Free();
  win::SetAnsiCodePage(950);
  window_ = vcl::Create<TfrmPlanDocument>(nullptr);
  alive_ = core::Weak<TfrmPlanDocument>(window_);
  window_->Brokers->WorkManager = Variant(core::DispatchPtr(manager_));
  StartAndShow();
  EXPECT_EQ(window_->SystemCodePage(), "950");
  EXPECT_NE(window_->RequiredFields.find("cdsBody1:TB031"), std::string::npos)
      << window_->RequiredFields;
}

// ---- A new document ---------------------------------------------------------------------

TEST_F(DoubleFormTest, ANewDocumentTypedWithItsLinesIsSavedInOneServerCall) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  driver_.PressKey(vcl::VK_F5);
  ASSERT_EQ(w.EditMode, emAdd);
  EXPECT_EQ(driver_.Focused(), w.edTA001);
  driver_.TypeInto(*w.edTA001, "B2601");
  driver_.TypeInto(*w.edTA002, "NEW-ITEM");
  driver_.TypeInto(*w.edTA009, "WC");
  // Enter on the last head control goes into the lines instead of saving; entering the
  // empty grid starts the first line, in its first column that is not fixed.
  TRecordingServer::calls.clear();
  // The records are cleared just before this key, so the count below concerns this key alone.
  // Entering the lines posts the head locally and sends nothing to the server.
  driver_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(driver_.Focused(), w.gdBody1);
  EXPECT_EQ(w.EditMode, emAdd);
  EXPECT_EQ(TRecordingServer::calls.count("AS_ApplyUpdates"), 0u);
  ASSERT_EQ(Lines().State(), db::TDataSetState::Insert);
  EXPECT_EQ(w.gdBody1->SelectedIndex(), 1);
  EXPECT_EQ(Text(Lines(), "TB003"), "00000001");
  EXPECT_EQ(Text(Lines(), "TB001"), "B2601");  // the head was posted: its keys are known
  EXPECT_EQ(Text(Lines(), "TB023"), "WC");     // the head-to-line map

  ASSERT_TRUE(driver_.TypeIntoCell(*w.gdBody1, "TB021", "W01"));
  ASSERT_TRUE(driver_.TypeIntoCell(*w.gdBody1, "TB025", "S001"));
  // Down on the last line finishes it and starts the next, whose number is one higher: 00000001 is
  // followed by 00000002.
  driver_.PressKey(vcl::VK_DOWN);
  EXPECT_EQ(Text(Lines(), "TB003"), "00000002");
  ASSERT_TRUE(driver_.TypeIntoCell(*w.gdBody1, "TB021", "W02"));
  ASSERT_TRUE(driver_.TypeIntoCell(*w.gdBody1, "TB025", "S002"));
  // The class changes once more before saving: the save gives it to every line.
  driver_.TypeInto(*w.edTA009, "WD");

  TRecordingServer::calls.clear();
  driver_.PressKey(vcl::VK_F12);
  // One call carries the head and both lines. More than one would mean that the document was saved
  // in parts.
  EXPECT_EQ(TRecordingServer::calls["AS_ApplyUpdates"], 1);
  EXPECT_EQ(TRecordingServer::calls["SetIsSeq"], 1);
  EXPECT_FALSE(TRecordingServer::isSeq);
  EXPECT_FALSE(w.SaveFailed);
  auto head = Stored(
      "SELECT FLAG, CREATOR, COMPANY, TA009 FROM MRPTA WHERE TA001 = ?1 AND "
      "TA002 = ?2",
      {"B2601", "NEW-ITEM"});
  ASSERT_EQ(head.size(), 1u);
  EXPECT_EQ(core::VarToStr(head[0][0]), "1");
  EXPECT_EQ(core::VarToStr(head[0][1]), "planner");
  EXPECT_EQ(core::VarToStr(head[0][2]), "DEMO");
  EXPECT_EQ(StoredLines("B2601", "NEW-ITEM", "TB001, TB021, TB025, TB023, FLAG, CREATOR"),
            (std::vector<std::string>{"00000001 B2601 W01 S001 WD 1 planner",
                                      "00000002 B2601 W02 S002 WD 1 planner"}));
  // The next new document starts at once; inserting lines stays allowed for it.
  EXPECT_EQ(w.EditMode, emAdd);
  EXPECT_EQ(Head().State(), db::TDataSetState::Insert);
  EXPECT_TRUE(Lines().IsEmpty());
  EXPECT_TRUE(w.gdBody1->HasKeyOption(vcl::TDBGridKeyOption::dgAllowInsert));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(DoubleFormTest, ANumberTheServerAssignsIsReported) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  // The flag has to be on before F5, so that the window takes note of it when the new document
  // begins.
  w.Module()->SetAutoKey(true);
  driver_.PressKey(vcl::VK_F5);
  w.Module()->SetAutoKey(true);  // a new record switches the flag off; the window keeps it
  driver_.TypeInto(*w.edTA001, "B2602");
  driver_.TypeInto(*w.edTA002, "AUTO-1");
  driver_.Focus(*w.gdBody1);
  ASSERT_TRUE(driver_.TypeIntoCell(*w.gdBody1, "TB021", "W01"));
  // The typed item is AUTO-1 and the server's answer is AUTO-9. The different numbers prove that
  // the message and AssignedNumber come from the server and not from the input.
  TRecordingServer::numbering = "AUTO-9";
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_F12);
  EXPECT_TRUE(TRecordingServer::isSeq);
  EXPECT_EQ(w.AssignedNumber, "AUTO-9");
  ASSERT_EQ(dialogs_->MessageTexts().size(), 1u);
  EXPECT_EQ(core::Trim(dialogs_->MessageTexts()[0]),
            "[" + Head().FieldByName("TA002")->DisplayLabel() + "]已自动编号为: AUTO-9");
  EXPECT_EQ(w.EditMode, emAdd);
}

// ---- An edited document -----------------------------------------------------------------

TEST_F(DoubleFormTest, AnEditedDocumentTakesTheHeadValueIntoEveryLineAndReturnsToBrowse) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  const std::string batch = Text(Head(), "TA001"), item = Text(Head(), "TA002");
  const std::vector<std::string> numbers = Column(Lines(), "TB003");
  ASSERT_GE(numbers.size(), 2u);
  // The value is remembered because an update raises FLAG by one. A head read with 1 has to be
  // stored with 2.
  const std::string headFlag = Text(Head(), "FLAG");
  driver_.PressKey(vcl::VK_F7);
  ASSERT_EQ(w.EditMode, emEdit);
  EXPECT_FALSE(w.gdBody1->ReadOnly());
  EXPECT_TRUE(w.gdBody1->HasKeyOption(vcl::TDBGridKeyOption::dgAllowInsert));
  EXPECT_TRUE(TUserDriver::IsEnabled(*w.sbFoot));
  driver_.TypeInto(*w.edTA009, "WE");
  // Into the lines: the first one is edited, a new one is added after the last number.
  driver_.PressKey(vcl::VK_DOWN, vcl::ssCtrl);
  EXPECT_EQ(driver_.Focused(), w.gdBody1);
  EXPECT_EQ(Lines().RecordCount(), static_cast<int>(numbers.size()));  // nothing inserted
  Lines().First();
  ASSERT_TRUE(driver_.TypeIntoCell(*w.gdBody1, "TB025", "S003"));
  Lines().Last();
  driver_.PressKey(vcl::VK_DOWN);
  ASSERT_EQ(Lines().State(), db::TDataSetState::Insert);
  // The conversion drops leading zeros and does not restore them: 1009 gives 1010, but 00000009
  // would give 10. The expectation therefore fits only existing line numbers that are written
  // without leading zeros.
  const std::string added = std::to_string(std::stoll(numbers.back()) + 1);
  EXPECT_EQ(Text(Lines(), "TB003"), added);
  ASSERT_TRUE(driver_.TypeIntoCell(*w.gdBody1, "TB021", "W07"));

  TRecordingServer::calls.clear();
  driver_.PressKey(vcl::VK_F12);
  EXPECT_EQ(TRecordingServer::calls["AS_ApplyUpdates"], 1);
  EXPECT_EQ(w.EditMode, emBrowse);
  EXPECT_TRUE(w.gdBody1->ReadOnly());
  EXPECT_FALSE(w.gdBody1->HasKeyOption(vcl::TDBGridKeyOption::dgAllowInsert));
  EXPECT_FALSE(TUserDriver::IsEnabled(*w.sbFoot));
  auto head = Stored("SELECT FLAG, MODIFIER, TA009 FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2",
                     {batch, item});
  ASSERT_EQ(head.size(), 1u);
  EXPECT_EQ(core::VarToStr(head[0][0]), std::to_string(std::stoi(headFlag) + 1));
  EXPECT_EQ(core::VarToStr(head[0][1]), "planner");
  EXPECT_EQ(core::VarToStr(head[0][2]), "WE");
  const std::vector<std::string> stored = StoredLines(batch, item, "TB023, TB001, TB002");
  ASSERT_EQ(stored.size(), numbers.size() + 1);
  // The rows are sorted by TB003, so the first ones are the old lines and the last is the added
  // one. Each is compared in full, including lines that were not touched, because the head value
  // WE has to reach those as well.
  for (size_t i = 0; i < stored.size(); ++i)
    EXPECT_EQ(stored[i], (i < numbers.size() ? numbers[i] : added) + " WE " + batch + " " + item);
  auto edited = Stored(
      "SELECT TB025, MODIFIER, FLAG FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 "
      "AND TB003 = ?3",
      {batch, item, numbers.front()});
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_EQ(core::VarToStr(edited[0][0]), "S003");
  EXPECT_EQ(core::VarToStr(edited[0][1]), "planner");
  // The flag the line had before is not read here, so only a value above zero can be expected, in
  // contrast to the exact check of the head.
  EXPECT_GT(edited[0][2].AsInteger(), 0);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(DoubleFormTest, ALineTheServerRefusesIsShownAndTheDocumentStaysToBeCorrected) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  const std::string batch = Text(Head(), "TA001"), item = Text(Head(), "TA002");
  const std::string first = Column(Lines(), "TB003").front();
  driver_.PressKey(vcl::VK_F7);
  driver_.Focus(*w.gdBody1);
  Lines().First();
  ASSERT_TRUE(driver_.TypeIntoCell(*w.gdBody1, "TB021", "W99"));
  // Leaving the line posts W99 to the local data set. The server sees it only with F12, which
  // leaves time for the other change in between.
  driver_.PressKey(vcl::VK_DOWN);
  // Meanwhile a colleague saves the same line.
  Sql("UPDATE MRPTB SET FLAG = FLAG + 1, TB021 = 'W42' WHERE TB001 = '" + batch +
      "' AND TB002 = '" + item + "' AND TB003 = '" + first + "'");
  // The state is taken after the colleague's change. Equality at the end therefore means that W42
  // is still there and that W99 was not written.
  const std::vector<std::string> before = StoredLines(batch, item, "TB021, FLAG");
  const auto headBefore =
      Stored("SELECT FLAG FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2", {batch, item});
  // Two answers are queued because a refused save shows two messages: the server's reason for the
  // line first, then the general failure of the save.
  dialogs_->AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_F12);
  ASSERT_EQ(dialogs_->Shown().size(), 2u);
  EXPECT_EQ(dialogs_->Shown()[0].caption, "保存错误");
  EXPECT_EQ(dialogs_->Shown()[0].text, "此记录已被其他用户修改, 请重新查询后再修改");
  EXPECT_EQ(core::Trim(dialogs_->Shown()[1].text), "保存资料失败!");
  EXPECT_TRUE(w.SaveFailed);
  // Nothing reached the database; the document stays in edit with OK off.
  EXPECT_EQ(StoredLines(batch, item, "TB021, FLAG"), before);
  // The head is checked as well, since the document is saved as a whole: one refused line also
  // keeps the head's flag from rising.
  EXPECT_EQ(Stored("SELECT FLAG FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2", {batch, item}),
            headBefore);
  EXPECT_EQ(w.EditMode, emEdit);
  EXPECT_EQ(Head().State(), db::TDataSetState::Edit);
  EXPECT_FALSE(TUserDriver::IsEnabled(*w.btnOK));
  EXPECT_NE(AlertLogs().find("Context :MRPTB"), std::string::npos);
}

TEST_F(DoubleFormTest, ALineWithoutItsOwnKeyIsNotSaved) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  const std::string batch = Text(Head(), "TA001"), item = Text(Head(), "TA002");
  const std::vector<std::string> before = StoredLines(batch, item, "TB021");
  driver_.PressKey(vcl::VK_F7);
  driver_.Focus(*w.gdBody1);
  Lines().Last();
  driver_.PressKey(vcl::VK_DOWN);
  ASSERT_TRUE(driver_.TypeIntoCell(*w.gdBody1, "TB021", "W98"));
  // The new line received a number when it was inserted, so the missing key has to be produced by
  // clearing the field. W98 was typed before, so the line is not an empty one.
  Lines().FieldByName("TB003")->Clear();
  dialogs_->AnswerMessage(vcl::mrOk);
  TRecordingServer::calls.clear();
  driver_.PressKey(vcl::VK_F12);
  ASSERT_EQ(dialogs_->MessageTexts().size(), 1u);
  EXPECT_EQ(core::Trim(dialogs_->MessageTexts()[0]),
            "[" + Lines().FieldByName("TB003")->DisplayLabel() + "]必须输入!");
  // The focus moves to the lines because the missing field is there, and the line stays in insert
  // state, so what was typed is not lost.
  EXPECT_EQ(driver_.Focused(), w.gdBody1);
  EXPECT_EQ(TRecordingServer::calls.count("AS_ApplyUpdates"), 0u);
  EXPECT_EQ(StoredLines(batch, item, "TB021"), before);
  EXPECT_EQ(Lines().State(), db::TDataSetState::Insert);
  EXPECT_TRUE(w.SaveFailed);
}

// ---- Keys between head and lines --------------------------------------------------------

TEST_F(DoubleFormTest, TheHeadHeightKeysStayWithinTheirLimits) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  w.pgHead->SetActivePage(w.tbsHead1);
  w.pgHeadChange(w.pgHead);
  driver_.PressKey(vcl::VK_PRIOR, vcl::ssCtrl);
  // The first press takes 5 off: 84 becomes 79. Twenty further presses would go far below the
  // lower limit, and the height has to stop at exactly 31. The distance of 53 is no multiple of 5,
  // so the last step is cut short and not left out.
  EXPECT_EQ(w.pgHead->Height(), 79);
  for (int i = 0; i < 20; ++i) driver_.PressKey(vcl::VK_PRIOR, vcl::ssCtrl);
  EXPECT_EQ(w.pgHead->Height(), 31);
  for (int i = 0; i < 20; ++i) driver_.PressKey(vcl::VK_NEXT, vcl::ssCtrl);
  EXPECT_EQ(w.pgHead->Height(), 84);
  // On the browse page the head fills the window, the lines are hidden, and the keys do
  // not change the head's height.
  w.pgHead->SetActivePage(w.tbsBrowse);
  w.pgHeadChange(w.pgHead);
  EXPECT_EQ(w.pgHead->Align(), vcl::TAlign::alClient);
  EXPECT_FALSE(w.pgBody->Visible());
  // The head fills the window here, so its height depends on the window's size. It is read first
  // and compared with itself instead of with a fixed number.
  const int height = w.pgHead->Height();
  driver_.PressKey(vcl::VK_PRIOR, vcl::ssCtrl);
  EXPECT_EQ(w.pgHead->Height(), height);
  // Ctrl+Down shows the lines again and goes into them.
  w.pgHead->SetActivePage(w.tbsHead1);
  driver_.PressKey(vcl::VK_DOWN, vcl::ssCtrl);
  EXPECT_EQ(driver_.Focused(), w.gdBody1);
  EXPECT_EQ(w.pgHead->Align(), vcl::TAlign::alTop);
  EXPECT_TRUE(w.pgBody->Visible());
}

TEST_F(DoubleFormTest, EnteringTheLinesInBrowseModeChangesNothingAndLookupKeysAreSwallowed) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  // Entering the empty grid of a new document inserts a line. The count is kept to show that the
  // same step in browse mode adds none.
  const int lines = Lines().RecordCount();
  driver_.Focus(*w.gdBody1);
  EXPECT_EQ(Lines().RecordCount(), lines);
  EXPECT_EQ(Head().State(), db::TDataSetState::Browse);
  // F2 on the read-only line grid opens no lookup window (none is scripted).
  driver_.PressKey(vcl::VK_F2);
  EXPECT_TRUE(dialogs_->Shown().empty());
  // Enter in the grid moves to the next column; it never saves or leaves the grid.
  const int column = w.gdBody1->SelectedIndex();
  driver_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(w.gdBody1->SelectedIndex(), column + 1);
  EXPECT_EQ(driver_.Focused(), w.gdBody1);
}

TEST_F(DoubleFormTest, LookupsFromThePopUpMenuAndTheLineEditorReachTheWindow) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  driver_.PressKey(vcl::VK_F7);
  // The menu belongs to the window, but the lookup has to concern the control it was opened on.
  // Opening it on edTA009 and finding that edit in the record checks this link.
  driver_.ContextMenu(*w.edTA009);
  driver_.Click(*w.miOpenF3Window);
  ASSERT_EQ(w.lookups.size(), 1u);
  EXPECT_EQ(w.lookups[0], (std::pair<uint16_t, vcl::TControl*>{vcl::VK_F3, w.edTA009}));
  // The button of the warehouse editor in the line grid asks for the F2 lookup.
  driver_.Focus(*w.gdBody1);
  // Typing into the cell brings up its editor. The button can only be pressed once cboTB021G is
  // the active editor, hence the assertion in between.
  ASSERT_TRUE(driver_.TypeIntoCell(*w.gdBody1, "TB021", "W"));
  ASSERT_EQ(w.gdBody1->ActiveEditor(), w.cboTB021G);
  w.cboTB021G->IntfButtonClick();
  ASSERT_EQ(w.lookups.size(), 2u);
  EXPECT_EQ(w.lookups[1], (std::pair<uint16_t, vcl::TControl*>{vcl::VK_F2, w.cboTB021G}));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// ---- Deleting a line --------------------------------------------------------------------

TEST_F(DoubleFormTest, CtrlDeleteAsksBeforeDeletingALineAndOnlyWhileEditing) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  const std::string batch = Text(Head(), "TA001"), item = Text(Head(), "TA002");
  const std::vector<std::string> numbers = Column(Lines(), "TB003");
  ASSERT_GE(numbers.size(), 2u);
  // In browse mode the key does nothing.
  driver_.Focus(*w.gdBody1);
  driver_.PressKey(vcl::VK_DELETE, vcl::ssCtrl);
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(Lines().RecordCount(), static_cast<int>(numbers.size()));

  driver_.PressKey(vcl::VK_F7);
  driver_.Focus(*w.gdBody1);
  Lines().First();
  dialogs_->AnswerMessage(vcl::mrCancel);
  driver_.PressKey(vcl::VK_DELETE, vcl::ssCtrl);
  // The list of messages keeps growing during a test. One entry after the press in edit mode also
  // confirms that the press in browse mode added none.
  ASSERT_EQ(dialogs_->MessageTexts().size(), 1u);
  EXPECT_EQ(core::Trim(dialogs_->MessageTexts()[0]), "确定要删除这笔单身资料吗?");
  EXPECT_EQ(Lines().RecordCount(), static_cast<int>(numbers.size()));

  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_DELETE, vcl::ssCtrl);
  EXPECT_EQ(Lines().RecordCount(), static_cast<int>(numbers.size()) - 1);
  // The first line was deleted, so the former second line now leads. Up to the save this is a
  // local change; the database is compared only after F12.
  EXPECT_EQ(Column(Lines(), "TB003").front(), numbers[1]);
  driver_.PressKey(vcl::VK_F12);
  EXPECT_EQ(StoredLines(batch, item, "TB001").size(), numbers.size() - 1);
  EXPECT_EQ(StoredLines(batch, item, "TB001").front(), numbers[1] + " " + batch);
}

TEST_F(DoubleFormTest, CtrlDeleteOnALineGridWithoutLinesDoesNothing) {
  // The lines are removed before the window starts, so it reads a head without lines from the
  // beginning.
  Sql("DELETE FROM MRPTB");
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  ASSERT_TRUE(Lines().IsEmpty());
  driver_.PressKey(vcl::VK_F7);
  // Entering an empty grid that accepts input would start a line at once. Read-only keeps the grid
  // empty, so that the key really meets a grid without lines while the document is being edited.
  w.gdBody1->SetReadOnly(true);  // as a derived window may keep it
  driver_.Focus(*w.gdBody1);
  driver_.PressKey(vcl::VK_DELETE, vcl::ssCtrl);
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_TRUE(Lines().IsEmpty());
}

// ---- Refresh ----------------------------------------------------------------------------

TEST_F(DoubleFormTest, RefreshReadsTheDocumentsFromTheCurrentOneOnByItsPaddedKeys) {
  // An item whose code holds a quote.
  Sql("INSERT INTO MRPTA (TA001, TA002, TA003, FLAG, COMPANY) "
      "SELECT TA001, 'O''BRIEN-1', TA003, 1, COMPANY FROM MRPTA LIMIT 1");
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  const std::string batch = Text(Head(), "TA001");
  GoToItem("O'BRIEN-1");
  TRecordingServer::requests.clear();
  driver_.Click(*w.btnReFresh);
  ASSERT_EQ(TRecordingServer::requests.size(), 1u);
  // The batch is filled up to 10 characters and the item to 20. O'BRIEN-1 has 9 characters, so 11
  // blanks follow; the doubled quote is only its spelling inside an SQL text and does not count. A
  // batch of more than 10 characters would make the first subtraction wrap around.
  const std::string padded =
      batch + std::string(10 - batch.size(), ' ') + "O''BRIEN-1" + std::string(20 - 9, ' ');
  EXPECT_EQ(TRecordingServer::requests[0].first,
            "RPAD(MRPTA.TA001,10,' ')||RPAD(MRPTA.TA002,20,' ')>='" + padded + "' ");
  // The list starts at the quoted item: every item before it in key order is gone.
  const std::vector<std::string> items = GridColumn(*w.gdHead, "TA002");
  ASSERT_FALSE(items.empty());
  for (const std::string& shown : items) EXPECT_GE(shown, "O'BRIEN-1");
  // The current document was the starting point of the condition, and after the refresh the window
  // stands on the first record of the new list.
  EXPECT_EQ(Text(Head(), "TA002"), items.front());
}

TEST_F(DoubleFormTest, RefreshWithANumericKeyComparesTheLeadingKeysAndTheLastValue) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  // A document kind keyed by batch and a number (the stock quantity of the plan item).
  w.Module()->SetMasterKeys("TA001,TA008");
  // The last record is taken to get a starting point away from the top of the list, read under the
  // keys set just before.
  Head().Last();
  const std::string batch = Text(Head(), "TA001"), stock = Text(Head(), "TA008");
  TRecordingServer::requests.clear();
  w.RunQBEQuery();
  ASSERT_EQ(TRecordingServer::requests.size(), 1u);
  // Padding works for texts only, so a numeric last key uses another form: the leading key has to
  // be equal, and the last one is compared as a number, without quotes.
  EXPECT_EQ(TRecordingServer::requests[0].first,
            "MRPTA.TA001='" + batch + "' and MRPTA.TA008>=" + stock + " ");
  ASSERT_FALSE(Head().IsEmpty());
  for (Head().First(); !Head().Eof(); Head().Next()) {
    EXPECT_EQ(Text(Head(), "TA001"), batch);
    EXPECT_GE(Head().FieldByName("TA008")->AsFloat(), std::stod(stock));
  }
}

TEST_F(DoubleFormTest, RefreshKeepsTheQueryWindowsCondition) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  dialogs_->AnswerWindow<TQBEForm>([&](TQBEForm& q) {
    driver_.SelectItem(*q.cboKeyFilter[0], "=");
    driver_.Focus(*q.edKeyValue[0]);
    // The field may already hold text, which is removed one character at a time, as a user would
    // do it. The length is taken once before the loop, because the text shrinks with each key
    // press.
    for (size_t i = q.edKeyValue[0]->Text().size(); i > 0; --i) driver_.PressKey(vcl::VK_BACK);
    driver_.Type(Text(Head(), "TA001"));
    driver_.Click(*q.BBOK);
  });
  driver_.PressKey(vcl::VK_F6);
  ASSERT_FALSE(TRecordingServer::requests.empty());
  // This is the condition that the query window itself produced. The records are then cleared, so
  // the next request can only come from the refresh.
  const std::string queried = TRecordingServer::requests.back().first;
  TRecordingServer::requests.clear();
  driver_.Click(*w.btnReFresh);
  ASSERT_EQ(TRecordingServer::requests.size(), 1u);
  const std::string& condition = TRecordingServer::requests[0].first;
  EXPECT_EQ(condition.rfind("RPAD(MRPTA.TA001,10,' ')||RPAD(MRPTA.TA002,20,' ')>='", 0), 0u)
      << condition;
  // The 5 is the length of " and ". With a query condition of 20 characters, the last 25 are
  // compared. The check above tests the beginning of the text, so together they show the key
  // condition first and the user's condition after it.
  EXPECT_EQ(condition.substr(condition.size() - queried.size() - 5), " and " + queried);
}

// ---- The line grid ----------------------------------------------------------------------

TEST_F(DoubleFormTest, LinesArePaintedByRecordNumberWithTheirKeyTitlesMarked) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  vcl::TwwDBGrid& grid = *w.gdBody1;
  const int col = grid.ColumnIndexOfName("TB021");
  const int first = grid.FixedRowCount();
  // Two rows are needed because the colours differ between the first and the second record.
  ASSERT_GE(grid.RowCount() - first, 2);
  EXPECT_EQ(grid.CellView(col, first).color, 0xECFFFBu);      // record 1
  EXPECT_EQ(grid.CellView(col, first + 1).color, 0xE7F9CEu);  // record 2
  EXPECT_EQ(grid.CellView(col, first).fontColor, vcl::clBlack);
  // Row 0 is the title row. TB003 is part of the line's key and gets the key colour; TB021 is not,
  // which the next check uses as the counterexample.
  EXPECT_EQ(grid.CellView(grid.ColumnIndexOfName("TB003"), 0).color, kKeyFieldColor);
  EXPECT_NE(grid.CellView(col, 0).color, kKeyFieldColor);
}

TEST_F(DoubleFormTest, ATitleClickSortsTheLinesOnlyWhileBrowsing) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  vcl::TwwDBGrid& grid = *w.gdBody1;
  const std::vector<std::string> numbers = GridColumn(grid, "TB003");
  ASSERT_GE(numbers.size(), 2u);
  driver_.ClickTitle(grid, "TB003");  // already in this order: the click makes it sorted
  driver_.ClickTitle(grid, "TB003");
  std::vector<std::string> reversed(numbers.rbegin(), numbers.rend());
  EXPECT_EQ(GridColumn(grid, "TB003"), reversed);
  // The title image follows the direction: 1 stands for the reversed order, 0 for the original
  // order, and -1 below for no sorting at all.
  EXPECT_EQ(grid.CellView(grid.ColumnIndexOfName("TB003"), 0).imageIndex, 1);
  driver_.ClickTitle(grid, "TB003");
  EXPECT_EQ(GridColumn(grid, "TB003"), numbers);
  EXPECT_EQ(grid.CellView(grid.ColumnIndexOfName("TB003"), 0).imageIndex, 0);
  // Editing gives the default order back, and titles do not sort.
  driver_.ClickTitle(grid, "TB003");
  driver_.PressKey(vcl::VK_F7);
  EXPECT_EQ(GridColumn(grid, "TB003"), numbers);
  driver_.ClickTitle(grid, "TB003");
  EXPECT_EQ(GridColumn(grid, "TB003"), numbers);
  EXPECT_EQ(grid.CellView(grid.ColumnIndexOfName("TB003"), 0).imageIndex, -1);
}

TEST_F(DoubleFormTest, TheStatusBarShowsTheCurrentLinesFields) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  driver_.Focus(*w.gdBody1);
  // The move makes another line current, so the text must be renewed and cannot be left over from
  // the first line.
  driver_.MoveRows(*w.gdBody1, 1);
  EXPECT_EQ(TUserDriver::StatusText(*w.Status, 1),
            core::Trim(Text(Lines(), "TB021")) + " " + core::Trim(Text(Lines(), "TB025")));
}

TEST_F(DoubleFormTest, ADoubleClickOnALineOpensTheLinkedProgramInBrowseModeOnly) {
  // All lines get the same supplier, so the test does not depend on which supplier the demo data
  // gave the first line.
  Sql("UPDATE MRPTB SET TB025 = 'S002'");
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  Lines().First();
  const std::string supplier = core::Trim(Text(Lines(), "TB025"));
  ASSERT_FALSE(supplier.empty());
  driver_.Focus(*w.gdBody1);
  // The selected column decides which program is linked: TB025 leads to PURI01, and the value of
  // the cell goes into the condition on MA001.
  ASSERT_TRUE(driver_.SelectColumn(*w.gdBody1, "TB025"));
  driver_.DoubleClick(*w.gdBody1);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].program, "PURI01");
  EXPECT_EQ(core::VarToStr(started_[0].args), "MA001 = '" + supplier + "'");
  driver_.PressKey(vcl::VK_F7);
  // The earlier request remains in started_, so a count that is still 1 means that the double
  // click in edit mode started nothing.
  driver_.DoubleClick(*w.gdBody1);
  EXPECT_EQ(started_.size(), 1u);
}

// ---- Cancel and delete ------------------------------------------------------------------

TEST_F(DoubleFormTest, CancellingAnEditTakesTheLineChangesBackAndForbidsNewLines) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  const std::vector<std::string> numbers = Column(Lines(), "TB003");
  driver_.PressKey(vcl::VK_F7);
  driver_.Focus(*w.gdBody1);
  Lines().Last();
  driver_.PressKey(vcl::VK_DOWN);
  ASSERT_TRUE(driver_.TypeIntoCell(*w.gdBody1, "TB021", "W55"));
  // Moving up posts the new line to the local data set. The first half of the test thus cancels a
  // finished line, while the second half cancels one that is still being typed.
  driver_.PressKey(vcl::VK_UP);
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(w.EditMode, emBrowse);
  EXPECT_EQ(Column(Lines(), "TB003"), numbers);
  EXPECT_FALSE(w.gdBody1->HasKeyOption(vcl::TDBGridKeyOption::dgAllowInsert));

  // Escape while a new line is still being typed takes it back with the rest.
  driver_.PressKey(vcl::VK_F7);
  driver_.Focus(*w.gdBody1);
  Lines().Last();
  driver_.PressKey(vcl::VK_DOWN);
  ASSERT_TRUE(driver_.TypeIntoCell(*w.gdBody1, "TB025", "S077"));
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(w.EditMode, emBrowse);
  EXPECT_EQ(Lines().State(), db::TDataSetState::Browse);
  EXPECT_EQ(Column(Lines(), "TB003"), numbers);
  // Both confirmations were queued for an Escape. None left over shows that the window asked each
  // time.
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
}

TEST_F(DoubleFormTest, DeletingADocumentTakesItsLinesWithIt) {
  StartAndShow();
  // The keys are read before the deletion, because afterwards another document is the current one.
  const std::string batch = Text(Head(), "TA001"), item = Text(Head(), "TA002");
  ASSERT_FALSE(StoredLines(batch, item, "TB001").empty());
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_F8);
  EXPECT_TRUE(Stored("SELECT 1 FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2", {batch, item}).empty());
  EXPECT_TRUE(StoredLines(batch, item, "TB001").empty());
  EXPECT_EQ(window_->EditMode, emBrowse);
}

TEST_F(DoubleFormTest, ALockedDocumentCannotBeEditedOrDeleted) {
  Sql("UPDATE MRPTA SET TA010 = 'V'");
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  // The lock field is set after the start, so the buttons have not taken it into account yet.
  // Moving to the next record makes the window look at it again.
  w.LockField = Head().FieldByName("TA010");
  driver_.Click(*w.btnNext);
  EXPECT_FALSE(TUserDriver::IsEnabled(*w.btnEdit));
  EXPECT_FALSE(TUserDriver::IsEnabled(*w.miDelete));
  // The method is called directly as well. The refusal must come from the method itself, not
  // merely from the button being off.
  EXPECT_FALSE(w.EditRecord());
  EXPECT_EQ(w.EditMode, emBrowse);
  // The lock still reads the head after a query has given it new fields.
  Sql("UPDATE MRPTA SET TA010 = 'N'");
  dialogs_->AnswerWindow<TQBEForm>([&](TQBEForm& q) { driver_.Click(*q.BBOK); });
  driver_.PressKey(vcl::VK_F6);
  driver_.Click(*w.btnNext);
  EXPECT_TRUE(TUserDriver::IsEnabled(*w.btnEdit));
  EXPECT_TRUE(TUserDriver::IsEnabled(*w.miDelete));
}

TEST_F(DoubleFormTest, ACopyOfTheLinesThatFailsIsReportedByTheEditAction) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  // The copy cannot take a line's quantity.
  w.Module()->BodyClone->FieldByName("TB022")->OnValidate =
      db::TFieldNotifyEvent::Handler([](db::TField*) { throw core::Exception("no room"); });
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_F7);
  ASSERT_EQ(dialogs_->MessageTexts().size(), 1u);
  EXPECT_NE(dialogs_->MessageTexts()[0].find("Copy Body Clone Error!!"), std::string::npos)
      << dialogs_->MessageTexts()[0];
}

// ---- Closing date -----------------------------------------------------------------------

TEST_F(DoubleFormTest, TheClosingDateGuardsEditDeleteAndSave) {
  // The document date: the items' text field TA006 holds it here.
  Sql("UPDATE MRPTA SET TA006 = '20240110'");
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  // The guard needs all three settings: the field with the date, the switch and the closing date.
  // 20240110 lies before 20240131, so both F7 and F8 are refused, each with a message of its own.
  w.Module()->DateField = "TA006";
  w.CloseDateCheck = true;
  w.CloseDate = DateFromYMD("20240131");
  dialogs_->AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_F7);
  EXPECT_EQ(w.EditMode, emBrowse);
  driver_.PressKey(vcl::VK_F8);
  ASSERT_EQ(dialogs_->MessageTexts().size(), 2u);
  for (const std::string& text : dialogs_->MessageTexts())
    EXPECT_EQ(core::Trim(text), "单据日期已在关账日期之前, 不能更改!");
  EXPECT_FALSE(Head().IsEmpty());

  // A document dated after the closing date may be edited; saving it with an earlier date
  // is refused before anything is sent.
  w.CloseDate = DateFromYMD("20231231");
  driver_.PressKey(vcl::VK_F7);
  ASSERT_EQ(w.EditMode, emEdit);
  Head().FieldByName("TA006")->SetAsString("20231201");
  dialogs_->AnswerMessage(vcl::mrOk);
  TRecordingServer::calls.clear();
  // The method is called directly because its return value is part of the check; the key press
  // would not give it back.
  EXPECT_FALSE(w.SaveRecord());
  EXPECT_EQ(TRecordingServer::calls.count("AS_ApplyUpdates"), 0u);
  EXPECT_TRUE(w.SaveFailed);
  // Two messages came from the refused edit and deletion, the third from this save.
  EXPECT_EQ(dialogs_->MessageTexts().size(), 3u);
  // With the guard off the same document saves.
  w.CloseDateCheck = false;
  EXPECT_TRUE(w.SaveRecord());
  EXPECT_EQ(w.EditMode, emBrowse);
}

// ---- Pager and print --------------------------------------------------------------------

TEST_F(DoubleFormTest, PrintHandsTheHeadKeysToTheWorkManagersPrintProgram) {
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  // Moving on one record shows that the keys belong to the current document and are not simply
  // those of the first.
  driver_.Click(*w.btnNext);
  const std::string batch = Text(Head(), "TA001"), item = Text(Head(), "TA002");
  ASSERT_TRUE(TUserDriver::IsEnabled(*w.btnPrint)) << "print program " << w.ReportName;
  driver_.Click(*w.btnPrint);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].program, w.Brokers->PrintProgram());
  EXPECT_EQ(started_[0].signIn.user, "planner");
  const Variant& options = started_[0].options;
  ASSERT_TRUE(options.IsArray());
  // The position is counted from the lower bound of the array, so the key entry is the third
  // element wherever the array starts. It holds a flag and the list of key values, batch before
  // item, in the order of the master keys.
  const Variant keys = options[options.LowBound() + 2];
  ASSERT_EQ(keys.ElementCount(), 2);
  EXPECT_FALSE(keys[0].AsBoolean());
  ASSERT_EQ(keys[1].ElementCount(), 2);
  EXPECT_EQ(core::VarToStr(keys[1][0]), batch);
  EXPECT_EQ(core::VarToStr(keys[1][1]), item);
}

TEST_F(DoubleFormTest, ThePagerGetsTheCurrentDocumentsKeyCondition) {
  auto pager = std::make_shared<core::testing::RecordingDispatch>();
  pager->AcceptAnything();
  core::ScopedOleClass pagerClass("KeltPagerC.Class1", [pager] { return pager; });
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  Head().Next();
  const std::string batch = Text(Head(), "TA001"), item = Text(Head(), "TA002");
  ASSERT_TRUE(driver_.ClickDropDown(*w.btnFlow));
  driver_.Click(*w.KeltPager);
  ASSERT_EQ(pager->CountOf("ShowSendPallas"), 1u);
  // The third argument is the condition. Both keys are compared for equality, so it fits this one
  // document, unlike the refresh condition, which selects from the document onwards.
  EXPECT_EQ(core::VarToStr(pager->LastCall("ShowSendPallas").args[2]),
            "MRPTA.TA001 = '" + batch + "' and MRPTA.TA002 = '" + item + "'");
  // While the document is edited there is no key condition to send.
  driver_.PressKey(vcl::VK_F7);
  // The handler is called directly, so it is the handler that has to hold back the call, whatever
  // the state of the menu. The count stays at the one call from before.
  w.KeltPagerClick(w.KeltPager);
  EXPECT_EQ(pager->CountOf("ShowSendPallas"), 1u);
}

TEST_F(DoubleFormTest, TheAttachmentButtonShowsWhetherTheDocumentHasAttachments) {
  auto attach = std::make_shared<core::testing::RecordingDispatch>();
  attach->AcceptAnything();
  core::ScopedOleClass attachClass("AttachC.Class1", [attach] { return attach; });
  StartAndShow();
  TfrmPlanDocument& w = *window_;
  const std::string key = Text(Head(), "TA001") + "||" + Text(Head(), "TA002");
  EXPECT_EQ(w.btnAttach->ImageIndex(), 16);
  // The user attaches a file in the attachment window.
  attach->Answer("ShowModal", [&](core::Params&) {
    Sql("INSERT INTO ATTACH (CompanyID, Parent, KeyValues, FileName) VALUES ('DEMO', "
        "'ORMAND06', '" +
        key + "', 'plan.xls')");
    return Variant();
  });
  driver_.Click(*w.btnAttach);
  ASSERT_EQ(attach->CountOf("Init"), 1u);
  // The attachment key joins batch and item with two bars. The same text is stored in KeyValues,
  // so the row is found again only if both spellings agree.
  EXPECT_EQ(core::VarToStr(attach->LastCall("Init").args[0][3]), key);
  EXPECT_EQ(w.btnAttach->ImageIndex(), 17);
  Head().Next();
  // The inserted row carries the first document's key. Moving to the next document has to bring
  // back image 16, which shows that the button follows the current record.
  EXPECT_EQ(w.btnAttach->ImageIndex(), 16);
}

}  // namespace
