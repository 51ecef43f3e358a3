// The radical form as the host starts it and as the user works in it: creation, the start
// with caption and rights, the keys, lookups, phrases, data-source rebinding and running other
// programs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "forms/RadicalCF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/vcl/DBClientDataSet.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/System.h"
#include "tests/common/Installation.h"
#include "tests/data/BrokerFixtures.h"

namespace {

using core::Variant;

// A data-entry window with two edits, a data edit, a grid and a lookup combo over one
// dataset; it records the lookup operations the keys and messages run.
class TLookupWindow : public TfrmRadical {
  ORM_CLASS_NO_PROPERTIES(TLookupWindow, TfrmRadical)
 public:
  // Builds the window in code instead of loading a design. Each d.Add fills the member passed to
  // it, so the components must be added before the lines below dereference them. The tab orders 0
  // to 3 are the path the Enter key test follows.
  explicit TLookupWindow(core::TComponent* owner) : TfrmRadical(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("Caption", "Lookup").Set("ClientWidth", 400).Set("ClientHeight", 300);
    d.Add(cdsMain, "cdsMain");
    d.Add(dsMain, "dsMain");
    d.Add(edFirst, "edFirst", this).Set("Left", 8).Set("TabOrder", 0);
    d.Add(edSecond, "edSecond", this).Set("Left", 140).Set("TabOrder", 1);
    d.Add(edTB001, "edTB001", this).Set("Top", 40).Set("TabOrder", 2);
    d.Add(gdBody, "gdBody", this).Set("Top", 80).Set("Height", 120).Set("TabOrder", 3);
    d.Add(cboTB002G, "cboTB002G", this).Set("Top", 220).Set("Visible", false);
    cdsMain->FieldDefs().Add("TB001", db::TFieldType::String, 10);
    cdsMain->FieldDefs().Add("TB002", db::TFieldType::String, 20);
    cdsMain->FieldDefs().Add("TB003", db::TFieldType::String, 40);
    // Names the hidden combo as the grid's editor for TB002. The link goes by component name, so
    // renaming cboTB002G in the designer calls means changing this string too.
    cdsMain->ControlType().Add("TB002;CustomEdit;cboTB002G");
    dsMain->SetDataSet(cdsMain);
    edTB001->SetDataSource(dsMain);
    edTB001->SetDataField("TB001");
    gdBody->SetDataSource(dsMain);
    cboTB002G->SetDataSource(dsMain);
    cboTB002G->SetDataField("TB002");
  }
  // Records the call before onF2 runs, so the entry stands even when onF2 throws. The inherited
  // handler comes last and focuses the control again; the F3 and F4 overrides leave theirs out, so
  // they do not move the focus.
  void OpenF2Window(uint16_t& key, vcl::TControl* control) override {
    // An entry is the key code and the control's name: F2 on edSecond gives "113:edSecond", and a
    // null control gives "113:(none)".
    opened.push_back(std::to_string(key) + ":" + (control ? control->Name() : "(none)"));
    if (onF2) onF2();
    TfrmRadical::OpenF2Window(key, control);
  }
  void OpenF3Window(uint16_t& key, vcl::TControl* control) override {
    opened.push_back(std::to_string(key) + ":" + (control ? control->Name() : "(none)"));
  }
  void OpenF4Window(uint16_t& key, vcl::TControl* control) override {
    opened.push_back(std::to_string(key) + ":" + (control ? control->Name() : "(none)"));
  }
  // Counts the call and does nothing else, so a test can tell how often showing the window ran the
  // start action.
  void DoStartAction() override { ++startActions; }

