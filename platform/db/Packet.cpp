/*
 * Converts between packet variants and the typed records of a Level, in both directions. Column
 * metadata is translated through one token table, and single values go through ValueOf and
 * StoreValue, which the row functions and the delta builder build on. Nested datasets are handled
 * by recursion: their rows live in a child level, in a group tied to the id of the parent row, so
 * a parent must have its id before its details can be added. DeltaRowsOf fills a map alongside the
 * delta, and FindDeltaEntry walks that map to get from a path back to the row.
 */
#include "platform/db/Packet.h"

#include <cmath>

#include "platform/core/Exceptions.h"
#include "platform/midas/AppServer.h"

namespace db::detail {

namespace {

struct TypeTokenEntry {
  TFieldType type;
  const char* token;
};

// Serves both directions, so each type and each token may appear once only. Unknown, Variant,
// Object and Aggregate have no entry, and that is what keeps them out of packets.
constexpr TypeTokenEntry kTokens[] = {
    {TFieldType::String, "string"},     {TFieldType::WideString, "wstring"},
    {TFieldType::FixedChar, "fixed"},   {TFieldType::Smallint, "i2"},
    {TFieldType::Integer, "i4"},        {TFieldType::Largeint, "i8"},
    {TFieldType::Word, "ui2"},          {TFieldType::Float, "r8"},
    {TFieldType::Currency, "cur"},      {TFieldType::BCD, "bcd"},
    {TFieldType::Boolean, "boolean"},   {TFieldType::Date, "date"},
    {TFieldType::DateTime, "datetime"}, {TFieldType::Memo, "memo"},
    {TFieldType::Blob, "blob"},         {TFieldType::Bytes, "bytes"},
    {TFieldType::DataSet, "nested"},
};

[[noreturn]] void Invalid(const std::string& what) {
  throw core::EDatabaseError("Invalid data packet: " + what);
}

bool IsIntegerVariant(const core::Variant& v) {
  return v.Type() == core::VarType::Smallint || v.Type() == core::VarType::Integer ||
         v.Type() == core::VarType::Int64;
}

// Checks the range before the caller narrows the result: 40000 for a Smallint is refused here
// instead of wrapping to -25536.
int64_t IntegerFrom(const core::Variant& v, const ColumnDef& c, int64_t low, int64_t high) {
  int64_t value;
  if (IsIntegerVariant(v)) {
    value = v.AsInt64();
  } else if (v.Type() == core::VarType::Double || v.Type() == core::VarType::Currency) {
    // Fractions are rounded, under the default rounding mode with halves going to the even
    // neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    double d = std::nearbyint(v.AsDouble());
    // The upper bound is 2^63 itself and is excluded, as INT64_MAX has no exact double. Written as
    // a negation, the test also catches NaN; without it the cast below would be undefined for such
    // values.
    if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18))
      Invalid("value out of range for field '" + c.name + "'");
    value = static_cast<int64_t>(d);
  } else if (v.Type() == core::VarType::Boolean) {
    value = v.AsBoolean() ? 1 : 0;
  } else {
    Invalid("field '" + c.name + "' needs an integer, not a " + core::VarTypeName(v.Type()));
  }
  if (value < low || value > high) Invalid("value out of range for field '" + c.name + "'");
  return value;
}

// Text is refused even when it looks like a number. Infinities and NaN are turned away as well, so
// they do not reach a Float or date column by this route.
double NumberFrom(const core::Variant& v, const ColumnDef& c) {
  if (!v.IsNumeric() && v.Type() != core::VarType::Date && v.Type() != core::VarType::Boolean)
    Invalid("field '" + c.name + "' needs a number, not a " + core::VarTypeName(v.Type()));
  double value = v.AsDouble();
  if (!std::isfinite(value)) Invalid("field '" + c.name + "' holds a number that is not finite");
  return value;
}

}  // namespace

const char* TypeToken(TFieldType type) {
  for (const auto& entry : kTokens)
    if (entry.type == type) return entry.token;
  return nullptr;
}

