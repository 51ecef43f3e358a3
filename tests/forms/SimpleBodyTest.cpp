// The sub-grid window over the supplier splits of a plan line, owned by a small plan window
// started on the demo installation's server in this process: what it borrows and hooks, the
// maintenance toggle, the values of new rows, the row checks and commands, and the keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/KeltSimpleBodyCF.h"
#include "platform/core/Exceptions.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/System.h"
#include "services/appserver/ServerObject.h"
#include "services/workcenter/WorkManager.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace {

using core::Variant;

// The plan data module as far as the split window needs it: items, their lines and each
// line's splits, with handlers of its own on the lines, the splits and their data source
// that record when they run.
class TdmSplitPlan : public TdmBase {
  ORM_CLASS_NO_PROPERTIES(TdmSplitPlan, TdmBase)
 public:
  explicit TdmSplitPlan(core::TComponent* owner) : TdmBase(owner) {
    vcl::TDesigner d(this);
    d.Change(cdsMain).Set("ProviderName", "pvdMain");
    d.Add(cdsBody1, "cdsBody1").On("AfterOpen", "cdsBody1AfterOpen");
    d.Add(cdsFoot, "cdsFoot")
        .On("BeforePost", "cdsFootBeforePost")
        .On("AfterPost", "cdsFootAfterPost")
        .On("AfterDelete", "cdsFootAfterDelete")
        .On("AfterOpen", "cdsFootAfterOpen")
        .On("OnNewRecord", "cdsFootNewRecord");
    d.Add(dsFoot, "dsFoot").Set("DataSet", "cdsFoot").On("OnStateChange", "dsFootStateChange");
    auto record = [this](std::string name) {
      return [this, name](auto*) { trace.push_back(name); };
    };
    for (const char* name : {"cdsBody1AfterOpen", "cdsFootBeforePost", "cdsFootAfterPost",
                             "cdsFootAfterDelete", "cdsFootAfterOpen"})
      PublishHandler(name, std::any(db::TDataSetNotifyEvent::Handler(record(name))));
    PublishHandler("dsFootStateChange",
                   std::any(core::TNotifyEvent::Handler(record("dsFootStateChange"))));
    d.Handler("cdsFootNewRecord", &TdmSplitPlan::cdsFootNewRecord);
  }
  bool OpenDataSets() override {
    bool open = TdmBase::OpenDataSets();
    if (open && !cdsBody1->DataSetField()) {
      cdsBody1->SetDataSetField(dynamic_cast<db::TDataSetField*>(cdsMain->FindField("qryBody")));
      cdsBody1->Open();
      cdsFoot->SetDataSetField(dynamic_cast<db::TDataSetField*>(cdsBody1->FindField("qryFoot")));
      cdsFoot->Open();
      // XC011 is a date edited with a drop-down editor, XC017 a text with one.
      cdsFoot->ControlType().Add("XC011;CustomEdit;cboXC011G");
      cdsFoot->ControlType().Add("XC017;CustomEdit;cboXC017G");
    }
    return open;
  }
  // The module's own defaults of a new split come after the window's values.
  void cdsFootNewRecord(db::TDataSet* dataSet) {
    trace.push_back("cdsFootNewRecord");
    dataSet->FieldByName("XC014")->SetAsString("owner:" +
                                               dataSet->FieldByName("XC001")->AsString());
  }
  size_t Count(const std::string& name) const {
    return static_cast<size_t>(std::count(trace.begin(), trace.end(), name));
  }

  vcl::TwwClientDataSet* cdsBody1 = nullptr;
  vcl::TwwClientDataSet* cdsFoot = nullptr;
  db::TDataSource* dsFoot = nullptr;
  std::vector<std::string> trace;
};

