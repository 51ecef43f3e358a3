// The services a work manager asks of the server: messages, system values, the validator,
// lookup rows and the named server functions.
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "services/appserver/SystemData.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace appserver::testing {
namespace {

using core::Arg;
using core::VarArrayOf;
using core::Variant;

// Calls the named services of one connected server object and checks the answers against fixed
// values or the tables behind them. SetUp opens two ways into the same database: server, which
// runs the services, and db, a direct connection that inserts test rows and reads expected values,
// so what a test writes through db is there for its next service call. Check, Counter and
// NextNumber wrap the argument lists of CheckValue, GetCounter and QueryMaxSeq. Services report
// failure in different ways, by false, by a result code or by an exception, and the tests pin down
// which.
class ServerFunctionsTest : public AppServerTest {
 protected:
  // The base SetUp has to run first, because the server and the direct connection both use what it
  // prepares.
  void SetUp() override {
    AppServerTest::SetUp();
    server = Connected();
    db = OpenDatabase();
  }
  // Returns whether a row was found and leaves its columns in the caller's row. keys is taken by
  // value, so the reference handed to the server points to a copy and the caller's array stays as
  // it was.
  bool Check(const std::string& table, const std::string& kind, Variant keys, Variant& row) {
    Variant database = options.database;
    return server
        ->Call("CheckValue", {table, kind, Arg::ByRef(database), Arg::ByRef(keys), Arg::ByRef(row)})
        .AsBoolean();
  }
  // Passes name and parameters by reference and the company and database by value. The answer may
  // be a number, a text or an array depending on the function, so each caller converts it.
  Variant Counter(const std::string& name, Variant params) {
    Variant n = name, context = VarArrayOf({options.company, options.database});
    return server->Call("GetCounter", {Arg::ByRef(n), Arg::ByRef(params), context});
  }
  // The document number QueryMaxSeq hands out, or "refused".
  std::string NextNumber(AppServerObject& on, const std::string& table, const std::string& fields,
                         Variant keys, const std::string& date) {
    // All seven arguments go by reference, so each one gets its own variable.
    Variant t = table, f = fields, d = date, program = "ORMANDX06", database = options.database,
            result;
    bool ok =
        on.Call("QueryMaxSeq", {Arg::ByRef(t), Arg::ByRef(f), Arg::ByRef(keys), Arg::ByRef(d),
                                Arg::ByRef(program), Arg::ByRef(database), Arg::ByRef(result)})
            .AsBoolean();
    // Folds a false answer into the text so that tests can compare one string; exceptions still
    // pass through.
    return ok ? result.AsString() : std::string("refused");
  }
  // Reads through the direct connection, so expected values do not come from the service being
  // tested.
  Variant Value(const std::string& sql, const std::vector<Variant>& params = {}) {
    return QueryValue(*db, sql, params);
  }
  std::shared_ptr<AppServerObject> server;
  std::unique_ptr<Database> db;
};

TEST_F(ServerFunctionsTest, EveryMessageOfThePlanScreensHasAText) {
  // Compares the server with the built-in table entry by entry, which cannot notice an entry
  // missing from that table; the fixed list below does.
  for (const MessageText& m : BuiltInMessages()) {
    std::string text = server->Call("GetMessage", {m.severity, m.code}).AsString();
    EXPECT_EQ(text, m.text) << m.severity << m.code;
    EXPECT_FALSE(text.empty());
  }
  struct Ref {
    const char* severity;
    const char* code;
  };
  // Messages the plan screens and the framework under them show.
  for (Ref r : {Ref{"E", "000001"}, Ref{"W", "000004"}, Ref{"W", "100009"}, Ref{"E", "100099"},
                Ref{"E", "100026"}, Ref{"E", "100359"}, Ref{"W", "100079"}, Ref{"E", "100012"},
                Ref{"E", "000002"}, Ref{"E", "000003"}, Ref{"E", "000008"}, Ref{"C", "000005"},
                Ref{"I", "200007"}, Ref{"E", "200128"}, Ref{"E", "200129"}, Ref{"E", "1000063"}})
    EXPECT_EQ(server->Call("GetMessage", {r.severity, r.code}).AsString().find("未定义"),
              std::string::npos)
        << r.severity << r.code;
  // An unknown code gives a text instead of an error. It starts with the words that the loop above
  // searches for to find missing messages.
  EXPECT_EQ(server->Call("GetMessage", {"E", "999999"}).AsString(), "未定义的消息 E/999999");
}

TEST_F(ServerFunctionsTest, PhrasesOfTheUserComeInTheirOrder) {
  Variant phrases = server->Call("GetPhrases", {"planner"});
  ASSERT_EQ(phrases.ElementCount(), 5);
  EXPECT_EQ(phrases[0].AsString(), "请供应商尽快交货");
  EXPECT_EQ(phrases[4].AsString(), "样品确认后再下单");
  // An unknown user gets an empty array, not an error.
  EXPECT_EQ(server->Call("GetPhrases", {"nobody"}).ElementCount(), 0);
}

TEST_F(ServerFunctionsTest, SystemValuesOfTheCompanyComeAsNameValuePairs) {
  Variant company = options.company;
  Variant values = server->Call("GetSysInfo", {Arg::ByRef(company)});
  // The first index selects name (0) or value (1), the second one the pair.
  ASSERT_EQ(values.DimCount(), 2);
  std::map<std::string, std::string> byName;
  for (int i = values.LowBound(2); i <= values.HighBound(2); ++i)
    byName[values.At(0, i).AsString()] = values.At(1, i).AsString();
  // Builds names with three digits: 7 becomes SYS007 and 42 becomes SYS042. Counting the key
  // accepts an empty value but not a missing name.
  for (int n = 1; n <= 60; ++n)
    EXPECT_EQ(byName.count(n < 10 ? "SYS00" + std::to_string(n) : "SYS0" + std::to_string(n)), 1u)
        << n;
  EXPECT_EQ(byName["SYS001"], "1");
  EXPECT_EQ(byName["SYS002"], "/");
  EXPECT_EQ(byName["SYS003"], "RMB");
  EXPECT_EQ(byName["SYS060"], "N");
  EXPECT_EQ(byName["Kelt002"], "演示电子有限公司");
}

TEST_F(ServerFunctionsTest, CheckValueGivesTheColumnsAtThePositionsTheScreensRead) {
  Variant row;
  std::string supplier = Value("SELECT MA001 FROM PURMA ORDER BY MA001").AsString();
  ASSERT_TRUE(Check("PURMA", "01", VarArrayOf({supplier}), row));
  // Position 17 is read below, so the row needs at least 18 columns.
  ASSERT_GE(row.ElementCount(), 18);
  EXPECT_EQ(row[0].AsString(),
            Value("SELECT MA002 FROM PURMA WHERE MA001 = ?1", {supplier}).AsString());
  EXPECT_EQ(row[1].AsString(),
            Value("SELECT MA004 FROM PURMA WHERE MA001 = ?1", {supplier}).AsString());
  // Positions do not follow the column order of the table: MA005 sits at 17, after MA002 at 0 and
  // MA004 at 1. Callers read by position, so moving a column breaks them without an error.
  EXPECT_EQ(row[17].AsString(),
            Value("SELECT MA005 FROM PURMA WHERE MA001 = ?1", {supplier}).AsString());

  // Picks an item with a positive MB011, so that position 9 is compared with a real value instead
  // of an empty or zero one.
  std::string item = Value("SELECT MB001 FROM INVMB WHERE MB011 > 0 ORDER BY MB001").AsString();
  ASSERT_TRUE(Check("INVMB", "02", VarArrayOf({item}), row));
  struct Column {
    int position;
    const char* column;
  };
  for (Column c : {Column{2, "MB006"}, Column{4, "MB007"}, Column{6, "MB008"}, Column{7, "MB009"},
                   Column{8, "MB010"}, Column{9, "MB011"}, Column{13, "MB015"}})
    EXPECT_EQ(row[c.position].AsString(),
              Value(std::string("SELECT ") + c.column + " FROM INVMB WHERE MB001 = ?1", {item})
                  .AsString())
        << c.column;

  ASSERT_TRUE(Check("CMSMF", "01", VarArrayOf({"USD"}), row));
  // The values alternate between 4 and 2, so a swap of neighbouring positions shows up.
  EXPECT_EQ(row[1].AsInteger(), 4);
  EXPECT_EQ(row[2].AsInteger(), 2);
  EXPECT_EQ(row[3].AsInteger(), 4);
  EXPECT_EQ(row[4].AsInteger(), 2);

  ASSERT_TRUE(Check("ADMMB", "06", VarArrayOf({"ORMANDX06", options.database}), row));
  EXPECT_EQ(row.ElementCount(), 7);
  EXPECT_EQ(row[0].AsString(), "MRP计划维护");
}

TEST_F(ServerFunctionsTest, CheckValueFindsOnlyWhatTheKeysName) {
  std::string item = Value("SELECT MB001 FROM INVMB ORDER BY MB001").AsString();
  struct Case {
    const char* table;
    const char* kind;
    std::vector<Variant> keys;
    bool found;
  };
  // Found and missing cases differ in few keys. W01 exists under F01 but not under F02, and M001
  // is found by kind 03 but not by kind 01. An unknown table gives false, not an exception.
  const Case cases[] = {
      {"CMSMC", "02", {"F01", "W01"}, true},
      {"CMSMC", "02", {"F02", "W01"}, false},
      {"CMSMK", "03", {"M001"}, true},
      {"CMSMK", "01", {"P001", "4", "4", "4"}, true},
      {"CMSMK", "01", {"M001", "4", "4", "4"}, false},
      {"INVMD", "02", {item, "PCS", item, "PCS"}, true},
      {"INVMD", "02", {item, "KG", item, "KG"}, false},
      {"CMSMF", "01", {"EUR"}, false},
      {"NOSUCH", "01", {"x"}, false},
  };
  for (const Case& c : cases) {
    Variant row;
    EXPECT_EQ(Check(c.table, c.kind, VarArrayOf(c.keys), row), c.found) << c.table << "/" << c.kind;
  }
}

TEST_F(ServerFunctionsTest, ApprovedModelIsFoundOnlyWhileValid) {
  // The model is valid from 1 January to 30 June 2025. Of the dates asked for, 20250301 lies
  // inside and 20250701 just after the end.
  db->Execute(
      "INSERT INTO BOMMH (MH001, MH002, MH003, MH004, MH005, MH006) VALUES "
      "('MAT00001', 'S040', 'MDL-X', '20250101', '20250630', '')");
  Variant row;
  EXPECT_TRUE(Check("BOMMH", "03", VarArrayOf({"MAT00001", "S040", "20250301", "20250301"}), row));
  EXPECT_EQ(row[0].AsString(), "MDL-X");
  EXPECT_FALSE(Check("BOMMH", "03", VarArrayOf({"MAT00001", "S040", "20250701", "20250701"}), row));
  // The date is valid here, but the row belongs to another supplier, S040.
  EXPECT_FALSE(Check("BOMMH", "03", VarArrayOf({"MAT00001", "S039", "20250301", "20250301"}), row));
}

TEST_F(ServerFunctionsTest, QueryDataGivesEveryFieldAWorkflowJobSends) {
  db->Execute(
      "INSERT INTO ADMMS (MS001, MS002, MS003, MS004, MS005, MS006) VALUES "
      "('ORMANDX06', '****', '0001', 'TA001', 'MRPTA', '计划批号'), "
      "('ORMANDX06', '****', '0002', 'TB003', 'MRPTB', '间距日期')");
  Variant database = options.database, keys = VarArrayOf({"ORMANDX06", "M2501"}), rows;
  ASSERT_TRUE(server
                  ->Call("QueryData",
                         {"ADMMQ", "02", Arg::ByRef(database), Arg::ByRef(keys), Arg::ByRef(rows)})
                  .AsBoolean());
  // One row comes back for each of the two fields inserted above, with the flow in column 1, the
  // field in 3 and its table in 4.
  ASSERT_EQ(rows.ElementCount(), 2);
  EXPECT_EQ(rows[0][1].AsString(), "FLOW01");
  EXPECT_EQ(rows[0][3].AsString(), "TA001");
  EXPECT_EQ(rows[0][4].AsString(), "MRPTA");
  EXPECT_EQ(rows[1][4].AsString(), "MRPTB");
}

TEST_F(ServerFunctionsTest, NextDocumentNumberContinuesTheLargestOne) {
  db->Execute("DROP TABLE KeltCN");  // a database made before the counters: made on first use
  // The gap between 0001 and 0007 tells the largest number from the count of rows: the next one
  // for D1 is 0008, not 0003. The row of D2 must not matter.
  db->Execute(
      "INSERT INTO PURTH (TH001, TH002) VALUES ('D1', '0001'), ('D1', '0007'), ('D2', '0003')");
  auto next = [&](const std::string& table, const std::string& fields, Variant keys,
                  const std::string& date) {
    return NextNumber(*server, table, fields, keys, date);
  };
  EXPECT_EQ(next("PURTH", "TH001,TH002", VarArrayOf({"D1", ""}), ""), "0008");
  // D3 has no rows, so its numbers start at 0001. Sort words after the field names are accepted.
  EXPECT_EQ(next("PURTH", "TH001 ASC,TH002 DESC", VarArrayOf({"D3", ""}), ""), "0001");
  // 0008 was handed out above for an empty date, yet it comes again for "00": numbers reserved
  // under one date text do not count for another.
  EXPECT_EQ(next("PURTH", "TH001,TH002", VarArrayOf({"D1", ""}), "00"), "0008");
  EXPECT_EQ(next("NOSUCH", "A,B", VarArrayOf({"x", ""}), ""), "refused");
  // A field list holding more than names is refused by a false result, like the unknown table, and
  // does not raise an exception.
  EXPECT_EQ(next("PURTH", "TH001,TH002;DELETE", VarArrayOf({"x", ""}), ""), "refused");
  EXPECT_EQ(next("PURTH", "TH008", VarArrayOf({""}), ""), "refused");  // a number column
}

TEST_F(ServerFunctionsTest, ConcurrentCallersNeverGetTheSameNumber) {
  db->Execute("INSERT INTO PURTH (TH001, TH002) VALUES ('D1', '0007')");
  const int callers = 8, calls = 15;
  std::vector<std::shared_ptr<AppServerObject>> servers;
  // Every caller has its own session, opened before the threads start, so that only the numbering
  // calls compete.
  for (int c = 0; c < callers; ++c) servers.push_back(Connected());
  std::vector<std::future<std::vector<std::string>>> runs;
  for (int c = 0; c < callers; ++c)
    runs.push_back(std::async(std::launch::async, [&, c] {
      // c is captured by value because the loop changes it while the tasks run; everything else is
      // shared by reference.
      AppServerObject& on = *servers[static_cast<size_t>(c)];
      std::vector<std::string> got;
      for (int i = 0; i < calls; ++i) {
        got.push_back(NextNumber(on, "PURTH", "TH001,TH002", VarArrayOf({"D1", ""}), ""));
        // Mixes a second service that also writes rows into the same run, so the two kinds of
        // write compete as well.
        Variant name = "SendPager", context = VarArrayOf({options.company, options.database});
        Variant params = VarArrayOf({"planner", "planner", "DEMO", "ORMANDX06", "", "x"});
        got.push_back(
            "pager " +
            on.Call("GetCounter", {Arg::ByRef(name), Arg::ByRef(params), context}).AsString());
      }
      return got;
    }));
  std::set<std::string> numbers;
  for (auto& run : runs)
    for (const std::string& got : run.get()) {
      // The prefix tells pager results from document numbers in the shared list; rfind from
      // position 0 tests only the start of the text.
      if (got.rfind("pager ", 0) == 0) {
        EXPECT_EQ(got, "pager 0");
        continue;
      }
      // insert reports false in second when the number is already in the set.
      EXPECT_TRUE(numbers.insert(got).second) << got << " was handed out twice";
    }
  // Every number once, continuing the largest stored one, without gaps.
  ASSERT_EQ(numbers.size(), static_cast<size_t>(callers * calls));
  // The numbers have equal width, so text order is number order. Eight callers with 15 calls make
  // 120 numbers, and 8 + 120 - 1 = 127; 120 different ones within that range leave no gap. A
  // "refused" would sort last and fail the check of the end.
  EXPECT_EQ(*numbers.begin(), "0008");
  EXPECT_EQ(*numbers.rbegin(), "0127");
  // Each of the 120 pager calls must have stored a row under its own key.
  EXPECT_EQ(Value("SELECT COUNT(DISTINCT PG001) FROM KeltPG").AsInt64(), callers * calls);
  // The counter goes on after the reserved ones, also once a larger number is stored.
  EXPECT_EQ(NextNumber(*server, "PURTH", "TH001,TH002", VarArrayOf({"D1", ""}), ""), "0128");
  // None of the numbers handed out was stored in PURTH, and the counter still went on to 0128. A
  // stored 0500 now lies above it, so the next number follows the larger of the two.
  db->Execute("INSERT INTO PURTH (TH001, TH002) VALUES ('D1', '0500')");
  EXPECT_EQ(NextNumber(*server, "PURTH", "TH001,TH002", VarArrayOf({"D1", ""}), ""), "0501");
}

TEST_F(ServerFunctionsTest, LookupRowsStartWithTheCodeAndFollowTheStartingText) {
  // The answer holds the captions in element 0 and the rows in element 1.
  Variant answer = server->Call("LookupRows", {"PURMA", "01", "", "S00"});
  const Variant& captions = answer[0];
  const Variant& rows = answer[1];
  EXPECT_EQ(captions[0].AsString(), "供应商编号");
  ASSERT_EQ(rows.ElementCount(), 9);  // S001 ... S009
  for (int i = 0; i < rows.ElementCount(); ++i)
    EXPECT_EQ(rows[i][0].AsString().substr(0, 3), "S00");
  // The third argument narrows the rows, here to the warehouses of F02, while an empty starting
  // text leaves them all in.
  Variant warehouses = server->Call("LookupRows", {"CMSMC", "01", "F02", ""})[1];
  EXPECT_EQ(warehouses.ElementCount(), 2);
  // The starting text is compared with the name too, not only with the code: this one finds USD.
  Variant byName = server->Call("LookupRows", {"CMSMF", "01", "", "美元"})[1];
  ASSERT_EQ(byName.ElementCount(), 1);
  EXPECT_EQ(byName[0][0].AsString(), "USD");
  // An unknown table raises an exception here, whereas CheckValue answers false for it.
  EXPECT_THROW(server->Call("LookupRows", {"NOSUCH", "01", "", ""}), core::EOleException);
}

TEST_F(ServerFunctionsTest, SimpleSqlRunsOneReadOnlyStatementWithPrefixesResolved) {
  Variant rows =
      Counter("SimpleSql",
              VarArrayOf({" SELECT MQ002,MQ003,MQ004,MR003,MR004,MR005,MR007,MQ006,MQ007,MQ008  "
                          "FROM $$ADMMQ AS ADMMQ  "
                          "LEFT JOIN $$ADMMR AS ADMMR ON (MQ001=MR001 AND MQ002=MR002)  WHERE "
                          "MQ001= 'ORMANDX06' order by MQ002",
                          "MQ002,MQ003,MQ004,MR003,MR004,MR005,MR007,MQ006,MQ007,MQ008",
                          options.database, "N"}));
  ASSERT_EQ(rows.ElementCount(), 1);
  // As many columns as the list in the second parameter names.
  EXPECT_EQ(rows[0].ElementCount(), 10);
  EXPECT_EQ(rows[0][0].AsString(), "****");
  EXPECT_EQ(rows[0][2].AsString(), "FLOW01");
  // Columns come in the listed order.
  Variant reordered =
      Counter("SimpleSql", VarArrayOf({"SELECT MB001, MB002 FROM ADMMB WHERE MB001 = 'ORMANDX06'",
                                       "MB002,MB001", options.database, "N"}));
  // The statement selects MB001 first, but the list names MB002 first, and the list decides.
  EXPECT_EQ(reordered[0][0].AsString(), "MRP计划维护");
  EXPECT_EQ(reordered[0][1].AsString(), "ORMANDX06");
  // These cover a table that may not be read, a writing statement, a second statement after the
  // first, and ATTACH. The count below shows that no row was deleted.
  for (const char* refused : {"SELECT MA001 FROM KeltMA", "DELETE FROM ADMMB",
                              "SELECT 1; DROP TABLE ADMMB", "ATTACH DATABASE 'x.db' AS x"})
    EXPECT_THROW(Counter("SimpleSql", VarArrayOf({refused, "A", options.database, "N"})),
                 core::EDatabaseError)
        << refused;
  EXPECT_EQ(Value("SELECT COUNT(*) FROM ADMMB").AsInteger(), 6);
  // The attachment keys of a program: a table whose name is also a word of the language.
  db->Execute(
      "INSERT INTO ATTACH (CompanyID, Parent, KeyValues, FileName) VALUES ('DEMO', 'ORMANDX06', "
      "'M250101||MAT00001', 'a.pdf')");
  Variant keys =
      Counter("SimpleSql", VarArrayOf({"SELECT DISTINCT KeyValues FROM $$ATTACH WHERE Parent = "
                                       "'ORMANDX06' AND CompanyID = 'DEMO'",
                                       "KeyValues", options.database, "N"}));
  ASSERT_EQ(keys.ElementCount(), 1);
  EXPECT_EQ(keys[0][0].AsString(), "M250101||MAT00001");
  // The third parameter names the database, and one other than the session's own ends in an
  // exception.
  EXPECT_THROW(Counter("SimpleSql", VarArrayOf({"SELECT 1", "A", "OTHERDB", "N"})),
               core::EOleException);
}

TEST_F(ServerFunctionsTest, PurchasePriceFollowsQuantityBreaksDatesAndTaxType) {
  // Two price rows are open-ended because their end date is empty; they differ in the quantity
  // from which they apply, 0 or 100. The third is valid in 2024 only. MA006 is the supplier's tax
  // rate in percent.
  db->ExecuteScript(
      "UPDATE PURMA SET MA006 = 13 WHERE MA001 = 'S001';"
      "INSERT INTO PURMB (MB001, MB002, MB003, MB004, MB005, MB006, MB007, MB008, MB009) VALUES "
      "('S001', 'TESTITEM', 'RMB', 'PCS', 10.0, '2', '20250101', '', 0),"
      "('S001', 'TESTITEM', 'RMB', 'PCS', 9.0, '2', '20250101', '', 100),"
      "('S001', 'TESTITEM', 'RMB', 'PCS', 8.0, '2', '20240101', '20241231', 0);");
  auto price = [&](const char* tax, const char* date, double quantity) {
    return Counter("PurUnitPrice",
                   VarArrayOf({"S001", "TESTITEM", "PCS", "RMB", tax, date, quantity}))
        .AsDouble();
  };
  EXPECT_DOUBLE_EQ(price("2", "20250301", 10), 10.0);
  // The break is inclusive: exactly 100 already gets the lower price, while 10 stays at 10.0.
  EXPECT_DOUBLE_EQ(price("2", "20250301", 100), 9.0);
  EXPECT_DOUBLE_EQ(price("2", "20240601", 10), 8.0);   // the list valid on that date
  // The stored price is of type 2, so type 1 gives 10.0 * 1.13 = 11.3.
  EXPECT_DOUBLE_EQ(price("1", "20250301", 10), 11.3);  // the tax added for a tax-inclusive price
  EXPECT_DOUBLE_EQ(price("2", "20230101", 10), 0.0);   // no list valid then
  // Without a supplier the price is 0, the same answer as for a date without a valid list, and no
  // error is raised.
  EXPECT_DOUBLE_EQ(
      Counter("PurUnitPrice", VarArrayOf({"", "TESTITEM", "PCS", "RMB", "2", "20250301", 1}))
          .AsDouble(),
      0.0);
}

TEST_F(ServerFunctionsTest, CalendarCountsWorkingDaysOfTheFactory) {
  // Mode "1" counts working days of the factory and mode "0" plain days; a negative number goes
  // back.
  auto day = [&](const char* date, int days, const char* factory = "F01", const char* mode = "1") {
    return Counter("Calendar", VarArrayOf({mode, date, days, factory})).AsString();
  };
  EXPECT_EQ(day("20250106", -1), "20250103");  // Monday back to Friday
  // The starting day is not counted: 7, 8, 9 and 10 January are four days, the weekend is passed
  // over, and Monday 13 is the fifth.
  EXPECT_EQ(day("20250106", 5), "20250113");
  EXPECT_EQ(day("20250102", -1), "20241231");  // 1 January is a holiday
  EXPECT_EQ(day("20250106", 0), "20250106");
  // Changes the calendar of F02 alone, so F01 still passes over that Saturday.
  db->Execute("UPDATE CMSMY SET MY003 = 'Y' WHERE MY001 = 'F02' AND MY002 = '20250104'");
  EXPECT_EQ(day("20250106", -1, "F02"), "20250104");       // a working Saturday
  // Three plain days back from the 6th reach the 3rd, the day that one working day back gives
  // above.
  EXPECT_EQ(day("20250106", -3, "F01", "0"), "20250103");  // plain days
  // A date that is not eight digits gives an empty text instead of an exception.
  EXPECT_EQ(day("2025-1-6", -1), "");
}

TEST_F(ServerFunctionsTest, WorkflowJobIsQueuedOnceAndItsHistoryComesAsXml) {
  Variant job = VarArrayOf({"planner", options.company, "ORMANDX06", "MRPTA.TA001 = 'M250101'",
                            "TA001,C,M250101;", "FLOW01", "0", "", "0", "M250101||MAT00001",
                            "TransManagerC.Class1", "", 1, "admin", "计划"});
  // The job is one element of this array, and each call wraps the whole array once more as its
  // single parameter.
  Variant outer = VarArrayOf({options.company, "ORMANDX06", "M250101||MAT00001", "planner", job,
                              "N", "", Variant::Null(), Variant::Null(), "", "936"});
  EXPECT_EQ(Counter("INSERTSGJOB", VarArrayOf({outer})).AsInteger(), 0);
  EXPECT_EQ(Counter("INSERTSGJOB", VarArrayOf({outer})).AsInteger(), 1);  // already waiting
  // An array with only the company is too short to be a job: code 2, apart from 1 for a job that
  // is already waiting.
  EXPECT_EQ(Counter("INSERTSGJOB", VarArrayOf({VarArrayOf({options.company})})).AsInteger(), 2);
  Variant row;
  EXPECT_TRUE(Check("SGJOBQUE", "02",
                    VarArrayOf({options.company, "ORMANDX06", "M250101||MAT00001"}), row));
  std::string xml =
      Counter("GetSGApprove", VarArrayOf({"planner", "FLOW01", "MRPTA.TA001 = 'M250101'", "936"}))
          .AsString();
  // Searches for single elements, so the rest of the XML and its layout stay open.
  EXPECT_NE(xml.find("<ErrNum>0</ErrNum>"), std::string::npos);
  EXPECT_NE(xml.find("<PassNo>1</PassNo>"), std::string::npos);
  EXPECT_NE(xml.find("<RecPersonId>admin</RecPersonId>"), std::string::npos);
  // The job passes only the id admin, so the person's name has to be looked up by the server.
  EXPECT_NE(xml.find("<RecPersonName>管理员</RecPersonName>"), std::string::npos);
  EXPECT_THROW(Counter("NoSuchFunction", VarArrayOf({})), core::EOleException);
}

TEST_F(ServerFunctionsTest, AttachmentsAndStatusChangesRefuseWhatTheyCannotStore) {
  Variant key = VarArrayOf({"DEMO", "ORMANDX06", "M250101||MAT00001"});
  // The code is 0 for a stored attachment, 1 for one that is already there and 2 for a name that
  // cannot be stored.
  auto add = [&](const std::string& file) {
    return Counter("AttachAdd", VarArrayOf({"DEMO", "ORMANDX06", "M250101||MAT00001", file, ""}))
        .AsInteger();
  };
  EXPECT_EQ(add("a.pdf"), 0);
  EXPECT_EQ(add("a.pdf"), 1);
  EXPECT_EQ(add(""), 2);
  EXPECT_EQ(add(std::string(300, 'x')), 2);  // longer than the column
  // Only the first call added a row; the three that returned 1 or 2 left nothing behind.
  EXPECT_EQ(Counter("AttachList", key).ElementCount(), 1);
  // Here 1 goes with a successful removal, as the empty list below shows, unlike the 1 of
  // AttachAdd.
  EXPECT_EQ(Counter("AttachRemove", VarArrayOf({"DEMO", "ORMANDX06", "M250101||MAT00001", "a.pdf"}))
                .AsInteger(),
            1);
  EXPECT_EQ(Counter("AttachList", key).ElementCount(), 0);
  // A program without document status, and keys that name no document.
  EXPECT_EQ(
      Counter("StatusTxn", VarArrayOf({"NOPROGRAM", "DO", VarArrayOf({"A"}), 1, "", "x"}))[1][1]
          .AsString(),
      "200131");
  // The program is known this time but no document has these keys, which gives a different message
  // code. It stands in element 1 of the answer's element 1.
  EXPECT_EQ(Counter("StatusTxn",
                    VarArrayOf({"ORMANDX06", "DO", VarArrayOf({"NONE", "NONE"}), 1, "", "x"}))[1][1]
                .AsString(),
            "200133");
  // An unknown recipient is reported by the code 1; the concurrent test above gets 0 for a known
  // one.
  EXPECT_EQ(Counter("SendPager", VarArrayOf({"planner", "nobody", "DEMO", "ORMANDX06", "", "x"}))
                .AsInteger(),
            1);
}

}  // namespace
}  // namespace appserver::testing
