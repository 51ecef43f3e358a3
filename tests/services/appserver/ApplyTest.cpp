// The write side of provider "pvdMain": one delta, one transaction, reconcile errors.
#include <gtest/gtest.h>

#include "platform/midas/AppServer.h"
#include "services/appserver/Resolver.h"
#include "tests/services/appserver/DeltaBuilder.h"

namespace appserver::testing {
namespace {

using core::VarArrayOf;
using core::Variant;

// Item rows as read, with the metadata of the three levels, and the first line that has
// supplier splits.
class ApplyTest : public AppServerTest {
 public:
  // Fetches all items with their nested lines and splits, and remembers the position of the first
  // line that has a split. The other helpers work on what this leaves in the fields, so it must
  // run before them.
  void Read(core::Dispatch& server) {
    packet = Fetch(server, -1, midas::kReset | midas::kGetMetadata);
    items = packet[1];
    // Each level's metadata is nested in the field of the level above, so these are taken from the
    // outside in.
    lines = NestedMeta(items, "qryBody");
    splits = NestedMeta(lines, "qryFoot");
    // The search ends as soon as itemIndex is set. A second Read therefore keeps the old positions
    // unless both are first put back to -1.
    for (int i = 0; i < packet[2].ElementCount() && itemIndex < 0; ++i) {
      const Variant& itemLines = Value(items, packet[2][i], "qryBody");
      for (int l = 0; l < itemLines.ElementCount(); ++l)
        if (Value(lines, itemLines[l], "qryFoot").ElementCount() > 0) {
          itemIndex = i;
          lineIndex = l;
          break;
        }
    }
    ASSERT_GE(itemIndex, 0) << "the demo data has no line with splits";
  }
  // Refers into the packet, so the reference is not to be kept across another Read.
  const Variant& Item() const { return packet[2][itemIndex]; }
  Variant Line() const { return Value(items, Item(), "qryBody")[lineIndex]; }
  Variant Split(int i = 0) const { return Value(lines, Line(), "qryFoot")[i]; }
  // The row's change counter as read; edits send it raised by one, and a row whose stored counter
  // has moved on is refused.
  int Flag(const Variant& meta, const Variant& row) const {
    return Value(meta, row, "FLAG").AsInteger();
  }

  // Runs a query on a connection of its own, so it checks the stored data and not the server
  // object's view of it. The keys of the chosen line are bound as ?1 to ?3; queries about the item
  // alone use ?3 = ?3, which filters nothing for a line with a key.
  std::string Stored(const std::string& sql) {
    auto db = OpenDatabase();
    return core::VarToStr(QueryValue(*db, sql,
                                     {Value(items, Item(), "TA001"), Value(items, Item(), "TA002"),
                                      Value(lines, Line(), "TB003")}));
  }

  // A delta that edits the head and the line (as the plan form saves) with the given line
  // changes and nested split rows.
  Variant EditDelta(Changes lineChanges, std::vector<Variant> splitRows = {},
                    Changes headChanges = {}) {
    // With a FLAG of 1 as read, the delta sends 2. Head and line are raised separately, as each
    // row is checked for itself.
    headChanges["FLAG"] = Flag(items, Item()) + 1;
    lineChanges["FLAG"] = Flag(lines, Line()) + 1;
    NestedDeltas nested;
    // Without split changes the line carries no nested list at all.
    if (!splitRows.empty()) nested["qryFoot"] = splitRows;
    // Built from the inside out: the splits go into the line, and the line goes into the head's
    // qryBody.
    Variant line = ModifiedRow(lines, Line(), lineChanges, nested);
    return Delta(items, {ModifiedRow(items, Item(), headChanges, {{"qryBody", {line}}})});
  }

  // Starts with a space so that it can follow a column list; the parameter order is the one that
  // Stored binds.
  const char* kLineSql = " FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND TB003 = ?3";

