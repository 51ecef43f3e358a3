// The single-table data module over the demo installation's server: new and edited plan
// items with their lines saved with final change counters, a row the server refuses shown
// and logged with the record still open for correction, kept and default values and the
// automatic key on new records, the condition that finds the current record again, sorting
// by column titles, and fetching every packet of a query.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/DataSetUtils.h"
#include "data/SingleCD.h"
#include "localisation/CodeConverter.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SqliteDatabase.h"
#include "services/workcenter/WorkManager.h"
#include "tests/data/DemoModuleFixture.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace {

namespace fs = std::filesystem;
using core::Variant;

// A single-table window as far as its data module asks it: the edit mode, the number the
// server assigned, the title-sort switch and the required-field check; its converter, and a
// browse grid whose title clicks sort the head rows.
class TSingleWindow : public vcl::TForm, public TFormServices {
  ORM_CLASS_NO_PROPERTIES(TSingleWindow, vcl::TForm)
 public:
  // The designer gives the controls their names as well as their settings; the combo is later
  // found through the name cboTA003G, which a ControlType entry of the dataset spells out, so a
  // renamed control would break that lookup.
  explicit TSingleWindow(core::TComponent* owner) : vcl::TForm(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("Caption", "单档测试").Set("ClientWidth", 900).Set("ClientHeight", 400);
    d.Add(KeltConverter, "KeltConverter");
    d.Add(gdHead, "gdHead", this).Set("Width", 880).Set("Height", 360).Set("TitleButtons", true);
    d.Add(cboTA003G, "cboTA003G", this);
    // The click goes through titleClick instead of straight to the data module, because the
    // fixture assigns that function in SetUp, after this constructor has run. Until then the
    // function is empty, and the test for it keeps a click from calling an empty std::function,
    // which would throw.
    gdHead->OnTitleButtonClick =
        vcl::TTitleButtonClickEvent::Handler([this](core::TObject*, const std::string& field) {
          if (titleClick) titleClick(field);
        });
  }
  // Counts the call before answering, so a test can tell how often a save ran the check as well as
  // what came of it. The answer is the same for whichever dataset is passed.
  bool CheckRequired(db::TDataSet*) override {
    ++requiredChecks;
    return requiredPasses;
  }
  uint8_t FormEditMode() const override { return editMode; }
  std::string FormAssignedNumber() const override { return assignedNumber; }
  bool FormTitleSortEnabled() const override { return titleSort; }

  TCodeConverter* KeltConverter = nullptr;
  vcl::TwwDBGrid* gdHead = nullptr;
  vcl::TDBComboBox* cboTA003G = nullptr;
  std::function<void(const std::string&)> titleClick;
  // 0 stands for browsing, 1 for editing and 2 for adding. Nothing in this window changes it, so a
  // test sets it by hand to match what it does to the dataset.
  uint8_t editMode = 0;
  // Takes the place of the automatic key field's own value in KeyCondition, provided the mode is 2
  // and the module's AutoKey flag is on.
  std::string assignedNumber;
  bool titleSort = true, requiredPasses = true;
  int requiredChecks = 0;
};

// The plan item provider as a single-table module: the items with their lines nested, the
// lines stamped as they are added and edited.
class TdmItems : public TdmSingle {
  ORM_CLASS_NO_PROPERTIES(TdmItems, TdmSingle)
 public:
  // cdsMain comes from the base module and is merely pointed at its provider, while cdsBody1 is
  // created here and stays closed until OpenDataSets can attach it to the head rows.
  explicit TdmItems(core::TComponent* owner) : TdmSingle(owner) {
    vcl::TDesigner d(this);
    d.Change(cdsMain).Set("ProviderName", "pvdMain");
    d.Add(cdsBody1, "cdsBody1");
    // Lines are stamped on both ways into a change, as new records and after an edit begins. The
    // save tests depend on it: the stored lines must carry the creator and a counter that the save
    // can make final.
    cdsBody1->OnNewRecord =
        db::TDataSetNotifyEvent::Handler([this](db::TDataSet* lines) { StampAuditFields(lines); });
    cdsBody1->AfterEdit =
        db::TDataSetNotifyEvent::Handler([this](db::TDataSet* lines) { StampAuditFields(lines); });
  }
  // The base call comes first because qryBody is looked up among the fields of the opened main
  // dataset. The test on DataSetField makes the attachment a one-time step, so opening the module
  // again leaves the nested dataset bound as it is.
  bool OpenDataSets() override {
    bool open = TdmSingle::OpenDataSets();
    if (open && !cdsBody1->DataSetField()) {
      cdsBody1->SetDataSetField(dynamic_cast<db::TDataSetField*>(cdsMain->FindField("qryBody")));
      cdsBody1->Open();
    }
    return open;
  }
  db::TClientDataSet* cdsBody1 = nullptr;
};

