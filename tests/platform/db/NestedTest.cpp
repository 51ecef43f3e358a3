/*
 * Checks datasets nested in a field of another dataset, down to three levels, and the change log
 * they share. The heads dataset defines the columns of every level; lines and splits hold no
 * definitions of their own and open through the dataset field of the level above. Moving a cursor
 * therefore changes which rows the levels below show, and their edits are logged with the top
 * level. Describe turns the resulting delta into a short text, so that a test can compare the
 * whole tree of changes at once. The last test leaves the fixture and checks ownership of such
 * linked components.
 */
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/midas/AppServer.h"
#include "platform/midas/DataPacket.h"
#include "tests/platform/db/DbTestSupport.h"

namespace db {
namespace {

using testing::Column;
using Values = std::vector<std::string>;

// Heads with lines nested in each head and splits nested in each line, as the plan screens
// hold them: TA001 / qryBody (TB001, TB003, TB022) / qryFoot (XC003, XC004, XC006).
class NestedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TFieldDefs& defs = heads->FieldDefs();
    defs.Add("TA001", TFieldType::String, 10);
    // Child definitions have to be complete before heads is created, because that one
    // CreateDataSet lays out the nested levels too.
    TFieldDef& body = defs.Add("qryBody", TFieldType::DataSet);
    body.ChildDefs().Add("TB001", TFieldType::String, 10);
    body.ChildDefs().Add("TB003", TFieldType::String, 8);
    body.ChildDefs().Add("TB022", TFieldType::Float);
    TFieldDef& foot = body.ChildDefs().Add("qryFoot", TFieldType::DataSet);
    foot.ChildDefs().Add("XC003", TFieldType::String, 8);
    foot.ChildDefs().Add("XC004", TFieldType::String, 10);
    foot.ChildDefs().Add("XC006", TFieldType::Float);
    heads->CreateDataSet();
    AttachDetails();
  }
  // The order runs from the top down: qryFoot is a field of lines and can be fetched only once
  // lines is open. A field that is not a dataset field would make the cast yield null.
  void AttachDetails() {
    lines->SetDataSetField(dynamic_cast<TDataSetField*>(heads->FieldByName("qryBody")));
    lines->Open();
    splits->SetDataSetField(dynamic_cast<TDataSetField*>(lines->FieldByName("qryFoot")));
    splits->Open();
  }
  void AddHead(const std::string& key) {
    heads->Append();
    heads->FieldByName("TA001")->SetAsString(key);
    heads->Post();
  }
  // The row goes under the head that is current at the time of the call, so the order of calls in
  // a test decides the nesting. The head's key is copied into TB001, which is the value Describe
  // prints for a line.
  void AddLine(const std::string& date, double qty) {
    lines->Append();
    lines->FieldByName("TB001")->SetAsString(heads->FieldByName("TA001")->AsString());
    lines->FieldByName("TB003")->SetAsString(date);
    lines->FieldByName("TB022")->SetAsFloat(qty);
    lines->Post();
  }
  // Works one level down in the same way: the split belongs to the current line and takes its date
  // as first value.
  void AddSplit(const std::string& supplier, double qty) {
    splits->Append();
    splits->FieldByName("XC003")->SetAsString(lines->FieldByName("TB003")->AsString());
    splits->FieldByName("XC004")->SetAsString(supplier);
    splits->FieldByName("XC006")->SetAsFloat(qty);
    splits->Post();
  }
  // A plan with two heads: A with lines 0101 (splits S1, S2) and 0102, B with line 0201.
  void FillPlan() {
    AddHead("A");
    AddLine("0101", 10);
    AddSplit("S1", 4);
    AddSplit("S2", 6);
    AddLine("0102", 5);
    AddHead("B");
    AddLine("0201", 7);
    heads->MergeChangeLog();  // as if it had come from the server
    heads->First();
  }

  // Members are destroyed in reverse order, so the details go before the datasets they are nested
  // in.
  core::Owned<TClientDataSet> heads = core::MakeOwned<TClientDataSet>(nullptr);
  core::Owned<TClientDataSet> lines = core::MakeOwned<TClientDataSet>(nullptr);
  core::Owned<TClientDataSet> splits = core::MakeOwned<TClientDataSet>(nullptr);
};

