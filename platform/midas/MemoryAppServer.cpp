/*
 * Serves rows from in-memory tables through methods called by name, and applies deltas to the same
 * tables. GetRecords moves a cursor kept in the provider and nests detail rows through RowOf,
 * while FieldsOf describes the same layout as metadata. ApplyUpdates first parses the whole delta
 * into a tree of Nodes with ParseDelta, then a Resolver changes the tables and gathers errors.
 * Tables must be added before the providers that name them, since AddProvider looks them up. The
 * cursor belongs to the provider, so callers who use the same provider share one position.
 */
#include "platform/midas/MemoryAppServer.h"

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/midas/AppServer.h"

namespace midas {

namespace {

// Ignores case and gives -1 when no field matches. Callers use the result as an unsigned index, so
// -1 has to be ruled out first.
int ColumnOf(const PacketFields& fields, std::string_view name) {
  for (size_t i = 0; i < fields.size(); ++i)
    if (core::SameText(fields[i].name, name)) return static_cast<int>(i);
  return -1;
}

const MemoryAppServer::Detail* DetailOf(const std::vector<MemoryAppServer::Detail>& details,
                                        std::string_view field) {
  for (const auto& d : details)
    if (core::SameText(d.field, field)) return &d;
  return nullptr;
}

}  // namespace

// One row of a delta, translated to the columns of its table.
struct MemoryAppServer::Node {
  int state = 0;
  std::string table;
  std::vector<core::Variant> original, current;  // by table column; Empty: not given
  // Row index at each level from the top: {2, 1} is the second row nested in the third top-level
  // row. Error entries carry it back to the caller.
  std::vector<int> path;
  std::vector<Node> children;
};

// Resolves one delta against the tables; remembers the errors in the order they happened.
class MemoryAppServer::Resolver {
 public:
  Resolver(MemoryAppServer& server, int maxErrors) : server_(server), maxErrors_(maxErrors) {}

  void Run(std::vector<Node>& top) {
    // Deletes run first, deepest level first, so detail rows go before their master and a freed
    // key can be used by a later insert. The stable sort keeps delta order within one depth. The
    // pointers stay valid because the tree is not changed while Run works.
    std::vector<std::pair<size_t, Node*>> deletes;
    CollectDeletes(top, 0, deletes);
    std::stable_sort(deletes.begin(), deletes.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& entry : deletes) {
      if (TooManyErrors()) return;
      Node& node = *entry.second;
      Apply(node, [&] { Delete(node); });
    }
    for (Node& node : top) {
      if (TooManyErrors()) return;
      UpdateTree(node, false);
    }
  }

  bool TooManyErrors() const {
    // A negative limit never stops the run. With a limit of 2, two errors are tolerated and the
    // third makes this true; with 0 the first error does.
    return maxErrors_ >= 0 && static_cast<int>(errors_.size()) > maxErrors_;
  }
  const std::vector<PacketError>& Errors() const { return errors_; }

 private:
  struct RowError {
    int code;
    std::string message;
  };

  static void CollectDeletes(std::vector<Node>& nodes, size_t depth,
                             std::vector<std::pair<size_t, Node*>>& out) {
    for (Node& node : nodes) {
      CollectDeletes(node.children, depth + 1, out);
      if (node.state == kRowDeleted) out.emplace_back(depth, &node);
    }
  }

  // Walks masters before details, so a new master row is stored before its children are tried.
  // Only a failed insert marks the subtree as failed; after a failed modify the children are still
  // tried. Under a failed master each inserted or modified row gets its own error, while a
  // details-only row gets none but passes the failure down. A deleted row ends the walk, so no
  // changes nested below it are applied here, except the deletes Run has already handled.
  void UpdateTree(Node& node, bool masterFailed) {
    if (node.state == kRowDeleted) return;
    bool failed = masterFailed;
    if (masterFailed) {
      if (node.state != kRowDetailsOnly)
        AddError(node, kErrorMasterNotApplied, "Master record was not applied");
    } else if (node.state == kRowModified) {
      Apply(node, [&] { Modify(node); });
    } else if (node.state == kRowInserted) {
      failed = !Apply(node, [&] { Insert(node); });
    }
    for (Node& child : node.children) {
      if (TooManyErrors()) return;
      UpdateTree(child, failed);
    }
  }

  // Turns a failed step into an error entry so the remaining rows can go on. RowError carries its
  // own code and does not derive from std::exception, hence the two handlers; an exception raised
  // by OnApplyRow lands in the second as kErrorRejected. Returns whether the step was applied.
  template <class Step>
  bool Apply(const Node& node, Step step) {
    try {
      step();
      return true;
    } catch (const RowError& e) {
      AddError(node, e.code, e.message);
    } catch (const std::exception& e) {
      AddError(node, kErrorRejected, e.what());
    }
    return false;
  }

