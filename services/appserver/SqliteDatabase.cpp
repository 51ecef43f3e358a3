/*
 * Implements the Database interface on one SQLite connection, with statements that either run
 * unguarded or are held to a ReadGuard. PrepareGuarded compiles a text under the authorizer and
 * gives the statement its guard; each Step then puts that guard into the shared GuardState, where
 * the authorizer and the progress handler look it up, and takes it out again. SQLite errors become
 * DbError with a kind callers can act on. The connection is opened without SQLite's own mutex, so
 * two threads must not use one object at the same time.
 */
#include "services/appserver/SqliteDatabase.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/text/CodePage.h"

namespace appserver {

namespace {

// The full extended code is tried first, because the low byte alone cannot tell one broken
// constraint from another: a unique violation is 2067, whose low byte 19 is just "constraint". The
// second switch catches the variants of a basic code, so 517 (a busy snapshot) gives 5 and counts
// as Busy.
DbErrorKind KindOf(int extendedCode) {
  switch (extendedCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: return DbErrorKind::Duplicate;
    case SQLITE_CONSTRAINT_NOTNULL: return DbErrorKind::NotNull;
    case SQLITE_AUTH: return DbErrorKind::Refused;
    default: break;
  }
  switch (extendedCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DbErrorKind::Busy;
    case SQLITE_AUTH: return DbErrorKind::Refused;
    default: return DbErrorKind::Other;
  }
}

// Code and message belong to the latest call on the connection, so this must be called straight
// after the failing one, before anything else uses db.
[[noreturn]] void Raise(sqlite3* db, const std::string& context) {
  int code = sqlite3_extended_errcode(db);
  throw DbError(KindOf(code), context + sqlite3_errmsg(db));
}

// RPAD(text, size, pad): the text cut or padded on the right to size CP936 bytes, the
// byte count the clients use for field sizes.
void RpadFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  // A NULL text gives NULL, while a NULL pad further down falls back to one blank.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  std::string value = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  int64_t size = sqlite3_value_int64(argv[1]);
  std::string pad = " ";
  if (argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL)
    pad = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
  // A size outside 0 to 65536 counts as 0, which yields an empty text instead of a huge
  // allocation.
  if (size < 0 || size > 65536) size = 0;
  std::string result = text::CutToGbkBytes(value, static_cast<size_t>(size));
  size_t length = text::GbkLength(result);
  // RPAD('AB', 5, 'xy') starts with length 2, appends "xy" to reach 4, then cuts the pad to the
  // one byte left and ends as "ABxyx". An empty pad skips the loop and leaves the text short.
  while (!pad.empty() && length < static_cast<size_t>(size)) {
    std::string piece = text::CutToGbkBytes(pad, static_cast<size_t>(size) - length);
    // No progress is possible when not even one pad character fits in the room left; without this
    // exit the loop would never end.
    if (piece.empty()) break;
    result += piece;
    length += text::GbkLength(piece);
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, as result is gone when this function returns.
  sqlite3_result_text(context, result.c_str(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
}

using Clock = std::chrono::steady_clock;

constexpr int kLargestValue = 64 * 1024 * 1024;

// The authorizer of guarded statements (trusted statements run with no guard in place), and
// the limits the progress handler enforces while a statement steps.
struct GuardState {
  // Null means no guard: the authorizer then allows everything and the progress handler stops
  // nothing.
  const ReadGuard* active = nullptr;
  Clock::time_point deadline = Clock::time_point::max();
  // Zero means no time limit.
  std::chrono::milliseconds timeLimit{0};
  // May be null; the flag belongs to the caller and is read while statements step.
  const std::atomic<bool>* cancel = nullptr;
};

// Gives the limit without trailing zeros: 1500 ms becomes "1.5" and 30000 ms becomes "30".
std::string Seconds(std::chrono::milliseconds span) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(span.count()) / 1000.0);
  return text;
}

// Called by SQLite every few thousand steps: a non-zero answer interrupts the statement.
// Only statements built from a client's text are stopped: the server's own statements (a
// save among them) run to their end.
int Progress(void* user) {
  auto* state = static_cast<GuardState*>(user);
  if (!state->active) return 0;
  if (state->cancel && state->cancel->load()) return 1;
  return Clock::now() > state->deadline ? 1 : 0;
}

int Authorize(void* user, int action, const char* a, const char* b, const char* database,
              const char*) {
  auto* state = static_cast<GuardState*>(user);
  if (!state->active) return SQLITE_OK;
  switch (action) {
    case SQLITE_SELECT: return SQLITE_OK;
    case SQLITE_READ:
      if (database && std::string_view(database) != "main") return SQLITE_DENY;
      return a && state->active->tables.count(a) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION: return b && core::SameText(b, "load_extension") ? SQLITE_DENY : SQLITE_OK;
    default: return SQLITE_DENY;
  }
}

// Owns its sqlite3_stmt but only borrows the connection, the guard state and the guard. The
// ReadGuard given to PrepareGuarded must therefore outlive the statement, since every Step points
// the authorizer at it again.
class SqliteStatement : public Statement {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt, GuardState* guardState, const ReadGuard* guard)
      : db_(db), stmt_(stmt), guardState_(guardState), guard_(guard) {}
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }

