// The server driven by real client datasets, as the plan screen's data module drives it: in
// process (the embedded default) and through the server program.
#include <gtest/gtest.h>

#include "platform/db/ClientDataSet.h"
#include "platform/db/Field.h"
#include "platform/midas/Connection.h"
#include "platform/midas/SocketConnection.h"
#include "services/appserver/Resolver.h"
#include "tests/services/appserver/AppServerFixture.h"
#include "tests/services/appserver/ServerProcess.h"

namespace appserver::testing {
namespace {

using core::VarArrayOf;
using core::Variant;

// One client: a connection, the items, their lines and the lines' splits.
struct PlanClient {
  // Owns the connection and the three datasets, which are created with it as their owner. The
  // pointers below are plain references and must not be deleted.
  core::Owned<core::TComponent> owner = core::MakeOwned<core::TComponent>(nullptr);
  // Set by the fixture's factory methods before Open, which uses it at once.
  midas::TCustomRemoteServer* connection = nullptr;
  db::TClientDataSet* items = nullptr;
  db::TClientDataSet* lines = nullptr;
  db::TClientDataSet* splits = nullptr;
  // Filled by the handler that Open installs on all three datasets, in the order in which the
  // errors are reported.
  std::vector<std::string> reconcileErrors;

  // Signs in first, then opens the datasets from the outside in, because each nested one takes its
  // rows from a field of the dataset above it. A packetRecords of -1 fetches all items at once; a
  // positive number fetches that many and the rest as the cursor moves on.
  void Open(const std::string& user, int packetRecords, const std::string& condition = "") {
    Variant args = VarArrayOf({"ORMANDX06", user, "DEMO", "ORMDEMO", "True"});
    ASSERT_EQ(connection->AppServer()->Call("Connect", {core::Arg::ByRef(args)}).AsInteger(), 0);
    items = new db::TClientDataSet(owner.get());
    items->SetRemoteServer(connection);
    items->SetProviderName("pvdMain");
    items->SetPacketRecords(packetRecords);
    // Has to come before Open, which fetches the first packet under this condition.
    items->DataRequest(VarArrayOf({condition, "TA001,TA002"}));
    items->Open();
    lines = new db::TClientDataSet(owner.get());
    // The lines follow the current item, so moving items changes what lines shows; the splits
    // follow the current line in the same way. The field exists only once items is open.
    lines->SetDataSetField(dynamic_cast<db::TDataSetField*>(items->FieldByName("qryBody")));
    lines->Open();
    splits = new db::TClientDataSet(owner.get());
    splits->SetDataSetField(dynamic_cast<db::TDataSetField*>(lines->FieldByName("qryFoot")));
    splits->Open();
    // The handler captures this, so the client must stay at its address; the factory methods hold
    // it by unique_ptr. The action is left as it came in, and only the message is kept.
    for (db::TClientDataSet* data : {items, lines, splits})
      data->OnReconcileError = {
          [this](db::TClientDataSet*, db::EReconcileError& e, db::TUpdateKind,
                 db::TReconcileAction&) { reconcileErrors.push_back(e.Message()); }};
  }
  // Moves to the first line that has splits.
  bool FindLineWithSplits() {
    // Moving the outer cursors is the result as much as the return value: on true, items and lines
    // stay on the record found, and the caller goes on to edit there.
    for (items->First(); !items->Eof(); items->Next())
      for (lines->First(); !lines->Eof(); lines->Next())
        if (!splits->IsEmpty()) return true;
    return false;
  }
  std::string Field(db::TDataSet* data, const char* name) {
    return data->FieldByName(name)->AsString();
  }
  // Edit is called only from the browse state. After Append the record is already being inserted,
  // and further fields simply join that record. Posting is left to the caller.
  void Set(db::TDataSet* data, const char* name, const std::string& value) {
    if (data->State() == db::TDataSetState::Browse) data->Edit();
    data->FieldByName(name)->SetAsString(value);
  }
  // Writes the current FLAG plus one, so 3 becomes 4, and leaves the record in its editing state.
  // It is called before Post, so that the new flag belongs to the same change as the other fields.
  void BumpFlag(db::TDataSet* data) {
    Set(data, "FLAG", std::to_string(data->FieldByName("FLAG")->AsInteger() + 1));
  }
};

class ClientDataSetTest : public AppServerTest {
 protected:
  void TearDown() override {
    server.reset();  // a running server holds the installation's database files open
    AppServerTest::TearDown();
  }
  std::unique_ptr<PlanClient> InProcessClient(const std::string& user, int packetRecords,
                                              const std::string& condition = "") {
    // The connection finds the server by its class name, so this works only while serverClass
    // holds the registration.
    auto client = std::make_unique<PlanClient>();
    auto* connection = new midas::TInProcessConnection(client->owner.get());
    connection->SetServerName(kServerClassName);
    client->connection = connection;
    client->Open(user, packetRecords, condition);
    return client;
  }
  // The server must already be running, as its port is asked for here. Address, port, secret and
  // password are all set before Open, whose first call needs the connection.
  std::unique_ptr<PlanClient> SocketClient(const std::string& user, int packetRecords) {
    auto client = std::make_unique<PlanClient>();
    auto* connection = new midas::TSocketConnection(client->owner.get());
    connection->SetAddress("127.0.0.1");
    connection->SetPort(server->Port());
    connection->SetSecret(midas::ReadSecretFile(files.secretFile));
    connection->SetPassword(midas::ReadSecretFile(DemoPasswordFile(files, user)));
    client->connection = connection;
    client->Open(user, packetRecords);
    return client;
  }
  // Goes to the database directly rather than through a dataset, so it shows what was really saved
  // and not what a client still holds in memory.
  std::string Stored(const std::string& sql, const std::vector<Variant>& params) {
    return core::VarToStr(QueryValue(*OpenDatabase(), sql, params));
  }

