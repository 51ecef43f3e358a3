/*
 * Answers the calls of clients against one database. Counter picks a server function by name, and
 * each function unpacks its arguments from a variant array by position and replies with a plain
 * value or nested arrays. Stored queries go through Definition, which prepares a statement once
 * and keeps it in definitions_, so every user has to bind it, read it and reset it. New numbers
 * come from ReserveNumber, which is called inside the caller's transaction after PrepareCounters
 * has run in its own. Table and column names are checked against the schema before they are joined
 * into SQL; values are bound as parameters.
 */
#include "services/appserver/ServerFunctions.h"

#include <cmath>
#include <map>
#include <span>

#include "platform/core/DateTime.h"
#include "platform/text/CodePage.h"
#include "services/appserver/ClientSql.h"
#include "services/appserver/ProviderDef.h"
#include "services/appserver/Schema.h"

namespace appserver {

namespace {

// LookupRows counts only the rows that match the search text, so rows it passes over do not use up
// this limit.
constexpr size_t kLookupRowLimit = 1000;
// Shared by SimpleSql and QueryData; rows beyond it are not read.
constexpr size_t kSimpleSqlRowLimit = 100000;
// Applies in both directions and bounds the day-by-day walk in Calendar as well as the calendar
// rows it reads.
constexpr int kCalendarDayLimit = 3660;
// Between the parts of a counter's key: a character no key value holds.
constexpr char kCounterKeySeparator = '\x1f';

// Tables a definition of ours may read, and tables a client's own SQL may read (the
// server's tables of users, rights and settings are not among them).
const ReadGuard& DefinitionTables() {
  // Takes in the whole schema, the server's own tables included, because the statements it guards
  // come from KeltQD and not from the caller.
  static const ReadGuard guard = [] {
    ReadGuard g;
    for (const TableDef& t : SchemaTables()) g.tables.insert(t.name);
    return g;
  }();
  return guard;
}

// The one list of tables that clients may reach by name, in their own SQL or as a name they
// give a server function.
const ReadGuard& ClientTables() {
  // The name prefix alone decides: a table added to the schema under any other prefix is open to
  // clients at once.
  static const ReadGuard guard = [] {
    ReadGuard g;
    for (const TableDef& t : SchemaTables())
      if (!core::StartsText("Kelt", t.name)) g.tables.insert(t.name);
    return g;
  }();
  return guard;
}

// The arguments of a server function: the elements of a list, none for anything else.
std::vector<core::Variant> Elements(const core::Variant& v) {
  // Gives an empty list for a single value and for an array of more than one dimension, so callers
  // need only look at the count.
  if (!v.IsArray() || v.DimCount() != 1) return {};
  std::span<const core::Variant> items = v.Elements();
  return {items.begin(), items.end()};
}

// A missing argument and a nested array both read as blank text, which lets clients leave out
// trailing arguments.
std::string Text(const std::vector<core::Variant>& values, size_t index) {
  return index < values.size() && !values[index].IsArray() ? core::VarToStr(values[index]) : "";
}

// Turns a database NULL into blank text, so that clients do not have to handle nulls in result
// rows.
core::Variant RowValue(const core::Variant& v) { return v.IsNull() ? core::Variant("") : v; }

core::Variant ToArray(const Row& row) {
  std::vector<core::Variant> values;
  for (const core::Variant& v : row) values.push_back(RowValue(v));
  return core::VarArrayOf(values);
}

// Cuts an entry at its first inner blank: " TA002 DESC" gives "TA002". A blank entry gives blank
// text, which QueryMaxSeq skips.
std::string FieldName(const std::string& entry) {
  std::string name = core::Trim(entry);
  size_t blank = name.find(' ');
  return blank == std::string::npos ? name : name.substr(0, blank);
}

// 7 at width 4 gives "0007", but 12345 at width 4 stays "12345". A number that is too long is not
// cut, and QueryMaxSeq relies on that to notice a full number range.
std::string ZeroFilled(int64_t number, size_t width) {
  std::string digits = std::to_string(number);
  return digits.size() >= width ? digits : std::string(width - digits.size(), '0') + digits;
}

// Wants exactly eight characters: four for the year, two for the month, two for the day. The date
// is to be used only when the result is true.
bool ParseDate(const std::string& text, core::TDateTime& date) {
  if (text.size() != 8) return false;
  int32_t y, m, d;
  if (!core::TryStrToInt(text.substr(0, 4), y) || !core::TryStrToInt(text.substr(4, 2), m) ||
      !core::TryStrToInt(text.substr(6, 2), d))
    return false;
  return core::TryEncodeDate(y, m, d, date);
}

// Fixed width with the year first, so comparing two such texts compares the dates. The range
// condition in Calendar depends on it.
std::string DateText(core::TDateTime date) { return core::FormatDateTime("yyyymmdd", date); }

// Works in a single pass, so the ampersands it writes are not escaped again. Bytes of multi-byte
// characters match none of the cases and pass through unchanged.
std::string XmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Only the value is escaped; the name must be a fixed tag name.
std::string Element(const std::string& name, const std::string& value) {
  return "<" + name + ">" + XmlEscaped(value) + "</" + name + ">";
}

// The status columns of the head tables that have a status: the status letter, the confirm
// date (or none) and the status letter of the lines (or none).
struct StatusColumns {
  // StatusTxn skips the confirm date or the lines where the pointer is null.
  const char* status;
  const char* confirmDate;
  const char* lineStatus;
};

const StatusColumns* StatusColumnsOf(const std::string& table) {
  static const std::map<std::string, StatusColumns, NoCaseLess> columns = {
      {"MRPTA", {"TA010", nullptr, nullptr}}, {"REQTA", {"TA006", "TA007", "TB006"}}};
  // The result points into the static map and stays valid. Null means that the table has no
  // status, and StatusTxn then refuses the call.
  auto it = columns.find(table);
  return it == columns.end() ? nullptr : &it->second;
}

// "col1 = ?first AND col2 = ?first+1 ..." over the given columns.
std::string KeyWhere(const std::vector<std::string>& columns, size_t first) {
  // The columns TA001 and TA002 with first = 1 give "TA001 = ?1 AND TA002 = ?2". The names enter
  // the SQL as they are, so they must not come from a client.
  std::string where;
  for (size_t i = 0; i < columns.size(); ++i)
    where += (i ? " AND " : "") + columns[i] + " = ?" + std::to_string(first + i);
  return where;
}

// The first element tells the outcome: 1 with severity, code and parameters here, 0 with the last
// key value when StatusTxn succeeds.
core::Variant Refused(const char* code) {
  return core::VarArrayOf({1, core::VarArrayOf({"E", code, core::VarArrayOf({""})})});
}

// An absent entry reads as blank text; for a table name that ends in a failed schema lookup, which
// StatusTxn handles.
std::string ServerData(const ProgramDef& program, const char* name) {
  for (const auto& [key, value] : program.serverData)
    if (key == name) return value;
  return "";
}

}  // namespace

// Makes every key a text, so the number 12 is bound as "12". A single value counts as a list of
// one, and an array of several dimensions gives no keys.
std::vector<core::Variant> KeyValues(const core::Variant& keys) {
  std::vector<core::Variant> values;
  if (keys.IsArray()) {
    for (const core::Variant& k : Elements(keys))
      values.push_back(core::Variant(core::VarToStr(k)));
  } else {
    values.push_back(core::Variant(core::VarToStr(keys)));
  }
  return values;
}

ServerFunctions::ServerFunctions(Database& db, SessionContext context)
    : db_(db), context_(std::move(context)) {}
ServerFunctions::~ServerFunctions() = default;

std::string ServerFunctions::Message(const std::string& severity, const std::string& code) {
  core::Variant text =
      QueryValue(db_, "SELECT MM003 FROM KeltMM WHERE MM001 = ?1 AND MM002 = ?2", {severity, code});
  // Covers a missing row as well as a NULL text. The fallback carries severity and code, so the
  // user can still report which message was meant.
  if (text.IsEmptyOrNull()) return "未定义的消息 " + severity + "/" + code;
  return text.AsString();
}

core::Variant ServerFunctions::Phrases(const std::string& user) {
  std::vector<core::Variant> phrases;
  // MP002 is an integer column, so phrase 2 comes before phrase 10.
  for (const Row& r :
       QueryRows(db_, "SELECT MP003 FROM KeltMP WHERE MP001 = ?1 ORDER BY MP002", {user}))
    phrases.push_back(RowValue(r[0]));
  return core::VarArrayOf(phrases);
}

core::Variant ServerFunctions::SystemValues(const std::string& company) {
  std::vector<Row> rows =
      QueryRows(db_, "SELECT MS002, MS003 FROM KeltMS WHERE MS001 = ?1 ORDER BY MS002", {company});
  // The pairs are lower and upper bounds: three rows give 0..2, and no rows give 0..-1, an empty
  // second dimension. Names stand under first index 0, their values under 1.
  core::Variant values = core::VarArrayCreate({0, 1, 0, static_cast<int>(rows.size()) - 1});
  for (size_t i = 0; i < rows.size(); ++i) {
    values.At(0, static_cast<int>(i)) = RowValue(rows[i][0]);
    values.At(1, static_cast<int>(i)) = RowValue(rows[i][1]);
  }
  return values;
}

// Returns the statement for a table, a kind and a purpose ('C' check, 'Q' query, 'L' lookup), or
// null when none is defined. The cache keeps ownership, so callers must not free the statement.
// Once cached, a definition is not read again by this object, even if its row in KeltQD changes.
Statement* ServerFunctions::Definition(const std::string& table, const std::string& kind,
                                       char purpose, std::string* captions) {
  // The separators keep different parts from running together: "AB" with "C" and "A" with "BC" get
  // different entries.
  std::string cacheKey = core::UpperCase(table) + "\x1f" + kind + "\x1f" + purpose;
  auto it = definitions_.find(cacheKey);
  if (it == definitions_.end()) {
    std::vector<Row> rows =
        QueryRows(db_,
                  "SELECT QD004, QD005 FROM KeltQD WHERE UPPER(QD001) = UPPER(?1) "
                  "AND QD002 = ?2 AND QD003 = ?3",
                  {table, kind, std::string(1, purpose)});
    // A miss is not cached, so a definition added later is found by the next call.
    if (rows.empty()) return nullptr;
    CachedDefinition d{db_.PrepareGuarded(core::VarToStr(rows[0][0]), DefinitionTables()),
                       core::VarToStr(rows[0][1])};
    it = definitions_.emplace(cacheKey, std::move(d)).first;
  }
  if (captions) *captions = it->second.captions;
  return it->second.statement.get();
}

// Runs a cached statement for one set of keys and collects at most limit rows. The limit is tested
// before Next, so no row is fetched only to be dropped.
std::vector<Row> ServerFunctions::RunDefinition(Statement& stmt, const core::Variant& keys,
                                                size_t limit) {
  stmt.Bind(KeyValues(keys));
  std::vector<Row> rows;
  Row row;
  while (rows.size() < limit && stmt.Next(row)) rows.push_back(row);
  // Reading may stop at the limit with rows still waiting. The statement is shared through the
  // cache and has to be reset before it is bound again.
  stmt.Reset();
  return rows;
}

bool ServerFunctions::CheckValue(const std::string& table, const std::string& kind,
                                 const core::Variant& keys, core::Variant& row) {
  Statement* stmt = Definition(table, kind, 'C');
  if (!stmt) return false;
  // One row is enough to prove that the value exists. The caller's row is set only when the result
  // is true.
  std::vector<Row> rows = RunDefinition(*stmt, keys, 1);
  if (rows.empty()) return false;
  row = ToArray(rows[0]);
  return true;
}

bool ServerFunctions::QueryData(const std::string& table, const std::string& kind,
                                const core::Variant& keys, core::Variant& rows) {
  Statement* stmt = Definition(table, kind, 'Q');
  // Without a query of its own, the check definition serves, now with all its rows instead of the
  // first.
  if (!stmt) stmt = Definition(table, kind, 'C');
  if (!stmt) return false;
  std::vector<core::Variant> list;
  for (const Row& r : RunDefinition(*stmt, keys, kSimpleSqlRowLimit)) list.push_back(ToArray(r));
  // No rows and no definition look the same to the caller: false, with its variant left as it was.
  if (list.empty()) return false;
  rows = core::VarArrayOf(list);
  return true;
}

bool ServerFunctions::QueryMaxSeq(const std::string& table, const std::string& keyFields,
                                  const core::Variant& keys, const std::string& dateText,
                                  core::Variant& number) {
  // Table and field names come from the client: only tables clients may reach, and only
  // their fields, are used.
  const TableDef* def = ClientTables().tables.count(table) ? FindSchemaTable(table) : nullptr;
  // The field list ends with the field to be numbered, and those before it choose the group. For
  // "TA001,TA002" in REQTA with key "3101" and prefix "2403", seven digits of TA002's 11 remain.
  // If the largest stored number is "24030000012" and the counter is not ahead of it, the result
  // is "24030000013".
  if (!def) return false;
  std::vector<std::string> fields;
  for (const std::string& entry : core::SplitString(keyFields, ',')) {
    std::string name = FieldName(entry);
    if (name.empty()) continue;
    if (!def->Find(name)) return false;
    // Takes the schema's spelling of the name, so the client's own text never becomes part of the
    // SQL.
    fields.push_back(def->Find(name)->name);
  }
  if (fields.empty()) return false;
  const ColumnDef& numbered = *def->Find(fields.back());
  // The number is built as text with leading zeros up to the column's size, so a numeric column or
  // one without a size cannot be served.
  if (numbered.type != ColumnType::Text || numbered.size <= 0) return false;
  std::vector<core::Variant> values = KeyValues(keys);
  std::string sql = "SELECT MAX(" + numbered.name + ") FROM " + def->name + " WHERE 1 = 1";
  std::vector<core::Variant> params;
  for (size_t i = 0; i + 1 < fields.size(); ++i) {
    // Key values that were not sent count as blank, and surplus ones are ignored.
    params.push_back(i < values.size() ? values[i] : core::Variant(""));
    sql += " AND " + fields[i] + " = ?" + std::to_string(params.size());
  }
  std::string prefix = core::Trim(dateText);
  // At least one position must remain for the digits after the prefix.
  if (prefix.size() >= static_cast<size_t>(numbered.size)) return false;
  if (!prefix.empty()) {
    params.push_back(prefix + "%");
    sql += " AND " + numbered.name + " LIKE ?" + std::to_string(params.size());
  }
  // The counter is kept per table, key fields with their values, and prefix.
  std::string under;
  // The key values are the first parameters, in field order; the LIKE pattern comes after them and
  // is not reached here.
  for (size_t i = 0; i + 1 < fields.size(); ++i)
    under += fields[i] + "=" + core::VarToStr(params[i]) + kCounterKeySeparator;
  under += numbered.name + "=" + prefix;
  size_t width = static_cast<size_t>(numbered.size) - prefix.size();
  // Has to come before the transaction below, because it opens one of its own.
  PrepareCounters();
  Transaction tx(db_);
  // MAX compares text, which agrees with the order of the numbers because they are zero-filled to
  // one width.
  std::string largest = core::VarToStr(QueryValue(db_, sql, params));
  int64_t last = 0;
  // A stored value whose rest is not a number gives no starting point, so counting rests on the
  // counter alone.
  if (largest.size() > prefix.size() && !core::TryStrToInt64(largest.substr(prefix.size()), last))
    last = 0;
  std::string next = prefix + ZeroFilled(ReserveNumber(def->name, under, last), width);
  // Once the digits are used up the number grows too long: after 9999999 in seven positions comes
  // 10000000. The call then fails before the commit.
  if (next.size() > static_cast<size_t>(numbered.size)) return false;
  tx.Commit();
  number = core::Variant(next);
  return true;
}

void ServerFunctions::PrepareCounters() {
  // The flag is set only after the commit, so a failed attempt is repeated by the next call.
  if (counterTableReady_) return;
  // Under the write lock, so that two servers never create the table at once.
  Transaction tx(db_);
  CreateMissingTable(db_, "KeltCN");
  tx.Commit();
  counterTableReady_ = true;
}

// Takes the larger of the counter plus one and the largest stored number plus one, in a single
// statement. With 12 stored, a counter at 15 gives 16, a counter at 9 gives 13, and no counter yet
// gives 13. Numbers already handed out are thus passed over even if their rows were never saved,
// and so are rows stored without the counter. Call it inside the transaction that uses the number.
int64_t ServerFunctions::ReserveNumber(const std::string& counted, const std::string& under,
                                       int64_t largestStored) {
  return QueryValue(db_,
                    "INSERT INTO KeltCN (CN001, CN002, CN003) VALUES (?1, ?2, ?3) ON CONFLICT "
                    "(CN001, CN002) DO UPDATE SET CN003 = CASE WHEN KeltCN.CN003 + 1 > "
                    "excluded.CN003 THEN KeltCN.CN003 + 1 ELSE excluded.CN003 END RETURNING CN003",
                    {counted, under, largestStored + 1})
      .AsInt64();
}

core::Variant ServerFunctions::LookupRows(const std::string& table, const std::string& kind,
                                          const core::Variant& keys, const std::string& text) {
  std::string captions;
  Statement* stmt = Definition(table, kind, 'L', &captions);
  // Unlike CheckValue and QueryData, a missing definition is an error here and not an empty
  // answer.
  if (!stmt)
    throw core::EOleException("No lookup is defined for table " + table + ", query " + kind);
  std::string start = core::UpperCase(core::Trim(text));
  std::vector<core::Variant> rows;
  stmt->Bind(KeyValues(keys));
  Row row;
  while (rows.size() < kLookupRowLimit && stmt->Next(row)) {
    if (!start.empty()) {
      std::string code = core::UpperCase(core::VarToStr(row[0]));
      std::string name = row.size() > 1 ? core::UpperCase(core::VarToStr(row[1])) : "";
      // A row stays if its first column starts with the text or its second contains it. "ab" finds
      // the code "AB12" and also the name "LAB TABLE". A lookup with one column has a blank name,
      // which never matches.
      if (code.compare(0, start.size(), start) != 0 && name.find(start) == std::string::npos)
        continue;
    }
    rows.push_back(ToArray(row));
  }
  stmt->Reset();
  std::vector<core::Variant> titles;
  for (const std::string& c : core::SplitString(captions, ',')) titles.push_back(c);
  // The reply is the column titles followed by the rows; when nothing matches, the second part is
  // an empty array.
  return core::VarArrayOf({core::VarArrayOf(titles), core::VarArrayOf(rows)});
}

// The results differ in type by function: arrays, texts, numbers, a yes or no, or a return code. A
// new function needs its line here to be reachable.
core::Variant ServerFunctions::Counter(const std::string& name, const core::Variant& params) {
  if (core::SameText(name, "SimpleSql")) return SimpleSql(params);
  if (core::SameText(name, "PurUnitPrice")) return core::Variant(PurUnitPrice(params));
  if (core::SameText(name, "Calendar")) return core::Variant(Calendar(params));
  if (core::SameText(name, "GetSGApprove")) return core::Variant(GetSGApprove(params));
  if (core::SameText(name, "INSERTSGJOB"))
    return core::Variant(static_cast<int32_t>(InsertSGJob(params)));
  if (core::SameText(name, "StatusTxn")) return StatusTxn(params);
  if (core::SameText(name, "AttachList")) return AttachList(params);
  if (core::SameText(name, "AttachAdd"))
    return core::Variant(static_cast<int32_t>(AttachAdd(params)));
  // This number is the count of deleted rows, so 0 means that nothing was removed. For
  // INSERTSGJOB, AttachAdd and SendPager 0 means success.
  if (core::SameText(name, "AttachRemove"))
    return core::Variant(static_cast<int32_t>(AttachRemove(params)));
  if (core::SameText(name, "ProgramRight")) return core::Variant(ProgramRight(params));
  if (core::SameText(name, "SendPager"))
    return core::Variant(static_cast<int32_t>(SendPager(params)));
  throw core::EOleException("Unknown server function " + name);
}

core::Variant ServerFunctions::SimpleSql(const core::Variant& params) {
  std::vector<core::Variant> args = Elements(params);
  std::string database = Text(args, 2);
  // Only the session's own database, or a blank name for it, is accepted.
  if (!database.empty() && !core::SameText(database, context_.database))
    throw core::EOleException("SimpleSql: unknown database " + database);
  // Table prefixes are resolved before preparing, because the guard lists plain table names.
  auto stmt =
      db_.PrepareGuarded(ResolveTablePrefixes(Text(args, 0), context_.database), ClientTables());
  // The values of each row in the order of the column list: by name where the statement
  // names its columns so, otherwise by position.
  std::vector<int> order;
  // Over a statement giving TA001 and TA002, the list "TA002,TA001" yields the positions 1, 0,
  // while "code,name" matches no column name and falls back to 0, 1. A third unknown name has no
  // position left and raises the error below.
  for (const std::string& entry : core::SplitString(Text(args, 1), ',')) {
    std::string name = core::Trim(entry);
    if (name.empty()) continue;
    int found = -1;
    for (int c = 0; c < stmt->ColumnCount() && found < 0; ++c)
      if (core::SameText(stmt->ColumnName(c), name)) found = c;
    if (found < 0 && static_cast<int>(order.size()) < stmt->ColumnCount())
      found = static_cast<int>(order.size());
    if (found < 0) throw core::EOleException("SimpleSql: the statement gives no column " + name);
    order.push_back(found);
  }
  // Without a column list the rows come back as the statement gives them.
  if (order.empty())
    for (int c = 0; c < stmt->ColumnCount(); ++c) order.push_back(c);
  stmt->Bind({});
  std::vector<core::Variant> rows;
  Row row;
  while (rows.size() < kSimpleSqlRowLimit && stmt->Next(row)) {
    std::vector<core::Variant> values;
    for (int c : order) values.push_back(RowValue(row[static_cast<size_t>(c)]));
    rows.push_back(core::VarArrayOf(values));
  }
  stmt->Reset();
  return core::VarArrayOf(rows);
}

double ServerFunctions::PurUnitPrice(const core::Variant& params) {
  std::vector<core::Variant> args = Elements(params);
  std::string supplier = Text(args, 0), item = Text(args, 1), unit = Text(args, 2),
              currency = Text(args, 3), taxType = Text(args, 4), date = Text(args, 5);
  double quantity = 0;
  // A missing or unreadable quantity counts as 0, so only prices with no minimum quantity above 0
  // can apply.
  if (args.size() > 6 && !core::TryStrToFloat(core::VarToStr(args[6]), quantity)) quantity = 0;
  if (supplier.empty() || item.empty()) return 0;
  // Picks the highest quantity step that the order reaches, and among equal steps the latest start
  // date: with steps 0, 100 and 500, a quantity of 250 takes the price for 100. A blank date
  // switches the date test off, and a blank MB008 leaves a price without an end.
  std::vector<Row> rows = QueryRows(
      db_,
      "SELECT MB005, MB006 FROM PURMB WHERE MB001 = ?1 AND MB002 = ?2 AND MB004 = ?3 AND "
      "MB003 = ?4 AND (?5 = '' OR (MB007 <= ?5 AND (COALESCE(MB008, '') = '' OR MB008 >= ?5))) "
      "AND COALESCE(MB009, 0) <= ?6 ORDER BY MB009 DESC, MB007 DESC LIMIT 1",
      {supplier, item, unit, currency, date, quantity});
  // 0 stands for "no price found" and also covers a price row without a value.
  if (rows.empty() || rows[0][0].IsNull()) return 0;
  double price = rows[0][0].AsDouble();
  std::string listTax = core::VarToStr(rows[0][1]);
  // Tax type 1 prices include the tax, 2 exclude it; the supplier's rate converts between them.
  if ((taxType == "1" || taxType == "2") && (listTax == "1" || listTax == "2") &&
      taxType != listTax) {
    core::Variant percent = QueryValue(db_, "SELECT MA006 FROM PURMA WHERE MA001 = ?1", {supplier});
    // MA006 is a percentage: at 13, a list price of 100 without tax becomes 113 with it, and 113
    // with tax becomes 100 without. A supplier without a rate leaves the price unchanged.
    double rate = percent.IsNumeric() ? percent.AsDouble() / 100.0 : 0.0;
    price = taxType == "1" ? price * (1 + rate) : price / (1 + rate);
  }
  core::Variant decimals = QueryValue(db_, "SELECT MF003 FROM CMSMF WHERE MF001 = ?1", {currency});
  // A currency without a setting rounds to four places; the clamp below keeps the scale between 1
  // and 10 to the power of 8.
  int places = decimals.IsNumeric() ? decimals.AsInteger() : 4;
  double scale = std::pow(10.0, std::clamp(places, 0, 8));
  // The small push away from zero makes up for binary fractions. 1.005 at two places scales to
  // just under 100.5 and would round down to 1.00; with the push it gives 1.01.
  return std::round(price * scale + (price >= 0 ? 1e-9 : -1e-9)) / scale;
}

std::string ServerFunctions::Calendar(const core::Variant& params) {
  std::vector<core::Variant> args = Elements(params);
  std::string mode = Text(args, 0), factory = Text(args, 3);
  core::TDateTime start;
  int32_t days = 0;
  // The arguments are mode, start date, number of days and factory. A bad date, a bad number or
  // one beyond the limit gives blank text.
  if (!ParseDate(Text(args, 1), start) || !core::TryStrToInt(Text(args, 2), days) ||
      std::abs(days) > kCalendarDayLimit)
    return "";
  // Modes other than "1" add plain calendar days.
  if (mode != "1") return DateText(core::TDateTime(start.value + days));
  // Working days of the factory's calendar; days the calendar does not hold count as
  // working from Monday to Friday.
  int step = days < 0 ? -1 : 1;
  // Five working days make the window 31 days long. A day beyond the window is still judged, but
  // by its weekday alone.
  double span = std::abs(days) * 2.0 + 21;  // room for weekends and the longest holidays
  // Only the side towards which the walk goes is widened.
  core::TDateTime low(start.value - (step < 0 ? span : 0)),
      high(start.value + (step > 0 ? span : 0));
  std::map<std::string, bool> working;
  for (const Row& r : QueryRows(db_,
                                "SELECT MY002, MY003 FROM CMSMY WHERE MY001 = ?1 AND MY002 >= ?2 "
                                "AND MY002 <= ?3",
                                {factory, DateText(low), DateText(high)}))
    working[core::VarToStr(r[0])] = core::VarToStr(r[1]) == "Y";
  auto isWorking = [&](core::TDateTime d) {
    auto it = working.find(DateText(d));
    if (it != working.end()) return it->second;
    // DayOfWeek counts from Sunday as 1 to Saturday as 7.
    int weekday = core::DayOfWeek(d);
    return weekday != 1 && weekday != 7;
  };
  core::TDateTime day = start;
  // Steps first and tests afterwards, so the start day itself is not counted: one working day
  // after a Friday is Monday if the calendar says nothing else. With 0 days the start comes back
  // even when it is no working day.
  for (int counted = 0; counted < std::abs(days);) {
    day = core::TDateTime(day.value + step);
    if (isWorking(day)) ++counted;
  }
  return DateText(day);
}

std::string ServerFunctions::GetSGApprove(const core::Variant& params) {
  std::vector<core::Variant> args = Elements(params);
  // Finds the jobs by JQ005 and JQ010, within the company of the session. The left join keeps jobs
  // whose JQ012 is no known user; their name is then blank.
  std::vector<Row> jobs = QueryRows(
      db_,
      "SELECT JQ001, JQ006, JQ007, JQ008, JQ012, COALESCE(KeltMA.MA002, '') FROM SGJOBQUE "
      "LEFT JOIN KeltMA ON KeltMA.MA001 = SGJOBQUE.JQ012 WHERE JQ002 = ?1 AND JQ005 = ?2 AND "
      "JQ010 = ?3 ORDER BY JQ001",
      {context_.company, Text(args, 1), Text(args, 2)});
  std::string list;
  int pass = 0;
  for (const Row& job : jobs) {
    std::string state = core::VarToStr(job[1]);
    // Every state other than "Y" and "N" shows as in progress, among them the "S" that InsertSGJob
    // writes.
    std::string result = state == "Y" ? "同意" : state == "N" ? "不同意" : "签核中";
    // Each job becomes a pass of its own with a single branch, numbered from 1 in the order of the
    // job numbers.
    list += "<PassNoInfo>" + Element("PassNo", std::to_string(++pass)) +
            "<BranchInfoList><BranchInfo>" + Element("BranchNo", "1") +
            Element("FlowRole", "审核") + Element("RecTime", core::VarToStr(job[3])) +
            Element("ApproveTime", "") + Element("ApproveRet", result) +
            Element("RecPersonId", core::VarToStr(job[4])) +
            Element("RecPersonName", core::VarToStr(job[5])) + Element("ApprovePersonId", "") +
            Element("ApprovePersonName", "") + "</BranchInfo></BranchInfoList></PassNoInfo>";
  }
  // Without jobs the reply keeps its full structure, with an empty list and error number 0.
  return "<RetVal><ApproveInfo><PassNoInfoList>" + list +
         "</PassNoInfoList></ApproveInfo><RetInfo>" + Element("ErrNum", "0") +
         Element("ErrDis", "") + "</RetInfo></RetVal>";
}

int ServerFunctions::InsertSGJob(const core::Variant& params) {
  // [[company, program, keys, user, [15 job values], ...]]
  std::vector<core::Variant> wrapper = Elements(params);
  std::vector<core::Variant> outer = wrapper.empty() ? wrapper : Elements(wrapper[0]);
  std::vector<core::Variant> job =
      outer.size() > 4 ? Elements(outer[4]) : std::vector<core::Variant>();
  // Returns 0 when the job is written, 1 when the document already has a job in state "S", and 2
  // when arguments are missing or too long.
  if (outer.size() < 5 || job.size() < 15) return 2;
  std::string company = Text(outer, 0), program = Text(outer, 1), keys = Text(outer, 2);
  if (company.empty() || program.empty() || keys.empty()) return 2;
  // Only state "S" blocks a new job, so a document whose earlier jobs have moved on can be sent
  // again.
  if (!QueryValue(db_,
                  "SELECT 1 FROM SGJOBQUE WHERE JQ002 = ?1 AND JQ003 = ?2 AND JQ004 = ?3 AND "
                  "JQ006 = 'S'",
                  {company, program, keys})
           .IsEmpty())
    return 1;
  int32_t urgency = 1;
  if (!core::TryStrToInt(Text(job, 12), urgency)) urgency = 1;
  // The order is that of the columns JQ002 to JQ014, and both the size check and the insert depend
  // on it.
  std::vector<core::Variant> values = {company,
                                       program,
                                       keys,
                                       Text(job, 5),
                                       "S",
                                       Text(outer, 3),
                                       core::FormatDateTime("yyyymmddhhnnss", core::Now()),
                                       urgency,
                                       Text(job, 3),
                                       Text(job, 6),
                                       Text(job, 13),
                                       Text(job, 14),
                                       Text(job, 4)};
  const TableDef& table = SchemaTable("SGJOBQUE");
  for (size_t i = 0; i < values.size(); ++i) {
    // JQ001 is not in the values yet, so value 0 belongs to column 1: the keys at index 2 are
    // measured against JQ004 with its 200 bytes. The urgency is an integer and is passed over.
    const ColumnDef& c = table.columns[i + 1];
    if (c.type == ColumnType::Text &&
        text::GbkLength(values[i].AsString()) > static_cast<size_t>(c.size))
      return 2;
  }
  // Runs first because it opens a transaction of its own.
  PrepareCounters();
  Transaction tx(db_);
  // The blank second part gives the whole table one counter.
  int64_t number = ReserveNumber(
      "SGJOBQUE", "", QueryValue(db_, "SELECT COALESCE(MAX(JQ001), 0) FROM SGJOBQUE").AsInt64());
  // Put in front so that the 14 values line up with ?1 to ?14.
  values.insert(values.begin(), core::Variant(number));
  db_.Execute(
      "INSERT INTO SGJOBQUE (JQ001, JQ002, JQ003, JQ004, JQ005, JQ006, JQ007, JQ008, JQ009, JQ010, "
      "JQ011, JQ012, JQ013, JQ014) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
      "?14)",
      values);
  tx.Commit();
  return 0;
}

// [program, "DO" or "UNDO", [keys], FLAG read, confirm date, user, "CHECK" to only check]
core::Variant ServerFunctions::StatusTxn(const core::Variant& params) {
  // Confirms a document ("DO") or takes that back ("UNDO"), head and lines in one transaction.
  // Refusals use 200131 for a program or table without a usable status, 200134 for an action or
  // keys that do not fit, 200133 for a row that is gone or changed, and 000005 for a bad confirm
  // date.
  std::vector<core::Variant> args = Elements(params);
  const ProgramDef* program = FindProgram(Text(args, 0));
  std::string action = Text(args, 1), confirmDate = core::Trim(Text(args, 4)), user = Text(args, 5);
  bool checkOnly = core::SameText(Text(args, 6), "CHECK");
  const TableDef* table = program ? FindSchemaTable(ServerData(*program, "M11_TABLE")) : nullptr;
  const StatusColumns* columns = table ? StatusColumnsOf(table->name) : nullptr;
  if (!columns) return Refused("200131");
  if (action != "DO" && action != "UNDO") return Refused("200134");
  core::TDateTime parsed;
  // The date is checked only for "DO"; "UNDO" does not use it.
  if (action == "DO" && !confirmDate.empty() && !ParseDate(confirmDate, parsed))
    return Refused("000005");
  std::vector<std::string> keyFields;
  for (const std::string& k : core::SplitString(ServerData(*program, "M11_KEY"), ','))
    keyFields.push_back(core::Trim(k));
  std::vector<core::Variant> keys =
      args.size() > 2 ? KeyValues(args[2]) : std::vector<core::Variant>();
  if (keys.size() != keyFields.size()) return Refused("200134");
  // The key names come from the program's definition and go straight into the SQL, so they must
  // exist in the table.
  for (const std::string& k : keyFields)
    if (!table->Find(k)) return Refused("200131");
  const std::string where = KeyWhere(keyFields, 1);
  Transaction tx(db_);
  std::vector<Row> rows = QueryRows(
      db_,
      "SELECT " + std::string(columns->status) + ", FLAG FROM " + table->name + " WHERE " + where,
      keys);
  if (rows.empty()) return Refused("200133");
  std::string current = core::Trim(core::VarToStr(rows[0][0]));
  int64_t flag = rows[0][1].IsNumeric() ? rows[0][1].AsInt64() : 0;
  int64_t expected = 0;
  // The client sends the FLAG it read. If it read 3 and another change has since made it 4, the
  // call is refused and the other change is not overwritten.
  if (!core::TryStrToInt64(Text(args, 3), expected) || expected != flag) return Refused("200133");
  // A check (before a document goes to sign-off, for any of its actions) asks only that the
  // document is there unchanged.
  if (checkOnly) return core::VarArrayOf({0, keys.back()});
  // "U" can go either way, while confirming a document that is already "Y" is refused.
  bool allowed = action == "DO" ? current.empty() || current == "N" || current == "U"
                                : current == "Y" || current == "U";
  if (!allowed) return Refused("200134");
  const std::string letter = action == "DO" ? "Y" : "N";
  const std::string today = core::FormatDateTime("yyyymmdd", core::Date());
  // ?1..?n the keys, then the status letter, modifier and date.
  std::vector<core::Variant> values = keys;
  const size_t n = keys.size();
  values.insert(values.end(), {letter, user, today});
  // With two keys in REQTA this sets TA006 = ?3, MODIFIER = ?4 and MODI_DATE = ?5, and the confirm
  // date follows as ?6. The keys keep ?1 and ?2 for the WHERE clause.
  std::string set = std::string(columns->status) + " = ?" + std::to_string(n + 1) +
                    ", MODIFIER = ?" + std::to_string(n + 2) + ", MODI_DATE = ?" +
                    std::to_string(n + 3) + ", FLAG = FLAG + 1";
  // The confirm date must stay last, because the update of the lines takes only the first n + 3
  // values. A blank date means today, and "UNDO" leaves the column alone.
  if (columns->confirmDate && action == "DO") {
    values.push_back(confirmDate.empty() ? today : confirmDate);
    set += ", " + std::string(columns->confirmDate) + " = ?" + std::to_string(n + 4);
  }
  db_.Execute("UPDATE " + table->name + " SET " + set + " WHERE " + where, values);
  const TableDef* lines =
      columns->lineStatus ? FindSchemaTable(ServerData(*program, "D11_TABLE")) : nullptr;
  if (lines && lines->Find(columns->lineStatus)) {
    // The lines of the document: the first line keys are the head keys.
    std::vector<std::string> link;
    // Keeps as many line key fields as the head has keys: TB001, TB002, TB003 with two head keys
    // leaves TB001 and TB002, so the update reaches all lines of the document.
    for (const std::string& k : core::SplitString(ServerData(*program, "D11_KEY"), ','))
      if (link.size() < n) link.push_back(core::Trim(k));
    // With fewer line keys than head keys the condition would reach lines of other documents, so
    // the lines are then left alone.
    if (link.size() == n)
      db_.Execute("UPDATE " + lines->name + " SET " + columns->lineStatus + " = ?" +
                      std::to_string(n + 1) + ", MODIFIER = ?" + std::to_string(n + 2) +
                      ", MODI_DATE = ?" + std::to_string(n + 3) + ", FLAG = FLAG + 1 WHERE " +
                      KeyWhere(link, 1),
                  {values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n + 3)});
  }
  tx.Commit();
  return core::VarArrayOf({0, keys.back()});
}

