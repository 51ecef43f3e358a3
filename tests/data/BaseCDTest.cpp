// The base data module over the demo installation's server: the master dataset opened in
// packets of at most 20 rows with the server's table and keys, the audit fields stamped as
// records are added and edited, typed numbers rounded by their number class, and a plan
// line typed into the way a grid cell does, with the checks' messages in the dialogs.
#include <gtest/gtest.h>

#include "data/BaseCD.h"
#include "platform/core/Exceptions.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/Registry.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/ServerObject.h"
#include "tests/data/DemoModuleFixture.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace {

using core::Variant;

// The plan window as far as its data module asks it: edit mode, language, the required-field
// check and the record rights; a line grid over the module's lines.
class TPlanWindow : public vcl::TForm, public TFormServices {
  ORM_CLASS_NO_PROPERTIES(TPlanWindow, vcl::TForm)
 public:
  explicit TPlanWindow(core::TComponent* owner) : vcl::TForm(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("Caption", "MRP计划维护").Set("ClientWidth", 900).Set("ClientHeight", 400);
    d.Add(gdBody1, "gdBody1", this)
        .Set("Width", 880)
        .Set("Height", 360)
        .Set("Options", "[dgEditing,dgTitles,dgIndicator,dgColLines,dgRowLines,dgTabs]");
  }
  bool CheckRequired(db::TDataSet*) override {
    ++requiredChecks;
    return requiredPasses;
  }
  void ApplyRecordRights(db::TDataSet*) override {
    ++rightsApplied;
    if (rightsFail) throw core::Exception("rights failed");
  }
  uint8_t FormEditMode() const override { return editMode; }
  std::string FormLanguage() const override { return language; }

  vcl::TwwDBGrid* gdBody1 = nullptr;
  uint8_t editMode = 0;
  std::string language = "CHS";
  bool requiredPasses = true, rightsFail = false;
  int requiredChecks = 0, rightsApplied = 0;
};

// The plan data module as far as these tests need it: the plan provider, and the lines
// nested in each item with the purchase date and supplier handlers a plan line has.
class TdmPlan : public TdmBase {
  ORM_CLASS_NO_PROPERTIES(TdmPlan, TdmBase)
 public:
  explicit TdmPlan(core::TComponent* owner) : TdmBase(owner) {
    vcl::TDesigner d(this);
    d.Change(cdsMain).Set("ProviderName", "pvdMain");
    d.Add(cdsBody1, "cdsBody1");
    d.Add(dsBody1, "dsBody1");
    dsBody1->SetDataSet(cdsBody1);
  }
  bool OpenDataSets() override {
    bool open = TdmBase::OpenDataSets();
    if (open && !cdsBody1->DataSetField()) {
      cdsBody1->SetDataSetField(dynamic_cast<db::TDataSetField*>(cdsMain->FindField("qryBody")));
      cdsBody1->Open();
      BindLineHandlers();
    }
    return open;
  }
  void BindLineHandlers() {
    for (const char* date : {"TB003", "TB004"}) {
      db::TField* field = cdsBody1->FindField(date);
      BindEvent(field, "OnGetText", "DateFieldGetText");
      BindEvent(field, "OnSetText", "DateFieldSetText");
      BindEvent(field, "OnValidate", "DateFieldValidate");
    }
    cdsBody1->FindField("TB025")->SetDisplayLabel("供应商");
    cdsBody1->FindField("TB025")->OnValidate =
        db::TFieldNotifyEvent::Handler([this](db::TField* f) {
          CheckFieldAndFill(f, "PURMA", "W", "TB026,TB027,,,,,,,,,,,,,,,,TB031", "01");
        });
  }

  db::TClientDataSet* cdsBody1 = nullptr;
  db::TDataSource* dsBody1 = nullptr;
};

// The demo installation with its server in this process and the work manager's services.
class BaseDataModuleTest : public datatest::DemoModuleTest<TPlanWindow, TdmPlan> {
 protected:
  BaseDataModuleTest() : DemoModuleTest("basecd", 30, 2) {}