  vcl::TwwClientDataSet* cdsMain = nullptr;
  db::TDataSource* dsMain = nullptr;
  vcl::TEdit* edFirst = nullptr;
  vcl::TEdit* edSecond = nullptr;
  vcl::TDBEdit* edTB001 = nullptr;
  vcl::TwwDBGrid* gdBody = nullptr;
  vcl::TDBLookupCombo* cboTB002G = nullptr;
  std::vector<std::string> opened;
  // Work to run inside the F2 handling. It is empty unless a test sets it, which is why
  // OpenF2Window tests it before the call.
  std::function<void()> onF2;
  int startActions = 0;
};

class RadicalFormTest : public Installation {
 protected:
  // The order matters: the module file name must be set before the window is created, because
  // creation looks at it to decide whether the window runs inside the host. The work manager goes
  // in after creation, when Brokers exists, and before any Start.
  void SetUp() override {
    Installation::SetUp();
    WriteRegistry({{"ClientPath", "D:\\App\\"}});
    WriteFile("D:\\App\\HarrowC.ini", "[Client Components]\r\nLangType=CHT\r\n");
    // The ".so" ending makes this a library, so creation does not start the window by itself. The
    // program code ORMANDX06 comes from the same name.
    win::SetModuleFileName("/opt/app/Ormandx06C.so");
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    wm_.messages["E000004"] = "您没有此程序的权限";
    wm_.messages["E000038"] = "启动参数不足";
    // Answers through the fifth parameter: element 0 becomes the caption and element 1 the report
    // name. The blanks around ORMR06 are deliberate, as the start test expects the name without
    // them.
    wm_.validator->Answer("CheckValue", [](core::Params& p) {
      p[4] = core::VarArrayOf({"MRP计划维护", " ORMR06 ", "", "", "", "", ""});
      return Variant(true);
    });
    // These three values come back as DateType 2, the date separator "/" and the company name in
    // the caption's brackets.
    wm_.varManager->Answer(
        "GetSysInfo", brokertest::SysInfoArray(
                          {{"SYS001", "2"}, {"SYS002", "/"}, {"Kelt002", "演示电子有限公司"}}));
    window_ = vcl::Create<TLookupWindow>(nullptr);
    window_->Brokers->WorkManager = wm_.Object();
  }
  // The window is a raw pointer that the fixture must free. It can be null here, because
  // StandAloneTest clears it and its tests create their own.
  void TearDown() override {
    if (window_) window_->Free();
    win::SetModuleFileName("");
    Installation::TearDown();
  }
  // A complete start array has five elements: user, company, database, host window and an extra
  // value. With four, Start reports missing parameters.
  static Variant StartArray(int64_t host = 0) {
    return core::VarArrayOf({"planner", "DEMO", "ORMDEMO", host, "extra"});
  }
  // Starts and shows the window, as the controller and the host do.
  void StartAndShow() {
    // A failed ASSERT leaves this helper but not the test that called it, so the test carries on
    // with a window that was not shown.
    ASSERT_TRUE(window_->Start(StartArray()));
    window_->Show();
    window_->SetFocus();
  }

  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  // Takes a reference to app_, so app_ must stay declared above it.
  vcl::testing::TUserDriver driver_{app_};
  brokertest::ScriptedWorkManager wm_;
  TLookupWindow* window_ = nullptr;
};

TEST_F(RadicalFormTest, CreationSetsTheDesignRightsAndHintTiming) {
  EXPECT_TRUE(window_->KeyPreview());
  EXPECT_EQ(window_->Position(), vcl::TPosition::poScreenCenter);
  EXPECT_FALSE(window_->Scaled());
  EXPECT_EQ(window_->Font().Name(), "宋体");
  EXPECT_EQ(window_->Font().Height(), -13);
  ASSERT_TRUE(window_->KeltConverter);
  EXPECT_EQ(window_->KeltConverter->DesignType(), TDesignType::dtClient);
  // Conversion belongs to Start, not to creation; the next test finds this flag true.
  EXPECT_FALSE(window_->Converted);
  ASSERT_TRUE(window_->Brokers);
  EXPECT_EQ(window_->Brokers->Owner(), window_);
  EXPECT_EQ(window_->Rights, InitialRights());
  // 0x1FF is nine set bits, 0 to 8.
  EXPECT_EQ(window_->HostRights, 0x1FF);
  EXPECT_EQ(app_.HintPause(), 100);
  EXPECT_EQ(app_.HintHidePause(), 500000);
  EXPECT_FALSE(window_->CloseOnPaint);
  EXPECT_TRUE(dialogs_->Shown().empty());  // inside the host nothing else runs at creation
}

TEST_F(RadicalFormTest, StartTakesTheHostContextAndBuildsTheCaption) {
  ASSERT_TRUE(window_->Start(StartArray(4711)));
  // Start prepares the window but leaves showing it to the caller.
  EXPECT_FALSE(window_->Visible());
  EXPECT_EQ(window_->Caption(), "MRP计划维护[演示电子有限公司]");
  TBrokers& brokers = *window_->Brokers;
  EXPECT_EQ(brokers.UserID, "planner");
  EXPECT_EQ(brokers.CompanyID, "DEMO");
  EXPECT_EQ(brokers.DataBase, "ORMDEMO");
  // Taken from the module name "Ormandx06C.so": cut after the last digit before the dot, then put
  // in capitals.
  EXPECT_EQ(brokers.ProgramID, "ORMANDX06");
  EXPECT_EQ(window_->StartExtra, Variant("extra"));
  EXPECT_EQ(window_->HostWindow, 4711);
  EXPECT_EQ(window_->DateType, 2);
  EXPECT_EQ(window_->DateSeparator, "/");
  EXPECT_EQ(window_->ReportName, "ORMR06");
  EXPECT_EQ(window_->DataBaseName, "ORMDEMO");
  EXPECT_EQ(window_->LangType, "CHT");
  EXPECT_EQ(window_->ProductCode, 3);
  EXPECT_TRUE(window_->Converted);
  // The translator must be the very work manager object handed to Brokers, not a second one.
  EXPECT_EQ(window_->Translator().AsDispatch(), wm_.manager);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(RadicalFormTest, ThePopularEditionIsNamedInTheCaption) {
  // Edition 5 puts its suffix between the program title and the bracketed company name.
  wm_.manager->Answer("ProductID", Variant(int32_t(5)));
  ASSERT_TRUE(window_->Start(StartArray()));
  EXPECT_EQ(window_->Caption(), "MRP计划维护-普及版[演示电子有限公司]");
  wm_.manager->Raise("ProductID", "no edition");  // the edition cannot be read: no suffix
  // The same window starts a second time, so this also shows that the code falls back from 5 to 3
  // and that the old suffix does not linger in the caption.
  ASSERT_TRUE(window_->Start(StartArray()));
  EXPECT_EQ(window_->ProductCode, 3);
  EXPECT_EQ(window_->Caption(), "MRP计划维护[演示电子有限公司]");
}

TEST_F(RadicalFormTest, AShortStartArrayIsToldAndTheWindowCloses) {
  dialogs_->AnswerMessage(vcl::mrOk);
  window_->Show();
  // With four elements Start still returns true; the lack shows in the message and in the window
  // closing afterwards.
  ASSERT_TRUE(window_->Start(core::VarArrayOf({"planner", "DEMO", "ORMDEMO", int32_t(0)})));
  EXPECT_EQ(dialogs_->MessageTexts(), std::vector<std::string>{"启动参数不足 "});
  window_->Show();
  // The window is checked after the pending messages have run, because Show has just been called
  // on it again.
  driver_.ProcessMessages();
  EXPECT_FALSE(window_->Visible());

  dialogs_->AnswerMessage(vcl::mrOk);
  // Without even the database name Start throws instead of returning.
  EXPECT_ANY_THROW(window_->Start(core::VarArrayOf({"planner", "DEMO"})));
}

TEST(RightsString, ElementsGrantTheirBits) {
  // Builds the expected set from inclusive ranges, so a single bit is written with equal ends,
  // such as {30, 30}.
  auto bits = [](std::initializer_list<std::pair<int, int>> ranges) {
    TRights rights;
    for (auto [from, to] : ranges)
      for (int b = from; b <= to; ++b) rights.set(static_cast<size_t>(b));
    return rights;
  };
  // How the rows read: elements 1 and 2 grant bits 30 and 31. In element 3, positions 2 to 6 grant
  // 38 to 42, position 7 grants 32 for Y or 34 for R, position 8 grants 33 or 35 likewise,
  // position 9 grants 36, and 10 to 12 grant 43 to 45. Elements 4 and 5 cover 46 to 52 and 53 to
  // 59. Thus "NYYYYYYRYNNY" gives 38 to 42, 32, 35, 36 and 45. Bits 0 to 14 and 37 come with every
  // row, even a bare "X".
  struct Case {
    const char* text;
    TRights expected;
  } cases[] = {
      {"X,Y,N,NYYYYYYRYNNY,NNNNNNN,NNNNNNN",
       bits({{0, 14}, {30, 30}, {32, 32}, {35, 35}, {36, 36}, {37, 37}, {38, 42}, {45, 45}})},
      {"X,N,N,NYYYYYRR", bits({{0, 14}, {34, 35}, {37, 42}})},
      {"X,y,Y", bits({{0, 14}, {30, 31}, {37, 37}})},
      {"X", bits({{0, 14}, {37, 37}})},
      {"X,N,N,NNNNNNNNNYYY,YYYYYYY,YYYYYYY",
       bits({{0, 14}, {37, 37}, {43, 45}, {46, 52}, {53, 59}})},
      {"X,N,N,yYYYYYYYYYYYY", bits({{0, 14}, {32, 33}, {36, 45}})},  // position 1 is not read
  };
  for (const Case& c : cases) EXPECT_EQ(RightsFromString(c.text), c.expected) << c.text;
  // Having no rights is not an empty set: it holds bits 15 to 29, which no string in the table
  // grants, and lacks bits 0 to 14, which every string there does.
  EXPECT_EQ(NoRights(), bits({{15, 29}}));
  EXPECT_EQ(InitialRights(), bits({{0, 14}, {22, 59}}));
}

TEST_F(RadicalFormTest, AnEmptyRightsStringDeniesEverything) {
  dialogs_->AnswerMessage(vcl::mrOk);
  window_->ParseRights("", "PLN,PUR");
  EXPECT_EQ(window_->Rights, NoRights());
  EXPECT_EQ(window_->GroupList, "PLN,PUR");
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text, "您没有此程序的权限 ");
  EXPECT_EQ(dialogs_->Shown()[0].type, vcl::TMsgDlgType::mtError);
  // A later string replaces the rights instead of adding to them, so bits 15 to 29 from the
  // refusal must be gone.
  window_->ParseRights("X,Y,N,NYYYYYYRYNNY", "PLN");
  EXPECT_EQ(window_->Rights, RightsFromString("X,Y,N,NYYYYYYRYNNY"));
}

TEST(ProgramCodes, TheCodeEndsAtTheLastDigitBeforeTheFirstDot) {
  // The edge rows: "x1y.2.dll" gives X1, since the 2 stands after the first dot; a name without
  // digits gives an empty code. The ending alone makes a library, in either letter case, so the
  // same name without one or with ".exe" is a program.
  struct Case {
    const char* file;
    const char* code;
    bool library;
  } cases[] = {
      {"C:\\Kelt\\ABC12C.dll", "ABC12", true},
      {"/opt/app/DEF07X.dll", "DEF07", true},
      {"/opt/app/Ormandx06C.so", "ORMANDX06", true},
      {"/opt/app/ormi12c.DLL", "ORMI12", true},
      {"/opt/app/NoDigit.dll", "", true},
      {"/opt/app/x1y.2.dll", "X1", true},
      {"/opt/app/Ormandx06C", "ORMANDX06", false},
      {"/opt/app/Ormandx06C.exe", "ORMANDX06", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramCodeOfFile(c.file), c.code) << c.file;
    EXPECT_EQ(IsLibrary(c.file), c.library) << c.file;
  }
}

TEST_F(RadicalFormTest, HelpNeedsAnInventoryAccountingOrManufacturingProgram) {
  StartAndShow();
  // The module name is changed after the start, so the F1 handling has to read it when the key is
  // pressed.
  win::SetModuleFileName("/opt/app/DEF07X.dll");
  driver_.PressKey(vcl::VK_F1);
  EXPECT_TRUE(wm_.manager->CallsOf("CallHelp").empty());

  win::SetModuleFileName("/opt/app/ORMI12C.so");
  driver_.Focus(*window_->edFirst);
  driver_.PressKey(vcl::VK_F1);
  driver_.Focus(*window_->edTB001);
  driver_.PressKey(vcl::VK_F1);
  // The data edit above got its topic with the dataset still closed; it is created before the grid
  // is asked for its selected field.
  window_->cdsMain->CreateDataSet();
  driver_.Focus(*window_->gdBody);
  driver_.PressKey(vcl::VK_F1);
  auto calls = wm_.manager->CallsOf("CallHelp");
  ASSERT_EQ(calls.size(), 3u);
  // The topic is the program's part 1112 and four more digits. An edit without a field gives 0000;
  // for TB001 the last three are 001, after a 1 from the data edit and a 2 from the grid.
  EXPECT_EQ(calls[0].args[0], core::VarArrayOf({"ORM", "11120000"}));
  EXPECT_EQ(calls[1].args[0], core::VarArrayOf({"ORM", "11121001"}));  // a field of cdsMain
  EXPECT_EQ(calls[2].args[0], core::VarArrayOf({"ORM", "11122001"}));  // the grid's field
}

TEST_F(RadicalFormTest, FunctionKeysAndLookupMessagesOpenTheLookups) {
  StartAndShow();
  driver_.Focus(*window_->edSecond);
  driver_.PressKey(vcl::VK_F2);
  driver_.PressKey(vcl::VK_F3);
  driver_.PressKey(vcl::VK_F4);
  // The posted messages carry the control to look up for, which need not be the focused one: the
  // focus is on edSecond while edFirst is passed. They run in ProcessMessages, hence after the
  // three keys in the expected list.
  vcl::PostMessage(window_, WM_OPENF2, 0, 0, window_->edFirst);
  vcl::PostMessage(window_, WM_OPENF3, 0, 0, window_->edFirst);
  vcl::PostMessage(window_, WM_OPENF4, 0, 0, nullptr);
  driver_.ProcessMessages();
  EXPECT_EQ(window_->opened,
            (std::vector<std::string>{"113:edSecond", "114:edSecond", "115:edSecond", "113:edFirst",
                                      "114:edFirst", "115:(none)"}));
  EXPECT_EQ(driver_.Focused(), window_->edFirst);  // the F2 default focuses the control again
}

TEST_F(RadicalFormTest, EnterMovesToTheNextControlOutsideGrids) {
  StartAndShow();
  window_->cdsMain->CreateDataSet();
  driver_.Focus(*window_->edFirst);
  driver_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(driver_.Focused(), window_->edSecond);
  driver_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(driver_.Focused(), window_->edTB001);
  driver_.Focus(*window_->gdBody);
  // Inside a grid Enter must not leave for the next control.
  driver_.PressKey(vcl::VK_RETURN);
  EXPECT_EQ(driver_.Focused(), window_->gdBody);
}

TEST_F(RadicalFormTest, CtrlAltVOpensTheModuleFilesProperties) {
  std::filesystem::path folder = root_ / "module";
  std::filesystem::create_directories(folder);
  std::filesystem::path module = folder / "Ormandx06C.so";
  std::ofstream(module) << "library";
  std::filesystem::path opener = root_ / "opener";
  std::ofstream(opener) << "#!/bin/sh\necho \"$1\" > \"$0.args\"\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  // Directs the shell's open call to the script. It is removed again before the last check, so it
  // does not reach later tests in this process.
  setenv("ORM_SHELL_OPEN", opener.c_str(), 1);
  win::SetModuleFileName(module.string());
  StartAndShow();
  driver_.PressKey('V', vcl::ssCtrl | vcl::ssAlt | vcl::ssShift);  // not with Shift
  driver_.PressKey('V', vcl::ssCtrl | vcl::ssAlt);
  std::string args;
  // The script runs as a process of its own, so its file appears some time after the key. The loop
  // waits at most 100 times 20 ms, about two seconds, and stops at the first text read.
  for (int i = 0; i < 100 && args.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(opener.string() + ".args");
    std::getline(in, args);
  }
  unsetenv("ORM_SHELL_OPEN");
  // What gets opened is the module's folder with a closing slash, not the module file.
  EXPECT_EQ(args, folder.string() + "/");
}

TEST_F(RadicalFormTest, ALookupOfThreeRowsFillsThreeRecordsAndAppendsABlankOne) {
  StartAndShow();
  window_->cdsMain->CreateDataSet();
  wm_.lookup->Answer("F2GetData", core::VarArrayOf({core::VarArrayOf({"S01", "供应商一", "x"}),
                                                    core::VarArrayOf({"S02", "供应商二", "y"}),
                                                    core::VarArrayOf({"S03", "供应商三", "z"})}));
  window_->cdsMain->Append();
  // The text is typed but not posted, so the request below can have it only from the edit in
  // progress.
  driver_.TypeInto(*window_->edTB001, "S0");
  // NOFIELD is not in the dataset: the third column of the rows must be passed over without an
  // error.
  window_->LookupFields(window_->cdsMain->FieldByName("TB001"), "TB001,TB002,NOFIELD", "PURMA",
                        "01", Variant(), 1, 0);
  const Variant request = wm_.lookup->CallsOf("F2GetData").at(0).args.at(0);
  EXPECT_EQ(request[4], Variant("S0"));  // the text being typed
  EXPECT_EQ(request[3], Variant(int32_t(1)));
  db::TClientDataSet& rows = *window_->cdsMain;
  // The lookup leaves its blank record unposted. Posting it makes four: the appended record filled
  // with S01, two more for S02 and S03, and the blank one, which reads as "/" below.
  rows.Post();
  EXPECT_EQ(rows.RecordCount(), 4);
  rows.First();
  std::vector<std::string> seen;
  for (; !rows.Eof(); rows.Next())
    seen.push_back(rows.FieldByName("TB001")->AsString() + "/" +
                   rows.FieldByName("TB002")->AsString());
  EXPECT_EQ(seen, (std::vector<std::string>{"S01/供应商一", "S02/供应商二", "S03/供应商三", "/"}));

  // One row fills the current record only, the grid's editor of TB002 included.
  wm_.lookup->Answer("F2GetData", core::VarArrayOf({core::VarArrayOf({"S04", "供应商四"})}));
  // The last record is the blank one, so S04 fills it and the count stays at four.
  rows.Last();
  rows.Edit();
  window_->LookupFields(rows.FieldByName("TB001"), "TB001,TB002", "PURMA", "01", Variant(), 0, 0);
  EXPECT_EQ(window_->cboTB002G->Text(), "供应商四");
  rows.Post();
  EXPECT_EQ(rows.RecordCount(), 4);
}

TEST_F(RadicalFormTest, ALookupThatFailsWhileFillingIsLoggedAndShown) {
  StartAndShow();
  window_->cdsMain->CreateDataSet();
  // The failure needs a post during the lookup. Two rows bring that about, as the first record
  // must be posted before the second can be appended; a single row would fill the current record
  // and stop.
  window_->cdsMain->BeforePost = core::Event<db::TDataSet*>::Handler(
      [](db::TDataSet*) { throw core::EDatabaseError("Key violation"); });
  wm_.lookup->Answer("F2GetData",
                     core::VarArrayOf({core::VarArrayOf({"S01"}), core::VarArrayOf({"S02"})}));
  window_->cdsMain->Append();
  // Runs the lookup inside the F2 handling, so the exception takes the way it would take for a
  // user and ends in a message box instead of in the test.
  window_->onF2 = [this] {
    window_->LookupField(window_->cdsMain->FieldByName("TB001"), "PURMA", "01", Variant());
  };
  driver_.Focus(*window_->edTB001);
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_F2);
  EXPECT_EQ(dialogs_->MessageTexts(), std::vector<std::string>{"Key violation"});
  // The log lies under the ClientPath set in SetUp, and its name carries the current date.
  std::string log = ReadFile("D:\\App\\Log\\Alert_Class RadicalCF-461_" +
                             core::FormatDateTime("yyyymmdd", core::Date()) + ".log");
  EXPECT_NE(log.find("Key violation"), std::string::npos) << log;
}

