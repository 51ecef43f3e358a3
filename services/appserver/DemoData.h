#pragma once
// The demo installation: a company database with a complete, consistent MRP plan and the
// masters it refers to, the server and client profiles, and the registry store that points
// the module at them. The same options (and, without a calendar end, the same year) always
// give the same installation.
#include <cstdint>
#include <optional>
#include <string>

#include "services/appserver/PostgresDatabase.h"

namespace appserver {

struct DemoOptions {
  std::string folder;  // native folder of the installation (created when missing)
  int items = 300;     // planned items
  int weeks = 12;      // plan lines per item, one a week
  uint32_t seed = 1;
  std::string startDate = "20250106";  // the first interval date (a Monday)
  std::string company = "DEMO";
  std::string database = "ORMDEMO";
  int port = 2110;  // the server program's port on loopback
  // The factory calendar reaches at least this day ("YYYYMMDD"); empty: 31 December two
  // years after the current year, so that purchase dates reckoned from today find it.
  std::string calendarUntil;
  // Set: the company database is built on this PostgreSQL server (its tables replaced).
  std::optional<PostgresSettings> postgres;
};

// The last calendar day the options ask for.
std::string CalendarUntil(const DemoOptions& options);

struct DemoInstallation {
  std::string serverFolder;  // holds HarrowS.ini, the secret and Data/
  std::string clientFolder;  // holds HarrowC.ini
  std::string databaseFile;
  std::string registryFile;  // the registry store (ORM_REGISTRY)
  std::string secretFile;
  std::string documentFolder;  // the documents the document service checks out
  std::string serverProfile;   // HarrowS.ini
  std::string clientProfile;   // HarrowC.ini
  // The demo users' passwords, one "<user>.password" file each, in a folder that only its
  // owner may enter; the database keeps only their hashes.
  std::string passwordFolder;
};

// The file that holds a demo user's password.
std::string DemoPasswordFile(const DemoInstallation& files, const std::string& user);

// The file names an installation in this folder has (nothing is written).
DemoInstallation DemoLayout(const std::string& folder);

// Writes the installation. The database is built beside the old one and then put in its
// place, so a run that fails leaves the previous installation; an existing secret is kept
// so that clients and servers set up with it go on working, and so are existing passwords.
DemoInstallation CreateDemoInstallation(const DemoOptions& options);

}  // namespace appserver
