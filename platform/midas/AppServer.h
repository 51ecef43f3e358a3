#pragma once
// What a client dataset and an application server say to each other. The application server
// is a dispatch object (created in-process by class name, or a proxy over the socket
// connection that forwards the same calls); its providers are reached through these methods:
//
//   AS_GetProviderNames() -> array of provider names
//   AS_GetRecords(provider, count, var recsOut, options, commandText, var params,
//                 var ownerData) -> data packet
//       count: -1 every remaining row, 0 metadata only, n the next n rows of the provider's
//       open cursor for this client. options bit 1 (kGetMetadata) asks for metadata; bit 2
//       (kReset) closes the cursor first so the rows start again from the first. recsOut
//       receives the number of rows in the packet; it is less than count at the end.
//   AS_ApplyUpdates(provider, delta, maxErrors, var errorCount, var ownerData)
//       -> errors packet (Empty when none)
//   AS_DataRequest(provider, data) -> provider's answer. The plan providers take
//       [condition, order] (two strings); the next AS_GetRecords with kReset uses them.
//   AS_RowRequest / AS_Execute are not used.
//
// Data packet (a variant array [0..2]):
//   [0] kPacketTag
//   [1] metadata: array of field descriptors, each [name, type, width, flags, nested]
//       type: "string" "wstring" "fixed" "i2" "i4" "i8" "ui2" "r8" "cur" "bcd" "boolean"
//             "date" "datetime" "memo" "blob" "bytes" "nested"
//       width: string size in CP936 bytes, 0 otherwise; flags: kFieldReadOnly |
//       kFieldRequired | kFieldHidden | kFieldKey; nested: the nested dataset's metadata
//       for type "nested", Empty otherwise.
//   [2] rows: array of rows; a row is an array of values in field order (Null for null);
//       a nested field's value is the array of its rows.
//
// Delta packet: the same [tag, metadata, rows] where each row is [state, original, current]
//   state: kRowInserted, kRowModified, kRowDeleted, or kRowDetailsOnly (the row itself is
//   unchanged; only its nested rows changed). original: the values as read (Empty for an
//   insert); current: the new values (Empty for a delete; for a modify, Empty marks a
//   value that did not change). In both arrays a nested field's slot holds the array of
//   that detail's delta rows (in current; Empty in original). The resolver applies deletes
//   of the deepest level first, then updates and inserts from the top down.
//   A deleted row whose nested rows were deleted with it carries those deletes as well: its
//   current is then an array of Empty values whose nested slots hold the detail deltas.
//   A kRowDetailsOnly row carries its values as read in original.
//
// Errors packet: array of errors, each [path, message, errorCode, context]; path is the
//   array of row indices from the top-level delta row down through nested delta rows that
//   locates the failed row (below a row with several nested fields, the delta rows of its
//   nested fields count on in field order). Every row the resolver did not apply has an
//   entry: the rows nested below a failed insert are reported too (their master is
//   missing), so the client keeps exactly the reported rows in its change log. When the
//   errors exceed maxErrors (maxErrors >= 0) nothing of the call is applied.
#include "platform/core/Variant.h"

namespace midas {

inline constexpr const char* kPacketTag = "ORMPACKET1";

enum FieldFlags : int {
  kFieldReadOnly = 1,
  kFieldRequired = 2,
  kFieldHidden = 4,
  kFieldKey = 8,
};

enum RowState : int {
  kRowOriginal = 1,
  kRowDeleted = 2,
  kRowInserted = 4,
  kRowModified = 8,
  kRowDetailsOnly = 64,
};

enum GetRecordsOptions : int {
  kGetMetadata = 1,
  kReset = 2,
};

}  // namespace midas
