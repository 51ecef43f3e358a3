// SQL from clients: table prefixes resolved, and the read guard that lets such a text read
// only the tables it may read.
#include <gtest/gtest.h>

#include "services/appserver/ClientSql.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace appserver {
namespace {

using testing::ScratchDatabase;

// The rows pin where the prefix rule stops. The database name matches in either case but only as a
// whole word, so ormdemo.. goes while XORMDEMO.. and OTHERDB.. stay. A doubled quote does not end
// a literal: in 'it''s $$' the $$ is still quoted text and is kept.
TEST(ClientSqlTest, DatabasePrefixesAndPlaceholdersAreTakenOutOutsideQuotes) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"SELECT MQ002 FROM $$ADMMQ AS ADMMQ LEFT JOIN $$ADMMR AS ADMMR ON (MQ001=MR001)",
       "SELECT MQ002 FROM ADMMQ AS ADMMQ LEFT JOIN ADMMR AS ADMMR ON (MQ001=MR001)"},
      {"select count(*) FROM ORMDEMO..MRPTB MRPTB where x",
       "select count(*) FROM MRPTB MRPTB where x"},
      {"FROM ormdemo..MRPTB", "FROM MRPTB"},
      {"WHERE a = 'ORMDEMO..MRPTB' AND b = '$$' AND c = 'it''s $$'",
       "WHERE a = 'ORMDEMO..MRPTB' AND b = '$$' AND c = 'it''s $$'"},
      {"FROM OTHERDB..MRPTB", "FROM OTHERDB..MRPTB"},
      {"FROM XORMDEMO..MRPTB", "FROM XORMDEMO..MRPTB"},
      {"-- $$ stays in a comment\nFROM $$T", "-- $$ stays in a comment\nFROM T"},
      {"/* ORMDEMO.. */ \"$$name\"", "/* ORMDEMO.. */ \"$$name\""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveTablePrefixes(c.in, "ORMDEMO"), c.out) << c.in;
}

class ReadGuardTest : public ::testing::Test {
 protected:
  // SECRET holds a row so that a query slipping past the guard would have something to return. T
  // holds exactly one row, the count that later tests compare with to show nothing was written.
  // Only T is put on the guard's list.
  void SetUp() override {
    db->ExecuteScript(
        "CREATE TABLE T (a TEXT, b DOUBLE PRECISION); CREATE TABLE SECRET (p TEXT);"
        "INSERT INTO T VALUES ('x', 1); INSERT INTO SECRET VALUES ('hidden');");
    guard.tables = {"T"};
  }
  ScratchDatabase db;
  ReadGuard guard;
};

TEST_F(ReadGuardTest, OneReadOnlyStatementOverTheGuardedTablesRuns) {
  // Each text must yield a row, not merely prepare. The second shows that t is accepted for T and
  // that a closing semicolon followed by a comment is not taken for a second statement; the third
  // reads the same table again under an alias.
  for (const char* sql : {"SELECT a, b FROM T", "SELECT COUNT(*) FROM t WHERE b > 0; -- done",
                          "SELECT a FROM T WHERE (SELECT COUNT(*) FROM T x WHERE x.a = T.a) > 0",
                          "SELECT UPPER(a) || RPAD(a, 3) FROM T ORDER BY 1"}) {
    auto stmt = db->PrepareGuarded(sql, guard);
    stmt->Bind({});
    Row row;
    EXPECT_TRUE(stmt->Next(row)) << sql;
  }
}