core::Variant ServerFunctions::AttachList(const core::Variant& params) {
  std::vector<core::Variant> args = Elements(params);
  std::vector<core::Variant> rows;
  // Company, parent and key values must all match. The result is an array in any case, empty when
  // nothing is attached.
  for (const Row& r :
       QueryRows(db_,
                 "SELECT FileName, COALESCE(Remark, '') FROM ATTACH WHERE "
                 "CompanyID = ?1 AND Parent = ?2 AND KeyValues = ?3 ORDER BY FileName",
                 {Text(args, 0), Text(args, 1), Text(args, 2)}))
    rows.push_back(ToArray(r));
  return core::VarArrayOf(rows);
}

int ServerFunctions::AttachAdd(const core::Variant& params) {
  std::vector<core::Variant> args = Elements(params);
  // In the column order of ATTACH, so that each value is measured against the column with the same
  // index.
  std::vector<core::Variant> values = {Text(args, 0), Text(args, 1), Text(args, 2), Text(args, 3),
                                       Text(args, 4)};
  const TableDef& table = SchemaTable("ATTACH");
  // Every key part is required; no text may be longer than its column.
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string& value = values[i].StringRef();
    // The first four values form the primary key; the remark may be blank. Returns 2 for a missing
    // or overlong value, 1 for a file already listed and 0 when it is added.
    if ((i < 4 && value.empty()) ||
        text::GbkLength(value) > static_cast<size_t>(table.columns[i].size))
      return 2;
  }
  Transaction tx(db_);
  if (!QueryValue(db_,
                  "SELECT 1 FROM ATTACH WHERE CompanyID = ?1 AND Parent = ?2 AND KeyValues = ?3 "
                  "AND FileName = ?4",
                  values)
           .IsEmpty())
    return 1;
  db_.Execute(
      "INSERT INTO ATTACH (CompanyID, Parent, KeyValues, FileName, Remark) VALUES (?1, ?2, ?3, "
      "?4, ?5)",
      values);
  tx.Commit();
  return 0;
}

