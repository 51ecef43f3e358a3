#include "services/appserver/Resolver.h"

#include <algorithm>
#include <deque>
#include <set>
#include <span>

#include "platform/midas/AppServer.h"
#include "platform/midas/DataPacket.h"
#include "platform/text/CodePage.h"
#include "services/appserver/DeltaText.h"

namespace appserver {

namespace {

// A delta that is not what this provider sends out: refused as a whole.
[[noreturn]] void Malformed(const std::string& why) {
  throw DbError(DbErrorKind::Other, "The delta packet is malformed: " + why);
}

// The values of a row's original or current half; Empty gives none.
std::span<const core::Variant> Values(const core::Variant& v, const char* what) {
  if (v.IsEmpty()) return {};
  return midas::ArrayItems(v, what);
}

// How the delta's fields (in the client's order) map to the provider's fields.
struct FieldMap {
  std::vector<int> target;                        // provider field index or -1
  std::vector<std::unique_ptr<FieldMap>> nested;  // per delta field, for nested fields
  std::vector<int> source;                        // per provider field: delta field or -1
};

std::unique_ptr<FieldMap> BuildMap(const midas::PacketFields& fields, const DatasetDef& def) {
  auto map = std::make_unique<FieldMap>();
  map->source.assign(def.fields.size(), -1);
  for (const midas::PacketField& d : fields) {
    int target = def.FieldIndex(d.name);
    std::unique_ptr<FieldMap> nested;
    if (target >= 0) {
      const FieldDef& f = def.fields[static_cast<size_t>(target)];
      bool deltaNested = d.type == "nested";
      if (deltaNested != (f.nested >= 0)) Malformed("field " + f.name + " has the wrong type");
      if (deltaNested) nested = BuildMap(d.nested, *def.children[static_cast<size_t>(f.nested)]);
      map->source[static_cast<size_t>(target)] = static_cast<int>(map->target.size());
    }
    map->target.push_back(target);
    map->nested.push_back(std::move(nested));
  }
  return map;
}

std::string ContextOf(const DatasetDef& def, const std::vector<core::Variant>& key) {
  std::string text = def.table;
  for (size_t i = 0; i < def.key.size(); ++i)
    text += (i ? ", " : " ") + def.key[i] + "=" + core::VarToStr(key[i]);
  return text;
}

// The value converted for its column; raises EVariantError or EConvertError when it does
// not convert.
core::Variant ToColumn(const ColumnDef& c, const core::Variant& v) {
  if (v.IsEmptyOrNull()) return core::Variant::Null();
  switch (c.type) {
    case ColumnType::Real: return core::Variant(v.AsDouble());
    case ColumnType::Integer: return core::Variant(v.AsInt64());
    case ColumnType::Text: break;
  }
  return core::Variant(v.AsString());
}

// True when the value is stored as it is (ToColumn would give the same value back).
bool FitsColumn(const ColumnDef& c, const core::Variant& v) {
  switch (c.type) {
    case ColumnType::Real: return v.Type() == core::VarType::Double;
    case ColumnType::Integer:
      return v.Type() == core::VarType::Int64 || v.Type() == core::VarType::Integer ||
             v.Type() == core::VarType::Smallint;
    case ColumnType::Text: break;
  }
  return v.IsString();
}

// What a statement of one kind sets (or inserts) and compares: enough to write its SQL.
struct Shape {
  std::vector<size_t> sets;
  std::vector<std::pair<size_t, bool>> compared;  // field, compared as a real number
};

std::string ShapeKey(char kind, const DatasetDef& def, const Shape& shape) {
  std::string key(1, kind);
  const DatasetDef* address = &def;
  key.append(reinterpret_cast<const char*>(&address), sizeof address);
  auto add = [&](size_t i) {
    key.push_back(static_cast<char>(i & 0xff));
    key.push_back(static_cast<char>(i >> 8));
  };
  for (size_t i : shape.sets) add(i);
  key.push_back('|');
  for (const auto& [i, real] : shape.compared) {
    add(i);
    key.push_back(real ? 'r' : 'c');
  }
  return key;
}

// The tests of the key and of the compared fields (each equal to its value as read, Null
// included), their parameters numbered on from next.
std::string MatchSql(const DatasetDef& def, const Shape& shape, size_t next,
                     const char* sameValue) {
  std::string sql;
  for (size_t k = 0; k < def.key.size(); ++k)
    sql += (k ? " AND " : " WHERE ") + def.key[k] + " = ?" + std::to_string(next++);
  std::string same = std::string(" ") + sameValue + " ";
  for (const auto& [i, real] : shape.compared) {
    const std::string& name = def.fields[i].name;
    std::string p = "?";
    p += std::to_string(next++);
    if (real)
      sql += " AND (" + name + same + p + " OR ABS(" + name + " - " + p + ") < 1e-9)";
    else
      sql += " AND " + name + same + p;
  }
  return sql;
}

}  // namespace

struct Resolver::DatasetInfo {
  const DatasetDef* def = nullptr;
  std::vector<size_t> keyFields, linkFields;
  int flagField = -1;                     // the change counter
  std::vector<const ColumnDef*> columns;  // per field: its column when it is stored
};

struct Resolver::Row {
  int state = 0;
  const DatasetInfo* info = nullptr;
  const FieldMap* map = nullptr;
  // The row's halves as the delta holds them (in the delta's field order); empty when not sent.
  std::span<const core::Variant> originalValues, currentValues;
  std::vector<std::pair<size_t, core::Variant>> masterKey;  // link fields taken from the master
  std::vector<std::vector<Row>> children;                   // per nested dataset
  std::vector<int> path;

