// The whole product path: the host shell loads the built module library on a fresh demo
// installation, signs a demo user in through the work manager and starts the plan window,
// against the server inside the process and against the server program over the socket.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "forms/RadicalCF.h"
#include "host/Controller.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/ServerObject.h"
#include "services/shell/HostShell.h"
#include "services/workcenter/WorkManager.h"
#include "tests/services/appserver/AppServerFixture.h"
#include "tests/services/appserver/ServerProcess.h"

namespace {

using core::Variant;

class ShellProductTest : public ::testing::Test {
 protected:
  // The module file name is held for the whole process, so it is reset here lest the next test
  // start with the one this test left behind.
  void TearDown() override { win::SetModuleFileName(""); }
  void PointClientAt(const std::string& address, int port) {
    std::ifstream in(demo_.files.clientProfile);
    std::stringstream text;
    text << in.rdbuf();
    std::string profile = text.str();
    // Replaces from the key up to the line break, which stays: a ServerPort line keeps its place
    // and gets the new number. The key has to be in the profile, since a position that was not
    // found makes replace throw. A last line without a break is replaced to the end of the text.
    auto replace = [&profile](const std::string& key, const std::string& value) {
      size_t at = profile.find(key + "=");
      size_t end = profile.find('\n', at);
      profile.replace(at, end - at, key + "=" + value);
    };
    replace("ComputerName", address);
    replace("ServerPort", std::to_string(port));
    std::ofstream(demo_.files.clientProfile) << profile;
  }
  // Runs the shell program and returns what it printed (both streams) and its exit code.
  std::string RunShell(const std::string& arguments, int& exitCode) {
    // The program remembers its sign-in in the user's configuration folder: the test's own.
    std::string command = "XDG_CONFIG_HOME='" + ConfigHome() + "' ORM_REGISTRY='" +
                          demo_.files.registryFile + "' '" + ORM_SHELL_EXE +
                          "' --test-exit-after-start --notifications " + arguments + " 2>&1";
    // popen reads just the standard output of the command; the 2>&1 at its end brings the error
    // texts into the same string, where the refusal tests look for them.
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    int status = pipe ? pclose(pipe) : -1;
    // A program ended by a signal, or a pipe that could not be opened, gives -1, so neither can be
    // mistaken for success (0) or for a refused start (1).
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
  }