  void ClearBindings() override {
    // The time budget starts anew here and not in Reset, so rewinding a statement with the same
    // values does not earn it more time.
    spent_ = {};
    // SQLite refuses new bindings on a statement that is still part way through its rows, so the
    // reset comes first.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  void BindAt(int index, const core::Variant& value) override {
    // Positions count from 1. A value beyond the statement's parameters is dropped without an
    // error: with ?1 and ?2 in the text, a third value has no effect.
    if (index < 1 || index > sqlite3_bind_parameter_count(stmt_)) return;
    int rc = SQLITE_OK;
    switch (value.Type()) {
      case core::VarType::Empty:
      case core::VarType::Null: rc = sqlite3_bind_null(stmt_, index); break;
      case core::VarType::Smallint:
      case core::VarType::Integer:
      case core::VarType::Int64:
      case core::VarType::Boolean: rc = sqlite3_bind_int64(stmt_, index, value.AsInt64()); break;
      case core::VarType::Double:
      case core::VarType::Currency:
      case core::VarType::Date: rc = sqlite3_bind_double(stmt_, index, value.AsDouble()); break;
      case core::VarType::String: {
        const std::string& text = value.StringRef();
        // The length is passed, so zero bytes inside the text are kept, and SQLite copies it
        // because value may be gone before the statement steps.
        rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
        break;
      }
      default:
        throw DbError(DbErrorKind::Other, std::string("A value of type ") +
                                              core::VarTypeName(value.Type()) +
                                              " cannot be stored");
    }
    if (rc != SQLITE_OK) Raise(db_, "Bind: ");
  }

  // At the end of the rows this returns false and leaves row as it was, so callers must go by the
  // result and not by the row's content.
  bool Next(Row& row) override {
    if (!Step()) return false;
    int columns = sqlite3_column_count(stmt_);
    row.resize(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) Column(c, row[static_cast<size_t>(c)]);
    return true;
  }

