// orm-demo: writes a demo installation (database, profiles, registry store, secret).
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/core/CommandLine.h"
#include "platform/core/Strings.h"
#include "services/appserver/DemoData.h"

// Turns the command line into DemoOptions, has CreateDemoInstallation write the installation, and
// prints where its parts are and how to start the server. Parsing starts from the struct's
// defaults, so a switch that is left out keeps them. The seed and the PostgreSQL settings are
// gathered in locals and moved into the options after parsing. The exit code is 0 on success, 1
// when writing the installation throws, and otherwise whatever the command line object returns.
int main(int argc, char** argv) {
  appserver::DemoOptions options;
  appserver::PostgresSettings postgres;
  core::CommandLine commandLine(
      "orm-demo",
      "orm-demo --folder DIR [--items N] [--weeks N] [--seed N] [--start YYYYMMDD]\n"
      "                [--port N] [--company ID] [--database NAME]\n"
      "                [--postgres HOST-OR-SOCKET-FOLDER [--pg-port N] [--pg-user USER]\n"
      "                 [--pg-database NAME]]  (password: environment ORM_PG_PASSWORD)",
      "Writes a demo installation into DIR: a database with a complete MRP plan, the server\n"
      "and client profiles, the registry store, the shared secret and the users' passwords.");
  // The seed is read through a signed copy limited to 0..INT32_MAX, so the cast back to the
  // unsigned field after parsing loses nothing.
  int32_t seed = static_cast<int32_t>(options.seed);
  commandLine.Option("--folder", options.folder);
  commandLine.Option("--items", options.items, 0, INT32_MAX);
  commandLine.Option("--weeks", options.weeks, 0, INT32_MAX);
  commandLine.Option("--seed", seed, 0, INT32_MAX);
  commandLine.Option("--port", options.port, 0, 65535);
  commandLine.Option("--start", options.startDate);
  commandLine.Option("--company", options.company);
  commandLine.Option("--database", options.database);
  commandLine.Option("--postgres", postgres.host);
  commandLine.Option("--pg-port", "a port number from 0 to 65535",
                     [&postgres](const std::string& value) {
                       int32_t number = 0;
                       if (!core::TryStrToInt(value, number) || number < 0 || number > 65535)
                         return false;
                       // The settings hold the port as a string, so the checked text is kept:
                       // "5433" is stored as typed, while "70000" returns false and leaves the
                       // port as it was.
                       postgres.port = value;
                       return true;
                     });
  commandLine.Option("--pg-user", postgres.user);
  commandLine.Option("--pg-database", postgres.database);
  if (auto exitCode = commandLine.Parse(argc, argv)) return *exitCode;
  if (options.folder.empty()) return commandLine.Fail("--folder DIR is required");
  options.seed = static_cast<uint32_t>(seed);
  if (!postgres.host.empty()) {
    // The password stays off the command line, where every user of the machine could read it.
    const char* password = std::getenv("ORM_PG_PASSWORD");
    postgres.password = password ? password : "";
    // This must come after the password is set: the options take a copy, and later changes to the
    // local would not reach it.
    options.postgres = postgres;
  } else if (!postgres.port.empty() || !postgres.user.empty() || !postgres.database.empty()) {
    // Without a host these settings would have no effect, so giving one of them alone is an error
    // instead of a silent switch to the file database.
    return commandLine.Fail("--pg-port, --pg-user and --pg-database need --postgres");
  }
  try {
    appserver::DemoInstallation files = appserver::CreateDemoInstallation(options);
    std::cout << "demo installation written to " << options.folder << "\n"
              << "  database        "
              << (options.postgres
                      ? "PostgreSQL " + core::LowerCase(options.postgres->database.empty()
                                                            ? options.database
                                                            : options.postgres->database)
                      : files.databaseFile)
              << "\n"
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