  // Lies inside the test's own installation, so a remembered sign-in carries over between two runs
  // of the shell in one test but not into another test.
  std::string ConfigHome() const { return demo_.folder + "/config"; }
  // A file that is not there reads as an empty text, which differs from each sign-in expected
  // below.
  std::string RememberedSignIn() const {
    std::ifstream in(ConfigHome() + "/ormandx06/last-sign-in.ini");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  appserver::testing::ScratchInstallation demo_{"shell", 5, 3};
};

TEST_F(ShellProductTest, ThePlanWindowStartsInProcessWithTheUsersContext) {
  vcl::TApplication app;
  // Installed before the host opens, so a message shown during the start would be recorded instead
  // of waiting for a user; the test later demands that there was none.
  auto& dialogs = vcl::testing::TScriptedDialogs::Install(app);
  // The server and the work manager are registered before Open, because the module asks for them
  // by class name while it starts.
  appserver::RegisterInstalledServerClass();
  workcenter::RegisterInstalledWorkManagerClass();
  shell::TShellOptions options;
  options.library = MODULE_LIBRARY;
  options.exitAfterStart = true;
  options.rights = 0xF7;  // the host takes the edit right away
  shell::THostShell host(options, std::cout);
  std::string error;
  ASSERT_TRUE(host.Open(error)) << error;
  // Returns by itself because of exitAfterStart; the window remains for the checks below as long
  // as the host lives.
  host.Run();
  EXPECT_EQ(host.Options().user, "planner");  // from the client profile
  // Only the two ends of the list are fixed: creation is reported first and the shown window last,
  // whatever is reported in between.
  EXPECT_EQ(host.Notifications().front(), kNotifyCreated);
  EXPECT_EQ(host.Notifications().back(), kNotifyShown);

  auto* window = dynamic_cast<TfrmRadical*>(host.Window());
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->Visible());
  EXPECT_EQ(window->Caption(), "MRP计划维护[演示电子有限公司]");
  EXPECT_EQ(window->Rights, RightsFromString("X,Y,N,NYYYYYYRYNNY,NNNNNNN,NNNNNNN"));
  EXPECT_EQ(window->HostRights, 0x1FF & ~hrEdit);
  EXPECT_EQ(window->Brokers->UserGroup, "PLN");
  EXPECT_EQ(window->GroupList, "PLN,PUR");
  ASSERT_TRUE(window->DataModule);
  EXPECT_EQ(window->DataModule->MIDAS->Address(), "127.0.0.1");
  EXPECT_EQ(window->DataModule->MIDAS->Port(), 2110);
  EXPECT_TRUE(window->DataModule->MIDAS->Connected());
  EXPECT_TRUE(dialogs.Shown().empty());
  // The class registration belongs to the process, not to the test, so it is taken back once the
  // window has been checked.
  core::UnregisterOleClass(kAppServerClassName);
}

TEST_F(ShellProductTest, TheShellProgramStartsTheWindowAgainstTheServerProgram) {
  // The server program comes first because its port is known only once it runs; the client profile
  // is then pointed at that port before the shell reads it.
  appserver::testing::ServerProcess server(demo_.files.serverProfile, demo_.folder + "/server.log");
  PointClientAt("localhost", server.Port());
  int exitCode = -1;
  // The password goes in as the name of a file, which keeps the password itself off the command
  // line.
  std::string output =
      RunShell("--user planner --company DEMO --database ORMDEMO --password-file '" +
                   appserver::DemoPasswordFile(demo_.files, "planner") + "'",
               exitCode);
  EXPECT_EQ(exitCode, 0) << output;
  EXPECT_NE(output.find("notify 256\n"), std::string::npos) << output;
  EXPECT_NE(output.find("notify 272\n"), std::string::npos) << output;
  EXPECT_NE(output.find("caption: MRP计划维护[演示电子有限公司]\n"), std::string::npos) << output;
  EXPECT_NE(output.find("user: planner company: DEMO program: ORMANDX06\n"), std::string::npos)
      << output;
  EXPECT_NE(output.find("connection: localhost " + std::to_string(server.Port()) + " connected"),
            std::string::npos)
      << output;
  // Remembered for the next start, without the password.
  EXPECT_EQ(RememberedSignIn(), "[LastSignIn]\nUser=planner\nCompany=DEMO\nDatabase=ORMDEMO\n");
  const std::string password = appserver::testing::ServerProcess::ReadLog(
      appserver::DemoPasswordFile(demo_.files, "planner"));
  ASSERT_FALSE(password.empty());
  // Just the first line is searched for, because the line break at the end of the file could hide
  // a password that was written out in another form.
  EXPECT_EQ(RememberedSignIn().find(password.substr(0, password.find('\n'))), std::string::npos);
}

TEST_F(ShellProductTest, TheShellProgramStartsWithTheLastUserCompanyAndDatabase) {
  int exitCode = -1;
  // No server program runs in this test, so the shell works with the server in its own process,
  // and no password is needed there. The same arguments are refused in the test against the server
  // program.
  std::string output = RunShell("--user buyer --company DEMO --database ORMDEMO", exitCode);
  ASSERT_EQ(exitCode, 0) << output;
  EXPECT_EQ(RememberedSignIn(), "[LastSignIn]\nUser=buyer\nCompany=DEMO\nDatabase=ORMDEMO\n");
  // The client profile names planner, so buyer in the output can only come from the remembered
  // sign-in.
  output = RunShell("", exitCode);  // nothing given: the last sign-in, not the profile's user
  EXPECT_EQ(exitCode, 0) << output;
  EXPECT_NE(output.find("user: buyer company: DEMO program: ORMANDX06\n"), std::string::npos)
      << output;

  // A refused sign-in is not remembered.
  output = RunShell("--user guest --company DEMO --database ORMDEMO", exitCode);
  EXPECT_EQ(exitCode, 1) << output;
  // The refused guest must not replace buyer, or the next start without arguments would fail as
  // well.
  EXPECT_EQ(RememberedSignIn(), "[LastSignIn]\nUser=buyer\nCompany=DEMO\nDatabase=ORMDEMO\n");
}

TEST_F(ShellProductTest, TheServerProgramRefusesTheShellWithoutThePassword) {
  appserver::testing::ServerProcess server(demo_.files.serverProfile, demo_.folder + "/server.log");
  PointClientAt("localhost", server.Port());
  int exitCode = -1;
  // The arguments name no password file and the profile points at the socket, so the refusal comes
  // from the server program and reaches the user as a module that did not start.
  std::string output = RunShell("--user planner --company DEMO --database ORMDEMO", exitCode);
  EXPECT_EQ(exitCode, 1) << output;
  EXPECT_NE(output.find("orm-shell: the module did not start: "), std::string::npos) << output;
}

TEST_F(ShellProductTest, AUserWithAnEmptyRightsStringIsToldSoAndGetsNoCommand) {
  vcl::TApplication app;
  auto& dialogs = vcl::testing::TScriptedDialogs::Install(app);
  dialogs.AnswerMessage(vcl::mrOk);  // the user reads why and closes the message
  appserver::RegisterInstalledServerClass();
  workcenter::RegisterInstalledWorkManagerClass();
  shell::TShellOptions options;
  options.library = MODULE_LIBRARY;
  options.exitAfterStart = true;
  // The sign-in is given in full, because with nothing set the host would take the user of the
  // client profile, who does have rights.
  options.user = "trainee";
  options.company = "DEMO";
  options.database = "ORMDEMO";
  shell::THostShell host(options, std::cout);
  std::string error;
  ASSERT_TRUE(host.Open(error)) << error;
  host.Run();

  auto* window = dynamic_cast<TfrmRadical*>(host.Window());
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->Visible());
  EXPECT_EQ(window->Caption(), "MRP计划维护[演示电子有限公司]");
  // An empty rights string still starts the window, with a set of rights that grants nothing; the
  // user learns why from the one message.
  EXPECT_EQ(window->Rights, NoRights());
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].type, vcl::TMsgDlgType::mtError);
  // rfind with position 0 checks only how the message begins (that the user has no right to this
  // program), so blanks or further text after it do no harm.
  EXPECT_EQ(dialogs.Shown()[0].text.rfind("您没有使用此程序的权限!", 0), 0u)
      << dialogs.Shown()[0].text;
  core::UnregisterOleClass(kAppServerClassName);
}

TEST_F(ShellProductTest, AUserWithoutARightsRowIsRefusedWithAClearReport) {
  int exitCode = -1;
  std::string output = RunShell("--user guest --company DEMO --database ORMDEMO", exitCode);
  EXPECT_EQ(exitCode, 1) << output;
  EXPECT_NE(output.find("orm-shell: the module did not start: "), std::string::npos) << output;
  // The shell reports a caption for a window it started. That none appears marks the difference
  // from the user with an empty rights string: without a rights row there is no window at all.
  EXPECT_EQ(output.find("caption:"), std::string::npos) << output;
}

}  // namespace
