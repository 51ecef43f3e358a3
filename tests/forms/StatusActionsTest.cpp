// The document status actions and the approval workflow link of the master-detail window, as
// a user works them on the requisitions of a demo installation (status letter, confirm date
// and workflow state on the head, a status letter on every line) with its server and the
// transaction manager in this process: confirm with a confirm date, unconfirm, void and
// restore, each seen in the database and in the stamp; a confirm refused because another
// user changed the document; the buttons by permission and host rights; a document sent for
// sign-off and its history; the dialogs of the confirm date and of the job.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls/ControlUtils.h"
#include "forms/DoubleCF.h"
#include "forms/FSGInfo.h"
#include "forms/KeltConfirmDate.h"
#include "forms/SetSGINFO.h"
#include "platform/core/Strings.h"
#include "platform/text/CodePage.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/System.h"
#include "services/appserver/ServerObject.h"
#include "services/automation/AutomationServers.h"
#include "services/automation/transmanager/TransManager.h"
#include "services/workcenter/DatePicker.h"
#include "services/workcenter/LookupWindow.h"
#include "services/workcenter/WorkManager.h"
#include "tests/forms/DemoWindowFixture.h"
#include "tests/forms/PlanDocumentModule.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace {

using core::Variant;
using vcl::testing::TUserDriver;

const std::string kFirst = "00000000001", kSecond = "00000000002";

// The requisition window: kind, number, date and remark on the head page. It names the
// status, confirm-date, line-status, lock and workflow-state fields; with OffersRestore a
// void document offers its restore (the void item checked).
class TfrmRequisition : public TfrmDouble {
  ORM_CLASS_NO_PROPERTIES(TfrmRequisition, TfrmDouble)
 public:
  explicit TfrmRequisition(core::TComponent* owner) : TfrmDouble(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("ClientWidth", 900).Set("ClientHeight", 600);
    d.Add(edTA001, "edTA001", tbsHead1).Set("Left", 80).Set("Top", 8).Set("TabOrder", 0);
    d.Add(edTA002, "edTA002", tbsHead1).Set("Left", 80).Set("Top", 32).Set("TabOrder", 1);
    d.Add(edTA005, "edTA005", tbsHead1).Set("Left", 300).Set("Top", 8).Set("TabOrder", 2);
  }
  void FormCreate(core::TObject* sender) override {
    // The document data module serves the program the window signs in for.
    auto* dm = vcl::Create<formtest::TdmPlanDocument>(this);
    DataModule = dm;
    for (auto [edit, field] :
         {std::pair{edTA001, "TA001"}, {edTA002, "TA002"}, {edTA005, "TA005"}}) {
      edit->SetDataSource(dm->dsMain);
      edit->SetDataField(field);
    }
    TfrmDouble::FormCreate(sender);
  }
  void InitSettings() override {
    TfrmDouble::InitSettings();
    StatusFieldName = "TA006";
    ConfirmDateFieldName = "TA007";
    LineStatusFieldName = "TB006";
    FlowAllowed = true;
  }
  void PrepareForm() override {
    LockField = Module()->cdsMain->FindField("TA006");
    FlowStateField = Module()->cdsMain->FindField("TA008");
    TfrmDouble::PrepareForm();
  }
  void UpdateActions() override {
    TfrmDouble::UpdateActions();
    db::TField* status = Module()->cdsMain->FindField("TA006");
    if (OffersRestore && status && status->AsString() == "V") {
      btnInvalid->SetEnabled(true);
      miInvalid->SetEnabled(true);
      miInvalid->SetChecked(true);
    }
  }
  formtest::TdmPlanDocument* Module() const {
    return static_cast<formtest::TdmPlanDocument*>(DataModule);
  }

  vcl::TDBEdit *edTA001 = nullptr, *edTA002 = nullptr, *edTA005 = nullptr;
  bool OffersRestore = false;
};

// The transaction manager of the installation, recording the calls it is given.
class TRecordingTransManager : public automation::TransManager {
 public:
  Variant Invoke(std::string_view name, core::InvokeKind kind, core::Params& params) override {
    if (core::SameText(name, "DoIt2") || core::SameText(name, "DoCheck"))
      calls.push_back({std::string(name), params[0], params[1]});
    // A manager that fails without a coded message, with only its error text.
    if (!failure.empty()) {
      if (core::SameText(name, "DoIt2")) return Variant(false);
      if (core::SameText(name, "ErrorCode")) return Variant("-1");
      if (core::SameText(name, "ResultDesc")) return Variant("");
      if (core::SameText(name, "ErrorDescript")) return Variant(failure);
    }
    return TransManager::Invoke(name, kind, params);
  }
  static inline std::string failure;
  struct Call {
    std::string name;
    Variant params, target;
  };
  static inline std::vector<Call> calls;
};

// The installation's server; with `history` set it answers the sign-off history with it.
class THistoryServer : public appserver::AppServerObject {
 public:
  using AppServerObject::AppServerObject;
  Variant Invoke(std::string_view name, core::InvokeKind kind, core::Params& params) override {
    const bool counter = core::SameText(name, "GetCounter");
    if (counter && core::SameText(core::VarToStr(params[0]), "SimpleSql"))
      statements.push_back(core::VarToStr(params[1][0]));
    if (counter && !history.empty() && core::SameText(core::VarToStr(params[0]), "GetSGApprove"))
      return Variant(history);
    return AppServerObject::Invoke(name, kind, params);
  }
  static inline std::string history;
  static inline std::vector<std::string> statements;  // of "SimpleSql"
};

