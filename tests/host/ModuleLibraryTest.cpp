// The built module library as a host loads it: its export, the main window class it
// registers, its program code, and the messages it shows through the shared dialog service.
#include <gtest/gtest.h>

#include "forms/RadicalCF.h"
#include "host/Controller.h"
#include "localisation/Language.h"
#include "platform/midas/SocketConnection.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/win/System.h"
#include "tests/common/Installation.h"
#include "tests/data/BrokerFixtures.h"

namespace {

using core::Variant;

class ModuleLibraryTest : public Installation {
 protected:
  void SetUp() override {
    Installation::SetUp();
    // The registry and profile are written before the library is loaded. ClientPath leads to the
    // folder of HarrowC.ini, whose ComputerName names no server; the failing start below depends
    // on that.
    WriteRegistry({{"ClientPath", "D:\\App\\"}});
    WriteFile("D:\\App\\HarrowC.ini", "[Server Information]\r\nComputerName=;\r\n");
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    std::string error;
    // Loading also makes the library the current module file and fills frmRadicalClass, as the
    // first test checks. A failed load ends the set-up, and the test body is then not run.
    library_ = win::LoadModuleLibrary(MODULE_LIBRARY, error);
    ASSERT_TRUE(library_) << error;
    getController_ =
        reinterpret_cast<TGetControllerFunction>(win::GetModuleProc(library_, kGetControllerName));
  }
  void TearDown() override {
    // Undoes the module name that loading the library has set.
    win::SetModuleFileName("");
    Installation::TearDown();
  }

  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  void* library_ = nullptr;
  TGetControllerFunction getController_ = nullptr;
};

TEST_F(ModuleLibraryTest, TheLibraryExportsGetControllerAndNamesItsProgram) {
  ASSERT_TRUE(getController_);
  EXPECT_EQ(win::ModuleFileName(), MODULE_LIBRARY);
  EXPECT_EQ(ProgramCodeOfFile(win::ModuleFileName()), "ORMANDX06");
  EXPECT_TRUE(IsLibrary(win::ModuleFileName()));
  EXPECT_TRUE(frmRadicalClass);
  EXPECT_EQ(frmRadicalClass.ClassName(), "TfrmOrmandx06");
  std::unique_ptr<TDLLBaseController> controller(getController_());
  EXPECT_TRUE(controller->IsFree());
}

TEST_F(ModuleLibraryTest, AStartWithoutAServerIsExplainedAndLeavesTheWindowHidden) {
  brokertest::ScriptedWorkManager wm;
  wm.messages["E000016"] = "没有设定服务器";
  wm.varManager->Answer("GetSysInfo", brokertest::SysInfoArray({{"Kelt002", "演示"}}));
  std::unique_ptr<TDLLBaseController> controller(getController_());
  controller->HostWorkManager = wm.Object();
  // Queued before Start, because the message box opens and must be answered while Start is still
  // running.
  dialogs_->AnswerMessage(vcl::mrOk);
  // The socket error passes through to the caller after the message has been shown. The window had
  // been created by then, so the controller is not free, yet the window was never made visible.
  EXPECT_THROW(controller->Start(core::VarArrayOf({"planner", "DEMO", "ORMDEMO", int32_t(0), ""})),
               midas::ESocketError);
  // The text registered under E000016 is shown with one space after it.
  EXPECT_EQ(dialogs_->MessageTexts(), std::vector<std::string>{"没有设定服务器 "});
  EXPECT_FALSE(controller->IsFree());
  EXPECT_EQ(controller->GetVisible(), 0);
  auto& window = static_cast<TfrmRadical&>(*static_cast<TDLLMTCtrller&>(*controller).Form);
  EXPECT_EQ(window.Brokers->ProgramID, "ORMANDX06");
  EXPECT_EQ(window.Rights, InitialRights());  // not connected: the creation rights stay
  ASSERT_TRUE(window.DataModule);
  EXPECT_EQ(window.DataModule->MIDAS->ServerName(), "Quarnel.Class1");
}

TEST_F(ModuleLibraryTest, AMissingLanguageFileIsToldThroughTheDialogService) {
  // Tables kept from an earlier conversion would hide the missing file. Releasing them makes the
  // next conversion look for it again.
  ReleaseLanguageTables();
  dialogs_->AnswerMessage(vcl::mrOk);
  Big5ToGBByTable("\xA4\xA4");
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].kind, vcl::testing::TShownDialog::Kind::MessageBox);
  EXPECT_EQ(dialogs_->Shown()[0].text, "找不到 Language 档 !!");
}

}  // namespace
