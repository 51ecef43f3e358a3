#include "platform/core/VariantStream.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "platform/core/Exceptions.h"
#include "platform/core/VariantArray.h"

namespace core {

// Layout: one tag byte per value, then its payload, little-endian.
//   Empty, Null, False, True: the tag alone.
//   Smallint, Integer, Int64, Double, Currency (scaled), Date: 2, 4, 8, 8, 8, 8 bytes.
//   String: length as a base-128 varint, then the bytes.
//   Array: the dimension count (1 or 2) as one byte; per dimension the low bound (4 bytes)
//   and the element count (varint); then the elements in row-major order.
namespace {

static_assert(std::endian::native == std::endian::little, "the encoding copies values as stored");

enum Tag : uint8_t {
  kEmpty,
  kNull,
  kSmallint,
  kInteger,
  kInt64,
  kDouble,
  kCurrency,
  kFalse,
  kTrue,
  kString,
  kDate,
  kArray,
};

template <typename T>
const T& Get(const VariantAccess::Data& data) {
  return *std::get_if<T>(&data);
}

size_t VarintSize(uint64_t value) {
  size_t n = 1;
  while (value >= 0x80) value >>= 7, ++n;
  return n;
}

// The exact length of the encoding, so that the output is allocated once. Refuses what
// cannot be encoded before anything is written.
size_t EncodedSize(const Variant& value, int depth) {
  const VariantAccess::Data& data = VariantAccess::Storage(value);
  switch (value.Type()) {
    case VarType::Empty:
    case VarType::Null:
    case VarType::Boolean: return 1;
    case VarType::Smallint: return 3;
    case VarType::Integer: return 5;
    case VarType::Int64:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date: return 9;
    case VarType::String: {
      size_t length = Get<std::string>(data).size();
      return 1 + VarintSize(length) + length;
    }
    case VarType::Array: {
      if (depth >= kMaxVariantNesting)
        throw EVariantError("Variant arrays are nested more than " +
                            std::to_string(kMaxVariantNesting) + " deep");
      const VariantArray& array = *Get<VariantAccess::ArrayPtr>(data);
      size_t size = 2;
      for (int d = 0; d < array.dims; ++d) size += 4 + VarintSize(array.Length(d));
      for (const Variant& element : array.items) size += EncodedSize(element, depth + 1);
      return size;
    }
    case VarType::Dispatch: break;
  }
  throw EVariantError("An automation object cannot be encoded");
}

// Writes into room that EncodedSize measured.
class Writer {
 public:
  explicit Writer(char* out) : out_(out) {}

  void Value(const Variant& value) {
    const VariantAccess::Data& data = VariantAccess::Storage(value);
    switch (value.Type()) {
      case VarType::Empty: Byte(kEmpty); return;
      case VarType::Null: Byte(kNull); return;
      case VarType::Boolean: Byte(Get<bool>(data) ? kTrue : kFalse); return;
      case VarType::Smallint: Fixed(kSmallint, Get<int16_t>(data)); return;
      case VarType::Integer: Fixed(kInteger, Get<int32_t>(data)); return;
      case VarType::Int64: Fixed(kInt64, Get<int64_t>(data)); return;
      case VarType::Double: Fixed(kDouble, Get<double>(data)); return;
      case VarType::Currency: Fixed(kCurrency, Get<Currency>(data).scaled); return;
      case VarType::Date: Fixed(kDate, Get<TDateTime>(data).value); return;
      case VarType::String: {
        const std::string& text = Get<std::string>(data);
        Byte(kString);
        Varint(text.size());
        std::memcpy(out_, text.data(), text.size());
        out_ += text.size();
        return;
      }
      case VarType::Array: {
        const VariantArray& array = *Get<VariantAccess::ArrayPtr>(data);
        Byte(kArray);
        Byte(static_cast<uint8_t>(array.dims));
        for (int d = 0; d < array.dims; ++d) {
          Raw(static_cast<int32_t>(array.low[d]));
          Varint(array.Length(d));
        }
        for (const Variant& element : array.items) Value(element);
        return;
      }
      case VarType::Dispatch: return;  // refused by EncodedSize
    }
  }