  // Registers the server class for the lifetime of the fixture. Each object the factory makes gets
  // the fixture's config, so in-process clients work on this test's own installation.
  core::ScopedOleClass serverClass{kServerClassName,
                                   [this] { return std::make_shared<AppServerObject>(config); }};
  // Stays null in the in-process tests; only the test through the server program fills it.
  std::unique_ptr<ServerProcess> server;
};

TEST_F(ClientDataSetTest, QueryWithAConditionFetchesPacketsOnDemand) {
  auto client = InProcessClient("planner", 2, "MRPTA.TA004 = 'F01'");
  int expected = std::stoi(Stored("SELECT COUNT(*) FROM MRPTA WHERE TA004 = 'F01'", {}));
  // With two rows or fewer the first packet would hold everything, and fetching on demand would
  // not be exercised.
  ASSERT_GT(expected, 2);
  EXPECT_EQ(client->items->RecordCount(), 2);
  client->items->Last();  // moving past the fetched rows fetches the rest
  EXPECT_EQ(client->items->RecordCount(), expected);
  for (client->items->First(); !client->items->Eof(); client->items->Next())
    EXPECT_EQ(client->Field(client->items, "TA004"), "F01");
  // The loop ends with the cursor on the last item, so these are the lines of that item.
  EXPECT_EQ(client->lines->RecordCount(), options.weeks);
}

// Changes all three levels, a split deleted and another added, then its line, then its item, and
// saves them with one ApplyUpdates on the outermost dataset.
TEST_F(ClientDataSetTest, SavesHeadLinesAndSplitsInOneCall) {
  auto client = InProcessClient("planner", -1);
  ASSERT_TRUE(client->FindLineWithSplits());
  // The keys are noted before anything is edited, because the stored rows are looked up by them
  // afterwards.
  std::string batch = client->Field(client->items, "TA001"),
              item = client->Field(client->items, "TA002");
  std::string date = client->Field(client->lines, "TB003");
  std::string removed = client->Field(client->splits, "XC004");
  client->splits->Delete();
  client->splits->Append();
  client->Set(client->splits, "XC001", "~~~~~~~~~~");
  client->Set(client->splits, "XC002", "~~~~~~~~~~");
  client->Set(client->splits, "XC003", date);
  // Picks a value other than the deleted one: S001 gives S002, and anything else gives S001.
  // Otherwise the check at the end that no row with the removed value is left would fail.
  client->Set(client->splits, "XC004", removed == "S001" ? "S002" : "S001");
  client->Set(client->splits, "XC006", "12");
  client->Set(client->splits, "FLAG", "1");
  client->splits->Post();
  client->Set(client->lines, "TB022", "12");
  client->Set(client->lines, "TB030", "数据集保存");
  client->BumpFlag(client->lines);
  client->lines->Post();
  client->Set(client->items, "TA006", "已调整");
  client->BumpFlag(client->items);
  client->items->Post();
  EXPECT_EQ(client->items->ApplyUpdates(0), 0);
  EXPECT_TRUE(client->reconcileErrors.empty());
  // An accepted save empties the change log; a row that was refused would still be counted.
  EXPECT_EQ(client->items->ChangeCount(), 0);
  EXPECT_EQ(Stored("SELECT TA006 FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2", {batch, item}),
            "已调整");
  EXPECT_EQ(Stored("SELECT TB030 FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND TB003 = ?3",
                   {batch, item, date}),
            "数据集保存");
  // The sum without the removed value equals the sum over all splits of the line, so the deleted
  // split no longer adds to it.
  EXPECT_EQ(Stored("SELECT SUM(XC006) FROM MRPXC WHERE XC001 = ?1 AND XC002 = ?2 AND XC003 = ?3 "
                   "AND XC004 <> ?4",
                   {batch, item, date, removed}),
            Stored("SELECT SUM(XC006) FROM MRPXC WHERE XC001 = ?1 AND XC002 = ?2 AND XC003 = ?3",
                   {batch, item, date}));
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM MRPXC WHERE XC001 = ?1 AND XC002 = ?2 AND XC003 = ?3 AND "
                   "XC004 = ?4",
                   {batch, item, date, removed}),
            "0");
}