bool SameBitmap(const vcl::TBitmap& a, const vcl::TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

class StatusActionsTest : public formtest::DemoWindowTest<TfrmRequisition, THistoryServer> {
 protected:
  StatusActionsTest() : DemoWindowTest("statusactions", 2, 1, "/opt/app/REQI01C.so") {}

  void SetUp() override {
    TRecordingTransManager::calls.clear();
    TRecordingTransManager::failure.clear();
    THistoryServer::history.clear();
    THistoryServer::statements.clear();
    automation::RegisterAutomationServers();
    core::RegisterOleClass(automation::kTransManagerClass,
                           [] { return std::make_shared<TRecordingTransManager>(); });
    InstallRequisitions();
    DemoWindowTest::SetUp();
    CreateWindow();
  }
  void TearDown() override {
    DemoWindowTest::TearDown();
    core::UnregisterOleClass(automation::kTransManagerClass);
  }

  // The requisition program: rights by group (buyers may not confirm, unconfirm or void), its
  // program row with the workflow site, the workflow switched on, a confirm of kind R02 that
  // needs a sign-off and the fields its job sends; two documents with their lines.
  void InstallRequisitions() {
    SetRights("ADM", "REQI01", formtest::kAllRights);
    SetRights("PLN", "REQI01", formtest::kAllRights);
    SetRights("PUR", "REQI01", "X,N,N,NYYNNYYYYYYN,YYYYYYY,YYYYYYY");
    Sql("INSERT INTO ADMMB (MB001, MB002, MB003, MB004, MB005, MB006, MB007, MB008) VALUES "
        "('REQI01', '请购单维护', '', '', 'REQSRV', 'SGDB', 'SITE', '10.0.0.5');"
        "UPDATE KeltMS SET MS003 = 'Y' WHERE MS001 = 'DEMO' AND MS002 = 'SYS060';"
        "INSERT INTO ADMMQ (MQ001, MQ002, MQ003, MQ004, MQ005, MQ006, MQ007, MQ008) VALUES "
        "('REQI01', 'R02', 'Y', 'FLOW02', 'N', 'N', 'N', 'N');"
        "INSERT INTO ADMMS (MS001, MS002, MS003, MS004, MS005, MS006) VALUES "
        "('REQI01', 'R02', '1', 'TA002', 'REQTA', '单号'),"
        "('REQI01', 'R02', '2', 'TB005', 'REQTB', '数量');"
        "INSERT INTO REQTA (TA001, TA002, TA003, TA004, TA005, TA006, TA007, TA008, COMPANY, "
        "CREATOR, USR_GROUP, CREATE_DATE, FLAG) VALUES "
        "('R01', '" +
        kFirst +
        "', '20250105', 'buyer', '办公用品', 'N', '', '0', 'DEMO', "
        "'planner', 'PLN', '20250105', 1),"
        "('R02', '" +
        kSecond +
        "', '20250106', 'buyer', '样品', 'N', '', '0', 'DEMO', "
        "'planner', 'PLN', '20250106', 1);"
        "INSERT INTO REQTB (TB001, TB002, TB003, TB004, TB005, TB006, COMPANY, FLAG) VALUES "
        "('R01', '" +
        kFirst +
        "', '0001', 'MAT00001', 5, 'N', 'DEMO', 1),"
        "('R01', '" +
        kFirst +
        "', '0002', 'MAT00002', 7, 'N', 'DEMO', 1),"
        "('R02', '" +
        kSecond + "', '0001', 'MAT00003', 5, 'N', 'DEMO', 1);");
  }
  // "status/confirm date/FLAG lines" of a stored document, the lines' letters joined by ",".
  std::string StoredDocument(const std::string& number) {
    return StoredText(
               "SELECT TA006 || '/' || COALESCE(TA007, '') || '/' || FLAG FROM REQTA WHERE "
               "TA002 = '" +
               number + "'") +
           " " +
           StoredText(
               "SELECT GROUP_CONCAT(TB006, ',') FROM (SELECT TB006 FROM REQTB WHERE TB002 = '" +
               number + "' ORDER BY TB003)");
  }
  db::TClientDataSet& Head() { return *window_->Module()->cdsMain; }
  void GoTo(const std::string& number) {
    for (Head().First(); !Head().Eof(); Head().Next())
      if (Head().FieldByName("TA002")->AsString() == number) {
        window_->ApplyRights();
        return;
      }
    FAIL() << "no document " << number;
  }
  // The texts of the messages shown, without the blank an empty argument leaves at their end.
  std::vector<std::string> MessageTexts() {
    std::vector<std::string> texts;
    for (const std::string& text : dialogs_->MessageTexts()) texts.push_back(core::TrimRight(text));
    return texts;
  }
  // Which stamp the head shows: "CONFIRM", "INVALID", "NOGOOD" or "" for none.
  std::string Stamp() {
    const vcl::TBitmap& shown = window_->ImgConfirm->Picture().Bitmap();
    if (shown.Empty()) return "";
    if (SameBitmap(shown, *window_->ConfirmPicture)) return "CONFIRM";
    if (SameBitmap(shown, *window_->InvalidPicture)) return "INVALID";
    if (SameBitmap(shown, *window_->NoGoodPicture)) return "NOGOOD";
    return "?";
  }
  // Which of confirm, unconfirm and void the user may click ("CUV", "-U-" ...).
  std::string Offered() {
    TfrmRequisition& w = *window_;
    auto both = [](vcl::TToolButton& button, vcl::TMenuItem& item, char letter) {
      EXPECT_EQ(TUserDriver::IsEnabled(button), TUserDriver::IsEnabled(item)) << button.Name();
      return TUserDriver::IsEnabled(button) ? letter : '-';
    };
    return {both(*w.btnConfirm, *w.miConfirm, 'C'), both(*w.btnUnConfirm, *w.miUnConfirm, 'U'),
            both(*w.btnInvalid, *w.miInvalid, 'V')};
  }
  // Confirms from the button with the date typed over the proposed one; the messages that
  // follow are answered with OK.
  void ConfirmWithDate(const std::string& digits, int messages) {
    dialogs_->AnswerWindow<TKeltConfirmDateForm>([&, digits](TKeltConfirmDateForm& f) {
      driver_.Focus(*f.edDate01);
      f.edDate01->SetSelStart(0);
      driver_.Type(digits);
      driver_.Click(*f.btnOK);
    });
    for (int i = 0; i < messages; ++i) dialogs_->AnswerMessage(vcl::mrOk);
    driver_.Click(*window_->btnConfirm);
  }
};

// ---- Confirm and unconfirm --------------------------------------------------------------

TEST_F(StatusActionsTest, ConfirmWithAConfirmDateThenUnconfirm) {
  StartAndShow();
  GoTo(kFirst);
  EXPECT_EQ(Stamp(), "");
  EXPECT_EQ(Offered(), "C-V");
  std::string proposed, label;
  dialogs_->AnswerWindow<TKeltConfirmDateForm>([&](TKeltConfirmDateForm& f) {
    proposed = f.edDate01->Text();
    label = f.lbl01->Caption();
    driver_.Focus(*f.edDate01);
    f.edDate01->SetSelStart(0);
    driver_.Type("20250110");
    EXPECT_EQ(f.edDate01->Text(), "2025/01/10");  // the separators are stepped over
    driver_.Click(*f.btnOK);
  });
  dialogs_->AnswerMessage(vcl::mrOk);  // the document number the transaction answers
  driver_.Click(*window_->btnConfirm);
  // The company's system value proposes today, in its date format.
  EXPECT_EQ(proposed, core::FormatDateTime("yyyy/mm/dd", core::Date()));
  EXPECT_EQ(label, "审核TA007");
  EXPECT_EQ(dialogs_->MessageTexts(), std::vector<std::string>{kFirst});
  EXPECT_EQ(StoredDocument(kFirst), "Y/20250110/2 Y,Y");
  EXPECT_EQ(Head().FieldByName("TA006")->AsString(), "Y");  // the list was reloaded
  EXPECT_EQ(Stamp(), "CONFIRM");
  EXPECT_EQ(Offered(), "-U-");
  // The transaction's parameters: the head keys, FLAG as a number, the date, the program; the
  // server part of the program's transaction pair replaces the program code.
  ASSERT_EQ(TRecordingTransManager::calls.size(), 1u);
  const auto& confirm = TRecordingTransManager::calls[0];
  EXPECT_EQ(confirm.name, "DoIt2");
  EXPECT_EQ(core::VarToStr(confirm.target[0]), "TransManager.TxnManager");
  EXPECT_EQ(core::VarToStr(confirm.target[1]), "REQSRV");
  const Variant& p = confirm.params;
  ASSERT_EQ(p.ElementCount(), 9);
  EXPECT_EQ(core::VarToStr(p[0]), "TXNREQSRV");
  EXPECT_EQ(core::VarToStr(p[1]), "DEMO");
  EXPECT_EQ(core::VarToStr(p[2]), "S");
  EXPECT_EQ(core::VarToStr(p[3]), "planner");
  EXPECT_EQ(core::VarToStr(p[6]) + core::VarToStr(p[7]) + core::VarToStr(p[8]), "936936936");
  const Variant& detail = p[5];
  ASSERT_EQ(detail.ElementCount(), 9);
  EXPECT_EQ(core::VarToStr(detail[1]) + core::VarToStr(detail[2]), "NDO");
  EXPECT_EQ(core::VarToStr(detail[3]) + "|" + core::VarToStr(detail[4]), "R01|" + kFirst);
  EXPECT_TRUE(detail[5].IsNumeric());
  EXPECT_EQ(detail[5].AsInteger(), 1);
  EXPECT_EQ(core::VarToStr(detail[7]), "20250110");
  EXPECT_EQ(core::VarToStr(detail[8]), "REQI01");

  // Unconfirming asks nothing and shows nothing; the confirm date stays.
  dialogs_->ClearShown();
  driver_.Click(*window_->btnUnConfirm);
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(StoredDocument(kFirst), "N/20250110/3 N,N");
  EXPECT_EQ(Stamp(), "");
  EXPECT_EQ(Offered(), "C-V");
  ASSERT_EQ(TRecordingTransManager::calls.size(), 2u);
  const Variant& undo = TRecordingTransManager::calls[1].params[5];
  EXPECT_EQ(core::VarToStr(undo[2]), "UNDO");
  EXPECT_EQ(undo[5].AsInteger(), 2);
  EXPECT_TRUE(undo[7].IsEmpty());  // no dialog, no date
}

TEST_F(StatusActionsTest, AConfirmRefusedBecauseAnotherUserChangedTheDocumentWritesNothing) {
  StartAndShow();
  GoTo(kFirst);
  // Meanwhile another user edits the document and saves it.
  Sql("UPDATE REQTA SET TA005 = '办公用品和纸', FLAG = FLAG + 1 WHERE TA002 = '" + kFirst + "'");
  ConfirmWithDate("20250110", 1);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"单据已被他人修改或删除, 请重新查询后再试!"});
  EXPECT_EQ(dialogs_->Shown().back().type, vcl::TMsgDlgType::mtError);
  EXPECT_EQ(StoredDocument(kFirst), "N//2 N,N");
  EXPECT_EQ(Stamp(), "");
  EXPECT_EQ(Offered(), "C-V");
}

