// The server program on a temporary installation, driven over loopback sockets.
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "platform/midas/SocketConnection.h"
#include "services/appserver/Resolver.h"
#include "tests/services/appserver/DeltaBuilder.h"
#include "tests/services/appserver/ServerProgramTest.h"

namespace appserver::testing {
namespace {

using core::Arg;
using core::VarArrayOf;
using core::Variant;

// Runs the server program as a child process and drives it over loopback, through client channels
// and, for broken input, through raw TCP frames. A test calls Start first, because the clients
// take their port from the running server. It then fetches a packet, whose element 1 describes the
// fields and element 2 holds the rows, turns it into a delta and sends that with Apply. Outcomes
// are checked in the database directly rather than through the server, so a wrong answer from the
// server cannot hide a wrong row. FLAG is the change counter: a delta carries the value read plus
// one, and a save based on an outdated value is expected back as a conflict.
class SocketTest : public ServerProgramTest {
 protected:
  // The stored rows of one item with its lines and splits, as text.
  std::string Document(const std::string& batch, const std::string& item) {
    // Reads on a connection of its own, so it also works while the server is killed. The ORDER BY
    // clauses keep the text stable, which lets two snapshots be compared as plain strings.
    auto db = OpenDatabase();
    std::string text;
    for (const char* sql :
         {"SELECT * FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2",
          "SELECT * FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 ORDER BY TB003",
          "SELECT * FROM MRPXC WHERE XC001 = ?1 AND XC002 = ?2 ORDER BY XC003, XC004"})
      for (const Row& row : QueryRows(*db, sql, {batch, item})) {
        for (const Variant& v : row) text += core::VarToStr(v) + "|";
        text += "\n";
      }
    return text;
  }
  // A delta that changes the remark of every line of the first item and splits the first
  // line's purchase anew.
  Variant BigEdit(const Variant& packet, const std::string& remark) {
    const Variant& items = packet[1];
    Variant lines = NestedMeta(items, "qryBody");
    // Takes the first row of the packet, so a caller must have fetched at least one item, with
    // metadata.
    const Variant& item = packet[2][0];
    std::vector<Variant> rows;
    Variant itemLines = Value(items, item, "qryBody");
    // Each changed line raises its own FLAG by one from the fetched value, for example 3 becomes
    // 4. The item's row below does the same for its own counter.
    for (int l = 0; l < itemLines.ElementCount(); ++l)
      rows.push_back(ModifiedRow(
          lines, itemLines[l],
          {{"TB030", remark}, {"FLAG", Value(lines, itemLines[l], "FLAG").AsInteger() + 1}}));
    return Delta(
        items,
        {ModifiedRow(items, item,
                     {{"TA006", remark}, {"FLAG", Value(items, item, "FLAG").AsInteger() + 1}},
                     {{"qryBody", rows}})});
  }
};

TEST_F(SocketTest, QueryFetchOnDemandAndSaveThroughTheServerProgram) {
  Start();
  core::DispatchPtr remote = Client();
  EXPECT_NE(remote->Call("SvrData").AsString().find("M11_TABLE=MRPTA"), std::string::npos);
  Query(*remote, "MRPTA.TA004 = 'F01'", "TA002 desc");
  int recs = 0;
  // The reset starts the result from its beginning and asks for two rows. The next fetch passes no
  // flags, so it continues after those two, and recs then holds the remainder alone; that is why
  // the total below is 2 + recs.
  Variant first = Fetch(*remote, 2, midas::kReset | midas::kGetMetadata, &recs);
  EXPECT_EQ(recs, 2);  // the by-reference count came back over the socket
  Variant rest = Fetch(*remote, -1, 0, &recs);
  auto db = OpenDatabase();
  EXPECT_EQ(2 + recs,
            QueryValue(*db, "SELECT COUNT(*) FROM MRPTA WHERE TA004 = 'F01'").AsInteger());

  std::string batch = Value(first[1], first[2][0], "TA001").AsString();
  std::string item = Value(first[1], first[2][0], "TA002").AsString();
  int errors = -1;
  Variant result = Apply(*remote, BigEdit(first, "经由服务程序保存"), 0, &errors);
  EXPECT_EQ(errors, 0);
  EXPECT_TRUE(result.IsEmpty());
  // BigEdit puts the remark on all lines of the item, and an item has one line per week, so the
  // count must equal options.weeks.
  EXPECT_EQ(QueryValue(*db,
                       "SELECT COUNT(*) FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND TB030 = "
                       "'经由服务程序保存'",
                       {batch, item})
                .AsInteger(),
            options.weeks);
  // Stop returns true only when the program exits with code 0 after SIGTERM, within about ten
  // seconds (200 waits of 50 ms).
  EXPECT_TRUE(server->Stop());
}

TEST_F(SocketTest, ConcurrentEditIsRefusedAndNothingIsLost) {
  Start();
  core::DispatchPtr first = Client("planner"), second = Client("buyer");
  // Both clients fetch before either saves, so both deltas are built on the same FLAG values.
  // Fetching the second packet after the first save would remove the conflict.
  Variant firstPacket = Fetch(*first, -1, midas::kReset | midas::kGetMetadata);
  Variant secondPacket = Fetch(*second, -1, midas::kReset | midas::kGetMetadata);
  int errors = -1;
  Apply(*first, BigEdit(firstPacket, "先到"), 0, &errors);
  ASSERT_EQ(errors, 0);
  std::string batch = Value(firstPacket[1], firstPacket[2][0], "TA001").AsString();
  std::string item = Value(firstPacket[1], firstPacket[2][0], "TA002").AsString();
  // Taken after the first save and before the second, so the comparison at the end shows that the
  // refused delta changed neither the item nor its lines and splits.
  std::string saved = Document(batch, item);
  Variant result = Apply(*second, BigEdit(secondPacket, "后到"), 0, &errors);
  ASSERT_EQ(errors, 1);
  // One error entry comes back for the refused item, and its element 2 is the reason code.
  EXPECT_EQ(result[0][2].AsInteger(), kChangedByOthers);
  EXPECT_EQ(Document(batch, item), saved);
}

TEST_F(SocketTest, RefusedSqlTextComesBackAsAnErrorAndTheClientGoesOn) {
  Start();
  core::DispatchPtr remote = Client();
  // Query stays outside the try block: the condition is expected to be refused when Fetch runs it,
  // not when it is set.
  Query(*remote, "TA011 IN (SELECT MA001 FROM KeltMA)", "");
  try {
    Fetch(*remote, -1, midas::kReset);
    // Without this a fetch that succeeds would pass the test silently.
    ADD_FAILURE() << "the condition was accepted";
  } catch (const core::EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
  }
  // An empty condition replaces the refused one on the same connection, so the fetch must now
  // return all items of the installation.
  Query(*remote, "", "");
  int recs = 0;
  Fetch(*remote, -1, midas::kReset, &recs);
  EXPECT_EQ(recs, options.items);
}

TEST_F(SocketTest, ClientWithoutTheSecretGetsNothing) {
  Start();
  midas::SocketOptions wrongSecret = SocketOf("planner");
  wrongSecret.secret = std::string(64, '0');
  // The proof is exchanged while the channel opens, so the failure appears here, before any call
  // can be made.
  EXPECT_THROW(midas::SocketChannel::Open(wrongSecret), midas::ESocketError);
  // The log is written by another process, so the test polls for the line instead of reading the
  // file once.
  EXPECT_TRUE(server->WaitForLog("refused: it did not prove the shared secret"));
  EXPECT_EQ(server->Log().find(secret), std::string::npos) << "the secret is never logged";
  // A client that skips the proof and calls at once is denied and cut off.
  RawClient raw(server->Port());
  // Frames arrive in order. The greeting has to be taken off first, or it would be mistaken for
  // the answer to the call below.
  ASSERT_TRUE(raw.Receive().has_value());  // the greeting
  Variant args = VarArrayOf({"ORMANDX06", "planner", options.company, options.database, "True"});
  raw.Send(VarArrayOf({"Connect", 0, VarArrayOf({args})}));
  auto answer = raw.Receive();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ((*answer)[0].AsString(), midas::kDenied);
  EXPECT_FALSE(raw.Receive().has_value());
}

TEST_F(SocketTest, MalformedAndOversizedFramesCloseOnlyThatClient) {
  Start();
  core::DispatchPtr steady = Client();
  {
    RawClient huge(server->Port());
    huge.Receive();
    // The four bytes are a frame's length prefix, here 4294967295. The explicit count of 4 is the
    // form the other prefixes below need, since they contain zero bytes at which a plain literal
    // would end.
    huge.SendBytes(std::string("\xff\xff\xff\xff", 4));  // before the proof: far above its limit
    EXPECT_FALSE(huge.Receive().has_value());
  }
  {
    RawClient garbage(server->Port());
    ASSERT_TRUE(garbage.Prove(secret));
    // The prefix announces 5 bytes and exactly 5 follow, so the frame is complete and the server
    // goes on to decode it instead of waiting for more.
    garbage.SendBytes(std::string("\x00\x00\x00\x05", 4) + "\x7f\x01\x02\x03\x04");
    EXPECT_FALSE(garbage.Receive().has_value());
  }
  {
    RawClient wrongShape(server->Port());
    ASSERT_TRUE(wrongShape.Prove(secret));
    // This payload decodes properly as an array of two numbers but does not have the shape of a
    // call, so it gets past the decoder and fails at the next check.
    wrongShape.Send(VarArrayOf({1, 2}));
    EXPECT_FALSE(wrongShape.Receive().has_value());
  }
  {
    RawClient oversized(server->Port());
    ASSERT_TRUE(oversized.Prove(secret));
    // 0x7f000000 is 2130706432 bytes. The prefix alone must be enough for the refusal, as no
    // payload follows.
    oversized.SendBytes(std::string("\x7f\x00\x00\x00", 4));  // 2 GB announced
    EXPECT_FALSE(oversized.Receive().has_value());
  }
  std::string log = server->Log();
  EXPECT_NE(log.find("exceeds the limit"), std::string::npos) << log;
  EXPECT_NE(log.find("does not hold a variant"), std::string::npos) << log;
  EXPECT_NE(log.find("a call must be"), std::string::npos) << log;
  // The server and its other client carry on.
  EXPECT_TRUE(server->Running());
  // This client connected before the four bad ones and still uses its first connection; the next
  // line checks that new clients are accepted too.
  EXPECT_EQ(steady->Call("WhatIs", {"SQLTYPE"}).AsInteger(), 1);
  EXPECT_EQ(Client("viewer")->Call("WhatIs", {"SQLTYPE"}).AsInteger(), 1);
}

TEST_F(SocketTest, ServerKilledInTheMiddleOfASaveLeavesTheDocumentAsItWas) {
  Start({"--test-pause-before-commit", "60"});
  core::DispatchPtr remote = Client();
  Variant packet = Fetch(*remote, -1, midas::kReset | midas::kGetMetadata);
  std::string batch = Value(packet[1], packet[2][0], "TA001").AsString();
  std::string item = Value(packet[1], packet[2][0], "TA002").AsString();
  std::string before = Document(batch, item);
  Variant delta = BigEdit(packet, "保存中被中断");
  // Apply blocks while the server pauses, so it runs on a thread of its own and leaves this one
  // free to kill the server.
  auto save = std::async(std::launch::async, [&] {
    int errors = -1;
    Apply(*remote, delta, 0, &errors);
  });
  // The kill must wait for this line. Sent earlier, it could hit the server before the save had
  // reached its commit, and the test would prove nothing about an interrupted one.
  ASSERT_TRUE(server->WaitForLog("pausing before commit"));
  server->Kill();
  // get() rethrows here what Apply threw on the other thread when the connection broke.
  EXPECT_THROW(save.get(), midas::ESocketError);
  EXPECT_EQ(Document(batch, item), before);
  // Started again, the server finds the same rows and saves them.
  Start();
  core::DispatchPtr again = Client();
  int errors = -1;
  // The edit is built from a fresh fetch, and this server was started without the pause, so the
  // save runs through to its commit.
  Apply(*again, BigEdit(Fetch(*again, -1, midas::kReset | midas::kGetMetadata), "再次保存"), 0,
        &errors);
  EXPECT_EQ(errors, 0);
  EXPECT_NE(Document(batch, item), before);
}

TEST_F(SocketTest, ManyClientsSaveAtOnceAndNoSaveIsLost) {
  Start();
  const int clients = 8;
  std::vector<std::future<int>> runs;
  for (int c = 0; c < clients; ++c)
    runs.push_back(std::async(std::launch::async, [&, c] {
      core::DispatchPtr remote = Client();
      Variant packet = Fetch(*remote, -1, midas::kReset | midas::kGetMetadata);
      const Variant& items = packet[1];
      Variant lines = NestedMeta(items, "qryBody");
      // Client c edits row c, so the eight saves touch eight different documents and none may be
      // reported as a conflict. The installation needs at least eight items.
      const Variant& item = packet[2][c];
      Variant line = Value(items, item, "qryBody")[0];
      Variant delta = Delta(
          items, {DetailsOnlyRow(
                     items, item,
                     {{"qryBody",
                       {ModifiedRow(lines, line,
                                    {{"TB030", "客户端" + std::to_string(c)},
                                     {"FLAG", Value(lines, line, "FLAG").AsInteger() + 1}})}}})});
      int errors = -1;
      Apply(*remote, delta, 0, &errors);
      return errors;
    }));
  for (auto& r : runs) EXPECT_EQ(r.get(), 0);
  auto db = OpenDatabase();
  EXPECT_EQ(QueryValue(*db, "SELECT COUNT(*) FROM MRPTB WHERE TB030 LIKE '客户端%'").AsInteger(),
            clients);
}

// Two server programs on one database, 32 clients saving the first lines of the same four
// documents through both at once: each save is applied or reported as a conflict, and the
// line's change counter grew by exactly the number of saves applied to it (an update lost to
// a concurrent save would leave it short).
TEST_F(SocketTest, TwoServersOnOneDatabaseLoseNoSave) {
  Start();
  // A local object, so the second server is stopped when the test body ends, before TearDown
  // removes the installation both servers use.
  ServerProcess second(files.serverProfile, options.folder + "/second.log");
  const int clients = 32, documents = 4;
  auto db = OpenDatabase();
  const std::string line =
      "SELECT FLAG, TB030 FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND "
      "TB003 = (SELECT MIN(TB003) FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2)";
  std::vector<std::pair<std::string, std::string>> keys;
  // The order matters: results are matched by index, so keys[d] has to be the same document as row
  // d of the packets the clients fetch.
  for (const Row& r : QueryRows(*db, "SELECT TA001, TA002 FROM MRPTA ORDER BY TA001, TA002"))
    if (keys.size() < documents) keys.push_back({core::VarToStr(r[0]), core::VarToStr(r[1])});
  ASSERT_EQ(keys.size(), static_cast<size_t>(documents));
  std::vector<int64_t> before;
  for (const auto& [batch, item] : keys)
    before.push_back(QueryValue(*db, line, {batch, item}).AsInt64());

  std::vector<std::future<int>> runs;
  for (int c = 0; c < clients; ++c)
    runs.push_back(std::async(std::launch::async, [&, c] {
      midas::SocketOptions socket = SocketOf("planner");
      if (c % 2) socket.port = second.Port();
      core::DispatchPtr remote;
      // -1 marks a client that was never connected, which keeps it apart from the error counts 0
      // and 1 that Apply reports.
      if (ConnectOver(remote, "planner", socket) != kConnectAccepted) return -1;
      Variant packet = Fetch(*remote, -1, midas::kReset | midas::kGetMetadata);
      const Variant& items = packet[1];
      Variant lines = NestedMeta(items, "qryBody");
      const Variant& item = packet[2][c % documents];
      Variant first = Value(items, item, "qryBody")[0];
      Variant delta = Delta(
          items, {DetailsOnlyRow(
                     items, item,
                     {{"qryBody",
                       {ModifiedRow(lines, first,
                                    {{"TB030", "client " + std::to_string(c)},
                                     {"FLAG", Value(lines, first, "FLAG").AsInteger() + 1}})}}})});
      int errors = -1;
      Apply(*remote, delta, 0, &errors);
      return errors;
    }));
  std::vector<int> applied(documents, 0), conflicts(documents, 0);
  for (int c = 0; c < clients; ++c) {
    int errors = runs[static_cast<size_t>(c)].get();
    ASSERT_GE(errors, 0) << "client " << c << " was not served";
    (errors == 0 ? applied : conflicts)[static_cast<size_t>(c % documents)]++;
  }
  for (int d = 0; d < documents; ++d) {
    Row after = QueryRows(*db, line,
                          {keys[static_cast<size_t>(d)].first, keys[static_cast<size_t>(d)].second})
                    .at(0);
    // The first save to reach a document finds the counter unchanged, so at least one must
    // succeed. Applied and conflicting saves together make 32 / 4 = 8 per document.
    EXPECT_GE(applied[static_cast<size_t>(d)], 1) << d;
    EXPECT_EQ(applied[static_cast<size_t>(d)] + conflicts[static_cast<size_t>(d)],
              clients / documents);
    // If two clients both read FLAG 7 and both wrote 8, two saves would count as applied while the
    // counter grew by 1, and this comparison would fail.
    EXPECT_EQ(after[0].AsInt64() - before[static_cast<size_t>(d)], applied[static_cast<size_t>(d)])
        << "document " << d << ": a save was lost";
    EXPECT_EQ(core::VarToStr(after[1]).rfind("client ", 0), 0u) << core::VarToStr(after[1]);
  }
  // How many saves conflict depends on timing and differs between runs, so the split is printed
  // rather than checked.
  int total = 0;
  for (int a : applied) total += a;
  std::printf("two servers, %d clients: %d saves applied, %d reported as conflicts\n", clients,
              total, clients - total);
}

TEST_F(SocketTest, TwoServersOnOneDatabaseHandOutEveryNumberOnce) {
  Start();
  ServerProcess second(files.serverProfile, options.folder + "/second.log");
  const int clients = 16, calls = 10;
  std::vector<std::future<std::vector<std::string>>> runs;
  for (int c = 0; c < clients; ++c)
    runs.push_back(std::async(std::launch::async, [&, c] {
      std::vector<std::string> got;
      midas::SocketOptions socket = SocketOf("planner");
      if (c % 2) socket.port = second.Port();
      core::DispatchPtr remote;
      // A refused client returns an empty list, which shows up later as a total below 160.
      if (ConnectOver(remote, "planner", socket) != kConnectAccepted) return got;
      for (int i = 0; i < calls; ++i) {
        // The arguments go by reference, so they are declared inside the loop and each call starts
        // from fresh values; the server's answer arrives in number.
        Variant t = "PURTH", f = "TH001,TH002", k = VarArrayOf({"N1", ""}), d = "",
                program = "ORMANDX06", db = "", number;
        if (remote
                ->Call("QueryMaxSeq", {Arg::ByRef(t), Arg::ByRef(f), Arg::ByRef(k), Arg::ByRef(d),
                                       Arg::ByRef(program), Arg::ByRef(db), Arg::ByRef(number)})
                .AsBoolean())
          got.push_back(number.AsString());
      }
      return got;
    }));
  std::set<std::string> numbers;
  for (auto& run : runs)
    for (const std::string& number : run.get())
      EXPECT_TRUE(numbers.insert(number).second) << number << " was handed out twice";
  // 16 clients with 10 calls each make 160 numbers. A call that returned false would leave the set
  // short.
  ASSERT_EQ(numbers.size(), static_cast<size_t>(clients * calls));
  // The numbers are text of four digits padded with zeros, so the set's text order is also their
  // numeric order. With 160 different values, a first of 0001 and a last of 0160 mean that no
  // number was skipped.
  EXPECT_EQ(*numbers.begin(), "0001");
  EXPECT_EQ(*numbers.rbegin(), "0160");
}

}  // namespace
}  // namespace appserver::testing
