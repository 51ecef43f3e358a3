/*
 * Implements the conversions, comparison and array access of Variant, along with the storage
 * behind its arrays and the texts and arrays of a decoded packet. The conversions switch on the
 * held type and raise a cast error naming source and target; those without an exact route go
 * through AsDouble. Array reads go through ArrayRef and writes through MutableArray, which first
 * replaces storage that is shared or lies in a packet block with a standalone copy. Copying a
 * variant out of a block either duplicates its text or takes a count on the whole block, so the
 * copy never depends on storage it does not hold.
 */
#include "platform/core/Variant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "platform/core/Dispatch.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/core/VariantArray.h"

namespace core {

Currency Currency::FromDouble(double value) {
  // Rounded to the nearest, ties to even, as the platform's floating-point unit does.
  double scaled = std::nearbyint(value * 10000.0);
  // Stated as a negated range so that NaN, which fails both comparisons, raises too. The upper
  // bound is exclusive because the literal is 2^63 as a double, one more than int64_t can hold.
  if (!(scaled >= -9.2233720368547758e18 && scaled < 9.2233720368547758e18))
    throw ERangeError("Floating point value is out of the range of Currency");
  return Currency{static_cast<int64_t>(scaled)};
}

const char* VarTypeName(VarType type) {
  switch (type) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Smallint: return "Smallint";
    case VarType::Integer: return "Integer";
    case VarType::Int64: return "Int64";
    case VarType::Double: return "Double";
    case VarType::Currency: return "Currency";
    case VarType::Boolean: return "Boolean";
    case VarType::String: return "String";
    case VarType::Date: return "Date";
    case VarType::Dispatch: return "Dispatch";
    case VarType::Array: return "Array";
  }
  // Reached only by a value outside the enumeration; without a default case a compiler can warn
  // about a newly added type.
  return "Unknown";
}

Variant::Variant(DispatchPtr value) : data_(std::move(value)) {}

// Backs both copy operations of Variant. The assertion ties kPacketTextIndex, which Type() relies
// on, to the real position of PacketText, so reordering Data breaks the build instead of the type
// tests.
Variant::Data Variant::Detached(const Data& data) {
  static_assert(std::is_same_v<std::variant_alternative_t<kPacketTextIndex, Data>, PacketText>);
  if (const auto* text = std::get_if<PacketText>(&data))
    return Data(std::in_place_type<std::string>, text->cell->View());
  return data;
}

// Requires a String variant; any other type ends in std::bad_variant_access. The view lasts only
// as long as the variant's string or the packet block.
std::string_view Variant::Text() const {
  if (const auto* text = std::get_if<std::string>(&data_)) return *text;
  return std::get<PacketText>(data_).cell->View();
}

Variant Variant::Null() {
  Variant v;
  v.data_ = NullTag{};
  return v;
}

bool Variant::IsNumeric() const {
  switch (Type()) {
    case VarType::Smallint:
    case VarType::Integer:
    case VarType::Int64:
    case VarType::Double:
    case VarType::Currency: return true;
    default: return false;
  }
}

namespace {

[[noreturn]] void CastError(VarType from, const char* to) {
  throw EVariantTypeCastError(std::string("Could not convert variant of type (") +
                              VarTypeName(from) + ") into type (" + to + ")");
}

}  // namespace

// Null, Dispatch and Array reach the default case and raise.
std::string Variant::AsString() const {
  switch (Type()) {
    case VarType::Empty: return "";
    case VarType::Smallint: return std::to_string(std::get<int16_t>(data_));
    case VarType::Integer: return std::to_string(std::get<int32_t>(data_));
    case VarType::Int64: return std::to_string(std::get<int64_t>(data_));
    case VarType::Double: return FloatToStr(std::get<double>(data_));
    case VarType::Currency: return FloatToStr(std::get<Currency>(data_).ToDouble());
    case VarType::Boolean: return std::get<bool>(data_) ? "True" : "False";
    case VarType::String: return std::string(Text());
    case VarType::Date: {
      TDateTime d = std::get<TDateTime>(data_);
      // A whole number prints as a date alone, a value between -1 and 1 as a time alone, others as
      // both: 2.0 is a date, 0.5 a time, 2.5 both. Zero is caught by this first test, so it prints
      // as a date.
      if (d.value == std::trunc(d.value)) return DateToStr(d);
      if (std::trunc(d.value) == 0) return TimeToStr(d);
      return DateTimeToStr(d);
    }
    default: CastError(Type(), "String");
  }
}