TEST_F(ReadGuardTest, AnythingElseIsRefusedBeforeItRuns) {
  // Two harmless reads in one text are refused as well, because the guard takes a single
  // statement, and a text of blanks is refused because it holds none.
  const char* refused[] = {
      "INSERT INTO T VALUES ('y', 2)",
      "UPDATE T SET a = 'z'",
      "DELETE FROM T",
      "DROP TABLE T",
      "CREATE TABLE U (x)",
      "ALTER TABLE T ADD COLUMN c",
      "PRAGMA writable_schema = 1",
      "SELECT * FROM pragma_table_info('T')",
      "ATTACH DATABASE '/tmp/guard-test.db' AS other",
      "SELECT p FROM SECRET",
      "SELECT a FROM T UNION SELECT p FROM SECRET",
      "SELECT name FROM sqlite_master",
      "SELECT a FROM T; DELETE FROM T",
      "SELECT a FROM T; SELECT a FROM T",
      "SELECT load_extension('evil')",
      "VACUUM",
      "BEGIN",
      "   ",
  };
  for (const char* sql : refused) {
    try {
      // Neither Bind nor Next is called here: the refusal has to come from preparing the text.
      db->PrepareGuarded(sql, guard);
      ADD_FAILURE() << "accepted: " << sql;
    } catch (const DbError& e) {
      // The kind matters. A plain syntax or missing-table error would also throw, but would not
      // show that the guard made the decision.
      EXPECT_EQ(e.Kind(), DbErrorKind::Refused) << sql << ": " << e.what();
    }
  }
  // Still the one row from SetUp, so neither the INSERT nor any DELETE took effect.
  EXPECT_EQ(QueryValue(*db, "SELECT COUNT(*) FROM T").AsInteger(), 1);
  EXPECT_FALSE(db->TableExists("U"));
}

// Texts that one engine refuses and the other cannot even parse: none of them may run.
TEST_F(ReadGuardTest, SystemTablesSettingsFilesAndLocksAreOutOfReach) {
  const char* never[] = {
      "SELECT rolname FROM pg_authid",
      "SELECT relname FROM pg_class",
      "SELECT table_name FROM information_schema.tables",
      "SELECT current_setting('data_directory')",
      "SELECT set_config('search_path', 'x', false)",
      "SELECT pg_read_file('/etc/passwd')",
      "SELECT lo_import('/etc/passwd')",
      "SELECT pg_sleep(10)",
      "COPY T TO '/tmp/guard-test.txt'",
      "SELECT a FROM T FOR UPDATE",
      "WITH d AS (DELETE FROM T RETURNING a) SELECT a FROM d",
      "SELECT a FROM T WHERE a IN (SELECT p FROM SECRET)",
      "SET ROLE postgres",
      "SHOW ALL",
  };
  for (const char* sql : never) {
    // The error may come from preparing, binding or fetching the first row, since engines notice
    // such texts at different steps. Only getting past Next counts as having run.
    try {
      auto stmt = db->PrepareGuarded(sql, guard);
      stmt->Bind({});
      Row row;
      stmt->Next(row);
      ADD_FAILURE() << "ran: " << sql;
    } catch (const DbError& e) {
      // Any kind of error will do except Busy, which speaks of contention and not of a text that
      // was turned down.
      EXPECT_NE(e.Kind(), DbErrorKind::Busy) << sql << ": " << e.what();
    }
  }
  EXPECT_EQ(QueryValue(*db, "SELECT COUNT(*) FROM T").AsInteger(), 1);
}

TEST_F(ReadGuardTest, TrustedStatementsAreNotGuarded) {
  // Execute takes no guard, so the table outside the list can be written; it returns the number of
  // rows changed.
  EXPECT_EQ(db->Execute("INSERT INTO SECRET VALUES ('more')"), 1);
  EXPECT_EQ(QueryValue(*db, "SELECT COUNT(*) FROM SECRET").AsInteger(), 2);
}

TEST(RpadTest, PadsAndCutsToCp936Bytes) {
  ScratchDatabase db;
  struct Case {
    const char* sql;
    const char* expected;
  };
  // Lengths count CP936 bytes, two for each Chinese character. 中文 is 4 bytes, so a length of 5
  // adds one fill character; a length of 3 keeps 中, has no room for half of 文, and fills the last
  // byte with a space. Without a third argument the fill is a space.
  const Case cases[] = {
      {"SELECT RPAD('ab', 5, ' ') || '|'", "ab   |"},
      {"SELECT RPAD('abcdef', 3, ' ')", "abc"},
      {"SELECT RPAD('中文', 5, '*')", "中文*"},
      {"SELECT RPAD('中文', 3, ' ')", "中 "},
      {"SELECT RPAD('a', 3)", "a  "},
  };
  for (const Case& c : cases) EXPECT_EQ(QueryValue(*db, c.sql).AsString(), c.expected) << c.sql;
  EXPECT_TRUE(QueryValue(*db, "SELECT RPAD(NULL, 3, ' ')").IsNull());
}

}  // namespace
}  // namespace appserver