TEST_F(StatusActionsTest, AFailureWithoutACodedMessageShowsItsTextAndReloadsTheList) {
  StartAndShow();
  GoTo(kFirst);
  TRecordingTransManager::failure = "连接中断";
  Sql("UPDATE REQTA SET TA005 = '纸' WHERE TA002 = '" + kFirst + "'");  // seen after the reload
  ConfirmWithDate("20250110", 1);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"连接中断"});
  EXPECT_EQ(Head().FieldByName("TA005")->AsString(), "纸");
  EXPECT_EQ(StoredDocument(kFirst), "N//1 N,N");
}

TEST_F(StatusActionsTest, TheConfirmDateDialogKeepsItsTemplateAndRefusesWhatIsNotADate) {
  StartAndShow();
  GoTo(kFirst);
  std::vector<std::string> texts;
  dialogs_->AnswerWindow<TKeltConfirmDateForm>([&](TKeltConfirmDateForm& f) {
    vcl::TEdit& edit = *f.edDate01;
    driver_.Focus(edit);
    edit.SetText("");
    driver_.Type("2a0");  // the letter is dropped; a blank edit gets the template first
    texts.push_back(edit.Text());
    driver_.PressKey(vcl::VK_BACK);
    texts.push_back(edit.Text());
    edit.SetSelStart(0);
    driver_.Type("20251340");  // month 13
    texts.push_back(edit.Text());
    driver_.Click(*f.btnOK);  // leaving the edit refuses the date and keeps the focus there
    texts.push_back(f.ActiveControl() == &edit && f.ModalResult() == vcl::mrNone ? "kept"
                                                                                 : "closing");
    driver_.Type("$");
    texts.push_back(edit.Text());
    edit.SetText(f.BlankDateText());
    driver_.Click(*f.btnOK);  // an empty date: refused when the dialog closes
  });
  dialogs_->AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk);
  dialogs_->AnswerWindow<TKeltConfirmDateForm>([&](TKeltConfirmDateForm& f) {
    texts.push_back(f.ModalResult() == vcl::mrNone ? "still open" : "closing");
    driver_.Click(*f.btnCancel);
  });
  driver_.Click(*window_->btnConfirm);
  EXPECT_EQ(texts, (std::vector<std::string>{"20  /  /  ", "2   /  /  ", "2025/13/40", "kept",
                                             core::FormatDateTime("yyyy/mm/dd", core::Date()),
                                             "still open"}));
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"日期格式错误!", "[审核TA007]必须输入!"}));
  // Cancelled: no transaction, nothing else shown, nothing written.
  EXPECT_TRUE(TRecordingTransManager::calls.empty());
  EXPECT_EQ(StoredDocument(kFirst), "N//1 N,N");
}

