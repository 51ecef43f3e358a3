// The work manager and its service objects driven through the calls the brokers make, against
// a demo installation's application server.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/Exceptions.h"
#include "tests/services/workcenter/WorkCenterFixture.h"

namespace workcenter::testing {
namespace {

using core::Arg;
using core::VarArrayOf;
using core::Variant;

TEST_F(WorkCenterTest, MessagesComeByCodeAndAnUnknownCodeIsNamed) {
  // The text comes with its %s still in place; filling it is left to the caller.
  EXPECT_EQ(manager->Call("GetMessage", {"E", "000001"}).AsString(), "[%s]输入的资料不存在!");
  EXPECT_EQ(manager->Call("GetMessage", {"I", "200007"}).AsString(), "单据已送签核!");
  std::string unknown = manager->Call("GetMessage", {"E", "999999"}).AsString();
  EXPECT_NE(unknown.find("E/999999"), std::string::npos) << unknown;
  // Before anyone signed in the text still names the message.
  WorkManager idle(settings);
  // This manager was never told to connect, so it has no message table to read and must build the
  // text from the severity and the code.
  EXPECT_NE(idle.Call("GetMessage", {"W", "000004"}).AsString().find("W/000004"),
            std::string::npos);
}

TEST_F(WorkCenterTest, ConnectSignsInTheConfiguredUserAndRefusesAnUnknownOne) {
  // The fixture has already called Connect without arguments, which takes user, company and
  // database from the settings read from the client profile.
  ASSERT_TRUE(ActiveSession());
  EXPECT_EQ(ActiveSession()->Context().user, "planner");
  EXPECT_EQ(ActiveSession()->Context().database, options.database);
  WorkManager other(settings);
  // An array of user, company and database overrides the configured sign-in, and a refused user
  // surfaces as an OLE exception, not as a return value.
  EXPECT_THROW(other.Call("Connect", {VarArrayOf({"nobody", options.company, options.database})}),
               core::EOleException);
  other.Call("Connect", {VarArrayOf({"buyer", options.company, options.database})});
  // The sign-in went through the second manager, yet ActiveSession now reports its user: the
  // active session is shared by the process, not kept by each manager.
  EXPECT_EQ(ActiveSession()->Context().user, "buyer");
}

TEST_F(WorkCenterTest, ProductIdIsTheConfiguredEdition) {
  EXPECT_EQ(manager->Get("ProductID").AsInteger(), 3);
  manager->Put("ProductID", 5);
  EXPECT_EQ(manager->Get("ProductID").AsInteger(), 5);
  auto validator = Service("Com_Validator");
  // The validator is fetched after the manager's edition was changed to 5, so it shows 5 and not
  // the configured 3. From its own first Put on, it answers with the value written to it.
  EXPECT_EQ(validator->Get("ProductID").AsInteger(), 5);  // the manager's edition at first
  validator->Put("ProductID", 1);
  EXPECT_EQ(validator->Get("ProductID").AsInteger(), 1);
  validator->Put("ProductID", 5);
  EXPECT_EQ(validator->Get("ProductID").AsInteger(), 5);
}

TEST_F(WorkCenterTest, SystemValuesComeAsNameValuePairsOfTheCompany) {
  Variant company = options.company;
  Variant values = Service("Com_VarManager")->Call("GetSysInfo", {Arg::ByRef(company)});
  // The first dimension selects name (0) or value (1) and the second runs over the pairs, so pair
  // i is At(0, i) and At(1, i). LowBound and HighBound count dimensions from 1, hence the 2 in the
  // loop.
  ASSERT_EQ(values.DimCount(), 2);
  std::map<std::string, std::string> byName;
  for (int i = values.LowBound(2); i <= values.HighBound(2); ++i)
    byName[values.At(0, i).AsString()] = values.At(1, i).AsString();
  // A name that did not come reads as an empty string from the map, so it fails here as a plain
  // mismatch.
  EXPECT_EQ(byName["SYS001"], "1");
  EXPECT_EQ(byName["SYS002"], "/");
  EXPECT_EQ(byName["Kelt002"], "演示电子有限公司");
}

// The validator as the brokers call it: (Table, Kind, var DataBase, var Params, var Result).
class ValidatorTest : public WorkCenterTest {
 protected:
  // Database, keys and row are passed by reference and so must be variables. The boolean says
  // whether a row was found; the row itself comes back through the last argument.
  bool Check(const std::string& table, const std::string& kind, Variant keys, Variant& row) {
    Variant database = options.database;
    return Service("Com_Validator")
        ->Call("CheckValue", {table, kind, Arg::ByRef(database), Arg::ByRef(keys), Arg::ByRef(row)})
        .AsBoolean();
  }
};

TEST_F(ValidatorTest, CodeCheckFindsTheRowOrNothing) {
  auto db = OpenDatabase();
  Variant row;
  // The expected name is read from the database through the test's own connection, so the check
  // does not depend on what the demo generator chose for S001.
  ASSERT_TRUE(Check("PURMA", "01", VarArrayOf({"S001"}), row));
  EXPECT_EQ(row[0].AsString(),
            appserver::QueryValue(*db, "SELECT MA002 FROM PURMA WHERE MA001 = 'S001'").AsString());
  // A failed check must clear the caller's row; a value left over from an earlier call would
  // otherwise look like a hit.
  Variant missing = "untouched";
  EXPECT_FALSE(Check("PURMA", "01", VarArrayOf({"S999"}), missing));
  EXPECT_TRUE(missing.IsEmpty());
  // A table the validator does not know counts as not found and raises nothing.
  EXPECT_FALSE(Check("NOTABLE", "01", VarArrayOf({"S001"}), missing));
}

TEST_F(ValidatorTest, ProgramRowNamesThePrintProgramAndItemsHaveADocument) {
  Variant row;
  ASSERT_TRUE(Check("ADMMB", "06", VarArrayOf({"ORMANDX06", options.database}), row));
  ASSERT_EQ(row.ElementCount(), 7);
  EXPECT_EQ(row[0].AsString(), "MRP计划维护");
  // The second element names the print program, here the program's own code with an R added. The
  // next check looks that code up in the same way, which proves that it is a registered program
  // too.
  EXPECT_EQ(row[1].AsString(), "ORMANDX06R");
  Variant print;
  EXPECT_TRUE(Check("ADMMB", "06", VarArrayOf({"ORMANDX06R", options.database}), print));
  Variant document;
  ASSERT_TRUE(Check("INVMB", "12", VarArrayOf({"MAT00001"}), document));
  EXPECT_EQ(document[0].AsString(), "MAT00001");
  EXPECT_EQ(document[1].AsString(), "0001");
}

TEST_F(ValidatorTest, QueryDataAndNextNumberAnswerOrSayUnknown) {
  // Unlike CheckValue, which hands back one flat row, QueryData answers an array of rows, so a
  // field takes two indexes.
  auto query = [&](const char* code, Variant& rows) {
    Variant database = options.database, keys = VarArrayOf({code});
    return Service("Com_Validator")
        ->Call("QueryData",
               {"PURMA", "01", Arg::ByRef(database), Arg::ByRef(keys), Arg::ByRef(rows)})
        .AsBoolean();
  };
  Variant rows;
  ASSERT_TRUE(query("S002", rows));
  EXPECT_EQ(rows.ElementCount(), 1);
  // The supplier code stands at position 16 of the row, so callers that index by position depend
  // on the column order of this query.
  EXPECT_EQ(rows[0][16].AsString(), "S002");
  EXPECT_FALSE(query("S999", rows));
  Variant database = options.database;
  // The two fields match the two parts of the key: the first part is given and the second is left
  // empty for the number being asked for.
  Variant table = "NOTABLE", fields = "TA001,TA002", key = VarArrayOf({"M250101", ""}), date = "",
          program = "ORMANDX06", number;
  EXPECT_FALSE(Service("Com_Validator")
                   ->Call("QueryMaxSeq",
                          {Arg::ByRef(table), Arg::ByRef(fields), Arg::ByRef(key), Arg::ByRef(date),
                           Arg::ByRef(program), Arg::ByRef(database), Arg::ByRef(number)})
                   .AsBoolean());
  // An unknown table is reported twice, by the false result and by this literal text in the
  // output, whose odd spelling has to stay as it is for the comparison to hold.
  EXPECT_EQ(number.AsString(), "unKnow");
  // Only the table differs from the call above, so the change from false to true rests on the
  // table alone.
  table = "MRPTA";
  EXPECT_TRUE(Service("Com_Validator")
                  ->Call("QueryMaxSeq",
                         {Arg::ByRef(table), Arg::ByRef(fields), Arg::ByRef(key), Arg::ByRef(date),
                          Arg::ByRef(program), Arg::ByRef(database), Arg::ByRef(number)})
                  .AsBoolean());
  EXPECT_FALSE(number.AsString().empty());
}

// Named server functions as the brokers call them: (var Name, var Params, [company, db]).
class CounterTest : public WorkCenterTest {
 protected:
  // Name and parameters go by reference and the company context by value. The result is returned
  // as a bare Variant because its type depends on the function: a number for a price, a text for a
  // date, an array for rows.
  Variant Counter(const std::string& name, Variant params) {
    Variant n = name, context = VarArrayOf({options.company, options.database});
    return Service("Com_Counter")->Call("GETCOUNTER", {Arg::ByRef(n), Arg::ByRef(params), context});
  }
};

TEST_F(CounterTest, PurchasePriceComesFromTheSuppliersPriceListsAndBreaks) {
  auto db = OpenDatabase();
  // A price list of the demo with a quantity break.
  std::vector<appserver::Row> lists = appserver::QueryRows(
      *db,
      "SELECT MB001, MB002, MB003, MB004, MB009, MB005, MB006 FROM PURMB WHERE MB008 = '' AND "
      "MB009 > 0 ORDER BY MB001, MB002, MB009 LIMIT 1");
  ASSERT_EQ(lists.size(), 1u);
  // The indexes follow the SELECT list, not the column numbers: 4 is the break quantity MB009, 5
  // the price MB005 and 6 the tax MB006.
  std::string supplier = lists[0][0].AsString(), item = lists[0][1].AsString(),
              currency = lists[0][2].AsString(), unit = lists[0][3].AsString(),
              tax = lists[0][6].AsString();
  double breakAt = lists[0][4].AsDouble(), breakPrice = lists[0][5].AsDouble();
  // The base price is the row with the same supplier, item, currency and unit whose break quantity
  // is 0.
  double basePrice = appserver::QueryValue(*db,
                                           "SELECT MB005 FROM PURMB WHERE MB001 = ?1 AND MB002 = "
                                           "?2 AND MB003 = ?3 AND MB004 = ?4 AND MB009 = 0 AND "
                                           "MB008 = ''",
                                           {supplier, item, currency, unit})
                         .AsDouble();
  // The parameter order differs from the key order of the table: here the unit comes before the
  // currency. The default date lies after the end of 2023, so the open-ended list applies unless a
  // test passes an older date.
  auto price = [&](double quantity, const char* date = "20250301") {
    return Counter("PurUnitPrice",
                   VarArrayOf({supplier, item, unit, currency, tax, date, quantity}))
        .AsDouble();
  };
  // Prices come rounded to the currency's decimals.
  EXPECT_NEAR(price(1), basePrice, 0.005);
  // The break applies from exactly its own quantity on. The tolerance of 0.005 allows for a price
  // rounded to two decimals.
  EXPECT_NEAR(price(breakAt), breakPrice, 0.005);
  EXPECT_LT(price(breakAt), price(1));
  // The list that ran out at the end of 2023 gives the older price.
  EXPECT_GT(price(1, "20230601"), price(1));
  // A supplier without a price list gives a price of zero and raises nothing.
  EXPECT_DOUBLE_EQ(
      Counter("PurUnitPrice", VarArrayOf({"S999", item, unit, currency, tax, "20250301", 1}))
          .AsDouble(),
      0.0);
}

TEST_F(CounterTest, CalendarKnowsTheFactoryHolidaysOfTheComingYears) {
  // The day count is signed: negative steps go back and positive ones forward, and days off are
  // passed over without being counted.
  auto day = [&](const char* date, int days) {
    return Counter("Calendar", VarArrayOf({"1", date, days, "F01"})).AsString();
  };
  EXPECT_EQ(day("20250106", -1), "20250103");  // Monday back to Friday
  // The week of 1 October is a holiday of the calendar, also two years ahead.
  EXPECT_EQ(day("20270930", 1), "20271008");
  // The year is taken from today's date, so the check moves along with the clock: a run in 2025
  // looks for a calendar row for 20271231.
  std::string next = std::to_string(core::DecodeDate(core::Date()).year + 2);
  auto db = OpenDatabase();
  EXPECT_EQ(appserver::QueryValue(*db, "SELECT MY003 FROM CMSMY WHERE MY001 = 'F01' AND MY002 = ?1",
                                  {next + "1231"})
                .IsEmpty(),
            false);
}

TEST_F(CounterTest, SimpleSqlReadsTheLinkRulesOfAProgram) {
  // The column names are given twice, in the SQL and as a comma list, and both must keep the same
  // order. Rows are read by position, so [4] is MR006 and [5] is MR007.
  Variant rows = Counter(
      "SimpleSql",
      VarArrayOf({"SELECT MR002, MR003, MR004, MR005, MR006, MR007, MR008, MR009, MR010, MR011 "
                  "FROM $$ADMMR WHERE MR001 = 'ORMANDX06' AND (MR004 = 'TB025' OR MR005 = "
                  "'TB025') ORDER BY MR011",
                  "MR002,MR003,MR004,MR005,MR006,MR007,MR008,MR009,MR010,MR011", options.database,
                  "N"}));
  ASSERT_EQ(rows.ElementCount(), 1);
  EXPECT_EQ(rows[0][4].AsString(), "PURI01");
  EXPECT_EQ(rows[0][5].AsString(), "MA001");
}

// ExecWork as the brokers call it: (var [user, company, program, handle], var Args,
// var Options, var 2, var Out).
TEST_F(WorkCenterTest, ExecWorkRunsAKnownProgramThroughTheHostShell) {
  // ExecWork takes five arguments by reference, so each needs a variable, even the constant 2. Out
  // is handed in by the caller and kept between calls, which lets the test see whether an old
  // value is cleared.
  auto exec = [&](const std::string& program, Variant& out) {
    Variant info = VarArrayOf({"planner", options.company, program, 0}), args = "MB001 = 'X'",
            opts = VarArrayOf({0, 0, Variant()}), kind = 2;
    return manager
        ->Call("ExecWork", {Arg::ByRef(info), Arg::ByRef(args), Arg::ByRef(opts), Arg::ByRef(kind),
                            Arg::ByRef(out)})
        .AsInteger();
  };
  Variant out = "stale";
  // The unknown program is refused with its own code, and the stale output is emptied as well.
  EXPECT_EQ(exec("NOSUCH", out), kProgramUnknown);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(exec("INVI02", out), kProgramNotLoaded);  // no host shell installed a runner
  {
    // Removing the row takes the program away from the planner's group; the block closes the
    // connection before the next call.
    auto db = OpenDatabase();
    db->Execute("DELETE FROM KeltMR WHERE MR002 = 'PURI01' AND MR001 = 'PLN'");
  }
  // No runner is installed yet, but the answer is the missing right and not kProgramNotLoaded, so
  // rights are checked before the runner is looked for.
  EXPECT_EQ(exec("PURI01", out), kProgramNoRight);  // the planner's group may not run it
  ProgramRequest seen;
  // The runner copies the request out, so it can be examined after the call, and its return value
  // becomes the result of ExecWork.
  manager->SetProgramRunner([&](const ProgramRequest& request, Variant& result) {
    seen = request;
    result = VarArrayOf({"started"});
    return 0;
  });
  // The program code is accepted in lower case and reaches the runner in upper case.
  EXPECT_EQ(exec("invi02", out), 0);
  EXPECT_EQ(seen.program, "INVI02");
  // The info array carries no database, so this value must come from the sign-in.
  EXPECT_EQ(seen.signIn.database, options.database);
  EXPECT_EQ(seen.args.AsString(), "MB001 = 'X'");
  EXPECT_EQ(out[0].AsString(), "started");
  // The body only throws, so the return type has to be written out; it would otherwise be deduced
  // as void and not fit the runner's type.
  manager->SetProgramRunner([](const ProgramRequest&, Variant&) -> int {
    throw core::EOleException("the library would not load");
  });
  // An exception from the runner must not escape to the broker; it comes back as a result code.
  EXPECT_EQ(exec("INVI02", out), kProgramUnexpected);
}

TEST_F(WorkCenterTest, HelpSaysSoWhenNoneIsInstalled) {
  // The answer is queued first because CallHelp shows its message before it returns false.
  dialogs.AnswerMessage(vcl::mrOk);
  EXPECT_FALSE(manager->Call("CallHelp", {VarArrayOf({"ORM", "8106000"})}).AsBoolean());
  ASSERT_EQ(dialogs.MessageTexts().size(), 1u);
  EXPECT_NE(dialogs.MessageTexts()[0].find("ORM"), std::string::npos);
  // An installed topic opens with the desktop's opener.
  std::filesystem::create_directories(files.clientFolder + "/Help/ORM");
  // The temporary stream closes at the end of the statement, so the topic is complete on disk
  // before it is asked for.
  std::ofstream(files.clientFolder + "/Help/ORM/8106000.html") << "<html></html>";
  // The variable replaces the desktop's opener with a command that just succeeds, so no browser
  // starts. It is removed again after the call because the environment is shared by all tests of
  // the process.
  setenv("ORM_SHELL_OPEN", "/bin/true", 1);
  EXPECT_TRUE(manager->Call("CallHelp", {VarArrayOf({"ORM", "8106000"})}).AsBoolean());
  unsetenv("ORM_SHELL_OPEN");
  // Still one message in total: opening the topic added none.
  EXPECT_EQ(dialogs.MessageTexts().size(), 1u);
}

}  // namespace
}  // namespace workcenter::testing