  void Connect() {
    ConnectModule();
    dm_->DateType = 1;
    dm_->DateSeparator = "/";
  }
};

TEST_F(BaseDataModuleTest, TheMasterOpensWithTheServersTableKeysAndPacketSize) {
  Connect();
  EXPECT_TRUE(dm_->cdsMain->Active());
  EXPECT_TRUE(dm_->cdsBody1->Active());
  EXPECT_EQ(dm_->MasterTable, "MRPTA");
  EXPECT_EQ(dm_->MasterKeys, "TA001,TA002");
  EXPECT_TRUE(dm_->IsLocalServer());
  dm_->MIDAS->SetAddress("localhost");  // the same machine by name goes through the socket
  EXPECT_FALSE(dm_->IsLocalServer());
  dm_->MIDAS->SetAddress("127.0.0.1");
  int packet = dm_->cdsMain->PacketRecords();
  EXPECT_EQ(packet, std::min(20, std::stoi(brokers_->ServerData().Values("MAX_RECORD"))));
  EXPECT_EQ(dm_->cdsMain->RecordCount(), packet);
  // Moving past the last row fetches the next packet.
  dm_->cdsMain->Last();
  dm_->cdsMain->Next();
  EXPECT_GT(dm_->cdsMain->RecordCount(), packet);
  EXPECT_GT(window_->rightsApplied, 0);
}

TEST_F(BaseDataModuleTest, PacketSizesFromTheServerData) {
  Connect();
  struct Case {
    const char* maxRecord;  // nullptr: the server data has no entry
    int packet;
    int rows;  // rows of the first packet; -1 all 30
  } cases[] = {{nullptr, 0, 0}, {"", 0, 0},     {"abc", 0, 0}, {"7", 7, 7},
               {"20", 20, 20},  {"35", 20, 20}, {"-1", -1, 30}};
  for (const Case& c : cases) {
    dm_->cdsMain->Close();
    vcl::TStrings& data = brokers_->ServerData();
    int index = data.IndexOfName("MAX_RECORD");
    if (index >= 0) data.Delete(index);
    if (c.maxRecord) data.Add(std::string("MAX_RECORD=") + c.maxRecord);
    ASSERT_TRUE(dm_->OpenDataSets());
    EXPECT_EQ(dm_->cdsMain->PacketRecords(), c.packet) << (c.maxRecord ? c.maxRecord : "none");
    EXPECT_EQ(dm_->cdsMain->RecordCount(), c.rows) << (c.maxRecord ? c.maxRecord : "none");
  }
}

TEST_F(BaseDataModuleTest, AuditLabelsAndTheirVisibility) {
  Connect();
  EXPECT_EQ(dm_->cdsMain->FieldByName("CREATOR")->DisplayLabel(), "CREATOR");
  dm_->cdsMain->Close();
  window_->language = "CHT";
  ASSERT_TRUE(dm_->OpenDataSets());
  EXPECT_EQ(dm_->cdsMain->FieldByName("CREATOR")->DisplayLabel(), "录入者");
  EXPECT_EQ(dm_->cdsMain->FieldByName("FLAG")->DisplayLabel(), "标识");
  dm_->ShowAuditFields(false);
  EXPECT_FALSE(dm_->cdsMain->FieldByName("MODI_DATE")->Visible());
  EXPECT_FALSE(dm_->cdsMain->FieldByName("MODI_DATE")->ReadOnly());
  EXPECT_TRUE(dm_->cdsMain->FieldByName("TA001")->Visible());
  dm_->ShowAuditFields(true);
  EXPECT_TRUE(dm_->cdsMain->FieldByName("MODI_DATE")->Visible());
  EXPECT_TRUE(dm_->cdsMain->FieldByName("MODI_DATE")->ReadOnly());
}