  Variant packet, items, lines, splits;
  int itemIndex = -1, lineIndex = -1;
};

TEST_F(ApplyTest, SavesHeadLinesAndSplitsInOneCall) {
  auto server = Connected();
  Read(*server);
  // Differs from the supplier of the split being deleted, so the two counts at the end can tell
  // the new row from the old one.
  std::string newSupplier = Value(splits, Split(), "XC004").AsString() == "S001" ? "S002" : "S001";
  Variant added = InsertedRow(splits, {{"XC001", "~~~~~~~~~~"},
                                       {"XC002", "~~~~~~~~~~"},
                                       {"XC003", Value(lines, Line(), "TB003")},
                                       {"XC004", newSupplier},
                                       {"XC006", 7.0},
                                       {"XC005", "RMB"},
                                       {"FLAG", 1}});
  // The delta deletes one split and inserts another under the same line, so both kinds of change
  // pass through one call.
  Variant removed = DeletedRow(splits, Split());
  // Starts at -1 so that a zero can only have been written by the call.
  int errors = -1;
  Variant result = Apply(*server,
                         EditDelta({{"TB030", "改由两家供应商采购"}, {"TB022", 7.0}},
                                   {removed, added}, {{"TA006", "已复核"}}),
                         0, &errors);
  EXPECT_EQ(errors, 0);
  // When no row is refused the result is an empty variant, not an empty list.
  EXPECT_TRUE(result.IsEmpty());
  auto db = OpenDatabase();
  std::vector<Variant> itemKey = {Value(items, Item(), "TA001"), Value(items, Item(), "TA002")};
  EXPECT_EQ(QueryValue(*db, "SELECT TA006 FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2", itemKey)
                .AsString(),
            "已复核");
  // The raised counter is stored as sent, which is what lets a later save from older data be
  // noticed.
  EXPECT_EQ(QueryValue(*db, "SELECT FLAG FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2", itemKey)
                .AsInteger(),
            Flag(items, Item()) + 1);
  EXPECT_EQ(Stored("SELECT TB030" + std::string(kLineSql)), "改由两家供应商采购");
  EXPECT_EQ(Stored("SELECT TB022" + std::string(kLineSql)), "7");
  // The new split took its line's keys in place of the placeholders; the deleted one is gone.
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM MRPXC WHERE XC001 = ?1 AND XC002 = ?2 AND XC003 = ?3 AND "
                   "XC004 = '" +
                   newSupplier + "'"),
            "1");
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM MRPXC WHERE XC001 = ?1 AND XC002 = ?2 AND XC003 = ?3 AND "
                   "XC004 = '" +
                   Value(splits, Split(), "XC004").AsString() + "'"),
            "0");
}

TEST_F(ApplyTest, ConcurrentEditIsRefusedAsReconcileErrorAndNothingIsLost) {
  auto first = Connected("planner");
  auto second = Connected("buyer");
  Read(*second);  // both read the same rows before either saves
  // Carries the counters read before the first save, so it is out of date by the time it is sent.
  Variant secondDelta = EditDelta({{"TB030", "第二位用户的备注"}}, {}, {{"TA006", "第二位"}});
  int errors = -1;
  Apply(*first, EditDelta({{"TB030", "第一位用户的备注"}}), 0, &errors);
  ASSERT_EQ(errors, 0);

  // The allowance of -1 sets no limit on errors, so it is the conflict itself that keeps the row
  // from being written, not a limit that was exceeded.
  Variant result = Apply(*second, secondDelta, -1, &errors);
  // The line's counter is out of date as well, so more than the head may be reported.
  ASSERT_GE(errors, 1);
  // An entry holds the path to the row at 0, the message at 1 and the code at 2; the text at 3
  // names the table here.
  const Variant& error = result[0];
  EXPECT_EQ(error[2].AsInteger(), kChangedByOthers);
  EXPECT_NE(error[1].AsString().find("其他用户修改"), std::string::npos) << error[1].AsString();
  EXPECT_EQ(error[0][0].AsInteger(), 0);  // the path starts at the item
  EXPECT_NE(error[3].AsString().find("MRPTA"), std::string::npos);
  // The first save stands; nothing of the refused one was written.
  EXPECT_EQ(Stored("SELECT TB030" + std::string(kLineSql)), "第一位用户的备注");
  EXPECT_NE(Stored("SELECT TA006 FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2 AND ?3 = ?3"),
            "第二位");
}

