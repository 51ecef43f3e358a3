/*
 * Provides UTF-8 helpers that count in characters, string lists with attached objects, and
 * collections whose items enter and leave by themselves. List edits announce themselves through
 * Changing and Changed; inside BeginUpdate and EndUpdate these are held back and end in a single
 * Reset. A sorted list finds its places by binary search, so its order has to match the comparison
 * in force. Collection items attach in their constructor and detach in their destructor, so
 * deleting an item is what removes it.
 */
#include "platform/vcl/Classes.h"

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

namespace vcl {

using core::EListError;

namespace {
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

// Counts the bytes that start a character: "a中" has four bytes, two of them continuations, and
// gives 2.
int Utf8CharCount(std::string_view text) {
  int count = 0;
  for (char c : text)
    if (!IsContinuation(c)) ++count;
  return count;
}

// An index past the last character gives the size of the text, so the result can be used as an end
// position. In "a中b" index 2 is at byte 4.
size_t Utf8Offset(std::string_view text, int index) {
  if (index <= 0) return 0;
  int seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsContinuation(text[i])) continue;
    if (seen == index) return i;
    ++seen;
  }
  return text.size();
}

// A negative count means the rest of the text. For "a中b" with start 1 and count 1 the bytes from 1
// to 4 are taken.
std::string Utf8Mid(std::string_view text, int start, int count) {
  size_t from = Utf8Offset(text, start);
  size_t to = count < 0 ? text.size() : Utf8Offset(text, start + count);
  return std::string(text.substr(from, to > from ? to - from : 0));
}

std::string Utf8Encode(char32_t ch) {
  std::string out;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    // U+4E2D becomes E4 B8 AD: the top four bits go into the lead byte, then six bits into each of
    // the next two.
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return out;
}

std::string Utf8Encode(std::u32string_view chars) {
  std::string out;
  for (char32_t c : chars) out += Utf8Encode(c);
  return out;
}

std::u32string Utf8Decode(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    // ASCII and stray continuation bytes have length 1. A sequence that is cut short or lacks a
    // continuation byte falls back to 1 below, so its lead byte is passed on as a code point of
    // the same value.
    size_t length = lead < 0xC0 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (i + length > text.size()) length = 1;
    for (size_t k = 1; k < length; ++k)
      if (!IsContinuation(text[i + k])) length = 1;
    // The mask removes the length marker from the lead byte: 0x1F, 0x0F and 0x07 for two, three
    // and four bytes.
    char32_t cp = length == 1 ? lead : (lead & (0x3F >> (length - 1)));
    for (size_t k = 1; k < length; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

ORM_PROPERTIES(TStrings, TPersistent) {
  p.String("Text", &TStrings::Text, [](TStrings& s, const std::string& v) { s.SetText(v); });
  p.String("CommaText", &TStrings::CommaText,
           [](TStrings& s, const std::string& v) { s.SetCommaText(v); });
}

void TStrings::CheckIndex(int index, bool allowEnd) const {
  // Inserting may name the position just behind the last line; access may not. In an empty list
  // the limit for access is -1, so every index raises.
  int limit = allowEnd ? Count() : Count() - 1;
  if (index < 0 || index > limit)
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStrings::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].text;
}

void TStrings::Put(int index, const std::string& text) {
  CheckIndex(index);
  Changing();
  items_[static_cast<size_t>(index)].text = text;
  Changed({TStringsChange::Kind::Changed, index});
}

TObject* TStrings::Objects(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].object;
}

void TStrings::PutObject(int index, TObject* object) {
  CheckIndex(index);
  Item& item = items_[static_cast<size_t>(index)];
  // Without this return, a list that owns its objects would delete the very object it is about to
  // keep.
  if (item.object == object) return;
  Changing();
  ReleaseObject(item.object);
  item.object = object;
  Changed({TStringsChange::Kind::Changed, index});
}

int TStrings::Add(const std::string& text) { return AddObject(text, nullptr); }

int TStrings::AddObject(const std::string& text, TObject* object) {
  int before = Count();
  // InsertObject may place the line elsewhere or drop it as a duplicate. Adding "a" to a sorted
  // "b", "c" leaves "c" at index 2, so the search below returns 0.
  InsertObject(before, text, object);
  // A sorted list places the line where it belongs; find it again.
  if (Count() > before && items_[static_cast<size_t>(before)].text == text) return before;
  return IndexOf(text);
}

void TStrings::Insert(int index, const std::string& text) { InsertObject(index, text, nullptr); }

void TStrings::InsertObject(int index, const std::string& text, TObject* object) {
  CheckIndex(index, true);
  Changing();
  items_.insert(items_.begin() + index, Item{text, object});
  Changed({TStringsChange::Kind::Inserted, index});
}