TEST_F(BaseDataModuleTest, NewAndEditedRecordsAreStampedByTheFormsMode) {
  Connect();
  db::TClientDataSet& main = *dm_->cdsMain;
  window_->editMode = 2;
  main.Append();
  EXPECT_EQ(main.FieldByName("FLAG")->AsString(), "-1");
  EXPECT_EQ(main.FieldByName("CREATOR")->AsString(), "planner");
  EXPECT_EQ(main.FieldByName("COMPANY")->AsString(), "DEMO");
  EXPECT_EQ(main.FieldByName("USR_GROUP")->AsString(), "PLN");
  EXPECT_EQ(main.FieldByName("CREATE_DATE")->AsString(), "20240131");
  EXPECT_FALSE(main.FieldByName("TA006")->IsNull());  // null fields filled
  main.Cancel();

  main.First();
  std::string flag = main.FieldByName("FLAG")->AsString();
  main.Edit();  // add mode: editing stamps nothing
  EXPECT_EQ(main.FieldByName("FLAG")->AsString(), flag);
  main.Cancel();
  window_->editMode = 1;
  main.Edit();
  EXPECT_EQ(main.FieldByName("FLAG")->AsString(), std::to_string(-((std::stoi(flag) + 1) % 1000)));
  EXPECT_EQ(main.FieldByName("MODIFIER")->AsString(), "planner");
  EXPECT_EQ(main.FieldByName("MODI_DATE")->AsString(), "20240131");

  // A failed required-field check keeps the record in edit.
  window_->requiredPasses = false;
  EXPECT_THROW(main.Post(), core::EAbort);
  EXPECT_EQ(main.State(), db::TDataSetState::Edit);
  window_->requiredPasses = true;
  main.Post();
  EXPECT_EQ(window_->requiredChecks, 2);
  // Failing record rights after a scroll do not stop it.
  window_->rightsFail = true;
  EXPECT_NO_THROW(main.Next());
}

TEST_F(BaseDataModuleTest, TypedNumbersRoundByTheirFirstNumberClass) {
  Connect();
  dm_->NumberClasses[2].Fields = "cdsBody1:TB022";
  dm_->NumberClasses[3].Fields = "cdsBody1:TB022,TB028;CDSMAIN:ta008";
  dm_->NumberClasses[11].Fields = "cdsBody1:TB006;cdsNothing:TB007;dsBody1:TB008";
  dm_->NumberClasses[5].Fields = "cdsMain:TB028";  // no such field in the master
  dm_->SetupNumberFields();
  auto* quantity = dynamic_cast<db::TNumericField*>(dm_->cdsBody1->FieldByName("TB022"));
  ASSERT_NE(quantity, nullptr);
  EXPECT_EQ(quantity->DisplayFormat(), "#,##0.#######");
  EXPECT_EQ(quantity->EditFormat(), "##0.#######");
  EXPECT_FALSE(dm_->cdsBody1->FieldByName("TB007")->OnSetText);  // not in a dataset of that name
  EXPECT_FALSE(dm_->cdsBody1->FieldByName("TB008")->OnSetText);  // a data source is no dataset

  struct Case {
    const char* field;
    const char* typed;
    double stored;
  } cases[] = {
      {"TB022", "1.23456", 1.23},          {"TB022", "2.675", 2.68}, {"TB022", "-2.675", -2.68},
      {"TB028", "1.23456", 1.235},         {"TB028", "", 0},         {"TB028", "abc", 0},
      {"TB006", "0.123456789", 0.1234568},
  };
  dm_->cdsBody1->Edit();
  for (const Case& c : cases) {
    dm_->cdsBody1->FieldByName(c.field)->SetText(c.typed);
    EXPECT_DOUBLE_EQ(dm_->cdsBody1->FieldByName(c.field)->AsFloat(), c.stored)
        << c.field << " " << c.typed;
  }
  dm_->cdsBody1->Cancel();
  // The master's field of the same class list is rounded; outside edit the text is dropped.
  dm_->cdsMain->Edit();
  dm_->cdsMain->FieldByName("TA008")->SetText("3.14159");
  EXPECT_DOUBLE_EQ(dm_->cdsMain->FieldByName("TA008")->AsFloat(), 3.142);
  dm_->cdsMain->Cancel();
  double before = dm_->cdsMain->FieldByName("TA008")->AsFloat();
  dm_->cdsMain->FieldByName("TA008")->SetText("9.99");
  EXPECT_DOUBLE_EQ(dm_->cdsMain->FieldByName("TA008")->AsFloat(), before);
}

