// The root data module signing in on the application server: in this process at 127.0.0.1,
// over the socket to the server program otherwise, and what a broken configuration tells.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/RadicalCD.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/win/Registry.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/ServerObject.h"
#include "tests/data/BrokerFixtures.h"
#include "tests/services/appserver/AppServerFixture.h"
#include "tests/services/appserver/ServerProcess.h"

namespace {

using core::Variant;

class RadicalConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appserver::RegisterInstalledServerClass();
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    owner_ = vcl::Create<vcl::TForm>(nullptr);
    brokers_ = new TBrokers(owner_);
    brokers_->ProgramID = "ORMANDX06";
    brokers_->UserID = "planner";
    brokers_->CompanyID = "DEMO";
    brokers_->DataBase = "ORMDEMO";
    wm_.messages["E000015"] = "找不到安装信息";
    brokers_->WorkManager = wm_.Object();
    dm_ = vcl::Create<TdmRadical>(owner_);
    dm_->Brokers = brokers_;
  }
  void TearDown() override {
    owner_->Free();
    core::UnregisterOleClass(kAppServerClassName);
  }
  // Points the client profile at another server address and port.
  void WriteServer(const std::string& address, int port) {
    std::ofstream(demo_.files.clientProfile)
        << "[Server Information]\nComputerName=" << address << "\nServerPort=" << port << "\n";
  }

  appserver::testing::ScratchInstallation demo_{"radical", 3, 2};
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  vcl::TForm* owner_ = nullptr;
  TBrokers* brokers_ = nullptr;
  TdmRadical* dm_ = nullptr;
  brokertest::ScriptedWorkManager wm_;
};

TEST_F(RadicalConnectionTest, LoopbackAddressRunsTheServerInThisProcess) {
  WriteServer("127.0.0.1", 1);  // no server listens on port 1: a socket would fail
  ASSERT_TRUE(dm_->ConnectServer());
  EXPECT_EQ(dm_->MIDAS->Address(), "127.0.0.1");
  EXPECT_TRUE(dm_->MIDAS->Connected());
  EXPECT_EQ(brokers_->ServerData().Values("POWER_DATA"), "X,Y,N,NYYYYYYRYNNY,NNNNNNN,NNNNNNN");
  EXPECT_EQ(brokers_->ServerData().Values("USER_GROUP"), "PLN");
  EXPECT_EQ(brokers_->ServerData().Values("GROUP_LIST"), "PLN,PUR");
  EXPECT_NE(brokers_->ServerData().Values("M11_TABLE"), "");
  dm_->LoadToday();
  EXPECT_EQ(dm_->Today.size(), 8u);
}

TEST_F(RadicalConnectionTest, ConnectingDetachesTheObjectBroker) {
  // A dictionary file or a design may attach the broker by name; the connection must still go
  // to the configured address.
  const core::PropertyInfo* broker = core::FindProperty(dm_->MIDAS, "ObjectBroker");
  ASSERT_NE(broker, nullptr);
  ASSERT_TRUE(core::SetPropertyFromText(dm_->MIDAS, *broker, "SOB"));
  EXPECT_EQ(dm_->MIDAS->ObjectBroker(), dm_->SOB);
  WriteServer("127.0.0.1", 1);
  ASSERT_TRUE(dm_->ConnectServer());
  EXPECT_EQ(dm_->MIDAS->ObjectBroker(), nullptr);
  // Freeing an attached broker leaves no dangling reference behind.
  dm_->MIDAS->SetObjectBroker(dm_->SOB);
  dm_->SOB->Free();
  EXPECT_EQ(dm_->MIDAS->ObjectBroker(), nullptr);
  dm_->SOB = nullptr;
}

TEST_F(RadicalConnectionTest, TheServerRefusingTheUserStopsTheSignIn) {
  brokers_->UserID = "nobody";
  // The server answers nothing else to a client it did not accept.
  EXPECT_THROW(dm_->ConnectServer(), core::EOleException);
  EXPECT_EQ(brokers_->ServerData().Count(), 0);
}

TEST_F(RadicalConnectionTest, AnyOtherAddressGoesThroughTheSocketToTheServerProgram) {
  appserver::testing::ServerProcess server(demo_.files.serverProfile, demo_.folder + "/server.log");
  WriteServer("localhost", server.Port());
  core::UnregisterOleClass(kAppServerClassName);  // nothing in this process could answer
  // Over the socket the server admits a user only with the password.
  setenv("ORM_MIDAS_PASSWORD_FILE", appserver::DemoPasswordFile(demo_.files, "planner").c_str(), 1);
  bool connected = dm_->ConnectServer();
  unsetenv("ORM_MIDAS_PASSWORD_FILE");
  ASSERT_TRUE(connected);
  EXPECT_EQ(dm_->MIDAS->Address(), "localhost");
  EXPECT_EQ(dm_->MIDAS->Port(), server.Port());
  EXPECT_EQ(brokers_->ServerData().Values("USER_GROUP"), "PLN");
  dm_->LoadToday();
  EXPECT_EQ(dm_->Today.size(), 8u);
  dm_->MIDAS->SetConnected(false);
}

TEST_F(RadicalConnectionTest, TheServerProgramRefusesAUserWithoutThePassword) {
  appserver::testing::ServerProcess server(demo_.files.serverProfile, demo_.folder + "/server.log");
  WriteServer("localhost", server.Port());
  core::UnregisterOleClass(kAppServerClassName);
  EXPECT_THROW(dm_->ConnectServer(), core::EOleException);
  EXPECT_EQ(brokers_->ServerData().Count(), 0);
}

TEST_F(RadicalConnectionTest, AMissingConfigurationIsToldBeforeTheConnectionFails) {
  win::SetRegistryFile(demo_.folder + "/missing.reg");
  dialogs_->AnswerMessage(vcl::mrOk);
  EXPECT_ANY_THROW(dm_->ConnectServer());
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text, "找不到安装信息 ");
  EXPECT_EQ(dialogs_->Shown()[0].type, vcl::TMsgDlgType::mtError);
}

TEST_F(RadicalConnectionTest, ServerlessProfileReportsItsOwnCode) {
  std::ofstream(demo_.files.clientProfile) << "[Server Information]\nComputerName=;\n";
  wm_.messages["E000016"] = "没有设定服务器";
  dialogs_->AnswerMessage(vcl::mrOk);
  EXPECT_ANY_THROW(dm_->ConnectServer());
  EXPECT_EQ(dialogs_->MessageTexts(), std::vector<std::string>{"没有设定服务器 "});
}

TEST_F(RadicalConnectionTest, LoadTodayWithoutAServerTakesThisMachinesDate) {
  dm_->LoadToday();
  EXPECT_EQ(dm_->Today, core::FormatDateTime("yyyymmdd", core::Date()));
}

}  // namespace
