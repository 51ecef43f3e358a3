/*
 * Checks what a data source passes on from its dataset to the links attached to it, and how links
 * act on the dataset in return. The fixture opens ten rows with the cursor on the first and
 * connects the source; each test then attaches the links it needs. A recording link turns
 * notifications into strings for comparing whole sequences, while field links play the part of
 * controls through callbacks.
 */
#include <gtest/gtest.h>

#include <any>

#include "platform/core/Exceptions.h"
#include "tests/platform/db/DbTestSupport.h"

namespace db {
namespace {

using testing::AddItem;
using testing::EventTrace;
using testing::MakeItems;
using Trace = std::vector<std::string>;

// A data link that writes down every notification it gets.
class RecordingLink : public TDataLink {
 public:
  // Grows until a test clears it; unlike EventTrace::Take, reading it does not empty it.
  Trace calls;

 protected:
  // Active is asked inside the callback, so the entry shows the state the link already has when it
  // is told.
  void ActiveChanged() override { calls.push_back(Active() ? "Active" : "Inactive"); }
  void EditingChanged() override { calls.push_back(Editing() ? "Editing" : "NotEditing"); }
  void DataSetChanged() override { calls.push_back("DataSetChanged"); }
  // The distance is how far the link's window of rows shifted, which can be less than the cursor
  // moved: with three rows in the window, going from row 1 to row 5 gives 2.
  void DataSetScrolled(int distance) override {
    calls.push_back("Scrolled:" + std::to_string(distance));
  }
  void LayoutChanged() override { calls.push_back("LayoutChanged"); }
  // A null field means the record as a whole; otherwise the entry names the one field that
  // changed.
  void RecordChanged(TField* field) override {
    calls.push_back(field ? "RecordChanged:" + field->FieldName() : "RecordChanged");
  }
  void UpdateData() override { calls.push_back("UpdateData"); }
  void CheckBrowseMode() override { calls.push_back("CheckBrowseMode"); }
};

class DataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ID equals the row number, so the tests can read the ID to tell which row they are on.
    for (int i = 1; i <= 10; ++i) AddItem(*items, i, "n" + std::to_string(i), i);
    items->First();
    source->SetDataSet(items.get());
  }
  core::Owned<TClientDataSet> items = MakeItems();
  core::Owned<TDataSource> source = core::MakeOwned<TDataSource>(nullptr);
};

TEST_F(DataSourceTest, ALinkFollowsActivityEditingRecordsAndLayout) {
  RecordingLink link;
  // Attaching to a source whose dataset is open reports "Active" at once, which is the first entry
  // expected below.
  link.SetDataSource(source.get());
  items->Next();
  items->Edit();
  items->FieldByName("NAME")->SetAsString("x");
  items->FieldByName("NAME")->SetVisible(false);
  // UpdateData comes before the change back to browse state, so a control can still write its
  // input into the record being posted.
  items->Post();
  items->Close();
  EXPECT_EQ(link.calls,
            (Trace{"Active", "CheckBrowseMode", "Scrolled:1", "CheckBrowseMode", "Editing",
                   "RecordChanged", "RecordChanged:NAME", "LayoutChanged", "UpdateData",
                   "CheckBrowseMode", "NotEditing", "DataSetChanged", "Inactive"}));
}

