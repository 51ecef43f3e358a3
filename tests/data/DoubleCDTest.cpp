// The master-detail data module over the demo installation's server: plan items with their
// lines added and edited in the line grid and saved in one call, with the head keys copied
// into the lines, line numbers from the copy of the lines, audit fields and final change
// counters in the database; tilde keys while the head is new; a line the server refuses
// shown and logged; mapped and carried values; the copy of the lines following every post
// and delete; sorting the lines by a column title.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "data/DoubleCD.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/testing/UserDriver.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SqliteDatabase.h"
#include "tests/data/DemoModuleFixture.h"

namespace {

using core::Variant;

const std::string kTildes10(10, '~');
const std::string kTildes20(20, '~');

// A document window as far as its data module asks it: the edit mode, the required-field
// check, the line-sorting switch, the status line, the carried line fields and the line grid.
class TDocumentWindow : public vcl::TForm, public TFormServices {
  ORM_CLASS_NO_PROPERTIES(TDocumentWindow, vcl::TForm)
 public:
  explicit TDocumentWindow(core::TComponent* owner) : vcl::TForm(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("Caption", "MRP计划维护").Set("ClientWidth", 900).Set("ClientHeight", 400);
    d.Add(gdBody1, "gdBody1", this)
        .Set("Width", 880)
        .Set("Height", 360)
        .Set("FixedCols", 1)
        .Set("Options", "[dgEditing,dgTitles,dgIndicator,dgColLines,dgRowLines,dgTabs]");
  }
  bool CheckRequired(db::TDataSet*) override {
    ++requiredChecks;
    return requiredPasses;
  }
  uint8_t FormEditMode() const override { return editMode; }
  bool FormLineSortEnabled() const override { return lineSort; }
  void ShowKeyInStatus() override { ++statusUpdates; }
  vcl::TwwDBGrid* FormLineGrid() const override { return gdBody1; }
  std::string FormCarriedLineFields() const override { return carried; }

  vcl::TwwDBGrid* gdBody1 = nullptr;
  uint8_t editMode = 0;
  bool requiredPasses = true, lineSort = true;
  int requiredChecks = 0, statusUpdates = 0;
  std::string carried;
};

// The plan data module as far as these tests need it: the plan provider, whose lines come
// nested in each item through its field qryBody.
class TdmPlanDocument : public TdmDouble {
  ORM_CLASS_NO_PROPERTIES(TdmPlanDocument, TdmDouble)
 public:
  explicit TdmPlanDocument(core::TComponent* owner) : TdmDouble(owner) {
    vcl::TDesigner d(this);
    d.Change(cdsMain).Set("ProviderName", "pvdMain").On("AfterOpen", "cdsMainAfterOpen");
    d.Handler("cdsMainAfterOpen", &TdmPlanDocument::cdsMainAfterOpen);
  }
  void cdsMainAfterOpen(db::TDataSet*) {
    cdsBody1->SetDataSetField(dynamic_cast<db::TDataSetField*>(cdsMain->FindField("qryBody")));
  }
  bool RejectBodyPost() override { return rejectLines; }
  void BeforeBodyPost() override { ++beforeBodyPosts; }

  bool rejectLines = false;
  int beforeBodyPosts = 0;
};

// The installation's application server, counting the calls it gets by name.
class TCountingServer : public core::Dispatch {
 public:
  TCountingServer(std::shared_ptr<core::Dispatch> server, std::map<std::string, int>& calls)
      : server_(std::move(server)), calls_(calls) {}
  Variant Invoke(std::string_view name, core::InvokeKind kind, core::Params& params) override {
    ++calls_[std::string(name)];
    return server_->Invoke(name, kind, params);
  }

 private:
  std::shared_ptr<core::Dispatch> server_;
  std::map<std::string, int>& calls_;
};

class DoubleDataModuleTest : public datatest::DemoModuleTest<TDocumentWindow, TdmPlanDocument> {
 protected:
  DoubleDataModuleTest() : DemoModuleTest("doublecd", 8, 4) {}