  void AddError(const Node& node, int code, std::string message) {
    errors_.push_back({node.path, std::move(message), code, Context(node)});
  }

  std::string Context(const Node& node) {
    const Table& table = server_.TableNamed(node.table);
    // An inserted row has no original values, so its key is read from the current ones. The text
    // looks like "orders: id=5", with one pair for each key field.
    const std::vector<core::Variant>& values =
        node.state == kRowInserted ? node.current : node.original;
    std::string text = node.table + ":";
    for (const std::string& key : table.keyFields) {
      int c = ColumnOf(table.fields, key);
      text += " " + key + "=" + (c >= 0 ? core::VarToStr(values[size_t(c)]) : std::string());
    }
    return text;
  }

  std::vector<int> KeyColumns(const Table& table) {
    std::vector<int> keys;
    for (const std::string& key : table.keyFields) keys.push_back(ColumnOf(table.fields, key));
    // A table without key fields is matched on all its columns, so inserting an exact copy of a
    // stored row counts as a key violation.
    if (keys.empty())
      for (size_t i = 0; i < table.fields.size(); ++i) keys.push_back(static_cast<int>(i));
    return keys;
  }

  // The row whose key equals the key of `values`, or rows.end().
  static auto FindRow(Table& table, const std::vector<int>& keys,
                      const std::vector<core::Variant>& values) {
    return std::find_if(table.rows.begin(), table.rows.end(), [&](const auto& row) {
      for (int k : keys)
        if (!(row[size_t(k)] == values[size_t(k)])) return false;
      return true;
    });
  }

  // The stored row for a modify or delete, checked against every original value.
  std::vector<std::vector<core::Variant>>::iterator Locate(Table& table, const Node& node) {
    // The key is matched first, which decides the error. If the original key is 5 and no stored
    // row has key 5, the row was not found; if one has it but another supplied original value
    // differs, the row was changed. Empty originals were not sent and are not compared in that
    // second test.
    auto row = FindRow(table, KeyColumns(table), node.original);
    if (row == table.rows.end())
      throw RowError{kErrorRecordNotFound, "Record not found or changed by another user"};
    for (size_t c = 0; c < node.original.size(); ++c)
      if (!node.original[c].IsEmpty() && !((*row)[c] == node.original[c]))
        throw RowError{kErrorRecordChanged, "Record changed by another user"};
    return row;
  }

  void Check(const Node& node, RowKind kind, const std::vector<core::Variant>& values) {
    if (server_.OnApplyRow) server_.OnApplyRow(node.table, kind, values);
  }

  void Delete(const Node& node) {
    Table& table = server_.TableNamed(node.table);
    auto row = Locate(table, node);
    // The check sees the stored row rather than the delta's values, and runs before the erase, so
    // an exception from it leaves the row in place.
    Check(node, RowKind::Delete, *row);
    table.rows.erase(row);
  }

  void Modify(const Node& node) {
    Table& table = server_.TableNamed(node.table);
    auto row = Locate(table, node);
    std::vector<core::Variant> values = *row;
    // Empty means the column was not changed. To clear a column the delta must send Null, which is
    // copied like any other value.
    for (size_t c = 0; c < node.current.size(); ++c)
      if (!node.current[c].IsEmpty()) values[c] = node.current[c];
    // Searches with the merged values, so a changed key is tested against the stored rows. An
    // unchanged key normally finds the row itself, which is no violation.
    auto other = FindRow(table, KeyColumns(table), values);
    if (other != table.rows.end() && other != row)
      throw RowError{kErrorKeyViolation, "Key violation"};
    // Runs on the merged copy before it is stored, so a refused row keeps its old values.
    Check(node, RowKind::Modify, values);
    *row = std::move(values);
  }

  void Insert(const Node& node) {
    Table& table = server_.TableNamed(node.table);
    std::vector<core::Variant> values = node.current;
    // Empty only means "not given" inside a delta; in the table a missing value is stored as Null.
    // This comes before the key search, so keys are compared in their stored form.
    for (core::Variant& v : values)
      if (v.IsEmpty()) v = core::Variant::Null();
    if (FindRow(table, KeyColumns(table), values) != table.rows.end())
      throw RowError{kErrorKeyViolation, "Key violation"};
    Check(node, RowKind::Insert, values);
    table.rows.push_back(std::move(values));
  }