TEST_F(RadicalFormTest, NoLookupWindowLeavesTheRecordAlone) {
  window_->cdsMain->CreateDataSet();
  // Set before Start. The lookup below must then change nothing: the typed S9 stays and no record
  // is added.
  window_->Brokers->ComList = 0;
  ASSERT_TRUE(window_->Start(StartArray()));
  window_->cdsMain->Append();
  window_->cdsMain->FieldByName("TB001")->SetAsString("S9");
  window_->LookupField(window_->cdsMain->FieldByName("TB001"), "PURMA", "01", Variant());
  EXPECT_EQ(window_->cdsMain->FieldByName("TB001")->AsString(), "S9");
  window_->cdsMain->Post();
  EXPECT_EQ(window_->cdsMain->RecordCount(), 1);
}

TEST_F(RadicalFormTest, APickedPhraseIsWrittenPastReadOnly) {
  // The fourth parameter goes both ways: it brings the field's present text and takes back the new
  // one. A result of 0 means a phrase was picked; -1 leaves the parameter, and so the field, as it
  // was.
  wm_.phrase->Answer("GetPhrase2", [](core::Params& p) {
    if (core::VarToStr(p[3]) == "nothing") return Variant(int32_t(-1));
    p[3] = core::VarToStr(p[3]) + "急料, 优先采购";
    return Variant(int32_t(0));
  });
  ASSERT_TRUE(window_->Start(StartArray()));
  window_->cdsMain->CreateDataSet();
  window_->cdsMain->Append();
  db::TField* note = window_->cdsMain->FieldByName("TB003");
  note->SetAsString("备注:");
  note->SetReadOnly(true);
  window_->PickPhrase(note);
  EXPECT_EQ(note->AsString(), "备注:急料, 优先采购");
  // The write lifts the read-only state for a moment, and it has to be back afterwards.
  EXPECT_TRUE(note->ReadOnly());
  note->SetReadOnly(false);
  note->SetAsString("nothing");
  window_->PickPhrase(note);
  EXPECT_EQ(note->AsString(), "nothing");
}