// A delta as text: state letter, first value, nested rows in brackets.
std::string Describe(const core::Variant& rows) {
  // A row has three parts: its state, the original values and the new values.
  std::string text;
  for (const core::Variant& row : midas::ArrayItems(rows, "rows")) {
    auto parts = midas::ArrayItems(row, "row");
    int state = parts[0].AsInteger();
    // The small "d" covers the remaining state: a row that has not changed itself and is present
    // because rows nested in it have.
    const char* letter = state == midas::kRowInserted   ? "I"
                         : state == midas::kRowModified ? "M"
                         : state == midas::kRowDeleted  ? "D"
                                                        : "d";
    // An inserted row has no original values to print. The others show the original, so a head
    // renamed from A to A2 appears as "M:A".
    const core::Variant& values = state == midas::kRowInserted ? parts[2] : parts[1];
    if (!text.empty()) text += ",";
    text += letter + std::string(":") + core::VarToStr(values[0]);
    // Nested rows are recognized by shape: a slot that is a non-empty array whose first element is
    // itself an array of three starting with a number, the state. Such a slot has the form of the
    // input and goes through Describe again; other values are skipped.
    if (parts[2].IsArray())
      for (const core::Variant& slot : midas::ArrayItems(parts[2], "values"))
        if (slot.IsArray() && slot.ElementCount() > 0 && slot[0].IsArray() &&
            slot[0].ElementCount() == 3 && slot[0][0].IsNumeric())
          text += "[" + Describe(slot) + "]";
  }
  return text;
}

std::string DeltaOf(TClientDataSet& data) {
  core::Variant delta = data.Delta();
  // Without changes the delta is an empty variant, which must not reach SplitPacket.
  return delta.IsEmpty() ? "" : Describe(midas::SplitPacket(delta).rows);
}

TEST_F(NestedTest, DetailsShowTheRowsOfTheCurrentMasterRecord) {
  FillPlan();
  EXPECT_EQ(Column(*lines, "TB003"), (Values{"0101", "0102"}));
  EXPECT_EQ(Column(*splits, "XC004"), (Values{"S1", "S2"}));
  lines->Next();
  EXPECT_TRUE(splits->IsEmpty());
  heads->Next();
  EXPECT_EQ(Column(*lines, "TB003"), (Values{"0201"}));
  EXPECT_TRUE(splits->IsEmpty());
  heads->Prior();
  EXPECT_EQ(Column(*splits, "XC004"), (Values{"S1", "S2"}));
  EXPECT_FALSE(dynamic_cast<TDataSetField*>(heads->FieldByName("qryBody"))->IsNull());
}

TEST_F(NestedTest, ChangesToDetailsArePartOfTheMastersChangeLog) {
  FillPlan();
  EXPECT_EQ(heads->ChangeCount(), 0);
  lines->Next();
  lines->Edit();
  lines->FieldByName("TB022")->SetAsFloat(8);
  lines->Post();
  splits->Append();  // under line 0102
  splits->FieldByName("XC004")->SetAsString("S9");
  splits->Post();
  // A level counts its own changes and those below it: the modified line and the new split make 2
  // for heads and for lines, 1 for splits.
  EXPECT_EQ(heads->ChangeCount(), 2);
  EXPECT_EQ(lines->ChangeCount(), 2);
  EXPECT_EQ(splits->ChangeCount(), 1);
  // Head A is unchanged and only carries the modified line. The split prints nothing after its
  // colon because its first column, XC003, was not filled in.
  EXPECT_EQ(DeltaOf(*heads), "d:A[M:A[I:]]");
}

TEST_F(NestedTest, AMasterModifiedAndAnInsertedMasterCarryTheirNestedRows) {
  FillPlan();
  heads->Edit();
  heads->FieldByName("TA001")->SetAsString("A2");
  heads->Post();
  AddHead("C");
  AddLine("0301", 1);
  AddSplit("S3", 1);
  // The modified head has no brackets since its lines did not change. The inserted head C brings
  // its new line, and that line its split.
  EXPECT_EQ(DeltaOf(*heads), "M:A,I:C[I:C[I:0301]]");
  // Kept in a local because the reference below points into it.
  core::Variant rows = midas::SplitPacket(heads->Delta()).rows;
  const core::Variant& modified = rows[0];
  EXPECT_EQ(modified[1][0].AsString(), "A");   // original values
  EXPECT_EQ(modified[2][0].AsString(), "A2");  // the changed value
}

