/*
 * Checks how edits gathered in a client's change log reach an in-memory server, and what stays in
 * the log when rows are refused. The fixture opens heads, lines and splits on one client; a test
 * positions the cursors from the head downwards, edits through the helpers and calls ApplyUpdates
 * with an error limit. A server hook records the rows being applied, and reconcile handlers copy
 * out the errors. The tests compare these records with the rows stored at the server and with
 * ChangeCount, the changes still waiting. Conflicts are made by altering server rows behind the
 * client's back.
 */
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/midas/DataPacket.h"
#include "tests/platform/midas/PlanServer.h"

namespace midas {
namespace {

using testing::MakePlanServer;
using testing::PlanClient;
using Trace = std::vector<std::string>;

// SetUp fills this by position, so the members must keep the order of the braced list there:
// sender, message, context, error code, previous error, kind.
struct Reconciled {
  std::string dataSet, message, context;
  int errorCode, previousError;
  db::TUpdateKind kind;
};

// The plan of PlanServer.h open on the client, with every apply of a row recorded and
// every reconcile error written down.
class ApplyUpdates : public ::testing::Test {
 protected:
  void SetUp() override {
    server->OnApplyRow = [this](const std::string& table, MemoryAppServer::RowKind kind,
                                const std::vector<core::Variant>&) {
      const char* k = kind == MemoryAppServer::RowKind::Delete   ? "delete "
                      : kind == MemoryAppServer::RowKind::Insert ? "insert "
                                                                 : "modify ";
      // Gives entries such as "delete PLAN_SPLIT". The key is not kept, so two rows of one table
      // differ only by their place in the trace.
      applied.push_back(k + table);
    };
    client.Open();
    // cdsFoot is left out on purpose: a refused split is then reported with cdsMain as the sender,
    // which a test below relies on. The names are set because the handler records the sender by
    // name.
    for (db::TClientDataSet* data : {&client.cdsMain, &client.cdsBody1}) {
      data->SetName(data == &client.cdsMain ? "cdsMain" : "cdsBody1");
      data->OnReconcileError = {[this](db::TClientDataSet* sender, db::EReconcileError& e,
                                       db::TUpdateKind kind, db::TReconcileAction& action) {
        reconciled.push_back(
            {sender->Name(), e.Message(), e.Context(), e.ErrorCode(), e.PreviousError(), kind});
        action = nextAction;
      }};
    }
  }
  // Moving the head also changes which lines and splits the nested datasets show, so this comes
  // before GotoLine. FAIL returns from this helper alone; the test itself would run on with the
  // cursor at the end.
  void GotoHead(const std::string& key) {
    for (heads.First(); !heads.Eof(); heads.Next())
      if (heads.FieldByName("TA001")->AsString() == key) return;
    FAIL() << "no head " << key;
  }
  // Searches the lines of the current head only, since dates repeat: each seeded head has a 0101
  // and a 0102.
  void GotoLine(const std::string& date) {
    for (lines.First(); !lines.Eof(); lines.Next())
      if (lines.FieldByName("TB003")->AsString() == date) return;
    FAIL() << "no line " << date;
  }
  void Set(db::TClientDataSet& data, const std::string& field, const core::Variant& value) {
    data.Edit();
    data.FieldByName(field)->SetAsVariant(value);
    data.Post();
  }
  // Takes the head's key from the current head row, so the head must be positioned, or just
  // appended, beforehand.
  void AppendLine(const std::string& date) {
    lines.Append();
    lines.FieldByName("TB001")->SetAsString(heads.FieldByName("TA001")->AsString());
    lines.FieldByName("TB003")->SetAsString(date);
    lines.FieldByName("TB022")->SetAsFloat(1);
    lines.Post();
  }
  // Copies both parts of the line's key from the current line. After AppendLine that is the new
  // line, so a split can be added straight away.
  void AppendSplit(const std::string& supplier) {
    splits.Append();
    splits.FieldByName("XC001")->SetAsString(lines.FieldByName("TB001")->AsString());
    splits.FieldByName("XC003")->SetAsString(lines.FieldByName("TB003")->AsString());
    splits.FieldByName("XC004")->SetAsString(supplier);
    splits.FieldByName("XC006")->SetAsFloat(1);
    splits.Post();
  }
  void AppendHead(const std::string& key) {
    heads.Append();
    heads.FieldByName("TA001")->SetAsString(key);
    heads.Post();
  }
  // A value stored at the server, by table, key prefix and column.
  core::Variant ServerValue(const std::string& table, const std::vector<core::Variant>& key,
                            size_t column) {
    // The key is compared with the leading columns of a row, so it may be partial: {"B"} finds the
    // first line of head B. It must not be longer than the row. An empty result is how the tests
    // see that no row matches.
    for (const auto& row : server->TableNamed(table).rows)
      if (std::equal(key.begin(), key.end(), row.begin())) return row[column];
    return core::Variant();
  }
  // Writes straight into the stored rows, without ApplyUpdates or the OnApplyRow hook, so the
  // client's copy goes stale unnoticed. Unlike ServerValue it touches every row that matches the
  // key.
  void ChangeAtServer(const std::string& table, const std::vector<core::Variant>& key,
                      size_t column, core::Variant value) {
    for (auto& row : server->TableNamed(table).rows)
      if (std::equal(key.begin(), key.end(), row.begin())) row[column] = value;
  }