// The common route of the rounding, date, currency and mixed numeric conversions. An Int64 beyond
// 2^53 may lose its last digits here, which is why the integer conversions avoid it for integers.
double Variant::AsDouble() const {
  switch (Type()) {
    case VarType::Empty: return 0.0;
    case VarType::Smallint: return std::get<int16_t>(data_);
    case VarType::Integer: return std::get<int32_t>(data_);
    case VarType::Int64: return static_cast<double>(std::get<int64_t>(data_));
    case VarType::Double: return std::get<double>(data_);
    case VarType::Currency: return std::get<Currency>(data_).ToDouble();
    case VarType::Boolean: return std::get<bool>(data_) ? -1.0 : 0.0;
    case VarType::Date: return std::get<TDateTime>(data_).value;
    case VarType::String: {
      double value;
      if (!TryStrToFloat(Text(), value)) CastError(Type(), "Double");
      return value;
    }
    default: CastError(Type(), "Double");
  }
}

// Integers and integer text are taken exactly. The rest is rounded from a double: the text "2.5"
// fails TryStrToInt64 and gives 2, True gives -1, Empty gives 0.
int64_t Variant::AsInt64() const {
  switch (Type()) {
    case VarType::Smallint: return std::get<int16_t>(data_);
    case VarType::Integer: return std::get<int32_t>(data_);
    case VarType::Int64: return std::get<int64_t>(data_);
    case VarType::String: {
      int64_t value;
      if (TryStrToInt64(Text(), value)) return value;
      break;
    }
    default: break;
  }
  return RoundedInteger("Int64");
}

int64_t Variant::RoundedInteger(const char* target) const {
  double d;
  try {
    d = AsDouble();
  } catch (const EVariantTypeCastError&) {
    // Raised again with the caller's target, otherwise the message would name Double.
    CastError(Type(), target);
  }
  // The platform rounds to the nearest, ties to even (2.5 -> 2, 3.5 -> 4).
  d = std::nearbyint(d);
  // Rejects NaN and values outside int64_t, whose cast would be undefined.
  if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) CastError(Type(), target);
  return static_cast<int64_t>(d);
}

int32_t Variant::AsInteger() const {
  int64_t value;
  switch (Type()) {
    case VarType::Smallint: return std::get<int16_t>(data_);
    case VarType::Integer: return std::get<int32_t>(data_);
    case VarType::Int64: value = std::get<int64_t>(data_); break;
    case VarType::String:
      // Integer text skips the double but still meets the range check below; text such as "3.5"
      // falls through and is rounded to 4.
      if (TryStrToInt64(Text(), value)) break;
      [[fallthrough]];
    default: value = RoundedInteger("Integer");
  }
  // An Int64 of 3000000000 raises here instead of wrapping to a negative number.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    CastError(Type(), "Integer");
  return static_cast<int32_t>(value);
}

bool Variant::AsBoolean() const {
  switch (Type()) {
    case VarType::Empty: return false;
    case VarType::Boolean: return std::get<bool>(data_);
    case VarType::String: {
      const std::string_view s = Text();
      // The two words are tried before numbers, so "true" and "-1" both give true and "0" gives
      // false. Other text raises.
      if (SameText(s, "True")) return true;
      if (SameText(s, "False")) return false;
      double value;
      if (!TryStrToFloat(s, value)) CastError(Type(), "Boolean");
      return value != 0.0;
    }
    default:
      if (IsNumeric()) return AsDouble() != 0.0;
      CastError(Type(), "Boolean");
  }
}

