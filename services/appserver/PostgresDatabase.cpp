/*
 * Implements the Database and Statement interfaces on one libpq connection. A statement's text is
 * renumbered, prepared under a generated name and run by its first Step, which fetches the whole
 * result; later steps walk through the rows. The program's own statements run directly, or in a
 * savepoint during a write transaction, while guarded ones run under a reader role in a
 * transaction or savepoint that is rolled back. Failed commands become DbErrors in Check and
 * Raise. Statements hold a reference to their database and must be destroyed before it.
 */
#include "services/appserver/PostgresDatabase.h"

#include <libpq-fe.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace appserver {

namespace {

using Clock = std::chrono::steady_clock;

// Type numbers of the built-in types the server's columns and expressions give.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

// Every writer takes this transaction lock first: writers never deadlock and a row read in a
// save is the row the save changes, whichever server program runs it.
constexpr const char* kWriteLock = "SELECT pg_advisory_xact_lock(2140211)";

// Maps PostgreSQL's SQLSTATE codes. Busy gathers serialization failures, deadlocks and lock
// timeouts; Stopped is a cancelled query, which includes one that hits statement_timeout; Refused
// is a missing right or a write in a read-only transaction. The message is searched as well
// because several commands in one prepared statement are reported as an ordinary syntax error.
DbErrorKind KindOf(std::string_view state, std::string_view message) {
  if (state == "23505") return DbErrorKind::Duplicate;
  if (state == "23502") return DbErrorKind::NotNull;
  if (state == "40001" || state == "40P01" || state == "55P03") return DbErrorKind::Busy;
  if (state == "57014") return DbErrorKind::Stopped;
  if (state == "42501" || state == "25006") return DbErrorKind::Refused;
  if (message.find("cannot insert multiple commands") != std::string_view::npos)
    return DbErrorKind::Refused;
  return DbErrorKind::Other;
}

std::string ErrorText(const PGresult* result, PGconn* conn) {
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  // A lost connection or lack of memory can leave no result, or one without a primary message; the
  // connection's own text, which ends in a newline, is used then.
  std::string text = primary ? primary : PQerrorMessage(conn);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Raises the error a failed result carries; a refusal says so as SQLite's guard does.
[[noreturn]] void Raise(const PGresult* result, PGconn* conn) {
  // Errors raised by libpq itself carry no SQLSTATE; they are classed by their message alone and
  // normally end as Other.
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string message = ErrorText(result, conn);
  DbErrorKind kind = KindOf(state ? state : "", message);
  if (kind == DbErrorKind::Refused) message = "The statement was refused: " + message;
  throw DbError(kind, message);
}

Result Check(PGresult* raw, PGconn* conn) {
  // Ownership is taken before the status is looked at, so the result is also cleared when Raise
  // throws. A null result is fine here: libpq reports it as a fatal error.
  Result result(raw);
  ExecStatusType status = PQresultStatus(raw);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Raise(raw, conn);
  return result;
}

// The server writes parameters as ?1 ... ?n; PostgreSQL numbers them $1 ... $n. Quoted texts,
// quoted names and comments are copied as they are.
std::string NumberedParameters(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  // Example: "A = ?12 AND B = '?1'" becomes "A = $12 AND B = '?1'". Only the question mark is
  // replaced; the digits follow as ordinary characters.
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      // A doubled quote needs no special case: 'it''s' is copied as two adjacent texts. A quote
      // that is never closed takes the rest of the statement with it.
      size_t end = sql.find(c, i + 1);
      end = end == std::string_view::npos ? sql.size() : end + 1;
      out.append(sql.substr(i, end - i));
      // The loop adds one, so this continues at the first character after the copied part.
      i = end - 1;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      size_t end = sql.find('\n', i);
      end = end == std::string_view::npos ? sql.size() : end;
      out.append(sql.substr(i, end - i));
      i = end - 1;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      end = end == std::string_view::npos ? sql.size() : end + 2;
      out.append(sql.substr(i, end - i));
      i = end - 1;
    } else if (c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
      out += '$';
    } else {
      out += c;
    }
  }
  return out;
}