class SingleDataModuleTest : public datatest::DemoModuleTest<TSingleWindow, TdmItems> {
 protected:
  SingleDataModuleTest() : DemoModuleTest("singlecd", 45, 2) {}

  void SetUp() override {
    DemoModuleTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this line the
    // code below would go on with a module or window that may not exist.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(dm_->ConnectServer());
    // Read after the connection, since the group is part of the data the server hands over; the
    // first save test expects this same value in USR_GROUP.
    brokers_->UserGroup = brokers_->ServerData().Values("USER_GROUP");
    // A fixed day makes the stamped dates predictable: CREATE_DATE and MODI_DATE are later
    // compared with 20240131 whatever day the tests run.
    dm_->Today = "20240131";
    window_->titleClick = [this](const std::string& field) { dm_->SortByField(field); };
  }

  db::TClientDataSet& Items() { return *dm_->cdsMain; }
  db::TClientDataSet& Lines() { return *dm_->cdsBody1; }
  std::string Text(db::TDataSet& dataSet, const char* field) {
    return dataSet.FieldByName(field)->AsString();
  }

  // What the database holds, as text.
  std::vector<appserver::Row> Stored(const std::string& sql, const std::vector<Variant>& params) {
    // A separate connection is opened on the database file for the query, so the checks see what
    // was really stored and not what the client dataset still holds in memory.
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    return appserver::QueryRows(*db, sql, params);
  }
  std::string StoredItem(const char* column, const std::string& batch, const std::string& item) {
    auto rows =
        Stored(std::string("SELECT ") + column + " FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2",
               {batch, item});
    return rows.empty() ? "<none>" : core::VarToStr(rows[0][0]);
  }

  // A new plan item typed by the user, posted but not saved.
  void AddItem(const std::string& batch, const std::string& item) {
    // The mode is still 2 when the helper returns. That matters to what follows: a save in this
    // mode remembers the kept values and one in mode 1 does not, so a test that goes on to edit or
    // browse has to set the mode itself.
    window_->editMode = 2;
    Items().Append();
    Items().FieldByName("TA001")->SetAsString(batch);
    Items().FieldByName("TA002")->SetAsString(item);
    Items().FieldByName("TA006")->SetAsString("新增计划");
    Items().Post();
  }
  // The line takes its key from the current item, so the head dataset must stand on the item meant
  // to own it. The date in TB003 tells the lines of one item apart.
  void AddLine(const std::string& date) {
    Lines().Append();
    Lines().FieldByName("TB001")->SetAsString(Text(Items(), "TA001"));
    Lines().FieldByName("TB002")->SetAsString(Text(Items(), "TA002"));
    Lines().FieldByName("TB003")->SetAsString(date);
    Lines().Post();
  }
};

// ---- Saving --------------------------------------------------------------------------------

