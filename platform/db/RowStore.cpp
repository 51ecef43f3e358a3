/*
 * Stores records as fixed-size runs of bytes in one buffer, each with a null bitmap followed by
 * its column slots. Text slots refer to a piece of a shared heap that only grows, and variant
 * slots hold an index into a pool. Released records and variants are reused through free lists,
 * while dead text is merely counted in garbage_ until Compact rewrites the heap. Pointers to
 * records and views of text last only until the buffer behind them grows or is replaced.
 */
#include "platform/db/RowStore.h"

#include "platform/core/Exceptions.h"

namespace db::detail {

namespace {

// Sizes must agree with the types that Get and Set use for each storage: a Variant slot is a
// 32-bit pool index, a Text slot an offset and a length of 32 bits each.
uint32_t SlotSize(Storage storage) {
  switch (storage) {
    case Storage::None: return 0;
    case Storage::Bool: return 1;
    case Storage::Int16:
    case Storage::UInt16: return 2;
    case Storage::Int32:
    case Storage::Variant: return 4;
    case Storage::Int64:
    case Storage::Double:
    case Storage::Currency:
    case Storage::Text: return 8;
  }
  return 0;
}

// Compaction pays off once this much text is dead and it is at least half the heap.
constexpr size_t kCompactThreshold = 1 << 20;

}  // namespace

Storage StorageOf(TFieldType type) {
  switch (type) {
    case TFieldType::String:
    case TFieldType::FixedChar:
    case TFieldType::WideString:
    case TFieldType::Blob:
    case TFieldType::Memo:
    case TFieldType::Bytes: return Storage::Text;
    case TFieldType::Smallint: return Storage::Int16;
    case TFieldType::Word: return Storage::UInt16;
    case TFieldType::Integer: return Storage::Int32;
    case TFieldType::Largeint: return Storage::Int64;
    // The names cross over here: a Currency field is kept as a double, while Storage::Currency is
    // the scaled integer of a BCD field.
    case TFieldType::Float:
    case TFieldType::Currency:
    case TFieldType::Date:
    case TFieldType::DateTime: return Storage::Double;
    case TFieldType::BCD: return Storage::Currency;
    case TFieldType::Boolean: return Storage::Bool;
    case TFieldType::Variant:
    case TFieldType::Object:
    case TFieldType::Aggregate: return Storage::Variant;
    case TFieldType::DataSet:
    case TFieldType::Unknown: return Storage::None;
  }
  return Storage::None;
}

RowStore::RowStore(const std::vector<Storage>& columns) {
  // One null bit per column, rounded up to whole bytes: 9 columns need 2. Slots follow without
  // padding, so an Int32 and a Text column give offsets 1 and 5 and a record of 13 bytes.
  uint32_t nullBytes = static_cast<uint32_t>((columns.size() + 7) / 8);
  uint32_t offset = nullBytes;
  for (size_t i = 0; i < columns.size(); ++i) {
    columns_.push_back({columns[i], offset});
    offset += SlotSize(columns[i]);
    if (columns[i] == Storage::Text) textColumns_.push_back(i);
    if (columns[i] == Storage::Variant) variantColumns_.push_back(i);
  }
  // A store without columns still needs records of at least one byte.
  recordSize_ = offset ? offset : 1;
}

// The new record has every column null. An old id is reused before the buffer grows, so ids say
// nothing about age.
RecId RowStore::Allocate() {
  RecId rec;
  if (!free_.empty()) {
    rec = free_.back();
    free_.pop_back();
    std::memset(Record(rec), 0, recordSize_);
  } else {
    if (live_.size() >= kNoRecord) throw core::EDatabaseError("The dataset holds too many records");
    rec = static_cast<RecId>(live_.size());
    data_.resize(data_.size() + recordSize_);
    live_.push_back(0);
  }
  live_[rec] = 1;
  // Taken only after the resize above, which may move the buffer.
  uint8_t* record = Record(rec);
  for (size_t c = 0; c < columns_.size(); ++c)
    record[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
  return rec;
}

RecId RowStore::Duplicate(RecId source) {
  RecId rec = Allocate();
  CopyValues(source, rec);
  return rec;
}

void RowStore::CopyValues(RecId source, RecId target) {
  // Copying a record onto itself would first drop the very values it is about to copy.
  if (source == target) return;
  for (size_t c : textColumns_) DropSlot(target, c);
  for (size_t c : variantColumns_) DropSlot(target, c);
  // This also copies the pool indexes of variants. The loop below replaces each with a fresh
  // entry, otherwise both records would free the same one.
  std::memcpy(Record(target), Record(source), recordSize_);
  // Text is shared (the heap only grows); variants are owned per record.
  for (size_t c : variantColumns_)
    if (!IsNull(source, c)) Set<uint32_t>(target, c, NewVariant(GetVariant(source, c)));
}

// Call it once per allocated record; a second call would list the id twice and later hand it to
// two owners.
void RowStore::Release(RecId rec) {
  for (size_t c : textColumns_) DropSlot(rec, c);
  for (size_t c : variantColumns_) DropSlot(rec, c);
  live_[rec] = 0;
  free_.push_back(rec);
}

// Gives up what the slot owns but leaves its bytes and null bit alone, so the caller must
// overwrite the slot or mark it null; dropping it twice would free the variant index twice. As
// copied records share text, garbage_ is an estimate.
void RowStore::DropSlot(RecId rec, size_t column) {
  if (IsNull(rec, column)) return;
  if (columns_[column].storage == Storage::Text) {
    garbage_ += TextAt(rec, column).length;
  } else if (columns_[column].storage == Storage::Variant) {
    uint32_t index = Get<uint32_t>(rec, column);
    variants_[index] = core::Variant();
    freeVariants_.push_back(index);
  }
}

void RowStore::SetNull(RecId rec, size_t column) {
  // Must come before the null bit is set, because DropSlot ignores null slots.
  DropSlot(rec, column);
  Record(rec)[column >> 3] |= static_cast<uint8_t>(1u << (column & 7));
}

// Null and empty text both give an empty view, so callers that care must ask IsNull. The view ends
// with the next heap change.
std::string_view RowStore::GetText(RecId rec, size_t column) const {
  if (IsNull(rec, column)) return {};
  TextRef ref = TextAt(rec, column);
  return std::string_view(heap_.data() + ref.offset, ref.length);
}

void RowStore::SetText(RecId rec, size_t column, std::string_view text) {
  // The new text may be a view into the heap itself (copying between records).
  bool inHeap =
      !text.empty() && text.data() >= heap_.data() && text.data() < heap_.data() + heap_.size();
  // An offset survives the reserve below, which may move the heap; the old pointer would not.
  size_t from = inHeap ? size_t(text.data() - heap_.data()) : 0;
  // Offsets have 32 bits. The test comes before DropSlot, so a refused text leaves the old value
  // in place.
  if (heap_.size() + text.size() > UINT32_MAX)
    throw core::EDatabaseError("The dataset holds too much text");
  DropSlot(rec, column);
  heap_.reserve(heap_.size() + text.size());
  if (inHeap) text = std::string_view(heap_.data() + from, text.size());
  TextRef ref{static_cast<uint32_t>(heap_.size()), static_cast<uint32_t>(text.size())};
  heap_.append(text);
  Set<TextRef>(rec, column, ref);
}

uint32_t RowStore::NewVariant(core::Variant value) {
  if (!freeVariants_.empty()) {
    uint32_t index = freeVariants_.back();
    freeVariants_.pop_back();
    variants_[index] = std::move(value);
    return index;
  }
  variants_.push_back(std::move(value));
  return static_cast<uint32_t>(variants_.size() - 1);
}

const core::Variant& RowStore::GetVariant(RecId rec, size_t column) const {
  static const core::Variant null = core::Variant::Null();
  if (IsNull(rec, column)) return null;
  return variants_[Get<uint32_t>(rec, column)];
}

// Taking the value by copy allows a reference from GetVariant on the same slot, which DropSlot
// would otherwise clear before it is stored.
void RowStore::SetVariant(RecId rec, size_t column, core::Variant value) {
  if (value.IsEmptyOrNull()) {
    SetNull(rec, column);
    return;
  }
  DropSlot(rec, column);
  Set<uint32_t>(rec, column, NewVariant(std::move(value)));
}

bool RowStore::SameValue(RecId a, RecId b, size_t column) const {
  bool nullA = IsNull(a, column), nullB = IsNull(b, column);
  if (nullA || nullB) return nullA == nullB;
  switch (columns_[column].storage) {
    case Storage::Text: return GetText(a, column) == GetText(b, column);
    case Storage::Variant: return GetVariant(a, column) == GetVariant(b, column);
    // Compared as numbers and not as bytes, so 0.0 and -0.0 are the same value.
    case Storage::Double: return Get<double>(a, column) == Get<double>(b, column);
    default:
      return std::memcmp(Record(a) + columns_[column].offset, Record(b) + columns_[column].offset,
                         SlotSize(columns_[column].storage)) == 0;
  }
}

// For text only the reference is saved, not the characters, so no Compact may run before
// RestoreSlot.
RowStore::Slot RowStore::SaveSlot(RecId rec, size_t column) const {
  Slot slot{};
  slot.null = IsNull(rec, column);
  if (columns_[column].storage == Storage::Variant && !slot.null)
    slot.variant = GetVariant(rec, column);
  std::memcpy(slot.bytes, Record(rec) + columns_[column].offset,
              SlotSize(columns_[column].storage));
  return slot;
}

void RowStore::RestoreSlot(RecId rec, size_t column, const Slot& slot) {
  // The slot being replaced holds the refused value: release what it owns first.
  if (columns_[column].storage == Storage::Variant) {
    // The saved pool index may be freed or reused by now, so the saved copy of the variant is
    // stored anew.
    SetVariant(rec, column, slot.null ? core::Variant() : slot.variant);
    return;
  }
  DropSlot(rec, column);
  uint8_t* record = Record(rec);
  std::memcpy(record + columns_[column].offset, slot.bytes, SlotSize(columns_[column].storage));
  if (slot.null)
    record[column >> 3] |= static_cast<uint8_t>(1u << (column & 7));
  else
    record[column >> 3] &= static_cast<uint8_t>(~(1u << (column & 7)));
  // The old text is in use again, so its length leaves the dead count; the minimum keeps the
  // unsigned counter from wrapping below zero.
  if (columns_[column].storage == Storage::Text && !slot.null)
    garbage_ -= std::min(garbage_, size_t(TextAt(rec, column).length));
}

void RowStore::MaybeCompact() {
  // Both limits must be exceeded: 4 MB dead in a 10 MB heap is left alone, 6 MB is not.
  if (garbage_ > kCompactThreshold && garbage_ * 2 > heap_.size()) Compact();
}

// Copies the text of live records into a new heap and points their slots there. Text that records
// shared is written once for each of them.
void RowStore::Compact() {
  std::string heap;
  for (RecId rec = 0; rec < live_.size(); ++rec) {
    if (!live_[rec]) continue;
    for (size_t c : textColumns_) {
      if (IsNull(rec, c)) continue;
      TextRef ref = TextAt(rec, c);
      TextRef moved{static_cast<uint32_t>(heap.size()), ref.length};
      heap.append(heap_, ref.offset, ref.length);
      std::memcpy(Record(rec) + columns_[c].offset, &moved, sizeof moved);
    }
  }
  heap_ = std::move(heap);
  garbage_ = 0;
}

// Counts reserved capacity, not use, and leaves out what the variants themselves allocate.
size_t RowStore::MemoryUsed() const {
  return data_.capacity() + live_.capacity() + free_.capacity() * sizeof(RecId) + heap_.capacity() +
         variants_.capacity() * sizeof(core::Variant) + freeVariants_.capacity() * sizeof(uint32_t);
}

}  // namespace db::detail
