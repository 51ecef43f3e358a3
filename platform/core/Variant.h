#pragma once
// Variant: the value type of everything exchanged with the host, the application server and
// automation objects. Unassigned (Empty) and Null are distinct; arrays have one or two
// dimensions with any bounds and copy as values (shared until written).
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/DateTime.h"

namespace core {

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;

// Fixed-point money with four decimals, as the platform's currency type.
struct Currency {
  int64_t scaled = 0;  // value * 10000
  static Currency FromDouble(double value);
  double ToDouble() const { return static_cast<double>(scaled) / 10000.0; }
  friend bool operator==(Currency a, Currency b) = default;
};

enum class VarType : uint8_t {
  Empty,
  Null,
  Smallint,
  Integer,
  Int64,
  Double,
  Currency,
  Boolean,
  String,
  Date,
  Dispatch,
  Array
};

const char* VarTypeName(VarType type);

class VariantArray;
struct TextCell;
class PacketBlock;

class Variant {
 public:
  Variant() = default;
  Variant(int16_t value) : data_(value) {}
  Variant(int32_t value) : data_(value) {}
  Variant(int64_t value) : data_(value) {}
  Variant(double value) : data_(value) {}
  Variant(Currency value) : data_(value) {}
  Variant(bool value) : data_(value) {}
  Variant(std::string value) : data_(std::move(value)) {}
  Variant(const char* value) : data_(std::string(value)) {}
  Variant(std::string_view value) : data_(std::string(value)) {}
  Variant(TDateTime value) : data_(value) {}
  Variant(DispatchPtr value);
  Variant(std::nullptr_t) = delete;
  // A copy of a text kept in a packet's block holds the text itself.
  Variant(const Variant& other) : data_(Detached(other.data_)) {}
  Variant& operator=(const Variant& other) {
    if (this != &other) data_ = Detached(other.data_);
    return *this;
  }
  Variant(Variant&&) noexcept = default;
  Variant& operator=(Variant&&) noexcept = default;
  ~Variant() = default;

  static Variant Null();

  VarType Type() const {
    return data_.index() == kPacketTextIndex ? VarType::String
                                             : static_cast<VarType>(data_.index());
  }
  bool IsEmpty() const { return Type() == VarType::Empty; }
  bool IsNull() const { return Type() == VarType::Null; }
  bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
  bool IsArray() const { return Type() == VarType::Array; }
  bool IsNumeric() const;
  bool IsString() const { return Type() == VarType::String; }

  // Conversions. Empty converts to 0, "" and False; Null and text that is not a number raise
  // EVariantTypeCastError.
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  Currency AsCurrency() const;
  DispatchPtr AsDispatch() const;  // raises unless the variant holds an object
  // The text a String variant holds, without a copy; raises EVariantTypeCastError otherwise.
  const std::string& StringRef() const;

  // WordBool as the platform stores it: -1 for True, 0 for False.
  int16_t AsWordBool() const { return AsBoolean() ? -1 : 0; }

  // Array access (1-dimensional and 2-dimensional); raises EVariantBadIndexError outside
  // the bounds and EVariantError when the variant is not an array of that shape.
  const Variant& operator[](int index) const;
  Variant& operator[](int index);
  const Variant& At(int i, int j) const;
  Variant& At(int i, int j);
  int DimCount() const;
  int LowBound(int dim = 1) const;
  int HighBound(int dim = 1) const;
  int ElementCount() const;  // of a 1-dimensional array: HighBound - LowBound + 1
  // All elements of an array in row-major order (for two dimensions the second index varies
  // fastest); raises EVariantError when the variant is not an array.
  std::span<const Variant> Elements() const;
  std::span<Variant> MutableElements();

  // Same type and same value (arrays element by element). Numbers of different integer
  // widths compare by value.
  bool operator==(const Variant& other) const;

 private:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  // The storage of an array: shared until written. An array inside a decoded packet's block
  // is referred to from inside the block without a count; a handle copied or moved out of
  // the block counts as an owner of the whole block.
  class ArrayHandle {
   public:
    explicit ArrayHandle(std::shared_ptr<VariantArray> array) : array_(std::move(array)) {}
    ArrayHandle(const ArrayHandle& other) : array_(other.Owning()) {}
    ArrayHandle(ArrayHandle&& other) noexcept
        : array_(other.array_.use_count() ? std::move(other.array_) : other.Owning()) {}
    ArrayHandle& operator=(const ArrayHandle& other) {
      array_ = other.Owning();
      return *this;
    }
    ArrayHandle& operator=(ArrayHandle&& other) noexcept {
      array_ = other.array_.use_count() ? std::move(other.array_) : other.Owning();
      return *this;
    }
    VariantArray& operator*() const { return *array_; }
    VariantArray* operator->() const { return array_.get(); }
    bool Shared() const { return array_.use_count() > 1; }
    bool operator==(const ArrayHandle& other) const { return array_ == other.array_; }

   private:
    std::shared_ptr<VariantArray> Owning() const noexcept;
    std::shared_ptr<VariantArray> array_;
  };
  // A text of a decoded packet, kept in the packet's block. It lives only in the block's
  // elements, which are never written or moved from; copies hold the text as a std::string.
  struct PacketText {
    const TextCell* cell;
    PacketBlock* block;
    bool operator==(const PacketText&) const = default;
  };
  using Data = std::variant<std::monostate, NullTag, int16_t, int32_t, int64_t, double, Currency,
                            bool, std::string, TDateTime, DispatchPtr, ArrayHandle, PacketText>;
  static constexpr size_t kPacketTextIndex = 12;
  static Data Detached(const Data& data);
  std::string_view Text() const;  // of a String variant
  explicit Variant(ArrayHandle array) : data_(std::move(array)) {}
  int64_t RoundedInteger(const char* target) const;
  const VariantArray& ArrayRef() const;
  VariantArray& MutableArray();
  Data data_;

  friend Variant VarArrayCreate(std::initializer_list<int> bounds);
  friend class VariantArray;
  struct TextCell;
  class PacketBlock;
  friend struct VariantAccess;
};

// Creates an array of Empty elements: {low, high} for one dimension, {low1, high1, low2,
// high2} for two.
Variant VarArrayCreate(std::initializer_list<int> bounds);
// A one-dimensional array [0..n-1] of the given values.
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(const std::vector<Variant>& values);

inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
// The text of a variant, with Empty and Null as "".
std::string VarToStr(const Variant& v);

}  // namespace core