// The owning plan window: its data module, started as the host starts it.
class TPlanOwner : public TfrmBase {
  ORM_CLASS_NO_PROPERTIES(TPlanOwner, TfrmBase)
 public:
  explicit TPlanOwner(core::TComponent* owner) : TfrmBase(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("Caption", "Plan").Set("ClientWidth", 600).Set("ClientHeight", 400);
  }
  vcl::TDataModuleClass DataModuleClass() const override {
    return vcl::TDataModuleClass::Of<TdmSplitPlan>();
  }
  void FormCreate(core::TObject* sender) override {
    DataModule = dynamic_cast<TdmRadical*>(DataModuleClass().Create(this));
    TfrmBase::FormCreate(sender);
  }
  bool SaveRecord() override { return true; }
  TdmSplitPlan* Module() const { return static_cast<TdmSplitPlan*>(DataModule); }
};

// The split window: the grid over the owner's splits, the warehouse of the line copied into
// new splits, XC005 numbered, and a row check that refuses a supplier the line has already.
class TSplitWindow : public TfrmSimpleBody {
  ORM_CLASS_NO_PROPERTIES(TSplitWindow, TfrmSimpleBody)
 public:
  explicit TSplitWindow(core::TComponent* owner) : TfrmSimpleBody(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("ClientWidth", 500).Set("ClientHeight", 300);
    d.Add(cboXC011G, "cboXC011G", Panel1).Set("Visible", false);
    d.Add(cboXC017G, "cboXC017G", Panel1).Set("Visible", false);
    if (auto* plan = dynamic_cast<TPlanOwner*>(owner))
      d.Change(DBGrid).Set("DataSource", plan->Module()->dsFoot);
    KeyMap = "TB021->XC013";
    LineNoField = "XC005";
  }
  void BeforeRowPost() override { ++rowChecks; }
  bool RejectRowPost() override { return IsDuplicateRow(RowSet->FieldByName("XC004"), "XC004"); }
  void OpenF2Window(uint16_t& key, vcl::TControl* control) override {
    opened.push_back(std::to_string(key) + ":" + (control ? control->Name() : "(none)"));
  }
  vcl::TDBComboDlg* cboXC011G = nullptr;
  vcl::TDBComboDlg* cboXC017G = nullptr;
  int rowChecks = 0;
  std::vector<std::string> opened;
};

// A sub-grid window whose grid shows nothing.
class TUnboundWindow : public TfrmSimpleBody {
  ORM_CLASS_NO_PROPERTIES(TUnboundWindow, TfrmSimpleBody)
 public:
  using TfrmSimpleBody::TfrmSimpleBody;
};

class SimpleBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appserver::RegisterInstalledServerClass();
    win::SetModuleFileName("/opt/app/Ormandx06C.so");
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    manager_ = std::make_shared<workcenter::WorkManager>(
        workcenter::ReadWorkManagerSettings(demo_.files.clientProfile));
    manager_->Call("Connect");
    owner_ = vcl::Create<TPlanOwner>(nullptr);
    owner_->Brokers->WorkManager = Variant(core::DispatchPtr(manager_));
    ASSERT_TRUE(owner_->Start(core::VarArrayOf({"planner", "DEMO", "ORMDEMO", int32_t(0), ""})));
    owner_->Show();
    dm_ = owner_->Module();
    ASSERT_TRUE(dm_->cdsFoot->Active());
    window_ = vcl::Create<TSplitWindow>(owner_);
  }
  void TearDown() override {
    if (owner_) owner_->Free();
    core::UnregisterOleClass(kAppServerClassName);
    win::SetModuleFileName("");
  }

  // Moves the owner to a line that has splits (or none).
  void GoToLine(bool withSplits) {
    db::TDataSet& items = *dm_->cdsMain;
    db::TDataSet& lines = *dm_->cdsBody1;
    db::TDataSet& splits = *dm_->cdsFoot;
    for (items.First(); !items.Eof(); items.Next())
      for (lines.First(); !lines.Eof(); lines.Next())
        if (splits.IsEmpty() != withSplits) return;
    FAIL() << "the demo plan has no line " << (withSplits ? "with" : "without") << " splits";
  }
  // The owner edits its current item; the split window is shown and takes the keys.
  void EditAndShow() {
    ASSERT_TRUE(owner_->EditRecord());
    window_->Show();
    window_->SetFocus();
  }
  bool WasShown(const std::string& text) const {
    for (const std::string& shown : dialogs_->MessageTexts())
      if (shown.find(text) != std::string::npos) return true;
    return false;
  }
  std::string Foot(const char* field) const { return dm_->cdsFoot->FieldByName(field)->AsString(); }
  std::string Line(const char* field) const {
    return dm_->cdsBody1->FieldByName(field)->AsString();
  }
  // The remark the snapshot holds for a supplier's split.
  std::string SnapshotRemark(const std::string& supplier) const {
    db::TClientDataSet& rows = *window_->Snapshot;
    for (rows.First(); !rows.Eof(); rows.Next())
      if (rows.FieldByName("XC004")->AsString() == supplier)
        return rows.FieldByName("XC014")->AsString();
    return "(no such split)";
  }
  // Types a supplier into the current split row and posts it with the arrow key.
  void TypeSupplierAndPost(const std::string& supplier) {
    ASSERT_TRUE(driver_.TypeIntoCell(*window_->DBGrid, "XC004", supplier));
    driver_.PressKey(vcl::VK_UP);
  }

  appserver::testing::ScratchInstallation demo_{"simplebody", 6, 2};
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  vcl::testing::TUserDriver driver_{app_};
  std::shared_ptr<workcenter::WorkManager> manager_;
  TPlanOwner* owner_ = nullptr;
  TdmSplitPlan* dm_ = nullptr;
  TSplitWindow* window_ = nullptr;
};

