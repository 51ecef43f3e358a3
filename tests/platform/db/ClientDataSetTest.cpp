/*
 * Drives TClientDataSet through edits, inserts and deletes and checks what its change log keeps,
 * by ChangeCount and by the rows of the Delta packet. The fixture's rows are merged first, so only
 * a test's own steps count as changes. Further tests create a dataset from field objects in place
 * of definitions. The last group passes hand-built packets to SetData, which has to refuse them
 * and leave the dataset closed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/Exceptions.h"
#include "platform/midas/AppServer.h"
#include "platform/midas/DataPacket.h"
#include "tests/platform/db/DbTestSupport.h"

namespace db {
namespace {

using testing::AddItem;
using testing::Column;
using testing::MakeItems;
using Values = std::vector<std::string>;

// Three rows as read (the change log merged), ready to be changed.
class ChangeLogTest : public ::testing::Test {
 protected:
  // Merging makes the three rows the baseline. Without it they would still be inserts, and editing
  // or deleting one would not be logged as a modification or a deletion. First() sets the cursor
  // on row 1, where the tests start.
  void SetUp() override {
    AddItem(*items, 1, "one", 1);
    AddItem(*items, 2, "two", 2);
    AddItem(*items, 3, "three", 3);
    items->MergeChangeLog();
    items->First();
  }
  // Each element is a triple: the row state, the original values and the current values. An
  // inserted row has Empty for its originals, a deleted row Empty for its current values.
  core::Variant DeltaRows() { return midas::SplitPacket(items->Delta()).rows; }
  core::Owned<TClientDataSet> items = MakeItems();
};

// Row 1 is modified, row 2 deleted and row 4 added, while the untouched row 3 stays out of the
// delta. Inside a triple the values follow the columns: 0 is ID, 1 is NAME.
TEST_F(ChangeLogTest, TheDeltaHoldsInsertsModificationsWithOriginalsAndDeletes) {
  EXPECT_TRUE(items->Delta().IsEmpty());
  items->Edit();
  items->FieldByName("NAME")->SetAsString("ONE");
  items->Post();
  items->Next();
  items->Delete();
  AddItem(*items, 4, "four", 4);
  EXPECT_EQ(items->ChangeCount(), 3);
  core::Variant rows = DeltaRows();
  ASSERT_EQ(rows.ElementCount(), 3);
  EXPECT_EQ(rows[0][0].AsInteger(), midas::kRowModified);
  EXPECT_EQ(rows[0][1][1].AsString(), "one");
  EXPECT_EQ(rows[0][2][1].AsString(), "ONE");
  EXPECT_TRUE(rows[0][2][0].IsEmpty());  // unchanged values travel as Empty
  EXPECT_EQ(rows[1][0].AsInteger(), midas::kRowDeleted);
  EXPECT_EQ(rows[1][1][0].AsInteger(), 2);
  EXPECT_TRUE(rows[1][2].IsEmpty());
  EXPECT_EQ(rows[2][0].AsInteger(), midas::kRowInserted);
  EXPECT_TRUE(rows[2][1].IsEmpty());
  EXPECT_EQ(rows[2][2][1].AsString(), "four");
}

// The edit relies on the cursor still being on the new row. Changing a row that is itself new is
// folded into the insert, so the count stays 1, and deleting it brings the count to 0 and Delta
// back to Empty.
TEST_F(ChangeLogTest, AnInsertStaysAnInsertAndItsDeletionLeavesNoTrace) {
  AddItem(*items, 4, "four", 4);
  items->Edit();
  items->FieldByName("QTY")->SetAsFloat(40);
  items->Post();
  EXPECT_EQ(items->ChangeCount(), 1);
  EXPECT_EQ(DeltaRows()[0][0].AsInteger(), midas::kRowInserted);
  items->Delete();
  EXPECT_EQ(items->ChangeCount(), 0);
  EXPECT_TRUE(items->Delta().IsEmpty());
}

// After "one" to "a" to "b" the log must pair "one" with "b"; the step in between disappears.
TEST_F(ChangeLogTest, EditingTwiceKeepsTheFirstOriginal) {
  for (const char* name : {"a", "b"}) {
    items->Edit();
    items->FieldByName("NAME")->SetAsString(name);
    items->Post();
  }
  EXPECT_EQ(items->ChangeCount(), 1);
  core::Variant row = DeltaRows()[0];
  EXPECT_EQ(row[1][1].AsString(), "one");
  EXPECT_EQ(row[2][1].AsString(), "b");
}

// Before the cancel the new row stands ahead of "changed" and "three". The cancel has to drop it
// and put "two" back between its neighbours, not at the end.
TEST_F(ChangeLogTest, CancelUpdatesPutsBackValuesAndTheOrderAsRead) {
  items->Edit();
  items->FieldByName("NAME")->SetAsString("changed");
  items->Post();
  items->Next();
  items->Delete();
  items->First();
  items->Insert();
  items->FieldByName("ID")->SetAsInteger(0);
  items->Post();
  items->CancelUpdates();
  EXPECT_EQ(items->ChangeCount(), 0);
  EXPECT_EQ(Column(*items, "NAME"), (Values{"one", "two", "three"}));
}

// The columns survive EmptyDataSet, so rows can be added again at once.
TEST_F(ChangeLogTest, EmptyDataSetDropsRowsAndChanges) {
  AddItem(*items, 4, "four", 4);
  items->EmptyDataSet();
  EXPECT_TRUE(items->IsEmpty());
  EXPECT_EQ(items->ChangeCount(), 0);
  AddItem(*items, 5, "five", 5);
  EXPECT_EQ(Column(*items, "ID"), (Values{"5"}));
}

// The copy starts without definitions; column types and sizes arrive with the packet.
TEST_F(ChangeLogTest, DataRoundTripsThroughAPacket) {
  auto copy = core::MakeOwned<TClientDataSet>(nullptr);
  copy->SetData(items->Data());
  EXPECT_EQ(Column(*copy, "NAME"), (Values{"one", "two", "three"}));
  EXPECT_EQ(copy->FieldByName("NAME")->Size(), 20);
  EXPECT_EQ(copy->FieldByName("QTY")->DataType(), TFieldType::Float);
}

// Cancel drops only the edit not yet posted, unlike CancelUpdates, which undoes posted changes.
TEST_F(ChangeLogTest, CancelDiscardsAnEditWithoutTouchingTheLog) {
  items->Edit();
  items->FieldByName("NAME")->SetAsString("x");
  items->Cancel();
  EXPECT_EQ(items->ChangeCount(), 0);
  EXPECT_EQ(items->FieldByName("NAME")->AsString(), "one");
}

// Fields attached by SetDataSet supply the columns, and CreateDataSet fills FieldDefs from them.
// The raw pointers belong to owner, which frees them. Seven characters exceed the size of 6 and
// are refused on assignment, before Post.
TEST(CreateDataSet, PersistentFieldsDefineTheColumnsWhenThereAreNoDefinitions) {
  auto owner = core::MakeOwned<core::TComponent>(nullptr);
  auto* data = new TClientDataSet(owner.get());
  auto* code = new TStringField(owner.get());
  code->SetFieldName("CODE");
  code->SetSize(6);
  code->SetDataSet(data);
  auto* qty = new TFloatField(owner.get());
  qty->SetFieldName("QTY");
  qty->SetDataSet(data);
  data->CreateDataSet();
  data->Append();
  code->SetAsString("ABC");
  EXPECT_THROW(code->SetAsString("ABCDEFG"), core::EDatabaseError);
  qty->SetAsFloat(2);
  data->Post();
  EXPECT_EQ(data->RecordCount(), 1);
  EXPECT_EQ(data->FieldDefs().Count(), 2);
  // Freeing the owner frees dataset and fields in any order without dangling references.
}

TEST(CreateDataSet, NeedsDefinitionsOrFields) {
  auto data = core::MakeOwned<TClientDataSet>(nullptr);
  EXPECT_THROW(data->CreateDataSet(), core::EDatabaseError);
  EXPECT_THROW(data->Open(), core::EDatabaseError);
  EXPECT_FALSE(data->Active());
}

struct BadPacket {
  const char* what;
  core::Variant packet;
};

// One integer column. The last slot is for the columns of a nested dataset and is Empty here; Deep
// fills it.
core::Variant Meta() {
  return core::VarArrayOf({core::VarArrayOf({"ID", "i4", 0, 0, core::Variant()})});
}

class MalformedPacket : public ::testing::TestWithParam<BadPacket> {};

// The dataset is open with a row beforehand, so a refused packet doesn't bring the old contents
// back: it ends up closed.
TEST_P(MalformedPacket, IsRefusedWithAClearErrorAndTheDataSetStaysClosed) {
  auto data = MakeItems();
  AddItem(*data, 1, "kept", 1);
  try {
    data->SetData(GetParam().packet);
    FAIL() << GetParam().what;
  } catch (const core::EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid data packet"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(data->Active());
}

// Each pass wraps the metadata so far as the only child column of a "nested" one. There are no
// rows, so the depth alone has to cause the refusal.
core::Variant Deep(int levels) {
  core::Variant meta = Meta();
  for (int i = 0; i < levels; ++i)
    meta = core::VarArrayOf({core::VarArrayOf({"N", "nested", 0, 0, meta})});
  return midas::MakePacket(meta, core::VarArrayOf(std::vector<core::Variant>{}));
}

// The out of range integer is 2^40 = 1099511627776 for a 32-bit column, and the short row has no
// value for the one column there is.
INSTANTIATE_TEST_SUITE_P(
    Shapes, MalformedPacket,
    ::testing::Values(
        BadPacket{"not an array", core::Variant("x")},
        BadPacket{"wrong tag", core::VarArrayOf({"OTHER", Meta(), core::Variant()})},
        BadPacket{"no metadata", midas::MakePacket(core::Variant(), core::Variant())},
        BadPacket{"unknown type",
                  midas::MakePacket(core::VarArrayOf({core::VarArrayOf({"ID", "huge", 0, 0})}),
                                    core::Variant())},
        BadPacket{"short row", midas::MakePacket(Meta(), core::VarArrayOf({core::VarArrayOf({})}))},
        BadPacket{"text for an integer",
                  midas::MakePacket(Meta(), core::VarArrayOf({core::VarArrayOf({"seven"})}))},
        BadPacket{
            "integer out of range",
            midas::MakePacket(Meta(), core::VarArrayOf({core::VarArrayOf({int64_t(1) << 40})}))},
        BadPacket{"not a finite number",
                  midas::MakePacket(core::VarArrayOf({core::VarArrayOf({"R", "r8", 0, 0})}),
                                    core::VarArrayOf({core::VarArrayOf({std::nan("")})}))},
        BadPacket{"nested too deep", Deep(40)}));

}  // namespace
}  // namespace db