TEST_F(ApplyTest, LineChangedByOthersIsReportedAtItsPath) {
  auto first = Connected("planner");
  auto second = Connected("buyer");
  Read(*second);
  // The first user changes only the line; the second saves the same line with its head.
  Variant line =
      ModifiedRow(lines, Line(), {{"TB030", "先保存"}, {"FLAG", Flag(lines, Line()) + 1}});
  int errors = -1;
  // The head is sent as a mere carrier of its details and its counter stays as read. The second
  // user's head therefore passes the check, and the line is the one row in conflict.
  Apply(*first, Delta(items, {DetailsOnlyRow(items, Item(), {{"qryBody", {line}}})}), 0, &errors);
  ASSERT_EQ(errors, 0);
  Variant result = Apply(*second, EditDelta({{"TB030", "后保存"}}), 0, &errors);
  ASSERT_EQ(errors, 1);
  EXPECT_EQ(result[0][2].AsInteger(), kChangedByOthers);
  // One position for each level: the item in the delta, then the line within that item.
  ASSERT_EQ(result[0][0].ElementCount(), 2);
  EXPECT_EQ(result[0][0][1].AsInteger(), 0);  // the first (only) line of the delta
  // With an allowance of 0 the single error also undoes the second user's head change, and the
  // line keeps the first user's text.
  EXPECT_EQ(Stored("SELECT TB030" + std::string(kLineSql)), "先保存");
}

TEST_F(ApplyTest, DeletingARowChangedByOthersIsRefused) {
  auto first = Connected("planner");
  auto second = Connected("admin");
  Read(*second);
  int errors = -1;
  Apply(*first, EditDelta({{"TB030", "改过"}}), 0, &errors);
  ASSERT_EQ(errors, 0);
  // The delete sends the row as it was read, with the old counter, so it is refused just as an
  // outdated edit is.
  Variant result = Apply(*second, Delta(items, {DeletedRow(items, Item())}), 0, &errors);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(result[0][2].AsInteger(), kChangedByOthers);
  EXPECT_EQ(Stored("SELECT COUNT(*)" + std::string(kLineSql)), "1");
}

// Sends one delta for each kind of refused value and expects a single error with the matching
// code. Because no error is allowed, the valid changes in the same delta must be undone too.
TEST_F(ApplyTest, ConstraintViolationsComeBackAsReconcileErrors) {
  struct Case {
    const char* what;
    int code;
    // A function rather than a finished delta, because the rows it copies are known only after
    // Read has run for that case.
    std::function<Variant(ApplyTest&)> delta;
  };
  std::string tooLong;
  for (int i = 0; i < 128; ++i) tooLong += "备";  // 256 bytes in CP936
  const Case cases[] = {
      {"duplicate split supplier", kDuplicateKey,
       [](ApplyTest& t) {
         // Repeats all four key fields of an existing split.
         Variant copy = InsertedRow(t.splits, {{"XC001", Value(t.splits, t.Split(), "XC001")},
                                               {"XC002", Value(t.splits, t.Split(), "XC002")},
                                               {"XC003", Value(t.splits, t.Split(), "XC003")},
                                               {"XC004", Value(t.splits, t.Split(), "XC004")},
                                               {"FLAG", 1}});
         return t.EditDelta({}, {copy});
       }},
      {"text longer than its column", kTextTooLong,
       [tooLong](ApplyTest& t) {
         return t.EditDelta({{"TB030", tooLong}});
       }},
      {"required key left empty", kValueRequired,
       [](ApplyTest& t) {
         // The supplier is part of the split's key and is sent as null.
         return t.EditDelta({}, {InsertedRow(t.splits, {{"XC004", Variant::Null()}, {"FLAG", 1}})});
       }},
      {"number that is not a number", kInvalidValue,
       [](ApplyTest& t) {
         // Text in a numeric column.
         return t.EditDelta({{"TB022", "很多"}});
       }},
  };
  for (const Case& c : cases) {
    auto server = Connected();
    // Makes Read search again; otherwise it would keep the positions found for the previous case.
    itemIndex = lineIndex = -1;
    Read(*server);
    // Taken after Read, which supplies the keys. It includes FLAG, so a save that changed nothing
    // but the counter would show up as well.
    std::string before =
        Stored("SELECT TB030 || '|' || TB022 || '|' || FLAG" + std::string(kLineSql));
    int errors = -1;
    Variant result = Apply(*server, c.delta(*this), 0, &errors);
    ASSERT_EQ(errors, 1) << c.what;
    EXPECT_EQ(result[0][2].AsInteger(), c.code) << c.what << ": " << result[0][1].AsString();
    EXPECT_FALSE(result[0][1].AsString().empty());
    EXPECT_EQ(Stored("SELECT TB030 || '|' || TB022 || '|' || FLAG" + std::string(kLineSql)), before)
        << c.what;
  }
}