  const DatasetDef& Def() const { return *info->def; }
  // A provider field's value as read, and as it will be saved; Empty when not sent.
  const core::Variant& Original(size_t field) const { return From(originalValues, field); }
  const core::Variant& Current(size_t field) const {
    for (const auto& [f, value] : masterKey)
      if (f == field) return value;
    return From(currentValues, field);
  }

  // The key as the row was read, and as it will be after this save.
  std::vector<core::Variant> OldKey() const {
    std::vector<core::Variant> key;
    for (size_t k : info->keyFields) key.push_back(Original(k));
    return key;
  }
  std::vector<core::Variant> NewKey() const {
    std::vector<core::Variant> key;
    for (size_t k : info->keyFields) key.push_back(Current(k).IsEmpty() ? Original(k) : Current(k));
    return key;
  }

 private:
  const core::Variant& From(std::span<const core::Variant> values, size_t field) const {
    static const core::Variant empty;
    int j = map->source[field];
    return j < 0 || values.empty() ? empty : values[static_cast<size_t>(j)];
  }
};

// One apply call: the parsed rows, the errors found so far.
struct Resolver::Run {
  Run(Resolver& resolver, int allowed) : self(resolver), maxErrors(allowed) {}

  Resolver& self;
  int maxErrors;
  std::vector<midas::PacketError> errors;
  std::string lastInsertedNumber;
  std::set<const Row*> failed;
  // The parameters of the statement being run: the delta's own values, or converted ones.
  std::vector<const core::Variant*> params;
  std::deque<core::Variant> converted;

  struct Stop {};  // more errors than the caller allows: nothing is applied

  void Fail(const Row& row, int code, const std::string& message) {
    failed.insert(&row);
    std::vector<core::Variant> key = row.state == midas::kRowInserted ? row.NewKey() : row.OldKey();
    errors.push_back({row.path, message, code, ContextOf(row.Def(), key)});
    if (maxErrors >= 0 && static_cast<int>(errors.size()) > maxErrors) throw Stop{};
  }

  void StartStatement() {
    params.clear();
    converted.clear();
  }

