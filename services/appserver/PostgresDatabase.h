#pragma once
// The PostgreSQL backend: one libpq connection per Database object. Writers take one
// database-wide transaction lock, so that several server programs on one database write one
// after another as SQLite writers do; readers see one snapshot per read transaction.
#include <memory>
#include <string>

#include "services/appserver/Database.h"

namespace appserver {

struct PostgresSettings {
  std::string host;  // a host name, or the folder of the server's Unix socket
  std::string port;
  std::string
      database;        // the PostgreSQL database; empty: the company database's name in lower case
  std::string serves;  // the one company database name clients may ask for; empty: any
  std::string user;
  std::string password;  // plain; kept out of every message
};

// Connects to the company database; raises DbError when it cannot or when the settings
// serve another company database.
std::unique_ptr<Database> OpenPostgresDatabase(const PostgresSettings& settings,
                                               const std::string& database = "");

// Empties the connected database for a company database being built: no table is left, and
// the server's own functions (RPAD counting CP936 bytes) are in place.
void ResetCompanyDatabase(Database& db);

}  // namespace appserver