TEST_F(DataSourceTest, DisableControlsNestsAndEnableSendsOneChange) {
  EventTrace trace;
  trace.Watch(*source);
  RecordingLink link;
  link.SetDataSource(source.get());
  // Removes the "Active" entry that attaching has just caused.
  link.calls.clear();
  items->DisableControls();
  items->DisableControls();
  items->Next();
  items->Edit();
  items->FieldByName("QTY")->SetAsFloat(99);
  items->Post();
  // Two disables need two enables. After the first one the controls are still disabled and the
  // source has announced nothing.
  items->EnableControls();
  EXPECT_TRUE(items->ControlsDisabled());
  EXPECT_TRUE(trace.Take().empty());
  // Writing pending input still reaches the controls while they are disabled.
  EXPECT_EQ(link.calls,
            (Trace{"CheckBrowseMode", "CheckBrowseMode", "UpdateData", "CheckBrowseMode"}));
  link.calls.clear();
  items->EnableControls();
  EXPECT_FALSE(items->ControlsDisabled());
  // The state went from browse to edit and back while disabled: only the data changed.
  EXPECT_EQ(trace.Take(), (Trace{"DataChange"}));
  EXPECT_EQ(link.calls, (Trace{"DataSetChanged"}));
  items->DisableControls();
  // This time the state at the enable differs from the one at the disable, so a StateChange comes
  // before the DataChange.
  items->Edit();
  items->EnableControls();
  EXPECT_EQ(trace.Take(), (Trace{"StateChange", "DataChange"}));
  items->Cancel();
}