TDateTime Variant::AsDateTime() const {
  switch (Type()) {
    case VarType::Date: return std::get<TDateTime>(data_);
    case VarType::String: {
      TDateTime value;
      if (!TryStrToDate(std::string(Text()), value)) CastError(Type(), "Date");
      return value;
    }
    // A number is taken directly as the date value, and Empty as 0; for Null the error comes from
    // AsDouble and names Double as the target.
    default: return TDateTime(AsDouble());
  }
}

Currency Variant::AsCurrency() const {
  // Returned as stored, since a trip through double could change the last digits of a large
  // amount.
  if (Type() == VarType::Currency) return std::get<Currency>(data_);
  return Currency::FromDouble(AsDouble());
}

DispatchPtr Variant::AsDispatch() const {
  if (Type() != VarType::Dispatch) CastError(Type(), "Dispatch");
  return std::get<DispatchPtr>(data_);
}

// Unlike AsString, converts nothing. For a packet text the reference belongs to the block and
// stays valid as long as the block; otherwise it ends when the variant is changed or destroyed.
const std::string& Variant::StringRef() const {
  if (Type() != VarType::String) CastError(Type(), "String");
  if (const auto* text = std::get_if<std::string>(&data_)) return *text;
  const PacketText& text = std::get<PacketText>(data_);
  return text.block->StringOf(*text.cell);
}

namespace {

// An array with its elements in a vector of its own.
struct StandaloneArray : VariantArray {
  // The base's items span points into this vector, so its size must not change once items is set.
  std::vector<Variant> storage;
};

// Leaves block null, which is how MutableArray tells a standalone array from one in a packet. The
// shared_ptr is created for the derived type and so destroys the vector even when held as a
// VariantArray.
std::shared_ptr<StandaloneArray> ShapedLike(const VariantArray& shape) {
  auto array = std::make_shared<StandaloneArray>();
  array->dims = shape.dims;
  std::copy(shape.low, shape.low + 2, array->low);
  std::copy(shape.high, shape.high + 2, array->high);
  return array;
}

}  // namespace

// The caller must pass the count that matches the shape; nothing here compares the two.
std::shared_ptr<VariantArray> VariantArray::Standalone(const VariantArray& shape, size_t count) {
  auto array = ShapedLike(shape);
  array->storage.resize(count);
  array->items = array->storage;
  return array;
}

std::shared_ptr<VariantArray> VariantArray::CopyOf(const VariantArray& source) {
  auto array = ShapedLike(source);
  // Copies one level: texts become strings of their own, while nested arrays share storage through
  // counted handles until they are written themselves.
  array->storage.assign(source.items.begin(), source.items.end());
  array->items = array->storage;
  return array;
}

PacketBlock::PacketBlock(size_t arrays, size_t elements, size_t textBytes) {
  // The elements start right after the array headers, so the header size must keep them aligned
  // for Variant.
  static_assert(sizeof(VariantArray) % alignof(Variant) == 0);
  static_assert(std::is_same_v<
                std::variant_alternative_t<VariantAccess::kStdStringIndex, VariantAccess::Data>,
                std::string>);
  const size_t arrayBytes = arrays * sizeof(VariantArray);
  // Raw room only: NewArray and Reserve construct the objects later and do not check the capacity,
  // so the counts given here must cover everything the decoder will ask for.
  memory_ = ::operator new(arrayBytes + elements * sizeof(Variant));
  arrays_ = static_cast<VariantArray*>(memory_);
  elements_ = reinterpret_cast<Variant*>(static_cast<char*>(memory_) + arrayBytes);
  texts_ = textBytes ? static_cast<char*>(::operator new(textBytes)) : nullptr;
}

PacketBlock::~PacketBlock() {
  // Skips the walk over the cells when StringOf never made a string.
  if (anyMade_.load(std::memory_order_acquire)) {
    for (size_t at = 0; at < textsUsed_;) {
      const TextCell* cell = std::launder(reinterpret_cast<const TextCell*>(texts_ + at));
      delete cell->made.load(std::memory_order_acquire);
      // Must advance exactly as NewText does. With a 16-byte cell aligned to 8, a 20-byte text
      // takes 16 + 24 = 40 bytes.
      at += TextCell::Footprint(cell->size);
    }
  }
  // Only a short text that allocated (which a string keeping short texts inside itself never
  // does) has an end with work to do; every other element of a block (numbers, short texts,
  // texts and arrays of the block) ends with the block's storage.
  if (allocatedTexts_)
    for (Variant& element : std::span(elements_, reserved_))
      if (VariantAccess::Storage(element).index() == VariantAccess::kStdStringIndex)
        std::destroy_at(&element);
  ::operator delete(memory_);
  ::operator delete(texts_);
}

