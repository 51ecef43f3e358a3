#pragma once
// Internal to platform/core: the storage of variant arrays, and the access the wire
// encoding needs to a variant's storage so that it can walk and build packets without
// per-element checks and copies. Not for use outside this folder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"

namespace core {

class VariantArray {
 public:
  int dims = 1;
  int low[2] = {0, 0}, high[2] = {-1, -1};
  std::vector<Variant> items;  // row-major: the last index varies fastest

  size_t Length(int d) const { return static_cast<size_t>(int64_t(high[d]) - low[d] + 1); }

  size_t Offset(int i) const {
    if (dims != 1) throw EVariantError("Variant array has " + std::to_string(dims) + " dimensions");
    CheckIndex(0, i);
    return static_cast<size_t>(int64_t(i) - low[0]);
  }

  size_t Offset(int i, int j) const {
    if (dims != 2) throw EVariantError("Variant array has " + std::to_string(dims) + " dimension");
    CheckIndex(0, i);
    CheckIndex(1, j);
    return static_cast<size_t>(int64_t(i) - low[0]) * Length(1) +
           static_cast<size_t>(int64_t(j) - low[1]);
  }

 private:
  void CheckIndex(int d, int index) const {
    if (index < low[d] || index > high[d])
      throw EVariantBadIndexError("Variant or safe array index out of bounds");
  }
};

struct VariantAccess {
  using Data = Variant::Data;
  using ArrayPtr = Variant::ArrayPtr;
  static const Data& Storage(const Variant& v) { return v.data_; }
  static Data& Storage(Variant& v) { return v.data_; }
  static Variant FromArray(ArrayPtr array) { return Variant(std::move(array)); }
};

}  // namespace core
