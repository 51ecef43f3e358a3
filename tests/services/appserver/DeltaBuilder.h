#pragma once
// Delta packets in the shape a client dataset sends them, built from fetched rows.
#include <map>
#include <string>

#include "platform/midas/AppServer.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace appserver::testing {

using Changes = std::map<std::string, core::Variant>;
// Delta rows of nested datasets, by the name of their nested field.
using NestedDeltas = std::map<std::string, std::vector<core::Variant>>;

inline core::Variant NestedMeta(const core::Variant& meta, const std::string& field) {
  return meta[FieldIndex(meta, field)][4];
}

inline core::Variant Blank(const core::Variant& meta) {
  return core::VarArrayCreate({0, meta.ElementCount() - 1});
}

// The row as read, with its nested slots left empty as a delta's original values are.
inline core::Variant Original(const core::Variant& meta, const core::Variant& row) {
  core::Variant original = row;
  for (int i = 0; i < meta.ElementCount(); ++i)
    if (meta[i][1].AsString() == "nested") original[i] = core::Variant();
  return original;
}

inline core::Variant Current(const core::Variant& meta, const Changes& changes,
                             const NestedDeltas& nested) {
  core::Variant current = Blank(meta);
  for (const auto& [name, value] : changes) current[FieldIndex(meta, name)] = value;
  for (const auto& [name, rows] : nested) current[FieldIndex(meta, name)] = core::VarArrayOf(rows);
  return current;
}

inline core::Variant ModifiedRow(const core::Variant& meta, const core::Variant& row,
                                 const Changes& changes, const NestedDeltas& nested = {}) {
  return core::VarArrayOf(
      {midas::kRowModified, Original(meta, row), Current(meta, changes, nested)});
}

inline core::Variant DetailsOnlyRow(const core::Variant& meta, const core::Variant& row,
                                    const NestedDeltas& nested) {
  return core::VarArrayOf({midas::kRowDetailsOnly, Original(meta, row), Current(meta, {}, nested)});
}

inline core::Variant InsertedRow(const core::Variant& meta, const Changes& values,
                                 const NestedDeltas& nested = {}) {
  return core::VarArrayOf({midas::kRowInserted, core::Variant(), Current(meta, values, nested)});
}

inline core::Variant DeletedRow(const core::Variant& meta, const core::Variant& row) {
  return core::VarArrayOf({midas::kRowDeleted, Original(meta, row), core::Variant()});
}

inline core::Variant Delta(const core::Variant& meta, const std::vector<core::Variant>& rows) {
  return core::VarArrayOf({midas::kPacketTag, meta, core::VarArrayOf(rows)});
}

// AS_ApplyUpdates on "pvdMain": the errors packet, and the error count.
inline core::Variant Apply(core::Dispatch& server, const core::Variant& delta, int maxErrors,
                           int* errorCount) {
  core::Variant count, owner;
  core::Variant errors =
      server.Call("AS_ApplyUpdates",
                  {"pvdMain", delta, maxErrors, core::Arg::ByRef(count), core::Arg::ByRef(owner)});
  *errorCount = count.AsInteger();
  return errors;
}

// A field's value in a fetched row.
inline core::Variant Value(const core::Variant& meta, const core::Variant& row,
                           const std::string& field) {
  return row[FieldIndex(meta, field)];
}

}  // namespace appserver::testing