TEST_F(SingleDataModuleTest, ANewItemWithLinesReachesTheDatabaseWithFinalCounters) {
  AddItem("B2401", "NEW-ITEM");
  std::vector<std::string> normalised;  // the lines in the order their counters were made final
  // Watching FLAG shows which line a counter change belongs to, since the handler notes the date
  // of the line that is current at that moment. Stamping a new line can set FLAG as well, which is
  // why the list is emptied once the three lines are in.
  Lines().FieldByName("FLAG")->OnChange = db::TFieldNotifyEvent::Handler(
      [&](db::TField*) { normalised.push_back(Lines().FieldByName("TB003")->AsString()); });
  AddLine("20240205");
  AddLine("20240212");
  AddLine("20240219");
  normalised.clear();
  // A record not yet saved holds the provisional counter -1; SaveData replaces it by the final
  // one, 1 for a new record, before the row goes to the server.
  EXPECT_EQ(Text(Items(), "FLAG"), "-1");

  ASSERT_TRUE(dm_->SaveData(dm_->cdsMain));
  // The lines are gone through from the last to the first: added as 0205, 0212, 0219, they are
  // made final as 0219, 0212, 0205. Three entries also prove that no line was changed twice or
  // left out.
  EXPECT_EQ(normalised, (std::vector<std::string>{"20240219", "20240212", "20240205"}));
  EXPECT_EQ(Items().ChangeCount(), 0);
  EXPECT_EQ(Text(Items(), "FLAG"), "1");
  // The client's own rows must carry the stored counter too, not just the database, because the
  // next edit of a line counts on from the value held here.
  for (Lines().First(); !Lines().Eof(); Lines().Next()) EXPECT_EQ(Text(Lines(), "FLAG"), "1");

  EXPECT_EQ(StoredItem("FLAG", "B2401", "NEW-ITEM"), "1");
  EXPECT_EQ(StoredItem("CREATOR", "B2401", "NEW-ITEM"), "planner");
  EXPECT_EQ(StoredItem("COMPANY", "B2401", "NEW-ITEM"), "DEMO");
  EXPECT_EQ(StoredItem("USR_GROUP", "B2401", "NEW-ITEM"), brokers_->UserGroup);
  EXPECT_EQ(StoredItem("CREATE_DATE", "B2401", "NEW-ITEM"), "20240131");
  EXPECT_EQ(StoredItem("TA006", "B2401", "NEW-ITEM"), "新增计划");
  auto lines = Stored(
      "SELECT TB003, FLAG, CREATOR FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 "
      "ORDER BY TB003",
      {"B2401", "NEW-ITEM"});
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) {
    EXPECT_EQ(core::VarToStr(line[1]), "1") << core::VarToStr(line[0]);
    EXPECT_EQ(core::VarToStr(line[2]), "planner");
  }
}

TEST_F(SingleDataModuleTest, AnEditedItemStillBeingEditedIsPostedAndSaved) {
  Items().First();
  const std::string batch = Text(Items(), "TA001"), item = Text(Items(), "TA002");
  // Taken before Edit, as editing stamps the record and may put a provisional value into FLAG; the
  // expected result is counted from the stored counter.
  const int flag = std::stoi(Text(Items(), "FLAG"));
  window_->editMode = 1;
  Items().Edit();
  Items().FieldByName("TA006")->SetAsString("改过的说明");
  // One line edited too: its counter is made final with the item's.
  ASSERT_FALSE(Lines().IsEmpty());
  Lines().Last();
  const std::string date = Text(Lines(), "TB003");
  const int lineFlag = std::stoi(Text(Lines(), "FLAG"));
  // Neither the line nor the item is posted by the test, so SaveData has to finish both open edits
  // itself before it sends anything.
  Lines().Edit();
  Lines().FieldByName("TB022")->SetAsFloat(123.5);

  ASSERT_TRUE(dm_->SaveData(dm_->cdsMain));
  // Posted once with its check; making the counters final runs no check again.
  EXPECT_EQ(window_->requiredChecks, 1);
  EXPECT_EQ(Items().State(), db::TDataSetState::Browse);
  EXPECT_EQ(Items().ChangeCount(), 0);
  EXPECT_EQ(StoredItem("TA006", batch, item), "改过的说明");
  // The counter goes up by one per save and wraps within three digits: 4 becomes 5, and 999
  // becomes 1000 % 1000 = 0.
  EXPECT_EQ(StoredItem("FLAG", batch, item), std::to_string((flag + 1) % 1000));
  EXPECT_EQ(StoredItem("MODIFIER", batch, item), "planner");
  EXPECT_EQ(StoredItem("MODI_DATE", batch, item), "20240131");
  auto line = Stored("SELECT TB022, FLAG FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 AND TB003 = ?3",
                     {batch, item, date});
  ASSERT_EQ(line.size(), 1u);
  EXPECT_DOUBLE_EQ(line[0][0].AsDouble(), 123.5);
  EXPECT_EQ(core::VarToStr(line[0][1]), std::to_string((lineFlag + 1) % 1000));
}

TEST_F(SingleDataModuleTest, ARecordThatFailsItsRequiredCheckIsNotSaved) {
  Items().First();
  const std::string batch = Text(Items(), "TA001"), item = Text(Items(), "TA002");
  // Read from the database and not from the dataset, so the last check compares the stored text
  // with itself across the attempt.
  const std::string before = StoredItem("TA006", batch, item);
  window_->editMode = 1;
  Items().Edit();
  Items().FieldByName("TA006")->SetAsString("不该保存");
  window_->requiredPasses = false;
  // The check runs when SaveData posts the record, and its refusal leaves as EAbort instead of a
  // false result. The dataset stays in Edit with the typed text, so the user can go on where he
  // was.
  EXPECT_THROW(dm_->SaveData(dm_->cdsMain), core::EAbort);
  EXPECT_EQ(Items().State(), db::TDataSetState::Edit);
  EXPECT_EQ(StoredItem("TA006", batch, item), before);
}