TEST_F(SimpleBodyTest, CreationBorrowsTheOwnersContextAndFollowsTheNestedRows) {
  EXPECT_EQ(window_->Brokers, owner_->Brokers);
  EXPECT_EQ(window_->KeltConverter, owner_->KeltConverter);
  EXPECT_TRUE(window_->Converted);
  EXPECT_EQ(window_->DataModule, owner_->DataModule);
  EXPECT_EQ(window_->Caption(), "MRP计划维护[演示电子有限公司]");
  EXPECT_EQ(window_->GridSource, dm_->dsFoot);
  EXPECT_EQ(window_->RowSet, dm_->cdsFoot);
  EXPECT_EQ(window_->Master, dm_->cdsBody1);
  EXPECT_EQ(window_->RootMaster, dm_->cdsMain);
  // Without head keys of the sub-grid the master keys are the line keys.
  EXPECT_EQ(window_->MasterKeyFields, "TB001,TB002,TB003");
  EXPECT_EQ(window_->RowKeyFields, "XC001,XC002,XC003,XC004");
  EXPECT_TRUE(window_->Rights.test(21));
  EXPECT_FALSE(window_->Rights.test(32));
  EXPECT_TRUE(window_->Rights.test(59));
  EXPECT_EQ(window_->HostRights, 0x1FF);
  // The snapshot has the data fields of the rows, without nested datasets.
  ASSERT_TRUE(window_->Snapshot->Active());
  std::vector<std::string> snapshotFields, rowFields;
  for (db::TField* field : window_->Snapshot->FieldList())
    snapshotFields.push_back(field->FieldName());
  for (db::TField* field : dm_->cdsFoot->FieldList())
    if (field->FieldKind() == db::TFieldKind::Data) rowFields.push_back(field->FieldName());
  EXPECT_EQ(snapshotFields, rowFields);
  EXPECT_EQ(window_->Snapshot->FieldByName("XC004")->Size(), 10);
  // The record commands of the base window are gone; maintenance takes their place.
  for (vcl::TControl* control : std::initializer_list<vcl::TControl*>{
           window_->btnAdd, window_->btnQuery, window_->btnEdit, window_->btnDelete,
           window_->btnPrint, window_->btnReFresh})
    EXPECT_FALSE(control->Visible()) << control->Name();
  EXPECT_FALSE(window_->miAdd->Visible());
  EXPECT_FALSE(window_->miDelete->Visible());
  EXPECT_FALSE(window_->miManager->Visible());
  EXPECT_EQ(window_->btnRedact->Style(), vcl::TToolButtonStyle::tbsCheck);
  EXPECT_EQ(window_->miRedact->Caption(), "维护(&E)");
  EXPECT_EQ(window_->miRedact->ShortCut(), vcl::ShortCut(vcl::VK_F7, 0));
  EXPECT_TRUE(window_->DBGrid->ReadOnly());
  EXPECT_EQ(window_->DBGrid->Color(), 15532027);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(SimpleBodyTest, AGridWithoutRowsIsReportedAndEndsTheApplication) {
  dialogs_->AnswerMessage(vcl::mrOk);
  auto* unbound = vcl::Create<TUnboundWindow>(owner_);
  EXPECT_TRUE(WasShown("程序初始化错误: DBGrid's DataSource or DataSet is nil"));
  EXPECT_TRUE(app_.Terminated());
  EXPECT_EQ(unbound->RowSet, nullptr);
}

TEST_F(SimpleBodyTest, MaintenanceIsOfferedWhileTheOwnerEditsAndSwitchesTheGrid) {
  GoToLine(true);
  window_->Show();
  window_->SetFocus();
  EXPECT_FALSE(window_->Redact);
  EXPECT_FALSE(driver_.TryClick(*window_->btnRedact));  // the owner only browses
  window_->Close();

  EditAndShow();
  EXPECT_FALSE(window_->Redact);  // the line has splits: the browse view first
  EXPECT_TRUE(window_->DBGrid->HasOption(vcl::TDBGridOption::dgRowSelect));
  ASSERT_TRUE(driver_.Click(*window_->btnRedact));
  EXPECT_TRUE(window_->Redact);
  EXPECT_TRUE(window_->btnRedact->Down());
  EXPECT_FALSE(window_->DBGrid->ReadOnly());
  EXPECT_FALSE(window_->DBGrid->HasOption(vcl::TDBGridOption::dgRowSelect));
  EXPECT_TRUE(window_->DBGrid->HasKeyOption(vcl::TDBGridKeyOption::dgAllowInsert));
  EXPECT_TRUE(window_->DBGrid->HasKeyOption(vcl::TDBGridKeyOption::dgAllowDelete));
  EXPECT_EQ(window_->Snapshot->RecordCount(), dm_->cdsFoot->RecordCount());
  EXPECT_TRUE(dm_->cdsFoot->State() == db::TDataSetState::Browse);  // rows there: none added

  // A changed cell is posted when maintenance is switched off with F7.
  ASSERT_TRUE(driver_.TypeIntoCell(*window_->DBGrid, "XC014", "改过"));
  driver_.PressKey(vcl::VK_F7);
  EXPECT_FALSE(window_->Redact);
  EXPECT_FALSE(window_->btnRedact->Down());
  EXPECT_TRUE(window_->DBGrid->ReadOnly());
  EXPECT_FALSE(window_->DBGrid->HasKeyOption(vcl::TDBGridKeyOption::dgAllowInsert));
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Browse);
  EXPECT_EQ(Foot("XC014"), "改过");
  // Posted while the master is edited: the snapshot has the change.
  EXPECT_EQ(SnapshotRemark(Foot("XC004")), "改过");
}