  void SetUp() override {
    DemoModuleTest::SetUp();
    if (HasFatalFailure()) return;
    core::RegisterOleClass(kAppServerClassName, [this] {
      return std::make_shared<TCountingServer>(
          std::make_shared<appserver::AppServerObject>(appserver::ServerConfigFromInstallation()),
          serverCalls_);
    });
    ASSERT_TRUE(dm_->ConnectServer());
    brokers_->UserGroup = brokers_->ServerData().Values("USER_GROUP");
    dm_->Today = "20240131";
  }

  db::TClientDataSet& Head() { return *dm_->cdsMain; }
  db::TClientDataSet& Lines() { return *dm_->cdsBody1; }
  static std::string Text(db::TDataSet& dataSet, const char* field) {
    return dataSet.FieldByName(field)->AsString();
  }
  // The values of one field over every line, in the lines' order.
  std::vector<std::string> Column(db::TDataSet& dataSet, const char* field) {
    std::vector<std::string> values;
    const db::TBookmark position = dataSet.GetBookmark();
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) values.push_back(Text(dataSet, field));
    if (position.IsSet()) dataSet.GotoBookmark(position);
    return values;
  }

  std::vector<appserver::Row> Stored(const std::string& sql, const std::vector<Variant>& params) {
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    return appserver::QueryRows(*db, sql, params);
  }
  // The stored lines of an item as "TB003 column column ..." texts, in line order.
  std::vector<std::string> StoredLines(const std::string& batch, const std::string& item,
                                       const std::string& columns) {
    std::vector<std::string> texts;
    for (const appserver::Row& row :
         Stored("SELECT TB003, " + columns + " FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2" +
                    " ORDER BY TB003",
                {batch, item})) {
      std::string text;
      for (const Variant& value : row) text += (text.empty() ? "" : " ") + core::VarToStr(value);
      texts.push_back(text);
    }
    return texts;
  }

  // The window's add action as far as the data module sees it: a new head typed in, the
  // copy of its (no) lines refreshed.
  void StartNewDocument(const std::string& batch, const std::string& item) {
    window_->editMode = 2;
    Head().Append();
    Head().FieldByName("TA001")->SetAsString(batch);
    Head().FieldByName("TA002")->SetAsString(item);
    ASSERT_TRUE(dm_->SyncBodyClone());
  }
  // The window's edit action: the head in edit, the copy of its lines refreshed.
  void EditDocument() {
    window_->editMode = 1;
    Head().Edit();
    ASSERT_TRUE(dm_->SyncBodyClone());
  }
  // The window's save sequence: pending line and head posted, in add mode the head keys into
  // every line, then head and lines in one save.
  bool SaveDocument() {
    if (Lines().State() != db::TDataSetState::Browse) Lines().Post();
    if (Head().State() != db::TDataSetState::Browse) Head().Post();
    Head().Edit();
    if (window_->editMode == 2) dm_->PropagateKeys();
    Head().Post();
    return dm_->SaveData(dm_->cdsMain);
  }
  void AddLine(const std::string& warehouse) {
    Lines().Append();
    Lines().FieldByName("TB021")->SetAsString(warehouse);
    Lines().Post();
  }

  // Every data field of every row as text, in row order.
  static std::vector<std::string> Rows(db::TDataSet& dataSet, const db::TDataSet& fieldsOf) {
    std::vector<std::string> rows;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
      std::string row;
      for (const db::TField* field : fieldsOf.FieldList())
        if (field->DataType() != db::TFieldType::DataSet)
          row += dataSet.FieldByName(field->FieldName())->AsString() + "|";
      rows.push_back(row);
    }
    return rows;
  }
  // The copy of the lines holds exactly the lines, in their order.
  void ExpectCopyMirrorsLines(const std::string& step) {
    const db::TBookmark position = Lines().GetBookmark();
    EXPECT_EQ(Rows(*dm_->BodyClone, *dm_->BodyClone), Rows(Lines(), *dm_->BodyClone)) << step;
    if (position.IsSet()) Lines().GotoBookmark(position);
  }

  std::map<std::string, int> serverCalls_;
};

// ---- Opening --------------------------------------------------------------------------------