TEST_F(ApplyTest, TextOfExactlyTheColumnSizeIsStored) {
  auto server = Connected();
  Read(*server);
  std::string fits;
  // 127 characters of 2 bytes plus one of 1 byte make 255. The text refused in the previous test
  // has 128 characters too, so only a limit counted in CP936 bytes can tell the two apart.
  for (int i = 0; i < 127; ++i) fits += "备";
  fits += "x";  // 255 bytes in CP936
  int errors = -1;
  Apply(*server, EditDelta({{"TB030", fits}}), 0, &errors);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(Stored("SELECT TB030" + std::string(kLineSql)), fits);
}

// The viewer can read the rows, so the delta is well formed and up to date, and the refusal comes
// from the missing right.
TEST_F(ApplyTest, UserWithoutTheEditRightCannotSave) {
  auto server = Connected("viewer");
  Read(*server);
  int errors = -1;
  Variant result = Apply(*server, EditDelta({{"TB030", "无权修改"}}), 0, &errors);
  ASSERT_EQ(errors, 1);
  EXPECT_EQ(result[0][2].AsInteger(), kNoRight);
  EXPECT_NE(Stored("SELECT TB030" + std::string(kLineSql)), "无权修改");
}

TEST_F(ApplyTest, UserWithAnEmptyRightsStringIsAdmittedToReadNothingAndChangeNothing) {
  // The trainee receives no rows, so the deltas must be built from what the planner reads.
  auto planner = Connected("planner");
  Read(*planner);
  auto trainee = Connected("trainee");
  // The line breaks on both sides show that the value itself is empty; a search for the name alone
  // would also match a filled one.
  EXPECT_NE(trainee->Call("SvrData").AsString().find("\r\nPOWER_DATA=\r\n"), std::string::npos);

  int recsOut = -1;
  Variant empty = Fetch(*trainee, -1, midas::kReset | midas::kGetMetadata, &recsOut);
  EXPECT_EQ(recsOut, 0);
  EXPECT_EQ(empty[2].ElementCount(), 0);
  // Every field is still described, in the same order, although no row is delivered.
  ASSERT_EQ(empty[1].ElementCount(), items.ElementCount());
  for (int i = 0; i < items.ElementCount(); ++i) EXPECT_EQ(empty[1][i][0], items[i][0]);
  // Asks without kReset, so a continued read must not let rows through either.
  Fetch(*trainee, 5, 0, &recsOut);  // a later packet as well
  EXPECT_EQ(recsOut, 0);

  struct Refused {
    const char* what;
    Variant delta;
  } cases[] = {
      {"edit", EditDelta({{"TB030", "无权修改"}})},
      {"insert", Delta(items, {InsertedRow(items, {{"TA001", "NEW"}, {"TA002", "MAT00001"}})})},
      {"delete", Delta(items, {DeletedRow(items, Item())})},
  };
  // Compared after the loop to show that neither the insert nor the delete took effect.
  std::string itemsBefore = Stored("SELECT COUNT(*) FROM MRPTA");
  for (const Refused& c : cases) {
    int errors = -1;
    Variant result = Apply(*trainee, c.delta, 0, &errors);
    ASSERT_EQ(errors, 1) << c.what;
    EXPECT_EQ(result[0][2].AsInteger(), kNoRight) << c.what;
  }
  EXPECT_NE(Stored("SELECT TB030" + std::string(kLineSql)), "无权修改");
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM MRPTA"), itemsBefore);
}

