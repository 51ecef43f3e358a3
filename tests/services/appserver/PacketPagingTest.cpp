// Packets of provider "pvdMain" across their boundaries: every order continues after the
// last row handed out, nested rows of many masters land under their own master, and saves
// of many rows of mixed shapes.
#include <gtest/gtest.h>

#include "platform/midas/AppServer.h"
#include "services/appserver/Provider.h"
#include "services/appserver/Resolver.h"
#include "tests/services/appserver/DeltaBuilder.h"

namespace appserver::testing {
namespace {

using core::Variant;

// Compares two ways to the same list: Paged collects the items from successive packets, Expected
// reads them with one statement straight from the database.
class PacketPagingTest : public AppServerTest {
 public:
  // The items' TA002 in the order the packets of the given size bring them.
  std::vector<std::string> Paged(core::Dispatch& server, int size) {
    std::vector<std::string> seen;
    int recs = 0;
    // Only this first fetch resets and asks for metadata; the later ones pass 0 and continue where
    // the last packet ended. The column's position is therefore looked up once and kept.
    Variant packet = Fetch(server, size, midas::kReset | midas::kGetMetadata, &recs);
    int ta002 = FieldIndex(packet[1], "TA002");
    // The bound ends the loop should the server never run out. Twelve items by one take 13
    // packets, well below it.
    for (int guard = 0; guard < 100; ++guard) {
      EXPECT_EQ(packet[2].ElementCount(), recs);
      for (int r = 0; r < recs; ++r) seen.push_back(packet[2][r][ta002].AsString());
      // A packet that is not full is the last. When the size divides the number of rows, the end
      // is seen only in one more, empty packet: 12 rows by 12 come as 12 and 0.
      if (recs < size) break;
      packet = Fetch(server, size, 0, &recs);
    }
    return seen;
  }