TEST_F(RadicalFormTest, RebindingPointsControlsAtTheDataSourceOfTheSameName) {
  // Owned by the window and freed with it. A separate owner also lets the new data source bear the
  // name dsMain a second time.
  vcl::TDataModule* other = vcl::Create<vcl::TDataModule>(window_);
  auto* dsOther = new db::TDataSource(other);
  dsOther->SetName("dsMain");
  auto* dsUnrelated = new db::TDataSource(other);
  dsUnrelated->SetName("dsBody");
  window_->RebindDataSources(dsOther);
  EXPECT_EQ(window_->edTB001->DataSource(), dsOther);
  EXPECT_EQ(window_->gdBody->DataSource(), dsOther);
  // No control is bound to a source named dsBody, so this call must leave the bindings made above.
  window_->RebindDataSources(dsUnrelated);
  EXPECT_EQ(window_->edTB001->DataSource(), dsOther);
}

TEST_F(RadicalFormTest, RunProgramExplainsANegativeResultWithTheProgramsName) {
  wm_.manager->Answer("ExecWork", [](core::Params& p) {
    EXPECT_EQ(p[2], core::VarArrayOf({0, 0, Variant()}));
    // The program code is the third element of the first parameter: ORMI01 succeeds with 7 and the
    // others are refused with -5.
    return Variant(int32_t(core::VarToStr(p[0][2]) == "ORMI01" ? 7 : -5));
  });
  std::vector<std::string> sql;
  wm_.counter->Answer("GETCOUNTER", [&sql](core::Params& p) {
    sql.push_back(core::VarToStr(p[1][0]));
    EXPECT_EQ(p[1][1], Variant("MB002"));
    EXPECT_EQ(p[1][3], Variant("N"));
    if (core::VarToStr(p[1][0]).find("'ORMQ02'") != std::string::npos)
      return core::VarArrayOf({core::VarArrayOf({"采购询价"})});
    // Bounds 0 to -1 make an empty array, meaning no row was found. The message then shows the
    // program code in place of a title, as with O'Q below.
    return core::VarArrayCreate({0, -1});
  });
  ASSERT_TRUE(window_->Start(StartArray()));
  EXPECT_EQ(window_->RunProgram("ORMI01", ""), 7);
  // A result that is not negative is returned without a message.
  EXPECT_TRUE(dialogs_->Shown().empty());
  dialogs_->AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk);
  EXPECT_EQ(window_->RunProgram("ORMQ02", ""), -5);
  EXPECT_EQ(window_->RunProgram("O'Q", ""), -5);
  ASSERT_EQ(dialogs_->Shown().size(), 2u);
  EXPECT_EQ(dialogs_->Shown()[0].text, "[采购询价]程序无运行权限!      ");
  EXPECT_EQ(dialogs_->Shown()[0].type, vcl::TMsgDlgType::mtError);
  EXPECT_EQ(dialogs_->Shown()[0].buttons, vcl::mbOKOnly);
  EXPECT_EQ(dialogs_->Shown()[1].text, "[O'Q]程序无运行权限!      ");
  // The quote in the code is doubled, so O'Q stays one literal in the statement.
  EXPECT_EQ(sql.back(), "SELECT MB002 FROM ADMMB WHERE MB001 = 'O''Q'");
}