// Edits by the same user get as far as the check for changes by others in the tests above, so
// inserting depends on a right of its own.
TEST_F(ApplyTest, PlannerWithoutTheAddRightCannotInsertItems) {
  auto server = Connected("buyer");
  Read(*server);
  int errors = -1;
  Variant result =
      Apply(*server, Delta(items, {InsertedRow(items, {{"TA001", "NEW"}, {"TA002", "MAT00001"}})}),
            0, &errors);
  ASSERT_EQ(errors, 1);
  EXPECT_EQ(result[0][2].AsInteger(), kNoRight);
}

// A delta whose structure is broken raises EDatabaseError for the whole call, unlike a refused
// row, which comes back as a reconcile error. Each broken copy starts from a delta that carries a
// recognisable text, so a partial save would be noticed.
TEST_F(ApplyTest, MalformedDeltaIsRefusedAndChangesNothing) {
  auto server = Connected();
  Read(*server);
  Variant good = EditDelta({{"TB030", "不应保存"}});
  Variant wrongState = good;
  // In a delta, element 2 holds the rows; within a row, 0 is the state, 1 the values and 2 the
  // nested lists, both ordered like the metadata.
  wrongState[2][0][0] = 99;
  Variant shortRow = good;
  // Two values for a row whose metadata describes more fields.
  shortRow[2][0][1] = VarArrayOf({1, 2});
  Variant noKey = good;
  // Without this key value the row to change cannot be identified.
  noKey[2][0][1][FieldIndex(items, "TA001")] = Variant();
  Variant nestedNotAList = good;
  nestedNotAList[2][0][2][FieldIndex(items, "qryBody")] = "junk";
  // The first four are wrong at the top level: nothing at all, plain text, a tag with nothing
  // after it, and a foreign tag. The others have the right outer shape and a fault inside a row.
  const Variant cases[] = {Variant(),
                           Variant("junk"),
                           VarArrayOf({midas::kPacketTag}),
                           VarArrayOf({"OTHER", items, VarArrayOf({})}),
                           wrongState,
                           shortRow,
                           noKey,
                           nestedNotAList};
  for (const Variant& delta : cases) {
    int errors = -1;
    EXPECT_THROW(Apply(*server, delta, 0, &errors), core::EDatabaseError);
  }
  EXPECT_NE(Stored("SELECT TB030" + std::string(kLineSql)), "不应保存");
}

