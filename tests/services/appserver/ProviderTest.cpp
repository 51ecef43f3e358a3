// The server object's connection rules and the read side of provider "pvdMain".
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "platform/core/DateTime.h"
#include "platform/midas/AppServer.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace appserver::testing {
namespace {

using core::Arg;
using core::VarArrayOf;
using core::Variant;

// Drives a server object from the client's side, through Call and Fetch, and compares the answers
// with fixed values or with counts read straight from the database. The connection tests come
// first: they make Connect succeed or fail and then look at what the object still answers. The
// provider tests start from a connected object, may set a condition and an order with Query, and
// then Fetch a packet whose element 0 is the tag, 1 the field descriptions and 2 the rows. Rows
// are plain arrays without names, so tests that read named columns ask for metadata too and find
// positions with FieldIndex.
class ConnectTest : public AppServerTest {};

// The first four values go to Connect in this order, followed by a fixed "True"; expected is the
// code it must return.
struct ConnectCase {
  const char* program;
  const char* user;
  const char* company;
  const char* database;
  int expected;
};

TEST_F(ConnectTest, AcceptsOnlyAUserOfTheCompanyWithRightsForTheProgram) {
  // The JUNK case needs a file that exists but holds no database, so that its presence alone is
  // not enough to be accepted.
  std::ofstream(config.dataFolder + "/JUNK.db") << "not a database";
  // Most refused rows change one value of the accepted first row, so the code can be put down to
  // that value. A database name with a path in it counts as a bad argument, not as an unknown
  // database.
  const ConnectCase cases[] = {
      {"ORMANDX06", "planner", "DEMO", "ORMDEMO", kConnectAccepted},
      {"ormandx06", "viewer", "DEMO", "ORMDEMO", kConnectAccepted},
      {"", "guest", "DEMO", "ORMDEMO", kConnectAccepted},                 // services only
      {"ORMANDX06", "guest", "DEMO", "ORMDEMO", kConnectNoProgramRight},  // no rights row
      {"ORMANDX06", "trainee", "DEMO", "ORMDEMO", kConnectAccepted},      // an empty one
      {"ORMANDX99", "planner", "DEMO", "ORMDEMO", kConnectNoProgramRight},
      {"ORMANDX06", "nobody", "DEMO", "ORMDEMO", kConnectUnknownUser},
      {"ORMANDX06", "planner", "OTHER", "ORMDEMO", kConnectUnknownCompany},
      {"ORMANDX06", "planner", "DEMO", "NODB", kConnectUnknownDatabase},
      {"ORMANDX06", "planner", "DEMO", "JUNK", kConnectUnknownDatabase},
      {"ORMANDX06", "planner", "DEMO", "../Data/ORMDEMO", kConnectBadArguments},
      {"ORMANDX06", "", "DEMO", "ORMDEMO", kConnectBadArguments},
  };
  for (const ConnectCase& c : cases) {
    // A new object for each case keeps a session opened by an accepted row from influencing the
    // next one.
    AppServerObject server(config);
    Variant args = VarArrayOf({c.program, c.user, c.company, c.database, "True"});
    EXPECT_EQ(server.Call("Connect", {Arg::ByRef(args)}).AsInteger(), c.expected)
        << c.program << " " << c.user << " " << c.company << " " << c.database;
  }
}

TEST_F(ConnectTest, DatabaseHeldByAnotherConnectionIsBusyNotUnknown) {
  if (TestsOnPostgres()) GTEST_SKIP() << "SQLite's locking and journal";
  // Shortens the wait for the lock, and is set before the server is built from config.
  config.busyTimeoutMs = 50;
  auto holder = OpenDatabase();
  // With write-ahead logging, BEGIN EXCLUSIVE alone still lets other connections read; the
  // exclusive locking mode shuts them out as well. Both last as long as the holder's connection.
  holder->ExecuteScript("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;");
  Variant args = VarArrayOf({"ORMANDX06", "planner", "DEMO", "ORMDEMO", "True"});
  AppServerObject server(config);
  EXPECT_EQ(server.Call("Connect", {Arg::ByRef(args)}).AsInteger(), kConnectDatabaseBusy);
  // The busy answer must leave no half-open session behind.
  EXPECT_THROW(server.Call("SvrData"), core::EOleException);
  // Destroying the connection releases its locks. The same server object then connects, so a busy
  // answer is not final for it.
  holder.reset();
  EXPECT_EQ(server.Call("Connect", {Arg::ByRef(args)}).AsInteger(), kConnectAccepted);
}

// The installation's database comes with a rollback journal; clients that connect at the same
// moment all switch it to write-ahead logging, and every one of them is accepted.
TEST_F(ConnectTest, ClientsConnectingAtOnceToAFreshDatabaseAreAllAccepted) {
  if (TestsOnPostgres()) GTEST_SKIP() << "SQLite's locking and journal";
  const int clients = 8;
  // The collision depends on thread timing, so one round proves little; the many rounds give it a
  // chance to happen.
  for (int round = 0; round < 100; ++round) {
    // Each round has to begin with the rollback journal again. Leaving write-ahead logging needs
    // the database to itself, which holds here because the servers are locals of tasks that ended
    // when the previous round collected their results.
    OpenDatabase()->ExecuteScript("PRAGMA journal_mode=DELETE;");
    std::vector<std::future<int>> connects;
    std::atomic<int> waiting{clients};
    // The async policy matters: a deferred task would run only inside get(), and the first one
    // would spin forever waiting for the others.
    for (int c = 0; c < clients; ++c)
      connects.push_back(std::async(std::launch::async, [&] {
        AppServerObject server(config);
        Variant args = VarArrayOf({"ORMANDX06", "planner", "DEMO", "ORMDEMO", "True"});
        // Each task counts itself down and spins until the count is zero, so the eighth one
        // releases all eight. Server and arguments are built before this point, which leaves only
        // the Connect calls to collide.
        for (--waiting; waiting > 0;) std::this_thread::yield();  // all start together
        return server.Call("Connect", {Arg::ByRef(args)}).AsInteger();
      }));
    for (auto& connect : connects) ASSERT_EQ(connect.get(), kConnectAccepted) << "round " << round;
  }
}

TEST_F(ConnectTest, RefusedClientGetsNothingElse) {
  AppServerObject server(config);
  Variant args = VarArrayOf({"ORMANDX06", "nobody", "DEMO", "ORMDEMO", "True"});
  // The calls below mean something only after a refusal, hence the ASSERT.
  ASSERT_NE(server.Call("Connect", {Arg::ByRef(args)}).AsInteger(), 0);
  EXPECT_THROW(server.Call("SvrData"), core::EOleException);
  EXPECT_THROW(server.Call("WhatIs", {"TODAY"}), core::EOleException);
  // Even the bare field descriptions are withheld, not just the rows.
  EXPECT_THROW(Fetch(server, -1, midas::kGetMetadata), core::EOleException);
  EXPECT_THROW(server.Call("GetMessage", {"E", "000001"}), core::EOleException);
  Variant db = "ORMDEMO", keys = VarArrayOf({"S001"}), row;
  EXPECT_THROW(
      server.Call("CheckValue", {"PURMA", "01", Arg::ByRef(db), Arg::ByRef(keys), Arg::ByRef(row)}),
      core::EOleException);
}

TEST_F(ConnectTest, AcceptedClientRefusedByASecondConnectLosesItsSession) {
  auto server = Connected();
  Variant args = VarArrayOf({"ORMANDX06", "nobody", "DEMO", "ORMDEMO", "True"});
  ASSERT_NE(server->Call("Connect", {Arg::ByRef(args)}).AsInteger(), 0);
  // An object that kept its first session when the second Connect failed would still answer here.
  EXPECT_THROW(server->Call("SvrData"), core::EOleException);
}

TEST_F(ConnectTest, ServicesOnlyClientHasNoProviders) {
  auto server = Connected("guest", "");
  // The guest was accepted without a program, so the session exists and only the provider is
  // closed to it; the message call below still works.
  EXPECT_THROW(Fetch(*server, -1, 0), core::EOleException);
  EXPECT_EQ(server->Call("GetMessage", {"E", "000003"}).AsString(), "[%s]必须输入!");
}

// Splits each trimmed line at its first '=', so "M11_KEY=TA001,TA002" gives key M11_KEY and value
// "TA001,TA002", and any later '=' stays in the value. Lines without '=' are dropped, and the last
// of several equal keys wins.
std::map<std::string, std::string> ServerDataLines(const std::string& text) {
  std::map<std::string, std::string> lines;
  for (const std::string& line : core::SplitString(text, '\n')) {
    std::string trimmed = core::Trim(line);
    size_t eq = trimmed.find('=');
    if (eq != std::string::npos) lines[trimmed.substr(0, eq)] = trimmed.substr(eq + 1);
  }
  return lines;
}

TEST_F(ConnectTest, ServerDataGivesTablesKeysGroupsAndRights) {
  auto lines = ServerDataLines(Connected()->Call("SvrData").AsString());
  EXPECT_EQ(lines["MAX_RECORD"], "20");
  EXPECT_EQ(lines["USER_GROUP"], "PLN");
  EXPECT_EQ(lines["GROUP_LIST"], "PLN,PUR");
  EXPECT_EQ(lines["POWER_DATA"], "X,Y,N,NYYYYYYRYNNY,NNNNNNN,NNNNNNN");
  EXPECT_EQ(lines["M11_TABLE"], "MRPTA");
  EXPECT_EQ(lines["M11_KEY"], "TA001,TA002");
  EXPECT_EQ(lines["D11_TABLE"], "MRPTB");
  EXPECT_EQ(lines["D11_KEY"], "TB001,TB002,TB003");
  EXPECT_EQ(lines["F11_KEY"], "XC001,XC002,XC003,XC004");
  // Absence is tested with count, because operator[] would insert an empty entry for a missing
  // key.
  EXPECT_EQ(lines.count("H11_KEY"), 0u);
}

TEST_F(ConnectTest, WhatIsAnswersTodaySqlTypeAndTheLastNumber) {
  // Fixes the date so that TODAY has a known answer; the empty function at the end keeps the fixed
  // date from staying on for later tests.
  core::SetClock([] { return core::EncodeDate(2025, 3, 1); });
  auto server = Connected();
  EXPECT_EQ(server->Call("WhatIs", {"TODAY"}).AsString(), "20250301");
  EXPECT_EQ(server->Call("WhatIs", {"SQLTYPE"}).AsInteger(), 1);
  // No number has been asked for in this session, so the last one is empty.
  EXPECT_EQ(server->Call("WhatIs", {"SEQNO"}).AsString(), "");
  core::SetClock({});
}

class ProviderTest : public AppServerTest {};

TEST_F(ProviderTest, MetadataDescribesItemsWithNestedLinesAndSplits) {
  auto server = Connected();
  // Starts at a value that is no valid count, so the 0 checked below must have been written by
  // Fetch.
  int recs = -1;
  // Asking for 0 records with the metadata flag brings the descriptions and an empty row list.
  Variant packet = Fetch(*server, 0, midas::kGetMetadata | midas::kReset, &recs);
  EXPECT_EQ(packet[0].AsString(), midas::kPacketTag);
  EXPECT_EQ(recs, 0);
  EXPECT_EQ(packet[2].ElementCount(), 0);
  const Variant& items = packet[1];
  // In a field description, element 1 is the type, 2 the size and 3 a set of flag bits, tested
  // with & since other bits may be set too.
  Variant ta001 = items[FieldIndex(items, "TA001")];
  EXPECT_EQ(ta001[1].AsString(), "string");
  EXPECT_EQ(ta001[2].AsInteger(), 10);
  EXPECT_TRUE(ta001[3].AsInteger() & midas::kFieldKey);
  EXPECT_EQ(items[FieldIndex(items, "TA008")][1].AsString(), "r8");
  EXPECT_EQ(items[FieldIndex(items, "FLAG")][1].AsString(), "i4");
  EXPECT_EQ(items[FieldIndex(items, "TA002C")][2].AsInteger(), 60);
  // A field of type "nested" carries the descriptions of its own fields in element 4. This goes
  // two levels deep: items hold qryBody, and its lines hold qryFoot.
  Variant body = items[FieldIndex(items, "qryBody")];
  ASSERT_EQ(body[1].AsString(), "nested");
  const Variant& lines = body[4];
  EXPECT_GE(FieldIndex(lines, "TB033"), 0);
  EXPECT_EQ(lines[FieldIndex(lines, "TB030")][2].AsInteger(), 255);
  Variant foot = lines[FieldIndex(lines, "qryFoot")];
  ASSERT_EQ(foot[1].AsString(), "nested");
  EXPECT_GE(FieldIndex(foot[4], "XC017"), 0);
  EXPECT_GE(FieldIndex(foot[4], "XC004C"), 0);
}

TEST_F(ProviderTest, PacketsOfTheRequestedSizeAreFetchedOnDemand) {
  auto server = Connected();
  int recs = 0;
  Query(*server, "", "TA001,TA002");
  std::vector<std::string> seen;
  // Twelve items in packets of five come as 5, 5 and 2; the empty fourth packet shows the end.
  for (int expected : {5, 5, 2, 0}) {
    // Only the first call resets. The later ones pass 0 and go on where the last packet stopped; a
    // reset each time would bring the first five rows again.
    Variant packet =
        Fetch(*server, 5, seen.empty() ? midas::kReset | midas::kGetMetadata : 0, &recs);
    EXPECT_EQ(recs, expected);
    ASSERT_EQ(packet[2].ElementCount(), expected);
    // Collects over all packets, so the sort check below also covers the borders between them.
    for (int r = 0; r < expected; ++r) seen.push_back(packet[2][r][1].AsString());
  }
  ASSERT_EQ(seen.size(), 12u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // A reset starts again from the first row.
  Variant again = Fetch(*server, 1, midas::kReset, &recs);
  EXPECT_EQ(again[2][0][1].AsString(), seen.front());
}

TEST_F(ProviderTest, EveryItemCarriesItsLinesAndEveryLineItsSplits) {
  auto server = Connected();
  Variant packet = Fetch(*server, -1, midas::kReset | midas::kGetMetadata);
  const Variant& items = packet[1];
  const Variant& lineMeta = items[FieldIndex(items, "qryBody")][4];
  const Variant& splitMeta = lineMeta[FieldIndex(lineMeta, "qryFoot")][4];
  int body = FieldIndex(items, "qryBody"), foot = FieldIndex(lineMeta, "qryFoot");
  int tb003 = FieldIndex(lineMeta, "TB003"), tb022 = FieldIndex(lineMeta, "TB022");
  int xc003 = FieldIndex(splitMeta, "XC003"), xc006 = FieldIndex(splitMeta, "XC006");
  auto db = OpenDatabase();
  int lineCount = 0, splitCount = 0;
  for (int i = 0; i < packet[2].ElementCount(); ++i) {
    const Variant& item = packet[2][i];
    const Variant& lines = item[body];
    // The test data has one line per week for every item.
    EXPECT_EQ(lines.ElementCount(), options.weeks);
    for (int l = 0; l < lines.ElementCount(); ++l) {
      const Variant& splits = lines[l][foot];
      double total = 0;
      for (int s = 0; s < splits.ElementCount(); ++s) {
        EXPECT_EQ(splits[s][xc003].AsString(), lines[l][tb003].AsString());
        total += splits[s][xc006].AsDouble();
      }
      // A line without splits may still have a quantity, so the sum is compared only where splits
      // exist.
      if (splits.ElementCount() > 0) {
        EXPECT_DOUBLE_EQ(total, lines[l][tb022].AsDouble());
      }
      splitCount += splits.ElementCount();
    }
    lineCount += lines.ElementCount();
  }
  // The loop sees only rows that arrived; comparing with the tables also finds lines or splits
  // that were lost or sent twice.
  EXPECT_EQ(lineCount, QueryValue(*db, "SELECT COUNT(*) FROM MRPTB").AsInteger());
  EXPECT_EQ(splitCount, QueryValue(*db, "SELECT COUNT(*) FROM MRPXC").AsInteger());
  EXPECT_GT(splitCount, 0);
}

TEST_F(ProviderTest, LookupNamesComeWithTheRows) {
  auto server = Connected();
  Variant packet = Fetch(*server, 1, midas::kReset | midas::kGetMetadata);
  const Variant& item = packet[2][0];
  auto db = OpenDatabase();
  // The expected name is looked up by the code in the row itself, so the test does not depend on
  // which item comes first.
  std::string code = item[FieldIndex(packet[1], "TA002")].AsString();
  EXPECT_EQ(item[FieldIndex(packet[1], "TA002C")].AsString(),
            QueryValue(*db, "SELECT MB002 FROM INVMB WHERE MB001 = ?1", {code}).AsString());
  EXPECT_FALSE(item[FieldIndex(packet[1], "TA004C")].AsString().empty());
  EXPECT_FALSE(item[FieldIndex(packet[1], "TA011C")].AsString().empty());
}

TEST_F(ProviderTest, ConditionAndOrderOfTheClientChooseTheRows) {
  auto server = Connected();
  Query(*server, "MRPTA.TA004 = 'F01'", "TA002 desc");
  Variant packet = Fetch(*server, -1, midas::kReset | midas::kGetMetadata);
  int ta002 = FieldIndex(packet[1], "TA002"), ta004 = FieldIndex(packet[1], "TA004");
  auto db = OpenDatabase();
  ASSERT_EQ(packet[2].ElementCount(),
            QueryValue(*db, "SELECT COUNT(*) FROM MRPTA WHERE TA004 = 'F01'").AsInteger());
  for (int i = 0; i < packet[2].ElementCount(); ++i) {
    EXPECT_EQ(packet[2][i][ta004].AsString(), "F01");
    if (i) {
      // Strictly greater, so two rows with the same TA002 would fail as well as a wrong order.
      EXPECT_GT(packet[2][i - 1][ta002].AsString(), packet[2][i][ta002].AsString());
    }
  }
}

TEST_F(ProviderTest, LineConditionWithDatabasePrefixSelectsItemsByTheirLines) {
  auto server = Connected();
  // The form of the query window's line conditions: a count over the line table named with
  // the database prefix.
  Query(
      *server,
      "MRPTA.TA001 like 'M%' and  ( select count(*) FROM ORMDEMO..MRPTB MRPTB where  "
      "(MRPTA.TA001=MRPTB.TB001) and  (MRPTA.TA002=MRPTB.TB002) and  ( (MRPTB.TB022 > 0) ) ) > 0 ",
      "TA001 asc,TA002 asc");
  Variant packet = Fetch(*server, -1, midas::kReset);
  auto db = OpenDatabase();
  // DISTINCT counts an item once however many of its lines match, as the condition does: three
  // matching lines still select one item.
  int expected =
      QueryValue(*db, "SELECT COUNT(DISTINCT TB002) FROM MRPTB WHERE TB022 > 0").AsInteger();
  // Without a match in the test data, an empty answer would satisfy the comparison below.
  EXPECT_GT(expected, 0);
  EXPECT_EQ(packet[2].ElementCount(), expected);
}

TEST_F(ProviderTest, RefreshConditionWithPaddedKeysStartsAtTheCurrentItem) {
  auto server = Connected();
  // The refresh of the master-detail form on a server of dialect 1: the keys padded to their
  // sizes and joined, compared with the current item's padded keys.
  Query(*server,
        "RPAD(MRPTA.TA001,10,' ')||RPAD(MRPTA.TA002,20,' ')>='M250101   MAT00005            ' ",
        "TA001,TA002");
  Variant packet = Fetch(*server, -1, midas::kReset | midas::kGetMetadata);
  // Padding to 10 and 20 characters keeps the second key at the same offset whatever the length of
  // the first. MAT00001 to MAT00004 sort before the given key, so 12 items leave 8.
  ASSERT_EQ(packet[2].ElementCount(), options.items - 4);
  EXPECT_EQ(packet[2][0][FieldIndex(packet[1], "TA002")].AsString(), "MAT00005");
}

TEST_F(ProviderTest, RefusedSqlTextGivesAClearErrorAndChangesNothing) {
  auto server = Connected();
  struct Case {
    const char* condition;
    const char* order;
    const char* why;
  };
  // Two kinds of failure are told apart by their text: SQL that is refused and SQL that does not
  // run as one statement.
  const char* refused = "refused";
  const char* invalid = "cannot be run";
  const Case cases[] = {
      {"1=1; DELETE FROM MRPTA", "", invalid},
      {"", "TA001; DROP TABLE MRPTA", refused},
      {"TA011 IN (SELECT MA001 FROM KeltMA)", "", refused},
      {"(SELECT COUNT(*) FROM sqlite_master) > 0", "", refused},
      {"(SELECT COUNT(*) FROM pragma_table_info('MRPTA')) > 0", "", refused},
      {"load_extension('libevil') IS NULL", "", refused},
      {"1=1) ; ATTACH DATABASE '/tmp/x.db' AS x; SELECT (1", "", refused},
  };
  auto db = OpenDatabase();
  int before = QueryValue(*db, "SELECT COUNT(*) FROM MRPTA").AsInteger();
  for (const Case& c : cases) {
    // Stands outside the try block, so the expected error has to come from Fetch, when the text is
    // put to use.
    Query(*server, c.condition, c.order);
    try {
      Fetch(*server, -1, midas::kReset);
      ADD_FAILURE() << "accepted: " << c.condition << c.order;
    } catch (const core::EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(QueryValue(*db, "SELECT COUNT(*) FROM MRPTA").AsInteger(), before);
  // The same session must go on working after the refusals: with an empty condition it returns
  // every row again.
  Query(*server, "", "");
  int recs = 0;
  Fetch(*server, -1, midas::kReset, &recs);
  EXPECT_EQ(recs, before);
}

TEST_F(ProviderTest, TopRowLimitsTheRowsOfTheNextQuery) {
  auto server = Connected();
  // The limit holds although Fetch asks for all rows with -1.
  server->Call("SetTopRow", {3});
  int recs = 0;
  Fetch(*server, -1, midas::kReset, &recs);
  EXPECT_EQ(recs, 3);
}

}  // namespace
}  // namespace appserver::testing
