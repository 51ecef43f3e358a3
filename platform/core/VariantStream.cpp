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
      size_t length = VariantAccess::Text(value).size();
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
        const std::string_view text = VariantAccess::Text(value);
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

// Texts up to this length live inside their variant without an allocation; longer ones of a
// packet live in its block.
size_t InlineText() {
  static const size_t capacity = std::string().capacity();
  return capacity;
}

// The bytes of an encoding, read with bounds checks.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  bool AtEnd() const { return at_ == end_; }
  size_t Left() const { return static_cast<size_t>(end_ - at_); }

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

  void Skip(size_t n) {
    Need(n);
    at_ += n;
  }

  std::string_view Text() {
    uint64_t length = Varint();
    Need(length);
    std::string_view text(at_, static_cast<size_t>(length));
    at_ += length;
    return text;
  }

  // An array's dimensions and bounds, checked; `total` is its element count.
  void Shape(VariantArray& array, uint64_t& total) {
    uint8_t dims = Byte();
    if (dims != 1 && dims != 2) Fail("an array has one or two dimensions");
    array.dims = dims;
    total = 1;
    for (int d = 0; d < dims; ++d) {
      int32_t low = Raw<int32_t>();
      uint64_t count = Varint();
      if (count > static_cast<uint64_t>(int64_t(INT_MAX) - low + 1) ||
          (count == 0 && low == INT_MIN))
        Fail("array bounds overflow");
      array.low[d] = low;
      array.high[d] = static_cast<int>(low + static_cast<int64_t>(count) - 1);
      // Every element takes at least one byte, so a count beyond the remaining bytes is forged.
      if (count != 0 && total > Left() / count) Fail("array is larger than its data");
      total *= count;
    }
  }

  [[noreturn]] static void Fail(const char* what) {
    throw EVariantError(std::string("Invalid variant encoding: ") + what);
  }

 private:
  void Need(uint64_t n) const {
    if (n > static_cast<uint64_t>(end_ - at_)) Fail("data ends early");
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

  const char* at_;
  const char* end_;
};

// The first pass of a decode: checks the encoding, charges what it decodes to against the
// budget and counts the arrays and elements of its block. Allocates nothing.
class Scanner {
 public:
  Scanner(std::string_view bytes, const DecodeBudget& budget) : in_(bytes), budget_(budget) {}

  void Value(int depth) {
    switch (in_.Byte()) {
      case kEmpty:
      case kNull:
      case kFalse:
      case kTrue: return;
      case kSmallint: in_.Skip(2); return;
      case kInteger: in_.Skip(4); return;
      case kInt64:
      case kDouble:
      case kCurrency:
      case kDate: in_.Skip(8); return;
      case kString: {
        size_t length = in_.Text().size();
        if (length > InlineText()) {
          Charge(0, TextCell::Footprint(length));
          textBytes += TextCell::Footprint(length);
        }
        return;
      }
      case kArray: Array(depth); return;
      default: Cursor::Fail("unknown type tag");
    }
  }

  // Charges one value (the outermost).
  void Top() {
    Charge(1, sizeof(Variant));
    Value(0);
    if (!in_.AtEnd()) Cursor::Fail("bytes after the value");
  }

  size_t arrays = 0, elements = 0, textBytes = 0;

 private:
  void Array(int depth) {
    if (depth >= kMaxVariantNesting) Cursor::Fail("arrays are nested too deep");
    VariantArray shape;
    uint64_t total;
    in_.Shape(shape, total);
    // Charged before the elements are read, so that a forged count costs no walk.
    Charge(total, sizeof(VariantArray) + total * sizeof(Variant));
    ++arrays;
    elements += static_cast<size_t>(total);
    for (uint64_t i = 0; i < total; ++i) Value(depth + 1);
  }