TEST_F(SimpleBodyTest, AnEditedLineWithoutSplitsOpensInMaintenanceWithAFirstRow) {
  GoToLine(false);
  EditAndShow();
  EXPECT_TRUE(window_->Redact);
  EXPECT_TRUE(window_->btnRedact->Down());
  ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
  // The line's keys, the audit values, the first number and the mapped warehouse.
  EXPECT_EQ(Foot("XC001"), Line("TB001"));
  EXPECT_EQ(Foot("XC002"), Line("TB002"));
  EXPECT_EQ(Foot("XC003"), Line("TB003"));
  EXPECT_EQ(Foot("XC004"), "");
  EXPECT_EQ(Foot("COMPANY"), "DEMO");
  EXPECT_EQ(Foot("CREATOR"), "planner");
  EXPECT_EQ(Foot("USR_GROUP"), "PLN");
  EXPECT_EQ(Foot("CREATE_DATE"), dm_->Today);  // the server's date, read as the owner edits
  EXPECT_EQ(dm_->Today.size(), 8u);
  EXPECT_EQ(Foot("FLAG"), "-1");
  EXPECT_EQ(Foot("XC005"), "0001");
  EXPECT_EQ(Foot("XC013"), Line("TB021"));
  EXPECT_EQ(dm_->cdsFoot->FieldByName("XC006")->AsFloat(), 0.0);  // empty numbers become 0
  // The module's own handler ran last and saw the keys.
  EXPECT_EQ(Foot("XC014"), "owner:" + Line("TB001"));
  EXPECT_EQ(window_->DBGrid->SelectedIndex(), 0);
  EXPECT_EQ(driver_.Focused(), window_->DBGrid);
  // Esc on the untouched row changes nothing and asks nothing.
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(SimpleBodyTest, LineNumbersContinueAfterTheLargestNumber) {
  GoToLine(false);
  EditAndShow();
  ASSERT_EQ(Foot("XC005"), "0001");
  TypeSupplierAndPost("000001");
  ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Browse)
      << ::testing::PrintToString(dialogs_->MessageTexts());
  driver_.PressKey(vcl::VK_DOWN);  // past the last row: a new one
  ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
  EXPECT_EQ(Foot("XC005"), "0002");
  ASSERT_TRUE(driver_.TypeIntoCell(*window_->DBGrid, "XC005", "0007"));
  TypeSupplierAndPost("000002");
  driver_.PressKey(vcl::VK_DOWN);
  driver_.PressKey(vcl::VK_DOWN);
  ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
  EXPECT_EQ(Foot("XC005"), "0008");
  EXPECT_EQ(window_->Snapshot->RecordCount(), 2);
}