TEST_F(StatusActionsTest, F2AndTheLookupButtonOfTheConfirmDateOpenTheDatePicker) {
  StartAndShow();
  GoTo(kFirst);
  std::vector<std::string> texts;
  dialogs_->AnswerWindow<TKeltConfirmDateForm>([&](TKeltConfirmDateForm& f) {
    driver_.Focus(*f.edDate01);
    driver_.PressKey(vcl::VK_F2);
    texts.push_back(f.edDate01->Text());
    driver_.Click(*f.btn01);
    driver_.ProcessMessages();
    texts.push_back(f.edDate01->Text());
    driver_.Click(*f.btnOK);
  });
  dialogs_->AnswerWindow<workcenter::TfrmInputDate>([&](workcenter::TfrmInputDate& picker) {
    texts.push_back(picker.edDate->Text());
    driver_.TypeInto(*picker.edDate, "20250120");
    driver_.PressKey(vcl::VK_RETURN);
  });
  dialogs_->AnswerWindow(vcl::mrCancel);  // the second time the user thinks better of it
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.Click(*window_->btnConfirm);
  EXPECT_EQ(texts, (std::vector<std::string>{core::FormatDateTime("yyyymmdd", core::Date()),
                                             "2025/01/20", "2025/01/20"}));
  EXPECT_EQ(StoredDocument(kFirst), "Y/20250120/2 Y,Y");
}

// ---- Void and restore -------------------------------------------------------------------

TEST_F(StatusActionsTest, VoidAndRestoreAreSavedWithTheLines) {
  StartAndShow();
  GoTo(kFirst);
  dialogs_->AnswerMessage(vcl::mrOk);  // "void this document?"
  driver_.Click(*window_->btnInvalid);
  EXPECT_EQ(dialogs_->Shown().at(0).buttons, vcl::mbOKCancel);
  EXPECT_EQ(StoredDocument(kFirst), "V//1 V,V");
  EXPECT_EQ(Stamp(), "INVALID");
  EXPECT_EQ(Offered(), "---");
  EXPECT_EQ(window_->EditMode, emBrowse);
  EXPECT_TRUE(TRecordingTransManager::calls.empty());  // the window saves it itself

  // A window that offers the restore checks the void item of a void document.
  window_->OffersRestore = true;
  window_->ApplyRights();
  EXPECT_TRUE(window_->miInvalid->Checked());
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.Click(*window_->btnInvalid);
  EXPECT_EQ(StoredDocument(kFirst), "N//1 N,N");
  EXPECT_EQ(Stamp(), "");
  EXPECT_FALSE(window_->miInvalid->Checked());
  // The other document is untouched.
  EXPECT_EQ(StoredDocument(kSecond), "N//1 N");
}