TEST_F(DoubleDataModuleTest, LinesOpenWithTheServersLineKeysAndACopyOfTheirFields) {
  EXPECT_TRUE(Lines().Active());
  EXPECT_EQ(dm_->DetailKeys, "TB001,TB002,TB003");
  EXPECT_TRUE(dm_->AutoLineNo);
  EXPECT_EQ(dm_->LineNoField, "TB003");
  EXPECT_TRUE(dm_->EditMasterOnBodyChange);
  // The line labels are those of "CHT" whatever the client language; the head's are not.
  EXPECT_EQ(Lines().FieldByName("CREATOR")->DisplayLabel(), "录入者");
  EXPECT_EQ(Head().FieldByName("CREATOR")->DisplayLabel(), "CREATOR");

  // The copy has every data field of the lines but the nested splits, with their sizes.
  ASSERT_NE(dm_->BodyClone, nullptr);
  EXPECT_TRUE(dm_->BodyClone->Active());
  EXPECT_EQ(dm_->BodyClone->FindField("qryFoot"), nullptr);
  int copied = 0;
  for (const db::TField* field : Lines().FieldList()) {
    if (field->DataType() == db::TFieldType::DataSet) continue;
    ++copied;
    const db::TField* copy = dm_->BodyClone->FindField(field->FieldName());
    ASSERT_NE(copy, nullptr) << field->FieldName();
    EXPECT_EQ(copy->DataType(), field->DataType()) << field->FieldName();
    EXPECT_EQ(copy->Size(), field->Size()) << field->FieldName();
  }
  EXPECT_EQ(dm_->BodyClone->FieldCount(), copied);

  // The audit fields of the lines are shown and hidden with the head's.
  dm_->ShowAuditFields(false);
  EXPECT_FALSE(Lines().FieldByName("MODIFIER")->Visible());
  EXPECT_FALSE(Head().FieldByName("MODIFIER")->Visible());
  dm_->ShowAuditFields(true);
  EXPECT_TRUE(Lines().FieldByName("MODIFIER")->Visible());
  EXPECT_TRUE(Lines().FieldByName("MODIFIER")->ReadOnly());
}

