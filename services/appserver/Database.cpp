#include "services/appserver/Database.h"

namespace appserver {

std::vector<Row> QueryRows(Database& db, std::string_view sql,
                           const std::vector<core::Variant>& params) {
  Statement& stmt = db.Cached(std::string(sql));
  stmt.Bind(params);
  std::vector<Row> rows;
  Row row;
  while (stmt.Next(row)) rows.push_back(row);
  return rows;
}

core::Variant QueryValue(Database& db, std::string_view sql,
                         const std::vector<core::Variant>& params) {
  Statement& stmt = db.Cached(std::string(sql));
  stmt.Bind(params);
  Row row;
  bool found = stmt.Next(row);
  stmt.Reset();
  if (!found || row.empty()) return core::Variant();
  return row[0];
}

Transaction::~Transaction() {
  if (owner_ && !done_) {
    try {
      db_.Rollback();
    } catch (...) {
      // The connection is failing already; the caller's exception is the one that counts.
    }
  }
}

void Transaction::Commit() {
  if (owner_) db_.Commit();
  done_ = true;
}

}  // namespace appserver