TEST_F(StatusActionsTest, AVoidTheUserDoesNotConfirmChangesNothing) {
  StartAndShow();
  GoTo(kFirst);
  dialogs_->AnswerMessage(vcl::mrCancel);
  driver_.Click(*window_->btnInvalid);
  EXPECT_EQ(StoredDocument(kFirst), "N//1 N,N");
  EXPECT_EQ(Offered(), "C-V");
}

TEST_F(StatusActionsTest, AVoidTheServerRefusesLeavesTheDocumentAsItIs) {
  StartAndShow();
  GoTo(kFirst);
  // Meanwhile another user edits the document and saves it.
  Sql("UPDATE REQTA SET TA005 = '办公用品和纸', FLAG = FLAG + 1 WHERE TA002 = '" + kFirst + "'");
  dialogs_->AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk);
  driver_.Click(*window_->btnInvalid);
  std::vector<std::string> texts = MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  // The reconcile error with the refused document's keys.
  EXPECT_EQ(texts[1],
            "此记录已被其他用户修改, 请重新查询后再修改\r\nREQTA TA001=R01, TA002=" + kFirst);
  EXPECT_EQ(StoredDocument(kFirst), "N//2 N,N");
  // The window does not show a status the server did not take.
  EXPECT_EQ(Head().FieldByName("TA006")->AsString(), "N");
  EXPECT_EQ(Head().ChangeCount(), 0);
  EXPECT_EQ(Stamp(), "");
  EXPECT_EQ(Offered(), "C-V");
}

TEST_F(StatusActionsTest, AWindowWithoutItsConfirmDateFieldSaysSoAndConfirmsNothing) {
  StartAndShow();
  GoTo(kFirst);
  window_->ConfirmDateFieldName = "TA099";
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.Click(*window_->btnConfirm);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"There is no ConfirmDate !"});
  EXPECT_TRUE(TRecordingTransManager::calls.empty());
  EXPECT_EQ(StoredDocument(kFirst), "N//1 N,N");
}

// ---- What each status and each user is offered -----------------------------------------

TEST_F(StatusActionsTest, ButtonsFollowTheStatusThePermissionsAndTheHostRights) {
  Sql("UPDATE REQTA SET TA006 = 'U' WHERE TA002 = '" + kSecond + "'");
  struct Case {
    std::string user;
    uint16_t hostRights;
    std::string first, second;  // offered on the unconfirmed and on the "U" document
  };
  const Case cases[] = {
      {"planner", 0x1FF, "C-V", "CU-"},
      {"buyer", 0x1FF, "---", "---"},  // the group may not confirm, unconfirm or void
      {"planner", 0x1FF & ~hrConfirm, "--V", "-U-"},
      {"planner", 0x1FF & ~hrUnconfirm, "C-V", "C--"},
      {"planner", 0x1FF & ~hrVoid, "C--", "CU-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + " " + std::to_string(c.hostRights));
    if (alive_) window_->Free();
    window_ = vcl::Create<TfrmRequisition>(nullptr);
    alive_ = core::Weak<TfrmRequisition>(window_);
    window_->Brokers->WorkManager = Variant(core::DispatchPtr(manager_));
    window_->HostRights = c.hostRights;
    StartAndShow(c.user);
    GoTo(kFirst);
    EXPECT_EQ(Offered(), c.first);
    EXPECT_EQ(Stamp(), "");
    GoTo(kSecond);
    // A confirm of kind R02 needs a sign-off only while the document is unconfirmed ("N").
    EXPECT_EQ(Offered(), c.second);
    EXPECT_EQ(Stamp(), "NOGOOD");
  }
}

// ---- The workflow -----------------------------------------------------------------------

TEST_F(StatusActionsTest, ADocumentIsSentForSignOffAndItsHistoryShown) {
  StartAndShow();
  TfrmRequisition& w = *window_;
  EXPECT_TRUE(TUserDriver::IsVisible(*w.btnSagrin));
  ASSERT_EQ(w.FlowRuleKeys->Count(), 1);
  EXPECT_EQ((*w.FlowRuleKeys)[0], "R02");
  EXPECT_EQ((*w.FlowRuleRows)[0],
            "Y\x03"
            "FLOW02\x03\x03\x03\x03\x03N\x03N\x03N");
  // Kind R01 has no rule: it is confirmed directly.
  GoTo(kFirst);
  EXPECT_FALSE(TUserDriver::IsEnabled(*w.miGoConfirm));
  EXPECT_EQ(Offered(), "C-V");
  GoTo(kSecond);
  EXPECT_TRUE(TUserDriver::IsEnabled(*w.miGoConfirm));
  EXPECT_EQ(Offered(), "--V");

  std::string contact, picked;
  dialogs_->AnswerWindow<TfrmSetSGINFO>([&](TfrmSetSGINFO& f) {
    EXPECT_EQ(f.cbo01->ItemIndex(), 0);
    contact = f.ed02->Text();
    driver_.SelectItem(*f.cbo01, "2.急件");
    driver_.Focus(*f.ed02);
    f.ed02->SetText("");
    driver_.Type("adm");
    driver_.PressKey(vcl::VK_F2);  // the users of the suite, from the typed text on
    picked = f.ed02->Text();
    driver_.Click(*f.btnOK);
  });
  dialogs_->AnswerWindow<workcenter::TfrmF2Window>([&](workcenter::TfrmF2Window& f) {
    ASSERT_GE(f.RowsShown(), 1u);
    EXPECT_EQ(f.gdRows->Cells(1, 1), "admin");
    driver_.PressKey(vcl::VK_RETURN);
  });
  dialogs_->AnswerMessage(vcl::mrOk);  // queued
  driver_.Click(*w.btnSagrin);
  EXPECT_EQ(picked, "admin");
  EXPECT_EQ(contact, "planner");
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"单据已送签核!"});
  // The server checked the document first, without changing it.
  ASSERT_EQ(TRecordingTransManager::calls.size(), 1u);
  EXPECT_EQ(TRecordingTransManager::calls[0].name, "DoCheck");
  EXPECT_EQ(
      StoredText("SELECT JQ003 || '|' || JQ004 || '|' || JQ005 || '|' || JQ006 || '|' || JQ009 "
                 "|| '|' || JQ011 || '|' || JQ012 || '|' || JQ014 FROM SGJOBQUE"),
      "REQI01|R02||" + kSecond + "|FLOW02|S|2|0|admin|单号,C," + kSecond + ";数量,N,5;");
  EXPECT_EQ(StoredText("SELECT JQ010 FROM SGJOBQUE"),
            "REQTA.TA001 = 'R02' and REQTA.TA002 = '" + kSecond + "'");
  // The document is in sign-off: its workflow state is saved, its actions are off.
  EXPECT_EQ(StoredText("SELECT TA008 || TA006 FROM REQTA WHERE TA002 = '" + kSecond + "'"), "SN");
  EXPECT_EQ(Head().FieldByName("TA008")->AsString(), "S");
  EXPECT_EQ(Offered(), "---");
  EXPECT_FALSE(TUserDriver::IsEnabled(*w.btnEdit));
  EXPECT_FALSE(TUserDriver::IsEnabled(*w.miGoConfirm));
  EXPECT_TRUE(TUserDriver::IsEnabled(*w.miViewSagrin));

  // The history comes from the server's answer into the grid.
  std::vector<std::vector<std::string>> grid;
  dialogs_->AnswerWindow<TfrmSGInfo>([&](TfrmSGInfo& f) {
    for (int row = 0; row < f.StringGrid1->RowCount(); ++row) {
      grid.emplace_back();
      for (int col = 0; col < f.StringGrid1->ColCount(); ++col)
        grid.back().push_back(f.StringGrid1->Cells(col, row));
    }
    driver_.Click(*f.btnOK);
  });
  driver_.Click(*w.miViewSagrin);
  ASSERT_EQ(grid.size(), 2u);
  EXPECT_EQ(grid[0][1], "关号");
  EXPECT_EQ(grid[0][10], "签核者");
  const std::string received = StoredText("SELECT JQ008 FROM SGJOBQUE");
  EXPECT_EQ(grid[1], (std::vector<std::string>{"1", "1", "1", "审核", received, "", "签核中",
                                               "admin", "管理员", "", ""}));
}

