#pragma once
// A window of a program over a demo installation of its own, as the host runs it: the
// program's module file set, the server (Server, here in this process) registered, the work
// manager signed in, every dialog scripted, and the programs the window starts recorded
// instead of run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/DBGrids.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/System.h"
#include "services/appserver/ServerObject.h"
#include "tests/data/DemoModuleFixture.h"

namespace formtest {

using datatest::kAllRights;

template <class Window, class Server = appserver::AppServerObject>
class DemoWindowTest : public datatest::DemoInstallationTest {
 protected:
  // moduleFile: the program's library as the host loads it ("/opt/app/<program>C.so").
  DemoWindowTest(const std::string& name, int items, int weeks, std::string moduleFile)
      : DemoInstallationTest(name, items, weeks), moduleFile_(std::move(moduleFile)) {}

  void SetUp() override {
    core::RegisterOleClass(kAppServerClassName, [] {
      return std::make_shared<Server>(appserver::ServerConfigFromInstallation());
    });
    win::SetModuleFileName(moduleFile_);
    DemoInstallationTest::SetUp();
    manager_->SetProgramRunner([this](const workcenter::ProgramRequest& request, core::Variant&) {
      started_.push_back(request);
      return 0;
    });
  }
  void TearDown() override {
    if (alive_) window_->Free();
    DemoInstallationTest::TearDown();
    win::SetModuleFileName("");
    win::SetAnsiCodePage(0);
  }

  // Creates the window as the host does, with the work manager's services.
  void CreateWindow(core::TComponent* owner = nullptr) {
    window_ = vcl::Create<Window>(owner);
    alive_ = core::Weak<Window>(window_);
    window_->Brokers->WorkManager = core::Variant(core::DispatchPtr(manager_));
  }
  // Starts and shows the window as the host does, for the user.
  void StartAndShow(const std::string& user = "planner") {
    ASSERT_TRUE(window_->Start(core::VarArrayOf({user, "DEMO", "ORMDEMO", int64_t(0), ""})));
    window_->Show();
    window_->SetFocus();
  }

  // The texts of a column of a grid, top to bottom.
  static std::vector<std::string> GridColumn(vcl::TwwDBGrid& grid, const std::string& field) {
    std::vector<std::string> texts;
    const int col = grid.ColumnIndexOfName(field);
    for (int row = grid.FixedRowCount(); row < grid.RowCount(); ++row)
      texts.push_back(grid.CellView(col, row).text);
    return texts;
  }

  vcl::testing::TUserDriver driver_{app_};
  std::vector<workcenter::ProgramRequest> started_;
  Window* window_ = nullptr;
  core::Weak<Window> alive_;

 private:
  std::string moduleFile_;
};

}  // namespace formtest