TEST_F(DataSourceTest, AWindowOfRowsFollowsTheCursorAndReadsOtherRows) {
  RecordingLink grid;
  grid.SetBufferCount(3);
  grid.SetDataSource(source.get());
  EXPECT_EQ(grid.RecordCount(), 3);
  // The window started at rows 1..3 and shifts only as far as needed to show row 5, that is by 2,
  // which leaves the cursor's row at index 2.
  items->MoveBy(4);  // row 5: the window scrolls to rows 3..5
  EXPECT_EQ(grid.ActiveRecord(), 2);
  EXPECT_EQ(grid.calls.back(), "Scrolled:2");
  std::vector<int> shown;
  for (int i = 0; i < grid.RecordCount(); ++i) {
    // Makes field reads on the dataset come from row i of the window, so a grid can draw its rows
    // without moving the cursor or causing scroll events.
    grid.SetActiveRecord(i);
    shown.push_back(items->FieldByName("ID")->AsInteger());
  }
  // Points field reads back at the cursor's row; otherwise later code would read whichever row was
  // drawn last.
  grid.SetActiveRecord(grid.ActiveRecord());
  EXPECT_EQ(shown, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(items->FieldByName("ID")->AsInteger(), 5);
  items->Last();
  EXPECT_EQ(grid.ActiveRecord(), 2);
  EXPECT_EQ(grid.RecordCount(), 3);
  // After Last the window covers rows 8..10, so index 0 reads ID 8 while the cursor is on row 10.
  grid.SetActiveRecord(0);
  EXPECT_EQ(items->FieldByName("ID")->AsInteger(), 8);
  grid.SetActiveRecord(2);
}

TEST_F(DataSourceTest, FieldLinkWritesTheControlsInputBeforeThePost) {
  TFieldDataLink link;
  std::string controlText;
  // Field is null while the link has no open dataset behind it, as when the name is set before the
  // source, so the text is then left empty.
  link.OnDataChange = {
      [&](core::TObject*) { controlText = link.Field() ? link.Field()->Text() : ""; }};
  link.OnUpdateData = {[&](core::TObject*) { link.Field()->SetText(controlText); }};
  link.SetFieldName("NAME");
  link.SetDataSource(source.get());
  EXPECT_EQ(controlText, "n1");
  EXPECT_TRUE(link.Edit());  // AutoEdit puts the dataset into edit state
  EXPECT_EQ(items->State(), TDataSetState::Edit);
  controlText = "typed";
  // Tells the link that the control holds input the field lacks. Post then has OnUpdateData copy
  // "typed" into NAME before the row is stored.
  link.Modified();
  items->Post();
  EXPECT_EQ(items->FieldByName("NAME")->AsString(), "typed");
  source->SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(items->State(), TDataSetState::Browse);
}

TEST_F(DataSourceTest, RequiredFieldAsksItsControlForTheFocus) {
  TFieldDataLink qty, name;
  int qtyFocus = 0, nameFocus = 0;
  qty.OnFocusRequest = {[&](core::TObject*) { ++qtyFocus; }};
  name.OnFocusRequest = {[&](core::TObject*) { ++nameFocus; }};
  qty.SetFieldName("QTY");
  name.SetFieldName("NAME");
  qty.SetDataSource(source.get());
  name.SetDataSource(source.get());
  // Only QTY is required and only NAME gets a value, so Post throws and just the link of the field
  // at fault is asked to take the focus.
  items->FieldByName("QTY")->SetRequired(true);
  items->Append();
  items->FieldByName("NAME")->SetAsString("x");
  EXPECT_THROW(items->Post(), core::EDatabaseError);
  EXPECT_EQ(qtyFocus, 1);
  EXPECT_EQ(nameFocus, 0);
}

TEST_F(DataSourceTest, FreeingTheDataSetOrDisablingTheSourceDeactivatesLinks) {
  RecordingLink link;
  link.SetDataSource(source.get());
  // A disabled source reports Inactive to its links although the dataset itself stays open;
  // enabling it brings them back without reopening anything.
  source->SetEnabled(false);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(source->State(), TDataSetState::Inactive);
  source->SetEnabled(true);
  EXPECT_TRUE(link.Active());
  // The source must drop its pointer when the dataset is destroyed first, since it outlives the
  // dataset here.
  items.reset();
  EXPECT_EQ(source->DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
}

TEST_F(DataSourceTest, FreeingTheSourceDetachesItsLinks) {
  TFieldDataLink link;
  link.SetFieldName("ID");
  link.SetDataSource(source.get());
  EXPECT_NE(link.Field(), nullptr);
  source.reset();
  EXPECT_EQ(link.DataSource(), nullptr);
  EXPECT_EQ(link.Field(), nullptr);
  items->Next();  // nothing refers to the freed source any more
}

// Bulk work suspends a dataset's and a data source's handlers by name and puts them back.
TEST_F(DataSourceTest, HandlersCanBeTakenAwayAndPutBackByName) {
  int posts = 0, changes = 0;
  items->AfterPost = {[&](TDataSet*) { ++posts; }};
  source->OnDataChange = {[&](core::TObject*, TField*) { ++changes; }};
  std::vector<std::string> names = {"AfterEdit",    "AfterInsert",  "AfterOpen",  "AfterPost",
                                    "BeforeEdit",   "BeforeInsert", "BeforeOpen", "BeforePost",
                                    "BeforeScroll", "AfterScroll"};
  std::vector<std::any> saved;
  for (const std::string& name : names) {
    saved.push_back(core::GetEventProp(items.get(), name));
    // An empty std::any removes the handler. The call succeeds for every name in the list, also
    // for events that have no handler assigned.
    EXPECT_TRUE(core::SetEventProp(items.get(), name, std::any()));
  }
  // Event names are matched without regard to case: the handler is read and removed as
  // "onDataChange" and put back below as "OnDataChange".
  std::any dataChange = core::GetEventProp(source.get(), "onDataChange");
  EXPECT_TRUE(core::SetEventProp(source.get(), "onDataChange", std::any()));
  items->Edit();
  items->FieldByName("QTY")->SetAsFloat(1);
  items->Post();
  EXPECT_EQ(posts, 0);
  EXPECT_EQ(changes, 0);
  // saved[i] belongs to names[i], so both lists must keep the same order.
  for (size_t i = 0; i < names.size(); ++i) core::SetEventProp(items.get(), names[i], saved[i]);
  core::SetEventProp(source.get(), "OnDataChange", dataChange);
  items->Edit();
  // Nothing was modified, yet Post still runs AfterPost, which brings posts to 1. The number of
  // data changes is left open; only their return matters.
  items->Post();
  EXPECT_EQ(posts, 1);
  EXPECT_GT(changes, 0);
}

}  // namespace
}  // namespace db