TEST_F(StatusActionsTest, ARuleForEveryKindSendsTheVoidAndAWaitingJobIsNotSentTwice) {
  // Every kind's void needs a sign-off; a job of the second document already waits.
  Sql("INSERT INTO ADMMQ (MQ001, MQ002, MQ003, MQ004, MQ005, MQ006, MQ007, MQ008) VALUES "
      "('REQI01', '****', 'N', 'FLOW09', 'N', 'N', 'Y', 'N');"
      "INSERT INTO ADMMS (MS001, MS002, MS003, MS004, MS005, MS006) VALUES "
      "('REQI01', '****', '1', 'TA002', 'REQTA', '单号');"
      "INSERT INTO SGJOBQUE (JQ001, JQ002, JQ003, JQ004, JQ005, JQ006) VALUES "
      "(1, 'DEMO', 'REQI01', 'R02||" +
      kSecond + "', 'FLOW02', 'S');");
  StartAndShow();
  TfrmRequisition& w = *window_;
  GoTo(kFirst);
  // Kind R01 has no rule of its own: the rule for every kind sends its void, not its confirm.
  EXPECT_EQ(Offered(), "C--");
  EXPECT_FALSE(TUserDriver::IsEnabled(*w.miGoConfirm));
  ASSERT_TRUE(TUserDriver::IsEnabled(*w.miGoInvalid));
  dialogs_->AnswerWindow<TfrmSetSGINFO>([&](TfrmSetSGINFO& f) { driver_.Click(*f.btnOK); });
  dialogs_->AnswerMessage(vcl::mrOk);  // queued
  driver_.Click(*w.miGoInvalid);
  EXPECT_EQ(StoredText("SELECT JQ005 || '|' || JQ011 || '|' || JQ012 FROM SGJOBQUE WHERE JQ004 = "
                       "'R01||" +
                       kFirst + "'"),
            "FLOW09|2|planner");
  EXPECT_EQ(StoredDocument(kFirst), "N//1 N,N");  // only the workflow state was saved
  EXPECT_EQ(StoredText("SELECT TA008 FROM REQTA WHERE TA002 = '" + kFirst + "'"), "S");
  EXPECT_EQ(Offered(), "---");
  GoTo(kSecond);
  EXPECT_EQ(Offered(), "--V");  // its own rule sends only its confirm
  ASSERT_TRUE(TUserDriver::IsEnabled(*w.miGoConfirm));
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.Click(*w.btnSagrin);
  EXPECT_EQ(MessageTexts().back(), "此单据已在签核中, 不能重复送签!");
  EXPECT_EQ(TRecordingTransManager::calls.size(), 1u);  // the void's check only
  EXPECT_EQ(StoredText("SELECT COUNT(*) FROM SGJOBQUE WHERE JQ004 LIKE 'R02%'"), "1");
  EXPECT_EQ(StoredText("SELECT TA008 FROM REQTA WHERE TA002 = '" + kSecond + "'"), "0");
}

