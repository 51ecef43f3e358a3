#pragma once
// The packets of AppServer.h as checked C++ values. Everything that arrives from an application
// server (or from a file or a socket) passes these checks before anyone walks it, so a packet
// of the wrong shape gives a clear error instead of an out-of-range access.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Variant.h"

namespace midas {

// One field descriptor of a packet's metadata.
struct PacketField {
  PacketField() = default;
  PacketField(std::string name, std::string type, int width = 0, int flags = 0,
              std::vector<PacketField> nested = {})
      : name(std::move(name)),
        type(std::move(type)),
        width(width),
        flags(flags),
        nested(std::move(nested)) {}

  std::string name;
  std::string type;                 // a type token of AppServer.h ("string", "i4", "nested" ...)
  int width = 0;                    // string size in CP936 bytes
  int flags = 0;                    // FieldFlags
  std::vector<PacketField> nested;  // the nested dataset's fields for type "nested"
};
using PacketFields = std::vector<PacketField>;

// Nested datasets deeper than this are refused (a hostile packet must not exhaust the stack).
inline constexpr int kMaxNestingDepth = 16;

bool IsFieldTypeToken(std::string_view type);

// Raise core::EDatabaseError "Invalid data packet: ..." for a variant of the wrong shape.
PacketFields ParseMetadata(const core::Variant& metadata);
core::Variant BuildMetadata(const PacketFields& fields);

// The two halves of a data packet or delta [tag, metadata, rows]. Metadata may be Empty in
// a packet that follows the first one; rows is always an array (possibly empty).
struct PacketParts {
  core::Variant metadata;
  core::Variant rows;
};
PacketParts SplitPacket(const core::Variant& packet);
core::Variant MakePacket(core::Variant metadata, core::Variant rows);

// The elements of a one-dimensional array, whatever its bounds; raises EDatabaseError
// naming `what` when the variant is not one.
std::span<const core::Variant> ArrayItems(const core::Variant& array, std::string_view what);

// One entry of an errors packet.
struct PacketError {
  std::vector<int> path;  // delta row indices from the top level down
  std::string message;
  int errorCode = 0;
  std::string context;
};
std::vector<PacketError> ParseErrors(const core::Variant& errors);  // Empty gives none
core::Variant BuildErrors(const std::vector<PacketError>& errors);  // none gives Empty

}  // namespace midas
