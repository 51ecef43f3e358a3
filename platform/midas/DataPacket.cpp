/*
 * Checks variant arrays that arrive from elsewhere and turns them into field, packet and error
 * values, and builds the same arrays from such values. Arrays are opened through ArrayItems, which
 * tests their shape, and the parsers test that a slot is present and of the right type before
 * using it. A failed check ends in Invalid, which throws, so a caller gets either a complete
 * result or an exception. Nothing is kept between calls.
 */
#include "platform/midas/DataPacket.h"

#include <algorithm>
#include <array>

#include "platform/core/Exceptions.h"
#include "platform/midas/AppServer.h"

namespace midas {

namespace {

// Matched exactly, including case. A new field type must be added here too, or ParseFields refuses
// the metadata that uses it.
constexpr std::array<std::string_view, 17> kTypeTokens = {
    "string", "wstring", "fixed", "i2",       "i4",   "i8",   "ui2",   "r8",    "cur",
    "bcd",    "boolean", "date",  "datetime", "memo", "blob", "bytes", "nested"};

[[noreturn]] void Invalid(std::string_view what) {
  throw core::EDatabaseError("Invalid data packet: " + std::string(what));
}

// The reference points into the array behind `items`, so it must not outlive the variant that owns
// that array.
const core::Variant& Element(std::span<const core::Variant> items, size_t index,
                             std::string_view what) {
  if (index >= items.size()) Invalid(std::string(what) + " is too short");
  return items[index];
}

std::string TextOf(const core::Variant& v, std::string_view what) {
  if (!v.IsString()) Invalid(std::string(what) + " is not a text");
  return v.StringRef();
}

// Empty counts as 0, while Null raises like any other non-integer. The range is tested in 64 bits
// before narrowing, so 2147483648 raises instead of wrapping to a negative number.
int IntegerOf(const core::Variant& v, std::string_view what) {
  if (v.IsEmpty()) return 0;
  if (v.Type() != core::VarType::Smallint && v.Type() != core::VarType::Integer &&
      v.Type() != core::VarType::Int64)
    Invalid(std::string(what) + " is not an integer");
  int64_t value = v.AsInt64();
  if (value < INT32_MIN || value > INT32_MAX) Invalid(std::string(what) + " is out of range");
  return static_cast<int>(value);
}

PacketFields ParseFields(const core::Variant& metadata, int depth) {
  // The top level has depth 1, so with a limit of 16 the sixteenth level still parses and the
  // seventeenth raises before its array is opened.
  if (depth > kMaxNestingDepth) Invalid("nested datasets are too deep");
  PacketFields fields;
  for (const core::Variant& item : ArrayItems(metadata, "metadata")) {
    auto parts = ArrayItems(item, "field descriptor");
    PacketField field;
    field.name = TextOf(Element(parts, 0, "field descriptor"), "field name");
    if (field.name.empty()) Invalid("a field has no name");
    field.type = TextOf(Element(parts, 1, "field descriptor"), "field type");
    if (!IsFieldTypeToken(field.type)) Invalid("unknown field type '" + field.type + "'");
    // Width and flags may be left off: a descriptor of two parts gets 0 for both. A nested field
    // needs all five, because its own metadata is the fifth.
    field.width = parts.size() > 2 ? IntegerOf(parts[2], "field width") : 0;
    if (field.width < 0) Invalid("field '" + field.name + "' has a negative width");
    field.flags = parts.size() > 3 ? IntegerOf(parts[3], "field flags") : 0;
    if (field.type == "nested") {
      if (parts.size() < 5) Invalid("nested field '" + field.name + "' has no metadata");
      field.nested = ParseFields(parts[4], depth + 1);
    }
    // Only fields of this level are compared, so a nested dataset may reuse a name of its master.
    for (const PacketField& other : fields)
      if (other.name == field.name) Invalid("field '" + field.name + "' appears twice");
    fields.push_back(std::move(field));
  }
  return fields;
}

}  // namespace

bool IsFieldTypeToken(std::string_view type) {
  return std::find(kTypeTokens.begin(), kTypeTokens.end(), type) != kTypeTokens.end();
}

// The span is a view into `array`, which must stay alive and unchanged while the items are walked.
std::span<const core::Variant> ArrayItems(const core::Variant& array, std::string_view what) {
  if (!array.IsArray() || array.DimCount() != 1)
    Invalid(std::string(what) + " is not a one-dimensional array");
  return array.Elements();
}

PacketFields ParseMetadata(const core::Variant& metadata) { return ParseFields(metadata, 1); }

// Writes all five parts for each field, with Empty as the fifth of a flat field, so positions
// match what ParseFields reads.
core::Variant BuildMetadata(const PacketFields& fields) {
  std::vector<core::Variant> items;
  items.reserve(fields.size());
  for (const PacketField& f : fields)
    items.push_back(
        core::VarArrayOf({f.name, f.type, int32_t(f.width), int32_t(f.flags),
                          f.type == "nested" ? BuildMetadata(f.nested) : core::Variant()}));
  return core::VarArrayOf(items);
}

PacketParts SplitPacket(const core::Variant& packet) {
  auto parts = ArrayItems(packet, "packet");
  if (parts.size() != 3) Invalid("a packet has three parts");
  if (!parts[0].IsString() || parts[0].StringRef() != kPacketTag)
    Invalid("the packet tag is wrong");
  PacketParts result{parts[1], parts[2]};
  // Empty metadata passes, but Null does not. Only the outer shape of metadata and rows is tested
  // here; their contents are left to the code that walks them.
  if (!result.metadata.IsEmpty()) ArrayItems(result.metadata, "metadata");
  if (result.rows.IsEmptyOrNull())
    result.rows = core::VarArrayOf(std::vector<core::Variant>{});
  else
    ArrayItems(result.rows, "rows");
  return result;
}

core::Variant MakePacket(core::Variant metadata, core::Variant rows) {
  return core::VarArrayOf({core::Variant(kPacketTag), std::move(metadata), std::move(rows)});
}

std::vector<PacketError> ParseErrors(const core::Variant& errors) {
  std::vector<PacketError> result;
  if (errors.IsEmptyOrNull()) return result;
  for (const core::Variant& item : ArrayItems(errors, "errors packet")) {
    auto parts = ArrayItems(item, "error entry");
    PacketError error;
    // Path, message and code must each have a slot; an Empty code reads as 0, and the context may
    // be absent.
    for (const core::Variant& index : ArrayItems(Element(parts, 0, "error entry"), "error path"))
      error.path.push_back(IntegerOf(index, "error path index"));
    if (error.path.empty()) Invalid("an error has an empty path");
    error.message = TextOf(Element(parts, 1, "error entry"), "error message");
    error.errorCode = IntegerOf(Element(parts, 2, "error entry"), "error code");
    error.context = parts.size() > 3 && !parts[3].IsEmptyOrNull()
                        ? TextOf(parts[3], "error context")
                        : std::string();
    result.push_back(std::move(error));
  }
  return result;
}

core::Variant BuildErrors(const std::vector<PacketError>& errors) {
  if (errors.empty()) return core::Variant();
  std::vector<core::Variant> items;
  for (const PacketError& e : errors) {
    std::vector<core::Variant> path(e.path.begin(), e.path.end());
    items.push_back(
        core::VarArrayOf({core::VarArrayOf(path), e.message, int32_t(e.errorCode), e.context}));
  }
  return core::VarArrayOf(items);
}

}  // namespace midas
