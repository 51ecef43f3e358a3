// orm-demo: writes a demo installation (database, profiles, registry store, secret).
#include <cstdint>
#include <iostream>
#include <string>

#include "platform/core/CommandLine.h"
#include "services/appserver/DemoData.h"

int main(int argc, char** argv) {
  appserver::DemoOptions options;
  core::CommandLine commandLine(
      "orm-demo",
      "orm-demo --folder DIR [--items N] [--weeks N] [--seed N] [--start YYYYMMDD]\n"
      "                [--port N] [--company ID] [--database NAME]",
      "Writes a demo installation into DIR: a database with a complete MRP plan, the server\n"
      "and client profiles, the registry store, the shared secret and the users' passwords.");
  int32_t seed = static_cast<int32_t>(options.seed);
  commandLine.Option("--folder", options.folder);
  commandLine.Option("--items", options.items, 0, INT32_MAX);
  commandLine.Option("--weeks", options.weeks, 0, INT32_MAX);
  commandLine.Option("--seed", seed, 0, INT32_MAX);
  commandLine.Option("--port", options.port, 0, 65535);
  commandLine.Option("--start", options.startDate);
  commandLine.Option("--company", options.company);
  commandLine.Option("--database", options.database);
  if (auto exitCode = commandLine.Parse(argc, argv)) return *exitCode;
  if (options.folder.empty()) return commandLine.Fail("--folder DIR is required");
  options.seed = static_cast<uint32_t>(seed);
  try {
    appserver::DemoInstallation files = appserver::CreateDemoInstallation(options);
    std::cout << "demo installation written to " << options.folder << "\n"
              << "  database        " << files.databaseFile << "\n"
              << "  server profile  " << files.serverProfile << "\n"
              << "  client profile  " << files.clientProfile << "\n"
              << "  registry store  " << files.registryFile << " (set ORM_REGISTRY to it)\n"
              << "start the server program with:\n"
              << "  ORM_REGISTRY=" << files.registryFile << " orm-appserver\n";
  } catch (const std::exception& e) {
    std::cerr << "orm-demo: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
