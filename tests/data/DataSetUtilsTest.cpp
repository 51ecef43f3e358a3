/*
 * Exercises the dataset helpers against in-memory client datasets and a provider that runs in the
 * same process: deleting with nested rows, querying, paging, blank and duplicate checks, copying,
 * and suspending handlers. A base fixture supplies a scratch installation, an application and one
 * owner component; the derived fixtures add a provider, a head record or a set of lines in their
 * SetUp, after calling the base one. Components are created with plain new and handed to the
 * owner, which frees them at tear-down. Much of the checking is done through side effects, such as
 * the order in which handlers fire, the record number, the screen cursor and a log file. Two tests
 * at the end leave datasets aside and check the module name test and the call to the shell.
 */
#include "data/DataSetUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/midas/Connection.h"
#include "platform/midas/MemoryAppServer.h"
#include "platform/vcl/Forms.h"
#include "platform/win/System.h"
#include "tests/common/Installation.h"

namespace {

using core::Variant;

// The cast gives null for a field of another type, and callers pass the result straight on to
// SetDataSetField, so the name must be that of a DataSet field.
db::TDataSetField* NestedField(db::TDataSet& dataSet, const std::string& name) {
  return dynamic_cast<db::TDataSetField*>(dataSet.FieldByName(name));
}

// Plan items with their lines nested in each item and supplier splits nested in each line,
// as the plan screen's provider delivers them.
class PlanDocuments {
 public:
  // Builds from the outside in. The whole tree of definitions must exist before CreateDataSet
  // turns it into fields, and each nested dataset is opened before the next level is looked up in
  // it: the qryFoot field is found through lines, so lines has to be open by then. The three
  // pointers are not freed here; they belong to the owner passed in.
  explicit PlanDocuments(core::TComponent* owner) {
    items = new db::TClientDataSet(owner);
    items->SetName("cdsMain");
    items->FieldDefs().Add("TA001", db::TFieldType::String, 10);
    items->FieldDefs().Add("TA002", db::TFieldType::Float);
    db::TFieldDef& lineDef = items->FieldDefs().Add("qryBody", db::TFieldType::DataSet);
    lineDef.ChildDefs().Add("TB001", db::TFieldType::String, 10);
    lineDef.ChildDefs().Add("TB002", db::TFieldType::String, 4);
    lineDef.ChildDefs().Add("TB003", db::TFieldType::Float);
    db::TFieldDef& splitDef = lineDef.ChildDefs().Add("qryFoot", db::TFieldType::DataSet);
    splitDef.ChildDefs().Add("TC001", db::TFieldType::String, 10);
    items->CreateDataSet();

    lines = new db::TClientDataSet(owner);
    lines->SetName("cdsBody1");
    lines->SetDataSetField(NestedField(*items, "qryBody"));
    lines->Open();
    splits = new db::TClientDataSet(owner);
    splits->SetName("cdsBody2");
    splits->SetDataSetField(NestedField(*lines, "qryFoot"));
    splits->Open();
  }

  void AddItem(const std::string& item, const std::vector<std::string>& lineNumbers) {
    items->Append();
    items->FieldByName("TA001")->SetAsString(item);
    items->Post();
    for (const std::string& number : lineNumbers) {
      lines->Append();
      lines->FieldByName("TB001")->SetAsString(item);
      lines->FieldByName("TB002")->SetAsString(number);
      lines->Post();
    }
  }
  // Adds to whichever line is current; to reach another line, move the lines cursor first.
  void AddSplit(const std::string& supplier) {
    splits->Append();
    splits->FieldByName("TC001")->SetAsString(supplier);
    splits->Post();
  }
  // Walks the dataset with its own cursor and leaves it at the end, so callers that need a certain
  // row must position it again. On a nested dataset it lists the rows of the current parent row.
  static std::vector<std::string> Column(db::TDataSet& data, const std::string& field) {
    std::vector<std::string> values;
    for (data.First(); !data.Eof(); data.Next())
      values.push_back(data.FieldByName(field)->AsString());
    return values;
  }

