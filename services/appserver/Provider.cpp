#include "services/appserver/Provider.h"

#include <unordered_map>

#include "platform/midas/AppServer.h"
#include "platform/midas/DataPacket.h"
#include "services/appserver/ClientSql.h"

namespace appserver {

namespace {

std::string KeyText(const Row& row, const std::vector<int>& columns) {
  std::string text;
  for (int c : columns) {
    text += core::VarToStr(row[static_cast<size_t>(c)]);
    text += '\x1f';
  }
  return text;
}

core::Variant PacketValue(const FieldDef& f, const core::Variant& v) {
  if (v.IsNull()) return core::Variant::Null();
  if (f.type == "r8") return core::Variant(v.AsDouble());
  if (f.type == "i4") return core::Variant(static_cast<int32_t>(v.AsInt64()));
  return core::Variant(v.AsString());
}

midas::PacketFields FieldsOf(const DatasetDef& def) {
  midas::PacketFields fields;
  for (const FieldDef& f : def.fields)
    fields.emplace_back(f.name, f.type, f.width, f.flags,
                        f.nested >= 0 ? FieldsOf(*def.children[static_cast<size_t>(f.nested)])
                                      : midas::PacketFields());
  return fields;
}

}  // namespace

std::string SelectList(const DatasetDef& def) {
  std::string list;
  for (const FieldDef& f : def.fields) {
    if (f.nested >= 0) continue;
    if (!list.empty()) list += ", ";
    list += f.expression + " AS " + f.name;
  }
  return list;
}

struct Provider::Reader {
  const DatasetDef* def = nullptr;
  std::vector<int> column;  // per field: its SELECT column, -1 for a nested field
  std::vector<int> keyColumns;
  std::vector<int> linkColumns;
  std::unique_ptr<Statement> byTopKey;  // nested datasets: their rows for one top row
  std::vector<std::unique_ptr<Reader>> children;
  std::unordered_map<std::string, std::vector<Row>> rowsByMaster;

  explicit Reader(const DatasetDef& d) : def(&d) {
    int next = 0;
    for (const FieldDef& f : d.fields) column.push_back(f.nested >= 0 ? -1 : next++);
    auto columnsOf = [&](const std::vector<std::string>& names) {
      std::vector<int> result;
      for (const std::string& n : names) {
        int i = d.FieldIndex(n);
        if (i < 0 || column[static_cast<size_t>(i)] < 0)
          throw DbError(DbErrorKind::Other, "Provider field " + n + " is not in " + d.table);
        result.push_back(column[static_cast<size_t>(i)]);
      }
      return result;
    };
    keyColumns = columnsOf(d.key);
    linkColumns = columnsOf(d.link);
    for (const auto& c : d.children) children.push_back(std::make_unique<Reader>(*c));
  }

  // Reads the nested rows of every level below this dataset for one top row.
  void LoadNested(Database& db, const std::vector<core::Variant>& topKey) {
    for (auto& child : children) {
      const DatasetDef& cd = *child->def;
      if (!child->byTopKey) {
        std::string sql = "SELECT " + SelectList(cd) + " FROM " + cd.table + cd.joins + " WHERE ";
        for (size_t i = 0; i < cd.rootLinkCount; ++i)
          sql += (i ? " AND " : "") + cd.table + "." + cd.link[i] + " = ?" + std::to_string(i + 1);
        if (!cd.order.empty()) sql += " ORDER BY " + cd.order;
        child->byTopKey = db.Prepare(sql);
      }
      child->rowsByMaster.clear();
      child->byTopKey->Bind(topKey);
      Row row;
      while (child->byTopKey->Next(row))
        child->rowsByMaster[KeyText(row, child->linkColumns)].push_back(row);
      child->LoadNested(db, topKey);
    }
  }

  core::Variant Assemble(const Row& row) const {
    core::Variant values = core::VarArrayCreate({0, static_cast<int>(def->fields.size()) - 1});
    for (size_t i = 0; i < def->fields.size(); ++i) {
      const FieldDef& f = def->fields[i];
      if (f.nested < 0) {
        values[static_cast<int>(i)] = PacketValue(f, row[static_cast<size_t>(column[i])]);
        continue;
      }
      const Reader& child = *children[static_cast<size_t>(f.nested)];
      auto it = child.rowsByMaster.find(KeyText(row, keyColumns));
      std::vector<core::Variant> nested;
      if (it != child.rowsByMaster.end())
        for (const Row& r : it->second) nested.push_back(child.Assemble(r));
      values[static_cast<int>(i)] = core::VarArrayOf(nested);
    }
    return values;
  }
};

Provider::Provider(Database& db, const ProviderDef& def, std::string databaseName)
    : db_(db),
      def_(def),
      databaseName_(std::move(databaseName)),
      reader_(std::make_unique<Reader>(*def.top)) {}

Provider::~Provider() = default;

void Provider::SetQuery(std::string condition, std::string order) {
  condition_ = std::move(condition);
  order_ = std::move(order);
  open_ = false;
}

std::string Provider::TopSelect() const {
  const DatasetDef& top = *def_.top;
  std::string sql = "SELECT " + SelectList(top) + " FROM " + top.table + top.joins;
  std::string where = core::Trim(ResolveTablePrefixes(condition_, databaseName_));
  if (!where.empty()) sql += " WHERE (" + where + ")";
  std::string order = core::Trim(ResolveTablePrefixes(order_, databaseName_));
  if (order.empty())
    for (const std::string& k : top.key) order += (order.empty() ? "" : ", ") + top.table + "." + k;
  sql += " ORDER BY " + order;
  if (topRow_ > 0) sql += " LIMIT " + std::to_string(topRow_);
  return sql;
}

void Provider::OpenQuery() {
  std::unique_ptr<Statement> stmt;
  try {
    stmt = db_.PrepareGuarded(TopSelect(), def_.Guard());
  } catch (const DbError& e) {
    if (e.Kind() != DbErrorKind::Other) throw;
    throw DbError(DbErrorKind::Other, "The query condition or order cannot be run: " + e.Message());
  }
  stmt->Bind({});
  std::vector<Row> rows;
  Row row;
  while (stmt->Next(row)) rows.push_back(row);
  topRows_ = std::move(rows);
  position_ = 0;
  open_ = true;
}

core::Variant Provider::BuildPacketRows(size_t from, size_t count) {
  core::Variant rows = core::VarArrayCreate({0, static_cast<int>(count) - 1});
  const DatasetDef& top = *def_.top;
  for (size_t i = 0; i < count; ++i) {
    const Row& row = topRows_[from + i];
    std::vector<core::Variant> topKey;
    for (size_t k = 0; k < top.key.size(); ++k)
      topKey.push_back(row[static_cast<size_t>(reader_->keyColumns[k])]);
    reader_->LoadNested(db_, topKey);
    rows[static_cast<int>(i)] = reader_->Assemble(row);
  }
  return rows;
}

core::Variant Provider::GetRecords(int count, int& recsOut, int options) {
  if ((options & midas::kReset) || !open_) OpenQuery();
  size_t remaining = topRows_.size() - position_;
  size_t take = count < 0 ? remaining : std::min(remaining, static_cast<size_t>(count));
  core::Variant rows = BuildPacketRows(position_, take);
  position_ += take;
  recsOut = static_cast<int>(take);
  core::Variant metadata =
      (options & midas::kGetMetadata) || count == 0 ? Metadata() : core::Variant();
  return midas::MakePacket(std::move(metadata), std::move(rows));
}

core::Variant Provider::Metadata() const { return midas::BuildMetadata(FieldsOf(*def_.top)); }

}  // namespace appserver