TEST_F(NestedTest, DeletingAMasterDeletesItsDetailsAndTheDeltaCarriesThem) {
  FillPlan();
  heads->Delete();
  EXPECT_EQ(heads->RecordCount(), 1);
  EXPECT_EQ(Column(*lines, "TB003"), (Values{"0201"}));
  EXPECT_EQ(heads->ChangeCount(), 5);  // the head, its two lines and two splits
  // The lines go from the last one back, each after its splits.
  EXPECT_EQ(DeltaOf(*heads), "D:A[D:A,D:A[D:0101,D:0101]]");
  heads->CancelUpdates();
  EXPECT_EQ(heads->ChangeCount(), 0);
  heads->First();
  EXPECT_EQ(Column(*lines, "TB003"), (Values{"0101", "0102"}));
  EXPECT_EQ(Column(*splits, "XC004"), (Values{"S1", "S2"}));
}

TEST_F(NestedTest, CancellingANewMasterDropsTheDetailsEnteredUnderIt) {
  FillPlan();
  // The head stays unposted while its details are entered, and the details can be posted under it
  // all the same. The count of 2 covers the line and the split, not the head.
  heads->Append();
  heads->FieldByName("TA001")->SetAsString("N");
  AddLine("0901", 3);
  AddSplit("S1", 3);
  EXPECT_EQ(heads->ChangeCount(), 2);
  // The posted line and split have no master record left, so they leave the change log too, and
  // the delta is empty.
  heads->Cancel();
  EXPECT_EQ(heads->ChangeCount(), 0);
  EXPECT_EQ(heads->RecordCount(), 2);
  EXPECT_EQ(DeltaOf(*heads), "");
}

TEST_F(NestedTest, MovingTheMasterPostsTheDetailBeingEdited) {
  FillPlan();
  lines->Edit();
  lines->FieldByName("TB022")->SetAsFloat(99);
  // Leaving the head posts the pending line first; the 99 is found again on return.
  heads->Next();
  EXPECT_EQ(lines->State(), TDataSetState::Browse);
  heads->First();
  EXPECT_DOUBLE_EQ(lines->FieldByName("TB022")->AsFloat(), 99);
}

TEST_F(NestedTest, CancelUpdatesOfAllLevelsRestoresTheRowsAsRead) {
  FillPlan();
  lines->Delete();
  AddLine("0103", 1);
  heads->Next();
  heads->Edit();
  heads->FieldByName("TA001")->SetAsString("BB");
  heads->Post();
  heads->CancelUpdates();
  EXPECT_EQ(Column(*heads, "TA001"), (Values{"A", "B"}));
  heads->First();
  EXPECT_EQ(Column(*lines, "TB003"), (Values{"0101", "0102"}));
  EXPECT_EQ(Column(*splits, "XC004"), (Values{"S1", "S2"}));
}

TEST_F(NestedTest, DetailsCloseWithTheirMasterAndCannotOpenWithoutIt) {
  FillPlan();
  auto lone = core::MakeOwned<TClientDataSet>(nullptr);
  lone->SetDataSetField(dynamic_cast<TDataSetField*>(heads->FieldByName("qryBody")));
  // Closing runs down the levels: lines closes with heads, and splits with lines.
  heads->Close();
  EXPECT_FALSE(lines->Active());
  EXPECT_FALSE(splits->Active());
  EXPECT_EQ(lone->DataSetField(), nullptr);  // the master's own fields went with it
  EXPECT_THROW(lone->Open(), core::EDatabaseError);
}

TEST_F(NestedTest, ALineMayBeEnteredWhileTheMasterIsBrowsing) {
  FillPlan();
  heads->Next();
  AddLine("0202", 2);
  EXPECT_EQ(heads->State(), TDataSetState::Browse);
  // The new line is logged under B, which stays unmodified and hence appears with a small "d".
  EXPECT_EQ(DeltaOf(*heads), "d:B[I:B]");
}

