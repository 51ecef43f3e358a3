#pragma once
// The wire encoding of Variant: every type, arrays of one or two dimensions nested to any
// depth (up to kMaxVariantNesting), in one self-describing little-endian byte string.
// Objects (Dispatch) cannot travel and raise EVariantError.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"

namespace core {

inline constexpr int kMaxVariantNesting = 64;

// What one decoded value may cost: how many values (every element of every array counts) and
// how many bytes of memory the decoded value takes. Bytes that decode to more are refused
// before anything is allocated.
struct DecodeBudget {
  size_t values = std::numeric_limits<size_t>::max();
  size_t bytes = std::numeric_limits<size_t>::max();

  // The budget of a frame under a frame limit: on average one value per 4 bytes of the
  // largest frame, and eight times the largest frame in memory (a packet of rows takes three
  // to seven times its encoded size; a frame of one-byte Empty elements would take forty).
  static DecodeBudget ForFrameLimit(size_t maxFrameBytes);
};

// Raised when bytes decode to more than the budget allows.
class EVariantBudgetError : public EVariantError {
 public:
  using EVariantError::EVariantError;
  const char* ClassName() const override { return "EVariantBudgetError"; }
};

std::string EncodeVariant(const Variant& value);
// Appends the encoding to out (for framing several values into one buffer).
void AppendVariant(std::string& out, const Variant& value);
// Raises EVariantError for bytes that are not exactly one encoded variant, and
// EVariantBudgetError for bytes that decode to more than the budget.
Variant DecodeVariant(std::string_view bytes, const DecodeBudget& budget = {});

}  // namespace core