TEST_F(SingleDataModuleTest, ARefusedRowIsShownThroughTheConverterAndLoggedAndStaysEditable) {
  // The user's screen shows Big5 texts: the server's message reaches him converted.
  {
    // The whole profile is read into memory before it is opened for writing, because opening the
    // output file empties it. Binary mode on both sides leaves the other bytes as they were, and
    // the temporary output stream is closed at the end of its statement, before LoadSettings reads
    // the file.
    std::ifstream in(demo_.files.clientProfile, std::ios::binary);
    std::stringstream profile;
    profile << in.rdbuf();
    std::ofstream(demo_.files.clientProfile, std::ios::binary)
        << core::StringReplaceAll(profile.str(), "UICodePage=936", "UICodePage=950");
  }
  window_->KeltConverter->LoadSettings();
  // The converter gets its translations from the work manager, the same object the test asks
  // further down for the text it expects.
  window_->KeltConverter->SetTranslator(Variant(core::DispatchPtr(manager_)));
  ASSERT_EQ(window_->KeltConverter->UIMode(), 2);

  Items().First();
  const std::string batch = Text(Items(), "TA001"), taken = Text(Items(), "TA002");
  AddItem(batch, taken);  // a key another item already has
  // The answer is queued ahead of the call, because the dialog opens and is answered inside
  // SaveData.
  dialogs_->AnswerMessage(vcl::mrOk);
  EXPECT_FALSE(dm_->SaveData(dm_->cdsMain));

  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  const vcl::testing::TShownDialog& shown = dialogs_->Shown()[0];
  const std::string serverText = "资料重复: 已有相同键值的记录";
  EXPECT_EQ(shown.type, vcl::TMsgDlgType::mtError);
  EXPECT_EQ(shown.buttons, vcl::mbOKOnly);
  EXPECT_EQ(shown.caption, "单档测试");
  // The dialog pads a Big5 text with blanks of its own.
  EXPECT_EQ(core::TrimRight(shown.text), core::VarToStr(manager_->Call("GBtoBig5", {serverText})));
  // Without this check a translation that returned its input unchanged would satisfy the
  // comparison above, and the test would prove nothing about the conversion.
  EXPECT_NE(shown.text, serverText);

  const std::string log = AlertLog("ORMANDX06");
  EXPECT_NE(log.find("Single保存失败 Context :MRPTA TA001=" + batch + ", TA002=" + taken),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Single保存失败 PreviousError :0"), std::string::npos) << log;

  // Nothing was saved and the record waits for correction; corrected, it saves.
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM MRPTA WHERE TA006 = ?1", {"新增计划"})[0][0].AsInteger(),
            0);
  // The refused row remains in the change log as a pending new record, which is what lets the
  // correction below be sent as an insert under another key.
  EXPECT_GT(Items().ChangeCount(), 0);
  EXPECT_EQ(Text(Items(), "TA002"), taken);
  Items().Edit();
  Items().FieldByName("TA002")->SetAsString("FREE-KEY");
  Items().Post();
  EXPECT_TRUE(dm_->SaveData(dm_->cdsMain));
  // The refused attempt must not be counted: after failure, correction and second save the new
  // item starts at 1, not at 2.
  EXPECT_EQ(StoredItem("FLAG", batch, "FREE-KEY"), "1");
  // Still the one message of the refusal; the successful save showed none.
  EXPECT_EQ(dialogs_->Shown().size(), 1u);
}

TEST_F(SingleDataModuleTest, AFailingApplyCallIsLoggedAndPassedOn) {
  AddItem("B2401", "LOST-LINK");
  // With the connection gone the apply call itself fails, unlike a refused row that comes back as
  // an error in the reply. SaveData answers a refusal with false, but lets this exception through
  // after logging it.
  dm_->MIDAS->SetConnected(false);
  EXPECT_ANY_THROW(dm_->SaveData(dm_->cdsMain));
  bool logged = false;
  // The log name ends in the day, so only its beginning is compared: rfind with position 0
  // succeeds only when the file name starts with this text. The search covers the whole
  // installation folder, so the test does not depend on where in it the logs lie.
  const std::string name =
      "Alert_Class knlRadical-311_" + core::FormatDateTime("yyyymmdd", core::Date());
  for (const auto& entry : fs::recursive_directory_iterator(demo_.folder))
    logged = logged || entry.path().filename().string().rfind(name, 0) == 0;
  EXPECT_TRUE(logged);
  EXPECT_GT(Items().ChangeCount(), 0);  // the change waits for the next try
}