const TextCell* PacketBlock::NewText(std::string_view text) {
  TextCell* cell = ::new (static_cast<void*>(texts_ + textsUsed_)) TextCell();
  cell->size = text.size();
  // The text lies in the bytes after its cell.
  std::memcpy(reinterpret_cast<char*>(cell + 1), text.data(), text.size());
  // Rounded up to the cell's alignment, so the next cell starts aligned.
  textsUsed_ += TextCell::Footprint(text.size());
  return cell;
}

// Callable from several threads without a lock: each may build a string, but one exchange wins and
// all callers get that same object.
const std::string& PacketBlock::StringOf(const TextCell& cell) {
  std::string* made = cell.made.load(std::memory_order_acquire);
  if (made) return *made;
  auto fresh = std::make_unique<std::string>(cell.View());
  // Set before the pointer is published, so the destructor cannot miss a string; setting it when
  // the exchange is then lost does no harm.
  anyMade_.store(true, std::memory_order_release);
  // On success the cell takes ownership. On failure made receives the winner's pointer and fresh
  // deletes the spare string.
  if (cell.made.compare_exchange_strong(made, fresh.get(), std::memory_order_acq_rel))
    return *fresh.release();
  return *made;  // another thread made it first
}

VariantArray& PacketBlock::NewArray() {
  VariantArray* array = new (arrays_ + arraysUsed_++) VariantArray();
  // Marks the array as part of the block: writes then copy it out, and Owning can find the block
  // to hold.
  array->block = this;
  return *array;
}

std::span<Variant> PacketBlock::Reserve(size_t count) {
  Variant* first = elements_ + reserved_;
  // Makes the elements Empty, which the decoder relies on when it constructs values over them
  // without destroying anything.
  std::uninitialized_value_construct_n(first, count);
  reserved_ += count;
  return {first, count};
}

std::shared_ptr<VariantArray> Variant::ArrayHandle::Owning() const noexcept {
  // A count of zero with a non-null pointer marks a handle made inside a block. Any other handle
  // is simply copied.
  if (array_.use_count() != 0 || !array_) return array_;
  // Referred to from inside its block: the copy holds the block.
  return std::shared_ptr<VariantArray>(array_->block->weak_from_this().lock(), array_.get());
}

const VariantArray& Variant::ArrayRef() const {
  if (Type() != VarType::Array) throw EVariantError("Variant is not an array");
  return *std::get<ArrayHandle>(data_);
}

VariantArray& Variant::MutableArray() {
  if (Type() != VarType::Array) throw EVariantError("Variant is not an array");
  ArrayHandle& array = std::get<ArrayHandle>(data_);
  // An array in a block is copied even with a single owner. After b = a, the count is 2, so b[0] =
  // 1 gives b its own storage and a keeps its value.
  if (array->block || array.Shared()) array = ArrayHandle(VariantArray::CopyOf(*array));
  return *array;
}

const Variant& Variant::operator[](int index) const {
  const VariantArray& a = ArrayRef();
  return a.items[a.Offset(index)];
}

Variant& Variant::operator[](int index) {
  // Checked before the copy-on-write so that a failed access never copies.
  size_t offset = ArrayRef().Offset(index);
  // The offset still fits after a copy, because CopyOf keeps bounds and element order.
  return MutableArray().items[offset];
}

const Variant& Variant::At(int i, int j) const {
  const VariantArray& a = ArrayRef();
  // With bounds [0..1] and [1..3], At(1, 2) reads item (1 - 0) * 3 + (2 - 1) = 4.
  return a.items[a.Offset(i, j)];
}

Variant& Variant::At(int i, int j) {
  size_t offset = ArrayRef().Offset(i, j);
  return MutableArray().items[offset];
}