TEST_F(SimpleBodyTest, RowChecksRefuseAMissingKeyAndADuplicateSupplier) {
  GoToLine(false);
  EditAndShow();
  driver_.PressKey(vcl::VK_F7);  // leaving maintenance drops the untouched row
  EXPECT_FALSE(window_->Redact);
  EXPECT_TRUE(dm_->cdsFoot->IsEmpty());
  EXPECT_TRUE(dialogs_->Shown().empty());
  driver_.PressKey(vcl::VK_F7);  // again in maintenance with a first row
  ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
  ASSERT_TRUE(driver_.TypeIntoCell(*window_->DBGrid, "XC014", "无供应商"));
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_F7);  // a changed row is posted: its supplier is missing
  EXPECT_TRUE(window_->Redact);  // the row could not be kept
  EXPECT_TRUE(WasShown("必须输入!"));
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
  EXPECT_EQ(Foot("XC014"), "无供应商");  // nothing typed is lost

  TypeSupplierAndPost("000001");
  ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Browse);
  EXPECT_EQ(window_->rowChecks, 1);
  EXPECT_EQ(dm_->Count("cdsFootBeforePost"), 1u);
  dialogs_->ClearShown();
  driver_.PressKey(vcl::VK_DOWN);
  TypeSupplierAndPost("000001");  // the same supplier again: refused without a word
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
  EXPECT_EQ(window_->rowChecks, 2);
  EXPECT_EQ(window_->Snapshot->RecordCount(), 1);
  EXPECT_TRUE(dialogs_->Shown().empty());
  TypeSupplierAndPost("000002");
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Browse);
  EXPECT_EQ(window_->Snapshot->RecordCount(), 2);
}

TEST_F(SimpleBodyTest, ActivationTakesTheOwnersModeAndRequiredFields) {
  GoToLine(false);
  owner_->RequiredFields = "cdsFoot:XC017";
  EditAndShow();
  EXPECT_EQ(window_->EditMode, emEdit);
  EXPECT_EQ(window_->RequiredFields, "cdsFoot:XC017");
  dialogs_->AnswerMessage(vcl::mrOk);
  TypeSupplierAndPost("000001");  // the owner's list asks for XC017 as well
  EXPECT_EQ(dialogs_->MessageTexts().size(), 1u);
  EXPECT_TRUE(WasShown("必须输入!"));
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
  EXPECT_EQ(window_->DBGrid->SelectedField(), dm_->cdsFoot->FieldByName("XC017"));
  // Closing the window posts the row being edited.
  ASSERT_TRUE(driver_.TypeIntoCell(*window_->DBGrid, "XC017", "备注"));
  driver_.CloseWindow(*window_);
  EXPECT_FALSE(window_->Visible());
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Browse);
  EXPECT_EQ(Foot("XC017"), "备注");
  EXPECT_EQ(Foot("XC004"), "000001");
}