  db::TClientDataSet* items;
  db::TClientDataSet* lines;
  db::TClientDataSet* splits;
};

class DataSetUtils : public Installation {
 protected:
  void SetUp() override {
    Installation::SetUp();
    WriteRegistry({{"ClientPath", "D:\\App"}});
    application_ = std::make_unique<vcl::TApplication>();
    owner_ = core::MakeOwned<core::TComponent>(nullptr);
  }
  // Components are freed while the application still exists, and both are gone before the
  // installation under them is torn down. Keep this order when adding members.
  void TearDown() override {
    owner_.reset();
    application_.reset();
    Installation::TearDown();
  }

  std::unique_ptr<vcl::TApplication> application_;
  core::Owned<core::TComponent> owner_;
};

TEST_F(DataSetUtils, DeletingAnItemRemovesItsLinesAndSplitsFromTheLastOne) {
  PlanDocuments plan(owner_.get());
  plan.AddItem("P1", {"0001", "0002", "0003"});
  // First and Next make 0002 the current line, so both splits hang under the middle line rather
  // than the last one.
  plan.lines->First();
  plan.lines->Next();
  plan.AddSplit("S1");
  plan.AddSplit("S2");
  plan.AddItem("P2", {"0001"});
  // Adding P2 left it current; going back to P1 makes that the item to be deleted.
  plan.items->First();

  std::vector<std::string> deleted;
  bool controlsFollowed = false;
  auto watch = [&](db::TClientDataSet* data, const char* field) {
    // BeforeDelete runs while the doomed row is still current, so its key can be read. The flag
    // latches: one deletion with the item controls enabled is enough to leave it true.
    data->BeforeDelete = {[&, data, field](db::TDataSet*) {
      deleted.push_back(data->FieldByName(field)->AsString());
      controlsFollowed = controlsFollowed || !plan.items->ControlsDisabled();
    }};
  };
  watch(plan.items, "TA001");
  watch(plan.lines, "TB002");
  watch(plan.splits, "TC001");

  // With false the current item goes with all that is nested in it, while P2 stays. The next test
  // passes true and sees every line of the dataset go.
  EXPECT_TRUE(DeleteWithLines(plan.items, false));

  // Rows go from the last to the first and children before their parent: 0003 has no splits, then
  // S2 and S1 clear the way for 0002, then 0001, and the item comes last.
  EXPECT_EQ(deleted, (std::vector<std::string>{"0003", "S2", "S1", "0002", "0001", "P1"}));
  EXPECT_FALSE(controlsFollowed) << "controls are disabled while rows go";
  EXPECT_FALSE(plan.items->ControlsDisabled());
  EXPECT_EQ(PlanDocuments::Column(*plan.items, "TA001"), std::vector<std::string>{"P2"});
  // Column left the items cursor at the end; P2 has to be current for its lines to be listed.
  plan.items->First();
  EXPECT_EQ(PlanDocuments::Column(*plan.lines, "TB001"), std::vector<std::string>{"P2"});
}

TEST_F(DataSetUtils, DeletingANestedDatasetEmptiesIt) {
  PlanDocuments plan(owner_.get());
  plan.AddItem("P1", {"0001", "0002"});
  plan.AddSplit("S1");
  EXPECT_TRUE(DeleteWithLines(plan.lines, true));
  EXPECT_TRUE(plan.lines->IsEmpty());
  // The parent item must survive when its nested lines are the dataset being emptied.
  EXPECT_EQ(plan.items->RecordCount(), 1);
}

// The plan provider of a memory application server, with every data request recorded.
class ProviderQueries : public DataSetUtils {
 protected:
  void SetUp() override {
    DataSetUtils::SetUp();
    server_ = std::make_shared<midas::MemoryAppServer>();
    midas::MemoryAppServer::Table table;
    table.fields = {{"TA001", "string", 10, 0, {}}, {"TA002", "r8", 0, 0, {}}};
    table.keyFields = {"TA001"};
    // Gives the keys P1 to P5 with the values 1.5 to 7.5.
    for (int i = 1; i <= 5; ++i)
      table.rows.push_back({Variant("P" + std::to_string(i)), Variant(i * 1.5)});
    server_->AddTable("MRPTA", table);
    server_->AddProvider("pvdMain", "MRPTA");
    // Records the request before it can fail, so refused queries are recorded too. The cursor is
    // sampled here because a helper that puts it back leaves nothing to see after the call. The
    // condition is not applied to the table, which is why five rows are expected even when P2
    // alone is asked for.
    server_->OnDataRequest = [this](const std::string&, const Variant& data) {
      requests_.push_back(data);
      cursorDuringRequest_ = vcl::Screen().Cursor();
      if (failing_) throw core::EOleException("The provider refused the query");
      return Variant();
    };
    connection_ = new midas::TInProcessConnection(owner_.get());
    connection_->SetAppServer(server_);
    items_ = new db::TClientDataSet(owner_.get());
    items_->SetName("cdsMain");
    items_->SetRemoteServer(connection_);
    items_->SetProviderName("pvdMain");
  }

