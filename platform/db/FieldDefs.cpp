/*
 * Builds the column and index definition lists and splits field lists. Both Add methods look the
 * name up first, so a list never gains two names differing only in case. Each list owns its
 * definitions, and Clear destroys them.
 */
#include "platform/db/FieldDefs.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

namespace db {

TFieldDef::TFieldDef(std::string name, TFieldType type, int size, bool required)
    : name_(std::move(name)), type_(type), size_(size), required_(required) {}

// Defined here because the header only forward-declares TFieldDefs before this class, and
// unique_ptr needs the complete type to delete it.
TFieldDef::~TFieldDef() = default;

TFieldDefs& TFieldDef::ChildDefs() {
  if (!childDefs_) childDefs_ = std::make_unique<TFieldDefs>();
  return *childDefs_;
}

// A const read creates nothing: definitions without children share one empty static list.
const TFieldDefs& TFieldDef::ChildDefs() const {
  static const TFieldDefs none;
  return childDefs_ ? *childDefs_ : none;
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
  if (core::Trim(name).empty()) throw core::EDatabaseError("A field definition needs a name");
  if (Find(name)) throw core::EDatabaseError("Duplicate field name '" + name + "'");
  if (size < 0) throw core::EDatabaseError("Field '" + name + "' has a negative size");
  // Each definition has its own allocation, so returned references survive the vector's growth.
  defs_.push_back(std::make_unique<TFieldDef>(name, type, size, required));
  return *defs_.back();
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < defs_.size(); ++i)
    if (core::SameText(defs_[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  int index = IndexOf(name);
  return index < 0 ? nullptr : defs_[size_t(index)].get();
}

// Field names are not checked against any dataset here.
TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, unsigned options) {
  if (Find(name)) throw core::EDatabaseError("Duplicate index name '" + name + "'");
  defs_.push_back(std::make_unique<TIndexDef>(name, fields, options));
  return *defs_.back();
}

TIndexDef* TIndexDefs::Find(std::string_view name) const {
  for (const auto& def : defs_)
    if (core::SameText(def->Name(), name)) return def.get();
  return nullptr;
}

// Order and repeats are kept: "A; B;;A" gives A, B, A.
std::vector<std::string> SplitFieldNames(std::string_view list) {
  std::vector<std::string> names;
  for (const std::string& part : core::SplitString(list, ';')) {
    std::string name = core::Trim(part);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace db