TEST_F(SimpleBodyTest, HelpForAGridFieldDateEditorsAndAFailedSnapshot) {
  EXPECT_FALSE(window_->cboXC011G->OnExit);
  dm_->cdsFoot->FieldByName("XC011")->SetEditMask(dm_->DateFieldEditMask());
  GoToLine(true);
  EditAndShow();
  // Showing gives the grid's date editor the exit that clears an emptied date.
  ASSERT_EQ(window_->DBGrid->Column(window_->DBGrid->ColumnIndexOf("XC011")).editor,
            window_->cboXC011G);
  EXPECT_TRUE(window_->cboXC011G->OnExit);
  EXPECT_FALSE(window_->cboXC017G->OnExit);
  ASSERT_TRUE(driver_.SelectColumn(*window_->DBGrid, "XC004"));
  std::string topic;
  window_->GetHelpTopic("6106", topic);
  EXPECT_EQ(topic, "61061004");
  dm_->cdsFoot->Close();
  try {
    window_->SnapshotRows();
    ADD_FAILURE() << "a snapshot of closed rows";
  } catch (const core::Exception& e) {
    EXPECT_STREQ(e.what(), "simple body clone error!!");
  }
}

TEST_F(SimpleBodyTest, AddingUnderALineWithoutKeysIsRefused) {
  ASSERT_TRUE(owner_->EditRecord());
  dm_->cdsBody1->Append();  // a new line whose date is not typed yet
  dm_->cdsBody1->FieldByName("TB003")->Clear();
  dialogs_->AnswerMessage(vcl::mrOk);
  window_->Show();
  window_->SetFocus();
  EXPECT_TRUE(window_->Visible());
  EXPECT_TRUE(WasShown("请先输入单头的键值资料!"));
  EXPECT_FALSE(window_->Redact);
  EXPECT_FALSE(window_->btnRedact->Down());
  EXPECT_TRUE(dm_->cdsFoot->IsEmpty());
  EXPECT_NE(dm_->cdsFoot->State(), db::TDataSetState::Insert);
}

TEST_F(SimpleBodyTest, RowsOfANewLineCarryPlaceholderKeysUntilTheKeysAreCopied) {
  GoToLine(true);
  ASSERT_TRUE(owner_->EditRecord());
  dm_->cdsBody1->Append();
  dm_->cdsBody1->FieldByName("TB001")->SetAsString(dm_->cdsMain->FieldByName("TA001")->AsString());
  dm_->cdsBody1->FieldByName("TB002")->SetAsString(dm_->cdsMain->FieldByName("TA002")->AsString());
  dm_->cdsBody1->FieldByName("TB003")->SetAsString("20991231");
  window_->Show();
  window_->SetFocus();
  ASSERT_TRUE(window_->Redact);
  ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Insert);
  // Every string key but the last holds "~" up to its size.
  EXPECT_EQ(Foot("XC001"), std::string(10, '~'));
  EXPECT_EQ(Foot("XC002"), std::string(20, '~'));
  EXPECT_EQ(Foot("XC003"), std::string(8, '~'));
  EXPECT_EQ(Foot("XC004"), "");
  EXPECT_EQ(window_->Snapshot->RecordCount(), 0);  // the new line emptied the snapshot
  TypeSupplierAndPost("000001");
  driver_.PressKey(vcl::VK_DOWN);
  TypeSupplierAndPost("000002");
  ASSERT_EQ(dm_->cdsFoot->RecordCount(), 2);

  window_->CopyKeysToRows();
  for (dm_->cdsFoot->First(); !dm_->cdsFoot->Eof(); dm_->cdsFoot->Next()) {
    EXPECT_EQ(Foot("XC001"), Line("TB001"));
    EXPECT_EQ(Foot("XC002"), Line("TB002"));
    EXPECT_EQ(Foot("XC003"), "20991231");
  }
  EXPECT_EQ(dm_->cdsFoot->IndexFieldNames(), "");  // the order is back
}

