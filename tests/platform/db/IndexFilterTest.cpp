/*
 * Checks which rows a client dataset shows and in what order: by index, by filter, through a
 * master record and through cloned cursors. The OrderTest fixture loads four rows with repeated
 * names and quantities, and the tests mostly read one column from top to bottom and compare the
 * list of values. Index and filter settings are views over the stored rows, so removing one brings
 * back the rows or the order it hid. A setting that cannot be applied raises EDatabaseError and
 * leaves the previous one in force. The parameterized filter tests reuse the same rows with one
 * expression per case.
 */
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "tests/platform/db/DbTestSupport.h"

namespace db {
namespace {

using testing::AddItem;
using testing::Column;
using testing::MakeItems;
using Values = std::vector<std::string>;

class OrderTest : public ::testing::Test {
 protected:
  // Two rows share the name "pear" and two the quantity 5, so ties occur under either key. IDs
  // follow the order of insertion, which makes the unsorted order easy to recognize. The final
  // First leaves the cursor on ID 1, where the tests start.
  void SetUp() override {
    AddItem(*items, 1, "pear", 3);
    AddItem(*items, 2, "apple", 5);
    AddItem(*items, 3, "pear", 1);
    AddItem(*items, 4, "fig", 5);
    items->First();
  }
  core::Owned<TClientDataSet> items = MakeItems();
};

TEST_F(OrderTest, IndexFieldNamesOrderBySeveralFields) {
  // NAME puts apple (2) and fig (4) first; the two pears are then split by quantity, 1 (ID 3)
  // before 3 (ID 1).
  items->SetIndexFieldNames("NAME;QTY");
  EXPECT_EQ(Column(*items, "ID"), (Values{"2", "4", "3", "1"}));
  items->SetIndexFieldNames("QTY;ID");
  EXPECT_EQ(Column(*items, "ID"), (Values{"3", "1", "2", "4"}));
  // An empty list drops the index and the rows return to the order in which they were added.
  items->SetIndexFieldNames("");
  EXPECT_EQ(Column(*items, "ID"), (Values{"1", "2", "3", "4"}));
}

TEST_F(OrderTest, NamedIndexesMayBeDescending) {
  items->IndexDefs().Add("ByQtyDown", "QTY", ixDescending);
  items->SetIndexName("ByQtyDown");
  EXPECT_EQ(Column(*items, "ID"), (Values{"2", "4", "1", "3"}));  // equal keys keep their order
  TIndexDef& mixed = items->IndexDefs().Add("NameUpQtyDown", "NAME;QTY");
  // Only the fields listed here run downwards. Names still rise, and of the two pears the one with
  // quantity 3 (ID 1) now comes before the one with 1 (ID 3).
  mixed.SetDescFields("QTY");
  items->SetIndexName("NameUpQtyDown");
  EXPECT_EQ(Column(*items, "ID"), (Values{"2", "4", "1", "3"}));
  // Changing the definition and selecting it again sorts again.
  mixed.SetFields("NAME");
  mixed.SetDescFields("NAME");
  items->SetIndexName("NameUpQtyDown");
  EXPECT_EQ(Column(*items, "NAME"), (Values{"pear", "pear", "fig", "apple"}));
  // Selecting a named index does not fill in IndexFieldNames.
  EXPECT_TRUE(items->IndexFieldNames().empty());
}

TEST_F(OrderTest, TheOrderHoldsWhileRowsChangeAndTheCursorFollowsItsRow) {
  items->SetIndexFieldNames("QTY");
  items->First();  // ID 3, QTY 1
  items->Edit();
  items->FieldByName("QTY")->SetAsFloat(9);
  // Posting moves the row to its new place: 9 is now the highest quantity, so ID 3 goes from first
  // to fourth and the cursor goes with it. RecNo counts from 1.
  items->Post();
  EXPECT_EQ(items->FieldByName("ID")->AsInteger(), 3);
  EXPECT_EQ(items->RecNo(), 4);
  AddItem(*items, 5, "kiwi", 4);
  // The cursor is on the new row at its sorted place, not at the end: quantity 4 comes after the 3
  // of ID 1 and before the two 5s.
  EXPECT_EQ(items->RecNo(), 2);
  EXPECT_EQ(Column(*items, "ID"), (Values{"1", "5", "2", "4", "3"}));
}

TEST_F(OrderTest, AnOrderThatCannotBeBuiltIsRefusedAndTheOldOneStays) {
  items->SetIndexFieldNames("NAME");
  // One unknown name spoils the whole list, although NAME by itself is valid. The order in use
  // must not be half replaced.
  EXPECT_THROW(items->SetIndexFieldNames("NAME;NOPE"), core::EDatabaseError);
  EXPECT_EQ(items->IndexFieldNames(), "NAME");
  EXPECT_EQ(Column(*items, "NAME"), (Values{"apple", "fig", "pear", "pear"}));
  EXPECT_THROW(items->SetIndexName("missing"), core::EDatabaseError);
}

TEST(OrderKinds, BlobAndMemoFieldsCannotBeOrdered) {
  auto data = core::MakeOwned<TClientDataSet>(nullptr);
  data->FieldDefs().Add("NOTE", TFieldType::Memo);
  data->FieldDefs().Add("PIC", TFieldType::Blob);
  data->CreateDataSet();
  try {
    // Asking for the order raises at once and names the field, rather than leaving the rows
    // unsorted.
    data->SetIndexFieldNames("NOTE");
    FAIL();
  } catch (const core::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'NOTE' cannot be used in an index");
  }
  EXPECT_FALSE(IsSortableType(TFieldType::Blob));
  EXPECT_FALSE(IsSortableType(TFieldType::Aggregate));
  EXPECT_FALSE(IsSortableType(TFieldType::DataSet));
  EXPECT_TRUE(IsSortableType(TFieldType::Date));
}

// The expected IDs are in order of insertion, because no index is active in these tests.
struct FilterCase {
  const char* filter;
  Values ids;
};

class FilterTest : public OrderTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTest, ShowsTheRowsTheExpressionAccepts) {
  // The text by itself hides nothing; the filter takes effect through Filtered.
  items->SetFilter(GetParam().filter);
  items->SetFiltered(true);
  EXPECT_EQ(Column(*items, "ID"), GetParam().ids) << GetParam().filter;
}

// Besides the comparisons, the cases fix the syntax: field names and keywords in either case, a
// field name in brackets, a number compared with quoted text, and a doubled quote standing for one
// inside a string. The last case matches no row but still has to parse.
INSTANTIATE_TEST_SUITE_P(
    Expressions, FilterTest,
    ::testing::Values(
        FilterCase{"UPPER(NAME) = 'PEAR'", {"1", "3"}}, FilterCase{"name = 'pear'", {"1", "3"}},
        FilterCase{"NAME <> 'pear'", {"2", "4"}}, FilterCase{"NAME = 'pear' and QTY > 2", {"1"}},
        FilterCase{"NAME = 'fig' or (QTY <= 1)", {"3", "4"}},
        FilterCase{"not (QTY >= 5)", {"1", "3"}}, FilterCase{"[ID] = 2", {"2"}},
        FilterCase{"LOWER(NAME) = 'apple' OR ID = '4'", {"2", "4"}}, FilterCase{"NAME is null", {}},
        FilterCase{"NAME is not null and ID < 3", {"1", "2"}}, FilterCase{"NAME = 'it''s'", {}}));

TEST_F(OrderTest, AFilterThatCannotBeReadIsRefusedAndTheOldOneStays) {
  items->SetFilter("ID > 2");
  items->SetFiltered(true);
  // Three ways to fail: an operand is missing, a field is unknown, a parenthesis is left open.
  // After each the accepted text must still be the one in use.
  EXPECT_THROW(items->SetFilter("ID > "), core::EDatabaseError);
  EXPECT_THROW(items->SetFilter("NOPE = 1"), core::EDatabaseError);
  EXPECT_THROW(items->SetFilter("UPPER(NAME = 'x'"), core::EDatabaseError);
  EXPECT_EQ(items->Filter(), "ID > 2");
  EXPECT_EQ(Column(*items, "ID"), (Values{"3", "4"}));
  items->SetFiltered(false);
  EXPECT_EQ(items->RecordCount(), 4);
}

TEST_F(OrderTest, APostedRowThatNoLongerPassesTheFilterLeavesTheView) {
  items->SetFilter("QTY = 5");
  items->SetFiltered(true);
  // The filter shows IDs 2 and 4 and the edit falls on ID 2. With quantity 6 it no longer passes,
  // so the Post hides it; it is not deleted, as the count of 4 without the filter shows.
  items->Edit();
  items->FieldByName("QTY")->SetAsFloat(6);
  items->Post();
  EXPECT_EQ(Column(*items, "ID"), (Values{"4"}));
  items->SetFiltered(false);
  EXPECT_EQ(items->RecordCount(), 4);
}

TEST_F(OrderTest, LookupFindsAValueWithoutMovingTheCursor) {
  items->Next();
  EXPECT_EQ(items->Lookup("ID", int32_t(4), "NAME").AsString(), "fig");
  // With several key fields the values come as an array in the same order, and all must match:
  // "pear" alone would also fit ID 1, but the quantity 1 singles out ID 3.
  EXPECT_EQ(items->Lookup("NAME;QTY", core::VarArrayOf({"pear", 1.0}), "ID").AsInteger(), 3);
  EXPECT_TRUE(items->Lookup("ID", int32_t(9), "NAME").IsNull());
  EXPECT_EQ(items->FieldByName("ID")->AsInteger(), 2);
}

// The choices of a dictionary row follow it through MasterSource and MasterFields.
TEST(MasterFields, DetailShowsTheRowsOfTheMastersRecord) {
  auto heads = core::MakeOwned<TClientDataSet>(nullptr);
  heads->FieldDefs().Add("MN001", TFieldType::String, 10);
  heads->FieldDefs().Add("MN004", TFieldType::String, 10);
  heads->CreateDataSet();
  for (auto [a, b] : {std::pair{"P", "TB021"}, {"P", "TB031"}, {"Q", "TB021"}}) {
    heads->Append();
    heads->FieldByName("MN001")->SetAsString(a);
    heads->FieldByName("MN004")->SetAsString(b);
    heads->Post();
  }
  auto choices = core::MakeOwned<TClientDataSet>(nullptr);
  choices->FieldDefs().Add("MP001", TFieldType::String, 10);
  choices->FieldDefs().Add("MP003", TFieldType::String, 10);
  choices->FieldDefs().Add("MP005", TFieldType::String, 10);
  choices->CreateDataSet();
  // The P/TB031 choice "9" is entered before "1", so the order "1", "9" expected below can come
  // only from the index.
  for (auto [a, b, c] : {std::tuple{"P", "TB031", "9"},
                         {"P", "TB021", "1"},
                         {"P", "TB031", "1"},
                         {"Q", "TB021", "7"}}) {
    choices->Append();
    choices->FieldByName("MP001")->SetAsString(a);
    choices->FieldByName("MP003")->SetAsString(b);
    choices->FieldByName("MP005")->SetAsString(c);
    choices->Post();
  }
  auto headSource = core::MakeOwned<TDataSource>(nullptr);
  headSource->SetDataSet(heads.get());
  // The first two index fields pair by position with the master fields: MP001 with MN001, MP003
  // with MN004. The third takes no part in the match and sorts the rows within one master record.
  choices->SetIndexFieldNames("MP001;MP003;MP005");
  choices->SetMasterFields("MN001;MN004");
  choices->SetMasterSource(headSource.get());
  heads->First();
  EXPECT_EQ(Column(*choices, "MP005"), (Values{"1"}));
  heads->DisableControls();  // the detail follows its master all the same
  heads->Next();
  EXPECT_EQ(Column(*choices, "MP005"), (Values{"1", "9"}));
  heads->Next();
  EXPECT_EQ(Column(*choices, "MP005"), (Values{"7"}));
  heads->EnableControls();
  // Without a master source the restriction is gone and the four choices are visible again.
  choices->SetMasterSource(nullptr);
  EXPECT_EQ(choices->RecordCount(), 4);
}

TEST_F(OrderTest, ClonesShareTheRowsButKeepTheirOwnCursorAndOrder) {
  auto clone = core::MakeOwned<TClientDataSet>(nullptr);
  items->Next();
  // Passing false takes over the source's position and settings; passing true, as further down,
  // starts with no index on the first record.
  clone->CloneCursor(items.get(), false);
  EXPECT_EQ(clone->FieldByName("ID")->AsInteger(), 2);  // the source's row
  clone->SetIndexFieldNames("NAME");
  clone->First();
  EXPECT_EQ(clone->FieldByName("NAME")->AsString(), "apple");
  EXPECT_EQ(items->FieldByName("ID")->AsInteger(), 2);
  // Both cursors stand on ID 2 here, reached by different orders, so the posted quantity must show
  // through items without a refresh.
  clone->Edit();
  clone->FieldByName("QTY")->SetAsFloat(50);
  clone->Post();
  EXPECT_DOUBLE_EQ(items->FieldByName("QTY")->AsFloat(), 50);  // the same row, changed
  AddItem(*clone, 9, "date", 0);
  EXPECT_EQ(items->RecordCount(), 5);
  EXPECT_EQ(items->ChangeCount(), clone->ChangeCount());
  // This removes the apple row that items still stands on. The clone loses it as well, and its own
  // name order holds for the remaining four rows, including the one added through it.
  items->Delete();
  EXPECT_EQ(clone->RecordCount(), 4);
  EXPECT_EQ(Column(*clone, "NAME"), (Values{"date", "fig", "pear", "pear"}));

  auto reset = core::MakeOwned<TClientDataSet>(nullptr);
  reset->CloneCursor(clone.get(), true);
  EXPECT_TRUE(reset->IndexFieldNames().empty());
  EXPECT_EQ(reset->RecNo(), 1);
  auto same = core::MakeOwned<TClientDataSet>(nullptr);
  same->CloneCursor(clone.get(), false);
  EXPECT_EQ(same->IndexFieldNames(), "NAME");
}

TEST_F(OrderTest, AnEditThroughOneCursorOfARowDeletedThroughAnotherIsDropped) {
  auto clone = core::MakeOwned<TClientDataSet>(nullptr);
  clone->CloneCursor(items.get(), false);
  items->Edit();
  items->FieldByName("NAME")->SetAsString("lost");
  // Both cursors are on ID 1. Deleting the row through the clone ends the pending edit in items,
  // and "lost" is neither posted nor brought back as a new row.
  clone->Delete();
  EXPECT_EQ(items->State(), TDataSetState::Browse);
  EXPECT_EQ(Column(*items, "NAME"), (Values{"apple", "pear", "fig"}));
}

}  // namespace
}  // namespace db
