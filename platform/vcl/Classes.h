#pragma once
// String lists and collections: TStrings/TStringList (lines, name=value pairs, objects per
// line, sorted search) and TCollection of owned items, as the controls and forms use them.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

namespace vcl {

using core::TObject;
using core::TPersistent;

// Character positions in UTF-8 text (carets and selections count characters).
int Utf8CharCount(std::string_view text);
// The byte offset of character `index` (clamped to the text).
size_t Utf8Offset(std::string_view text, int index);
// Characters [start, start + count) of the text.
std::string Utf8Mid(std::string_view text, int start, int count);
// The UTF-8 form of one character, or of several.
std::string Utf8Encode(char32_t ch);
std::string Utf8Encode(std::u32string_view chars);
// The characters of a UTF-8 text (a byte that starts no valid sequence stands for itself).
std::u32string Utf8Decode(std::string_view text);

// What changed in a string list, for the control that shows it.
struct TStringsChange {
  enum class Kind { Inserted, Deleted, Changed, Reset };
  Kind kind = Kind::Reset;
  int index = -1;  // the line concerned; -1 for Reset
};

class TStrings : public TPersistent {
  ORM_CLASS(TStrings)
 public:
  static constexpr const char* LineBreak = "\r\n";

  TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Strings(int index) const;
  const std::string& operator[](int index) const { return Strings(index); }
  void Put(int index, const std::string& text);
  TObject* Objects(int index) const;
  void PutObject(int index, TObject* object);

  virtual int Add(const std::string& text);
  int AddObject(const std::string& text, TObject* object);
  void Insert(int index, const std::string& text);
  virtual void InsertObject(int index, const std::string& text, TObject* object);
  virtual void Delete(int index);
  virtual void Clear();
  void Exchange(int index1, int index2);
  void Move(int currentIndex, int newIndex);

  // Searches compare without regard to case unless the list is case-sensitive.
  virtual int IndexOf(std::string_view text) const;
  int IndexOfName(std::string_view name) const;
  int IndexOfObject(const TObject* object) const;

  // Name=value lines.
  char NameValueSeparator() const { return nameValueSeparator_; }
  void SetNameValueSeparator(char separator) { nameValueSeparator_ = separator; }
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  std::string Values(std::string_view name) const;
  // An empty value deletes the line; a missing name appends a line.
  void SetValues(std::string_view name, const std::string& value);

  // Lines joined with CR LF; setting splits at CR LF, LF or CR (a final break adds no line).
  std::string Text() const;
  void SetText(std::string_view text);
  // Items separated by the delimiter; items holding blanks, delimiters or quotes are quoted.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  std::string CommaText() const;
  void SetCommaText(std::string_view text);
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char delimiter) { delimiter_ = delimiter; }

  void AddStrings(const TStrings& other);
  virtual void Assign(const TStrings& other);
  void Assign(const std::vector<std::string>& lines);
  std::vector<std::string> ToVector() const;
  bool Equals(const TStrings& other) const;

  // Changes between BeginUpdate and EndUpdate are told once, as a reset, at the end.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  bool CaseSensitive() const { return caseSensitive_; }
  virtual void SetCaseSensitive(bool value) { caseSensitive_ = value; }

  core::TNotifyEvent OnChanging;
  core::TNotifyEvent OnChange;
  // The owning control's hook; told after every change outside an update.
  void SetOwnerHook(std::function<void(const TStringsChange&)> hook) {
    ownerHook_ = std::move(hook);
  }

  bool SetObjectText(const std::string& text) override {
    SetText(text);
    return true;
  }

 protected:
  struct Item {
    std::string text;
    TObject* object = nullptr;
  };
  int Compare(std::string_view a, std::string_view b) const;
  void Changing();
  void Changed(TStringsChange change);
  void CheckIndex(int index, bool allowEnd = false) const;
  // Called before a line's object is dropped (deleted, cleared or replaced).
  virtual void ReleaseObject(TObject*) {}

  std::vector<Item> items_;

 private:
  int updateCount_ = 0;
  bool changedInUpdate_ = false;
  bool caseSensitive_ = false;
  char nameValueSeparator_ = '=';
  char delimiter_ = ',';
  std::function<void(const TStringsChange&)> ownerHook_;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
  ORM_CLASS_NO_PROPERTIES(TStringList, TStrings)
 public:
  TStringList() = default;
  ~TStringList() override;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates value) { duplicates_ = value; }
  // Lines own their objects: deleting a line or the list deletes its object.
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool value) { ownsObjects_ = value; }

  // Binary search, also on a list that is not sorted (it then finds what it finds); true
  // when found, `index` is the place where the text is or would be.
  bool Find(std::string_view text, int& index) const;
  void Sort();
  void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);

  int Add(const std::string& text) override;
  void InsertObject(int index, const std::string& text, TObject* object) override;
  int IndexOf(std::string_view text) const override;
  void SetCaseSensitive(bool value) override;

 protected:
  void ReleaseObject(TObject* object) override;

 private:
  bool sorted_ = false;
  bool ownsObjects_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
};

class TCollection;

// One item of a collection (a status panel, a list-view column). The collection owns it.
class TCollectionItem : public TPersistent {
  ORM_CLASS(TCollectionItem)
 public:
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;
  TCollection* Collection() const { return collection_; }
  int Index() const;
  void SetIndex(int index);

 protected:
  // Tells the collection (and through it the owning control) that this item changed.
  void Changed();

 private:
  friend class TCollection;
  TCollection* collection_;
};

// Owned items in order. The owner's hook is told about every change (nullptr: all items).
class TCollection : public TPersistent {
  ORM_CLASS(TCollection)
 public:
  TCollection() = default;
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Item(int index) const;
  void Delete(int index);
  void Clear();
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();

  void SetOwnerHook(std::function<void(TCollectionItem*)> hook) { ownerHook_ = std::move(hook); }

 protected:
  // Adds an item made by the derived collection.
  template <class T, class... Args>
  T* AddItem(Args&&... args) {
    auto* item = new T(this, std::forward<Args>(args)...);
    return item;
  }

 private:
  friend class TCollectionItem;
  void Attach(TCollectionItem* item);
  void Detach(TCollectionItem* item);
  void Changed(TCollectionItem* item);
  void MoveItem(TCollectionItem* item, int index);

  std::vector<TCollectionItem*> items_;
  int updateCount_ = 0;
  std::function<void(TCollectionItem*)> ownerHook_;
};

// A collection of one item class, with typed access.
template <class T>
class TCollectionOf : public TCollection {
 public:
  T* Items(int index) const { return static_cast<T*>(Item(index)); }
  T* Add() { return AddItem<T>(); }
};

}  // namespace vcl