TEST_F(RadicalFormTest, EveryNegativeResultHasItsText) {
  // In the order of the codes: -1 to -7, then any other negative code, which has no text of its
  // own.
  const char* texts[] = {"[P]程序不存在!",
                         "[P]程序装入失败!",
                         "[P]程序启动时无法录入公用元件!",
                         "[P]程序启动时取程序权限错误!",
                         "[P]程序无运行权限!",
                         "[P]程序起始化错误!",
                         "[P]程序发生不可预知的错误!",
                         ""};
  int next = -1;
  // Captures next by reference, so each run returns the code the loop has reached.
  wm_.manager->Answer("ExecWork", [&next](core::Params&) { return Variant(int32_t(next)); });
  wm_.counter->Answer("GETCOUNTER", Variant());
  ASSERT_TRUE(window_->Start(StartArray()));
  for (const char* text : texts) {
    dialogs_->AnswerMessage(vcl::mrOk);
    EXPECT_EQ(window_->RunProgram("P", ""), next);
    EXPECT_EQ(dialogs_->Shown().back().text, std::string(text) + "      ");
    // Steps from -1 down to -7 and then jumps to -99, giving eight codes for the eight texts. For
    // -99 the message is just the six closing blanks.
    next = next == -7 ? -99 : next - 1;
  }
}

