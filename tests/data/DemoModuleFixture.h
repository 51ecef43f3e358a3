#pragma once
// A data module of a window over a demo installation of its own: the server runs in this
// process, the window's brokers are signed in as the planner of company DEMO for the plan
// program through the real work manager, and every dialog is scripted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "data/Brokers.h"
#include "data/RadicalCD.h"
#include "platform/core/DateTime.h"
#include "platform/core/Dispatch.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "services/appserver/ServerObject.h"
#include "services/workcenter/WorkManager.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace datatest {

// Window: a form that offers the services its data module asks for; Module: the data module
// it owns (created, not yet connected).
template <class Window, class Module>
class DemoModuleTest : public ::testing::Test {
 protected:
  DemoModuleTest(const std::string& name, int items, int weeks) : demo_(name, items, weeks) {}

  void SetUp() override {
    appserver::RegisterInstalledServerClass();
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    window_ = vcl::Create<Window>(nullptr);
    brokers_ = new TBrokers(window_);
    brokers_->ProgramID = "ORMANDX06";
    brokers_->UserID = "planner";
    brokers_->CompanyID = "DEMO";
    brokers_->DataBase = "ORMDEMO";
    // The work manager signs the installation's user in and hands out its services.
    manager_ = std::make_shared<workcenter::WorkManager>(
        workcenter::ReadWorkManagerSettings(demo_.files.clientProfile));
    manager_->Call("Connect");
    brokers_->WorkManager = core::Variant(core::DispatchPtr(manager_));
    ASSERT_TRUE(brokers_->CreateComObjects());
    dm_ = vcl::Create<Module>(window_);
    dm_->Brokers = brokers_;
  }
  void TearDown() override {
    window_->Free();
    core::UnregisterOleClass(kAppServerClassName);
  }

  // The text of today's error-log files of a source (a program code or a place tag).
  std::string AlertLog(const std::string& source) const {
    std::string text;
    const std::string name =
        "Alert_" + source + "_" + core::FormatDateTime("yyyymmdd", core::Date());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(demo_.folder))
      if (entry.path().filename().string().rfind(name, 0) == 0) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        text += all.str();
      }
    return text;
  }

  appserver::testing::ScratchInstallation demo_;
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  Window* window_ = nullptr;
  TBrokers* brokers_ = nullptr;
  Module* dm_ = nullptr;
  std::shared_ptr<workcenter::WorkManager> manager_;
};

}  // namespace datatest
