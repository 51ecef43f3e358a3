#include "services/appserver/Provider.h"

#include <malloc.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <limits>
#include <utility>

#include "platform/midas/AppServer.h"
#include "platform/midas/DataPacket.h"
#include "services/appserver/ClientSql.h"

namespace appserver {

namespace {

// Master rows whose nested rows one statement reads at most. Chunks are rounded up to a
// power of two (the missing masters bound as Null, which match nothing) so that a few
// statement shapes serve every packet size.
constexpr size_t kMaxChunk = 256;
constexpr size_t kMinChunk = 8;
// A packet of this many rows (all levels) leaves enough freed memory behind to hand back at
// once; a session that handed out this many in all hands it back when it ends.
constexpr size_t kLargePacketRows = 20000;
constexpr size_t kLargeSessionRows = 5000;

enum class ValueKind : char { Text, Real, Integer, Nested };

ValueKind KindOf(const FieldDef& f) {
  if (f.nested >= 0) return ValueKind::Nested;
  if (f.type == "r8") return ValueKind::Real;
  if (f.type == "i4") return ValueKind::Integer;
  return ValueKind::Text;
}

// A column value turned in place into the type its packet field has.
void ToPacketType(ValueKind kind, core::Variant& v) {
  if (v.IsNull()) return;
  switch (kind) {
    case ValueKind::Real:
      if (v.Type() != core::VarType::Double) v = core::Variant(v.AsDouble());
      break;
    case ValueKind::Integer: v = core::Variant(static_cast<int32_t>(v.AsInt64())); break;
    case ValueKind::Text:
      if (!v.IsString()) v = core::Variant(v.AsString());
      break;
    case ValueKind::Nested: break;
  }
}

// An array of the given values, moved in.
core::Variant ArrayOfMoved(std::span<core::Variant> values) {
  core::Variant array = core::VarArrayCreate({0, static_cast<int>(values.size()) - 1});
  std::move(values.begin(), values.end(), array.MutableElements().begin());
  return array;
}

midas::PacketFields FieldsOf(const DatasetDef& def) {
  midas::PacketFields fields;
  for (const FieldDef& f : def.fields)
    fields.emplace_back(f.name, f.type, f.width, f.flags,
                        f.nested >= 0 ? FieldsOf(*def.children[static_cast<size_t>(f.nested)])
                                      : midas::PacketFields());
  return fields;
}

// Gives the memory freed by a large packet back to the system: the allocator keeps it for
// the thread that freed it otherwise, long after the client has gone.
void ReleaseFreedMemory() { malloc_trim(0); }

// Large blocks (packet buffers, row lists) get pages of their own that go back to the
// system when freed; without a fixed threshold the allocator raises it after the first large
// block is freed and keeps the later ones in its heaps.
void KeepLargeBlocksApart() {
  static const bool once = [] { return mallopt(M_MMAP_THRESHOLD, 256 * 1024) == 1; }();
  (void)once;
}

// The last word of text (letters only), with the text before it; empty when there is none.
std::string_view LastWord(std::string_view& text) {
  size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string_view::npos) return {};
  size_t start = end + 1;
  while (start > 0 && std::isalpha(static_cast<unsigned char>(text[start - 1]))) --start;
  if (start == end + 1 || (start > 0 && !std::isspace(static_cast<unsigned char>(text[start - 1]))))
    return {};
  std::string_view word = text.substr(start, end + 1 - start);
  text = text.substr(0, start);
  return word;
}

}  // namespace