  // The order of these members matters: client is built from server, and the three references
  // below bind to datasets inside client.
  std::shared_ptr<MemoryAppServer> server = MakePlanServer();
  PlanClient client{server};
  db::TClientDataSet& heads = client.cdsMain;
  db::TClientDataSet& lines = client.cdsBody1;
  db::TClientDataSet& splits = client.cdsFoot;
  Trace applied;
  std::vector<Reconciled> reconciled;
  // Read when an error is reported, so a test may change it at any time before ApplyUpdates. With
  // Skip the refused change stays in the log.
  db::TReconcileAction nextAction = db::TReconcileAction::Skip;
};

// Mixes changes at three levels to pin down the order of one call: deletes first, from splits up
// to heads, then modifies and inserts with a master ahead of its details. Otherwise a new line
// could arrive before its head.
TEST_F(ApplyUpdates, HeadsLinesAndSplitsGoInOneCallInAnOrderTheResolverCanApply) {
  GotoHead("A");
  Set(heads, "TA002", "changed");
  GotoLine("0101");
  // No search is needed: moving to the line leaves the splits on their first row, S1, and Next
  // reaches S2.
  Set(splits, "XC006", 7.0);  // split S1
  splits.Next();
  splits.Delete();  // split S2
  AppendLine("0103");
  AppendSplit("S3");
  GotoHead("B");
  heads.Delete();  // with its two lines and four splits
  AppendHead("F");
  AppendLine("0601");
  AppendSplit("S1");
  EXPECT_EQ(heads.ChangeCount(), 15);

  EXPECT_EQ(heads.ApplyUpdates(0), 0);
  EXPECT_EQ(server->ApplyCalls(), 1);
  // Eight deletes come first: S2 of head A and the four splits of B, then B's two lines, then B.
  // The other seven follow, A's rows before F's.
  EXPECT_EQ(applied, (Trace{"delete PLAN_SPLIT", "delete PLAN_SPLIT", "delete PLAN_SPLIT",
                            "delete PLAN_SPLIT", "delete PLAN_SPLIT", "delete PLAN_LINE",
                            "delete PLAN_LINE", "delete PLAN_HEAD", "modify PLAN_HEAD",
                            "modify PLAN_SPLIT", "insert PLAN_LINE", "insert PLAN_SPLIT",
                            "insert PLAN_HEAD", "insert PLAN_LINE", "insert PLAN_SPLIT"}));
  EXPECT_EQ(heads.ChangeCount(), 0);
  EXPECT_TRUE(reconciled.empty());
  EXPECT_EQ(ServerValue("PLAN_HEAD", {"A"}, 1).AsString(), "changed");
  EXPECT_EQ(ServerValue("PLAN_SPLIT", {"A", "0101", "S1"}, 3).AsDouble(), 7.0);
  // Column 3 is XC006, which a stored split always has here, so an empty value means the row is
  // gone.
  EXPECT_TRUE(ServerValue("PLAN_SPLIT", {"A", "0101", "S2"}, 3).IsEmpty());
  EXPECT_EQ(ServerValue("PLAN_SPLIT", {"A", "0103", "S3"}, 3).AsDouble(), 1.0);
  EXPECT_TRUE(ServerValue("PLAN_HEAD", {"B"}, 1).IsEmpty());
  EXPECT_TRUE(ServerValue("PLAN_LINE", {"B"}, 2).IsEmpty());
  EXPECT_EQ(ServerValue("PLAN_SPLIT", {"F", "0601", "S1"}, 2).AsString(), "S1");
  EXPECT_EQ(heads.ApplyUpdates(0), 0);  // nothing left to send
  // Still one call: with an empty log ApplyUpdates returns 0 without going to the server.
  EXPECT_EQ(server->ApplyCalls(), 1);
}

// The edit of head C is valid, yet it must not be written while the line of head A is refused.
// Once the conflict is removed, the same log goes through unchanged.
TEST_F(ApplyUpdates, WithMaxErrorsZeroTheFirstErrorKeepsEverything) {
  GotoHead("A");
  GotoLine("0102");
  Set(lines, "TB022", 99.0);
  GotoHead("C");
  Set(heads, "TA002", "edited");
  // The client read 10.0 and sends that as the original value; the server now holds 11.0, so the
  // row counts as changed.
  ChangeAtServer("PLAN_LINE", {"A", "0102"}, 2, 11.0);  // someone else saved this line

  EXPECT_EQ(heads.ApplyUpdates(0), 1);
  ASSERT_EQ(reconciled.size(), 1u);
  EXPECT_EQ(reconciled[0].dataSet, "cdsBody1");  // the line's own dataset reconciles it
  EXPECT_EQ(reconciled[0].message, "Record changed by another user");
  EXPECT_EQ(reconciled[0].context, "PLAN_LINE: TB001=A TB003=0102");
  EXPECT_EQ(reconciled[0].errorCode, kErrorRecordChanged);
  EXPECT_EQ(reconciled[0].previousError, 0);
  EXPECT_EQ(reconciled[0].kind, db::TUpdateKind::Modify);
  EXPECT_EQ(ServerValue("PLAN_HEAD", {"C"}, 1).AsString(), "item C");  // nothing written
  EXPECT_EQ(heads.ChangeCount(), 2);

  ChangeAtServer("PLAN_LINE", {"A", "0102"}, 2, 10.0);  // the conflict is gone
  applied.clear();
  EXPECT_EQ(heads.ApplyUpdates(0), 0);
  EXPECT_EQ(applied, (Trace{"modify PLAN_LINE", "modify PLAN_HEAD"}));  // in the order changed
  EXPECT_EQ(ServerValue("PLAN_LINE", {"A", "0102"}, 2).AsDouble(), 99.0);
  EXPECT_EQ(heads.ChangeCount(), 0);
}

// With no limit on errors, the good row leaves the log and the two refused ones stay, so a second
// call sends just those.
TEST_F(ApplyUpdates, WithMaxErrorsMinusOneEveryGoodRowIsAppliedOnceAndOnlyFailuresStay) {
  GotoHead("A");
  GotoLine("0101");
  AppendSplit("S1");  // S1 exists already: a key violation
  GotoLine("0102");
  Set(lines, "TB022", 99.0);
  ChangeAtServer("PLAN_LINE", {"A", "0102"}, 2, 11.0);
  GotoHead("D");
  Set(heads, "TA002", "good");

  EXPECT_EQ(heads.ApplyUpdates(-1), 2);
  ASSERT_EQ(reconciled.size(), 2u);
  EXPECT_EQ(reconciled[0].errorCode, kErrorKeyViolation);
  EXPECT_EQ(reconciled[0].kind, db::TUpdateKind::Insert);
  EXPECT_EQ(reconciled[0].dataSet, "cdsMain");  // cdsFoot has no handler of its own
  EXPECT_EQ(reconciled[1].errorCode, kErrorRecordChanged);
  // The previous error is the code of the error reported just before; for the first one it is 0,
  // as the test above shows.
  EXPECT_EQ(reconciled[1].previousError, kErrorKeyViolation);
  EXPECT_EQ(ServerValue("PLAN_HEAD", {"D"}, 1).AsString(), "good");
  EXPECT_EQ(heads.ChangeCount(), 2);

  applied.clear();
  reconciled.clear();
  EXPECT_EQ(heads.ApplyUpdates(-1), 2);  // the same two fail again ...
  EXPECT_EQ(std::count(applied.begin(), applied.end(), "modify PLAN_HEAD"), 0);  // ... D not again
  EXPECT_EQ(reconciled.size(), 2u);
}

// Both splits exist already, making 2 errors against a limit of 1. Head D is therefore not
// written, the 3 changes stay, and the table keeps its 5 * 2 * 2 = 20 splits.
TEST_F(ApplyUpdates, MoreErrorsThanAPositiveLimitKeepEverything) {
  GotoHead("A");
  GotoLine("0101");
  AppendSplit("S1");
  AppendSplit("S2");
  GotoHead("D");
  Set(heads, "TA002", "good");
  EXPECT_EQ(heads.ApplyUpdates(1), 2);
  EXPECT_EQ(ServerValue("PLAN_HEAD", {"D"}, 1).AsString(), "item D");
  EXPECT_EQ(heads.ChangeCount(), 3);
  EXPECT_EQ(server->TableNamed("PLAN_SPLIT").rows.size(), 20u);
}

// One bad key costs three errors: the head is a key violation, and its line and split are refused
// because their master was not applied. Head E is independent and goes through.
TEST_F(ApplyUpdates, RowsBelowAFailedInsertStayInTheLog) {
  AppendHead("A");  // a key that exists
  AppendLine("0901");
  AppendSplit("S9");
  GotoHead("E");
  Set(heads, "TA002", "good");
  EXPECT_EQ(heads.ApplyUpdates(-1), 3);
  ASSERT_EQ(reconciled.size(), 3u);
  EXPECT_EQ(reconciled[0].errorCode, kErrorKeyViolation);
  EXPECT_EQ(reconciled[1].errorCode, kErrorMasterNotApplied);
  EXPECT_EQ(reconciled[2].errorCode, kErrorMasterNotApplied);
  EXPECT_EQ(heads.ChangeCount(), 3);
  EXPECT_EQ(ServerValue("PLAN_HEAD", {"E"}, 1).AsString(), "good");
  // Matters because the server has a head A of its own: the refused line must not end up under it.
  EXPECT_TRUE(ServerValue("PLAN_LINE", {"A", "0901"}, 2).IsEmpty());
}

TEST_F(ApplyUpdates, ACancelActionUndoesTheRefusedChange) {
  GotoHead("A");
  GotoLine("0102");
  Set(lines, "TB022", 99.0);
  ChangeAtServer("PLAN_LINE", {"A", "0102"}, 2, 11.0);
  nextAction = db::TReconcileAction::Cancel;
  EXPECT_EQ(heads.ApplyUpdates(-1), 1);
  EXPECT_EQ(heads.ChangeCount(), 0);
  // Back to the 10.0 that the client first read, not the 11.0 now at the server.
  EXPECT_DOUBLE_EQ(lines.FieldByName("TB022")->AsFloat(), 10.0);
}

TEST_F(ApplyUpdates, ANestedDataSetAppliesThroughItsMaster) {
  GotoHead("B");
  Set(lines, "TB022", 3.0);
  EXPECT_EQ(lines.ApplyUpdates(0), 0);
  EXPECT_EQ(ServerValue("PLAN_LINE", {"B", "0101"}, 2).AsDouble(), 3.0);
}

// A server whose answer names a row it was never sent.
class ConfusedServer : public MemoryAppServer {
 public:
  ConfusedServer() {
    // Replaces the server's method of that name. p[3] carries the error count back, and the error
    // points to row 7 although the client sends a single changed row.
    AddMethod("AS_ApplyUpdates", [](core::Params& p) {
      p[3] = int32_t(1);
      return BuildErrors({PacketError{{7}, "lost", 1, ""}});
    });
  }
};

TEST(ApplyUpdatesAnswer, AnErrorThisSideCannotPlaceKeepsTheChangeLogWhole) {
  auto server = std::make_shared<ConfusedServer>();
  server->AddTable("T", {{{"K", "i4"}}, {"K"}, {{int32_t(1)}}});
  server->AddProvider("p", "T");
  // The dataset is opened directly, not through PlanClient::Open, because table T has no nested
  // qryBody field.
  PlanClient client(server);
  client.cdsMain.SetProviderName("p");
  client.cdsMain.Open();
  client.cdsMain.Edit();
  client.cdsMain.FieldByName("K")->SetAsInteger(2);
  client.cdsMain.Post();
  // Even with -1 an answer that cannot be matched to a row raises an exception, and the edit must
  // survive it to be sent again.
  EXPECT_THROW(client.cdsMain.ApplyUpdates(-1), core::EDatabaseError);
  EXPECT_EQ(client.cdsMain.ChangeCount(), 1);
}

}  // namespace
}  // namespace midas