TEST_F(DoubleDataModuleTest, KeyListsAndTheAutomaticKeyOfTheLines) {
  dm_->AutoKeyField = "TA002";
  std::string name;
  dm_->GetAutoKeyField(name);
  EXPECT_EQ(name, "TA002,TB002");
  dm_->AutoKeyField = "TA009";  // not a head key: no line key belongs to it
  dm_->GetAutoKeyField(name);
  EXPECT_EQ(name, "TA009,");

  // Switching the line number off and on takes the last line key again; only the text
  // before a blank is a name.
  dm_->SetAutoLineNo(false);
  EXPECT_EQ(dm_->LineNoField, "");
  dm_->SetDetailKeys("TB001,TB002,TB004 DESC");
  EXPECT_EQ(dm_->LineNoField, "");
  dm_->SetAutoLineNo(true);
  EXPECT_EQ(dm_->LineNoField, "TB004");

  // The hooks nothing calls answer no.
  Variant flags = dm_->ReservedBodyFlags(3);
  ASSERT_EQ(flags.ElementCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(flags[i].AsBoolean());
  EXPECT_FALSE(dm_->ReservedBodyHook());
}

// ---- New documents ------------------------------------------------------------------------

TEST_F(DoubleDataModuleTest, ANewDocumentTypedInTheGridIsSavedWithTheHeadKeysInEveryLine) {
  window_->gdBody1->SetDataSource(dm_->dsBody1);
  window_->gdBody1->SetKeyOptions(vcl::GridKeyOption(vcl::TDBGridKeyOption::dgAllowInsert));
  window_->Show();
  vcl::testing::TUserDriver user(app_);
  StartNewDocument("B2501", "NEW-ITEM");

  // The head is still new: the first line shows tildes where the head keys will go, and the
  // first line number zero-filled to the field's eight characters.
  user.Focus(*window_->gdBody1);
  ASSERT_TRUE(user.SelectColumn(*window_->gdBody1, "TB025"));
  user.PressKey(vcl::VK_INSERT);
  ASSERT_EQ(Lines().State(), db::TDataSetState::Insert);
  EXPECT_EQ(Text(Lines(), "TB001"), kTildes10);
  EXPECT_EQ(Text(Lines(), "TB002"), kTildes20);
  EXPECT_EQ(Text(Lines(), "TB003"), "00000001");
  EXPECT_EQ(Text(Lines(), "FLAG"), "-1");
  EXPECT_EQ(Text(Lines(), "CREATOR"), "planner");
  EXPECT_FALSE(Lines().FieldByName("TB030")->IsNull());  // null fields filled
  EXPECT_EQ(window_->gdBody1->SelectedIndex(), 1);       // the first column that is not fixed

  auto typeLine = [&](const std::string& warehouse, const std::string& supplier) {
    ASSERT_TRUE(user.TypeIntoCell(*window_->gdBody1, "TB021", warehouse));
    ASSERT_TRUE(user.TypeIntoCell(*window_->gdBody1, "TB025", supplier));
    user.PressKey(vcl::VK_DOWN);  // posts the line; past the last line a new one starts
  };
  typeLine("W01", "S001");
  typeLine("W02", "S002");
  typeLine("W03", "S003");
  user.PressKey(vcl::VK_UP);  // leaving the untouched new line drops it
  // The user corrects the second line's supplier before saving.
  user.PressKey(vcl::VK_UP);
  ASSERT_TRUE(user.TypeIntoCell(*window_->gdBody1, "TB025", "S009"));
  user.PressKey(vcl::VK_UP);
  EXPECT_EQ(Text(Lines(), "FLAG"), "-1");  // still a new line: not stamped as changed
  EXPECT_EQ(Column(Lines(), "TB003"),
            (std::vector<std::string>{"00000001", "00000002", "00000003"}));
  EXPECT_EQ(Column(Lines(), "TB001"), std::vector<std::string>(3, kTildes10));
  EXPECT_EQ(Head().State(), db::TDataSetState::Insert);
  EXPECT_EQ(dm_->beforeBodyPosts, 4);  // three new lines and the correction
  EXPECT_GE(window_->requiredChecks, 3);

  serverCalls_.clear();
  ASSERT_TRUE(SaveDocument());
  EXPECT_EQ(serverCalls_, (std::map<std::string, int>{{"AS_ApplyUpdates", 1}}));
  EXPECT_EQ(Head().ChangeCount(), 0);
  EXPECT_EQ(Column(Lines(), "TB001"), std::vector<std::string>(3, "B2501"));
  EXPECT_EQ(Column(Lines(), "FLAG"), std::vector<std::string>(3, "1"));

  auto head = Stored(
      "SELECT FLAG, CREATOR, COMPANY, USR_GROUP, CREATE_DATE FROM MRPTA WHERE "
      "TA001 = ?1 AND TA002 = ?2",
      {"B2501", "NEW-ITEM"});
  ASSERT_EQ(head.size(), 1u);
  EXPECT_EQ(core::VarToStr(head[0][0]), "1");
  EXPECT_EQ(core::VarToStr(head[0][1]), "planner");
  const std::string audit = " 1 planner DEMO " + brokers_->UserGroup + " 20240131";
  EXPECT_EQ(StoredLines("B2501", "NEW-ITEM",
                        "TB021, TB025, FLAG, CREATOR, COMPANY, USR_GROUP, CREATE_DATE"),
            (std::vector<std::string>{"00000001 W01 S001" + audit, "00000002 W02 S009" + audit,
                                      "00000003 W03 S003" + audit}));
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
}

TEST_F(DoubleDataModuleTest, LinesAreAddedOnlyWhileTheDocumentIsAddedOrEdited) {
  ASSERT_FALSE(Lines().IsEmpty());
  const int lines = Lines().RecordCount();
  Lines().Append();  // the head is browsing: the new line is dropped without a word
  EXPECT_EQ(Lines().State(), db::TDataSetState::Browse);
  EXPECT_EQ(Lines().RecordCount(), lines);
  EXPECT_TRUE(dialogs_->Shown().empty());

  // A vetoed or unchecked line is not posted.
  EditDocument();
  Lines().Append();
  dm_->rejectLines = true;
  EXPECT_THROW(Lines().Post(), core::EAbort);
  dm_->rejectLines = false;
  window_->requiredPasses = false;
  EXPECT_THROW(Lines().Post(), core::EAbort);
  window_->requiredPasses = true;
  Lines().Cancel();
  EXPECT_EQ(Lines().RecordCount(), lines);
}

// ---- Edited documents ---------------------------------------------------------------------

TEST_F(DoubleDataModuleTest, AnEditedDocumentGetsItsNewLineAfterTheLastNumberAndFinalCounters) {
  const std::string batch = Text(Head(), "TA001"), item = Text(Head(), "TA002");
  const std::vector<std::string> dates = Column(Lines(), "TB003");
  ASSERT_EQ(dates.size(), 4u);
  const std::string headFlag = Text(Head(), "FLAG");
  Lines().First();
  const std::string lineFlag = Text(Lines(), "FLAG");
  EditDocument();
  EXPECT_EQ(Text(Head(), "FLAG"), std::to_string(-(std::stoi(headFlag) + 1)));

  // An edited line is stamped as modified.
  Lines().Edit();
  Lines().FieldByName("TB025")->SetAsString("S002");
  Lines().Post();
  EXPECT_EQ(Text(Lines(), "FLAG"), std::to_string(-(std::stoi(lineFlag) + 1)));
  EXPECT_EQ(Text(Lines(), "MODIFIER"), "planner");

  // A new line takes the head keys at once and the number after the largest interval date.
  AddLine("W09");
  const std::string next = std::to_string(std::stoll(dates.back()) + 1);
  EXPECT_EQ(Text(Lines(), "TB003"), next);
  EXPECT_EQ(Text(Lines(), "TB001"), batch);
  EXPECT_EQ(Text(Lines(), "TB002"), item);

  ASSERT_TRUE(SaveDocument());
  auto head = Stored("SELECT FLAG, MODIFIER, MODI_DATE FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2",
                     {batch, item});
  ASSERT_EQ(head.size(), 1u);
  EXPECT_EQ(core::VarToStr(head[0][0]), std::to_string(std::stoi(headFlag) + 1));
  EXPECT_EQ(core::VarToStr(head[0][1]), "planner");
  EXPECT_EQ(core::VarToStr(head[0][2]), "20240131");
  const std::vector<std::string> stored = StoredLines(batch, item, "TB025, FLAG, MODIFIER");
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(stored[0], dates[0] + " S002 " + std::to_string(std::stoi(lineFlag) + 1) + " planner");
  EXPECT_EQ(stored[4], next + "  1 ");
}

TEST_F(DoubleDataModuleTest, PostingOrDeletingALinePutsTheBrowsingHeadIntoEdit) {
  window_->editMode = 1;
  const std::string headFlag = Text(Head(), "FLAG");
  Lines().Edit();
  Lines().FieldByName("TB030")->SetAsString("改了");
  Lines().Post();
  EXPECT_EQ(Head().State(), db::TDataSetState::Edit);
  EXPECT_EQ(Text(Head(), "MODIFIER"), "planner");
  EXPECT_EQ(Text(Head(), "FLAG"), std::to_string(-(std::stoi(headFlag) + 1)));
  Head().Cancel();
  Lines().Delete();
  EXPECT_EQ(Head().State(), db::TDataSetState::Edit);
  Head().Cancel();

  // A document copy appends lines without touching the head.
  dm_->EditMasterOnBodyChange = false;
  Lines().Edit();
  Lines().FieldByName("TB030")->SetAsString("复制");
  Lines().Post();
  EXPECT_EQ(Head().State(), db::TDataSetState::Browse);
}

// ---- Line numbers, mapped and carried values ------------------------------------------------

TEST_F(DoubleDataModuleTest, LineNumbersFollowTheLargestNumberInTheCopyOfTheLines) {
  struct Case {
    const char* name;
    std::vector<std::string> numbers;  // the line numbers the document's lines get
    int deleted;                       // the line deleted before the new one (-1 none)
    std::string next;                  // the new line's number
  } cases[] = {
      {"first line", {}, -1, "00000001"},
      {"after three", {"00000001", "00000002", "00000003"}, -1, "00000004"},
      {"a middle line deleted", {"00000001", "00000002", "00000003"}, 1, "00000004"},
      {"the last line deleted", {"00000001", "00000002", "00000003"}, 2, "00000003"},
      {"not a number counts as 0", {"ABC", "00000007", "X9"}, -1, "00000008"},
      {"out of order", {"00000005", "00000002"}, -1, "00000006"},
      // The next number does not fit into eight characters: the line gets none, and the
      // check of the line's key names the empty field.
      {"no more numbers", {"99999999"}, -1, ""},
  };
  int document = 0;
  for (const Case& c : cases) {
    StartNewDocument("N" + std::to_string(++document), "ITEM");
    for (const std::string& number : c.numbers) {
      Lines().Append();
      Lines().FieldByName("TB003")->SetAsString(number);
      Lines().Post();
    }
    if (c.deleted >= 0) {
      Lines().SetRecNo(c.deleted + 1);
      Lines().Delete();
    }
    Lines().Append();
    EXPECT_EQ(Text(Lines(), "TB003"), c.next) << c.name;
    Lines().Cancel();
    // Counted over the lines themselves, row by row, the number is the same.
    std::string counted;
    dm_->GetNextLineNo(&Lines(), "TB003", counted);
    EXPECT_EQ(counted, c.next) << c.name;
    Head().Cancel();
  }
}

TEST_F(DoubleDataModuleTest, NewLinesTakeMappedHeadValuesAndTheLastLinesCarriedValues) {
  const std::string factory = Text(Head(), "TA004");
  ASSERT_FALSE(factory.empty());
  dm_->KeyMap = "TA004->TB021, TA011->TB033,TA999->TB030,TA004";
  window_->carried = "TB023,TB025, TB021,TB027";
  EditDocument();
  Lines().Last();
  Lines().Edit();
  Lines().FieldByName("TB023")->SetAsString("PCS");
  Lines().FieldByName("TB025")->SetAsString("S003");
  Lines().FieldByName("TB021")->SetAsString("W07");
  Lines().Post();

  Lines().Append();
  EXPECT_EQ(Text(Lines(), "TB021"), factory);  // mapped: the carried value does not replace it
  EXPECT_EQ(Text(Lines(), "TB033"), Text(Head(), "TA011"));
  EXPECT_EQ(Text(Lines(), "TB023"), "PCS");
  EXPECT_EQ(Text(Lines(), "TB025"), "S003");
  EXPECT_EQ(Text(Lines(), "TB027"), "");  // carried from an empty value
  Lines().Cancel();

  // The window maps the head into every line before saving: only differing lines change.
  Lines().First();
  Lines().Edit();
  Lines().FieldByName("TB021")->SetAsString(factory);
  Lines().Post();
  for (Lines().First(); !Lines().Eof(); Lines().Next()) {
    dm_->CopyMappedFields();
    if (Lines().State() != db::TDataSetState::Browse) Lines().Post();
  }
  EXPECT_EQ(Column(Lines(), "TB021"), std::vector<std::string>(4, factory));
}

// ---- Keys before saving -------------------------------------------------------------------

TEST_F(DoubleDataModuleTest, HeadKeysGoIntoTheLinesInCounterOrderAndAFailingLineIsLeft) {
  StartNewDocument("B2502", "KEYS");
  for (const char* warehouse : {"W01", "W02", "W03", "W04"}) AddLine(warehouse);
  // Counters that put the lines in the order 3, 1, 4, 2.
  const char* flags[] = {"-2", "-4", "-1", "-3"};
  int i = 0;
  for (Lines().First(); !Lines().Eof(); Lines().Next()) {
    Lines().Edit();
    Lines().FieldByName("FLAG")->SetAsString(flags[i++]);
    Lines().Post();
  }
  Head().Post();
  // The lines stand sorted descending by warehouse; the walk must not lose that order.
  window_->editMode = 0;
  dm_->SortBodyByField("TB021");
  dm_->SortBodyByField("TB021");
  ASSERT_EQ(Lines().IndexName(), "TB021");
  window_->editMode = 2;
  // The second warehouse's line cannot be posted: its remark is required and has none.
  for (Lines().First(); Text(Lines(), "TB021") != "W02"; Lines().Next()) {
  }
  Lines().Edit();
  Lines().FieldByName("TB030")->Clear();
  Lines().Post();
  Lines().FieldByName("TB030")->SetRequired(true);

  std::vector<std::string> walked;
  Lines().FieldByName("TB001")->OnChange = db::TFieldNotifyEvent::Handler(
      [&](db::TField*) { walked.push_back(Text(Lines(), "TB021")); });
  Head().Edit();
  const int statusUpdates = window_->statusUpdates;
  dm_->PropagateKeys();
  EXPECT_EQ(walked, (std::vector<std::string>{"W02", "W04", "W01", "W03"}));
  // The walk does not reach the window; the lines are shown once at its end.
  EXPECT_LE(window_->statusUpdates, statusUpdates + 1);
  EXPECT_EQ(Lines().IndexName(), "TB021");
  EXPECT_EQ(Column(Lines(), "TB021"), (std::vector<std::string>{"W04", "W03", "W02", "W01"}));
  EXPECT_EQ(Column(Lines(), "TB001"),
            (std::vector<std::string>{"B2502", "B2502", kTildes10, "B2502"}));
  EXPECT_EQ(Column(Lines(), "TB002"),
            (std::vector<std::string>{"KEYS", "KEYS", kTildes20, "KEYS"}));
  EXPECT_EQ(Lines().State(), db::TDataSetState::Browse);
}

// ---- Refused lines ------------------------------------------------------------------------

TEST_F(DoubleDataModuleTest, ALineTheServerRefusesIsShownAndLoggedAndNothingIsSaved) {
  const std::string batch = Text(Head(), "TA001"), item = Text(Head(), "TA002");
  const std::vector<std::string> before = StoredLines(batch, item, "TB021, FLAG");
  const auto headBefore =
      Stored("SELECT FLAG, MODI_DATE FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2", {batch, item});
  const std::string taken = Column(Lines(), "TB003").front();
  EditDocument();
  Lines().First();
  Lines().Edit();
  Lines().FieldByName("TB021")->SetAsString("W99");
  Lines().Post();
  // A new line with the interval date of the first one.
  Lines().Append();
  Lines().FieldByName("TB003")->SetAsString(taken);
  Lines().Post();

  dialogs_->AnswerMessage(vcl::mrOk);
  EXPECT_FALSE(SaveDocument());
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  const vcl::testing::TShownDialog& shown = dialogs_->Shown().front();
  EXPECT_EQ(shown.kind, vcl::testing::TShownDialog::Kind::MessageBox);
  EXPECT_EQ(shown.caption, "保存错误");
  EXPECT_EQ(shown.text, "资料重复: 已有相同键值的记录");
  EXPECT_EQ(shown.flags, vcl::MB_OK | vcl::MB_ICONERROR);

  const std::string log = AlertLog("保存失败");
  EXPECT_NE(log.find("Context :MRPTB TB001=" + batch + ", TB002=" + item + ", TB003=" + taken),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("PreviousError :0"), std::string::npos) << log;
  // Nothing of the document reached the database; the changes are still there to correct.
  EXPECT_EQ(StoredLines(batch, item, "TB021, FLAG"), before);
  EXPECT_EQ(
      Stored("SELECT FLAG, MODI_DATE FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2", {batch, item}),
      headBefore);
  EXPECT_GT(Head().ChangeCount(), 0);
}

// ---- The copy of the lines ----------------------------------------------------------------

TEST_F(DoubleDataModuleTest, TheCopyOfTheLinesFollowsEveryPostAndDelete) {
  EditDocument();
  ExpectCopyMirrorsLines("after the edit action");
  std::mt19937 random(20240131);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 120; ++step) {
    const int count = Lines().RecordCount();
    const int action = count == 0 ? 0 : pick(5);
    std::string name;
    if (count > 0) Lines().SetRecNo(pick(count) + 1);
    switch (action) {
      case 0:
        name = "append";
        AddLine("A" + std::to_string(step));
        break;
      case 1:
        name = "insert";
        Lines().Insert();
        Lines().FieldByName("TB021")->SetAsString("I" + std::to_string(step));
        Lines().Post();
        break;
      case 2:
      case 3:
        name = "edit";
        Lines().Edit();
        Lines().FieldByName("TB025")->SetAsString("E" + std::to_string(step));
        Lines().FieldByName("TB022")->SetAsFloat(step * 1.5);
        Lines().Post();
        break;
      default:
        name = "delete";
        Lines().Delete();
        break;
    }
    ExpectCopyMirrorsLines("step " + std::to_string(step) + " " + name);
    if (step == 40) {
      // The window gives the lines and their copy the order of the interval date.
      Lines().SetIndexFieldNames("TB003");
      dm_->BodyClone->SetIndexFieldNames("TB003");
      ASSERT_TRUE(dm_->SyncBodyClone());
    }
    if (step == 80) {
      // Another document: its lines replace the copy at the next post.
      Head().Post();
      Head().Next();
      Head().Edit();
    }
  }
  // The largest number the copy keeps is the one its rows hold.
  std::string next;
  dm_->GetNextLineNo(dm_->BodyClone, "TB003", next);
  int64_t largest = 0;
  for (const std::string& number : Column(*dm_->BodyClone, "TB003")) {
    int64_t value = 0;
    if (core::TryStrToInt64(number, value)) largest = std::max(largest, value);
  }
  EXPECT_EQ(next, std::to_string(largest + 1));
}

