#include "services/appserver/Database.h"

namespace appserver {

void Statement::Bind(std::span<const core::Variant> params) {
  ClearBindings();
  for (size_t i = 0; i < params.size(); ++i) BindAt(static_cast<int>(i) + 1, params[i]);
}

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

ReadTransaction::~ReadTransaction() {
  if (!owner_) return;
  try {
    db_.Commit();  // keeps what the reader stored in temporary tables of its own
  } catch (...) {
    try {
      db_.Rollback();
    } catch (...) {
      // The connection is failing already; the caller's exception is the one that counts.
    }
  }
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