  std::shared_ptr<midas::MemoryAppServer> server_;
  midas::TInProcessConnection* connection_ = nullptr;
  db::TClientDataSet* items_ = nullptr;
  std::vector<Variant> requests_;
  // Starts as the default cursor, so the hourglass check cannot pass unless a request really ran.
  vcl::TCursor cursorDuringRequest_ = vcl::crDefault;
  // Read at the time of each request, so a test can open the dataset successfully first and then
  // switch failure on.
  bool failing_ = false;
};

// The word All in any letter case stands for no condition and is sent as an empty text. The whole
// condition is compared, not its beginning: "Allow = 1" starts with the same letters and must go
// through unchanged.
TEST_F(ProviderQueries, OpenWithConditionSendsConditionAndOrder) {
  struct Case {
    const char *where, *order, *sentWhere;
  };
  const Case cases[] = {
      {"All", "TA001", ""},
      {"all", "", ""},
      {"ALL", "TA002 DESC", ""},
      {"MRPTA.TA001 = 'P2'", "TA001", "MRPTA.TA001 = 'P2'"},
      {"", "", ""},
      {"Allow = 1", "", "Allow = 1"},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that the size check counts the requests of one call. From the
    // second case on the dataset is already open, so reopening with a new condition is covered as
    // well.
    requests_.clear();
    OpenWithCondition(items_, c.where, c.order);
    SCOPED_TRACE(c.where);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0], core::VarArrayOf({c.sentWhere, c.order}));
    EXPECT_EQ(cursorDuringRequest_, vcl::crHourGlass);
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
    EXPECT_TRUE(items_->Active());
    EXPECT_EQ(items_->RecordCount(), 5);
  }
}

TEST_F(ProviderQueries, FailedQueryIsLoggedAndLeavesTheDatasetClosed) {
  // The log file name carries the date, so the clock is fixed to make the name below predictable.
  FixClock(2024, 3, 5);
  // Opens successfully first; otherwise the closed state checked after the failure would prove
  // nothing.
  OpenWithCondition(items_, "All", "");
  ASSERT_TRUE(items_->Active());
  failing_ = true;
  // The helper handles the provider's exception itself: the caller sees a closed dataset and a
  // restored cursor, and the message goes to the log.
  EXPECT_NO_THROW(OpenWithCondition(items_, "TA001 = 'P1'", ""));
  EXPECT_FALSE(items_->Active());
  EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
  const std::string log = ReadFile("D:\\App\\Log\\Alert_knlBase-103_20240305.log");
  EXPECT_NE(log.find("] The provider refused the query"), std::string::npos) << log;
}