// ---- New records ---------------------------------------------------------------------------

TEST_F(SingleDataModuleTest, KeptValuesCarryFromOneSavedNewRecordToTheNext) {
  // An entry with nothing behind the equals sign merely names a field to remember; a save in add
  // mode fills in the value. NOSUCH belongs to no field, so its line must come through the save
  // untouched.
  dm_->KeptValues.Add("TA003=");
  dm_->KeptValues.Add("TA011=");
  dm_->KeptValues.Add("TA008=");
  dm_->KeptValues.Add("NOSUCH=x ");
  AddItem("B2401", "KEEP-1");
  Items().Edit();
  Items().FieldByName("TA003")->SetAsString("P");
  Items().FieldByName("TA011")->SetAsString("M001");
  Items().FieldByName("TA008")->Clear();  // a null value drops its line
  Items().Post();
  ASSERT_TRUE(dm_->SaveData(dm_->cdsMain));
  // A blank is added behind each remembered value: P is kept as "P ". It keeps the line alive when
  // the value is empty, since a string list of this kind drops a line whose value becomes empty.
  // The new record below gets the value without the blank.
  EXPECT_EQ(dm_->KeptValues.ToVector(),
            (std::vector<std::string>{"TA003=P ", "TA011=M001 ", "NOSUCH=x "}));

  Items().Append();
  EXPECT_EQ(Text(Items(), "TA003"), "P");
  EXPECT_EQ(Text(Items(), "TA011"), "M001");
  Items().Cancel();

  // An add that starts afresh clears them; an empty value still keeps its line.
  dm_->ClearKeptValues();
  // Clearing works on the lines, not on the fields, so NOSUCH loses its x as well. The names stay,
  // and the next save in add mode can fill them again.
  EXPECT_EQ(dm_->KeptValues.ToVector(),
            (std::vector<std::string>{"TA003= ", "TA011= ", "NOSUCH= "}));
  Items().Append();
  EXPECT_EQ(Text(Items(), "TA003"), "");
  Items().Cancel();

  // A save in edit mode remembers nothing.
  Items().First();
  window_->editMode = 1;
  Items().Edit();
  Items().FieldByName("TA003")->SetAsString("M");
  ASSERT_TRUE(dm_->SaveData(dm_->cdsMain));
  // The item was stored with M, yet the line still has the blank left by the clearing, because the
  // save ran in mode 1.
  EXPECT_EQ(dm_->KeptValues.Values("TA003"), " ");
}

TEST_F(SingleDataModuleTest, DefaultValuesGoIntoEveryNewRecord) {
  // The bounds come in pairs: 0 to 1 for name and value, 0 to 2 for the three defaults. At(0, 2)
  // is thus the name of the third default and At(1, 2) its value.
  Variant defaults = core::VarArrayCreate({0, 1, 0, 2});
  defaults.At(0, 0) = "TA006";
  defaults.At(1, 0) = "带值新增";
  // A name that is no field has to be passed over without stopping the entries after it, and the
  // lower-case ta008 that follows must still find its field.
  defaults.At(0, 1) = "NOSUCH";
  defaults.At(1, 1) = 1;
  defaults.At(0, 2) = "ta008";
  defaults.At(1, 2) = 2.5;
  dm_->DefaultValues = defaults;
  window_->editMode = 2;
  // The second round shows that the defaults are not used up by the first new record; they apply
  // until the variant is emptied.
  for (int i = 0; i < 2; ++i) {
    Items().Append();
    EXPECT_EQ(Text(Items(), "TA006"), "带值新增");
    EXPECT_DOUBLE_EQ(Items().FieldByName("TA008")->AsFloat(), 2.5);
    EXPECT_EQ(Text(Items(), "CREATOR"), "planner");  // stamped as well
    Items().Cancel();
  }
  dm_->DefaultValues = Variant();
  Items().Append();
  EXPECT_EQ(Text(Items(), "TA006"), "");
  Items().Cancel();
}

