#pragma once
// The data types and kinds of dataset fields.
#include <cstdint>

namespace db {

enum class TFieldType : uint8_t {
  Unknown,
  String,      // text with a size in CP936 bytes
  FixedChar,   // text padded with blanks to its size
  WideString,  // text with a size in characters
  Smallint,
  Integer,
  Word,
  Largeint,
  Float,
  Currency,  // a float shown as money
  BCD,       // fixed point with four decimals
  Boolean,
  Date,
  DateTime,
  Blob,
  Memo,
  Bytes,
  Variant,
  Object,
  Aggregate,
  DataSet,  // a nested dataset
};

enum class TFieldKind : uint8_t { Data, Calculated, Lookup };

const char* FieldTypeName(TFieldType type);
bool IsTextType(TFieldType type);     // String, FixedChar, WideString
bool IsNumericType(TFieldType type);  // Smallint ... BCD
// Blobs, memos, bytes, variants, objects, aggregates and nested datasets cannot be ordered.
bool IsSortableType(TFieldType type);

}  // namespace db
