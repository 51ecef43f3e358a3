#pragma once
// The one interface through which the application server reaches its database. Providers,
// resolvers and server functions speak only to this; a backend (SQLite now) implements it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"

namespace appserver {

using Row = std::vector<core::Variant>;

// What went wrong, as far as callers need to tell failures apart.
enum class DbErrorKind {
  Duplicate,  // a unique or primary key already holds the value
  NotNull,    // a required column was left empty
  Busy,       // another writer held the database too long
  Refused,    // a statement from outside input did something it may not
  Stopped,    // a statement ran past its time limit or the server is stopping
  Other,
};

class DbError : public core::EDatabaseError {
 public:
  DbError(DbErrorKind kind, const std::string& message) : EDatabaseError(message), kind_(kind) {}
  const char* ClassName() const override { return "EDatabaseError"; }
  DbErrorKind Kind() const { return kind_; }

 private:
  DbErrorKind kind_;
};

struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return core::CompareText(a, b) < 0;
  }
};

// The tables a statement built from outside input may read. Anything else it tries (writing,
// changing the schema or settings, attaching files, reading other tables, a second
// statement) makes the statement fail with DbErrorKind::Refused before it runs.
struct ReadGuard {
  std::set<std::string, NoCaseLess> tables;
};

// A prepared statement; bind, then step through its rows. Binding again starts it over.
class Statement {
 public:
  virtual ~Statement() = default;
  // Parameters ?1 ... ?n in order; extra values are ignored, missing ones are Null.
  void Bind(std::span<const core::Variant> params);
  // Starts the statement over with every parameter Null.
  virtual void ClearBindings() = 0;
  // Sets parameter ?index (from 1); an index the statement does not have is ignored.
  virtual void BindAt(int index, const core::Variant& value) = 0;
  // The next row, false at the end. Column values are Null, Int64, Double or String.
  virtual bool Next(Row& row) = 0;
  // The next row without reading it (false at the end); Column reads its values one by one.
  virtual bool Step() = 0;
  virtual void Column(int index, core::Variant& out) const = 0;
  virtual int ColumnCount() const = 0;
  virtual std::string ColumnName(int index) const = 0;
  // Finishes the current run early (releases read locks held by an unfinished cursor).
  virtual void Reset() = 0;
};

class Database {
 public:
  virtual ~Database() = default;

  // The dialect number the server reports to clients ("SQLTYPE"): 0 for servers whose
  // concatenation is "+", 1 for servers that concatenate with "||" and pad with RPAD.
  virtual int SqlType() const = 0;
  // The comparison operator that holds for two Nulls as well ("IS" in SQLite).
  virtual const char* SameValueOperator() const = 0;

  // True when Null sorts before every value in an ascending order (unless the order says
  // NULLS FIRST or NULLS LAST).
  virtual bool NullsSortLow() const = 0;

  // Trusted SQL written by this server (schema, demo data): any number of statements.
  virtual void ExecuteScript(std::string_view sql) = 0;
  // Trusted SQL, one statement.
  virtual std::unique_ptr<Statement> Prepare(std::string_view sql) = 0;
  // The same, prepared once per connection and kept: for statements run again and again.
  // The statement is shared, so a caller binds and finishes it before asking for it again.
  virtual Statement& Cached(const std::string& sql) = 0;
  // SQL that carries outside input: exactly one read-only statement over guard.tables.
  virtual std::unique_ptr<Statement> PrepareGuarded(std::string_view sql,
                                                    const ReadGuard& guard) = 0;
  // Runs one trusted statement and returns the number of rows it changed.
  virtual int64_t Execute(std::string_view sql, const std::vector<core::Variant>& params = {}) = 0;
  // Rows changed by the last INSERT, UPDATE or DELETE that ran on this connection.
  virtual int64_t ChangedRows() const = 0;

  // Write transactions. Begin takes the write lock at once so that two writers never
  // deadlock halfway through their work.
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;
  // A read transaction: every statement until Commit sees the same state of the database;
  // only temporary tables may be written in it.
  virtual void BeginRead() = 0;

  virtual bool TableExists(std::string_view table) = 0;

  // A statement prepared with PrepareGuarded runs for at most timeLimitMs in all (counted
  // from its Bind, over all its Next calls; 0: no limit), and stops while *cancel is true.
  // A stopped statement raises DbErrorKind::Stopped.
  virtual void SetStatementLimits(int timeLimitMs, const std::atomic<bool>* cancel) = 0;
};

// All rows of a trusted query (a cached statement).
std::vector<Row> QueryRows(Database& db, std::string_view sql,
                           const std::vector<core::Variant>& params = {});
// The first column of the first row, or Empty when there is no row.
core::Variant QueryValue(Database& db, std::string_view sql,
                         const std::vector<core::Variant>& params = {});

// Rolls back unless committed. Inside a transaction that is already open it joins that one:
// the outer transaction commits or rolls back the work of both.
class Transaction;

// A read transaction for the scope; inside a transaction that is already open it joins that.
class ReadTransaction {
 public:
  explicit ReadTransaction(Database& db) : db_(db), owner_(!db.InTransaction()) {
    if (owner_) db_.BeginRead();
  }
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  Database& db_;
  bool owner_;
};

class Transaction {
 public:
  explicit Transaction(Database& db) : db_(db), owner_(!db.InTransaction()) {
    if (owner_) db_.Begin();
  }
  ~Transaction();
  void Commit();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

 private:
  Database& db_;
  bool owner_;
  bool done_ = false;
};

}  // namespace appserver