TEST_F(ProviderQueries, FetchNextOrLastPagesThroughThePackets) {
  // The packet size has to be set before opening, so that the first fetch brings two of the five
  // rows.
  items_->SetPacketRecords(2);
  OpenWithCondition(items_, "All", "");
  struct Step {
    int recNo, recordCount;
  };
  // From the first row: the last fetched row, then the next packet, and so on.
  const Step steps[] = {{2, 2}, {2, 4}, {4, 4}, {4, 5}, {5, 5}, {5, 5}};
  int n = 0;
  // Each call does one of two things. Away from the last fetched row it moves there, 1 to 2; on
  // that row it fetches another packet and stays put, so the count goes from 2 to 4 while the row
  // is still 2. The last packet holds one row, and once row 5 of 5 is reached a further call
  // changes nothing.
  for (const Step& step : steps) {
    FetchNextOrLast(items_);
    SCOPED_TRACE(++n);
    EXPECT_EQ(items_->RecNo(), step.recNo);
    EXPECT_EQ(items_->RecordCount(), step.recordCount);
  }
}

// A head dataset with persistent fields of every kind the required-field check meets.
class RequiredFields : public DataSetUtils {
 protected:
  // Each field but TA006 is blank, and TA002, TA003 and TA004 each have one property that exempts
  // them: read-only, hidden and calculated. The fields are attached before CreateDataSet, which
  // builds the dataset from them. The appended record is left unposted, so the check runs on a row
  // still being entered.
  void SetUp() override {
    DataSetUtils::SetUp();
    head_ = new db::TClientDataSet(owner_.get());
    head_->SetName("cdsMain");
    auto add = [this](const char* name) {
      auto* field = new db::TStringField(owner_.get());
      field->SetFieldName(name);
      field->SetSize(10);
      field->SetDataSet(head_);
      return field;
    };
    add("TA001");
    add("TA002")->SetReadOnly(true);
    add("TA003")->SetVisible(false);
    add("TA004")->SetFieldKind(db::TFieldKind::Calculated);
    add("TA005");
    add("TA006");
    head_->CreateDataSet();
    head_->Append();
    // Spaces alone must count as blank.
    head_->FieldByName("TA005")->SetAsString("   ");
    head_->FieldByName("TA006")->SetAsString("x");
  }
  db::TClientDataSet* head_ = nullptr;
};

// The order of the list decides, not the order of the fields: TA006 is filled, so TA005 is
// reported ahead of TA001. Lists for other datasets are passed over, which is why cdsBody1:TA001
// finds nothing although the head's TA001 is blank. An unknown name such as TA009 is skipped,
// spaces around names are allowed, and a dataset name without a field list finds nothing.
TEST_F(RequiredFields, FirstEditableVisibleDataFieldWithBlankText) {
  struct Case {
    const char* lists;
    const char* found;  // null: none
  };
  const Case cases[] = {
      {"cdsMain:TA002,TA003,TA004,TA001", "TA001"},
      {"cdsMain:TA002,TA003,TA004", nullptr},
      {"cdsMain:TA006,TA005,TA001", "TA005"},
      {"CDSMAIN:TA006", nullptr},
      {"cdsBody1:TA001;cdsMain:TA009, TA006 , TA005", "TA005"},
      {"cdsBody1:TA001", nullptr},
      {"", nullptr},
      {"cdsMain", nullptr},
  };
  for (const Case& c : cases) {
    // Reset for each case, so a field left from the case before cannot satisfy the checks below.
    db::TField* field = nullptr;
    SCOPED_TRACE(c.lists);
    EXPECT_EQ(FindEmptyField(head_, c.lists, field), c.found != nullptr);
    if (c.found) {
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->FieldName(), c.found);
    }
  }
}