TEST_F(SingleDataModuleTest, TheAutomaticKeyNumbersTheLastKeyField) {
  ASSERT_EQ(dm_->MasterKeys, "TA001,TA002");
  EXPECT_EQ(dm_->KeyCount, 2);
  db::TField* item = Items().FieldByName("TA002");
  item->SetRequired(true);
  // Switching the flag on picks the last entry of MasterKeys, here TA002 of TA001,TA002, and lifts
  // the field's Required mark, since its number is assigned by the server and the user leaves it
  // blank.
  dm_->SetAutoKey(true);
  EXPECT_TRUE(dm_->AutoKey);
  EXPECT_EQ(dm_->AutoKeyField, "TA002");
  EXPECT_FALSE(item->Required());
  std::string name;
  dm_->GetAutoKeyField(name);
  EXPECT_EQ(name, "TA002");

  // Every new record switches the flag off; the field stays numbered.
  window_->editMode = 2;
  Items().Append();
  EXPECT_FALSE(dm_->AutoKey);
  EXPECT_EQ(dm_->AutoKeyField, "TA002");
  Items().Cancel();
  // AutoKeyField is cleared only when the flag really goes from on to off. Here Append has already
  // switched it off, so the call finds nothing to change and the name survives; the on and off
  // that follows does clear it.
  dm_->SetAutoKey(false);  // already off: nothing changes
  EXPECT_EQ(dm_->AutoKeyField, "TA002");
  dm_->SetAutoKey(true);
  dm_->SetAutoKey(false);
  EXPECT_EQ(dm_->AutoKeyField, "");

  // Keys that come while the flag is on number their last field.
  dm_->AutoKey = true;
  // The flag was set directly, without SetAutoKey, so the new AutoKeyField can come from
  // SetMasterKeys alone. The list is also turned to capitals and counted: three names, the last
  // one TA011.
  dm_->SetMasterKeys("ta001,ta002,ta011");
  EXPECT_EQ(dm_->MasterKeys, "TA001,TA002,TA011");
  EXPECT_EQ(dm_->KeyCount, 3);
  EXPECT_EQ(dm_->AutoKeyField, "TA011");
}

// ---- The current key -----------------------------------------------------------------------

TEST_F(SingleDataModuleTest, TheKeyConditionFindsTheCurrentRecordAgainEvenWithAQuote) {
  AddItem("B'01", "IT'EM");
  ASSERT_TRUE(dm_->SaveData(dm_->cdsMain));
  window_->editMode = 0;
  std::string where;
  ASSERT_TRUE(dm_->KeyCondition(where));
  // A quote inside a value is doubled, as SQL wants it in a text literal: B'01 becomes 'B''01'.
  // KeyValues, checked next, holds the plain values without doubling.
  EXPECT_EQ(where, "MRPTA.TA001 = 'B''01' and MRPTA.TA002 = 'IT''EM'");
  dm_->SaveKeyValues();
  EXPECT_EQ(dm_->KeyValues[0].AsString(), "B'01");
  EXPECT_EQ(dm_->KeyValues[1].AsString(), "IT'EM");

  // The server selects exactly that record with it.
  OpenWithCondition(dm_->cdsMain, where, "");
  ASSERT_EQ(Items().RecordCount(), 1);
  EXPECT_EQ(Text(Items(), "TA002"), "IT'EM");

  // An empty table name leaves out the prefix, an unknown key field is skipped together with its
  // "and", and a numeric field such as TA008 is written without quotes.
  struct Case {
    const char* table;
    const char* keys;
    uint8_t mode;
    bool autoKey;
    const char* expected;
  } cases[] = {
      {"", "TA001,TA002", 0, false, "TA001 = 'B''01' and TA002 = 'IT''EM'"},
      {"MRPTA", "TA001,NOSUCH,TA008", 0, false, "MRPTA.TA001 = 'B''01' and MRPTA.TA008 = 0"},
      // Adding with the automatic key: the number the server assigned.
      {"MRPTA", "TA001,TA002", 2, true, "MRPTA.TA001 = 'B''01' and MRPTA.TA002 = 'N''0042'"},
      {"MRPTA", "TA001,TA002", 2, false, "MRPTA.TA001 = 'B''01' and MRPTA.TA002 = 'IT''EM'"},
      {"MRPTA", "TA001,TA002", 1, true, "MRPTA.TA001 = 'B''01' and MRPTA.TA002 = 'IT''EM'"},
  };
  // The quote in the assigned number shows that it is escaped like a field value: N'0042 has to
  // appear as 'N''0042'.
  window_->assignedNumber = "N'0042";
  // The three MRPTA rows with the same keys show that the assigned number needs both conditions,
  // mode 2 and the flag; with either one missing the field's own IT'EM is used.
  for (const Case& c : cases) {
    dm_->MasterTable = c.table;
    dm_->SetMasterKeys(c.keys);
    dm_->AutoKey = c.autoKey;
    // Set after SetMasterKeys, which chooses a field of its own when the flag is still on from the
    // case before.
    dm_->AutoKeyField = "TA002";
    window_->editMode = c.mode;
    EXPECT_TRUE(dm_->KeyCondition(where)) << c.keys;
    EXPECT_EQ(where, c.expected) << c.keys << " mode " << int(c.mode);
  }
  // Only while browsing.
  Items().Edit();
  // A refused call also empties the text passed in, so a caller cannot go on with the condition of
  // an earlier record.
  EXPECT_FALSE(dm_->KeyCondition(where));
  EXPECT_EQ(where, "");
  // Back to browsing first, so that the next refusal can be put down to the key list, in which no
  // name is a field, and not to the open edit.
  Items().Cancel();
  dm_->SetMasterKeys("NOSUCH");
  EXPECT_FALSE(dm_->KeyCondition(where));
}

