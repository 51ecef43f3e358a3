// The brokers as the windows use them: messages shown by severity, services from the work
// manager, code checks, lookups and numbers, and the empty answers without services.
#include <gtest/gtest.h>

#include "data/Brokers.h"
#include "localisation/CodeConverter.h"
#include "platform/db/ClientDataSet.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/win/System.h"
#include "tests/data/BrokerFixtures.h"

namespace {

using core::Variant;
using vcl::TMsgDlgType;

// The window the brokers belong to: a caption, a converter and an edition number.
class TOwnerForm : public vcl::TForm, public TBrokersOwner {
  ORM_CLASS_NO_PROPERTIES(TOwnerForm, vcl::TForm)
 public:
  explicit TOwnerForm(core::TComponent* owner) : vcl::TForm(owner) {
    vcl::TDesigner d(this);
    // The message tests expect this caption on every dialog, so a change here has to be made there
    // too.
    d.Self().Set("Caption", "MRP计划维护[演示电子]");
    d.Add(KeltConverter, "KeltConverter");
  }
  // The brokers hand this number to the validator as its ProductID when they obtain it.
  int32_t HostProductCode() const override { return 5; }
  void AfterMessage() override { ++afterMessages; }
  TCodeConverter* KeltConverter = nullptr;
  int afterMessages = 0;
};

class BrokersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    form_ = vcl::Create<TOwnerForm>(nullptr);
    brokers_ = new TBrokers(form_);
    brokers_->UserID = "planner";
    brokers_->CompanyID = "DEMO";
    brokers_->DataBase = "ORMDEMO";
    brokers_->ProgramID = "ORMANDX06";
    // Keys are the severity letter followed by the six-digit code, so ShowMsg("E", "000015") finds
    // this text.
    wm_.messages["E000015"] = "找不到安装信息";
    wm_.messages["W000021"] = "[%s]将被覆盖, 继续吗?";
    // This only makes the work manager available. Tests that need a service must still call
    // CreateComObjects, and some leave it out on purpose to see the empty answers.
    brokers_->WorkManager = wm_.Object();
  }
  void TearDown() override {
    // The brokers were created on the form and are not freed separately.
    form_->Free();
    // The beep handler is global and one test installs a lambda that refers to a local counter.
    // Left in place, it would write to a dead variable in a later test.
    win::SetBeepHandler({});
  }
  // Valid only after a dialog has been shown, since back() on an empty list is undefined.
  const vcl::testing::TShownDialog& LastDialog() { return dialogs_->Shown().back(); }

  // The application is declared first and so destroyed last, after the work manager that the tests
  // script.
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  TOwnerForm* form_ = nullptr;
  TBrokers* brokers_ = nullptr;
  brokertest::ScriptedWorkManager wm_;
};

TEST_F(BrokersTest, EachSeverityShowsItsDialogTypeAndButtons) {
  struct Case {
    const char* severity;
    TMsgDlgType type;
    vcl::TMsgDlgButtons buttons;
  } cases[] = {
      {"C", TMsgDlgType::mtWarning, vcl::mbOKCancel},
      {"D", TMsgDlgType::mtWarning, vcl::mbYesNoCancel},
      {"E", TMsgDlgType::mtError, vcl::mbOKOnly},
      {"I", TMsgDlgType::mtInformation, vcl::mbOKOnly},
      {"Q", TMsgDlgType::mtConfirmation, vcl::mbOKCancel},
      {"W", TMsgDlgType::mtWarning, vcl::mbOKCancel},
      {"X", TMsgDlgType::mtCustom, vcl::mbOKOnly},
  };
  for (const Case& c : cases) {
    wm_.messages[std::string(c.severity) + "000001"] = "库存不足";
    // The scripted answer is not matched against the buttons: mrOk also comes back for "D", which
    // offers Yes, No and Cancel. ShowMsg returns the dialog's result unchanged.
    dialogs_->AnswerMessage(vcl::mrOk);
    EXPECT_EQ(brokers_->ShowMsg(c.severity, "000001"), vcl::mrOk);
    EXPECT_EQ(LastDialog().type, c.type) << c.severity;
    EXPECT_EQ(LastDialog().buttons, c.buttons) << c.severity;
    // ShowMsg appends a space to the catalogue text, so every expected text in these tests ends
    // with at least one.
    EXPECT_EQ(LastDialog().text, "库存不足 ");
    EXPECT_EQ(LastDialog().caption, "MRP计划维护[演示电子]");
    EXPECT_EQ(LastDialog().fontName, "SimSun");
    EXPECT_EQ(LastDialog().fontCharset, 134);
  }
  // Seven severities were shown, and the owner is told once after each message.
  EXPECT_EQ(form_->afterMessages, 7);
}