// Plan lines and a snapshot of them, as the sub-grid window keeps one.
class DuplicateKeys : public DataSetUtils {
 protected:
  // Rows 1 and 4 share the key A, 1. Rows 5 and 6 differ, but their values both run together to
  // ABC, so they catch a comparison of joined text without a separator.
  void SetUp() override {
    DataSetUtils::SetUp();
    lines_ = new db::TClientDataSet(owner_.get());
    lines_->SetName("cdsBody1");
    lines_->FieldDefs().Add("TB001", db::TFieldType::String, 10);
    lines_->FieldDefs().Add("TB002", db::TFieldType::String, 10);
    lines_->CreateDataSet();
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
             {"A", "1"}, {"B", "1"}, {"A", "2"}, {"A", "1"}, {"AB", "C"}, {"A", "BC"}}) {
      lines_->Append();
      lines_->FieldByName("TB001")->SetAsString(a);
      lines_->FieldByName("TB002")->SetAsString(b);
      lines_->Post();
    }
    // The snapshot pointer is still null here, so CopyStructure makes the dataset. CopyRows gets
    // no data source because nothing is bound to these lines.
    ASSERT_TRUE(CopyStructure(owner_.get(), lines_, snapshot_));
    ASSERT_TRUE(CopyRows(lines_, snapshot_, nullptr));
  }
  db::TClientDataSet* lines_ = nullptr;
  db::TClientDataSet* snapshot_ = nullptr;
};

// The snapshot also holds the row being checked, so a match with itself must not count: B, 1 in
// row 2 is found there once and is no duplicate. With no key names the given field alone is the
// key: row 2 has "1" in TB002, as rows 1 and 4 do, while the "2" of row 3 is unique.
TEST_F(DuplicateKeys, RowIsADuplicateOnlyOfAnotherRow) {
  struct Case {
    int row;
    const char* field;
    const char* keyNames;
    bool duplicate;
  };
  const Case cases[] = {
      {1, "TB001", "TB001+TB002", true},
      {4, "TB002", "TB001+TB002", true},
      {2, "TB001", "TB001+TB002", false},
      {2, "TB002", "", true},
      {3, "TB002", "", false},
      {3, "TB001", "TB001", true},
      {2, "TB001", "TB001", false},
      {5, "TB001", "TB001+TB002", false},
      {6, "TB002", " TB001 + TB002 ", false},
  };
  for (const Case& c : cases) {
    lines_->SetRecNo(c.row);
    SCOPED_TRACE(std::to_string(c.row) + " " + c.keyNames);
    EXPECT_EQ(IsDuplicateKey(snapshot_, lines_->FieldByName(c.field), c.keyNames), c.duplicate);
    // The check must leave the user's current line where it was.
    EXPECT_EQ(lines_->RecNo(), c.row);
  }
}

TEST_F(DataSetUtils, CopiedStructureLeavesOutNestedFields) {
  PlanDocuments plan(owner_.get());
  db::TClientDataSet* copy = nullptr;
  ASSERT_TRUE(CopyStructure(owner_.get(), plan.lines, copy));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Owner(), owner_.get());
  EXPECT_TRUE(copy->Active());
  EXPECT_TRUE(copy->IsEmpty());
  // The lines have four fields; the nested qryFoot is the one left out.
  ASSERT_EQ(copy->FieldDefs().Count(), 3);
  const std::pair<const char*, db::TFieldType> expected[] = {{"TB001", db::TFieldType::String},
                                                             {"TB002", db::TFieldType::String},
                                                             {"TB003", db::TFieldType::Float}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy->FieldDefs().Items(i).Name(), expected[i].first);
    EXPECT_EQ(copy->FieldDefs().Items(i).DataType(), expected[i].second);
  }
  EXPECT_EQ(copy->FieldByName("TB002")->Size(), 4);

  // A target that exists is given the new structure.
  db::TClientDataSet* again = copy;
  ASSERT_TRUE(CopyStructure(owner_.get(), plan.items, again));
  EXPECT_EQ(again, copy);
  // The old three fields are replaced, not added to: TA001 and TA002 remain, and the nested
  // qryBody is left out again.
  EXPECT_EQ(copy->FieldCount(), 2);
  EXPECT_NE(copy->FindField("TA002"), nullptr);
}