// A text from outside input may not name the system catalogs or settings at all: the role it
// runs under can read only the guard's tables, and these are readable by every role.
bool NamesSystemObjects(std::string_view sql) {
  std::string lower;
  bool quoted = false;
  for (char c : sql) {
    // Text inside single quotes is left out of the search, so SELECT 'pg_x' passes; names in
    // double quotes stay in it, as they can name a table.
    if (c == '\'') quoted = !quoted;
    if (!quoted) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  for (const char* word :
       {"pg_", "information_schema", "current_setting", "set_config", "lo_", "dblink", "copy"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

// The position of the first text that is not a blank, a comment or (with semicolons set) a
// statement separator; the size when there is none.
size_t SkipBlanks(std::string_view sql, size_t i, bool semicolons) {
  while (i < sql.size()) {
    if (sql.compare(i, 2, "--") == 0) {
      i = std::min(sql.find('\n', i), sql.size());
    } else if (sql.compare(i, 2, "/*") == 0) {
      size_t end = sql.find("*/", i + 2);
      // An unclosed comment counts as text: its position is returned, so callers do not take the
      // statement for empty.
      if (end == std::string_view::npos) return i;
      i = end + 2;
    } else if (std::isspace(static_cast<unsigned char>(sql[i])) || (semicolons && sql[i] == ';')) {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

// True when a statement separator stands outside brackets, quotes and comments with more
// text after it: a second statement (inside brackets it is a plain syntax error).
bool SecondStatement(std::string_view sql) {
  int depth = 0;
  // Example: "SELECT 1; -- done" is one statement, since only blanks and a comment follow the
  // semicolon; "SELECT 1; SELECT 2" gives true.
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      size_t end = sql.find(c, i + 1);
      if (end == std::string_view::npos) return false;
      i = end;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      // Without a newline, find gives npos; the minimum keeps i at the size, so that the loop ends
      // instead of wrapping round to 0.
      i = std::min(sql.find('\n', i), sql.size());
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 1;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ';' && depth <= 0 && SkipBlanks(sql, i, true) < sql.size()) {
      return true;
    }
  }
  return false;
}

// A query starts with SELECT, WITH, VALUES or TABLE (after brackets, blanks and comments).
bool IsQuery(std::string_view sql) {
  // Opening brackets are stepped over so that "(SELECT 1) UNION (SELECT 2)" counts as a query. A
  // WITH may still contain a DELETE; that is left to the read-only transaction and the role in
  // Guarded.
  size_t i = SkipBlanks(sql, 0, false);
  while (i < sql.size() && sql[i] == '(') i = SkipBlanks(sql, i + 1, false);
  size_t end = i;
  while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
  std::string_view word = sql.substr(i, end - i);
  for (const char* query : {"SELECT", "WITH", "VALUES", "TABLE"})
    if (core::SameText(word, query)) return true;
  return false;
}

// RPAD counting CP936 bytes, as the clients count field sizes; found before the built-in one
// because the connection's search path puts the database's own functions first.
constexpr const char* kRpadFunction = R"(
CREATE FUNCTION public.rpad(value text, size integer, pad text DEFAULT ' ') RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $body$
DECLARE
  result text := '';
  used integer := 0;
  piece integer;
  c text;
BEGIN
  IF value IS NULL THEN RETURN NULL; END IF;
  IF size < 0 OR size > 65536 THEN size := 0; END IF;
  FOREACH c IN ARRAY regexp_split_to_array(value, '') LOOP
    piece := octet_length(convert_to(c, 'GBK'));
    EXIT WHEN used + piece > size;
    result := result || c;
    used := used + piece;
  END LOOP;
  IF pad IS NULL OR pad = '' THEN RETURN result; END IF;
  LOOP
    FOREACH c IN ARRAY regexp_split_to_array(pad, '') LOOP
      piece := octet_length(convert_to(c, 'GBK'));
      IF used + piece > size THEN RETURN result; END IF;
      result := result || c;
      used := used + piece;
    END LOOP;
  END LOOP;
END
$body$)";

// Drops trailing zeros for messages: 1500 ms gives "1.5" and 2000 ms gives "2".
std::string Seconds(std::chrono::milliseconds span) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(span.count()) / 1000.0);
  return text;
}

// Limits for guarded statements; the program's own statements do not look at them. A timeLimit of
// 0 means none. The cancel flag belongs to the caller and must outlive its use here.
struct Limits {
  std::chrono::milliseconds timeLimit{0};
  const std::atomic<bool>* cancel = nullptr;
};

class PostgresDatabase;

class PostgresStatement : public Statement {
 public:
  PostgresStatement(PostgresDatabase& db, std::string name, int params, std::string role)
      : db_(db),
        name_(std::move(name)),
        values_(static_cast<size_t>(params)),
        role_(std::move(role)) {}
  ~PostgresStatement() override;

  // Besides the values this clears the time already used, so the next run has the full time limit
  // again. Reset alone keeps spent_, and repeated runs then share one limit.
  void ClearBindings() override {
    spent_ = {};
    Reset();
    for (auto& v : values_) v.reset();
  }

  void BindAt(int index, const core::Variant& value) override {
    // Positions start at 1, as in ?1. A position the statement does not have is ignored without an
    // error.
    if (index < 1 || index > static_cast<int>(values_.size())) return;
    // A result already fetched belongs to the old values; dropping it makes the next Step run the
    // statement again.
    Reset();
    auto& slot = values_[static_cast<size_t>(index - 1)];
    switch (value.Type()) {
      case core::VarType::Empty:
      case core::VarType::Null: slot.reset(); break;
      case core::VarType::Smallint:
      case core::VarType::Integer:
      case core::VarType::Int64:
      case core::VarType::Boolean: slot = std::to_string(value.AsInt64()); break;
      case core::VarType::Double:
      case core::VarType::Currency:
      case core::VarType::Date: {
        char text[40];
        // Seventeen significant digits are enough to read back the same double: 0.1 is sent as
        // 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", value.AsDouble());
        slot = text;
        break;
      }
      case core::VarType::String: slot = value.StringRef(); break;
      default:
        throw DbError(DbErrorKind::Other, std::string("A value of type ") +
                                              core::VarTypeName(value.Type()) +
                                              " cannot be stored");
    }
  }

  bool Next(Row& row) override {
    if (!Step()) return false;
    int columns = PQnfields(result_.get());
    row.resize(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) Column(c, row[static_cast<size_t>(c)]);
    return true;
  }

  bool Step() override;

  // Reads from the current row, so it is valid only after Step has returned true. Values arrive as
  // text and are converted by their column type; types not listed are passed on as strings.
  void Column(int c, core::Variant& out) const override {
    const PGresult* r = result_.get();
    if (PQgetisnull(r, row_, c)) {
      out = core::Variant::Null();
      return;
    }
    const char* text = PQgetvalue(r, row_, c);
    switch (PQftype(r, c)) {
      case kInt2:
      case kInt4:
      case kInt8: out = core::Variant(static_cast<int64_t>(std::strtoll(text, nullptr, 10))); break;
      case kBool: out = core::Variant(static_cast<int64_t>(text[0] == 't' ? 1 : 0)); break;
      case kNumeric:
        // PostgreSQL gives NUMERIC for sums of bigint values, so whole numbers are turned back
        // into integers: "12" becomes the integer 12, while "12.50" goes on to the floating-point
        // case. The N catches "NaN".
        if (std::string_view(text).find_first_of(".eEN") == std::string_view::npos) {
          out = core::Variant(static_cast<int64_t>(std::strtoll(text, nullptr, 10)));
          break;
        }
        [[fallthrough]];
      case kFloat4:
      case kFloat8: out = core::Variant(std::strtod(text, nullptr)); break;
      default: out = core::Variant(std::string(text, static_cast<size_t>(PQgetlength(r, row_, c))));
    }
  }

  int ColumnCount() const override;
  const std::string& Name() const { return name_; }
  int ParamCount() const { return static_cast<int>(values_.size()); }
  std::string ColumnName(int index) const override;
  void Reset() override {
    result_.reset();
    // Step increments before it reads, so -1 makes the first row number 0.
    row_ = -1;
  }

 private:
  void Run();

  PostgresDatabase& db_;
  std::string name_;
  // Parameter values in text form; an empty optional is sent as SQL NULL.
  std::vector<std::optional<std::string>> values_;
  std::string role_;  // the role a statement from outside input runs under; empty when trusted
  Result result_;
  int row_ = -1;
  std::chrono::milliseconds spent_{0};
};

class PostgresDatabase : public Database {
 public:
  PostgresDatabase(const PostgresSettings& settings, const std::string& database) {
    std::string dbname = settings.database.empty() ? core::LowerCase(database) : settings.database;
    // When serves is set, the connection answers for that one database name, whatever database it
    // really opens. The check comes before connecting.
    if (!settings.serves.empty() && !core::SameText(settings.serves, database))
      throw DbError(DbErrorKind::Other, "No company database " + database + " on this server");
    std::vector<const char*> keys, values;
    auto add = [&](const char* key, const std::string& value) {
      // Empty settings are left out so that libpq applies its own defaults and environment
      // variables. The pointers go into the caller's strings, which live until the connect call
      // returns.
      if (value.empty()) return;
      keys.push_back(key);
      values.push_back(value.c_str());
    };
    add("host", settings.host);
    add("port", settings.port);
    add("dbname", dbname);
    add("user", settings.user);
    add("password", settings.password);
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string message = conn_ ? ErrorText(nullptr, conn_) : "out of memory";
      // The destructor does not run when a constructor throws, so the connection is closed here,
      // after its message has been copied. PQfinish accepts null.
      PQfinish(conn_);
      conn_ = nullptr;
      throw DbError(DbErrorKind::Other, "Cannot open database " + dbname + ": " + message);
    }
    // libpq would otherwise print server notices to standard error.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    // A lock wait of more than 30 seconds fails with 55P03, which KindOf reports as Busy.
    Run("SET lock_timeout = 30000");
    // pg_catalog is named explicitly because PostgreSQL would otherwise search it before public
    // and find the built-in rpad first.
    Run("SET search_path = public, pg_catalog");
  }
  ~PostgresDatabase() override {
    // Cached statements send DEALLOCATE when they are destroyed, so they must go while the
    // connection is still open.
    cache_.clear();
    PQfinish(conn_);
  }

  int SqlType() const override { return 1; }
  // Unlike "=", this operator treats two NULLs as equal and never yields NULL.
  const char* SameValueOperator() const override { return "IS NOT DISTINCT FROM"; }
  bool NullsSortLow() const override { return false; }

  void ExecuteScript(std::string_view sql) override { Run(std::string(sql)); }

  std::unique_ptr<Statement> Prepare(std::string_view sql) override {
    return PrepareAs(NumberedParameters(sql), "");
  }

  Statement& Cached(const std::string& sql) override {
    auto& slot = cache_[sql];
    // If preparing throws, the slot stays empty and the next call tries again. Users of the same
    // text share one statement, so running it again while its rows are being read discards those
    // rows.
    if (!slot) slot = Prepare(sql);
    return *slot;
  }

  std::unique_ptr<Statement> PrepareGuarded(std::string_view sql, const ReadGuard& guard) override {
    if (SkipBlanks(sql, 0, true) == sql.size())
      throw DbError(DbErrorKind::Refused, "The statement was refused: it is empty");
    if (!IsQuery(sql))
      throw DbError(DbErrorKind::Refused, "The statement was refused: it is not a query");
    if (SecondStatement(sql))
      throw DbError(DbErrorKind::Refused,
                    "The statement was refused: only one statement may be given");
    if (NamesSystemObjects(sql))
      throw DbError(DbErrorKind::Refused,
                    "The statement was refused: it names a system table or function");
    std::string role = ReaderRole(guard);
    std::unique_ptr<Statement> stmt;
    // Planning the statement under its role checks every right it needs without running it.
    RefusingUnknownNames([&] {
      Guarded(role, 0, [&] {
        stmt = PrepareAs(NumberedParameters(sql), role);
        auto& prepared = static_cast<PostgresStatement&>(*stmt);
        std::string explain = "EXPLAIN EXECUTE " + prepared.Name();
        int count = prepared.ParamCount();
        // With two parameters statement s7 gives "EXPLAIN EXECUTE s7(NULL, NULL)". Without
        // parameters the brackets are left out, since empty ones are a syntax error.
        for (int i = 0; i < count; ++i) explain += (i ? ", NULL" : "(NULL");
        if (count) explain += ")";
        Check(PQexec(conn_, explain.c_str()), conn_);
      });
    });
    return stmt;
  }

  int64_t Execute(std::string_view sql, const std::vector<core::Variant>& params) override {
    Statement& stmt = Cached(std::string(sql));
    stmt.Bind(params);
    Row ignored;
    // Next returns false after the last row and resets the statement, which leaves the cached one
    // ready for its next use. For a query the returned count is the number of rows.
    while (stmt.Next(ignored)) {
    }
    return changed_;
  }

  int64_t ChangedRows() const override { return changed_; }

  void Begin() override {
    Run("BEGIN");
    // From here until Commit or Rollback, Contained puts each of the program's statements into a
    // savepoint.
    writing_ = true;
    // The lock is released by PostgreSQL when the transaction ends, so nothing here has to unlock
    // it.
    Run(kWriteLock);
  }
  void Commit() override {
    writing_ = false;
    Run("COMMIT");
  }
  void Rollback() override {
    writing_ = false;
    // A transaction that ended in an error still counts as open, so it is rolled back too; when
    // none is open, nothing is sent.
    if (InTransaction()) Run("ROLLBACK");
  }

  // A failed statement of a save leaves the save's earlier work in place (the save reports
  // the row and goes on), as on SQLite: inside a write transaction each statement runs in a
  // savepoint of its own.
  void Contained(const std::function<void()>& body) {
    if (writing_)
      Isolated(body);
    else
      body();
  }
  bool InTransaction() const override { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }
  // Every query until the end of the transaction sees the same snapshot. writing_ stays false, so
  // statements get no savepoints.
  void BeginRead() override { Run("BEGIN ISOLATION LEVEL REPEATABLE READ"); }

  bool TableExists(std::string_view table) override {
    return !QueryValue(*this,
                       "SELECT 1 FROM information_schema.tables WHERE table_schema = "
                       "current_schema() AND LOWER(table_name) = LOWER(?1)",
                       {core::Variant(table)})
                .IsEmpty();
  }

  void SetStatementLimits(int timeLimitMs, const std::atomic<bool>* cancel) override {
    // Negative limits become 0, which means no limit.
    limits_.timeLimit = std::chrono::milliseconds(std::max(0, timeLimitMs));
    limits_.cancel = cancel;
  }

  // A text from outside input that names a table or function it cannot use is refused, the
  // same whether or not the name exists.
  static void RefusingUnknownNames(const std::function<void()>& body) {
    try {
      body();
    } catch (const DbError& e) {
      std::string message = e.Message();
      // An unknown table or function arrives as Other and is reported as Refused, the same kind as
      // a missing right; other errors pass through unchanged.
      if (e.Kind() == DbErrorKind::Other && (message.find("does not exist") != std::string::npos))
        throw DbError(DbErrorKind::Refused, "The statement was refused: " + message);
      throw;
    }
  }

  // Runs body with the rights of role only, in a read-only transaction of its own or a
  // savepoint of the open one, with at most timeLimitMs (0: none); nothing it does stays.
  void Guarded(const std::string& role, int64_t timeLimitMs, const std::function<void()>& body) {
    bool nested = InTransaction();
    // Rolling back to the savepoint also undoes the SET LOCAL commands, so the outer transaction
    // gets its role, write access and timeout back.
    Run(nested ? "SAVEPOINT orm_guard" : "BEGIN READ ONLY");
    try {
      Run("SET LOCAL ROLE " + role);
      Run("SET LOCAL transaction_read_only = on");
      if (timeLimitMs > 0) Run("SET LOCAL statement_timeout = " + std::to_string(timeLimitMs));
      body();
    } catch (...) {
      // After an error PostgreSQL accepts nothing but a rollback, so the cleanup runs before the
      // error is passed on.
      EndGuarded(nested);
      throw;
    }
    EndGuarded(nested);
  }

  void Run(const std::string& sql) {
    Result r = Check(PQexec(conn_, sql.c_str()), conn_);
    CountChanges(r.get());
  }

  void CountChanges(const PGresult* r) {
    const char* tuples = PQcmdTuples(const_cast<PGresult*>(r));
    // Commands such as SAVEPOINT or SET give an empty count and leave changed_ alone, so the
    // savepoint handling around a statement does not disturb its number.
    if (tuples && *tuples) changed_ = std::strtoll(tuples, nullptr, 10);
  }

  PGconn* Connection() const { return conn_; }
  const Limits& StatementLimits() const { return limits_; }

 private:
  void EndGuarded(bool nested) {
    if (nested) {
      Run("ROLLBACK TO SAVEPOINT orm_guard");
      Run("RELEASE SAVEPOINT orm_guard");
    } else {
      Run("ROLLBACK");
    }
  }

  std::unique_ptr<Statement> PrepareAs(const std::string& sql, const std::string& role) {
    // The counter only rises, so names s1, s2 and so on are not reused on this connection, even
    // after a statement is destroyed.
    std::string name = std::to_string(++statements_);
    name.insert(name.begin(), 's');
    Check(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr), conn_);
    Result described = Check(PQdescribePrepared(conn_, name.c_str()), conn_);
    return std::make_unique<PostgresStatement>(*this, name, PQnparams(described.get()), role);
  }

  // A role that may read the guard's tables and nothing else, made once per set of tables.
  std::string ReaderRole(const ReadGuard& guard) {
    std::string tables;
    for (const std::string& t : guard.tables) tables += (tables.empty() ? "" : ",") + t;
    auto found = roles_.find(tables);
    // A set of tables seen before returns at once, without looking at the role's rights again.
    if (found != roles_.end()) return found->second;
    // The role name is derived from the upper-case table list, so the same list in another letter
    // case leads to the same role.
    std::string role =
        "orm_reader_" +
        std::to_string(std::hash<std::string>{}(core::UpperCase(tables)) % 1000000007);
    // Only what is missing is written, so that servers starting at once rarely meet; when
    // they do, the loser finds the winner's work on its next try.
    std::string setup = "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '" +
                        role + "') THEN CREATE ROLE " + role +
                        " NOLOGIN NOINHERIT; END IF; IF NOT pg_has_role(current_user, '" + role +
                        "', 'MEMBER') THEN GRANT " + role +
                        " TO current_user; END IF; IF NOT has_schema_privilege('" + role +
                        "', 'public', 'USAGE') THEN GRANT USAGE ON SCHEMA public TO " + role +
                        "; END IF;";
    // Missing tables are skipped because asking for rights on one would fail the whole block.
    for (const std::string& t : guard.tables)
      if (TableExists(t))
        setup += " IF NOT has_table_privilege('" + role + "', '" + t +
                 "', 'SELECT') THEN GRANT SELECT ON " + t + " TO " + role + "; END IF;";
    setup += " END$$";
    for (int attempt = 1;; ++attempt) {
      try {
        Isolated([&] { Run(setup); });
        break;
      } catch (const DbError&) {
        // Waits 20, 40, 60 and 80 ms between the tries; the fifth failure is passed on.
        if (attempt == 5) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
      }
    }
    roles_[tables] = role;
    return role;
  }

  // Runs body so that its failure leaves an open transaction usable.
  void Isolated(const std::function<void()>& body) {
    // Outside a transaction a failed command leaves nothing open that needs repair, so no
    // savepoint is made.
    if (!InTransaction()) return body();
    Run("SAVEPOINT orm_isolated");
    try {
      body();
    } catch (...) {
      Run("ROLLBACK TO SAVEPOINT orm_isolated");
      throw;
    }
    Run("RELEASE SAVEPOINT orm_isolated");
  }

  PGconn* conn_ = nullptr;
  bool writing_ = false;
  int64_t changed_ = 0;
  int statements_ = 0;
  Limits limits_;
  std::map<std::string, std::unique_ptr<Statement>> cache_;
  std::map<std::string, std::string> roles_;
};