TEST_F(SimpleBodyTest, TheOwnersHandlersRunAfterTheWindowsAndComeBackWhenItGoes) {
  GoToLine(true);
  EditAndShow();
  dm_->trace.clear();
  ASSERT_TRUE(driver_.Click(*window_->btnRedact));
  auto status = [this] { return vcl::testing::TUserDriver::StatusText(*window_->Status, 0); };
  ASSERT_TRUE(driver_.TypeIntoCell(*window_->DBGrid, "XC014", "x"));
  EXPECT_EQ(status(), "更改");  // the status bar follows the rows' state
  driver_.PressKey(vcl::VK_UP);
  EXPECT_EQ(status(), "浏览");
  EXPECT_EQ(dm_->Count("dsFootStateChange"), 2u);
  EXPECT_EQ(dm_->Count("cdsFootBeforePost"), 1u);
  EXPECT_EQ(dm_->Count("cdsFootAfterPost"), 1u);
  // The lines' after-open event (as their opening fires it) opens the rows again.
  dm_->cdsFoot->Close();
  dm_->cdsBody1->AfterOpen(dm_->cdsBody1);
  EXPECT_TRUE(dm_->cdsFoot->Active());
  EXPECT_EQ(dm_->Count("cdsBody1AfterOpen"), 1u);
  EXPECT_EQ(dm_->Count("cdsFootAfterOpen"), 1u);

  window_->Close();
  window_->Free();
  window_ = nullptr;
  EXPECT_EQ(dm_->cdsFoot->OnNewRecord.HandlerName(), "cdsFootNewRecord");
  EXPECT_EQ(dm_->cdsFoot->BeforePost.HandlerName(), "cdsFootBeforePost");
  EXPECT_EQ(dm_->cdsFoot->AfterPost.HandlerName(), "cdsFootAfterPost");
  EXPECT_EQ(dm_->cdsFoot->AfterDelete.HandlerName(), "cdsFootAfterDelete");
  EXPECT_EQ(dm_->cdsFoot->AfterOpen.HandlerName(), "cdsFootAfterOpen");
  EXPECT_EQ(dm_->dsFoot->OnStateChange.HandlerName(), "dsFootStateChange");
  EXPECT_EQ(dm_->cdsBody1->AfterOpen.HandlerName(), "cdsBody1AfterOpen");
  EXPECT_FALSE(dm_->cdsBody1->OnNewRecord);
  // New splits now get only the module's own values.
  dm_->trace.clear();
  dm_->cdsFoot->Append();
  EXPECT_EQ(dm_->trace, std::vector<std::string>({"dsFootStateChange", "cdsFootNewRecord"}));
  EXPECT_EQ(Foot("CREATOR"), "");
  dm_->cdsFoot->Cancel();
}

TEST_F(SimpleBodyTest, CancellingAChangedRowAsksAndPutsBackWhatTheSnapshotHolds) {
  GoToLine(true);
  EditAndShow();
  ASSERT_TRUE(driver_.Click(*window_->btnRedact));
  const std::string remark = Foot("XC014");
  const std::string supplier = Foot("XC004");
  ASSERT_TRUE(driver_.TypeIntoCell(*window_->DBGrid, "XC014", "新备注"));
  window_->DBGrid->CommitCell();
  ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Edit);
  dialogs_->AnswerMessage(vcl::mrCancel);
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_TRUE(WasShown("资料已修改, 确定要放弃修改吗?"));
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Edit);  // Cancel keeps the change
  EXPECT_EQ(Foot("XC014"), "新备注");
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Browse);
  EXPECT_EQ(Foot("XC014"), remark);
  EXPECT_EQ(SnapshotRemark(supplier), remark);
  // Esc while browsing closes the window.
  driver_.PressKey(vcl::VK_ESCAPE);
  EXPECT_FALSE(window_->Visible());
  EXPECT_TRUE(dm_->MIDAS->Connected());  // closing the window leaves the owner's connection
}

