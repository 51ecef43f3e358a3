// Decodes arbitrary bytes as a wire variant. Decoding either fails with EVariantError or
// gives a value whose encoding decodes to an equal value.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/core/VariantStream.h"

namespace {

// NaN is the one value that is not equal to itself; its round trip is checked by the bytes.
bool HoldsNaN(const core::Variant& v) {
  if (v.IsArray()) {
    for (const core::Variant& element : v.Elements())
      if (HoldsNaN(element)) return true;
    return false;
  }
  return (v.Type() == core::VarType::Double || v.Type() == core::VarType::Date) &&
         std::isnan(v.AsDouble());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  core::Variant value;
  try {
    value = core::DecodeVariant(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const core::EVariantError&) {
    return 0;
  }
  std::string encoded = core::EncodeVariant(value);
  core::Variant again = core::DecodeVariant(encoded);
  if (core::EncodeVariant(again) != encoded) std::abort();
  if (!HoldsNaN(value) && !(again == value)) std::abort();
  // A value decoded from the bytes is as long as its encoding: the bytes were exactly one value.
  if (encoded.size() != size) std::abort();
  return 0;
}