// Sends the same delta, with a valid head and two lines whose text is too long, under the
// allowances 0, 1 and -1. It can be repeated because the first two calls store nothing, so the
// counters it carries stay valid.
TEST_F(ApplyTest, MoreErrorsThanAllowedSaveNothingAndWithinTheAllowanceTheRestIsSaved) {
  auto server = Connected();
  Read(*server);
  std::string tooLong(300, 'x');
  Variant itemLines = Value(items, Item(), "qryBody");
  // Two lines are needed to produce two errors, one more than the second call allows.
  ASSERT_GE(itemLines.ElementCount(), 2);
  std::vector<Variant> rows;
  for (int l = 0; l < 2; ++l)
    rows.push_back(ModifiedRow(lines, itemLines[l],
                               {{"TB030", tooLong}, {"FLAG", Flag(lines, itemLines[l]) + 1}}));
  Variant delta = Delta(
      items, {ModifiedRow(items, Item(), {{"TA006", "一起保存"}, {"FLAG", Flag(items, Item()) + 1}},
                          {{"qryBody", rows}})});
  const std::string head = "SELECT TA006 FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2 AND ?3 = ?3";
  int errors = -1;
  Apply(*server, delta, 0, &errors);
  EXPECT_EQ(errors, 1);  // the first error ends the call
  EXPECT_NE(Stored(head), "一起保存");
  // The first error is within the allowance, the second exceeds it, so both are counted and the
  // valid head is still not saved.
  Apply(*server, delta, 1, &errors);
  EXPECT_EQ(errors, 2);
  EXPECT_NE(Stored(head), "一起保存");
  // Without a limit both lines are reported and left out, while the head is stored.
  Variant result = Apply(*server, delta, -1, &errors);
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(result[0][2].AsInteger(), kTextTooLong);
  EXPECT_EQ(Stored(head), "一起保存");  // every row that could be applied was
}

TEST_F(ApplyTest, RowsBelowARefusedInsertAreReportedAsNotSaved) {
  // This user may insert, so the row gets as far as the key check instead of being stopped for a
  // missing right.
  auto server = Connected("admin");
  Read(*server);
  Variant line = InsertedRow(lines, {{"TB003", "20250106"}, {"FLAG", 1}});
  Variant duplicate = InsertedRow(items,
                                  {{"TA001", Value(items, Item(), "TA001")},
                                   {"TA002", Value(items, Item(), "TA002")},
                                   {"FLAG", 1}},
                                  {{"qryBody", {line}}});
  int errors = -1;
  // The allowance of -1 lets the call go on past the refused item and report its line as well.
  Variant result = Apply(*server, Delta(items, {duplicate}), -1, &errors);
  ASSERT_EQ(errors, 2);
  EXPECT_EQ(result[0][2].AsInteger(), kDuplicateKey);
  EXPECT_EQ(result[1][2].AsInteger(), kNotApplied);
  // Two positions in the path show that this entry belongs to the line, not to the item.
  EXPECT_EQ(result[1][0].ElementCount(), 2);
}

TEST_F(ApplyTest, DeletingAnItemRemovesItsLinesAndSplits) {
  auto server = Connected("admin");
  Read(*server);
  int errors = -1;
  // The delta names just the item; removing the rows below it is up to the server.
  Apply(*server, Delta(items, {DeletedRow(items, Item())}), 0, &errors);
  ASSERT_EQ(errors, 0);
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND ?3 = ?3"), "0");
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM MRPXC WHERE XC001 = ?1 AND XC002 = ?2 AND ?3 = ?3"), "0");
}

TEST_F(ApplyTest, InsertedItemIsTheLastAssignedNumber) {
  auto server = Connected("admin");
  Read(*server);
  // Gives no TA001 or TA002 counterpart for the line, which has to take these keys from the item
  // above it.
  Variant line = InsertedRow(lines, {{"TB003", "20250106"}, {"TB022", 0.0}, {"FLAG", 1}});
  int errors = -1;
  Apply(*server,
        Delta(items, {InsertedRow(items, {{"TA001", "M250199"}, {"TA002", "MAT00002"}, {"FLAG", 1}},
                                  {{"qryBody", {line}}})}),
        0, &errors);
  ASSERT_EQ(errors, 0);
  // SEQNO answers with the TA002 of the item just inserted.
  EXPECT_EQ(server->Call("WhatIs", {"SEQNO"}).AsString(), "MAT00002");
  auto db = OpenDatabase();
  // The keys are written out because Stored binds those of the item that was read. Finding the
  // line under them shows that it took over the new item's keys.
  EXPECT_EQ(
      QueryValue(*db, "SELECT COUNT(*) FROM MRPTB WHERE TB001 = 'M250199' AND TB002 = 'MAT00002'")
          .AsInteger(),
      1);
}

}  // namespace
}  // namespace appserver::testing