TEST_F(BrokersTest, MessagesAreFormattedAndPaddedOnOtherCodePages) {
  dialogs_->AnswerMessage(vcl::mrOk);
  // The last list fills the %s of the catalogue text, 936 is the code page of the message, and
  // false means that Cancel would not abort.
  brokers_->ShowMsg("W", "000021", false, 936, {"TA001"});
  EXPECT_EQ(LastDialog().text, "[TA001]将被覆盖, 继续吗? ");
  // With a system code page other than the message's 936, the padding at the end grows from one
  // space to seven.
  win::SetAnsiCodePage(950);
  dialogs_->AnswerMessage(vcl::mrOk);
  brokers_->ShowMsg("W", "000021", false, 936, {"TA001"});
  // The code page is global, so it is put back before the check to keep other tests unaffected.
  win::SetAnsiCodePage(0);
  EXPECT_EQ(LastDialog().text, "[TA001]将被覆盖, 继续吗?       ");
}

TEST_F(BrokersTest, AMessageWhoseDirectivesDoNotFitIsShownAsItIs) {
  // "%," is no valid directive and there is no argument for %d. Formatting fails, and the raw text
  // is shown instead of an error.
  wm_.messages["I000030"] = "完成 100%, 共 %d 笔";
  dialogs_->AnswerMessage(vcl::mrOk);
  brokers_->ShowMsg("I", "000030");
  EXPECT_EQ(LastDialog().text, "完成 100%, 共 %d 笔 ");
}

TEST_F(BrokersTest, AWarningTheUserCancelsAbortsOnlyWhenAsked) {
  dialogs_->AnswerMessage(vcl::mrCancel);
  EXPECT_EQ(brokers_->ShowMsg("W", "000021", false), vcl::mrCancel);
  dialogs_->AnswerMessage(vcl::mrCancel);
  // The third argument turns a cancelled warning into EAbort, which stops the caller's action.
  // Without it, as above, the caller gets mrCancel and has to act on it.
  EXPECT_THROW(brokers_->ShowMsg("W", "000021", true), core::EAbort);
  dialogs_->AnswerMessage(vcl::mrOk);
  EXPECT_EQ(brokers_->ShowMsg("W", "000021", true), vcl::mrOk);
  dialogs_->AnswerMessage(vcl::mrCancel);
  EXPECT_EQ(brokers_->ShowMsg("C", "000021", true), vcl::mrCancel);  // only "W" aborts
}

TEST_F(BrokersTest, WithoutAWorkManagerMessagesShowNoText) {
  // With no catalogue to ask, the dialog still appears and only the padding space is left of its
  // text.
  brokers_->WorkManager = Variant();
  dialogs_->AnswerMessage(vcl::mrOk);
  brokers_->ShowMsg("E", "000015");
  EXPECT_EQ(LastDialog().text, " ");
}

TEST_F(BrokersTest, ServiceObjectsComeFromTheWorkManagerInOrderWithTheProgramRow) {
  // CreateComObjects itself makes this call, to read the program's row by program ID and database.
  // The answer must therefore be scripted before the objects are created.
  wm_.validator->Answer("CheckValue", [](core::Params& p) {
    EXPECT_EQ(core::VarToStr(p[0]), "ADMMB");
    EXPECT_EQ(core::VarToStr(p[1]), "06");
    EXPECT_EQ(core::VarToStr(p[2]), "ORMDEMO");
    EXPECT_EQ(p[3], core::VarArrayOf({"ORMANDX06", "ORMDEMO"}));
    // The row comes back through the fifth argument. Element 0 is the title, 1 the print program,
    // 2 and 3 are joined with ";" into the transaction pair, and 4 to 6 fill the three Sagrin
    // values.
    p[4] = core::VarArrayOf(
        {"MRP计划维护", " ORMR06 ", "TransManagerC.Class1", "SRV1", "SGDB", "SITE", "10.0.0.5"});
    return Variant(true);
  });
  ASSERT_TRUE(brokers_->CreateComObjects());
  std::vector<std::string> order;
  // rfind at position 0 is a prefix test. It keeps the calls that obtain objects and drops
  // whatever else the work manager was asked.
  for (const core::testing::RecordedCall& c : wm_.manager->Calls())
    if (c.name.rfind("Com_", 0) == 0) order.push_back(c.name);
  EXPECT_EQ(order, (std::vector<std::string>{"Com_InputDate", "Com_VarManager", "Com_Validator",
                                             "Com_F2Window", "Com_Phrase", "Com_Counter"}));
  EXPECT_EQ(wm_.validator->PutValue("ProductID"), Variant(int32_t(5)));
  EXPECT_EQ(brokers_->ProgramTitle(), "MRP计划维护");
  // The blanks around the print program are kept as the server sent them.
  EXPECT_EQ(brokers_->PrintProgram(), " ORMR06 ");
  EXPECT_EQ(brokers_->TxnPair(), "TransManagerC.Class1;SRV1");
  EXPECT_EQ(brokers_->SagrinDataBase, "SGDB");
  EXPECT_EQ(brokers_->SagrinSite, "SITE");
  EXPECT_EQ(brokers_->SagrinIP, "10.0.0.5");
  // Objects already there are kept.
  ASSERT_TRUE(brokers_->CreateComObjects());
  // The second CreateComObjects succeeded without asking the work manager for the validator again.
  EXPECT_EQ(wm_.manager->CallsOf("Com_Validator").size(), 1u);
}

