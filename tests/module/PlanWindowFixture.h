#pragma once
// A plan window of the product over a demo installation of the test's own, as the host runs
// it: the program's library set, the installation's server in this process, the work
// manager signed in, every dialog scripted, and the installation's database open beside it.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Strings.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/System.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SqliteDatabase.h"
#include "tests/data/DemoModuleFixture.h"

namespace plantest {

template <class Window>
class PlanWindowTest : public datatest::DemoInstallationTest {
 protected:
  // moduleFile: the program's library as the host loads it ("/opt/app/<program>C.so").
  PlanWindowTest(const std::string& name, int items, int weeks, std::string moduleFile)
      : DemoInstallationTest(name, items, weeks), moduleFile_(std::move(moduleFile)) {}

  void SetUp() override {
    appserver::RegisterInstalledServerClass();
    win::SetModuleFileName(moduleFile_);
    DemoInstallationTest::SetUp();
    db_ = appserver::OpenSqliteDatabase(demo_.files.databaseFile, false);
  }
  void TearDown() override {
    CloseWindows();
    DemoInstallationTest::TearDown();
    win::SetModuleFileName("");
  }

  // Creates, starts and shows a window for the user as the host does. The window is the
  // one the user works in from now on.
  void StartWindow(const std::string& user) {
    window_ = vcl::Create<Window>(nullptr);
    windows_.emplace_back(window_);
    window_->Brokers->WorkManager = core::Variant(core::DispatchPtr(manager_));
    ASSERT_TRUE(window_->Start(core::VarArrayOf({user, "DEMO", "ORMDEMO", int64_t(0), ""})));
    window_->Show();
    window_->SetFocus();
  }
  // Frees the windows that are still open.
  void CloseWindows() {
    for (core::Weak<Window>& window : windows_)
      if (window) window.Get()->Free();
    windows_.clear();
  }

  std::string Text(const std::string& sql, const std::vector<core::Variant>& params = {}) {
    return core::VarToStr(appserver::QueryValue(*db_, sql, params));
  }
  void Sql(const std::string& statement) { db_->ExecuteScript(statement); }

  vcl::testing::TUserDriver user_{app_};
  std::unique_ptr<appserver::Database> db_;
  Window* window_ = nullptr;
  std::vector<core::Weak<Window>> windows_;

 private:
  std::string moduleFile_;
};

}  // namespace plantest