  // Adds a field's value as its column stores it; false with the error recorded when it
  // does not fit.
  bool AddValue(const Row& row, size_t field, const core::Variant& value) {
    const FieldDef& f = row.Def().fields[field];
    const ColumnDef& c = *row.info->columns[field];
    const core::Variant* out = &value;
    if (!FitsColumn(c, value)) {
      try {
        out = &converted.emplace_back(ToColumn(c, value));
      } catch (const core::Exception&) {
        Fail(row, kInvalidValue, "字段 " + f.name + " 的值无效");
        return false;
      }
    }
    if (c.type == ColumnType::Text && !out->IsNull()) {
      if (auto unreadable = UnreadableText(f.name, out->StringRef())) {
        Fail(row, kInvalidValue, *unreadable);
        return false;
      }
      size_t length = text::GbkLength(out->StringRef());
      if (length > static_cast<size_t>(c.size)) {
        Fail(row, kTextTooLong,
             "字段 " + f.name + " 的内容过长: 最多 " + std::to_string(c.size) + " 字节, 实际 " +
                 std::to_string(length) + " 字节");
        return false;
      }
    }
    params.push_back(out);
    return true;
  }

  // Adds the key as read and the compared fields' values as read.
  void AddMatch(const Row& row, const std::vector<size_t>& compared, Shape& shape) {
    for (size_t k : row.info->keyFields) params.push_back(&row.Original(k));
    for (size_t i : compared) {
      const ColumnDef& c = *row.info->columns[i];
      const core::Variant& original = row.Original(i);
      const core::Variant* v = &original;
      if (!FitsColumn(c, original)) {
        core::Variant& slot = converted.emplace_back();
        try {
          slot = ToColumn(c, original);
        } catch (const core::Exception&) {
          slot = original.IsString() ? original : core::Variant::Null();
        }
        v = &slot;
      }
      params.push_back(v);
      shape.compared.emplace_back(i, c.type == ColumnType::Real && !v->IsNull());
    }
  }

  // Runs a statement with the parameters gathered; the number of rows it changed.
  int64_t Execute(Statement& stmt) {
    stmt.ClearBindings();
    for (size_t i = 0; i < params.size(); ++i) stmt.BindAt(static_cast<int>(i) + 1, *params[i]);
    while (stmt.Step()) {
    }
    return self.db_.ChangedRows();
  }

  Statement& UpdateStatement(const DatasetDef& def, const Shape& shape) {
    return self.Shaped(ShapeKey('U', def, shape), [&] {
      std::string sets;
      for (size_t n = 0; n < shape.sets.size(); ++n)
        sets += (n ? ", " : "") + def.fields[shape.sets[n]].name + " = ?" + std::to_string(n + 1);
      return "UPDATE " + def.table + " SET " + sets +
             MatchSql(def, shape, shape.sets.size() + 1, self.db_.SameValueOperator());
    });
  }

  Statement& DeleteStatement(const DatasetDef& def, const Shape& shape) {
    return self.Shaped(ShapeKey('D', def, shape), [&] {
      return "DELETE FROM " + def.table + MatchSql(def, shape, 1, self.db_.SameValueOperator());
    });
  }

  Statement& InsertStatement(const DatasetDef& def, const Shape& shape) {
    return self.Shaped(ShapeKey('I', def, shape), [&] {
      std::string columns, values;
      for (size_t n = 0; n < shape.sets.size(); ++n) {
        columns += (n ? ", " : "") + def.fields[shape.sets[n]].name;
        values += (n ? ", ?" : "?") + std::to_string(n + 1);
      }
      return "INSERT INTO " + def.table + " (" + columns + ") VALUES (" + values + ")";
    });
  }

  void DatabaseFailure(const Row& row, const DbError& e) {
    if (e.Kind() == DbErrorKind::Busy) throw;  // not this row's fault: the whole save fails
    if (e.Kind() == DbErrorKind::Duplicate)
      Fail(row, kDuplicateKey, "资料重复: 已有相同键值的记录");
    else if (e.Kind() == DbErrorKind::NotNull)
      Fail(row, kValueRequired, "必须输入的字段没有内容");
    else
      Fail(row, kDatabaseFailure, e.Message());
  }

  std::vector<size_t> ChangeCounter(const Row& row) {
    int flag = row.info->flagField;
    if (flag >= 0 && !row.Original(static_cast<size_t>(flag)).IsEmpty())
      return {static_cast<size_t>(flag)};
    return {};
  }