void TStrings::Delete(int index) {
  CheckIndex(index);
  Changing();
  // The pointer is saved and the line erased before the object is released, so the list no longer
  // refers to the object while its destructor runs.
  TObject* object = items_[static_cast<size_t>(index)].object;
  items_.erase(items_.begin() + index);
  ReleaseObject(object);
  Changed({TStringsChange::Kind::Deleted, index});
}

void TStrings::Clear() {
  if (items_.empty()) return;
  Changing();
  std::vector<Item> old;
  // Emptying the list first has the same purpose: a destructor that looks at the list finds no
  // released objects in it.
  old.swap(items_);
  for (Item& item : old) ReleaseObject(item.object);
  Changed({TStringsChange::Kind::Reset, -1});
}

void TStrings::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  if (index1 == index2) return;
  Changing();
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
  Changed({TStringsChange::Kind::Reset, -1});
}

void TStrings::Move(int currentIndex, int newIndex) {
  CheckIndex(currentIndex);
  CheckIndex(newIndex);
  if (currentIndex == newIndex) return;
  Changing();
  Item item = items_[static_cast<size_t>(currentIndex)];
  items_.erase(items_.begin() + currentIndex);
  // newIndex is the final position, counted after the removal: moving 0 to 2 in A B C D gives B C
  // A D. The object travels with its line and is not released.
  items_.insert(items_.begin() + newIndex, item);
  Changed({TStringsChange::Kind::Reset, -1});
}

int TStrings::Compare(std::string_view a, std::string_view b) const {
  if (caseSensitive_) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  return core::CompareText(a, b);
}

int TStrings::IndexOf(std::string_view text) const {
  for (int i = 0; i < Count(); ++i)
    if (Compare(items_[static_cast<size_t>(i)].text, text) == 0) return i;
  return -1;
}

int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = items_[static_cast<size_t>(i)].text;
    size_t cut = line.find(nameValueSeparator_);
    // Lines without a separator have no name and are skipped. Names are compared with the list's
    // own case rule.
    if (cut != std::string::npos && Compare(std::string_view(line).substr(0, cut), name) == 0)
      return i;
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].object == object) return i;
  return -1;
}

std::string TStrings::Names(int index) const {
  const std::string& line = Strings(index);
  size_t cut = line.find(nameValueSeparator_);
  return cut == std::string::npos ? "" : line.substr(0, cut);
}

std::string TStrings::ValueFromIndex(int index) const {
  const std::string& line = Strings(index);
  size_t cut = line.find(nameValueSeparator_);
  // The cut is at the first separator, so "a=b=c" has the name "a" and the value "b=c".
  return cut == std::string::npos ? "" : line.substr(cut + 1);
}

std::string TStrings::Values(std::string_view name) const {
  int index = IndexOfName(name);
  return index < 0 ? "" : ValueFromIndex(index);
}

void TStrings::SetValues(std::string_view name, const std::string& value) {
  int index = IndexOfName(name);
  std::string line = std::string(name) + nameValueSeparator_ + value;
  // An empty value removes the line; if the name is not there, nothing happens.
  if (value.empty()) {
    if (index >= 0) Delete(index);
  } else if (index < 0) {
    Add(line);
  } else {
    Put(index, line);
  }
}

std::string TStrings::Text() const {
  std::string result;
  for (const Item& item : items_) {
    result += item.text;
    result += LineBreak;
  }
  return result;
}

void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  Clear();
  size_t start = 0;
  // A break at the very end does not start another line, so the closing break that Text writes
  // adds no empty line when read back. "a\r\n\r\nb" gives "a", "" and "b".
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      Add(std::string(text.substr(start)));
      break;
    }
    Add(std::string(text.substr(start, end - start)));
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  EndUpdate();
}

std::string TStrings::DelimitedText() const {
  std::string result;
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = items_[static_cast<size_t>(i)].text;
    // Items that SetDelimitedText would split or misread are quoted. With a comma as delimiter,
    // the items a b and c"d are written as "a b","c""d".
    bool quote = s.find_first_of(std::string(" \"") + delimiter_) != std::string::npos ||
                 std::any_of(s.begin(), s.end(), [](char c) { return c > 0 && c < ' '; });
    if (i > 0) result += delimiter_;
    if (!quote) {
      result += s;
      continue;
    }
    result += '"';
    for (char c : s) {
      if (c == '"') result += '"';
      result += c;
    }
    result += '"';
  }
  return result;
}