TEST_F(BrokersTest, ComListChoosesWhichObjectsAreObtained) {
  // ComList is a bit mask that CreateComObjects reads, so it has to be set beforehand. Its default
  // of 0xFF, checked in the last test, asks for every object.
  brokers_->ComList =
      PublicComponent(TPublicComponent::pcValid) | PublicComponent(TPublicComponent::pcCounter);
  ASSERT_TRUE(brokers_->CreateComObjects());
  EXPECT_TRUE(wm_.manager->CallsOf("Com_F2Window").empty());
  EXPECT_TRUE(brokers_->F2Window().IsEmpty());
  EXPECT_FALSE(brokers_->Validator().IsEmpty());
}

TEST_F(BrokersTest, AFailingWorkManagerBeepsThreeTimesAndGivesFalse) {
  int beeps = 0;
  win::SetBeepHandler([&] { ++beeps; });
  // One object that cannot be obtained makes the whole call fail. The exception stays inside, and
  // the user hears three beeps.
  wm_.manager->Raise("Com_Validator", "server gone");
  EXPECT_FALSE(brokers_->CreateComObjects());
  EXPECT_EQ(beeps, 3);
  // Having no work manager at all also gives false but does not beep, so the count stays at 3.
  brokers_->WorkManager = Variant();
  EXPECT_FALSE(brokers_->CreateComObjects());
  EXPECT_EQ(beeps, 3);
}

TEST_F(BrokersTest, SystemValuesLoadFromTheVariableManager) {
  wm_.varManager->Answer(
      "GetSysInfo",
      brokertest::SysInfoArray({{"SYS001", "2"}, {"SYS002", "/"}, {"Kelt002", "演示"}}));
  EXPECT_FALSE(brokers_->LoadSysInfo());  // no variable manager yet
  brokers_->CreateComObjects();
  ASSERT_TRUE(brokers_->LoadSysInfo());
  // Values are loaded for the current company, which is the first argument of the call.
  EXPECT_EQ(wm_.varManager->Calls().at(0).args.at(0), Variant("DEMO"));
  EXPECT_EQ(brokers_->Count(), 3);
  EXPECT_EQ(brokers_->SysValue("SYS002"), "/");
  std::string value = "kept";
  // An empty name leaves the caller's variable alone, while an unknown name, below, overwrites it
  // with an empty string.
  brokers_->GetSysValue("", value);
  EXPECT_EQ(value, "kept");
  brokers_->GetSysValue("SYS404", value);
  EXPECT_EQ(value, "");
  // Setting an empty name is ignored: only SYS060 is added, taking the count from 3 to 4.
  brokers_->SetSysValue("", "x");
  brokers_->SetSysValue("SYS060", "Y");
  EXPECT_EQ(brokers_->SysValue("SYS060"), "Y");
  EXPECT_EQ(brokers_->Count(), 4);
}