  bool Exists(const Row& row) {
    const DatasetDef& def = row.Def();
    Statement& stmt = self.Shaped(ShapeKey('E', def, {}), [&] {
      return "SELECT 1 FROM " + def.table + MatchSql(def, {}, 1, self.db_.SameValueOperator());
    });
    stmt.ClearBindings();
    for (size_t k = 0; k < row.info->keyFields.size(); ++k)
      stmt.BindAt(static_cast<int>(k) + 1, row.Original(row.info->keyFields[k]));
    bool found = stmt.Step();
    stmt.Reset();
    return found;
  }

  void ChangedByOthers(const Row& row) {
    bool gone = !Exists(row);
    Fail(
        row, kChangedByOthers,
        gone ? "此记录已被其他用户删除, 请重新查询" : "此记录已被其他用户修改, 请重新查询后再修改");
  }

  // Removes the nested rows of a deleted row that the delta did not name.
  void CascadeDelete(const DatasetDef& def, const std::vector<core::Variant>& key) {
    for (const auto& child : def.children) {
      std::string where;
      for (size_t i = 0; i < child->link.size(); ++i)
        where += (i ? " AND " : " WHERE ") + child->link[i] + " = ?" + std::to_string(i + 1);
      if (!child->children.empty()) {
        std::string list;
        for (const std::string& k : child->key) list += (list.empty() ? "" : ", ") + k;
        Statement& keys = self.db_.Cached("SELECT " + list + " FROM " + child->table + where);
        keys.Bind(key);
        std::vector<std::vector<core::Variant>> childKeys;
        appserver::Row r;
        while (keys.Next(r)) childKeys.push_back(r);
        for (const auto& k : childKeys) CascadeDelete(*child, k);
      }
      self.db_.Execute("DELETE FROM " + child->table + where, key);
    }
  }

  bool AnyFailedBelow(const Row& row) const {
    for (const auto& nested : row.children)
      for (const Row& child : nested)
        if (failed.count(&child) || AnyFailedBelow(child)) return true;
    return false;
  }

  // The changed rows below a row that could not be saved were not saved either.
  void NotAppliedBelow(const Row& row) {
    for (const auto& nested : row.children)
      for (const Row& child : nested) {
        if (child.state == midas::kRowDeleted || failed.count(&child)) continue;
        Fail(child, kNotApplied, "单头资料未能保存, 此笔资料也未保存");
        NotAppliedBelow(child);
      }
  }

  void Delete(const Row& row) {
    if (failed.count(&row)) return;
    if (AnyFailedBelow(row)) {
      Fail(row, kNotApplied, "此笔资料的单身未能删除, 此笔资料也未删除");
      return;
    }
    StartStatement();
    Shape shape;
    AddMatch(row, ChangeCounter(row), shape);
    if (Execute(DeleteStatement(row.Def(), shape)) != 1) {
      ChangedByOthers(row);
      return;
    }
    CascadeDelete(row.Def(), row.OldKey());
  }

  // Nested rows always carry their master's key in their link fields.
  void TakeMasterKey(Row& row, const std::vector<core::Variant>& masterKey) {
    const std::vector<size_t>& links = row.info->linkFields;
    for (size_t i = 0; i < links.size() && i < masterKey.size(); ++i)
      if (row.state == midas::kRowInserted ||
          core::VarToStr(row.Original(links[i])) != core::VarToStr(masterKey[i]))
        row.masterKey.emplace_back(links[i], masterKey[i]);
  }

  // The stored fields the row sends a value for, added as parameters.
  bool AddSentValues(const Row& row, Shape& shape) {
    const DatasetDef& def = row.Def();
    for (size_t i = 0; i < def.fields.size(); ++i) {
      if (!def.fields[i].stored || row.Current(i).IsEmpty()) continue;
      if (!AddValue(row, i, row.Current(i))) return false;
      shape.sets.push_back(i);
    }
    return true;
  }

  bool Insert(const Row& row) {
    StartStatement();
    Shape shape;
    if (!AddSentValues(row, shape)) return false;
    try {
      Execute(InsertStatement(row.Def(), shape));
    } catch (const DbError& e) {
      DatabaseFailure(row, e);
      return false;
    }
    return true;
  }