TEST_F(ClientDataSetTest, ConcurrentEditIsRefusedAsAReconcileErrorAndNothingIsLost) {
  // Both clients load their rows before either one saves, so the second works from values that are
  // out of date by the time it applies.
  auto first = InProcessClient("planner", -1);
  auto second = InProcessClient("buyer", -1);
  std::string batch = first->Field(first->items, "TA001"),
              item = first->Field(first->items, "TA002");
  std::string date = first->Field(first->lines, "TB003");
  // Both edit the line they opened on, and the keys read from the first client serve for both.
  for (PlanClient* c : {first.get(), second.get()}) {
    c->Set(c->lines, "TB030", c == first.get() ? "第一位" : "第二位");
    c->BumpFlag(c->lines);
    c->lines->Post();
  }
  EXPECT_EQ(first->items->ApplyUpdates(0), 0);
  // The return value counts the errors, so the refused line gives 1, and its message arrives
  // through the handler that Open installed.
  EXPECT_EQ(second->items->ApplyUpdates(0), 1);
  ASSERT_EQ(second->reconcileErrors.size(), 1u);
  EXPECT_NE(second->reconcileErrors[0].find("其他用户修改"), std::string::npos)
      << second->reconcileErrors[0];
  EXPECT_GT(second->items->ChangeCount(), 0);  // the refused change stays with its user
  EXPECT_EQ(Stored("SELECT TB030 FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND TB003 = ?3",
                   {batch, item, date}),
            "第一位");
}

TEST_F(ClientDataSetTest, TheSameScreensWorkThroughTheServerProgram) {
  server = std::make_unique<ServerProcess>(files.serverProfile, options.folder + "/server.log");
  auto client = SocketClient("planner", 3);
  EXPECT_EQ(client->items->RecordCount(), 3);
  // Leaves the cursor on the last item, which came in a later packet, so the line edited below
  // belongs to a row fetched on demand.
  client->items->Last();
  EXPECT_EQ(client->items->RecordCount(), options.items);
  std::string batch = client->Field(client->items, "TA001"),
              item = client->Field(client->items, "TA002");
  client->Set(client->lines, "TB030", "经由套接字");
  client->BumpFlag(client->lines);
  client->lines->Post();
  EXPECT_EQ(client->items->ApplyUpdates(0), 0);
  EXPECT_EQ(
      Stored("SELECT COUNT(*) FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND TB030 = '经由套接字'",
             {batch, item}),
      "1");
  // The client disconnects before the server is asked to stop, so this is the plain shutdown with
  // nobody signed in through it.
  client.reset();
  EXPECT_TRUE(server->Stop());
}

}  // namespace
}  // namespace appserver::testing
