/*
 * Talks to the in-memory server through RemoteProvider, below the level of the client datasets,
 * and checks the packets themselves. Reading is tested as a series of GetRecords calls that
 * continue from one another, data requests by a handler that echoes its input, and updates with a
 * change packet built by hand. The plan of five heads supplies the expected counts.
 */
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/midas/AppServer.h"
#include "platform/midas/DataPacket.h"
#include "platform/midas/RemoteProvider.h"
#include "tests/platform/midas/PlanServer.h"

namespace midas {
namespace {

TEST(MemoryAppServer, HandsOutRowsInPacketsWithTheirNestedRows) {
  auto server = testing::MakePlanServer();
  RemoteProvider provider(server, "pvdMain");
  int records = 0;
  // kReset starts from the first row and kGetMetadata adds the field descriptions. Later calls
  // pass 0 and carry on where the last one stopped.
  PacketParts first = SplitPacket(provider.GetRecords(2, kGetMetadata | kReset, records));
  EXPECT_EQ(records, 2);
  PacketFields fields = ParseMetadata(first.metadata);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].flags & kFieldKey, kFieldKey);
  EXPECT_EQ(fields[2].type, "nested");
  // A line has TB001, TB003 and TB022 before its nested splits, so these are at index 3; in a head
  // the lines are at index 2.
  EXPECT_EQ(fields[2].nested[3].type, "nested");
  EXPECT_EQ(first.rows[0][2].ElementCount(), 2);        // two lines in head A
  EXPECT_EQ(first.rows[0][2][0][3].ElementCount(), 2);  // two splits in its first line
  PacketParts next = SplitPacket(provider.GetRecords(2, 0, records));
  EXPECT_TRUE(next.metadata.IsEmpty());
  EXPECT_EQ(next.rows[0][0].AsString(), "C");
  // -1 asks for all that is left. Heads A to D went out in two packets of two, so one remains, and
  // the call after it gets 0.
  provider.GetRecords(-1, 0, records);
  EXPECT_EQ(records, 1);
  provider.GetRecords(2, 0, records);
  EXPECT_EQ(records, 0);
  // A count of 0 with metadata brings the fields without rows, which is also how the resolver test
  // below gets its metadata.
  SplitPacket(provider.GetRecords(0, kGetMetadata | kReset, records));
  EXPECT_EQ(records, 0);
  EXPECT_EQ(RemoteProvider::ProviderNames(server), (std::vector<std::string>{"pvdMain"}));
  EXPECT_THROW(RemoteProvider(server, "nope").GetRecords(1, 0, records), core::EOleException);
}

TEST(MemoryAppServer, AnswersDataRequestsThroughItsHandler) {
  auto server = testing::MakePlanServer();
  server->OnDataRequest = [](const std::string& provider, const core::Variant& data) {
    return core::Variant(provider + ":" + data[0].AsString());
  };
  RemoteProvider provider(server, "pvdMain");
  EXPECT_EQ(provider.DataRequest(core::VarArrayOf({"TA001 = 'A'", ""})).AsString(),
            "pvdMain:TA001 = 'A'");
}

// The packet deletes head A with one line and one split, and inserts head F with one of each.
// Children must go before their master and arrive after it.
TEST(MemoryAppServer, ResolvesDeletesFromTheDeepestLevelThenUpdatesFromTheTop) {
  auto server = testing::MakePlanServer();
  std::vector<std::string> order;
  server->OnApplyRow = [&](const std::string& table, MemoryAppServer::RowKind kind,
                           const std::vector<core::Variant>&) {
    const char* k = kind == MemoryAppServer::RowKind::Delete   ? "delete "
                    : kind == MemoryAppServer::RowKind::Insert ? "insert "
                                                               : "modify ";
    order.push_back(k + table);
  };
  // A changed row is a triple of state, original values and current values. An insert has no
  // original.
  auto row = [](int state, core::Variant original, core::Variant current) {
    return core::VarArrayOf({int32_t(state), std::move(original), std::move(current)});
  };
  using core::VarArrayOf;
  using core::Variant;
  Variant split = row(kRowInserted, Variant(), VarArrayOf({"F", "0101", "S1", 1.0}));
  Variant line = row(kRowInserted, Variant(), VarArrayOf({"F", "0101", 1.0, VarArrayOf({split})}));
  Variant deletedSplit = row(kRowDeleted, VarArrayOf({"A", "0101", "S1", 5.0}), Variant());
  // A deleted row keeps its own values in the original, but its nested changes travel in the
  // current part, where the other columns are left empty.
  Variant deletedLine =
      row(kRowDeleted, VarArrayOf({"A", "0101", 10.0, Variant()}),
          VarArrayOf({Variant(), Variant(), Variant(), VarArrayOf({deletedSplit})}));
  Variant rows =
      VarArrayOf({row(kRowDeleted, VarArrayOf({"A", "item A", Variant()}),
                      VarArrayOf({Variant(), Variant(), VarArrayOf({deletedLine})})),
                  row(kRowInserted, Variant(), VarArrayOf({"F", "item F", VarArrayOf({line})}))});
  RemoteProvider provider(server, "pvdMain");
  // Starting errors at -1 shows that the 0 checked below was really written by the call.
  int records = 0, errors = -1;
  Variant metadata = SplitPacket(provider.GetRecords(0, kGetMetadata | kReset, records)).metadata;
  Variant answer = provider.ApplyUpdates(MakePacket(metadata, rows), 0, errors);
  EXPECT_TRUE(answer.IsEmpty());
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"delete PLAN_SPLIT", "delete PLAN_LINE",
                                             "delete PLAN_HEAD", "insert PLAN_HEAD",
                                             "insert PLAN_LINE", "insert PLAN_SPLIT"}));
  // One out and one in: 5 heads and 20 splits as before. The splits of A that the packet does not
  // name stay, so a delete does not cascade at the server.
  EXPECT_EQ(server->TableNamed("PLAN_HEAD").rows.size(), 5u);
  EXPECT_EQ(server->TableNamed("PLAN_SPLIT").rows.size(), 20u);
}

}  // namespace
}  // namespace midas