  bool Update(const Row& row) {
    StartStatement();
    Shape shape;
    if (!AddSentValues(row, shape)) return false;
    if (shape.sets.empty()) {
      if (Exists(row)) return true;
      ChangedByOthers(row);
      return false;
    }
    std::vector<size_t> compared = ChangeCounter(row);
    for (size_t i : shape.sets)
      if (!row.Original(i).IsEmpty() &&
          std::find(compared.begin(), compared.end(), i) == compared.end())
        compared.push_back(i);
    AddMatch(row, compared, shape);
    try {
      if (Execute(UpdateStatement(row.Def(), shape)) == 1) return true;
    } catch (const DbError& e) {
      DatabaseFailure(row, e);
      return false;
    }
    ChangedByOthers(row);
    return false;
  }

  void CheckRights(const Row& row, const ApplyRights& rights) {
    if (row.state == midas::kRowInserted && !rights.insert)
      Fail(row, kNoRight, "您没有新增资料的权限");
    else if (row.state == midas::kRowDeleted && !rights.remove)
      Fail(row, kNoRight, "您没有删除资料的权限");
    else if ((row.state == midas::kRowModified || row.state == midas::kRowDetailsOnly) &&
             !rights.modify)
      Fail(row, kNoRight, "您没有修改资料的权限");
  }

  void CollectDeletes(std::vector<Row>& rows, size_t depth,
                      std::vector<std::pair<size_t, const Row*>>& out) {
    for (Row& r : rows) {
      if (r.state == midas::kRowDeleted) out.emplace_back(depth, &r);
      for (auto& nested : r.children) CollectDeletes(nested, depth + 1, out);
    }
  }

