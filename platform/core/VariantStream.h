#pragma once
// The wire encoding of Variant: every type, arrays of one or two dimensions nested to any
// depth (up to kMaxVariantNesting), in one self-describing little-endian byte string.
// Objects (Dispatch) cannot travel and raise EVariantError.
#include <string>
#include <string_view>

#include "platform/core/Variant.h"

namespace core {

inline constexpr int kMaxVariantNesting = 64;

std::string EncodeVariant(const Variant& value);
// Appends the encoding to out (for framing several values into one buffer).
void AppendVariant(std::string& out, const Variant& value);
// Raises EVariantError for bytes that are not exactly one encoded variant.
Variant DecodeVariant(std::string_view bytes);

}  // namespace core