// The result of DEALLOCATE is cleared without a check, since a destructor must not throw.
PostgresStatement::~PostgresStatement() {
  std::string sql = "DEALLOCATE " + name_;
  PQclear(PQexec(db_.Connection(), sql.c_str()));
}

int PostgresStatement::ColumnCount() const {
  // Before the first Step the columns are asked from the server, so the count is known without
  // running the statement.
  if (result_) return PQnfields(result_.get());
  Result described(PQdescribePrepared(db_.Connection(), name_.c_str()));
  return described ? PQnfields(described.get()) : 0;
}

// Unquoted names come back folded to lower case; the server's names are upper case.
std::string PostgresStatement::ColumnName(int index) const {
  Result described;
  const PGresult* r = result_.get();
  if (!r) {
    described.reset(PQdescribePrepared(db_.Connection(), name_.c_str()));
    r = described.get();
  }
  const char* name = r ? PQfname(r, index) : nullptr;
  return name ? core::UpperCase(name) : "";
}

void PostgresStatement::Run() {
  std::vector<const char*> params;
  // The pointers go into values_, which stays unchanged during the call.
  for (const auto& v : values_) params.push_back(v ? v->c_str() : nullptr);
  PGconn* conn = db_.Connection();
  auto execute = [&] {
    result_ = Check(PQexecPrepared(conn, name_.c_str(), static_cast<int>(params.size()),
                                   params.data(), nullptr, nullptr, 0),
                    conn);
  };
  if (role_.empty()) {
    db_.Contained(execute);
    // Counted after Contained returns, from the statement's own result and not from the savepoint
    // commands.
    db_.CountChanges(result_.get());
    return;
  }
  const Limits& limits = db_.StatementLimits();
  // The flag is read once, before the run starts.
  bool stopping = limits.cancel && limits.cancel->load();
  if (stopping)
    throw DbError(DbErrorKind::Stopped, "The statement was stopped: the server is stopping");
  std::chrono::milliseconds left{0};
  if (limits.timeLimit.count() > 0) {
    // With a limit of 2000 ms and 1500 ms used, 500 ms are left. The value may not be 0, because
    // Guarded takes that as no limit.
    left = std::max(std::chrono::milliseconds(1), limits.timeLimit - spent_);
    if (spent_ >= limits.timeLimit)
      throw DbError(DbErrorKind::Stopped,
                    "The statement was stopped: it ran longer than its time limit of " +
                        Seconds(limits.timeLimit) + " s");
  }
  Clock::time_point started = Clock::now();
  try {
    // The rows are held by the client, so they stay readable after Guarded has rolled back.
    db_.Guarded(role_, left.count(), execute);
  } catch (const DbError& e) {
    // The rollback itself can fail after the rows have arrived; without this reset the next Step
    // would hand them out as a good result.
    result_.reset();
    if (e.Kind() != DbErrorKind::Stopped) throw;
    throw DbError(DbErrorKind::Stopped,
                  "The statement was stopped: it ran longer than its time limit of " +
                      Seconds(limits.timeLimit) + " s");
  }
  // Adds up the time over repeated runs with the same bindings.
  spent_ += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
}

bool PostgresStatement::Step() {
  if (!result_) Run();
  if (++row_ < PQntuples(result_.get())) return true;
  // Past the last row the result is dropped, so a further Step would run the statement again from
  // the start.
  Reset();
  return false;
}

}  // namespace

std::unique_ptr<Database> OpenPostgresDatabase(const PostgresSettings& settings,
                                               const std::string& database) {
  return std::make_unique<PostgresDatabase>(settings, database);
}

void ResetCompanyDatabase(Database& db) {
  // This removes all tables and functions in public. Both commands go in one call, which
  // PostgreSQL runs as a single transaction when none is open, so a failure keeps the old schema.
  db.ExecuteScript("DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public");
  // The drop has removed this function too, so it is made again. With a size of 5, two Chinese
  // characters take 4 bytes and get one space.
  db.ExecuteScript(kRpadFunction);
}

}  // namespace appserver