  void WriteTopDown(Row& row) {
    bool ok = true;
    if (row.state == midas::kRowDeleted) return;  // deleted in the first pass, with its rows
    if (failed.count(&row)) return;
    if (row.state == midas::kRowInserted)
      ok = Insert(row);
    else if (row.state == midas::kRowModified)
      ok = Update(row);
    else if (!Exists(row)) {
      ChangedByOthers(row);
      ok = false;
    }
    if (!ok) {
      NotAppliedBelow(row);  // they would land under a row that is not there
      return;
    }
    std::vector<core::Variant> key = row.NewKey();
    for (auto& nested : row.children)
      for (Row& child : nested) {
        TakeMasterKey(child, key);
        WriteTopDown(child);
      }
  }
};

namespace {

using Infos = std::map<const DatasetDef*, std::unique_ptr<Resolver::DatasetInfo>>;

// Parses the delta rows of one dataset level; their paths count on from firstIndex (the
// nested fields of one row number their rows on, in field order). The rows refer to the
// delta's values, which outlive them. Returns how many there were.
int ParseRows(const core::Variant& rows, const FieldMap& map, const DatasetDef& def,
              const Infos& infos, const std::vector<int>& parentPath, int firstIndex,
              std::vector<Resolver::Row>& out) {
  std::span<const core::Variant> list = Values(rows, "the rows");
  out.reserve(out.size() + list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    std::span<const core::Variant> r = midas::ArrayItems(list[i], "a delta row");
    if (r.size() != 3) Malformed("a delta row must have state, original and current values");
    Resolver::Row& row = out.emplace_back();
    row.info = infos.at(&def).get();
    row.map = &map;
    row.state = r[0].AsInteger();
    if (row.state != midas::kRowInserted && row.state != midas::kRowModified &&
        row.state != midas::kRowDeleted && row.state != midas::kRowDetailsOnly)
      Malformed("unknown row state " + std::to_string(row.state));
    row.path = parentPath;
    row.path.push_back(firstIndex + static_cast<int>(i));
    row.children.resize(def.children.size());
    row.originalValues = Values(r[1], "the original values");
    row.currentValues = Values(r[2], "the current values");
    auto checkSize = [&](std::span<const core::Variant> values, bool required) {
      if ((required || !values.empty()) && values.size() != map.target.size())
        Malformed("a row does not have one value per field");
    };
    checkSize(row.originalValues, row.state != midas::kRowInserted);
    checkSize(row.currentValues,
              row.state == midas::kRowInserted || row.state == midas::kRowModified);
    int nestedIndex = 0;
    for (size_t j = 0; j < map.target.size(); ++j) {
      int t = map.target[j];
      if (t < 0 || !map.nested[j] || row.currentValues.empty()) continue;
      int nested = def.fields[static_cast<size_t>(t)].nested;
      nestedIndex += ParseRows(row.currentValues[j], *map.nested[j],
                               *def.children[static_cast<size_t>(nested)], infos, row.path,
                               nestedIndex, row.children[static_cast<size_t>(nested)]);
    }
    for (size_t k = 0; k < def.key.size(); ++k)
      if (row.state != midas::kRowInserted && row.Original(row.info->keyFields[k]).IsEmpty())
        Malformed("a changed row lacks its key field " + def.key[k]);
  }
  return static_cast<int>(list.size());
}

}  // namespace

Resolver::Resolver(Database& db, const ProviderDef& def) : db_(db), def_(def) { AddInfo(*def.top); }
Resolver::~Resolver() = default;

void Resolver::AddInfo(const DatasetDef& def) {
  auto info = std::make_unique<DatasetInfo>();
  info->def = &def;
  auto fieldOf = [&](const std::string& name) {
    int i = def.FieldIndex(name);
    if (i < 0)
      throw DbError(DbErrorKind::Other, "Provider field " + name + " is not in " + def.table);
    return static_cast<size_t>(i);
  };
  for (const std::string& k : def.key) info->keyFields.push_back(fieldOf(k));
  for (const std::string& l : def.link) info->linkFields.push_back(fieldOf(l));
  info->flagField = def.FieldIndex("FLAG");
  const TableDef& table = SchemaTable(def.table);
  for (const FieldDef& f : def.fields)
    info->columns.push_back(f.stored ? table.Find(f.name) : nullptr);
  infos_[&def] = std::move(info);
  for (const auto& child : def.children) AddInfo(*child);
}

Statement& Resolver::Shaped(const std::string& shape, const std::function<std::string()>& sql) {
  auto& slot = shapes_[shape];
  if (!slot) slot = &db_.Cached(sql());
  return *slot;
}

ApplyResult Resolver::Apply(const core::Variant& delta, int maxErrors, const ApplyRights& rights) {
  // The rows refer to the packet's values and to the field map: both live until the end.
  midas::PacketParts packet;
  std::unique_ptr<FieldMap> map;
  std::vector<Row> rows;
  try {
    packet = midas::SplitPacket(delta);
    map = BuildMap(midas::ParseMetadata(packet.metadata), *def_.top);
    for (const std::string& k : def_.top->key)
      if (std::find(map->target.begin(), map->target.end(), def_.top->FieldIndex(k)) ==
          map->target.end())
        Malformed("the key field " + k + " is missing");
    ParseRows(packet.rows, *map, *def_.top, infos_, {}, 0, rows);
  } catch (const core::EVariantError& e) {
    Malformed(e.Message());
  }

  Run run(*this, maxErrors);
  ApplyResult result;
  try {
    for (const Row& r : rows) {
      size_t before = run.errors.size();
      run.CheckRights(r, rights);
      if (run.errors.size() > before) run.NotAppliedBelow(r);
    }
    {
      Transaction tx(db_);
      std::vector<std::pair<size_t, const Row*>> deletes;
      run.CollectDeletes(rows, 0, deletes);
      std::stable_sort(deletes.begin(), deletes.end(),
                       [](const auto& a, const auto& b) { return a.first > b.first; });
      for (const auto& d : deletes) run.Delete(*d.second);
      for (Row& r : rows) {
        run.WriteTopDown(r);
        if (r.state == midas::kRowInserted && !run.failed.count(&r))
          run.lastInsertedNumber = core::VarToStr(r.NewKey().back());
      }
      if (beforeCommit_) beforeCommit_();
      tx.Commit();
    }
  } catch (const Run::Stop&) {
    // the transaction has been rolled back; the errors say why
  }
  if (run.errors.empty()) result.lastInsertedNumber = run.lastInsertedNumber;

  result.errorCount = static_cast<int>(run.errors.size());
  result.errors = midas::BuildErrors(run.errors);
  return result;
}

}  // namespace appserver