TEST_F(NestedTest, EmptyingADetailDeletesTheRowsOfItsMasterRecordOnly) {
  FillPlan();
  // Head A's two lines go, while 0201 under B is untouched. Here the delta lists the lines from
  // the first one on, unlike the deletion of a whole head.
  lines->EmptyDataSet();
  EXPECT_TRUE(lines->IsEmpty());
  heads->Next();
  EXPECT_EQ(lines->RecordCount(), 1);
  EXPECT_EQ(DeltaOf(*heads), "d:A[D:A[D:0101,D:0101],D:A]");
}

TEST_F(NestedTest, DataOfTheMasterHoldsTheNestedRows) {
  FillPlan();
  auto copy = core::MakeOwned<TClientDataSet>(nullptr);
  // The packet brings the column definitions along with the rows: copy has none of its own, yet
  // its qryBody field exists afterwards. The rows count as read, not as changes.
  copy->SetData(heads->Data());
  auto copyLines = core::MakeOwned<TClientDataSet>(nullptr);
  copyLines->SetDataSetField(dynamic_cast<TDataSetField*>(copy->FieldByName("qryBody")));
  copyLines->Open();
  EXPECT_EQ(Column(*copy, "TA001"), (Values{"A", "B"}));
  EXPECT_EQ(Column(*copyLines, "TB003"), (Values{"0101", "0102"}));
  EXPECT_EQ(copy->ChangeCount(), 0);
}

// A data module owns its datasets, their persistent fields and data sources, and frees them
// in the reverse order of creation, whichever way round they refer to each other.
TEST(NestedDesign, FreeingTheOwnerFreesEverythingInAnyOrder) {
  // With the detail created first it is freed last, after the master and the field it is linked
  // to. In the other round it is freed before them. Both directions of the link must therefore let
  // go of an object that disappears.
  for (bool detailFirst : {false, true}) {
    auto module = core::MakeOwned<core::TComponent>(nullptr);
    auto* cdsBody1 = detailFirst ? new TClientDataSet(module.get()) : nullptr;
    auto* cdsMain = new TClientDataSet(module.get());
    auto* key = new TStringField(module.get());
    key->SetFieldName("TA001");
    key->SetSize(10);
    key->SetDataSet(cdsMain);
    auto* qryBody = new TDataSetField(module.get());
    qryBody->SetFieldName("qryBody");
    qryBody->SetDataSet(cdsMain);
    if (!cdsBody1) cdsBody1 = new TClientDataSet(module.get());
    auto* dsMain = new TDataSource(module.get());
    dsMain->SetDataSet(cdsMain);
    auto* dsBody1 = new TDataSource(module.get());
    dsBody1->SetDataSet(cdsBody1);
    // The link can be made before the master is open because qryBody is a persistent field and
    // exists already.
    cdsBody1->SetDataSetField(qryBody);
    if (detailFirst) {
      cdsMain->FieldDefs().Add("TA001", TFieldType::String, 10);
      cdsMain->FieldDefs()
          .Add("qryBody", TFieldType::DataSet)
          .ChildDefs()
          .Add("TB003", TFieldType::String, 8);
    } else {  // the persistent fields of master and detail say what the columns are
      auto* date = new TStringField(module.get());
      date->SetFieldName("TB003");
      date->SetSize(8);
      date->SetDataSet(cdsBody1);
    }
    // The master opens first, since the detail gets its columns and rows from it.
    cdsMain->CreateDataSet();
    cdsBody1->Open();
    cdsMain->Append();
    key->SetAsString("A");
    cdsBody1->Append();
    cdsBody1->FieldByName("TB003")->SetAsString("0101");
    cdsBody1->Post();
    cdsMain->Post();
    // One head and one line were posted, which makes two entries.
    EXPECT_EQ(cdsMain->ChangeCount(), 2);
    EXPECT_EQ(qryBody->NestedDataSet(), cdsBody1);
    // Frees the module and what it owns. No expectation follows, so a reference left to a freed
    // component would show as a crash here.
    module.reset();
  }
}

}  // namespace
}  // namespace db