TEST_F(StatusActionsTest, TheProgramCodeReachesTheRuleQueryOnlyAsAQuotedLiteral) {
  StartAndShow();
  ASSERT_FALSE(THistoryServer::statements.empty());
  EXPECT_NE(THistoryServer::statements.back().find("WHERE MQ001= 'REQI01' order by MQ002"),
            std::string::npos);
  window_->Brokers->ProgramID = "REQI01' OR '1' = '1";
  window_->LoadFlowRules();
  EXPECT_NE(THistoryServer::statements.back().find(
                "WHERE MQ001= 'REQI01'' OR ''1'' = ''1' order by MQ002"),
            std::string::npos);
  EXPECT_EQ(window_->FlowRuleKeys->Count(), 0);
}

TEST_F(StatusActionsTest, AnUnreadableHistoryAnswerIsExplainedNotShown) {
  Sql("UPDATE REQTA SET TA008 = 'S' WHERE TA002 = '" + kSecond + "'");
  StartAndShow();
  GoTo(kSecond);
  struct Case {
    std::string answer, message;
  };
  const Case cases[] = {
      {"<RetVal><ApproveInfo><PassNoInfoList><PassNoInfo><PassNo>1</PassNo><BranchInfoList>",
       "取签核信息失败 !\n\r错误代号 : \n\r错误消息 : "},
      {"not xml at all", "取签核信息失败 !\n\r错误代号 : \n\r错误消息 : "},
      {"<RetVal><RetInfo><ErrNum>17</ErrNum><ErrDis>流程不存在</ErrDis></RetInfo></RetVal>",
       "取签核信息失败 !\n\r错误代号 : 17\n\r错误消息 : 流程不存在"},
  };
  for (const Case& c : cases) {
    THistoryServer::history = c.answer;
    dialogs_->ClearShown();
    dialogs_->AnswerMessage(vcl::mrOk);
    driver_.Click(*window_->miViewSagrin);
    EXPECT_EQ(dialogs_->MessageTexts(), std::vector<std::string>{c.message}) << c.answer;
  }
  // A readable answer whose list is cut off shows the rows read so far, without waiting.
  THistoryServer::history =
      "<RetVal><ApproveInfo><PassNoInfoList><PassNoInfo><PassNo>1</PassNo><BranchInfoList>"
      "<BranchInfo><BranchNo>1</BranchNo><FlowRole>主管</FlowRole></BranchInfo>"
      "</BranchInfoList></PassNoInfo><PassNoInfo><PassNo>2</PassNo><BranchInfo"
      "</PassNoInfoList></ApproveInfo><RetInfo><ErrNum>0</ErrNum></RetInfo></RetVal>";
  int rows = 0;
  dialogs_->AnswerWindow<TfrmSGInfo>([&](TfrmSGInfo& f) {
    rows = f.StringGrid1->RowCount();
    EXPECT_EQ(f.StringGrid1->Cells(3, 1), "主管");
    driver_.Click(*f.btnOK);
  });
  driver_.Click(*window_->miViewSagrin);
  EXPECT_EQ(rows, 2);
}

TEST_F(StatusActionsTest, TheJobDialogWantsAKnownContactPerson) {
  StartAndShow();
  GoTo(kSecond);
  std::vector<std::string> seen;
  dialogs_->AnswerWindow<TfrmSetSGINFO>([&](TfrmSetSGINFO& f) {
    driver_.Focus(*f.ed02);
    f.ed02->SetText("");
    driver_.Type("nobody");
    driver_.PressKey(vcl::VK_TAB);  // leaving it checks the code
    seen.push_back(f.ActiveControl() == f.ed02 ? "back in the edit" : "moved on");
    f.ed02->SetText("");
    driver_.Click(*f.btnCancel);  // empty: refused on leaving and on closing
  });
  dialogs_->AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk).AnswerMessage(vcl::mrOk);
  dialogs_->AnswerWindow<TfrmSetSGINFO>([&](TfrmSetSGINFO& f) {
    seen.push_back(f.ModalResult() == vcl::mrNone ? "still open" : "closing");
    f.ed02->SetText("admin");
    driver_.Click(*f.btnCancel);
  });
  driver_.Click(*window_->btnSagrin);
  EXPECT_EQ(seen, (std::vector<std::string>{"back in the edit", "still open"}));
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"[表单关系人]输入的资料不存在!", "[表单关系人]必须输入!",
                                      "[表单关系人]必须输入!"}));
  // Cancelled: no job.
  EXPECT_EQ(StoredText("SELECT COUNT(*) FROM SGJOBQUE"), "0");
  EXPECT_EQ(StoredText("SELECT TA008 FROM REQTA WHERE TA002 = '" + kSecond + "'"), "0");
}

// ---- Reading the history answer and the history window ----------------------------------

