#pragma once
// Internal to platform/core: the storage of variant arrays, and the access the wire
// encoding needs to a variant's storage so that it can walk and build packets without
// per-element checks and copies. Not for use outside this folder.
//
// An array is either standalone (its elements in a vector of its own) or part of a packet
// block: a decoded packet keeps its arrays, their elements and its long texts in two
// allocations, so that decoding and freeing it costs a handful of allocations instead of
// three per row. Arrays in a block are never written: the first write copies the array out
// (copy on write), and a copy of a text in a block holds its own std::string.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"

namespace core {

class PacketBlock;

// A text in a packet's block: its length, then (right after the cell) its bytes. The
// std::string that StringRef hands out is made at its first call and kept with the cell.
struct TextCell {
  size_t size = 0;
  mutable std::atomic<std::string*> made{nullptr};

  std::string_view View() const { return {reinterpret_cast<const char*>(this + 1), size}; }
  // The room a cell with a text of `length` bytes takes in a block.
  static size_t Footprint(size_t length) {
    return sizeof(TextCell) +
           (length + alignof(TextCell) - 1) / alignof(TextCell) * alignof(TextCell);
  }
};

class VariantArray {
 public:
  int dims = 1;
  int low[2] = {0, 0}, high[2] = {-1, -1};
  std::span<Variant> items;      // row-major: the last index varies fastest
  PacketBlock* block = nullptr;  // the block the array lives in, or none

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

  // A standalone array of `count` Empty elements with the shape of `shape`.
  static std::shared_ptr<VariantArray> Standalone(const VariantArray& shape, size_t count);
  // A standalone copy of an array (its elements copied as values).
  static std::shared_ptr<VariantArray> CopyOf(const VariantArray& array);

 private:
  void CheckIndex(int d, int index) const {
    if (index < low[d] || index > high[d])
      throw EVariantBadIndexError("Variant or safe array index out of bounds");
  }
};

// The arrays, elements and long texts of one decoded packet in one allocation. The block owns
// its elements; arrays inside it refer to each other without a count, and a handle taken out
// of the block holds the whole block.
class PacketBlock : public std::enable_shared_from_this<PacketBlock> {
 public:
  PacketBlock(size_t arrays, size_t elements, size_t textBytes);
  ~PacketBlock();
  PacketBlock(const PacketBlock&) = delete;
  PacketBlock& operator=(const PacketBlock&) = delete;

  // The next unused array header.
  VariantArray& NewArray();
  // The next `count` elements, Empty until the decoder sets them.
  std::span<Variant> Reserve(size_t count);
  // A copy of the text in the block's text room (textBytes counts TextCell::Footprint's).
  const TextCell* NewText(std::string_view text);
  // Records that an element holds a std::string that allocated, which the block must end.
  void HoldsAllocatedText() { allocatedTexts_ = true; }
  // The std::string of a text of the block, made at the first call.
  const std::string& StringOf(const TextCell& cell);

 private:
  // Elements and texts in two allocations, so that each stays below the size the allocator
  // hands back to the system at once.
  void* memory_;
  char* texts_;
  VariantArray* arrays_;
  Variant* elements_;
  size_t arraysUsed_ = 0, reserved_ = 0, textsUsed_ = 0;
  std::atomic<bool> anyMade_{false};
  bool allocatedTexts_ = false;
};

struct VariantAccess {
  using Data = Variant::Data;
  using ArrayPtr = Variant::ArrayHandle;
  using PacketText = Variant::PacketText;
  using NullTag = Variant::NullTag;
  static constexpr size_t kStdStringIndex = 8;  // the alternative of texts held inline
  // The text of a String variant, wherever it is kept.
  static std::string_view Text(const Variant& v) {
    if (const auto* text = std::get_if<std::string>(&v.data_)) return *text;
    return std::get_if<PacketText>(&v.data_)->cell->View();
  }
  static const Data& Storage(const Variant& v) { return v.data_; }
  static Data& Storage(Variant& v) { return v.data_; }
  static Variant FromArray(ArrayPtr array) { return Variant(std::move(array)); }
};

}  // namespace core