  MemoryAppServer& server_;
  int maxErrors_;
  std::vector<PacketError> errors_;
};

MemoryAppServer::MemoryAppServer() {
  AddMethod("AS_GetProviderNames", [this](core::Params&) {
    std::vector<core::Variant> names;
    for (const auto& [name, provider] : providers_) names.push_back(name);
    return core::VarArrayOf(names);
  });
  AddMethod("AS_GetRecords", [this](core::Params& p) { return GetRecords(p); });
  AddMethod("AS_ApplyUpdates", [this](core::Params& p) { return ApplyUpdates(p); });
  AddMethod("AS_DataRequest", [this](core::Params& p) {
    std::string provider = p[0].AsString();
    // Called only for its exception: an unknown provider is refused even when no handler is set.
    ProviderNamed(provider);
    return OnDataRequest ? OnDataRequest(provider, p[1]) : p[1];
  });
}

void MemoryAppServer::AddTable(const std::string& name, Table table) {
  for (const PacketField& f : table.fields)
    if (f.type == "nested")
      throw core::EDatabaseError("Table " + name + " cannot hold a nested field");
  // KeyColumns relies on this check, because it uses the column numbers of key fields without
  // testing for -1. Adding a name again replaces the earlier table, rows included.
  for (const std::string& key : table.keyFields)
    if (ColumnOf(table.fields, key) < 0)
      throw core::EDatabaseError("Table " + name + " has no key field " + key);
  tables_[name] = std::move(table);
}

MemoryAppServer::Table& MemoryAppServer::TableNamed(const std::string& name) {
  auto it = tables_.find(name);
  if (it == tables_.end()) throw core::EDatabaseError("Table " + name + " not found");
  return it->second;
}

void MemoryAppServer::AddProvider(const std::string& name, const std::string& table,
                                  std::vector<Detail> details) {
  FieldsOf(table, details);  // checks that every table and link exists
  // Adding a provider under an existing name replaces it and starts its cursor at the first row.
  providers_[name] = Provider{table, std::move(details), 0};
}

MemoryAppServer::Provider& MemoryAppServer::ProviderNamed(const std::string& name) {
  // Provider names match without regard to case, so this scans the map instead of using find,
  // which is case-sensitive. TableNamed does use find, so table names must match exactly.
  for (auto& [key, provider] : providers_)
    if (core::SameText(key, name)) return provider;
  throw core::EOleException("Provider not found: " + name);
}

PacketFields MemoryAppServer::FieldsOf(const std::string& table,
                                       const std::vector<Detail>& details) {
  const Table& t = TableNamed(table);
  // A copy, so the key flags set below reach the metadata but not the table's own fields.
  PacketFields fields = t.fields;
  for (PacketField& f : fields)
    if (std::find_if(t.keyFields.begin(), t.keyFields.end(), [&](const std::string& k) {
          return core::SameText(k, f.name);
        }) != t.keyFields.end())
      f.flags |= kFieldKey;
  for (const Detail& d : details) {
    const Table& detail = TableNamed(d.table);
    for (const auto& [master, child] : d.link)
      if (ColumnOf(t.fields, master) < 0 || ColumnOf(detail.fields, child) < 0)
        throw core::EDatabaseError("Link " + master + " -> " + child + " names a missing field");
    // Nested fields follow the flat ones in the order of `details`. RowOf appends its nested
    // arrays in the same order, so the two must change together or values no longer line up with
    // their fields.
    fields.push_back(PacketField{d.field, "nested", 0, 0, FieldsOf(d.table, d.details)});
  }
  return fields;
}

core::Variant MemoryAppServer::RowOf(const std::string& table,
                                     const std::vector<core::Variant>& row,
                                     const std::vector<Detail>& details) {
  std::vector<core::Variant> values = row;
  const Table& master = TableNamed(table);
  for (const Detail& d : details) {
    const Table& detail = TableNamed(d.table);
    std::vector<core::Variant> nested;
    for (const auto& detailRow : detail.rows) {
      // Every link pair must be equal. With no pairs the test holds for each detail row, so the
      // whole detail table is nested in every master row.
      bool linked = std::all_of(d.link.begin(), d.link.end(), [&](const auto& pair) {
        return row[size_t(ColumnOf(master.fields, pair.first))] ==
               detailRow[size_t(ColumnOf(detail.fields, pair.second))];
      });
      if (linked) nested.push_back(RowOf(d.table, detailRow, d.details));
    }
    values.push_back(core::VarArrayOf(nested));
  }
  return core::VarArrayOf(values);
}

core::Variant MemoryAppServer::GetRecords(core::Params& p) {
  Provider& provider = ProviderNamed(p[0].AsString());
  int count = p[1].AsInteger();
  int options = p.Optional(3, 0).AsInteger();
  if (options & kReset) provider.position = 0;
  const Table& table = TableNamed(provider.table);
  // A negative count reads to the end. With 5 rows, position 3 and count 4, the end is min(5, 7) =
  // 5, so rows 3 and 4 are sent and the position becomes 5. A count of 0 sends no rows, which
  // still allows asking for metadata alone.
  size_t end = count < 0 ? table.rows.size()
                         : std::min(table.rows.size(), provider.position + size_t(count));
  std::vector<core::Variant> rows;
  for (size_t i = provider.position; i < end; ++i)
    rows.push_back(RowOf(provider.table, table.rows[i], provider.details));
  // Deletes may have shortened the table since the last call, leaving `end` before the cursor. The
  // maximum keeps the cursor from moving back, so only kReset rewinds it.
  provider.position = std::max(provider.position, end);
  if (p.Count() > 2) p[2] = int32_t(rows.size());
  core::Variant metadata;
  if (options & kGetMetadata) metadata = BuildMetadata(FieldsOf(provider.table, provider.details));
  return MakePacket(metadata, core::VarArrayOf(rows));
}

// Turns the rows of one delta level into nodes of `table`; nested slots become children.
void MemoryAppServer::ParseDelta(const std::string& tableName, const std::vector<Detail>& details,
                                 const PacketFields& fields, const core::Variant& rows,
                                 const std::vector<int>& path, std::vector<Node>& out) {
  const Table& table = TableNamed(tableName);
  int index = 0;
  for (const core::Variant& item : ArrayItems(rows, "delta rows")) {
    auto parts = ArrayItems(item, "delta row");
    if (parts.size() != 3) throw core::EDatabaseError("Invalid delta: a row has three parts");
    Node node;
    node.state = parts[0].IsNumeric() ? parts[0].AsInteger() : 0;
    if (node.state != kRowInserted && node.state != kRowModified && node.state != kRowDeleted &&
        node.state != kRowDetailsOnly)
      throw core::EDatabaseError("Invalid delta: unknown row state");
    node.table = tableName;
    node.path = path;
    node.path.push_back(index++);
    // Sized by the table rather than the delta, so the resolver can index by table column; columns
    // the delta leaves out stay Empty.
    node.original.resize(table.fields.size());
    node.current.resize(table.fields.size());
    auto original = parts[1].IsEmpty() ? std::span<const core::Variant>()
                                       : ArrayItems(parts[1], "original values");
    auto current = parts[2].IsEmpty() ? std::span<const core::Variant>()
                                      : ArrayItems(parts[2], "current values");
    for (size_t f = 0; f < fields.size(); ++f) {
      const PacketField& field = fields[f];
      if (field.type == "nested") {
        const Detail* detail = DetailOf(details, field.name);
        if (!detail)
          throw core::EDatabaseError("Invalid delta: unknown nested field " + field.name);
        // Only the current slot of a nested field is read. The recursion takes its fields from the
        // parsed metadata, so its depth is bounded by the limit in ParseMetadata.
        if (f < current.size() && !current[f].IsEmpty())
          ParseDelta(detail->table, detail->details, field.nested, current[f], node.path,
                     node.children);
        continue;
      }
      // Values are moved from the delta's field order to the table's column order by name, so the
      // two orders may differ. A values array shorter than the field list is accepted, and the
      // rest stays Empty.
      int c = ColumnOf(table.fields, field.name);
      if (c < 0) throw core::EDatabaseError("Invalid delta: unknown field " + field.name);
      if (f < original.size()) node.original[size_t(c)] = original[f];
      if (f < current.size()) node.current[size_t(c)] = current[f];
    }
    out.push_back(std::move(node));
  }
}

core::Variant MemoryAppServer::ApplyUpdates(core::Params& p) {
  ++applyCalls_;
  Provider& provider = ProviderNamed(p[0].AsString());
  int maxErrors = p[2].AsInteger();
  // All parsing happens before any table is touched, so a malformed delta raises with the tables
  // unchanged. The delta must carry its own metadata, because ParseMetadata refuses Empty.
  PacketParts delta = SplitPacket(p[1]);
  PacketFields fields = ParseMetadata(delta.metadata);

  std::vector<Node> nodes;
  ParseDelta(provider.table, provider.details, fields, delta.rows, {}, nodes);

  // Copies every table with its rows, since a delta can reach several detail tables. The cost
  // grows with all the data held, not with the size of the delta.
  std::map<std::string, Table> saved = tables_;
  Resolver resolver(*this, maxErrors);
  resolver.Run(nodes);
  // Up to the limit, the rows that succeeded stay applied beside the reported errors. Past it the
  // copy is put back, and the errors gathered so far are still returned.
  if (resolver.TooManyErrors()) tables_ = std::move(saved);
  if (p.Count() > 3) p[3] = int32_t(resolver.Errors().size());
  return BuildErrors(resolver.Errors());
}

}  // namespace midas
