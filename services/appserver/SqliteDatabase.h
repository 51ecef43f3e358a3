#pragma once
// The SQLite backend: one connection per Database object (each client session opens its
// own), write-ahead logging so that readers never block the writer, RPAD registered so that
// texts written for dialect 1 run unchanged.
#include <memory>
#include <string>

#include "services/appserver/Database.h"

namespace appserver {

constexpr int kDefaultBusyTimeoutMs = 30000;

// Opens the database file at a native path, creating it when missing only if create is set;
// ":memory:" gives a private in-memory database.
// busyTimeoutMs bounds the wait for a lock another connection holds.
std::unique_ptr<Database> OpenSqliteDatabase(const std::string& path, bool create = true,
                                             int busyTimeoutMs = kDefaultBusyTimeoutMs);

}  // namespace appserver