TEST_F(BrokersTest, MissingServicesGiveTheirEmptyAnswers) {
  // CreateComObjects is not called here, so there are no services. The filler text shows which
  // calls clear their output and which leave it: the lookup empties it, the two checks do not
  // touch it.
  Variant result = "untouched";
  brokers_->F2GetData("CMSMC", "01", Variant(), "A", 0, 0, Variant(), 0, result);
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_EQ(brokers_->ShowInputDay(1, "20250106"), "");
  EXPECT_EQ(brokers_->GetPhrase("急"), "");
  EXPECT_TRUE(brokers_->GetCounter("SimpleSql", Variant()).IsEmpty());
  Variant row = "untouched";
  EXPECT_FALSE(brokers_->CheckValue("CMSMC", "01", core::VarArrayOf({"X"}), row));
  EXPECT_FALSE(brokers_->QueryData("CMSMC", "01", core::VarArrayOf({"X"}), row));
  EXPECT_EQ(row, Variant("untouched"));
  std::string number;
  // A null dataset is accepted when there is no validator. "unKnow" is the literal text for a
  // number that could not be found, so keep its spelling.
  brokers_->QueryMaxSeq(nullptr, "PURTA", "TA001,TA002", "20250106", number);
  EXPECT_EQ(number, "unKnow");
  Variant out = "x";
  // A Null work manager counts as missing just like an empty one. ExecWork then gives -1 and
  // clears its output.
  brokers_->WorkManager = Variant::Null();
  EXPECT_EQ(brokers_->ExecWork("ORMI01", "", Variant(), out), -1);
  EXPECT_TRUE(out.IsEmpty());
  // There is no result to check; the call just must not throw without a work manager.
  brokers_->ExecWorkItem("ITEM", Variant());
  // 3 is the fallback when no work manager supplies a product ID. The owner's HostProductCode of 5
  // is not used here.
  EXPECT_EQ(brokers_->GetProductID(), 3);
}

TEST_F(BrokersTest, LookupsSendElevenElementsAndReturnEveryChosenRow) {
  Variant rows = core::VarArrayOf(
      {core::VarArrayOf({"S01", "供应商一"}), core::VarArrayOf({"S02", "供应商二"})});
  wm_.lookup->Answer("F2GetData", rows);
  // This becomes the eleventh element of the lookup request.
  wm_.manager->Answer("ProductID", Variant(int32_t(5)));
  brokers_->CreateComObjects();
  Variant result;
  // The "reserved" argument is accepted but not sent, as the expected array below shows. The 0
  // after it means that no window handle is given, so the form's own handle goes into element 7.
  brokers_->F2GetData("PURMA", "01", core::VarArrayOf({"A"}), "S0", 1, 2, "reserved", 0, result);
  EXPECT_EQ(result, rows);
  const Variant sent = wm_.lookup->CallsOf("F2GetData").at(0).args.at(0);
  ASSERT_EQ(sent.ElementCount(), 11);
  EXPECT_EQ(sent,
            core::VarArrayOf({"PURMA", "01", core::VarArrayOf({"A"}), 1, "S0", "DEMO", "ORMDEMO",
                              int64_t(form_->Handle()), int32_t(1), 2, int32_t(5)}));
  // A handle other than 0 replaces the form's handle in element 7.
  brokers_->F2GetData("PURMA", "01", Variant(), "", 0, 0, Variant(), 77, result);
  EXPECT_EQ(wm_.lookup->CallsOf("F2GetData").at(1).args.at(0)[7], Variant(int64_t(77)));
}

TEST_F(BrokersTest, CodeChecksTurnEveryFailureIntoFalse) {
  // One answer for each outcome: "BAD" throws, "S01" is found and returns its row, and any other
  // code is not found.
  wm_.validator->Answer("CheckValue", [](core::Params& p) {
    if (core::VarToStr(p[3][0]) == "BAD") throw core::EOleException("broken query");
    bool found = core::VarToStr(p[3][0]) == "S01";
    if (found) p[4] = core::VarArrayOf({"S01", "供应商一", "RMB"});
    return Variant(found);
  });
  brokers_->CreateComObjects();
  Variant row;
  EXPECT_TRUE(brokers_->CheckValue("PURMA", "01", core::VarArrayOf({"S01"}), row));
  EXPECT_EQ(row, core::VarArrayOf({"S01", "供应商一", "RMB"}));
  // A failed check leaves the row as it was, so callers must go by the return value and not by the
  // row's contents.
  Variant kept = "kept";
  EXPECT_FALSE(brokers_->CheckValue("PURMA", "01", core::VarArrayOf({"S99"}), kept));
  EXPECT_FALSE(brokers_->CheckValue("PURMA", "01", core::VarArrayOf({"BAD"}), kept));
  EXPECT_EQ(kept, Variant("kept"));
}

