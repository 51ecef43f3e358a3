/*
 * Gives field types their names and sorts them into groups; two of the group tests depend on the
 * order in which TFieldType declares its values.
 */
#include "platform/db/FieldTypes.h"

namespace db {

const char* FieldTypeName(TFieldType type) {
  switch (type) {
    case TFieldType::Unknown: return "Unknown";
    case TFieldType::String: return "String";
    case TFieldType::FixedChar: return "FixedChar";
    case TFieldType::WideString: return "WideString";
    case TFieldType::Smallint: return "Smallint";
    case TFieldType::Integer: return "Integer";
    case TFieldType::Word: return "Word";
    case TFieldType::Largeint: return "Largeint";
    case TFieldType::Float: return "Float";
    case TFieldType::Currency: return "Currency";
    case TFieldType::BCD: return "BCD";
    case TFieldType::Boolean: return "Boolean";
    case TFieldType::Date: return "Date";
    case TFieldType::DateTime: return "DateTime";
    case TFieldType::Blob: return "Blob";
    case TFieldType::Memo: return "Memo";
    case TFieldType::Bytes: return "Bytes";
    case TFieldType::Variant: return "Variant";
    case TFieldType::Object: return "Object";
    case TFieldType::Aggregate: return "Aggregate";
    case TFieldType::DataSet: return "DataSet";
  }
  // The switch names each declared type, so this is reached only by a number cast to TFieldType
  // that matches none of them.
  return "Unknown";
}

bool IsTextType(TFieldType type) {
  return type == TFieldType::String || type == TFieldType::FixedChar ||
         type == TFieldType::WideString;
}

bool IsNumericType(TFieldType type) {
  // Covers the run from Smallint through BCD, so a type declared between them becomes numeric as
  // well.
  return type >= TFieldType::Smallint && type <= TFieldType::BCD;
}

bool IsSortableType(TFieldType type) {
  // Unknown is declared first and would pass the second test by itself.
  return type != TFieldType::Unknown && type < TFieldType::Blob;
}

}  // namespace db