// The source is never opened or created, so the structure has to come from its persistent fields
// alone.
TEST_F(DataSetUtils, CopiedStructureLeavesOutCalculatedFields) {
  auto* source = new db::TClientDataSet(owner_.get());
  auto add = [&](db::TField* field, const char* name) {
    field->SetFieldName(name);
    field->SetDataSet(source);
    return field;
  };
  add(new db::TStringField(owner_.get()), "TB004")->SetSize(6);
  add(new db::TStringField(owner_.get()), "TB004C")->SetFieldKind(db::TFieldKind::Calculated);
  add(db::CreateField(owner_.get(), db::TFieldType::Integer), "TB005");

  db::TClientDataSet* copy = nullptr;
  ASSERT_TRUE(CopyStructure(owner_.get(), source, copy));
  ASSERT_EQ(copy->FieldCount(), 2);
  EXPECT_EQ(copy->Fields(0)->FieldName(), "TB004");
  EXPECT_EQ(copy->Fields(0)->Size(), 6);
  // With TB004C left out, TB005 moves up to index 1.
  EXPECT_EQ(copy->Fields(1)->DataType(), db::TFieldType::Integer);
}

TEST_F(DataSetUtils, FailedStructureCopyFreesTheTargetItMade) {
  auto* source = new db::TClientDataSet(owner_.get());
  // This field is given no name, which is what makes the copy fail.
  auto* unnamed = new db::TStringField(owner_.get());
  unnamed->SetSize(4);
  unnamed->SetDataSet(source);
  // Counted after the source and its field were made, so a target left behind by the failed copy
  // would show up as a difference.
  const int components = owner_->ComponentCount();

  db::TClientDataSet* target = nullptr;
  EXPECT_FALSE(CopyStructure(owner_.get(), source, target));
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(owner_->ComponentCount(), components);
}

TEST_F(DataSetUtils, CopyRowsWithTheLineHandlersSwitchedOff) {
  PlanDocuments plan(owner_.get());
  plan.AddItem("P1", {"0001", "0002", "0003"});
  // Positioned before the handlers are attached, so this move is not counted. Row 2 is used
  // because neither end of the dataset could reveal a cursor that was not put back.
  plan.lines->SetRecNo(2);
  auto* source = new db::TDataSource(owner_.get());
  source->SetDataSet(plan.lines);
  std::map<std::string, int> fired;
  plan.lines->AfterScroll = {[&](db::TDataSet*) { ++fired["AfterScroll"]; }};
  plan.lines->BeforeScroll = {[&](db::TDataSet*) { ++fired["BeforeScroll"]; }};
  source->OnDataChange = {[&](core::TObject*, db::TField*) { ++fired["DataChange"]; }};

  db::TClientDataSet* copy = nullptr;
  ASSERT_TRUE(CopyStructure(owner_.get(), plan.lines, copy));
  copy->Append();
  // A row already in the target must be gone afterwards: the copy replaces the contents instead of
  // adding to them.
  copy->FieldByName("TB001")->SetAsString("OLD");
  copy->Post();
  ASSERT_TRUE(CopyRows(plan.lines, copy, source));

  EXPECT_TRUE(fired.empty()) << "handlers fired during the copy";
  EXPECT_EQ(plan.lines->RecNo(), 2);
  EXPECT_EQ(PlanDocuments::Column(*copy, "TB002"),
            (std::vector<std::string>{"0001", "0002", "0003"}));
  EXPECT_EQ(PlanDocuments::Column(*copy, "TB001"), (std::vector<std::string>{"P1", "P1", "P1"}));
  // Moving from row 2 to row 1 is a real scroll, so AfterScroll has to fire once if it was put
  // back.
  plan.lines->First();
  EXPECT_EQ(fired["AfterScroll"], 1) << "the handlers are back afterwards";
  EXPECT_GE(fired["DataChange"], 1);
}