std::vector<ColumnDef> ColumnsFromPacket(const midas::PacketFields& fields) {
  std::vector<ColumnDef> columns;
  for (const midas::PacketField& f : fields) {
    ColumnDef c;
    c.name = f.name;
    for (const auto& entry : kTokens)
      if (f.type == entry.token) c.type = entry.type;
    // A token without a match leaves c.type as ColumnDef initialised it, which this test expects
    // to be Unknown.
    if (c.type == TFieldType::Unknown) Invalid("unknown field type '" + f.type + "'");
    c.size = f.width;
    c.flags = f.flags;
    if (c.type == TFieldType::DataSet) c.nested = ColumnsFromPacket(f.nested);
    columns.push_back(std::move(c));
  }
  return columns;
}

midas::PacketFields PacketFieldsOf(const std::vector<ColumnDef>& columns) {
  midas::PacketFields fields;
  for (const ColumnDef& c : columns) {
    const char* token = TypeToken(c.type);
    if (!token)
      throw core::EDatabaseError("Field '" + c.name + "' of type " + FieldTypeName(c.type) +
                                 " cannot travel in a packet");
    // Only text types send their size; the others send a width of 0.
    midas::PacketField f{c.name, token, IsTextType(c.type) ? c.size : 0, c.flags, {}};
    if (c.type == TFieldType::DataSet) f.nested = PacketFieldsOf(c.nested);
    fields.push_back(std::move(f));
  }
  return fields;
}

core::Variant ValueOf(const Level& level, RecId rec, size_t column) {
  const ColumnDef& c = level.Columns()[column];
  const RowStore& s = level.Store();
  // Empty marks a nested column, as opposed to Null for a column that has no value.
  if (c.type == TFieldType::DataSet) return core::Variant();
  if (s.IsNull(rec, column)) return core::Variant::Null();
  switch (c.type) {
    case TFieldType::Smallint: return s.Get<int16_t>(rec, column);
    // Widened to 32 bits so that values above 32767 stay positive.
    case TFieldType::Word: return int32_t(s.Get<uint16_t>(rec, column));
    case TFieldType::Integer: return s.Get<int32_t>(rec, column);
    case TFieldType::Largeint: return s.Get<int64_t>(rec, column);
    case TFieldType::Float:
    case TFieldType::Currency: return s.Get<double>(rec, column);
    // Hands over the stored scaled integer as it is, without a detour through double that could
    // lose digits.
    case TFieldType::BCD: return core::Currency{s.Get<int64_t>(rec, column)};
    case TFieldType::Boolean: return s.Get<bool>(rec, column);
    case TFieldType::Date:
    case TFieldType::DateTime: return core::TDateTime(s.Get<double>(rec, column));
    case TFieldType::Variant:
    case TFieldType::Object:
    case TFieldType::Aggregate: return s.GetVariant(rec, column);
    // Takes in the text types as well as memos, blobs and bytes, which are all kept as text in the
    // store.
    default: return std::string(s.GetText(rec, column));
  }
}

void StoreValue(Level& level, RecId rec, size_t column, const core::Variant& v) {
  const ColumnDef& c = level.Columns()[column];
  RowStore& s = level.Store();
  // Nested rows are not part of the record; AppendRows adds them to the child level instead.
  if (c.type == TFieldType::DataSet) return;
  // Null is accepted for every column here; no required flag is checked.
  if (v.IsEmptyOrNull()) {
    s.SetNull(rec, column);
    return;
  }
  if (v.IsArray() || v.Type() == core::VarType::Dispatch)
    Invalid("field '" + c.name + "' cannot hold a " + core::VarTypeName(v.Type()));
  switch (c.type) {
    case TFieldType::Smallint:
      s.Set<int16_t>(rec, column, int16_t(IntegerFrom(v, c, INT16_MIN, INT16_MAX)));
      break;
    case TFieldType::Word:
      s.Set<uint16_t>(rec, column, uint16_t(IntegerFrom(v, c, 0, UINT16_MAX)));
      break;
    case TFieldType::Integer:
      s.Set<int32_t>(rec, column, int32_t(IntegerFrom(v, c, INT32_MIN, INT32_MAX)));
      break;
    case TFieldType::Largeint:
      s.Set<int64_t>(rec, column, IntegerFrom(v, c, INT64_MIN, INT64_MAX));
      break;
    case TFieldType::Float:
    case TFieldType::Currency:
    case TFieldType::Date:
    case TFieldType::DateTime: s.Set<double>(rec, column, NumberFrom(v, c)); break;
    case TFieldType::BCD:
      // A Currency variant is copied exactly; other numbers go through double, and a range error
      // from that conversion is reported as a packet error like the rest.
      if (v.Type() == core::VarType::Currency)
        s.Set<int64_t>(rec, column, v.AsCurrency().scaled);
      else
        try {
          s.Set<int64_t>(rec, column, core::Currency::FromDouble(NumberFrom(v, c)).scaled);
        } catch (const core::ERangeError&) {
          Invalid("value out of range for field '" + c.name + "'");
        }
      break;
    case TFieldType::Boolean:
      if (v.Type() != core::VarType::Boolean && !v.IsNumeric())
        Invalid("field '" + c.name + "' needs a Boolean");
      s.Set<bool>(rec, column, v.AsBoolean());
      break;
    case TFieldType::Variant:
    case TFieldType::Object:
    case TFieldType::Aggregate: s.SetVariant(rec, column, v); break;
    default:
      if (v.IsString())
        s.SetText(rec, column, v.StringRef());
      else
        s.SetText(rec, column, v.AsString());
  }
}