TEST_F(BrokersTest, QueryMaxSeqSendsEveryKeyButTheLastFollowedByAnEmptyOne) {
  db::TClientDataSet head(nullptr);
  head.FieldDefs().Add("TA001", db::TFieldType::String, 4);
  head.FieldDefs().Add("TA002", db::TFieldType::String, 8);
  head.FieldDefs().Add("TA003", db::TFieldType::String, 11);
  head.CreateDataSet();
  // The record stays in append mode with TA003 unset. The keys are read from this unsaved record.
  head.Append();
  head.FieldByName("TA001")->SetAsString("P01");
  head.FieldByName("TA002")->SetAsString("20250106");
  int answers = 0;
  wm_.validator->Answer("QueryMaxSeq", [&](core::Params& p) {
    // Of the three keys the first two send their field values, and the last one, the number being
    // asked for, goes as an empty string.
    EXPECT_EQ(p[2], core::VarArrayOf({"P01", "20250106", ""}));
    EXPECT_EQ(core::VarToStr(p[4]), "ORMANDX06");
    EXPECT_EQ(core::VarToStr(p[5]), "ORMDEMO");
    // The second call finds nothing, and "unKnow" must then replace the number left from the first
    // call.
    if (++answers == 2) return Variant(false);
    p[6] = "20250106001";
    return Variant(true);
  });
  brokers_->CreateComObjects();
  std::string number;
  brokers_->QueryMaxSeq(&head, "PURTA", "TA001,TA002,TA003", "20250106", number);
  EXPECT_EQ(number, "20250106001");
  brokers_->QueryMaxSeq(&head, "PURTA", "TA001,TA002,TA003", "20250106", number);
  EXPECT_EQ(number, "unKnow");
  // TA404 is not a field of the dataset. The validator is not asked at all, which is why the
  // answers stay at 2.
  brokers_->QueryMaxSeq(&head, "PURTA", "TA001,TA404,TA003", "20250106", number);
  EXPECT_EQ(number, "unKnow");
  EXPECT_EQ(answers, 2);
}

TEST_F(BrokersTest, PacketSizeComesFromServerDataCappedAtTwenty) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"", 0}, {"35", 20}, {"-1", -1}, {"12", 12}, {"abc", 0}};
  // The limit works only upwards: "35" is cut to 20 while "-1" passes unchanged. Text that is no
  // number gives 0, the same as an empty value or a missing entry.
  for (const Case& c : cases) {
    brokers_->ServerData().SetText(std::string("MAX_RECORD=") + c.text);
    EXPECT_EQ(brokers_->GetMaxRecord(), c.expected) << c.text;
  }
  brokers_->ServerData().Clear();
  EXPECT_EQ(brokers_->GetMaxRecord(), 0);
}

TEST_F(BrokersTest, PhrasesDatesAndServerFunctions) {
  // The fourth argument works both ways: it carries the typed text in and the full phrase out. A
  // result of -1 makes GetPhrase return an empty string.
  wm_.phrase->Answer("GetPhrase2", [](core::Params& p) {
    EXPECT_EQ(core::VarToStr(p[0]), "planner");
    if (core::VarToStr(p[3]) == "none") return Variant(int32_t(-1));
    p[3] = "急料, 优先采购";
    return Variant(int32_t(0));
  });
  wm_.datePicker->Answer("ShowInputDay", "20250113");
  wm_.counter->Answer("GETCOUNTER", [](core::Params& p) {
    // GetCounter adds the company and database itself; callers pass only the function name and its
    // arguments.
    EXPECT_EQ(p[2], core::VarArrayOf({"DEMO", "ORMDEMO"}));
    return Variant(core::VarToStr(p[0]) + ":" + core::VarToStr(p[1]));
  });
  brokers_->CreateComObjects();
  EXPECT_EQ(brokers_->GetPhrase("急"), "急料, 优先采购");
  EXPECT_EQ(brokers_->GetPhrase("none"), "");
  EXPECT_EQ(brokers_->ShowInputDay(1, "20250106"), "20250113");
  EXPECT_EQ(wm_.datePicker->Calls().at(0).args.at(0), core::VarArrayOf({1, "20250106", "ORMDEMO"}));
  EXPECT_EQ(brokers_->GetCounter("Calendar", "X"), Variant("Calendar:X"));
}