  void Charge(uint64_t values, uint64_t bytes) {
    values_ += values;
    bytes_ += bytes;
    if (values_ > budget_.values)
      throw EVariantBudgetError("The data decodes to more than " + std::to_string(budget_.values) +
                                " values, the most one value may hold");
    if (bytes_ > budget_.bytes)
      throw EVariantBudgetError("The data decodes to more than " + std::to_string(budget_.bytes) +
                                " bytes, the most one value may take");
  }

  Cursor in_;
  const DecodeBudget& budget_;
  uint64_t values_ = 0, bytes_ = 0;
};

// The second pass: builds the value from bytes the scanner accepted, its arrays and elements
// in one block.
class Builder {
 public:
  Builder(std::string_view bytes, PacketBlock* block) : in_(bytes), block_(block) {}

  // Reads one value into an Empty variant.
  void Into(Variant& slot) {
    VariantAccess::Data& data = VariantAccess::Storage(slot);
    switch (in_.Byte()) {
      case kEmpty: return;
      case kNull: Set<VariantAccess::NullTag>(data); return;
      case kFalse: Set<bool>(data, false); return;
      case kTrue: Set<bool>(data, true); return;
      case kSmallint: Set<int16_t>(data, in_.Raw<int16_t>()); return;
      case kInteger: Set<int32_t>(data, in_.Raw<int32_t>()); return;
      case kInt64: Set<int64_t>(data, in_.Raw<int64_t>()); return;
      case kDouble: Set<double>(data, in_.Raw<double>()); return;
      case kCurrency: Set<Currency>(data, Currency{in_.Raw<int64_t>()}); return;
      case kDate: Set<TDateTime>(data, in_.Raw<double>()); return;
      case kString: {
        const std::string_view text = in_.Text();
        if (!block_) {
          Set<std::string>(data, text);
        } else if (text.size() > InlineText()) {
          Set<VariantAccess::PacketText>(data,
                                         VariantAccess::PacketText{block_->NewText(text), block_});
        } else {
          Set<std::string>(data, text);
          if (!HeldInside(*std::get_if<std::string>(&data))) block_->HoldsAllocatedText();
        }
        return;
      }
      case kArray:
        // Referred to from inside the block: no count, or the block would hold itself.
        Set<VariantAccess::ArrayPtr>(
            data, std::shared_ptr<VariantArray>(std::shared_ptr<VariantArray>(), &Array()));
        return;
    }
  }

  // Reads the outermost array.
  VariantArray& Top() {
    in_.Byte();
    return Array();
  }

 private:
  // Whether a string keeps its bytes inside itself, with nothing allocated.
  static bool HeldInside(const std::string& s) {
    const auto* self = reinterpret_cast<const char*>(&s);
    return s.data() >= self && s.data() < self + sizeof s;
  }

  // Builds a value over an Empty one, whose end needs no work, without the visit a variant's
  // own assignment makes.
  template <typename T, typename... Args>
  static void Set(VariantAccess::Data& data, Args&&... args) {
    std::construct_at(&data, std::in_place_type<T>, std::forward<Args>(args)...);
  }

  VariantArray& Array() {
    VariantArray& array = block_->NewArray();
    uint64_t total;
    in_.Shape(array, total);
    array.items = block_->Reserve(static_cast<size_t>(total));
    for (Variant& element : array.items) Into(element);
    return array;
  }

  Cursor in_;
  PacketBlock* block_;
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

DecodeBudget DecodeBudget::ForFrameLimit(size_t maxFrameBytes) {
  return {maxFrameBytes / 4, maxFrameBytes * 8};
}

Variant DecodeVariant(std::string_view bytes, const DecodeBudget& budget) {
  Scanner scanner(bytes, budget);
  scanner.Top();
  if (scanner.arrays == 0) {
    Variant value;
    Builder(bytes, nullptr).Into(value);
    return value;
  }
  auto block = std::make_shared<PacketBlock>(scanner.arrays, scanner.elements, scanner.textBytes);
  VariantArray& top = Builder(bytes, block.get()).Top();
  return VariantAccess::FromArray(
      VariantAccess::ArrayPtr(std::shared_ptr<VariantArray>(std::move(block), &top)));
}

}  // namespace core