TEST_F(DataSetUtils, FailedRowCopyKeepsTheCurrentLineAndTheHandlers) {
  PlanDocuments plan(owner_.get());
  plan.AddItem("P1", {"0001", "0002", "0003"});
  plan.lines->SetRecNo(3);
  auto* source = new db::TDataSource(owner_.get());
  source->SetDataSet(plan.lines);
  plan.lines->AfterScroll = {[](db::TDataSet*) {}};
  auto* narrow = new db::TClientDataSet(owner_.get());  // has no field TB003
  narrow->FieldDefs().Add("TB001", db::TFieldType::String, 10);
  narrow->FieldDefs().Add("TB002", db::TFieldType::String, 4);
  narrow->CreateDataSet();

  // A plain field missing from the target raises an error, whereas a nested field is passed over:
  // the copies made by CopyStructure lack qryFoot too and still accept the rows.
  EXPECT_THROW(CopyRows(plan.lines, narrow, source), core::EDatabaseError);
  EXPECT_EQ(plan.lines->RecNo(), 3);
  // Browse state shows that the row being added when the error struck was not left half entered.
  EXPECT_EQ(narrow->State(), db::TDataSetState::Browse);
  EXPECT_TRUE(plan.lines->AfterScroll);
}

// A missing dataset or a closed source gives false without an exception. An open source with no
// rows is not a failure: the result is true and the copy is empty.
TEST_F(DataSetUtils, CopyRowsNeedsBothDatasetsAndAnOpenSource) {
  PlanDocuments plan(owner_.get());
  plan.AddItem("P1", {"0001"});
  db::TClientDataSet* copy = nullptr;
  ASSERT_TRUE(CopyStructure(owner_.get(), plan.lines, copy));
  EXPECT_FALSE(CopyRows(plan.lines, nullptr, nullptr));
  EXPECT_FALSE(CopyRows(nullptr, copy, nullptr));
  plan.splits->Close();
  EXPECT_FALSE(CopyRows(plan.splits, copy, nullptr));
  plan.items->Append();  // a new item has no lines yet
  plan.items->FieldByName("TA001")->SetAsString("P2");
  plan.items->Post();
  ASSERT_TRUE(CopyRows(plan.lines, copy, nullptr));
  EXPECT_TRUE(copy->IsEmpty());
}

