#pragma once
// Between the rows of a level and the packets of AppServer.h: metadata from and to columns,
// packet rows into a group, the rows of a group as packet rows, and the delta of a level's
// change log together with the map from delta rows back to the rows they came from.
#include <vector>

#include "platform/core/Variant.h"
#include "platform/db/DataStore.h"
#include "platform/midas/DataPacket.h"

namespace db::detail {

std::vector<ColumnDef> ColumnsFromPacket(const midas::PacketFields& fields);
midas::PacketFields PacketFieldsOf(const std::vector<ColumnDef>& columns);
const char* TypeToken(TFieldType type);  // null for types that cannot travel

// A value of a record as a variant (Null for null; DataSet columns give Empty), and a
// variant stored into a record; raises EDatabaseError for a value the column cannot hold.
core::Variant ValueOf(const Level& level, RecId rec, size_t column);
void StoreValue(Level& level, RecId rec, size_t column, const core::Variant& value);

// Appends packet rows (with their nested rows) to a group; returns how many there were.
int AppendPacketRows(Level& level, uint32_t group, const core::Variant& rows);
// The live rows of a group as packet rows.
core::Variant PacketRowsOf(const Level& level, uint32_t group);

// Where a delta row came from, with the delta rows of its nested fields in field order.
struct DeltaEntry {
  Level* level;
  RowId row;
  std::vector<DeltaEntry> children;
};
// The delta rows of a group's changes (an empty array when nothing changed).
core::Variant DeltaRowsOf(Level& level, uint32_t group, std::vector<DeltaEntry>& map);
// The entry at an errors-packet path, or null.
const DeltaEntry* FindDeltaEntry(const std::vector<DeltaEntry>& map, const std::vector<int>& path);

}  // namespace db::detail