TEST_F(SimpleBodyTest, KeysOfTheGridDeleteRowsCloseAndLookUp) {
  GoToLine(true);
  EditAndShow();
  const int rows = dm_->cdsFoot->RecordCount();
  driver_.PressKey(vcl::VK_DELETE, vcl::ssCtrl);  // the browse view deletes nothing
  EXPECT_EQ(dm_->cdsFoot->RecordCount(), rows);
  EXPECT_TRUE(dialogs_->Shown().empty());
  driver_.PressKey(vcl::VK_F2);  // lookups only in maintenance
  EXPECT_TRUE(window_->opened.empty());

  ASSERT_TRUE(driver_.Click(*window_->btnRedact));
  driver_.PressKey(vcl::VK_F2);
  EXPECT_EQ(window_->opened, std::vector<std::string>({"113:DBGrid"}));
  // Enter in a row being edited moves to the next column.
  ASSERT_TRUE(driver_.TypeIntoCell(*window_->DBGrid, "XC014", "备注"));
  const int column = window_->DBGrid->SelectedIndex();
  driver_.PressKey(vcl::VK_RETURN);
  EXPECT_TRUE(window_->Visible());
  EXPECT_EQ(window_->DBGrid->SelectedIndex(), column + 1);
  driver_.PressKey(vcl::VK_UP);  // the row is posted
  ASSERT_EQ(dm_->cdsFoot->State(), db::TDataSetState::Browse);

  dialogs_->AnswerMessage(vcl::mrCancel);
  driver_.PressKey(vcl::VK_DELETE, vcl::ssCtrl);
  EXPECT_TRUE(WasShown("确定要删除这笔单身资料吗?"));
  EXPECT_EQ(dm_->cdsFoot->RecordCount(), rows);
  dialogs_->AnswerMessage(vcl::mrOk);
  driver_.PressKey(vcl::VK_DELETE, vcl::ssCtrl);
  EXPECT_EQ(dm_->cdsFoot->RecordCount(), rows - 1);
  EXPECT_EQ(window_->Snapshot->RecordCount(), rows - 1);  // refreshed after the delete
  EXPECT_EQ(dm_->Count("cdsFootAfterDelete"), 1u);

  // Enter in the browse view closes the window.
  driver_.PressKey(vcl::VK_F7);
  ASSERT_FALSE(window_->Redact);
  driver_.PressKey(vcl::VK_RETURN);
  EXPECT_FALSE(window_->Visible());
}

TEST_F(SimpleBodyTest, KeyTitlesAndRowsAreColoured) {
  GoToLine(false);
  EditAndShow();  // two splits of the line's own
  TypeSupplierAndPost("000001");
  driver_.PressKey(vcl::VK_DOWN);
  TypeSupplierAndPost("000002");
  ASSERT_EQ(dm_->cdsFoot->RecordCount(), 2);
  vcl::TwwDBGrid& grid = *window_->DBGrid;
  const int indicator = grid.FixedColCount() - grid.FixedCols();
  auto title = [&](const char* field) {
    return grid.CellView(grid.ColumnIndexOf(field) + indicator, 0).color;
  };
  EXPECT_EQ(title("XC004"), vcl::RGB(0, 200, 200));
  EXPECT_EQ(title("XC001"), vcl::RGB(0, 200, 200));
  EXPECT_NE(title("XC014"), vcl::RGB(0, 200, 200));
  const int column = grid.ColumnIndexOf("XC014") + indicator;
  EXPECT_EQ(grid.CellView(column, 1).color, 0xECFFFB);
  EXPECT_EQ(grid.CellView(column, 2).color, 0xE7F9CE);
}

}  // namespace
