// orm-shell: the host shell. Signs a user in, loads the module library and runs its window.
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <iostream>
#include <string>

#include "platform/core/CommandLine.h"
#include "platform/qt/QtPlatform.h"
#include "platform/vcl/Forms.h"
#include "services/appserver/ServerObject.h"
#include "services/shell/HostShell.h"
#include "services/workcenter/WorkManager.h"

namespace {

std::atomic<bool> stopRequested{false};

}  // namespace

int main(int argc, char** argv) {
  shell::TShellOptions options;
  options.rememberSignIn = true;
  bool noWindows = false;
  std::string passwordFile;
  core::CommandLine commandLine(
      "orm-shell",
      "orm-shell [--user ID] [--company ID] [--database NAME] [--library FILE]\n"
      "                 [--password-file FILE] [--mode N] [--rights N] [--query TEXT]\n"
      "                 [--notifications] [--no-windows] [--test-exit-after-start]",
      "Signs a user in, loads the module library and runs its window. Without --user the\n"
      "client profile's [Demo] user signs in.");
  commandLine.Option("--user", options.user);
  commandLine.Option("--company", options.company);
  commandLine.Option("--database", options.database);
  commandLine.Option("--library", options.library);
  commandLine.Option("--password-file", passwordFile);
  commandLine.Option("--query", options.query);
  commandLine.Option("--mode", options.mode, INT32_MIN, INT32_MAX);
  commandLine.Option("--rights", options.rights, INT32_MIN, INT32_MAX);
  commandLine.Flag("--notifications", options.printNotifications);
  commandLine.Flag("--no-windows", noWindows);
  commandLine.Flag("--test-exit-after-start", options.exitAfterStart);
  if (auto exitCode = commandLine.Parse(argc, argv)) return *exitCode;
  // The user's password for the server program; the socket connections read it there.
  if (!passwordFile.empty()) setenv(shell::kPasswordFileVariable, passwordFile.c_str(), 1);

  // Real windows through Qt, unless none are wanted (the tests' report-and-exit run).
  bool windows = !noWindows && !options.exitAfterStart;
  vcl::TApplication app(windows ? qtws::CreateQtWidgetSet() : nullptr);
  if (windows) qtws::InstallQtDialogs(app);
  // 127.0.0.1 runs the application server inside this process, over this installation.
  appserver::RegisterInstalledServerClass();
  workcenter::RegisterInstalledWorkManagerClass();
  signal(SIGINT, [](int) { stopRequested = true; });
  signal(SIGTERM, [](int) { stopRequested = true; });
  app.OnIdle = vcl::TIdleEvent::Handler([&app](core::TObject*, bool&) {
    if (stopRequested) app.Terminate();
  });

  shell::THostShell host(options, std::cout);
  std::string error;
  if (!host.Open(error)) {
    std::cerr << "orm-shell: the module did not start: " << error << std::endl;
    return 1;
  }
  if (options.exitAfterStart) host.Report();
  host.Run();
  return 0;
}