std::vector<Provider::OrderTerm> ParseOrder(std::string_view order, bool nullsSortLow) {
  std::vector<std::string_view> pieces;
  int depth = 0;
  char quote = 0;
  size_t start = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    char c = order[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"' || c == '`') {
      quote = c;
    } else if (c == '[') {
      quote = ']';
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      pieces.push_back(order.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(order.substr(start));
  std::vector<Provider::OrderTerm> terms;
  for (std::string_view piece : pieces) {
    Provider::OrderTerm term;
    std::string_view rest = piece;
    int nulls = 0;  // 1 first, -1 last, 0 where the database puts them
    std::string_view probe = rest;
    std::string_view word = LastWord(probe);
    if (core::SameText(word, "FIRST") || core::SameText(word, "LAST")) {
      std::string_view before = probe;
      if (core::SameText(LastWord(before), "NULLS")) {
        nulls = core::SameText(word, "FIRST") ? 1 : -1;
        rest = before;
      }
    }
    std::string_view expression = rest;
    word = LastWord(expression);
    if (core::SameText(word, "DESC"))
      term.descending = true;
    else if (!core::SameText(word, "ASC"))
      expression = rest;
    term.expression = core::Trim(expression);
    if (term.expression.empty()) continue;
    term.nullsFirst = nulls ? nulls > 0 : term.descending != nullsSortLow;
    terms.push_back(std::move(term));
  }
  return terms;
}

std::string SelectList(const DatasetDef& def) {
  std::string list;
  for (const FieldDef& f : def.fields) {
    if (f.nested >= 0) continue;
    if (!list.empty()) list += ", ";
    list += f.expression + " AS " + f.name;
  }
  return list;
}

// One dataset level: where each field's value comes from, and the levels nested in it.
struct Provider::Level {
  const DatasetDef* def = nullptr;
  std::vector<int> column;  // per field: its SELECT column, -1 for a nested field
  std::vector<ValueKind> kind;
  std::vector<size_t> keyFields, linkFields;
  std::vector<size_t> nestedField;  // per child: the field that holds its rows
  std::vector<std::unique_ptr<Level>> children;
  // Nested levels: how many link fields join them to the rows they are read for. A level
  // whose master is nested itself and keyed by its own link fields first is read for its
  // master's master (fewer rows to look up) and then matched to its master by the rest.
  size_t joinLinks = 0;
  bool viaMaster = false;
  // Nested levels: the statements that read their rows for a chunk of masters.
  bool mastersCreated = false;
  std::unique_ptr<Statement> clearMasters, rowsOfMasters;
  std::map<size_t, std::unique_ptr<Statement>> insertByChunk;  // per chunk size

  Level(const DatasetDef& d, bool nested) : def(&d), joinLinks(d.link.size()) {
    int next = 0;
    for (const FieldDef& f : d.fields) {
      column.push_back(f.nested >= 0 ? -1 : next++);
      kind.push_back(KindOf(f));
    }
    for (const std::string& k : d.key) {
      int i = d.FieldIndex(k);
      if (i < 0 || column[static_cast<size_t>(i)] < 0)
        throw DbError(DbErrorKind::Other, "Provider field " + k + " is not in " + d.table);
      keyFields.push_back(static_cast<size_t>(i));
    }
    for (const std::string& l : d.link) linkFields.push_back(static_cast<size_t>(d.FieldIndex(l)));
    nestedField.resize(d.children.size());
    for (size_t i = 0; i < d.fields.size(); ++i)
      if (d.fields[i].nested >= 0) nestedField[static_cast<size_t>(d.fields[i].nested)] = i;
    for (const auto& c : d.children) {
      if (c->link.empty() || c->link.size() > d.key.size())
        throw DbError(DbErrorKind::Other,
                      "Nested dataset " + c->table + " has no link to " + d.table);
      children.push_back(std::make_unique<Level>(*c, true));
    }
    bool keyedByLink =
        nested && d.link.size() <= d.key.size() &&
        std::equal(d.link.begin(), d.link.end(), d.key.begin(),
                   [](const std::string& a, const std::string& b) { return core::SameText(a, b); });
    for (auto& child : children)
      if (keyedByLink && child->def->link.size() > d.link.size()) {
        child->viaMaster = true;
        child->joinLinks = d.link.size();
      }
  }

  // The packet row of the statement's current row, its fields from column offset on.
  core::Variant ReadRow(const Statement& stmt, int offset) const {
    core::Variant row = core::VarArrayCreate({0, static_cast<int>(column.size()) - 1});
    std::span<core::Variant> values = row.MutableElements();
    for (size_t i = 0; i < column.size(); ++i) {
      if (column[i] < 0) continue;
      stmt.Column(offset + column[i], values[i]);
      ToPacketType(kind[i], values[i]);
    }
    return row;
  }

  // The masters whose rows this nested level reads next go into a temporary table of
  // their own, numbered in packet order: the join then walks them in that order and each
  // master's rows in the link index's order, so the rows need no sorting.
  std::string MastersTable() const { return "masters_" + def->table; }

  void CreateMastersTable(Database& db) {
    std::string columns = "pos INTEGER PRIMARY KEY";
    const TableDef* table = FindSchemaTable(def->table);
    for (size_t k = 0; k < joinLinks; ++k) {
      const ColumnDef* link = table ? table->Find(def->link[k]) : nullptr;
      columns +=
          ", k" + std::to_string(k + 1) + " " + ColumnSqlType(link ? link->type : ColumnType::Text);
    }
    db.ExecuteScript("CREATE TEMP TABLE IF NOT EXISTS " + MastersTable() + " (" + columns + ")");
    mastersCreated = true;
  }

  // Stores up to `size` masters (the missing ones Null, which match nothing).
  Statement& InsertMasters(Database& db, size_t size) {
    auto& slot = insertByChunk[size];
    if (slot) return *slot;
    std::string values;
    int param = 0;
    for (size_t i = 0; i < size; ++i) {
      values += (i ? ", (" : "(") + std::to_string(i);
      for (size_t k = 0; k < joinLinks; ++k) values += ", ?" + std::to_string(++param);
      values += ")";
    }
    slot = db.Prepare("INSERT INTO " + MastersTable() + " VALUES " + values);
    return *slot;
  }

  // This level's rows for the stored masters, each tagged with its master's place.
  Statement& RowsOfMasters(Database& db) {
    if (rowsOfMasters) return *rowsOfMasters;
    const DatasetDef& d = *def;
    std::string masters = MastersTable(), on, order;
    for (size_t k = 0; k < joinLinks; ++k)
      on += (k ? " AND " : "") + d.table + "." + d.link[k] + " = " + masters + ".k" +
            std::to_string(k + 1);
    for (const std::string& k : d.key) order += (order.empty() ? "" : ", ") + d.table + "." + k;
    rowsOfMasters = db.Prepare("SELECT " + masters + ".pos, " + SelectList(d) + " FROM " + masters +
                               " JOIN " + d.table + " ON " + on + d.joins + " ORDER BY " + masters +
                               ".pos, " + (d.order.empty() ? order : d.order));
    return *rowsOfMasters;
  }

  void StoreMasters(Database& db, std::span<const core::Variant> masters,
                    const std::vector<size_t>& masterKey) {
    if (!mastersCreated) CreateMastersTable(db);
    if (!clearMasters) clearMasters = db.Prepare("DELETE FROM " + MastersTable());
    clearMasters->ClearBindings();
    while (clearMasters->Step()) {
    }
    size_t links = joinLinks;
    Statement& insert = InsertMasters(db, std::max(kMinChunk, std::bit_ceil(masters.size())));
    insert.ClearBindings();
    for (size_t i = 0; i < masters.size(); ++i) {
      std::span<const core::Variant> master = masters[i].Elements();
      for (size_t k = 0; k < links; ++k)
        insert.BindAt(static_cast<int>(i * links + k + 1), master[masterKey[k]]);
    }
    while (insert.Step()) {
    }
  }

  // This level's rows for the given masters (their key fields in masterKey), in the
  // masters' order; counts receives how many each master has.
  std::vector<core::Variant> ReadFor(Database& db, std::span<const core::Variant> masters,
                                     const std::vector<size_t>& masterKey,
                                     std::vector<uint32_t>& counts) {
    counts.assign(masters.size(), 0);
    std::vector<core::Variant> rows;
    core::Variant pos;
    for (size_t from = 0; from < masters.size(); from += kMaxChunk) {
      size_t n = std::min(kMaxChunk, masters.size() - from);
      StoreMasters(db, masters.subspan(from, n), masterKey);
      Statement& stmt = RowsOfMasters(db);
      stmt.ClearBindings();
      while (stmt.Step()) {
        stmt.Column(0, pos);
        ++counts[from + static_cast<size_t>(pos.AsInt64())];
        rows.push_back(ReadRow(stmt, 1));
      }
    }
    return rows;
  }

  // This level's rows for its master rows (of level parent), read for the masters' masters
  // (grouped: perGrand masters each) and matched to their master by the link fields the
  // join did not use. Rows are matched in one walk when both come in the same order.
  std::vector<core::Variant> ReadViaMaster(Database& db, std::span<const core::Variant> parents,
                                           const Level& parent,
                                           std::span<const core::Variant> grands,
                                           const Level& grand, std::span<const uint32_t> perGrand,
                                           std::vector<uint32_t>& counts) {
    std::vector<uint32_t> found;
    std::vector<core::Variant> rows = ReadFor(db, grands, grand.keyFields, found);
    auto matches = [&](const core::Variant& master, const core::Variant& row) {
      std::span<const core::Variant> m = master.Elements(), r = row.Elements();
      for (size_t k = joinLinks; k < linkFields.size(); ++k)
        if (!(m[parent.keyFields[k]] == r[linkFields[k]])) return false;
      return true;
    };
    constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<size_t> target(rows.size(), kNone);
    counts.assign(parents.size(), 0);
    size_t first = 0, next = 0;
    for (size_t g = 0; g < grands.size(); ++g) {
      size_t end = first + perGrand[g], at = first;
      for (size_t i = 0; i < found[g]; ++i, ++next) {
        while (at < end && !matches(parents[at], rows[next])) ++at;
        if (at == end)
          for (at = first; at < end && !matches(parents[at], rows[next]);) ++at;
        if (at == end) {
          at = first;  // a row without its master: not shown, as it has no place
          continue;
        }
        target[next] = at;
        ++counts[at];
      }
      first = end;
    }
    // The rows in their masters' order, each master's in the order they came.
    std::vector<size_t> place(parents.size() + 1, 0);
    for (size_t p = 0; p < parents.size(); ++p) place[p + 1] = place[p] + counts[p];
    std::vector<core::Variant> ordered(place.back());
    for (size_t i = 0; i < rows.size(); ++i)
      if (target[i] != kNone) ordered[place[target[i]]++] = std::move(rows[i]);
    return ordered;
  }

  // Reads the rows of every level below this one for the given rows of this level (arrays
  // owned by the caller alone) and puts them into their nested fields; masters are the rows
  // of the level above (perMaster of these rows each). Returns the number of rows read.
  size_t LoadNested(Database& db, std::span<core::Variant> rows,
                    std::span<const core::Variant> masters = {}, const Level* master = nullptr,
                    std::span<const uint32_t> perMaster = {}) {
    size_t read = 0;
    for (size_t c = 0; c < children.size(); ++c) {
      Level& child = *children[c];
      std::vector<uint32_t> counts;
      std::vector<core::Variant> nested =
          child.viaMaster
              ? child.ReadViaMaster(db, rows, *this, masters, *master, perMaster, counts)
              : child.ReadFor(db, rows, keyFields, counts);
      read += nested.size() + child.LoadNested(db, nested, rows, this, counts);
      std::span<core::Variant> all(nested);
      size_t next = 0;
      for (size_t r = 0; r < rows.size(); ++r) {
        rows[r].MutableElements()[nestedField[c]] = ArrayOfMoved(all.subspan(next, counts[r]));
        next += counts[r];
      }
    }
    return read;
  }
};

Provider::Provider(Database& db, const ProviderDef& def, std::string databaseName)
    : db_(db),
      def_(def),
      guard_(def.Guard()),
      databaseName_(std::move(databaseName)),
      top_(std::make_unique<Level>(*def.top, false)) {
  KeepLargeBlocksApart();
}

Provider::~Provider() {
  if (rowsSinceRelease_ >= kLargeSessionRows) ReleaseFreedMemory();
}

void Provider::SetQuery(std::string condition, std::string order) {
  condition_ = std::move(condition);
  order_ = std::move(order);
  open_ = false;
}

namespace {

// The client's order text with the key after it, so that every row has its own place.
std::string FullOrder(const DatasetDef& top, const std::string& clientOrder) {
  std::string order = clientOrder;
  for (const std::string& k : top.key) order += (order.empty() ? "" : ", ") + top.table + "." + k;
  return order;
}

}  // namespace

std::string Provider::TopSql(bool continuing) const {
  const DatasetDef& top = *def_.top;
  std::string sql = "SELECT " + SelectList(top) + " FROM " + top.table + top.joins;
  std::string where = core::Trim(ResolveTablePrefixes(condition_, databaseName_));
  std::string clientOrder = core::Trim(ResolveTablePrefixes(order_, databaseName_));
  if (!where.empty()) sql += " WHERE (" + where + ")";
  if (continuing) {
    // After the last row: equal in the first terms and after it in the next one. When every
    // term runs upwards with Null first and the last values are set, that is one comparison
    // of the terms as a row, which an index can seek to.
    std::string same = std::string(" ") + db_.SameValueOperator() + " ";
    auto param = [](size_t k) { return "?" + std::to_string(k + 2); };
    bool simple = true;
    for (size_t k = 0; k < terms_.size(); ++k)
      simple = simple && !terms_[k].descending && terms_[k].nullsFirst && !last_[k].IsNull();
    std::string after;
    if (simple) {
      std::string left, right;
      for (size_t k = 0; k < terms_.size(); ++k) {
        left += (k ? ", " : "") + terms_[k].expression;
        right += (k ? ", " : "") + param(k);
      }
      after = "(" + left + ") > (" + right + ")";
    } else {
      std::string equal;
      for (size_t k = 0; k < terms_.size(); ++k) {
        const OrderTerm& t = terms_[k];
        std::string beyond;
        if (last_[k].IsNull())
          beyond = t.nullsFirst ? "(" + t.expression + ") IS NOT NULL" : "";
        else
          beyond = "(" + t.expression + ")" + (t.descending ? " < " : " > ") + param(k) +
                   (t.nullsFirst ? "" : " OR (" + t.expression + ") IS NULL");
        if (!beyond.empty()) after += (after.empty() ? "(" : " OR (") + equal + "(" + beyond + "))";
        equal += "(" + t.expression + ")" + same + param(k) + " AND ";
      }
      if (after.empty()) after = "1 = 0";
    }
    sql += (where.empty() ? " WHERE " : " AND ") + ("(" + after + ")");
  }
  sql += " ORDER BY " + FullOrder(top, clientOrder) + " LIMIT ?1";
  return sql;
}

std::string Provider::TopSelect() const { return TopSql(false); }

void Provider::OpenQuery() {
  first_.reset();
  continuing_.clear();
  try {
    first_ = db_.PrepareGuarded(TopSql(false), guard_);
  } catch (const DbError& e) {
    if (e.Kind() != DbErrorKind::Other) throw;
    throw DbError(DbErrorKind::Other, "The query condition or order cannot be run: " + e.Message());
  }
  // The terms the packets continue after: the client's (a field's name stands for its
  // expression, a number for that column), then the key.
  const DatasetDef& top = *def_.top;
  std::string clientOrder = core::Trim(ResolveTablePrefixes(order_, databaseName_));
  terms_ = ParseOrder(FullOrder(top, clientOrder), db_.NullsSortLow());
  std::vector<const FieldDef*> columns;
  for (const FieldDef& f : top.fields)
    if (f.nested < 0) columns.push_back(&f);
  for (OrderTerm& t : terms_) {
    int number = 0;
    if (core::TryStrToInt(t.expression, number) && number >= 1 &&
        number <= static_cast<int>(columns.size()))
      t.expression = columns[static_cast<size_t>(number) - 1]->expression;
    else if (const FieldDef* f = top.Field(t.expression); f && f->nested < 0)
      t.expression = f->expression;
  }
  last_.clear();
  delivered_ = 0;
  limit_ = topRow_ > 0 ? topRow_ : std::numeric_limits<int64_t>::max();
  atEnd_ = false;
  open_ = true;
}

Statement& Provider::ContinuingStatement() {
  std::string sql = TopSql(true);
  auto& slot = continuing_[sql];
  if (!slot) slot = db_.PrepareGuarded(sql, guard_);
  return *slot;
}

std::vector<core::Variant> Provider::ReadTopRows(int64_t limit) {
  Statement& stmt = delivered_ == 0 ? *first_ : ContinuingStatement();
  stmt.ClearBindings();
  stmt.BindAt(1, core::Variant(limit));
  for (size_t k = 0; k < last_.size(); ++k) stmt.BindAt(static_cast<int>(k) + 2, last_[k]);
  std::vector<core::Variant> rows;
  while (stmt.Step()) rows.push_back(top_->ReadRow(stmt, 0));
  delivered_ += static_cast<int64_t>(rows.size());
  atEnd_ = static_cast<int64_t>(rows.size()) < limit || delivered_ >= limit_;
  if (atEnd_ || rows.empty()) return rows;
  // The order values of the last row: a field's from the row itself, any other term read
  // for that row by its key.
  const DatasetDef& top = *def_.top;
  std::span<const core::Variant> values = std::as_const(rows.back()).Elements();
  last_.assign(terms_.size(), core::Variant());
  std::string others, byKey;
  for (size_t k = 0; k < terms_.size(); ++k) {
    auto field = std::find_if(top.fields.begin(), top.fields.end(), [&](const FieldDef& f) {
      return f.nested < 0 && f.expression == terms_[k].expression;
    });
    if (field != top.fields.end())
      last_[k] = values[static_cast<size_t>(field - top.fields.begin())];
    else
      others += (others.empty() ? "" : ", ") + terms_[k].expression;
  }
  if (!others.empty()) {
    std::vector<core::Variant> key;
    for (size_t k = 0; k < top.key.size(); ++k) {
      byKey +=
          (k ? " AND " : " WHERE ") + top.table + "." + top.key[k] + " = ?" + std::to_string(k + 1);
      key.push_back(values[top_->keyFields[k]]);
    }
    auto lookup =
        db_.PrepareGuarded("SELECT " + others + " FROM " + top.table + top.joins + byKey, guard_);
    lookup->Bind(key);
    Row found;
    if (!lookup->Next(found)) found.assign(terms_.size(), core::Variant::Null());
    lookup->Reset();
    size_t next = 0;
    for (size_t k = 0; k < terms_.size(); ++k)
      if (last_[k].IsEmpty()) last_[k] = found[next++];
  }
  return rows;
}

core::Variant Provider::GetRecords(int count, int& recsOut, int options) {
  if (lastPacketRows_ >= kLargePacketRows) {
    ReleaseFreedMemory();  // the last packet is gone by now
    rowsSinceRelease_ = 0;
  }
  lastPacketRows_ = 0;
  if ((options & midas::kReset) || !open_) OpenQuery();
  int64_t limit = count < 0 ? limit_ - delivered_ : std::min<int64_t>(count, limit_ - delivered_);
  std::vector<core::Variant> rows;
  if (count != 0 && !atEnd_ && limit > 0) {
    ReadTransaction snapshot(db_);
    rows = ReadTopRows(limit);
    lastPacketRows_ = rows.size() + top_->LoadNested(db_, rows);
    rowsSinceRelease_ += lastPacketRows_;
  }
  recsOut = static_cast<int>(rows.size());
  core::Variant metadata =
      (options & midas::kGetMetadata) || count == 0 ? Metadata() : core::Variant();
  return midas::MakePacket(std::move(metadata), ArrayOfMoved(rows));
}

core::Variant Provider::Metadata() const { return midas::BuildMetadata(FieldsOf(*def_.top)); }

}  // namespace appserver