TEST_F(RadicalFormTest, ShowingRestoresTheWindowAndRunsTheStartAction) {
  ASSERT_TRUE(window_->Start(StartArray()));
  window_->SetWindowState(vcl::TWindowState::wsMinimized);
  window_->Show();
  EXPECT_EQ(window_->WindowState(), vcl::TWindowState::wsNormal);
  EXPECT_EQ(window_->startActions, 1);
  // With the flag set, the next paint closes the window; the stand-alone start relies on this
  // after a failure.
  window_->CloseOnPaint = true;
  window_->IntfPaint();
  EXPECT_FALSE(window_->Visible());
}

// Outside the host the window starts itself with a work manager of its own.
class StandAloneTest : public RadicalFormTest {
 protected:
  // The base fixture creates a window as if inside the host, which is dropped here. The name
  // without a library ending and the settings must be in place before a test creates its own
  // window, since creation then starts it at once.
  void SetUp() override {
    RadicalFormTest::SetUp();
    window_->Free();
    window_ = nullptr;
    win::SetModuleFileName("/opt/app/Ormandx06C");
    SetStandAloneSettings({"planner", "DEMO", "ORMDEMO"});
  }
};

TEST_F(StandAloneTest, ItCreatesTheWorkManagerConnectsAndStarts) {
  // Registered for this scope alone, so the window's own attempt to create a work manager gets the
  // scripted one.
  core::ScopedOleClass managerClass("PallasWorkCenter.Manager", [this] { return wm_.manager; });
  window_ = vcl::Create<TLookupWindow>(nullptr);
  EXPECT_EQ(wm_.manager->CallsOf("Connect").size(), 1u);
  EXPECT_FALSE(window_->CloseOnPaint);
  EXPECT_EQ(window_->Brokers->UserID, "planner");
  EXPECT_EQ(window_->StartExtra.ElementCount(), 4);
  // The full caption shows that creation went through the whole start, down to the title and
  // company lookups.
  EXPECT_EQ(window_->Caption(), "MRP计划维护[演示电子有限公司]");
}

TEST_F(StandAloneTest, AFailedStartIsShownAndTheWindowClosesAtItsFirstPaint) {
  dialogs_->AnswerMessage(vcl::mrOk);
  // No manager class is registered in this test, so the start inside the constructor fails.
  window_ = vcl::Create<TLookupWindow>(nullptr);
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].kind, vcl::testing::TShownDialog::Kind::MessageBox);
  EXPECT_EQ(dialogs_->Shown()[0].caption, "Error!!");
  EXPECT_EQ(dialogs_->Shown()[0].flags, vcl::MB_ICONERROR);
  // Creation still returns a window after the failure: the flag is merely set, and closing waits
  // for the paint.
  EXPECT_TRUE(window_->CloseOnPaint);
}

}  // namespace