// ---- Sorting and fetching ------------------------------------------------------------------

TEST_F(SingleDataModuleTest, FetchAllBringsEveryPacketAndGoesToTheFirstRecord) {
  const int packet = Items().PacketRecords();
  ASSERT_GT(packet, 0);
  ASSERT_EQ(Items().RecordCount(), packet);
  // Moved off the first row on purpose: otherwise RecNo 1 after FetchAll would not show that the
  // method goes there.
  Items().SetRecNo(3);
  dm_->FetchAll(dm_->cdsMain);
  EXPECT_EQ(Items().RecordCount(), Stored("SELECT COUNT(*) FROM MRPTA", {})[0][0].AsInteger());
  // More than two packets are needed to tell a fetch of everything from a fetch of just the next
  // packet.
  EXPECT_GT(Items().RecordCount(), 2 * packet);  // several packets came
  EXPECT_EQ(Items().RecNo(), 1);
  dm_->FetchAll(dm_->cdsMain);  // nothing more to fetch
  EXPECT_EQ(Items().RecNo(), 1);
}

TEST_F(SingleDataModuleTest, ClickingATitleSortsAscendingThenDescendingThenAscending) {
  dm_->FetchAll(dm_->cdsMain);
  dm_->DefaultIndexFields = "TA001;TA002";
  window_->gdHead->SetDataSource(dm_->dsMain);
  window_->Show();
  vcl::testing::TUserDriver user(app_);
  // Collects the column in the dataset's present order and leaves the cursor at the end, so the
  // order that the index gives is what gets compared.
  auto column = [&](const char* field) {
    std::vector<std::string> values;
    for (Items().First(); !Items().Eof(); Items().Next()) values.push_back(Text(Items(), field));
    return values;
  };
  // The expected order is made from the values read before the first click. Rows with equal values
  // cannot disturb the comparison, because only the texts of this one column are compared.
  auto sorted = [](std::vector<std::string> values, bool descending) {
    std::stable_sort(values.begin(), values.end());
    if (descending) std::reverse(values.begin(), values.end());
    return values;
  };
  const std::vector<std::string> items = column("TA002");

  ASSERT_TRUE(user.ClickTitle(*window_->gdHead, "TA002"));
  EXPECT_EQ(dm_->SortField, Items().FieldByName("TA002"));
  // Ascending order is set through the list of index fields, descending order through an index
  // named after the field. Hence the checks turn from IndexFieldNames to IndexName and back as the
  // clicks alternate.
  EXPECT_EQ(Items().IndexFieldNames(), "TA002");
  EXPECT_EQ(column("TA002"), sorted(items, false));
  ASSERT_TRUE(user.ClickTitle(*window_->gdHead, "TA002"));
  EXPECT_EQ(Items().IndexName(), "TA002");
  EXPECT_FALSE(dm_->IsAscendingOrder(dm_->cdsMain));
  EXPECT_EQ(column("TA002"), sorted(items, true));
  ASSERT_TRUE(user.ClickTitle(*window_->gdHead, "TA002"));
  EXPECT_EQ(Items().IndexFieldNames(), "TA002");
  EXPECT_TRUE(dm_->IsAscendingOrder(dm_->cdsMain));
  EXPECT_EQ(column("TA002"), sorted(items, false));
  // Another column starts ascending again.
  ASSERT_TRUE(user.ClickTitle(*window_->gdHead, "TA008"));
  EXPECT_EQ(dm_->SortField, Items().FieldByName("TA008"));
  EXPECT_EQ(Items().IndexFieldNames(), "TA008");

  // While the form edits, or without title sorting, a click changes nothing.
  window_->editMode = 1;
  // ClickTitle reports that the click reached the title, so it is true here as well; the sort is
  // turned down afterwards, in SortByField, which asks the form for its mode and its switch.
  ASSERT_TRUE(user.ClickTitle(*window_->gdHead, "TA002"));
  EXPECT_EQ(Items().IndexFieldNames(), "TA008");
  window_->editMode = 0;
  window_->titleSort = false;
  ASSERT_TRUE(user.ClickTitle(*window_->gdHead, "TA002"));
  EXPECT_EQ(Items().IndexFieldNames(), "TA008");
  window_->titleSort = true;
  dm_->SortByField("qryBody");  // nested lines cannot be ordered
  EXPECT_EQ(Items().IndexFieldNames(), "TA008");

  // Clearing the sort gives back the default order.
  dm_->SortByField("");
  EXPECT_EQ(dm_->SortField, nullptr);
  EXPECT_EQ(Items().IndexName(), "");
  // The fields named in DefaultIndexFields take over again, where clearing the index altogether
  // would leave the rows in no stated order.
  EXPECT_EQ(Items().IndexFieldNames(), "TA001;TA002");
}

