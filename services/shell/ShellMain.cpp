// orm-shell: the host shell. Signs a user in, loads the module library and runs its window.
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <iostream>
#include <string>

#include "platform/core/Strings.h"
#include "platform/vcl/Forms.h"
#include "services/appserver/ServerObject.h"
#include "services/shell/HostShell.h"
#include "services/workcenter/WorkManager.h"

namespace {

int Usage() {
  std::cerr << "usage: orm-shell [--user ID] [--company ID] [--database NAME] [--library FILE]\n"
               "                 [--password-file FILE] [--mode N] [--rights N] [--query TEXT]\n"
               "                 [--notifications]\n"
               "                 [--test-exit-after-start]\n";
  return 2;
}

std::atomic<bool> stopRequested{false};

}  // namespace

int main(int argc, char** argv) {
  shell::TShellOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name == "--notifications") {
      options.printNotifications = true;
      continue;
    }
    if (name == "--test-exit-after-start") {
      options.exitAfterStart = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    std::string value = argv[++i];
    if (name == "--user")
      options.user = value;
    else if (name == "--company")
      options.company = value;
    else if (name == "--database")
      options.database = value;
    else if (name == "--password-file")
      // The user's password for the server program; the socket connections read it there.
      setenv(shell::kPasswordFileVariable, value.c_str(), 1);
    else if (name == "--library")
      options.library = value;
    else if (name == "--query")
      options.query = value;
    else if (name == "--mode" && core::TryStrToInt(value, options.mode)) {
    } else if (name == "--rights" && core::TryStrToInt(value, options.rights)) {
    } else
      return Usage();
  }

  vcl::TApplication app;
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