TEST_F(DoubleDataModuleTest, AFailingCopyOfTheLinesStopsTheLinePost) {
  EditDocument();
  // The copy cannot take the line's quantity.
  dm_->BodyClone->FieldByName("TB022")->OnValidate =
      db::TFieldNotifyEvent::Handler([](db::TField*) { throw core::Exception("no room"); });
  Lines().Edit();
  Lines().FieldByName("TB022")->SetAsFloat(12345.5);
  try {
    Lines().Post();
    ADD_FAILURE() << "the post did not report the copy";
  } catch (const core::Exception& e) {
    EXPECT_STREQ(e.what(), "Copy Body Clone Error!!");
  }
}

// ---- Sorting and the status line ----------------------------------------------------------

TEST_F(DoubleDataModuleTest, AColumnTitleSortsTheLinesOnlyWhileBrowsing) {
  dm_->DefaultBodyIndex = "TB003";
  std::vector<std::string> warehouses = Column(Lines(), "TB021");
  dm_->SortBodyByField("TB021");
  EXPECT_EQ(dm_->BodySortField, Lines().FieldByName("TB021"));
  std::sort(warehouses.begin(), warehouses.end());
  EXPECT_EQ(Column(Lines(), "TB021"), warehouses);
  dm_->SortBodyByField("TB021");
  std::reverse(warehouses.begin(), warehouses.end());
  EXPECT_EQ(Column(Lines(), "TB021"), warehouses);
  dm_->SortBodyByField("TB021");
  std::reverse(warehouses.begin(), warehouses.end());
  EXPECT_EQ(Column(Lines(), "TB021"), warehouses);
  EXPECT_EQ(Lines().IndexFieldNames(), "TB021");

  // While editing, or with line sorting off, a click changes nothing.
  window_->editMode = 1;
  dm_->SortBodyByField("TB025");
  EXPECT_EQ(Lines().IndexFieldNames(), "TB021");
  window_->editMode = 0;
  window_->lineSort = false;
  dm_->SortBodyByField("TB025");
  EXPECT_EQ(Lines().IndexFieldNames(), "TB021");
  window_->lineSort = true;
  dm_->SortBodyByField("");  // back to the default order
  EXPECT_EQ(dm_->BodySortField, nullptr);
  EXPECT_EQ(Lines().IndexFieldNames(), "TB003");
}

TEST_F(DoubleDataModuleTest, MovingToAnotherLineUpdatesTheStatusLine) {
  window_->gdBody1->SetDataSource(dm_->dsBody1);
  window_->Show();
  vcl::testing::TUserDriver user(app_);
  user.Focus(*window_->gdBody1);
  const int before = window_->statusUpdates;
  user.PressKey(vcl::VK_DOWN);
  EXPECT_GT(window_->statusUpdates, before);
  EXPECT_EQ(Lines().RecNo(), 2);
}

}  // namespace