// Ten dataset handlers and both data source handlers are taken off. The delete, new record and
// close handlers must stay active during the suspension.
TEST_F(DataSetUtils, SuspendedHandlersAreClearedAndPutBack) {
  const std::vector<std::string> suspended = {
      "AfterEdit",    "AfterInsert", "AfterOpen",  "AfterPost",    "BeforeEdit",
      "BeforeInsert", "BeforeOpen",  "BeforePost", "BeforeScroll", "AfterScroll"};
  const std::vector<std::string> kept = {"BeforeDelete", "AfterDelete", "OnNewRecord",
                                         "BeforeClose"};
  auto* data = new db::TClientDataSet(owner_.get());
  auto* source = new db::TDataSource(owner_.get());
  source->SetDataSet(data);
  std::vector<std::string> fired;
  auto handlerFor = [&fired](const std::string& name) {
    // The handler is wrapped as exactly this type because the any_cast further down throws on any
    // other. The name is captured by value, since the handler outlives this call.
    return std::any(
        db::TDataSetNotifyEvent::Handler([&fired, name](db::TDataSet*) { fired.push_back(name); }));
  };
  for (const auto* names : {&suspended, &kept})
    for (const std::string& name : *names)
      ASSERT_TRUE(core::SetEventProp(data, name, handlerFor(name)));
  source->OnStateChange = {[&](core::TObject*) { fired.push_back("StateChange"); }};
  source->OnDataChange = {[&](core::TObject*, db::TField*) { fired.push_back("DataChange"); }};

  const TSavedDataEvents saved = SuspendDataEvents(source);
  for (const std::string& name : suspended)
    EXPECT_FALSE(core::GetEventProp(data, name).has_value()) << name;
  for (const std::string& name : kept)
    EXPECT_TRUE(core::GetEventProp(data, name).has_value()) << name;
  EXPECT_FALSE(source->OnStateChange);
  EXPECT_FALSE(source->OnDataChange);

  RestoreDataEvents(source, saved);
  for (const std::string& name : suspended) {
    fired.clear();
    // Each restored handler reports its own name, so two handlers put back in each other's place
    // would be noticed, not just a missing one.
    std::any_cast<db::TDataSetNotifyEvent::Handler>(core::GetEventProp(data, name))(data);
    EXPECT_EQ(fired, std::vector<std::string>{name});
  }
  fired.clear();
  source->OnStateChange(source);
  source->OnDataChange(source, nullptr);
  EXPECT_EQ(fired, (std::vector<std::string>{"StateChange", "DataChange"}));

  // The same pair of steps for a dataset without a data source; here the caller supplies the
  // storage for the saved handlers.
  TSavedDataSetEvents only;
  SuspendDataSetEvents(data, only);
  EXPECT_FALSE(data->AfterPost);
  RestoreDataSetEvents(data, only);
  EXPECT_TRUE(data->AfterPost);
}

// The extension is compared without regard to case and must be the last one, dot included:
// .dll.bak and a bare dll do not count.
TEST(Environment, IsLibraryByTheModulesExtension) {
  const std::pair<const char*, bool> cases[] = {{"/opt/kelt/Ormandx06C.dll", true},
                                                {"/opt/kelt/ORMANDX06C.DLL", true},
                                                {"/opt/kelt/Ormandx06C.Dll", true},
                                                {"/opt/kelt/ormshell", false},
                                                {"/opt/kelt/Ormandx06C.dll.bak", false},
                                                {"/opt/kelt/libOrmandx06C.so", false},
                                                {"dll", false}};
  for (const auto& [file, expected] : cases) {
    win::SetModuleFileName(file);
    EXPECT_EQ(IsLibrary(), expected) << file;
  }
  // The module name is shared by the whole process, so the last case must not stay set for later
  // tests.
  win::SetModuleFileName("");
}

TEST_F(DataSetUtils, FilePropertiesAskTheShell) {
  const auto record = root_ / "opened.txt";
  const auto opener = root_ / "opener.sh";
  // The script writes to a temporary name and then renames it, so the record appears only once it
  // is complete and the wait below cannot read half a line.
  std::ofstream(opener) << "#!/bin/sh\necho \"$1\" > '" << record.string() << ".tmp' && mv '"
                        << record.string() << ".tmp' '" << record.string() << "'\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  setenv("ORM_SHELL_OPEN", opener.c_str(), 1);
  WriteFile("D:\\App\\Ormandx06C.dll", "MZ");

  ShowFileProperties("D:\\App\\Ormandx06C.dll");
  // Waits for the record because the opener may still be running when the call returns.
  for (int i = 0; i < 2000 && !std::filesystem::exists(record); ++i)  // at most 20 s
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Unset before the assertion, which leaves the test at once on failure and would otherwise keep
  // the variable set for later tests.
  unsetenv("ORM_SHELL_OPEN");
  ASSERT_TRUE(std::filesystem::exists(record));
  // The shell is given the folder that holds the file, not the file itself, as a host path with a
  // closing slash; the line break comes from echo.
  EXPECT_EQ(ReadFile(record.string()), (DriveFolder('D') / "App").string() + "/\n");
}

}  // namespace
