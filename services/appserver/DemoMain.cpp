// orm-demo: writes a demo installation (database, profiles, registry store, secret).
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/core/Strings.h"
#include "services/appserver/DemoData.h"

namespace {

int Usage() {
  std::cerr
      << "usage: orm-demo --folder DIR [--items N] [--weeks N] [--seed N] [--start YYYYMMDD]\n"
         "                [--port N] [--company ID] [--database NAME]\n"
         "                [--postgres HOST-OR-SOCKET-FOLDER [--pg-port N] [--pg-user USER]\n"
         "                 [--pg-database NAME]]  (password: environment ORM_PG_PASSWORD)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  appserver::DemoOptions options;
  appserver::PostgresSettings postgres;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string value = argv[++i];
    int32_t number = 0;
    bool numeric = core::TryStrToInt(value, number) && number >= 0;
    if (name == "--folder")
      options.folder = value;
    else if (name == "--items" && numeric)
      options.items = number;
    else if (name == "--weeks" && numeric)
      options.weeks = number;
    else if (name == "--seed" && numeric)
      options.seed = static_cast<uint32_t>(number);
    else if (name == "--port" && numeric)
      options.port = number;
    else if (name == "--start")
      options.startDate = value;
    else if (name == "--company")
      options.company = value;
    else if (name == "--database")
      options.database = value;
    else if (name == "--postgres")
      postgres.host = value;
    else if (name == "--pg-port" && numeric)
      postgres.port = value;
    else if (name == "--pg-user")
      postgres.user = value;
    else if (name == "--pg-database")
      postgres.database = value;
    else
      return Usage();
  }
  if (!postgres.host.empty()) {
    // The password stays off the command line, where every user of the machine could read it.
    const char* password = std::getenv("ORM_PG_PASSWORD");
    postgres.password = password ? password : "";
    options.postgres = postgres;
  } else if (!postgres.port.empty() || !postgres.user.empty() || !postgres.database.empty()) {
    return Usage();
  }
  if (options.folder.empty()) return Usage();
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