  // The key columns are appended to the order because rows with equal values need a fixed
  // sequence, and the packets are expected to follow the same one. The LEFT JOIN keeps items that
  // have no row in the item master.
  std::vector<std::string> Expected(const std::string& order) {
    auto db = OpenDatabase();
    std::vector<std::string> keys;
    for (const Row& row :
         QueryRows(*db,
                   "SELECT MRPTA.TA002 FROM MRPTA LEFT JOIN INVMB AS INVMB1 ON INVMB1.MB001 = "
                   "MRPTA.TA002 ORDER BY " +
                       order + ", MRPTA.TA001, MRPTA.TA002"))
      keys.push_back(row[0].AsString());
    return keys;
  }
};

TEST_F(PacketPagingTest, EveryOrderContinuesAfterTheLastRowWithEqualValuesAndNulls) {
  {
    // Remarks with many equal values and some Nulls, so that packets end inside runs of them.
    auto db = OpenDatabase();
    // The Null branch is tested first, so MAT00002 gets Null although it sorts below MAT00006. Of
    // the twelve items three become Null, four 'same' and five 'other'.
    db->Execute(
        "UPDATE MRPTA SET TA006 = CASE WHEN TA002 IN ('MAT00002', 'MAT00007', "
        "'MAT00011') THEN NULL WHEN TA002 < 'MAT00006' THEN 'same' ELSE 'other' END");
  }
  struct Case {
    const char* order;     // as the client sends it
    const char* expected;  // the same order in SQL over the item table and its item master
  };
  // Besides plain columns, the list covers a column of the item master (TA002C), a position ("5"),
  // an expression whose commas do not separate terms, and a name with a database prefix.
  const Case cases[] = {
      {"TA004", "MRPTA.TA004"},
      {"TA004 desc, TA002", "MRPTA.TA004 DESC, MRPTA.TA002"},
      {"TA006", "MRPTA.TA006"},
      {"TA006 desc", "MRPTA.TA006 DESC"},
      {"TA006 NULLS LAST", "MRPTA.TA006 NULLS LAST"},
      {"TA006 desc nulls first, TA002 desc", "MRPTA.TA006 DESC NULLS FIRST, MRPTA.TA002 DESC"},
      {"TA002C desc", "INVMB1.MB002 DESC"},
      {"5", "INVMB1.MB003"},
      {"substr(MRPTA.TA002, 8, 1) DESC, TA006", "substr(MRPTA.TA002, 8, 1) DESC, MRPTA.TA006"},
      {"ORMDEMO..MRPTA.TA004, TA006 asc", "MRPTA.TA004, MRPTA.TA006"},
  };
  auto server = Connected();
  for (const Case& c : cases) {
    Query(*server, "", c.order);
    std::vector<std::string> expected = Expected(c.expected);
    // Fixes the number the packet sizes below are chosen around.
    ASSERT_EQ(expected.size(), 12u);
    // Size 1 puts a boundary after every row, 2 and 5 put some inside runs of equal values, 12
    // matches the row count exactly and 13 fits everything into one packet.
    for (int size : {1, 2, 5, 12, 13})
      EXPECT_EQ(Paged(*server, size), expected) << c.order << " by " << size;
  }
}

TEST_F(PacketPagingTest, RowsChangedBetweenPacketsNeitherRepeatNorGoMissing) {
  auto server = Connected();
  Query(*server, "", "TA002");
  int recs = 0;
  Variant first = Fetch(*server, 5, midas::kReset | midas::kGetMetadata, &recs);
  int ta002 = FieldIndex(first[1], "TA002");
  ASSERT_EQ(recs, 5);
  // The last row handed out, which is where the next packet has to continue.
  EXPECT_EQ(first[2][4][ta002].AsString(), "MAT00005");
  {
    // Another user removes an item already handed out and adds one before the last.
    auto db = OpenDatabase();
    // Both changed rows sort before MAT00005, MAT00003A falling between MAT00003 and MAT00004, so
    // what comes after that row is still MAT00006 to MAT00012.
    db->Execute("DELETE FROM MRPTA WHERE TA002 = 'MAT00002'");
    db->Execute(
        "INSERT INTO MRPTA (TA001, TA002, FLAG) SELECT TA001, 'MAT00003A', 1 FROM MRPTA "
        "WHERE TA002 = 'MAT00003'");
  }
  std::vector<std::string> rest;
  for (;;) {
    // Seven rows remain, so this loop sees packets of 5 and 2. The short one ends it.
    Variant packet = Fetch(*server, 5, 0, &recs);
    for (int r = 0; r < recs; ++r) rest.push_back(packet[2][r][ta002].AsString());
    if (recs < 5) break;
  }
  std::vector<std::string> expected;
  // Adding 100000 and dropping the first digit pads with zeros: 6 gives "100006", then "00006" and
  // MAT00006.
  for (int i = 6; i <= 12; ++i) expected.push_back("MAT" + std::to_string(100000 + i).substr(1));
  EXPECT_EQ(rest, expected);
}

TEST_F(PacketPagingTest, TopRowLimitHoldsAcrossPacketsAndAResetStartsOver) {
  auto server = Connected();
  server->Call("SetTopRow", {7});
  // The condition holds for every item whose TA004 is not Null, so it is the limit of 7 that cuts
  // the result, not the filter.
  Query(*server, "MRPTA.TA004 = 'F01' OR MRPTA.TA004 <> 'F01'", "TA002 desc");
  int recs = 0;
  std::vector<int> sizes;
  // A range-for over a braced list needs one type for all its elements, hence the int{} around the
  // flag.
  for (int options : {int{midas::kReset}, 0, 0, int{midas::kReset}}) {
    Fetch(*server, 5, options, &recs);
    sizes.push_back(recs);
  }
  // 5 and then 2 use up the 7 rows, the third fetch finds nothing left, and the reset begins again
  // with a full 5.
  EXPECT_EQ(sizes, (std::vector<int>{5, 2, 0, 5}));
}

TEST(ParseOrderTest, SplitsTermsAndReadsDirectionAndNulls) {
  struct Case {
    const char* order;
    std::vector<Provider::OrderTerm> terms;
  };
  // Expected terms are expression, descending, Nulls first. With true as second argument to
  // ParseOrder, ascending terms default to Nulls first and descending ones to Nulls last, unless
  // the text says otherwise. Commas inside parentheses or quotes do not split, COLLATE stays in
  // the expression, "description" is not taken for a direction though it begins with desc, and
  // empty terms are dropped.
  const Case cases[] = {
      {"TA001 asc,TA002 DESC", {{"TA001", false, true}, {"TA002", true, false}}},
      {" f(a, 'x,y') desc nulls first , b NULLS LAST",
       {{"f(a, 'x,y')", true, true}, {"b", false, false}}},
      {"TA002 COLLATE NOCASE", {{"TA002 COLLATE NOCASE", false, true}}},
      {"description", {{"description", false, true}}},
      {"a,,b", {{"a", false, true}, {"b", false, true}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<Provider::OrderTerm> terms = ParseOrder(c.order, true);
    // The count must agree first, since the loop reads both lists by the same index.
    ASSERT_EQ(terms.size(), c.terms.size()) << c.order;
    for (size_t i = 0; i < terms.size(); ++i) {
      EXPECT_EQ(terms[i].expression, c.terms[i].expression) << c.order;
      EXPECT_EQ(terms[i].descending, c.terms[i].descending) << c.order;
      EXPECT_EQ(terms[i].nullsFirst, c.terms[i].nullsFirst) << c.order;
    }
  }
  // Where the database puts Null last in an ascending order, the defaults turn round.
  EXPECT_FALSE(ParseOrder("a", false)[0].nullsFirst);
  // Descending reverses the default again, so Null comes first here.
  EXPECT_TRUE(ParseOrder("a desc", false)[0].nullsFirst);
}

// Enough items that the lines and splits of one packet take several statements.
class ManyMastersTest : public AppServerTest {
 protected:
  // The installation is written again after the base set-up, now with 260 items of three lines
  // each. The number has to stay above 256, which the nested row test checks for its single large
  // packet.
  void SetUp() override {
    AppServerTest::SetUp();
    options.items = 260;
    options.weeks = 3;
    files = CreateDemoInstallation(options);
  }
};

TEST_F(ManyMastersTest, NestedRowsOfEveryPacketLandUnderTheirOwnMaster) {
  auto server = Connected();
  auto db = OpenDatabase();
  // A split whose line does not exist has no place in the packet (and takes none).
  db->Execute(
      "INSERT INTO MRPXC (XC001, XC002, XC003, XC004, FLAG) SELECT TB001, TB002, "
      "'20000101', 'S001', 1 FROM MRPTB ORDER BY TB002 LIMIT 1");
  // With -1 everything comes in one packet. By 7, the 260 items take 37 full packets and a last
  // one with a single item.
  for (int size : {-1, 7}) {
    int recs = 0, lineCount = 0, splitCount = 0;
    Variant packet = Fetch(*server, size, midas::kReset | midas::kGetMetadata, &recs);
    // Copies, because packet is replaced by later fetches that do not ask for metadata. Each
    // level's description sits inside its parent's: splits in lines, lines in items.
    const Variant items = packet[1];
    const Variant lines = NestedMeta(items, "qryBody"), splits = NestedMeta(lines, "qryFoot");
    for (;;) {
      for (int i = 0; i < recs; ++i) {
        const Variant& item = packet[2][i];
        const Variant& itemLines = Value(items, item, "qryBody");
        // The exact count catches lines that went to a neighbouring item, and stops before they
        // are compared.
        ASSERT_EQ(itemLines.ElementCount(), options.weeks);
        for (int l = 0; l < itemLines.ElementCount(); ++l) {
          const Variant& line = itemLines[l];
          EXPECT_EQ(Value(lines, line, "TB002").AsString(), Value(items, item, "TA002").AsString());
          // The first line has no predecessor; each further one must have a later TB003, which
          // also excludes doubles.
          if (l) {
            EXPECT_LT(Value(lines, itemLines[l - 1], "TB003").AsString(),
                      Value(lines, line, "TB003").AsString());
          }
          const Variant& lineSplits = Value(lines, line, "qryFoot");
          // The order of the values matches the placeholders ?1 to ?3 below.
          std::vector<Variant> key = {Value(lines, line, "TB001"), Value(lines, line, "TB002"),
                                      Value(lines, line, "TB003")};
          // Asks the database for each line's own count, so splits moved from one line to another
          // are noticed even if the total is right.
          EXPECT_EQ(lineSplits.ElementCount(),
                    QueryValue(*db,
                               "SELECT COUNT(*) FROM MRPXC WHERE XC001 = ?1 AND XC002 = ?2 AND "
                               "XC003 = ?3",
                               key)
                        .AsInteger());
          for (int s = 0; s < lineSplits.ElementCount(); ++s)
            EXPECT_EQ(Value(splits, lineSplits[s], "XC003").AsString(), key[2].AsString());
          splitCount += lineSplits.ElementCount();
        }
        lineCount += itemLines.ElementCount();
      }
      // The single packet of size -1 is complete by itself. Otherwise a short packet marks the
      // end.
      if (size < 0 || recs < size) break;
      packet = Fetch(*server, size, 0, &recs);
    }
    // The checks inside the loop see only rows that arrived. The totals find those that were left
    // out.
    EXPECT_EQ(lineCount, QueryValue(*db, "SELECT COUNT(*) FROM MRPTB").AsInteger()) << size;
    // EXISTS leaves out the split without a line that was inserted above.
    EXPECT_EQ(splitCount, QueryValue(*db,
                                     "SELECT COUNT(*) FROM MRPXC WHERE EXISTS (SELECT 1 FROM MRPTB "
                                     "WHERE TB001 = XC001 AND TB002 = XC002 AND TB003 = XC003)")
                              .AsInteger())
        << size;
    if (size < 0) {
      EXPECT_GT(recs, 256) << "the lines and splits of one packet's items need several statements";
    }
  }
}

// Many lines of several items in one delta, each line changing its own set of fields (a
// statement shape of its own or one shared with others), with inserts and deletes beside.
TEST_F(ManyMastersTest, SaveOfManyRowsOfMixedShapesStoresEachRowsOwnChanges) {
  auto server = Connected("admin");
  Variant packet = Fetch(*server, 4, midas::kReset | midas::kGetMetadata);
  const Variant items = packet[1];
  const Variant lines = NestedMeta(items, "qryBody");
  // What a line should hold after the save, whether changed or not. The key parts find it again in
  // the database.
  struct Expect {
    Variant tb001, tb002, tb003;
    std::string remark;
    double quantity;
  };
  std::vector<Expect> expected;
  std::vector<Variant> itemRows;
  std::vector<Variant> deletedKey;
  // Runs on across items instead of starting anew for each. With three lines per item, item 0
  // takes shapes 0, 1, 2 and item 1 takes 3, 0, 1, so the shapes mix within the delta.
  int changed = 0;
  for (int i = 0; i < 4; ++i) {
    const Variant& item = packet[2][i];
    const Variant& itemLines = Value(items, item, "qryBody");
    std::vector<Variant> lineRows;
    for (int l = 0; l < itemLines.ElementCount(); ++l) {
      const Variant& line = itemLines[l];
      int flag = Value(lines, line, "FLAG").AsInteger();
      // Start from the stored values: a field that the line's shape does not touch must come out
      // of the save unchanged.
      std::string remark = Value(lines, line, "TB030").AsString();
      double quantity = Value(lines, line, "TB022").AsDouble();
      Changes changes = {{"FLAG", flag + 1}};
      switch (changed++ % 4) {
        case 0:
          // The chained assignment sets the expected text and the change sent to the server
          // together, so the two cannot drift apart.
          changes["TB030"] = remark = "备注 " + std::to_string(i) + "-" + std::to_string(l);
          break;
        case 1: changes["TB022"] = quantity = 100.0 + l; break;
        case 2:
          changes["TB030"] = remark = "两项 " + std::to_string(l);
          changes["TB022"] = quantity = 200.0 + l;
          break;
        default: break;  // only the change counter
      }
      // The last line of the last item is deleted instead. Its changes are dropped, and continue
      // keeps it out of the expected rows.
      if (i == 3 && l + 1 == itemLines.ElementCount()) {
        lineRows.push_back(DeletedRow(lines, line));
        deletedKey = {Value(lines, line, "TB001"), Value(lines, line, "TB002"),
                      Value(lines, line, "TB003")};
        continue;
      }
      lineRows.push_back(ModifiedRow(lines, line, changes));
      expected.push_back({Value(lines, line, "TB001"), Value(lines, line, "TB002"),
                          Value(lines, line, "TB003"), remark, quantity});
    }
    // The new line carries no TB001 or TB002; only its place among the item's nested rows tells
    // which item it belongs to.
    lineRows.push_back(InsertedRow(lines, {{"TB003", "20991231"}, {"TB022", 9.0}, {"FLAG", 1}}));
    // Items 1 and 3 send only their nested rows, their own fields being unchanged. Items 0 and 2
    // also change TA006 and FLAG.
    itemRows.push_back(i % 2 ? DetailsOnlyRow(items, item, {{"qryBody", lineRows}})
                             : ModifiedRow(items, item,
                                           {{"TA006", "复核 " + std::to_string(i)},
                                            {"FLAG", Value(items, item, "FLAG").AsInteger() + 1}},
                                           {{"qryBody", lineRows}}));
  }
  int errors = -1;
  Variant result = Apply(*server, Delta(items, itemRows), 0, &errors);
  // The errors packet may be empty, so its first message is read only when there is one.
  ASSERT_EQ(errors, 0) << (result.IsEmpty() ? "" : result[0][1].AsString());
  auto db = OpenDatabase();
  for (const Expect& e : expected) {
    // at(0) throws if the line is gone, rather than reading past an empty result.
    Row stored = QueryRows(*db,
                           "SELECT TB030, TB022 FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND "
                           "TB003 = ?3",
                           {e.tb001, e.tb002, e.tb003})
                     .at(0);
    EXPECT_EQ(core::VarToStr(stored[0]), e.remark)
        << e.tb002.AsString() << " " << e.tb003.AsString();
    EXPECT_DOUBLE_EQ(stored[1].AsDouble(), e.quantity) << e.tb003.AsString();
  }
  // One inserted line for each of the four items.
  EXPECT_EQ(QueryValue(*db, "SELECT COUNT(*) FROM MRPTB WHERE TB003 = '20991231'").AsInteger(), 4);
  EXPECT_EQ(
      QueryValue(*db, "SELECT COUNT(*) FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND TB003 = ?3",
                 deletedKey)
          .AsInteger(),
      0);
  // The two items with an even index, 0 and 2.
  EXPECT_EQ(QueryValue(*db, "SELECT COUNT(*) FROM MRPTA WHERE TA006 LIKE '复核 %'").AsInteger(), 2);

  // The same delta again: every row was changed since (by this save), so every row of it
  // comes back as a conflict and nothing more is stored.
  result = Apply(*server, Delta(items, itemRows), -1, &errors);
  // At least one for each of the four items; nested rows may add more.
  EXPECT_GE(errors, 4);
  // Slot 1 of an error row is its message and slot 2 its code. A repeated insert meets the line it
  // stored the first time, which is why a duplicate key is accepted as well.
  for (int e = 0; e < result.ElementCount(); ++e)
    EXPECT_TRUE(result[e][2].AsInteger() == kChangedByOthers ||
                result[e][2].AsInteger() == kNotApplied ||
                result[e][2].AsInteger() == kDuplicateKey)
        << result[e][1].AsString();
  // Still four: the repeated inserts added none.
  EXPECT_EQ(QueryValue(*db, "SELECT COUNT(*) FROM MRPTB WHERE TB003 = '20991231'").AsInteger(), 4);
}

}  // namespace
}  // namespace appserver::testing