 private:
  void Byte(uint8_t b) { *out_++ = static_cast<char>(b); }
  template <typename T>
  void Raw(T v) {
    std::memcpy(out_, &v, sizeof v);
    out_ += sizeof v;
  }
  template <typename T>
  void Fixed(Tag tag, T v) {
    Byte(tag);
    Raw(v);
  }
  void Varint(uint64_t v) {
    while (v >= 0x80) {
      Byte(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    Byte(static_cast<uint8_t>(v));
  }

  char* out_;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  // Decodes one value and constructs it in place at the end of items.
  void Append(std::vector<Variant>& items, int depth) {
    switch (Byte()) {
      case kEmpty: items.emplace_back(); return;
      case kNull: items.push_back(Variant::Null()); return;
      case kFalse: items.emplace_back(false); return;
      case kTrue: items.emplace_back(true); return;
      case kSmallint: items.emplace_back(Raw<int16_t>()); return;
      case kInteger: items.emplace_back(Raw<int32_t>()); return;
      case kInt64: items.emplace_back(Raw<int64_t>()); return;
      case kDouble: items.emplace_back(Raw<double>()); return;
      case kCurrency: items.emplace_back(Currency{Raw<int64_t>()}); return;
      case kDate: items.emplace_back(TDateTime(Raw<double>())); return;
      case kString: {
        uint64_t length = Varint();
        Need(length);
        items.emplace_back(std::string_view(at_, static_cast<size_t>(length)));
        at_ += length;
        return;
      }
      case kArray: items.push_back(Array(depth)); return;
      default: Fail("unknown type tag");
    }
  }

  bool AtEnd() const { return at_ == end_; }

 private:
  [[noreturn]] static void Fail(const char* what) {
    throw EVariantError(std::string("Invalid variant encoding: ") + what);
  }

  void Need(uint64_t n) const {
    if (n > static_cast<uint64_t>(end_ - at_)) Fail("data ends early");
  }

  uint8_t Byte() {
    Need(1);
    return static_cast<uint8_t>(*at_++);
  }

  template <typename T>
  T Raw() {
    Need(sizeof(T));
    T v;
    std::memcpy(&v, at_, sizeof v);
    at_ += sizeof v;
    return v;
  }

  uint64_t Varint() {
    uint64_t value = 0;
    // Only the shortest form is accepted, so that every value has exactly one encoding.
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t b = Byte();
      if (shift == 63 && b > 1) break;
      value |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) {
        if (b == 0 && shift > 0) Fail("length is not in its shortest form");
        return value;
      }
    }
    Fail("length is too long");
  }

  Variant Array(int depth) {
    if (depth >= kMaxVariantNesting) Fail("arrays are nested too deep");
    uint8_t dims = Byte();
    if (dims != 1 && dims != 2) Fail("an array has one or two dimensions");
    auto array = std::make_shared<VariantArray>();
    array->dims = dims;
    uint64_t total = 1;
    for (int d = 0; d < dims; ++d) {
      int32_t low = Raw<int32_t>();
      uint64_t count = Varint();
      if (count > static_cast<uint64_t>(int64_t(INT_MAX) - low + 1) ||
          (count == 0 && low == INT_MIN))
        Fail("array bounds overflow");
      array->low[d] = low;
      array->high[d] = static_cast<int>(low + static_cast<int64_t>(count) - 1);
      // Every element takes at least one byte, so a count beyond the remaining bytes is forged.
      if (count != 0 && total > static_cast<uint64_t>(end_ - at_) / count)
        Fail("array is larger than its data");
      total *= count;
    }
    // Room for a forged count is bounded; a real large array grows as its elements arrive.
    array->items.reserve(static_cast<size_t>(std::min<uint64_t>(total, kReserveLimit)));
    for (uint64_t i = 0; i < total; ++i) Append(array->items, depth + 1);
    return VariantAccess::FromArray(std::move(array));
  }

  static constexpr uint64_t kReserveLimit = 1 << 16;

  const char* at_;
  const char* end_;
};

}  // namespace

void AppendVariant(std::string& out, const Variant& value) {
  size_t start = out.size();
  out.resize(start + EncodedSize(value, 0));
  Writer(out.data() + start).Value(value);
}

std::string EncodeVariant(const Variant& value) {
  std::string out;
  AppendVariant(out, value);
  return out;
}

Variant DecodeVariant(std::string_view bytes) {
  Reader reader(bytes);
  std::vector<Variant> value;
  value.reserve(1);
  reader.Append(value, 0);
  if (!reader.AtEnd()) throw EVariantError("Invalid variant encoding: bytes after the value");
  return std::move(value[0]);
}

}  // namespace core