// ---- Number classes and combo texts --------------------------------------------------------

TEST_F(SingleDataModuleTest, FieldDecimalsComeFromTheFirstClassWhoseListContainsTheName) {
  // TB022 stands in two lists so that the order of the search shows: class 2 is met before class
  // 3, and the answer is 2.
  dm_->NumberClasses[2].Fields = "cdsBody1:TB022";
  dm_->NumberClasses[3].Fields = "cdsBody1:TB022,TB028";
  dm_->NumberClasses[4].Fields = "cdsMain:AB12";
  dm_->NumberClasses[11].Fields = "cdsMain:TA008";
  dm_->SetupNumberFields();
  // The name is looked for as a piece of the list text, ignoring case, so AB1 is found inside AB12
  // and gets 4. TA008 is listed in class 11 and still gets 0, the same answer as an unknown or
  // empty name.
  struct Case {
    const char* field;
    int decimals;
  } cases[] = {{"TB022", 2}, {"TB028", 3}, {"AB12", 4},   {"AB1", 4},
               {"tb022", 2}, {"TA008", 0}, {"NOSUCH", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(dm_->GetFieldDecimals(c.field), c.decimals) << c.field;
}

TEST_F(SingleDataModuleTest, AComboFieldExportsTheShownTextOfItsItem) {
  // An item holds the shown text and the stored code with a tab between them. The ControlType
  // entry ties the field to the combo by name; the second entry names a control that does not
  // exist.
  window_->cboTA003G->Items().Add("采购件\tP");
  window_->cboTA003G->Items().Add("自制件\tM");
  dm_->cdsMain->ControlType().Add("TA003;CustomEdit;cboTA003G");
  dm_->cdsMain->ControlType().Add("TA010;CustomEdit;NOSUCH");
  // Both the beginning of a shown text and a stored code lead to the item: 自制 and M each give 自制件.
  // Without a matching item, control or entry the display text comes back as it was.
  struct Case {
    const char* field;
    const char* display;
    const char* text;
  } cases[] = {{"TA003", "自制", "自制件"}, {"TA003", "M", "自制件"},  {"TA003", "外包", "外包"},
               {"TA010", "自制", "自制"},   {"TA006", "自制", "自制"}, {"TA003", "", ""}};
  for (const Case& c : cases) {
    // The starting text makes sure the method writes a result in every case, including the empty
    // one.
    std::string text = "unchanged";
    dm_->GetComboText(dm_->cdsMain, nullptr, text, c.display, c.field);
    EXPECT_EQ(text, c.text) << c.field << " " << c.display;
  }
}

}  // namespace
