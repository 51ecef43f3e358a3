// The automation servers created by class name, driven through the calls the forms make,
// against a demo installation's application server and the work manager's sign-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/win/Registry.h"
#include "services/automation/AutomationServers.h"
#include "services/automation/attach/Attachments.h"
#include "services/automation/pager/Pager.h"
#include "tests/services/workcenter/WorkCenterFixture.h"

namespace automation::testing {
namespace {

using core::Arg;
using core::VarArrayOf;
using core::Variant;

// Checks go through db, a connection of the test's own, so they see what the servers stored and
// not what they report. The registry file is set before a server is created, and TearDown undoes
// things in reverse: the connection is released and the registry path cleared before the base
// class cleans up.
class ServersTest : public workcenter::testing::WorkCenterTest {
 protected:
  void SetUp() override {
    WorkCenterTest::SetUp();
    win::SetRegistryFile(files.registryFile);
    RegisterAutomationServers();
    db = OpenDatabase();
  }
  void TearDown() override {
    db.reset();
    win::SetRegistryFile("");
    WorkCenterTest::TearDown();
  }
  // Returns the single value of a query, with params bound to ?1, ?2 and so on.
  Variant Value(const std::string& sql, const std::vector<Variant>& params = {}) {
    return appserver::QueryValue(*db, sql, params);
  }
  std::unique_ptr<appserver::Database> db;
};

// The parameters of a status transaction as the master-detail form builds them.
Variant StatusParams(const std::string& action, const std::string& batch, const std::string& item,
                     int flag) {
  // The servers read these arrays by position. In the inner one, action is at 2, the document's
  // key at 3 and 4, and the change counter the caller last saw at 5; the inner array itself is
  // element 5 of the outer one.
  Variant detail = VarArrayOf({"", "N", action, batch, item, flag, "", "20250110", "ORMANDX06"});
  return VarArrayOf({"TXNORMANDX06", "DEMO", "S", "planner", "", detail, "936", "936", "936"});
}

TEST_F(ServersTest, StatusTransactionConfirmsAndUnconfirmsTheDocumentOnce) {
  // The key is taken from the demo data: the lowest batch, then the lowest item within that batch,
  // so both belong to one row.
  std::string batch = Value("SELECT MIN(TA001) FROM MRPTA").AsString();
  std::string item = Value("SELECT MIN(TA002) FROM MRPTA WHERE TA001 = ?1", {batch}).AsString();
  // Queried afresh at each call and read as state/counter: N/1 is an unconfirmed row whose change
  // counter is 1.
  auto status = [&] {
    return Value("SELECT TA010 || '/' || FLAG FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2",
                 {batch, item})
        .AsString();
  };
  Variant target = VarArrayOf({"TransManager.TxnManager", "ORMANDX06"});
  auto txn = core::CreateOleObject("TransManagerC.Class1");
  EXPECT_TRUE(txn->Call("DoCheck", {StatusParams("DO", batch, item, 1), target}).AsBoolean());
  EXPECT_EQ(status(), "N/1");  // a check changes nothing
  ASSERT_TRUE(txn->Call("DoIt2", {StatusParams("DO", batch, item, 1), target}).AsBoolean());
  EXPECT_EQ(txn->Get("ReturnSeq").AsString(), item);
  // A successful change also raises the counter, from 1 to 2, so a caller still holding 1 is out
  // of date from here on.
  EXPECT_EQ(status(), "Y/2");
  txn->Call("CloseCOM");

  // Confirmed already; then a change counter someone else moved on.
  EXPECT_FALSE(txn->Call("DoIt2", {StatusParams("DO", batch, item, 2), target}).AsBoolean());
  // The counter sent, 2, matches the row, so only its state can be the reason: 200134. The UNDO
  // below fits the state but sends the old counter 1, and gets 200133.
  EXPECT_EQ(txn->Get("ErrorCode").AsString(), "E");
  EXPECT_EQ(txn->Get("ResultDesc")[1].AsString(), "200134");
  EXPECT_EQ(txn->Get("ErrorDescript").AsString(), "单据目前的状态不能执行此操作!");
  EXPECT_FALSE(txn->Call("DoIt2", {StatusParams("UNDO", batch, item, 1), target}).AsBoolean());
  EXPECT_EQ(txn->Get("ResultDesc")[1].AsString(), "200133");
  EXPECT_TRUE(txn->Call("DoIt2", {StatusParams("UNDO", batch, item, 2), target}).AsBoolean());
  // Undoing moves the counter forward too, from 2 to 3; it does not go back to its earlier value.
  EXPECT_EQ(status(), "N/3");
  // An array too short to hold the inner parameters makes the call return False; it does not
  // raise.
  EXPECT_FALSE(txn->Call("DoIt2", {VarArrayOf({"TXN", "DEMO"}), target}).AsBoolean());
}

TEST_F(ServersTest, ConfirmWritesTheConfirmDateAndTheLineStatusInOneTransaction) {
  // The document starts at counter 4 and its lines at 1 and 3. The different numbers show that
  // each row counts on from its own value.
  db->ExecuteScript(
      "INSERT INTO REQTA (TA001, TA002, TA003, TA006, TA007, TA008, FLAG) VALUES "
      "('R01', '00000000001', '20250105', 'N', '', '0', 4);"
      "INSERT INTO REQTB (TB001, TB002, TB003, TB004, TB005, TB006, FLAG) VALUES "
      "('R01', '00000000001', '0001', 'MAT00001', 5, 'N', 1),"
      "('R01', '00000000001', '0002', 'MAT00002', 7, 'N', 3);");
  auto params = [](const std::string& action, int flag, const Variant& date) {
    Variant detail = VarArrayOf({"", "N", action, "R01", "00000000001", flag, "", date, "REQI01"});
    return VarArrayOf({"TXNREQI01", "DEMO", "S", "buyer", "", detail, "936", "936", "936"});
  };
  // Puts the whole document in one text: state/date/counter/modifier, then the state and counter
  // of each line. COALESCE is needed because a NULL modifier would turn the entire concatenation
  // into NULL.
  auto document = [&] {
    return Value(
               "SELECT TA006 || '/' || TA007 || '/' || FLAG || '/' || COALESCE(MODIFIER, '') FROM "
               "REQTA")
               .AsString() +
           " " + Value("SELECT GROUP_CONCAT(TB006 || FLAG, ',') FROM REQTB").AsString();
  };
  Variant target = VarArrayOf({"TransManager.TxnManager", "REQI01"});
  auto txn = core::CreateOleObject("TransManagerC.Class1");
  // A date that is not one, and a change counter another user moved on: nothing is written.
  EXPECT_FALSE(txn->Call("DoIt2", {params("DO", 4, "20251340"), target}).AsBoolean());
  EXPECT_EQ(txn->Get("ResultDesc")[1].AsString(), "000005");
  EXPECT_FALSE(txn->Call("DoIt2", {params("DO", 3, "20250110"), target}).AsBoolean());
  EXPECT_EQ(txn->Get("ResultDesc")[1].AsString(), "200133");
  EXPECT_EQ(txn->Get("ErrorDescript").AsString(), "单据已被他人修改或删除, 请重新查询后再试!");
  EXPECT_EQ(document(), "N//4/ N1,N3");
  ASSERT_TRUE(txn->Call("DoIt2", {params("DO", 4, "20250110"), target}).AsBoolean());
  EXPECT_EQ(txn->Get("ReturnSeq").AsString(), "00000000001");
  // The header goes from 4 to 5 and the lines from 1 to 2 and 3 to 4, and the modifier is the user
  // named in the parameters.
  EXPECT_EQ(document(), "Y/20250110/5/buyer Y2,Y4");
  // Unconfirming keeps the confirm date.
  ASSERT_TRUE(txn->Call("DoIt2", {params("UNDO", 5, Variant()), target}).AsBoolean());
  EXPECT_EQ(document(), "N/20250110/6/buyer N3,N5");
  // Without a date the confirm is dated today.
  ASSERT_TRUE(txn->Call("DoIt2", {params("DO", 6, Variant()), target}).AsBoolean());
  // The row still held 20250110 from the first confirm, so today's date shows that it was written
  // anew.
  EXPECT_EQ(Value("SELECT TA007 FROM REQTA").AsString(),
            core::FormatDateTime("yyyymmdd", core::Date()));
}

TEST_F(ServersTest, AttachmentsAreAddedOpenedAndDeletedInTheirWindow) {
  std::string source = options.folder + "/offer.pdf";
  std::ofstream(source) << "%PDF-1.4 offer";
  // Two key values joined by ||, in the same order as the column names TA001||TA002 passed to
  // Init.
  std::string keys = "M250101||MAT00001";
  auto attach = core::CreateOleObject("AttachC.Class1");
  attach->Call("Init", {VarArrayOf({"DEMO", "planner", "ORMANDX06", keys, "TA001||TA002", "1"})});
  attach->Put("ParentHandle", 0);
  std::string stored;
  // The answers to windows and messages are queued before ShowModal, because that call returns
  // only once the window has been closed.
  dialogs.AnswerWindow<TfrmAttach>([&](TfrmAttach& f) {
    EXPECT_EQ(f.lbFiles->Items().Count(), 0);
    driver.TypeInto(*f.edFile, source);
    driver.Click(*f.btnAdd);
    ASSERT_EQ(f.lbFiles->Items().Count(), 1);
    EXPECT_EQ(f.lbFiles->Items()[0], "offer.pdf");
    driver.TypeInto(*f.edFile, source);
    driver.PressKey(vcl::VK_RETURN);  // Enter adds too: the same file again is refused
    driver.Click(*f.btnOK);
  });
  // Answers the message raised by the second, refused add; its text is checked after the window
  // closes.
  dialogs.AnswerMessage(vcl::mrOk);
  EXPECT_EQ(attach->Call("ShowModal").AsInteger(), vcl::mrOk);
  EXPECT_NE(dialogs.MessageTexts().at(0).find("已经存在"), std::string::npos);
  EXPECT_EQ(Value("SELECT FileName FROM ATTACH WHERE CompanyID = 'DEMO' AND Parent = "
                  "'ORMANDX06' AND KeyValues = ?1",
                  {keys})
                .AsString(),
            "offer.pdf");
  // Built from the same values as Init, so that RecordFolder leads to the place where the server
  // put its copy.
  AttachTarget target{"DEMO", "planner", "ORMANDX06", keys, "", settings.attachFolder};
  std::string copy = target.RecordFolder() + "/offer.pdf";
  EXPECT_TRUE(std::filesystem::exists(copy));

  // The same object is shown again without another Init and still works on the same record.
  dialogs.AnswerWindow<TfrmAttach>([&](TfrmAttach& f) {
    driver.Click(*f.btnDelete);
    EXPECT_EQ(f.lbFiles->Items().Count(), 0);
    driver.Click(*f.btnOK);
  });
  // Deleting asks first; with Yes both the row in ATTACH and the stored copy must go.
  dialogs.AnswerMessage(vcl::mrYes);
  attach->Call("ShowModal");
  EXPECT_TRUE(Value("SELECT 1 FROM ATTACH WHERE KeyValues = ?1", {keys}).IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(ServersTest, DocumentCheckOutCopiesTheStoredFileForReading) {
  std::string temp = options.folder + "/temp";
  std::filesystem::create_directories(temp);
  // Temporary files are sent to a folder of this test, so the last check can tell where the copy
  // was made.
  setenv("TMPDIR", temp.c_str(), 1);
  auto dms = core::CreateOleObject("DmsC.DMSClass1");
  // The result is 0 on success and negative on refusal; out is passed by reference and receives an
  // array whose first element is the path of the copy.
  auto checkOut = [&](const char* mode, const char* document, Variant& out) {
    return dms
        ->Call("CheckOut", {VarArrayOf({"planner", mode, document, "0001", ""}), Arg::ByRef(out)})
        .AsInteger();
  };
  Variant out;
  ASSERT_EQ(checkOut("R", "MAT00001", out), 0);
  std::ifstream in(out[0].AsString());
  std::string content(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(content.find("MAT00001"), std::string::npos);
  EXPECT_EQ(checkOut("R", "MAT00099", out), -1);
  // out still held the earlier success, so a failed check-out must clear it, or the caller could
  // open the wrong file.
  EXPECT_TRUE(out.IsEmpty());
  // A document name with path steps in it is refused like an unknown one, and mode W gets its own
  // code, -2, even for a document that exists.
  EXPECT_EQ(checkOut("R", "../Documents/MAT00001", out), -1);
  EXPECT_EQ(checkOut("W", "MAT00001", out), -2);
  EXPECT_EQ(checkOut("R", "MAT00001", out), 0);  // a second check-out replaces the copy
  EXPECT_EQ(out[0].AsString().rfind(temp, 0), 0u);
  unsetenv("TMPDIR");
}

TEST_F(ServersTest, PagerSendsANoteToAUserOfTheSuite) {
  auto pager = core::CreateOleObject("KeltPagerC.Class1");
  dialogs.AnswerWindow<TfrmPager>([&](TfrmPager& f) {
    EXPECT_NE(f.memText->Text().find("TA001 = 'M250101'"), std::string::npos);
    driver.TypeInto(*f.edTo, "nobody");
    driver.Click(*f.btnOK);
    // An unknown recipient brings up a message and leaves the window open, so the same window can
    // then be sent with a valid name.
    EXPECT_EQ(f.ModalResult(), vcl::mrNone);
    driver.TypeInto(*f.edTo, "buyer");
    driver.Click(*f.btnOK);
  });
  dialogs.AnswerMessage(vcl::mrOk);
  Variant user = "planner";
  EXPECT_EQ(pager
                ->Call("ShowSendPallas", {Arg::ByRef(user), VarArrayOf({"DEMO", "ORMANDX06"}),
                                          "TA001 = 'M250101'", Variant()})
                .AsInteger(),
            0);
  EXPECT_NE(dialogs.MessageTexts().at(0).find("nobody"), std::string::npos);
  // One row reads as sender>recipient:text. A second row for nobody is not expected, since that
  // attempt was refused.
  EXPECT_EQ(Value("SELECT PG002 || '>' || PG003 || ':' || PG006 FROM KeltPG").AsString(),
            "planner>buyer:TA001 = 'M250101'");

  // Cancelling gives -1, where a sent note gives 0.
  dialogs.AnswerWindow(vcl::mrCancel);
  EXPECT_EQ(pager
                ->Call("ShowSendPallas",
                       {Arg::ByRef(user), VarArrayOf({"DEMO", "ORMANDX06"}), "x", Variant()})
                .AsInteger(),
            -1);
}

TEST_F(ServersTest, LanguageServerTranslatesLikeTheWorkManager) {
  auto language = core::CreateOleObject("LanguageC.Class1");
  // Latin words and spaces come through unchanged among the converted characters; an array comes
  // back as an array with its elements converted.
  EXPECT_EQ(language->Call("GBToBig5", {"查询结果转 Excel 文件进度"}).AsString(),
            "查詢結果轉 Excel 文件進度");
  EXPECT_EQ(language->Call("BIG5toGB", {VarArrayOf({"單據"})})[0].AsString(), "单据");
}

}  // namespace
}  // namespace automation::testing