namespace {

// Returns the number of rows at this level; nested rows are not counted. Rows added before a
// failure stay in the group, and AppendPacketRows is the one that takes them back.
int AppendRows(Level& level, uint32_t group, const core::Variant& rows) {
  const std::vector<ColumnDef>& columns = level.Columns();
  int count = 0;
  for (const core::Variant& row : midas::ArrayItems(rows, "rows")) {
    auto values = midas::ArrayItems(row, "row");
    if (values.size() != columns.size())
      Invalid("a row has " + std::to_string(values.size()) + " values for " +
              std::to_string(columns.size()) + " fields");
    RecId rec = level.Store().Allocate();
    RowId id;
    // Until AddFetched no row refers to the record, so a refused value must give it back here or
    // it would stay allocated for good.
    try {
      for (size_t c = 0; c < columns.size(); ++c) StoreValue(level, rec, c, values[c]);
    } catch (...) {
      level.Store().Release(rec);
      throw;
    }
    id = level.AddFetched(group, rec);
    // A second pass is needed because the child group is looked up by the row id that AddFetched
    // has just returned. An empty or null nested value creates no group.
    for (size_t c = 0; c < columns.size(); ++c)
      if (columns[c].type == TFieldType::DataSet && !values[c].IsEmptyOrNull()) {
        Level& child = *level.Child(c);
        AppendRows(child, child.EnsureGroup(id), values[c]);
      }
    ++count;
  }
  return count;
}

}  // namespace

int AppendPacketRows(Level& level, uint32_t group, const core::Variant& rows) {
  // Remembering the old size lets a failure cut off just the new rows and keep those the group
  // already had.
  size_t before = level.GroupAt(group).rows.size();
  try {
    return AppendRows(level, group, rows);
  } catch (...) {
    level.TruncateGroup(group, before);  // a packet is taken whole or not at all
    throw;
  }
}

// Produces the same shape that AppendRows reads: an array of rows, each with one slot per column
// and an array of rows in each nested slot. Values come from the current record, so edits not yet
// applied are included.
core::Variant PacketRowsOf(const Level& level, uint32_t group) {
  const std::vector<ColumnDef>& columns = level.Columns();
  std::vector<core::Variant> rows;
  const std::vector<RowId>& ids = level.GroupAt(group).rows;
  rows.reserve(ids.size());
  for (RowId id : ids) {
    RecId rec = level.Row(id).current;
    std::vector<core::Variant> values(columns.size());
    for (size_t c = 0; c < columns.size(); ++c)
      values[c] = columns[c].type == TFieldType::DataSet
                      ? PacketRowsOf(*level.Child(c), level.Child(c)->GroupOf(id))
                      : ValueOf(level, rec, c);
    rows.push_back(core::VarArrayOf(values));
  }
  return core::VarArrayOf(rows);
}

namespace {

// The values of a record, with Empty in nested slots.
std::vector<core::Variant> RecordValues(const Level& level, RecId rec) {
  std::vector<core::Variant> values(level.Columns().size());
  for (size_t c = 0; c < values.size(); ++c) values[c] = ValueOf(level, rec, c);
  return values;
}

}  // namespace