TEST(SignOffAnswerTest, ElementsAreTakenByPlainSearchAndCutOffTextsEndTheReading) {
  const std::string pass1 =
      "<PassNoInfo><PassNo>1</PassNo><BranchInfoList><BranchInfo>"
      "<BranchNo>1</BranchNo><FlowRole>A</FlowRole><ApprovePersonName>甲</ApprovePersonName>"
      "<BranchNo>2</BranchNo><FlowRole>B</FlowRole>"
      "</BranchInfo><BranchInfo><BranchNo>9</BranchNo></BranchInfo></BranchInfoList></PassNoInfo>";
  const std::string ok = "<RetInfo><ErrNum>0</ErrNum><ErrDis></ErrDis></RetInfo>";
  auto wrap = [&](const std::string& list) {
    return "<RetVal><ApproveInfo><PassNoInfoList>" + list + "</PassNoInfoList></ApproveInfo>" + ok +
           "</RetVal>";
  };
  // Each row read as "PassNo BranchNo FlowRole ApprovePersonName".
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      // Two branches of the first BranchInfo; the second BranchInfo is not read.
      {wrap(pass1), {"1 1 A 甲", "1 2 B "}},
      {wrap(""), {}},
      {wrap("<PassNoInfo><BranchInfoList><BranchInfo><BranchNo>3</BranchNo></BranchInfo>"
            "</BranchInfoList></PassNoInfo>"),
       {" 3  "}},
      // Cut off inside a PassNoInfo, inside a BranchNo, garbage in the list.
      {wrap(pass1 + "<PassNoInfo><PassNo>2</PassNo>"), {"1 1 A 甲", "1 2 B "}},
      {wrap("<PassNoInfo><PassNo>3</PassNo><BranchInfoList><BranchInfo><BranchNo>4"
            "</BranchInfo></BranchInfoList></PassNoInfo>"),
       {}},
      {wrap("junk < > </ <PassNoInfo"), {}},
  };
  for (const auto& [answer, expected] : cases) {
    sginfo::TSignOffAnswer parsed = sginfo::ParseSignOffAnswer(answer);
    EXPECT_EQ(parsed.errNum, "0") << answer;
    std::vector<std::string> rows;
    for (const sginfo::THistoryRow& r : parsed.rows)
      rows.push_back(r[0] + " " + r[1] + " " + r[2] + " " + r[9]);
    EXPECT_EQ(rows, expected) << answer;
  }
  std::string text = "<A>1</A><A>2</A>";
  EXPECT_EQ(sginfo::TakeElement(text, "A"), "1");
  EXPECT_EQ(text, "<A>2</A>");
  std::string reversed = "</B>x<B>y";
  EXPECT_EQ(sginfo::TakeElement(reversed, "B"), "");
  EXPECT_EQ(reversed, "</B>x<B>y");
}

class SignOffWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    // The desktop's opener is a program that notes what it was asked to open.
    opened_ = folder_ + "/opened.txt";
    const std::string opener = folder_ + "/opener.sh";
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << opened_ << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("ORM_SHELL_OPEN", opener.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ORM_SHELL_OPEN");
    std::filesystem::remove_all(folder_);
  }
  // Waits for the detached opener to have noted the files it opened.
  std::string Opened(size_t lines) {
    std::string noted;
    for (int i = 0; i < 300; ++i) {
      std::ifstream in(opened_);
      noted.assign(std::istreambuf_iterator<char>(in), {});
      if (static_cast<size_t>(std::count(noted.begin(), noted.end(), '\n')) >= lines) break;
      usleep(10000);
    }
    return noted;
  }
  static std::string FileText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  const std::string folder_ = appserver::testing::ScratchFolder("sginfo");
  std::string opened_;
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  TUserDriver driver_{app_};
};

TEST_F(SignOffWindowTest, AnEmptyHistoryShowsOneEmptyRowAndTheGridSavesAsText) {
  auto* window = vcl::Create<TfrmSGInfo>(nullptr);
  window->ShowRows({});
  EXPECT_EQ(window->StringGrid1->RowCount(), 2);
  EXPECT_EQ(window->StringGrid1->Cells(0, 1), "");
  EXPECT_EQ(window->StringGrid1->ColWidths(0), 42);
  window->ShowRows({sginfo::THistoryRow{"1", "1", "审核", "20250110093000", "", "签核中", "admin",
                                        "管理员", "", ""}});
  EXPECT_EQ(window->StringGrid1->Cells(0, 1), "1");
  // A column is widened to its longest text: 11 pixels a character and 20.
  EXPECT_EQ(window->StringGrid1->ColWidths(4), 14 * 11 + 20);
  const std::string file = folder_ + "/history.txt";
  dialogs_->AnswerSave(file);
  driver_.Click(*window->N1);
  std::istringstream lines(text::DecodeFrom(936, FileText(file)));
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  // Each cell left-aligned in round((width - 10) / 11) + 5 characters, in code page 936.
  EXPECT_EQ(first.substr(0, 6), "序号");
  EXPECT_EQ(second.substr(0, 9), "1       1");
  // Onto an existing file nothing is written; the file is opened both times.
  std::ofstream(file, std::ios::trunc) << "kept";
  dialogs_->AnswerSave(file);
  driver_.Click(*window->N1);
  EXPECT_EQ(FileText(file), "kept");
  // A file that cannot be written is reported and not opened.
  dialogs_->AnswerSave(folder_ + "/no-such-folder/history.txt");
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.Click(*window->N1);
  ASSERT_FALSE(dialogs_->Shown().empty());
  const vcl::testing::TShownDialog& failure = dialogs_->Shown().back();
  EXPECT_EQ(failure.kind, vcl::testing::TShownDialog::Kind::MessageBox);
  EXPECT_EQ(failure.text, "文档保存失败 !");
  EXPECT_EQ(failure.caption, "Information");
  EXPECT_EQ(failure.flags, vcl::MB_ICONERROR);
  EXPECT_EQ(Opened(2), file + "\n" + file + "\n");
  window->Free();
}

}  // namespace