TEST_F(BaseDataModuleTest, ClosingTheModuleClosesItsDataAndDisconnects) {
  Connect();
  db::TClientDataSet* main = dm_->cdsMain;
  dm_->DataModuleDestroy(dm_);
  EXPECT_FALSE(main->Active());
  EXPECT_FALSE(dm_->MIDAS->Connected());
}

// ---- Typing into the line grid -------------------------------------------------------------

TEST_F(BaseDataModuleTest, ALineTypedInTheGridIsCheckedAgainstTheServer) {
  Connect();
  window_->gdBody1->SetDataSource(dm_->dsBody1);
  window_->Show();
  vcl::testing::TUserDriver user(app_);
  db::TClientDataSet& lines = *dm_->cdsBody1;
  ASSERT_FALSE(lines.IsEmpty());
  user.Focus(*window_->gdBody1);
  auto typeCell = [&](const char* field, const std::string& text) {
    ASSERT_TRUE(user.TypeIntoCell(*window_->gdBody1, field, text));
    user.PressKey(vcl::VK_TAB);
  };
  auto value = [&](const char* field) { return lines.FieldByName(field)->AsString(); };
  const std::string date = value("TB004");

  // The window puts the date mask on the purchase date; the user types the digits and the
  // mask adds the separators.
  lines.FieldByName("TB004")->SetEditMask(dm_->DateFieldEditMask());
  // A day past the month's end is refused with the date message; the date stays.
  dialogs_->AnswerMessage(vcl::mrOk);
  typeCell("TB004", "20240230");
  ASSERT_FALSE(dialogs_->Shown().empty());
  EXPECT_EQ(dialogs_->Shown().back().text, "日期格式错误! ");
  EXPECT_EQ(value("TB004"), date);
  user.PressKey(vcl::VK_ESCAPE);  // the refused text stays in the cell until the user drops it
  typeCell("TB004", "20240229");
  EXPECT_EQ(value("TB004"), "20240229");
  dm_->DateType = 3;
  dm_->DateSeparator = "-";
  EXPECT_EQ(lines.FieldByName("TB004")->DisplayText(), "29-02-2024");

  // A known supplier fills its short name, currency and tax type from the server's row.
  Variant row;
  const std::string supplier = "S001";
  ASSERT_TRUE(brokers_->CheckValue("PURMA", "01", core::VarArrayOf({supplier}), row));
  typeCell("TB025", supplier);
  EXPECT_EQ(value("TB025"), supplier);
  EXPECT_EQ(value("TB026"), core::VarToStr(row[0]));
  EXPECT_EQ(value("TB027"), core::VarToStr(row[1]));
  EXPECT_EQ(value("TB031"), core::VarToStr(row[17]));

  // An unknown supplier warns; Cancel keeps the supplier, OK takes the code as typed.
  dialogs_->AnswerMessage(vcl::mrCancel);
  typeCell("TB025", "NOSUCH");
  EXPECT_EQ(dialogs_->Shown().back().text, "[供应商]输入的资料不存在, 是否继续? ");
  EXPECT_EQ(dialogs_->Shown().back().type, vcl::TMsgDlgType::mtWarning);
  EXPECT_EQ(value("TB025"), supplier);
  user.PressKey(vcl::VK_ESCAPE);
  dialogs_->AnswerMessage(vcl::mrOk);
  typeCell("TB025", "NOSUCH");
  EXPECT_EQ(value("TB025"), "NOSUCH");
  EXPECT_EQ(value("TB026"), core::VarToStr(row[0]));  // nothing refilled
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
}

}  // namespace
