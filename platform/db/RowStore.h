#pragma once
// Compact storage of the records of one dataset level: every record is a fixed number of
// bytes (a null bitmap, then one slot per column) in one contiguous buffer; text lives in a
// shared heap and a slot holds its offset and length. Records are addressed by number and
// reused after release, so appending a row allocates nothing per row.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/db/FieldTypes.h"

namespace db::detail {

using RecId = uint32_t;
inline constexpr RecId kNoRecord = UINT32_MAX;

enum class Storage : uint8_t {
  None,
  Int16,
  UInt16,
  Int32,
  Int64,
  Double,
  Bool,
  Currency,
  Text,
  Variant
};
Storage StorageOf(TFieldType type);

class RowStore {
 public:
  explicit RowStore(const std::vector<Storage>& columns);

  size_t ColumnCount() const { return columns_.size(); }
  Storage ColumnStorage(size_t column) const { return columns_[column].storage; }

  RecId Allocate();  // every value null
  RecId Duplicate(RecId source);
  void Release(RecId rec);
  // Overwrites every value of `target` with those of `source`.
  void CopyValues(RecId source, RecId target);

  bool IsNull(RecId rec, size_t column) const {
    return (Record(rec)[column >> 3] >> (column & 7)) & 1;
  }
  void SetNull(RecId rec, size_t column);

  // Fixed-size values; T must match the column's storage (int16_t, uint16_t, int32_t,
  // int64_t, double, bool; Currency as int64_t).
  template <class T>
  T Get(RecId rec, size_t column) const {
    T value;
    std::memcpy(&value, Record(rec) + columns_[column].offset, sizeof(T));
    return value;
  }
  template <class T>
  void Set(RecId rec, size_t column, T value) {
    uint8_t* record = Record(rec);
    std::memcpy(record + columns_[column].offset, &value, sizeof(T));
    record[column >> 3] &= static_cast<uint8_t>(~(1u << (column & 7)));
  }

  // Valid until the next change of any text in the store.
  std::string_view GetText(RecId rec, size_t column) const;
  void SetText(RecId rec, size_t column, std::string_view text);
  const core::Variant& GetVariant(RecId rec, size_t column) const;
  void SetVariant(RecId rec, size_t column, core::Variant value);

  // Equal values (both null counts as equal).
  bool SameValue(RecId a, RecId b, size_t column) const;

  // The raw slot of one value, to put it back when a validate handler refuses a new one.
  struct Slot {
    uint8_t bytes[8];
    bool null;
    core::Variant variant;  // for variant columns
  };
  Slot SaveSlot(RecId rec, size_t column) const;
  void RestoreSlot(RecId rec, size_t column, const Slot& slot);

  // Drops the text of released and overwritten values once there is enough of it. Text
  // views taken before are invalid afterwards, so only the owner calls this at quiet points.
  void MaybeCompact();

  size_t MemoryUsed() const;

 private:
  struct Column {
    Storage storage;
    uint32_t offset;
  };
  struct TextRef {
    uint32_t offset;
    uint32_t length;
  };
  uint8_t* Record(RecId rec) { return data_.data() + size_t(rec) * recordSize_; }
  const uint8_t* Record(RecId rec) const { return data_.data() + size_t(rec) * recordSize_; }
  TextRef TextAt(RecId rec, size_t column) const { return Get<TextRef>(rec, column); }
  // Releases what a slot owns (its text counts as garbage, its variant is freed).
  void DropSlot(RecId rec, size_t column);
  uint32_t NewVariant(core::Variant value);
  void Compact();

  std::vector<Column> columns_;
  std::vector<size_t> textColumns_, variantColumns_;
  uint32_t recordSize_ = 0;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> live_;
  std::vector<RecId> free_;
  std::string heap_;
  size_t garbage_ = 0;
  std::vector<core::Variant> variants_;
  std::vector<uint32_t> freeVariants_;
};

}  // namespace db::detail
