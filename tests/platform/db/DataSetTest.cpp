/*
 * Pins down the order in which a client dataset announces its operations, the state and cursor
 * position it ends in, and which calls it refuses. The event tests share a fixture whose trace
 * collects dataset and data source events in one list, so their relative order can be compared.
 * Take empties that list, so each expectation covers only what happened since the previous Take.
 * The later tests build their own datasets and check states, errors and navigation without a
 * trace.
 */
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "tests/platform/db/DbTestSupport.h"

namespace db {
namespace {

using testing::AddItem;
using testing::EventTrace;
using testing::MakeItems;
using Trace = std::vector<std::string>;

// A dataset with two rows, watched together with a data source over it.
class DataSetEvents : public ::testing::Test {
 protected:
  // The trace is attached last, after the rows are posted and the source is connected, so a test
  // starts on row 1 with nothing recorded yet.
  void SetUp() override {
    AddItem(*items, 1, "one", 1);
    AddItem(*items, 2, "two", 2);
    items->First();
    source->SetDataSet(items.get());
    trace.Watch(*items);
    trace.Watch(*source);
  }
  core::Owned<TClientDataSet> items = MakeItems();
  core::Owned<TDataSource> source = core::MakeOwned<TDataSource>(nullptr);
  EventTrace trace;
};

TEST_F(DataSetEvents, OpenAndCloseAnnounceThemselvesInOrder) {
  items->Close();
  EXPECT_EQ(trace.Take(), (Trace{"BeforeClose", "StateChange", "AfterClose"}));
  items->CreateDataSet();
  EXPECT_EQ(trace.Take(),
            (Trace{"BeforeOpen", "StateChange", "DataChange", "AfterOpen", "AfterScroll"}));
}

TEST_F(DataSetEvents, AppendTypePostComeInOrder) {
  // OnNewRecord comes after the state change but before DataChange, so values set by its handler
  // are in place when the source reports the new record.
  items->Append();
  EXPECT_EQ(trace.Take(), (Trace{"BeforeInsert", "BeforeScroll", "StateChange", "OnNewRecord",
                                 "DataChange", "AfterInsert", "AfterScroll"}));
  items->FieldByName("NAME")->SetAsString("three");
  EXPECT_EQ(trace.Take(), (Trace{"DataChange:NAME"}));
  items->Post();
  EXPECT_EQ(trace.Take(), (Trace{"BeforePost", "StateChange", "DataChange", "AfterPost"}));
  EXPECT_EQ(items->RecordCount(), 3);
  EXPECT_EQ(items->FieldByName("NAME")->AsString(), "three");
}

TEST_F(DataSetEvents, EditCancelAndDeleteComeInOrder) {
  items->Edit();
  EXPECT_EQ(trace.Take(), (Trace{"BeforeEdit", "StateChange", "DataChange", "AfterEdit"}));
  items->FieldByName("NAME")->SetAsString("changed");
  // Drops the DataChange:NAME entry caused by the write, so that the next Take shows only what
  // Cancel announces.
  trace.Take();
  items->Cancel();
  EXPECT_EQ(trace.Take(), (Trace{"BeforeCancel", "StateChange", "DataChange", "AfterCancel"}));
  EXPECT_EQ(items->FieldByName("NAME")->AsString(), "one");
  // Deleting row 1 leaves the cursor on the row that followed it, so NAME then reads "two". The
  // dataset stays in browse state, hence no StateChange in the list.
  items->Delete();
  EXPECT_EQ(trace.Take(),
            (Trace{"BeforeDelete", "BeforeScroll", "DataChange", "AfterDelete", "AfterScroll"}));
  EXPECT_EQ(items->FieldByName("NAME")->AsString(), "two");
}

TEST_F(DataSetEvents, MovingPostsAModifiedRecordFirst) {
  items->Edit();
  items->FieldByName("QTY")->SetAsFloat(5);
  trace.Take();
  // The post runs to its end, AfterPost included, before the first scroll event. A handler of
  // BeforeScroll therefore sees the edit already stored.
  items->Next();
  EXPECT_EQ(trace.Take(), (Trace{"BeforePost", "StateChange", "DataChange", "AfterPost",
                                 "BeforeScroll", "DataChange", "AfterScroll"}));
  // Next has moved to row 2, so the test returns to row 1 to see that the 5 was stored there.
  items->First();
  EXPECT_DOUBLE_EQ(items->FieldByName("QTY")->AsFloat(), 5);
}

// An insert in which no field was written is dropped on leaving it. The count stays at 2, where a
// post would have made it 3.
TEST_F(DataSetEvents, MovingCancelsAnUntouchedInsert) {
  items->Append();
  trace.Take();
  items->First();
  EXPECT_EQ(trace.Take(), (Trace{"BeforeCancel", "StateChange", "DataChange", "AfterCancel",
                                 "BeforeScroll", "DataChange", "AfterScroll"}));
  EXPECT_EQ(items->RecordCount(), 2);
}

TEST_F(DataSetEvents, ScrollEventsComeEvenWhenTheCursorCannotMove) {
  items->Last();
  trace.Take();
  // The cursor is already on the last row, yet the events are the same as for a real move.
  // Handlers cannot take AfterScroll as proof that the row changed.
  items->Next();
  EXPECT_EQ(trace.Take(), (Trace{"BeforeScroll", "DataChange", "AfterScroll"}));
  EXPECT_TRUE(items->Eof());
}

// An exception from a Before handler passes through to the caller and leaves the state as it was.
// A vetoed Append stays in Browse with 2 rows; a vetoed Post stays in Edit and keeps the typed
// value, so the user could correct it and post again.
TEST_F(DataSetEvents, AbortInABeforeEventStopsTheOperation) {
  items->BeforeInsert = {[](TDataSet*) { throw core::EAbort(); }};
  EXPECT_THROW(items->Append(), core::EAbort);
  EXPECT_EQ(items->State(), TDataSetState::Browse);
  EXPECT_EQ(items->RecordCount(), 2);
  items->BeforeInsert.Clear();

  items->BeforePost = {[](TDataSet*) { throw core::EAbort(); }};
  items->Edit();
  items->FieldByName("NAME")->SetAsString("kept");
  EXPECT_THROW(items->Post(), core::EAbort);
  EXPECT_EQ(items->State(), TDataSetState::Edit);
  EXPECT_EQ(items->FieldByName("NAME")->AsString(), "kept");
  EXPECT_EQ(items->ChangeCount(), 2);  // the two appends of the fixture; nothing else posted
}

TEST_F(DataSetEvents, NewRecordDefaultsDoNotCountAsModifications) {
  // The handler writes NAME while the record is being set up, and Modified stays false. The same
  // kind of write after Append has returned, as for QTY below, sets it.
  items->OnNewRecord = {[](TDataSet* d) { d->FieldByName("NAME")->SetAsString("default"); }};
  items->Append();
  EXPECT_FALSE(items->Modified());
  EXPECT_EQ(items->FieldByName("NAME")->AsString(), "default");
  items->FieldByName("QTY")->SetAsFloat(1);
  EXPECT_TRUE(items->Modified());
}

TEST_F(DataSetEvents, NewRecordHandlerMayCancelTheNewRecord) {
  // Cancel runs inside Append here, so Append has to notice that its record is gone: it returns in
  // Browse state and skips AfterInsert, while AfterCancel still comes once.
  items->OnNewRecord = {[](TDataSet* d) { d->Cancel(); }};
  items->Append();
  Trace events = trace.Take();
  EXPECT_EQ(items->State(), TDataSetState::Browse);
  EXPECT_EQ(items->RecordCount(), 2);
  EXPECT_EQ(std::count(events.begin(), events.end(), "AfterInsert"), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "AfterCancel"), 1);
}

TEST_F(DataSetEvents, EditOfAnEmptyDataSetInserts) {
  items->EmptyDataSet();
  // With no row to edit, Edit starts a new record instead, so callers must not assume the Edit
  // state afterwards.
  items->Edit();
  EXPECT_EQ(items->State(), TDataSetState::Insert);
}

TEST(DataSetStates, ClosedAndEmptyDataSetsRefuseWhatTheyCannotDo) {
  auto items = MakeItems();
  EXPECT_TRUE(items->IsEmpty());
  EXPECT_TRUE(items->Bof());
  EXPECT_TRUE(items->Eof());
  EXPECT_THROW(items->Delete(), core::EDatabaseError);
  try {
    items->Post();
    // Reached only if Post did not throw; FAIL then ends the test. The try block is used because
    // EXPECT_THROW checks the type but not the message.
    FAIL();
  } catch (const core::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Dataset not in edit or insert mode");
  }
  items->Close();
  EXPECT_THROW(items->First(), core::EDatabaseError);
  EXPECT_EQ(items->RecordCount(), 0);
  EXPECT_EQ(items->FieldCount(), 0);  // fields made from the definitions live while it is open
  EXPECT_EQ(items->FieldDefs().Count(), 3);
  // Read-only is set while the dataset is closed. Opening it still works; only the attempt to add
  // a record is refused.
  items->SetReadOnly(true);
  items->CreateDataSet();
  EXPECT_THROW(items->Append(), core::EDatabaseError);
}

TEST(DataSetNavigation, BofEofRecNoAndBookmarks) {
  auto items = MakeItems();
  for (int i = 1; i <= 5; ++i) AddItem(*items, i, "n" + std::to_string(i), i);
  items->First();
  EXPECT_TRUE(items->Bof());
  EXPECT_FALSE(items->Eof());
  EXPECT_EQ(items->RecNo(), 1);
  items->Prior();
  EXPECT_TRUE(items->Bof());
  // MoveBy returns the rows actually moved: 3 from row 1 gives row 4, but the 5 asked for below
  // gives 1, because only row 5 is left, and sets Eof.
  EXPECT_EQ(items->MoveBy(3), 3);
  EXPECT_FALSE(items->Bof());
  EXPECT_EQ(items->RecNo(), 4);
  TBookmark mark = items->GetBookmark();
  EXPECT_EQ(items->MoveBy(5), 1);
  EXPECT_TRUE(items->Eof());
  items->SetRecNo(2);
  EXPECT_EQ(items->FieldByName("ID")->AsInteger(), 2);
  items->SetIndexFieldNames("NAME");  // a new order: the bookmark still names its row
  items->GotoBookmark(mark);
  EXPECT_EQ(items->FieldByName("ID")->AsInteger(), 4);
  // The bookmark dies with its row. Code that may have deleted the row must ask BookmarkValid
  // first, since GotoBookmark throws.
  items->Delete();
  EXPECT_FALSE(items->BookmarkValid(mark));
  EXPECT_THROW(items->GotoBookmark(mark), core::EDatabaseError);
}

// The forms enable edit and delete when the dataset is not at both its beginning and end.
TEST(DataSetNavigation, AfterTheFirstPostTheDataSetIsNoLongerAtBothEnds) {
  auto items = MakeItems();
  EXPECT_TRUE(items->Bof() && items->Eof());
  AddItem(*items, 1, "a", 0);
  EXPECT_FALSE(items->Bof() && items->Eof());
  // There is no second row to move to, but the attempt is what sets Eof. Deleting the only row
  // then makes both ends true again.
  items->Next();
  EXPECT_TRUE(items->Eof());
  items->Delete();
  EXPECT_TRUE(items->Bof() && items->Eof());
}

TEST(DataSetNavigation, InsertGoesBeforeTheCurrentRowAndAppendAfterTheLast) {
  auto items = MakeItems();
  AddItem(*items, 1, "a", 0);
  AddItem(*items, 3, "c", 0);
  items->First();
  items->Next();
  // The cursor is on the row with ID 3, the second one. The new row takes its place, so RecNo is 2
  // even before the post. No index is set, so the order 1, 2, 3 comes from the position and not
  // from sorting.
  items->Insert();
  items->FieldByName("ID")->SetAsInteger(2);
  EXPECT_EQ(items->RecNo(), 2);
  items->Post();
  EXPECT_EQ(testing::Column(*items, "ID"), (std::vector<std::string>{"1", "2", "3"}));
  items->First();
  // Starting from the first row shows that Append ignores the cursor: the new row becomes number
  // 4.
  items->Append();
  items->FieldByName("ID")->SetAsInteger(4);
  items->Post();
  EXPECT_EQ(testing::Column(*items, "ID"), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(items->RecNo(), 4);
}

}  // namespace
}  // namespace db