// Splits like the platform: items end at the delimiter or at a blank outside quotes; a
// doubled quote inside quotes is one quote.
void TStrings::SetDelimitedText(std::string_view text) {
  BeginUpdate();
  Clear();
  size_t i = 0;
  // The test for > 0 keeps bytes of multi-byte characters, negative where char is signed, from
  // counting as blanks.
  auto skipBlanks = [&] {
    while (i < text.size() && text[i] > 0 && text[i] <= ' ') ++i;
  };
  skipBlanks();
  while (i < text.size()) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < text.size() && text[i] != delimiter_ && !(text[i] > 0 && text[i] <= ' '))
        item += text[i++];
    }
    Add(item);
    skipBlanks();
    if (i < text.size() && text[i] == delimiter_) {
      ++i;
      skipBlanks();
      // A closing delimiter stands for one more, empty item. With a comma, the text a, "b c" d,
      // gives four items: a, b c, d and an empty one.
      if (i == text.size()) Add("");
    }
  }
  EndUpdate();
}

std::string TStrings::CommaText() const {
  if (delimiter_ == ',') return DelimitedText();
  TStringList copy;
  copy.Assign(*this);
  return copy.DelimitedText();
}

void TStrings::SetCommaText(std::string_view text) {
  char saved = delimiter_;
  // The delimiter is borrowed for the parse and then put back, so that DelimitedText goes on using
  // the list's own.
  delimiter_ = ',';
  SetDelimitedText(text);
  delimiter_ = saved;
}

void TStrings::AddStrings(const TStrings& other) {
  BeginUpdate();
  // The object pointers themselves are copied, so both lists refer to the same objects and at most
  // one of them may own them.
  for (const Item& item : other.items_) AddObject(item.text, item.object);
  EndUpdate();
}

void TStrings::Assign(const TStrings& other) {
  // Assigning a list to itself has to stop here, because Clear would empty the source before it is
  // read.
  if (&other == this) return;
  BeginUpdate();
  Clear();
  AddStrings(other);
  EndUpdate();
}

void TStrings::Assign(const std::vector<std::string>& lines) {
  BeginUpdate();
  Clear();
  for (const std::string& line : lines) Add(line);
  EndUpdate();
}

std::vector<std::string> TStrings::ToVector() const {
  std::vector<std::string> result;
  result.reserve(items_.size());
  for (const Item& item : items_) result.push_back(item.text);
  return result;
}

// Compares the texts exactly, whatever the case setting, and ignores the attached objects.
bool TStrings::Equals(const TStrings& other) const { return ToVector() == other.ToVector(); }

void TStrings::BeginUpdate() {
  if (updateCount_++ == 0) changedInUpdate_ = false;
}

void TStrings::EndUpdate() {
  // A surplus call is ignored and cannot drive the counter below zero. In nested blocks the
  // outermost EndUpdate sends the notification, and it does so if something changed.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0 && changedInUpdate_) {
    changedInUpdate_ = false;
    Changed({TStringsChange::Kind::Reset, -1});
  }
}

void TStrings::Changing() {
  if (updateCount_ == 0) OnChanging(this);
}

void TStrings::Changed(TStringsChange change) {
  if (updateCount_ > 0) {
    changedInUpdate_ = true;
    return;
  }
  // The owner hook runs before OnChange, so the owner has been told by the time the event's
  // handler runs.
  if (ownerHook_) ownerHook_(change);
  OnChange(this);
}

// --- TStringList ---

TStringList::~TStringList() {
  // Deletes the objects directly instead of calling Clear, so no change notifications go out
  // during destruction.
  if (ownsObjects_)
    for (Item& item : items_) delete item.object;
}

void TStringList::ReleaseObject(TObject* object) {
  if (ownsObjects_) delete object;
}

void TStringList::SetSorted(bool value) {
  if (sorted_ == value) return;
  // The lines are sorted before the flag is set, because Find relies on the order once the list
  // counts as sorted. Switching the flag off leaves the order as it is.
  if (value) Sort();
  sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == CaseSensitive()) return;
  TStrings::SetCaseSensitive(value);
  // The case rule is part of the order; without a new sort the binary search could miss lines that
  // are present.
  if (sorted_) Sort();
}

// Sets index to the match, or to the place where the text belongs. In a, c, c, e the text "d"
// gives 3.
bool TStringList::Find(std::string_view text, int& index) const {
  int low = 0, high = Count() - 1;
  bool found = false;
  while (low <= high) {
    int mid = (low + high) / 2;
    int c = Compare(items_[static_cast<size_t>(mid)].text, text);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        // With duplicates accepted the search goes on to the left and ends at the first equal
        // line. Otherwise one match is enough, and low = mid ends the loop, as high is already mid
        // - 1.
        if (duplicates_ != TDuplicates::dupAccept) low = mid;
      }
    }
  }
  index = low;
  return found;
}

