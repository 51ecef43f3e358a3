#pragma once
// A demo installation of a test's own with its server in this process and the real work
// manager signed in as its planner; every dialog is scripted. On top of it, a data module of
// a window whose brokers are signed in as the planner of company DEMO for the plan program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/AlertLog.h"
#include "data/Brokers.h"
#include "data/RadicalCD.h"
#include "platform/core/Dispatch.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/win/Paths.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SqliteDatabase.h"
#include "services/workcenter/WorkManager.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace datatest {

// The rights string that allows everything.
inline const std::string kAllRights = "X,N,N,NYYYYYYYYYYY,YYYYYYY,YYYYYYY";

// The installation, its database and its logs. Whoever derives registers the server class
// before calling SetUp; TearDown takes the class away again.
class DemoInstallationTest : public ::testing::Test {
 protected:
  DemoInstallationTest(const std::string& name, int items, int weeks) : demo_(name, items, weeks) {}

  void SetUp() override {
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    // The work manager signs the installation's user in and hands out its services.
    manager_ = std::make_shared<workcenter::WorkManager>(
        workcenter::ReadWorkManagerSettings(demo_.files.clientProfile));
    manager_->Call("Connect");
  }
  void TearDown() override { core::UnregisterOleClass(kAppServerClassName); }

  // Signs brokers in as the planner of company DEMO for the plan program.
  void SignIn(TBrokers& brokers) {
    brokers.ProgramID = "ORMANDX06";
    brokers.UserID = "planner";
    brokers.CompanyID = "DEMO";
    brokers.DataBase = "ORMDEMO";
    brokers.WorkManager = core::Variant(core::DispatchPtr(manager_));
    ASSERT_TRUE(brokers.CreateComObjects());
  }

  // Changes the demo data for one test (its installation is its own).
  void Sql(const std::string& script) {
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    db->ExecuteScript(script);
  }
  void Execute(const std::string& sql, const std::vector<core::Variant>& values = {}) {
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    db->Execute(sql, values);
  }
  core::Variant StoredValue(const std::string& sql, const std::vector<core::Variant>& values = {}) {
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    return appserver::QueryValue(*db, sql, values);
  }
  std::string StoredText(const std::string& sql, const std::vector<core::Variant>& values = {}) {
    return core::VarToStr(StoredValue(sql, values));
  }
  std::vector<appserver::Row> StoredRows(const std::string& sql,
                                         const std::vector<core::Variant>& values = {}) {
    auto db = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
    return appserver::QueryRows(*db, sql, values);
  }
  // The stored lines of a plan item as "TB003 column column ..." texts, in line order.
  std::vector<std::string> StoredLines(const std::string& batch, const std::string& item,
                                       const std::string& columns) {
    std::vector<std::string> texts;
    for (const appserver::Row& row :
         StoredRows("SELECT TB003, " + columns +
                        " FROM MRPTB WHERE TB001 = ?1 AND TB002 = ?2 ORDER BY TB003",
                    {batch, item})) {
      std::string text;
      for (const core::Variant& value : row)
        text += (text.empty() ? "" : " ") + core::VarToStr(value);
      texts.push_back(text);
    }
    return texts;
  }
  // The rights row of a user or group for a program, added or changed.
  void SetRights(const std::string& who, const std::string& program, const std::string& rights) {
    const std::vector<core::Variant> key{who, program, rights};
    if (StoredValue("SELECT COUNT(*) FROM KeltMR WHERE MR001 = ?1 AND MR002 = ?2", key)
            .AsInteger() == 0)
      Execute("INSERT INTO KeltMR (MR001, MR002, MR003) VALUES (?1, ?2, ?3)", key);
    else
      Execute("UPDATE KeltMR SET MR003 = ?3 WHERE MR001 = ?1 AND MR002 = ?2", key);
  }

  // The text of the error logs of a source (a program code or a place tag), or of every
  // error log when no source is given; empty when there is none.
  static std::string AlertLog(const std::string& source = "") {
    std::string text;
    const std::filesystem::path folder = win::ToNativePath(GetAlertFolder() + "Log\\");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
      if (source.empty() ||
          entry.path().filename().string().rfind("Alert_" + source + "_", 0) == 0) {
        std::ifstream in(entry.path(), std::ios::binary);
        text += std::string(std::istreambuf_iterator<char>(in), {});
      }
    return text;
  }

  // The text of a field of the current record, and of one field over every record in order.
  static std::string Text(db::TDataSet& dataSet, const char* field) {
    return dataSet.FieldByName(field)->AsString();
  }
  static std::vector<std::string> Column(db::TDataSet& dataSet, const char* field) {
    std::vector<std::string> values;
    const db::TBookmark position = dataSet.GetBookmark();
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) values.push_back(Text(dataSet, field));
    if (position.IsSet()) dataSet.GotoBookmark(position);
    return values;
  }

  appserver::testing::ScratchInstallation demo_;
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  std::shared_ptr<workcenter::WorkManager> manager_;
};

// Window: a form that offers the services its data module asks for; Module: the data module
// it owns (created, not yet connected).
template <class Window, class Module>
class DemoModuleTest : public DemoInstallationTest {
 protected:
  using DemoInstallationTest::DemoInstallationTest;

  void SetUp() override {
    appserver::RegisterInstalledServerClass();
    DemoInstallationTest::SetUp();
    window_ = vcl::Create<Window>(nullptr);
    brokers_ = new TBrokers(window_);
    SignIn(*brokers_);
    if (HasFatalFailure()) return;
    dm_ = vcl::Create<Module>(window_);
    dm_->Brokers = brokers_;
  }
  void TearDown() override {
    window_->Free();
    DemoInstallationTest::TearDown();
  }

  // Connects the data module as its window does: the user's group as the server gives it,
  // and a fixed today.
  void ConnectModule() {
    ASSERT_TRUE(dm_->ConnectServer());
    brokers_->UserGroup = brokers_->ServerData().Values("USER_GROUP");
    dm_->Today = "20240131";
  }

  Window* window_ = nullptr;
  TBrokers* brokers_ = nullptr;
  Module* dm_ = nullptr;
};

}  // namespace datatest