// Each delta row is an array of state, original values and current values. Every row pushed has
// its entry pushed to map at the same moment, so an index into the delta is also an index into
// map.
core::Variant DeltaRowsOf(Level& level, uint32_t group, std::vector<DeltaEntry>& map) {
  const std::vector<ColumnDef>& columns = level.Columns();
  std::vector<core::Variant> rows;
  for (RowId id : level.GroupAt(group).changed) {
    const RowInfo& info = level.Row(id);
    bool own = level.HasOwnChange(id);
    if (!own && !level.HasChangedDetails(id)) continue;  // stale entry
    DeltaEntry entry{&level, id, {}};
    // The nested deltas first: they go into the current values.
    std::vector<core::Variant> nested(columns.size());
    bool anyNested = false;
    for (size_t c = 0; c < columns.size(); ++c) {
      if (columns[c].type != TFieldType::DataSet) continue;
      Level& child = *level.Child(c);
      // Group 0 means that this row has no group in the child level.
      uint32_t g = child.GroupOf(id);
      if (g == 0 || child.GroupAt(g).changed.empty()) continue;
      std::vector<DeltaEntry> childMap;
      core::Variant childRows = DeltaRowsOf(child, g, childMap);
      // The child group listed changes, but none of them produced a delta row, so the slot stays
      // Empty.
      if (childMap.empty()) continue;
      nested[c] = childRows;
      anyNested = true;
      // The entries of all nested fields go into one list. If the first nested field has 2 delta
      // rows and the second has 3, the first row of the second field is child number 2.
      for (DeltaEntry& e : childMap) entry.children.push_back(std::move(e));
    }
    // Details can be marked as changed and still yield nothing, for example when they are only
    // pending inserts; such a row would carry no information.
    if (!own && !anyNested) continue;
    int state;
    core::Variant original, current;
    switch (info.state) {
      // An inserted row has no earlier values, so original stays Empty.
      case RowState::Inserted: {
        state = midas::kRowInserted;
        std::vector<core::Variant> values = RecordValues(level, info.current);
        for (size_t c = 0; c < columns.size(); ++c)
          if (columns[c].type == TFieldType::DataSet) values[c] = nested[c];
        current = core::VarArrayOf(values);
        break;
      }
      case RowState::Modified: {
        state = midas::kRowModified;
        original = core::VarArrayOf(RecordValues(level, info.original));
        // Slots start Empty, and an unchanged column stays that way. A column changed to null gets
        // Null from ValueOf, so the two cases can be told apart.
        std::vector<core::Variant> values(columns.size());
        for (size_t c = 0; c < columns.size(); ++c) {
          if (columns[c].type == TFieldType::DataSet)
            values[c] = nested[c];
          else if (!level.Store().SameValue(info.original, info.current, c))
            values[c] = ValueOf(level, info.current, c);
        }
        current = core::VarArrayOf(values);
        break;
      }
      case RowState::Deleted:
        state = midas::kRowDeleted;
        original = core::VarArrayOf(RecordValues(level, info.original));
        if (anyNested) current = core::VarArrayOf(nested);
        break;
      // The row itself is untouched and travels only to carry its details; its current record
      // serves as the original values that identify it.
      case RowState::Unchanged:
        state = midas::kRowDetailsOnly;
        original = core::VarArrayOf(RecordValues(level, info.current));
        current = core::VarArrayOf(nested);
        break;
      default: continue;  // a pending insert does not travel
    }
    rows.push_back(core::VarArrayOf({int32_t(state), original, current}));
    map.push_back(std::move(entry));
  }
  return core::VarArrayOf(rows);
}

// Each index picks an entry from the list of the level reached so far: the path {1, 0} means the
// first child of the second delta row. An empty path or an index out of range gives null. The
// result points into map and lasts only while map is unchanged.
const DeltaEntry* FindDeltaEntry(const std::vector<DeltaEntry>& map, const std::vector<int>& path) {
  const std::vector<DeltaEntry>* level = &map;
  const DeltaEntry* entry = nullptr;
  for (int index : path) {
    if (index < 0 || size_t(index) >= level->size()) return nullptr;
    entry = &(*level)[size_t(index)];
    level = &entry->children;
  }
  return entry;
}

}  // namespace db::detail