int ServerFunctions::AttachRemove(const core::Variant& params) {
  std::vector<core::Variant> args = Elements(params);
  Transaction tx(db_);
  // The four columns are the whole primary key, so the count is 0 or 1.
  int64_t removed = db_.Execute(
      "DELETE FROM ATTACH WHERE CompanyID = ?1 AND Parent = ?2 AND KeyValues = ?3 AND "
      "FileName = ?4",
      {Text(args, 0), Text(args, 1), Text(args, 2), Text(args, 3)});
  tx.Commit();
  return static_cast<int>(removed);
}

bool ServerFunctions::ProgramRight(const core::Variant& params) {
  std::vector<core::Variant> args = Elements(params);
  std::string program = core::UpperCase(core::Trim(Text(args, 0))), user = Text(args, 1);
  // A row for the user comes before the row for the user's group, and only the first one counts. A
  // user row with a blank MR003 therefore denies the program even where the group has the right.
  return !core::Trim(core::VarToStr(QueryValue(
                         db_,
                         "SELECT MR003 FROM KeltMR WHERE MR002 = ?1 AND (MR001 = ?2 OR MR001 = "
                         "(SELECT MA003 FROM KeltMA WHERE MA001 = ?2)) ORDER BY CASE WHEN MR001 "
                         "= ?2 THEN 0 ELSE 1 END LIMIT 1",
                         {program, user})))
              .empty();
}