std::span<const Variant> Variant::Elements() const { return ArrayRef().items; }

// Take the span anew after copying the variant: an older one still points at the storage both then
// share.
std::span<Variant> Variant::MutableElements() { return MutableArray().items; }

int Variant::DimCount() const { return IsArray() ? ArrayRef().dims : 0; }

int Variant::LowBound(int dim) const {
  const VariantArray& a = ArrayRef();
  // Dimensions count from 1, while low and high are indexed from 0.
  if (dim < 1 || dim > a.dims) throw EVariantBadIndexError("Variant array dimension out of range");
  return a.low[dim - 1];
}

int Variant::HighBound(int dim) const {
  const VariantArray& a = ArrayRef();
  if (dim < 1 || dim > a.dims) throw EVariantBadIndexError("Variant array dimension out of range");
  return a.high[dim - 1];
}

// Looks at the first dimension only; an empty array [0..-1] gives 0.
int Variant::ElementCount() const { return HighBound(1) - LowBound(1) + 1; }

bool Variant::operator==(const Variant& other) const {
  if (IsNumeric() && other.IsNumeric()) {
    // One Double or Currency makes the comparison floating, so Integer 5 equals Double 5.0. Pure
    // integers stay exact in 64 bits.
    if (Type() == VarType::Double || other.Type() == VarType::Double ||
        Type() == VarType::Currency || other.Type() == VarType::Currency)
      return AsDouble() == other.AsDouble();
    return AsInt64() == other.AsInt64();
  }
  // Boolean and Date do not count as numeric, so True differs from Integer -1.
  if (Type() != other.Type()) return false;
  // Compared by content, since a packet text and a std::string are different alternatives of the
  // storage, and two packet texts would compare their cell pointers.
  if (IsString()) return Text() == other.Text();
  if (IsArray()) {
    const VariantArray& a = ArrayRef();
    const VariantArray& b = other.ArrayRef();
    if (&a == &b) return true;
    // Bounds count as well: [0..1] and [1..2] with equal elements are unequal.
    return a.dims == b.dims && std::equal(a.low, a.low + a.dims, b.low) &&
           std::equal(a.high, a.high + a.dims, b.high) &&
           std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end());
  }
  // Two Nulls are equal here, as are two Empties; objects are equal when they are the same object.
  return data_ == other.data_;
}

Variant VarArrayCreate(std::initializer_list<int> bounds) {
  if (bounds.size() != 2 && bounds.size() != 4)
    throw EVariantError("A variant array has one or two dimensions");
  VariantArray shape;
  shape.dims = static_cast<int>(bounds.size() / 2);
  size_t count = 1;
  for (int d = 0; d < shape.dims; ++d) {
    int low = bounds.begin()[2 * d], high = bounds.begin()[2 * d + 1];
    // A high bound one below the low one is allowed and means an empty dimension. The 64-bit
    // arithmetic keeps low - 1 from overflowing at the smallest int.
    if (int64_t(high) < int64_t(low) - 1) throw EVariantError("Variant array bounds are invalid");
    shape.low[d] = low;
    shape.high[d] = high;
    size_t length = shape.Length(d);
    // Dividing the limit tests the product before it can overflow; a zero length is skipped to
    // avoid dividing by it.
    if (length != 0 && count > std::vector<Variant>().max_size() / length)
      throw EVariantError("Variant array is too large");
    count *= length;
  }
  return Variant(Variant::ArrayHandle(VariantArray::Standalone(shape, count)));
}

Variant VarArrayOf(const std::vector<Variant>& values) {
  Variant result = VarArrayCreate({0, static_cast<int>(values.size()) - 1});
  // The new array has one owner and no block, so MutableElements makes no further copy. An empty
  // input gives the bounds [0..-1].
  std::copy(values.begin(), values.end(), result.MutableElements().begin());
  return result;
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
  return VarArrayOf(std::vector<Variant>(values));
}

// Only Null needs the test, as AsString already turns Empty into "". Arrays and objects still
// raise.
std::string VarToStr(const Variant& v) { return v.IsNull() ? std::string() : v.AsString(); }

}  // namespace core
