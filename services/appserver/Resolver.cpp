#include "services/appserver/Resolver.h"

#include <algorithm>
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
};

std::unique_ptr<FieldMap> BuildMap(const midas::PacketFields& fields, const DatasetDef& def) {
  auto map = std::make_unique<FieldMap>();
  for (const midas::PacketField& d : fields) {
    int target = def.FieldIndex(d.name);
    std::unique_ptr<FieldMap> nested;
    if (target >= 0) {
      const FieldDef& f = def.fields[static_cast<size_t>(target)];
      bool deltaNested = d.type == "nested";
      if (deltaNested != (f.nested >= 0)) Malformed("field " + f.name + " has the wrong type");
      if (deltaNested) nested = BuildMap(d.nested, *def.children[static_cast<size_t>(f.nested)]);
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

const ColumnDef& ColumnOf(const DatasetDef& def, const FieldDef& f) {
  return *SchemaTable(def.table).Find(f.name);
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

}  // namespace

struct Resolver::Row {
  int state = 0;
  const DatasetDef* def = nullptr;
  std::vector<core::Variant> original, current;  // by provider field; Empty when not sent
  std::vector<std::vector<Row>> children;        // per nested dataset of def
  std::vector<int> path;

  // The key as the row was read, and as it will be after this save.
  std::vector<core::Variant> OldKey() const { return KeyFrom(original); }
  std::vector<core::Variant> NewKey() const {
    std::vector<core::Variant> key;
    for (const std::string& k : def->key) {
      size_t i = static_cast<size_t>(def->FieldIndex(k));
      key.push_back(current[i].IsEmpty() ? original[i] : current[i]);
    }
    return key;
  }
  std::vector<core::Variant> KeyFrom(const std::vector<core::Variant>& values) const {
    std::vector<core::Variant> key;
    for (const std::string& k : def->key)
      key.push_back(values[static_cast<size_t>(def->FieldIndex(k))]);
    return key;
  }
};

// One apply call: the parsed rows, the errors found so far.
struct Resolver::Run {
  Resolver& self;
  int maxErrors;
  std::vector<midas::PacketError> errors;
  std::string lastInsertedNumber;
  std::set<const Row*> failed;

  struct Stop {};  // more errors than the caller allows: nothing is applied

  void Fail(const Row& row, int code, const std::string& message) {
    failed.insert(&row);
    std::vector<core::Variant> key = row.state == midas::kRowInserted ? row.NewKey() : row.OldKey();
    errors.push_back({row.path, message, code, ContextOf(*row.def, key)});
    if (maxErrors >= 0 && static_cast<int>(errors.size()) > maxErrors) throw Stop{};
  }

  // Checks a value against its column; false with the error recorded when it does not fit.
  bool Convert(const Row& row, const FieldDef& f, const core::Variant& value, core::Variant& out) {
    const ColumnDef& c = ColumnOf(*row.def, f);
    try {
      out = ToColumn(c, value);
    } catch (const core::Exception&) {
      Fail(row, kInvalidValue, "字段 " + f.name + " 的值无效");
      return false;
    }
    if (c.type == ColumnType::Text && !out.IsNull()) {
      if (auto unreadable = UnreadableText(f.name, out.AsString())) {
        Fail(row, kInvalidValue, *unreadable);
        return false;
      }
      size_t length = text::GbkLength(out.AsString());
      if (length > static_cast<size_t>(c.size)) {
        Fail(row, kTextTooLong,
             "字段 " + f.name + " 的内容过长: 最多 " + std::to_string(c.size) + " 字节, 实际 " +
                 std::to_string(length) + " 字节");
        return false;
      }
    }
    return true;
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

  // Appends the tests of the key, the change counter and the given fields (each equal to
  // its value as read, Null included).
  void AppendMatch(const Row& row, const std::vector<size_t>& compared, std::string& sql,
                   std::vector<core::Variant>& params) {
    const DatasetDef& def = *row.def;
    std::vector<core::Variant> key = row.OldKey();
    for (size_t k = 0; k < def.key.size(); ++k) {
      params.push_back(key[k]);
      sql += (k ? " AND " : " WHERE ") + def.key[k] + " = ?" + std::to_string(params.size());
    }
    for (size_t i : compared) {
      const FieldDef& f = def.fields[i];
      const ColumnDef& c = ColumnOf(def, f);
      core::Variant v;
      try {
        v = ToColumn(c, row.original[i]);
      } catch (const core::Exception&) {
        v = row.original[i].IsString() ? row.original[i] : core::Variant::Null();
      }
      params.push_back(v);
      std::string p = "?" + std::to_string(params.size());
      std::string same = std::string(" ") + self.db_.SameValueOperator() + " ";
      if (c.type == ColumnType::Real && !v.IsNull())
        sql += " AND (" + f.name + same + p + " OR ABS(" + f.name + " - " + p + ") < 1e-9)";
      else
        sql += " AND " + f.name + same + p;
    }
  }

  std::vector<size_t> ChangeCounter(const Row& row) {
    int flag = row.def->FieldIndex("FLAG");
    if (flag >= 0 && !row.original[static_cast<size_t>(flag)].IsEmpty())
      return {static_cast<size_t>(flag)};
    return {};
  }

  bool Exists(const DatasetDef& def, const std::vector<core::Variant>& key) {
    std::string sql = "SELECT 1 FROM " + def.table;
    for (size_t k = 0; k < def.key.size(); ++k)
      sql += (k ? " AND " : " WHERE ") + def.key[k] + " = ?" + std::to_string(k + 1);
    Statement& stmt = self.db_.Cached(sql);
    stmt.Bind(key);
    appserver::Row r;
    bool found = stmt.Next(r);
    stmt.Reset();
    return found;
  }

  void ChangedByOthers(const Row& row) {
    bool gone = !Exists(*row.def, row.OldKey());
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
    std::string sql = "DELETE FROM " + row.def->table;
    std::vector<core::Variant> params;
    AppendMatch(row, ChangeCounter(row), sql, params);
    if (self.db_.Execute(sql, params) != 1) {
      ChangedByOthers(row);
      return;
    }
    CascadeDelete(*row.def, row.OldKey());
  }

  // Nested rows always carry their master's key in their link fields.
  void TakeMasterKey(Row& row, const std::vector<core::Variant>& masterKey) {
    for (size_t i = 0; i < row.def->link.size() && i < masterKey.size(); ++i) {
      size_t f = static_cast<size_t>(row.def->FieldIndex(row.def->link[i]));
      if (row.state == midas::kRowInserted ||
          core::VarToStr(row.original[f]) != core::VarToStr(masterKey[i]))
        row.current[f] = masterKey[i];
    }
  }

  bool Insert(const Row& row) {
    const DatasetDef& def = *row.def;
    std::string columns, values;
    std::vector<core::Variant> params;
    for (size_t i = 0; i < def.fields.size(); ++i) {
      const FieldDef& f = def.fields[i];
      if (!f.stored || row.current[i].IsEmpty()) continue;
      core::Variant v;
      if (!Convert(row, f, row.current[i], v)) return false;
      params.push_back(v);
      columns += (columns.empty() ? "" : ", ") + f.name;
      values += (values.empty() ? "?" : ", ?") + std::to_string(params.size());
    }
    try {
      self.db_.Execute("INSERT INTO " + def.table + " (" + columns + ") VALUES (" + values + ")",
                       params);
    } catch (const DbError& e) {
      DatabaseFailure(row, e);
      return false;
    }
    return true;
  }

  bool Update(const Row& row) {
    const DatasetDef& def = *row.def;
    std::string sets;
    std::vector<core::Variant> params;
    std::vector<size_t> compared = ChangeCounter(row);
    for (size_t i = 0; i < def.fields.size(); ++i) {
      const FieldDef& f = def.fields[i];
      if (!f.stored || row.current[i].IsEmpty()) continue;
      core::Variant v;
      if (!Convert(row, f, row.current[i], v)) return false;
      params.push_back(v);
      sets += (sets.empty() ? "" : ", ") + f.name + " = ?" + std::to_string(params.size());
      if (!row.original[i].IsEmpty() &&
          std::find(compared.begin(), compared.end(), i) == compared.end())
        compared.push_back(i);
    }
    if (sets.empty()) {
      if (Exists(def, row.OldKey())) return true;
      ChangedByOthers(row);
      return false;
    }
    std::string sql = "UPDATE " + def.table + " SET " + sets;
    AppendMatch(row, compared, sql, params);
    try {
      if (self.db_.Execute(sql, params) == 1) return true;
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
    else if (!Exists(*row.def, row.OldKey())) {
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

// Parses the delta rows of one dataset level; their paths count on from firstIndex (the
// nested fields of one row number their rows on, in field order). Returns how many there were.
int ParseRows(const core::Variant& rows, const FieldMap& map, const DatasetDef& def,
              const std::vector<int>& parentPath, int firstIndex, std::vector<Resolver::Row>& out) {
  std::span<const core::Variant> list = Values(rows, "the rows");
  for (size_t i = 0; i < list.size(); ++i) {
    std::span<const core::Variant> r = midas::ArrayItems(list[i], "a delta row");
    if (r.size() != 3) Malformed("a delta row must have state, original and current values");
    Resolver::Row row;
    row.def = &def;
    row.state = r[0].AsInteger();
    if (row.state != midas::kRowInserted && row.state != midas::kRowModified &&
        row.state != midas::kRowDeleted && row.state != midas::kRowDetailsOnly)
      Malformed("unknown row state " + std::to_string(row.state));
    row.path = parentPath;
    row.path.push_back(firstIndex + static_cast<int>(i));
    row.original.assign(def.fields.size(), core::Variant());
    row.current.assign(def.fields.size(), core::Variant());
    row.children.resize(def.children.size());
    std::span<const core::Variant> original = Values(r[1], "the original values");
    std::span<const core::Variant> current = Values(r[2], "the current values");
    auto checkSize = [&](std::span<const core::Variant> values, bool required) {
      if ((required || !values.empty()) && values.size() != map.target.size())
        Malformed("a row does not have one value per field");
    };
    checkSize(original, row.state != midas::kRowInserted);
    checkSize(current, row.state == midas::kRowInserted || row.state == midas::kRowModified);
    int nestedIndex = 0;
    for (size_t j = 0; j < map.target.size(); ++j) {
      int t = map.target[j];
      if (t < 0) continue;
      const FieldDef& f = def.fields[static_cast<size_t>(t)];
      if (f.nested >= 0) {
        if (!current.empty() && map.nested[j])
          nestedIndex +=
              ParseRows(current[j], *map.nested[j], *def.children[static_cast<size_t>(f.nested)],
                        row.path, nestedIndex, row.children[static_cast<size_t>(f.nested)]);
        continue;
      }
      if (!original.empty()) row.original[static_cast<size_t>(t)] = original[j];
      if (!current.empty()) row.current[static_cast<size_t>(t)] = current[j];
    }
    for (const std::string& k : def.key)
      if (row.state != midas::kRowInserted &&
          row.original[static_cast<size_t>(def.FieldIndex(k))].IsEmpty())
        Malformed("a changed row lacks its key field " + k);
    out.push_back(std::move(row));
  }
  return static_cast<int>(list.size());
}

}  // namespace

Resolver::Resolver(Database& db, const ProviderDef& def) : db_(db), def_(def) {}
Resolver::~Resolver() = default;

ApplyResult Resolver::Apply(const core::Variant& delta, int maxErrors, const ApplyRights& rights) {
  std::vector<Row> rows;
  try {
    midas::PacketParts packet = midas::SplitPacket(delta);
    auto map = BuildMap(midas::ParseMetadata(packet.metadata), *def_.top);
    for (const std::string& k : def_.top->key)
      if (std::find(map->target.begin(), map->target.end(), def_.top->FieldIndex(k)) ==
          map->target.end())
        Malformed("the key field " + k + " is missing");
    ParseRows(packet.rows, *map, *def_.top, {}, 0, rows);
  } catch (const core::EVariantError& e) {
    Malformed(e.Message());
  }

  Run run{*this, maxErrors, {}, {}, {}};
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
