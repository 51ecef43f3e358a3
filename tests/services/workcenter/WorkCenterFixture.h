#pragma once
// A small demo installation in a folder of its own, the application server class registered
// over it, a work manager signed in as the installation's configured user, and a fresh
// application on the null widget set with scripted dialogs and a user driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/vcl/Forms.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SqliteDatabase.h"
#include "services/workcenter/WorkManager.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace workcenter::testing {

class WorkCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options.folder = appserver::testing::ScratchFolder("workcenter");
    options.items = 12;
    options.weeks = 4;
    options.seed = 7;
    files = appserver::CreateDemoInstallation(options);
    appserver::ServerConfig config;
    config.dataFolder = std::filesystem::path(files.databaseFile).parent_path().string();
    serverClass = std::make_unique<core::ScopedOleClass>(appserver::kServerClassName, [config] {
      return std::make_shared<appserver::AppServerObject>(config);
    });
    settings = ReadWorkManagerSettings(files.clientProfile);
    manager = std::make_shared<WorkManager>(settings);
    manager->Call("Connect");
  }
  void TearDown() override {
    manager.reset();
    std::filesystem::remove_all(options.folder);
  }

  // A service object of the work manager, as the brokers obtain it.
  core::DispatchPtr Service(const char* name) { return manager->Call(name).AsDispatch(); }
  // A connection of the test's own to the company database.
  std::unique_ptr<appserver::Database> OpenDatabase() {
    return appserver::OpenSqliteDatabase(files.databaseFile, false);
  }

  vcl::TApplication app;
  vcl::testing::TScriptedDialogs& dialogs = vcl::testing::TScriptedDialogs::Install(app);
  vcl::testing::TUserDriver driver{app};
  appserver::DemoOptions options;
  appserver::DemoInstallation files;
  std::unique_ptr<core::ScopedOleClass> serverClass;
  WorkManagerSettings settings;
  std::shared_ptr<WorkManager> manager;
};

}  // namespace workcenter::testing