  bool Step() override {
    // A statement may be prepared again inside step when the schema changed; the guard
    // must hold for that too.
    const ReadGuard* previous = guardState_->active;
    guardState_->active = guard_;
    Clock::time_point started = Clock::now();
    bool limited = guard_ && guardState_->timeLimit.count() > 0;
    // The limit covers stepping time only, not the time a caller spends between rows. With a limit
    // of 5000 ms and 1200 ms already spent, this step may run for 3800 ms.
    if (limited) guardState_->deadline = started + guardState_->timeLimit - spent_;
    int rc = sqlite3_step(stmt_);
    if (limited) {
      spent_ += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
      guardState_->deadline = Clock::time_point::max();
    }
    // Restored before any of the throws below; a guard left in place would restrict the
    // connection's next unguarded statement.
    guardState_->active = previous;
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_INTERRUPT) {
      sqlite3_reset(stmt_);
      // The cancel flag is looked at first, in the same order as in Progress, so a stop of the
      // server is not reported as a time limit.
      throw DbError(DbErrorKind::Stopped,
                    guardState_->cancel && guardState_->cancel->load()
                        ? "The statement was stopped: the server is stopping"
                        : "The statement was stopped: it ran longer than its time limit of " +
                              Seconds(guardState_->timeLimit) + " s");
    }
    if (rc == SQLITE_DONE) {
      // Resetting at the end lets go of the statement's read lock. It also rewinds, so another
      // Step after false would run the statement again from the start.
      sqlite3_reset(stmt_);
      return false;
    }
    // Code and message are copied out before the reset, which is a further call on the connection
    // and could replace them.
    int code = sqlite3_extended_errcode(db_);
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    throw DbError(KindOf(code), message);
  }

  void Column(int c, core::Variant& out) const override {
    switch (sqlite3_column_type(stmt_, c)) {
      case SQLITE_INTEGER:
        out = core::Variant(static_cast<int64_t>(sqlite3_column_int64(stmt_, c)));
        break;
      case SQLITE_FLOAT: out = core::Variant(sqlite3_column_double(stmt_, c)); break;
      case SQLITE_NULL: out = core::Variant::Null(); break;
      // Takes texts and blobs alike. sqlite3_column_text must come before sqlite3_column_bytes, so
      // that the size is that of the UTF-8 form just produced.
      default: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        int size = sqlite3_column_bytes(stmt_, c);
        out = core::Variant(std::string(text ? text : "", static_cast<size_t>(size)));
      }
    }
  }

  int ColumnCount() const override { return sqlite3_column_count(stmt_); }
  std::string ColumnName(int index) const override {
    const char* name = sqlite3_column_name(stmt_, index);
    return name ? name : "";
  }
  void Reset() override { sqlite3_reset(stmt_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  GuardState* guardState_;
  const ReadGuard* guard_;              // null for trusted statements
  std::chrono::milliseconds spent_{0};  // stepping since the bindings were last cleared
};

// A tail that fails to compile also counts as a further statement. PrepareGuarded calls this with
// its guard still active, so the tail is compiled under the same restrictions.
bool OnlyBlanksAndComments(sqlite3* db, const char* tail) {
  // Preparing the rest shows whether a further statement follows; comments and blanks give
  // no statement. Preparing runs nothing.
  sqlite3_stmt* next = nullptr;
  int rc = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
  bool empty = rc == SQLITE_OK && next == nullptr;
  sqlite3_finalize(next);
  return empty;
}

class SqliteDatabase : public Database {
 public:
  SqliteDatabase(const std::string& path, bool create, int busyTimeoutMs) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      // A failed open usually still leaves a handle that holds the message and has to be closed;
      // the message is copied before that. Only when memory ran out is the handle null.
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError(DbErrorKind::Other, "Cannot open database " + path + ": " + message);
    }
    try {
      Configure(path, busyTimeoutMs);
    } catch (...) {
      sqlite3_close_v2(db_);  // the destructor does not run for a constructor that throws
      throw;
    }
  }
  ~SqliteDatabase() override {
    // Members are destroyed after this body, so the cached statements are finalized here, before
    // the connection closes. The rollback calls sqlite3_exec directly because ExecuteScript
    // throws, which a destructor must not do.
    cache_.clear();
    if (InTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
  }

  int SqlType() const override { return 1; }
  // In SQLite, IS holds for two NULLs, where = would give NULL and match nothing.
  const char* SameValueOperator() const override { return "IS"; }
  bool NullsSortLow() const override { return true; }

  void ExecuteScript(std::string_view sql) override {
    std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw DbError(KindOf(sqlite3_extended_errcode(db_)), message);
    }
  }

  // Compiles only the first statement of the text; several at once go through ExecuteScript. The
  // length is passed because a string_view need not end in a zero byte.
  std::unique_ptr<Statement> Prepare(std::string_view sql) override {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK)
      Raise(db_, "");
    if (!stmt) throw DbError(DbErrorKind::Other, "Empty statement");
    return std::make_unique<SqliteStatement>(db_, stmt, &guard_, nullptr);
  }

  // Equal texts share one statement and so one set of bindings and one position: using a text
  // again while its rows are still being read disturbs the first reader. If Prepare throws, the
  // slot stays null and the next call tries again.
  Statement& Cached(const std::string& sql) override {
    auto& slot = cache_[sql];
    if (!slot) slot = Prepare(sql);
    return *slot;
  }

  std::unique_ptr<Statement> PrepareGuarded(std::string_view sql, const ReadGuard& guard) override {
    // The copy adds the closing zero byte and must live until the tail has been examined, since
    // tail points into it.
    std::string text(sql);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    guard_.active = &guard;
    int rc = sqlite3_prepare_v2(db_, text.c_str(), -1, &stmt, &tail);
    // "SELECT 1; -- note" passes and "SELECT 1; SELECT 2" does not. After a failed prepare the
    // tail is not compiled, so the error read below is still that of the first statement.
    bool single = rc == SQLITE_OK && stmt && OnlyBlanksAndComments(db_, tail);
    guard_.active = nullptr;
    if (rc != SQLITE_OK) {
      int code = sqlite3_extended_errcode(db_);
      std::string message = sqlite3_errmsg(db_);
      sqlite3_finalize(stmt);
      // SQLite reports a denied function as a general error that only its text shows to be a
      // refusal, hence the search in the message besides the code.
      if ((code & 0xff) == SQLITE_AUTH || message.find("prohibited") != std::string::npos ||
          message.find("not authorized") != std::string::npos)
        throw DbError(DbErrorKind::Refused, "The statement was refused: " + message);
      throw DbError(KindOf(code), message);
    }
    // Has to precede the test of single, which is false for an empty text too and would give the
    // wrong reason.
    if (!stmt) throw DbError(DbErrorKind::Refused, "The statement was refused: it is empty");
    if (!single) {
      sqlite3_finalize(stmt);
      throw DbError(DbErrorKind::Refused,
                    "The statement was refused: only one statement may be given");
    }
    if (!sqlite3_stmt_readonly(stmt)) {
      sqlite3_finalize(stmt);
      throw DbError(DbErrorKind::Refused, "The statement was refused: it would change data");
    }
    return std::make_unique<SqliteStatement>(db_, stmt, &guard_, &guard);
  }

  int64_t Execute(std::string_view sql, const std::vector<core::Variant>& params) override {
    Statement& stmt = Cached(std::string(sql));
    stmt.Bind(params);
    Row ignored;
    // Stepping to the end completes the statement and resets it, so the cached copy holds no lock
    // afterwards.
    while (stmt.Next(ignored)) {
    }
    // SQLite counts the rows of the latest INSERT, UPDATE or DELETE; after a SELECT this is still
    // the number of an earlier statement.
    return sqlite3_changes64(db_);
  }

  int64_t ChangedRows() const override { return sqlite3_changes64(db_); }

  // Takes the write lock at once, so the wait for another writer happens here and not half way,
  // when a transaction that began by reading may be unable to become a writer.
  void Begin() override { ExecuteScript("BEGIN IMMEDIATE"); }
  void Commit() override { ExecuteScript("COMMIT"); }
  void Rollback() override {
    // SQLite ends a transaction by itself after some errors, such as a full disk; a ROLLBACK would
    // then fail.
    if (InTransaction()) ExecuteScript("ROLLBACK");
  }
  bool InTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
  // A plain BEGIN takes no lock; the view of the data is fixed by the first read that follows.
  void BeginRead() override { ExecuteScript("BEGIN"); }

  // Works on statements already prepared too, since they share guard_. A negative limit becomes 0,
  // meaning none, and cancel must stay valid as long as guarded statements can step.
  void SetStatementLimits(int timeLimitMs, const std::atomic<bool>* cancel) override {
    guard_.timeLimit = std::chrono::milliseconds(std::max(0, timeLimitMs));
    guard_.cancel = cancel;
  }

  bool TableExists(std::string_view table) override {
    return !QueryValue(*this,
                       "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE",
                       {core::Variant(table)})
                .IsEmpty();
  }

 private:
  void Configure(const std::string& path, int busyTimeoutMs) {
    // Makes sqlite3_step and the other calls return extended codes.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // SQLite finds a function by name and number of arguments, so the forms with and without a pad
    // are registered separately.
    for (int arguments : {2, 3})
      sqlite3_create_function(db_, "RPAD", arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                              RpadFunction, nullptr, nullptr);
    // Both callbacks keep the address of guard_, so this object must stay where it was created.
    sqlite3_set_authorizer(db_, Authorize, &guard_);
    sqlite3_progress_handler(db_, 1000, Progress, &guard_);
    // No value a reply could carry is larger than a frame; larger ones fail where they are made.
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kLargestValue);
    // An in-memory database cannot use a write-ahead log.
    if (path == ":memory:") return;
    UseWriteAheadLog();
    // Unlike the journal mode, this setting belongs to the connection and is made on each open.
    ExecuteScript("PRAGMA synchronous=NORMAL;");
  }

  // The journal mode is kept in the file. Converting a database to write-ahead logging locks
  // the whole file, and of two connections converting at once one fails at once (its lock
  // cannot wait while it reads): so the connections of this process convert one at a time,
  // and one that finds the database converted leaves it as it is.
  void UseWriteAheadLog() {
    static std::mutex converting;
    // The mutex is shared by all connections of the process: a second one waits here, then reads
    // "wal" below and skips the conversion.
    std::lock_guard lock(converting);
    QueryValue(*this, "SELECT COUNT(*) FROM sqlite_master");  // reads the header and the log
    if (!core::SameText(core::VarToStr(QueryValue(*this, "PRAGMA journal_mode")), "wal"))
      ExecuteScript("PRAGMA journal_mode=WAL;");
  }

  sqlite3* db_ = nullptr;
  GuardState guard_;
  std::map<std::string, std::unique_ptr<Statement>> cache_;
};

}  // namespace

std::unique_ptr<Database> OpenSqliteDatabase(const std::string& path, bool create,
                                             int busyTimeoutMs) {
  return std::make_unique<SqliteDatabase>(path, create, busyTimeoutMs);
}

}  // namespace appserver