TEST_F(BrokersTest, ExecWorkPassesTheUserContextAndDefaultOptions) {
  // The result shows which options arrived. Empty options are replaced by an array whose element 1
  // is 4, giving 0, while the caller's own array is passed through and gives 1.
  wm_.manager->Answer("ExecWork", [](core::Params& p) {
    p[4] = "output";
    return Variant(int32_t(p[2].IsArray() && p[2][1] == Variant(int32_t(4)) ? 0 : 1));
  });
  Variant out = "old";
  EXPECT_EQ(brokers_->ExecWork("ORMI01", "args", Variant(), out), 0);
  EXPECT_EQ(out, Variant("output"));
  const core::testing::RecordedCall call = wm_.manager->CallsOf("ExecWork").at(0);
  // The first argument bundles user, company, program to run and the form's handle.
  EXPECT_EQ(call.args.at(0),
            core::VarArrayOf({"planner", "DEMO", "ORMI01", int64_t(form_->Handle())}));
  EXPECT_EQ(call.args.at(3), Variant(int32_t(2)));
  EXPECT_EQ(brokers_->ExecWork("ORMI01", "", core::VarArrayOf({0, 0, Variant()}), out), 1);
  // ExecWorkItem goes through the same ExecWork method with options of its own, so it is the third
  // recorded call, at index 2.
  brokers_->ExecWorkItem("ITEM", "extra");
  EXPECT_EQ(wm_.manager->CallsOf("ExecWork").at(2).args.at(2), core::VarArrayOf({6, 0, "extra"}));
}

TEST_F(BrokersTest, ApprovalJobAnswersChooseTheirMessages) {
  // The answers are used in order, one for each job. Only 0 counts as success; 1 and 2 fail with a
  // message each, and 9 fails silently.
  std::vector<Variant> answers = {int32_t(0), int32_t(1), int32_t(2), int32_t(9)};
  size_t next = 0;
  wm_.counter->Answer("GETCOUNTER", [&](core::Params& p) {
    // The twelve values are repacked before sending: an array of 11 whose element 4 is an array of
    // 15. The caller's element 1, "P1", ends up there at index 3.
    const Variant& outer = p[1][0];
    EXPECT_EQ(outer.ElementCount(), 11);
    EXPECT_EQ(outer[4].ElementCount(), 15);
    EXPECT_EQ(outer[4][3], Variant("P1"));
    EXPECT_EQ(core::VarToStr(p[0]), "INSERTSGJOB");
    return answers.at(next++);
  });
  wm_.messages["I200007"] = "已送审";
  wm_.messages["E200128"] = "送审失败";
  wm_.messages["E200129"] = "已在审核中";
  brokers_->CreateComObjects();
  std::vector<Variant> values(12, Variant("v"));
  values[1] = "P1";
  Variant params = core::VarArrayOf(values);
  // Three answers for four jobs, because the last one shows no dialog.
  dialogs_->AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk);
  EXPECT_TRUE(brokers_->RunBrokerJob(1, params));
  EXPECT_FALSE(brokers_->RunBrokerJob(1, params));
  EXPECT_FALSE(brokers_->RunBrokerJob(1, params));
  EXPECT_FALSE(brokers_->RunBrokerJob(1, params));
  EXPECT_EQ(dialogs_->MessageTexts(),
            (std::vector<std::string>{"已送审 ", "送审失败 ", "已在审核中 "}));
  // Both calls are refused, one for having two values instead of twelve and one for job number 3.
  // The scripted answers are used up by now, so another request to the counter would make at()
  // throw.
  EXPECT_FALSE(brokers_->RunBrokerJob(1, core::VarArrayOf({"too", "short"})));
  EXPECT_FALSE(brokers_->RunBrokerJob(3, params));
}

TEST_F(BrokersTest, PublishedContextIsReachableByName) {
  EXPECT_EQ(core::GetStringProp(brokers_, "UserID"), "planner");
  // Setting by name changes the same member that the code reads directly, as the next check shows.
  EXPECT_TRUE(core::SetStringProp(brokers_, "UserGroup", "PLN"));
  EXPECT_EQ(brokers_->UserGroup, "PLN");
  // The fixture sets neither ComList nor TaskRecord, so these are the defaults of a new object.
  EXPECT_EQ(core::GetOrdinalProp(brokers_, "ComList"), Variant(int64_t(0xFF)));
  EXPECT_EQ(core::GetOrdinalProp(brokers_, "TaskRecord"), Variant(int32_t(1)));
}

}  // namespace