void TStringList::Sort() {
  CustomSort([](const TStringList& list, int a, int b) {
    return list.Compare(list.items_[static_cast<size_t>(a)].text,
                        list.items_[static_cast<size_t>(b)].text);
  });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
  if (Count() < 2) return;
  Changing();
  // Sort indices with the caller's comparison, then rebuild the items in that order.
  std::vector<int> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // The comparison receives indices into items_, which therefore stays untouched until the order
  // is complete. Lines that compare equal keep their relative order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  for (int i : order) sorted.push_back(items_[static_cast<size_t>(i)]);
  items_.swap(sorted);
  Changed({TStringsChange::Kind::Reset, -1});
}

int TStringList::Add(const std::string& text) {
  if (!sorted_) return TStrings::Add(text);
  int index;
  if (Find(text, index)) {
    if (duplicates_ == TDuplicates::dupIgnore) return index;
    if (duplicates_ == TDuplicates::dupError)
      throw EListError("String list does not allow duplicates");
  }
  // Calls the base method by name, since the override would search for the place a second time.
  TStrings::InsertObject(index, text, nullptr);
  return index;
}

void TStringList::InsertObject(int index, const std::string& text, TObject* object) {
  // The index counts for unsorted lists; a sorted one ignores it and applies its duplicates rule
  // as Add does.
  if (!sorted_) {
    TStrings::InsertObject(index, text, object);
    return;
  }
  // A sorted list keeps its order: the line goes where it belongs.
  int place;
  if (Find(text, place)) {
    if (duplicates_ == TDuplicates::dupIgnore) return;
    if (duplicates_ == TDuplicates::dupError)
      throw EListError("String list does not allow duplicates");
  }
  TStrings::InsertObject(place, text, object);
}

int TStringList::IndexOf(std::string_view text) const {
  if (!sorted_) return TStrings::IndexOf(text);
  int index;
  return Find(text, index) ? index : -1;
}

// --- collections ---

ORM_PROPERTIES(TCollectionItem, TPersistent) {}

TCollectionItem::TCollectionItem(TCollection* collection) : collection_(collection) {
  // This runs before the constructor of a derived item, so its own fields are not yet set when the
  // collection's hook is called.
  if (collection_) collection_->Attach(this);
}

TCollectionItem::~TCollectionItem() {
  if (collection_) collection_->Detach(this);
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  const auto& items = collection_->items_;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int index) {
  if (collection_) collection_->MoveItem(this, index);
}

void TCollectionItem::Changed() {
  if (collection_) collection_->Changed(this);
}

ORM_PROPERTIES(TCollection, TPersistent) {}

TCollection::~TCollection() {
  // With the hook removed first, the owner is not called back while the collection is being torn
  // down.
  ownerHook_ = nullptr;
  Clear();
}

TCollectionItem* TCollection::Item(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<size_t>(index)];
}

// The item's destructor calls Detach, which takes it out of the list. A wrong index raises in Item
// before anything is deleted.
void TCollection::Delete(int index) { delete Item(index); }

void TCollection::Clear() {
  if (items_.empty()) return;
  // The loop that follows ends because each deleted item detaches itself and shortens items_. The
  // update block merges the notifications of all these removals into one.
  BeginUpdate();
  while (!items_.empty()) delete items_.back();
  EndUpdate();
}

void TCollection::EndUpdate() {
  // Unlike the string lists, this notifies at the end of the outermost block even if nothing
  // changed.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed(nullptr);
}

void TCollection::Attach(TCollectionItem* item) {
  items_.push_back(item);
  Changed(nullptr);
}

void TCollection::Detach(TCollectionItem* item) {
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  // Clears the link, so that the detached item reports index -1 and sends no more changes here.
  item->collection_ = nullptr;
  Changed(nullptr);
}

void TCollection::MoveItem(TCollectionItem* item, int index) {
  int current = item->Index();
  // An index out of range is ignored here, not raised as in Item. As in TStrings::Move, the index
  // is the final position.
  if (current < 0 || index < 0 || index >= Count() || index == current) return;
  items_.erase(items_.begin() + current);
  items_.insert(items_.begin() + index, item);
  Changed(nullptr);
}

void TCollection::Changed(TCollectionItem* item) {
  // The hook gets the item that changed, or null when items were added, removed or moved, or an
  // update block ended.
  if (updateCount_ == 0 && ownerHook_) ownerHook_(item);
}

}  // namespace vcl