int ServerFunctions::SendPager(const core::Variant& params) {
  std::vector<core::Variant> args = Elements(params);
  std::string to = core::Trim(Text(args, 1));
  // Returns 1 when the recipient is blank or not a known user, before any number is used up.
  if (to.empty() || QueryValue(db_, "SELECT 1 FROM KeltMA WHERE MA001 = ?1", {to}).IsEmpty())
    return 1;
  PrepareCounters();
  Transaction tx(db_);
  int64_t number = ReserveNumber(
      "KeltPG", "", QueryValue(db_, "SELECT COALESCE(MAX(PG001), 0) FROM KeltPG").AsInt64());
  // Overlong keys and text are cut here, where InsertSGJob would refuse them. The limits 400 and
  // 2000 repeat the sizes of PG006 and PG007 in the schema and have to change with them.
  db_.Execute(
      "INSERT INTO KeltPG (PG001, PG002, PG003, PG004, PG005, PG006, PG007, PG008) VALUES (?1, "
      "?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      {number, Text(args, 0), to, Text(args, 2), Text(args, 3),
       text::CutToGbkBytes(Text(args, 4), 400), text::CutToGbkBytes(Text(args, 5), 2000),
       core::FormatDateTime("yyyymmddhhnnss", core::Now())});
  tx.Commit();
  return 0;
}

}  // namespace appserver
