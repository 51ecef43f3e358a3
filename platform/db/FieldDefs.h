#pragma once
// Field definitions (the columns a dataset has or is created with) and index definitions
// (named orders of a client dataset).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/FieldTypes.h"

namespace db {

class TFieldDefs;

class TFieldDef {
 public:
  TFieldDef(std::string name, TFieldType type, int size, bool required);
  ~TFieldDef();

  const std::string& Name() const { return name_; }
  TFieldType DataType() const { return type_; }
  int Size() const { return size_; }
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool Hidden() const { return hidden_; }
  void SetHidden(bool value) { hidden_ = value; }
  // The fields of a nested dataset (DataSet definitions).
  TFieldDefs& ChildDefs();
  const TFieldDefs& ChildDefs() const;

 private:
  std::string name_;
  TFieldType type_;
  int size_;
  bool required_, readOnly_ = false, hidden_ = false;
  std::unique_ptr<TFieldDefs> childDefs_;
};

class TFieldDefs {
 public:
  // Raises core::EDatabaseError for an empty or repeated name or a negative size.
  TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
  int Count() const { return static_cast<int>(defs_.size()); }
  TFieldDef& Items(int index) const { return *defs_.at(static_cast<size_t>(index)); }
  TFieldDef* Find(std::string_view name) const;  // without regard to case
  int IndexOf(std::string_view name) const;
  void Clear() { defs_.clear(); }

 private:
  std::vector<std::unique_ptr<TFieldDef>> defs_;
};

enum TIndexOption : unsigned { ixDescending = 1, ixCaseInsensitive = 2 };

// A named order: Fields and DescFields are ";"-separated field names; ixDescending makes
// every field descending.
class TIndexDef {
 public:
  TIndexDef(std::string name, std::string fields, unsigned options)
      : name_(std::move(name)), fields_(std::move(fields)), options_(options) {}
  const std::string& Name() const { return name_; }
  const std::string& Fields() const { return fields_; }
  void SetFields(const std::string& fields) { fields_ = fields; }
  const std::string& DescFields() const { return descFields_; }
  void SetDescFields(const std::string& fields) { descFields_ = fields; }
  unsigned Options() const { return options_; }
  void SetOptions(unsigned options) { options_ = options; }

 private:
  std::string name_, fields_, descFields_;
  unsigned options_;
};

class TIndexDefs {
 public:
  TIndexDef& Add(const std::string& name, const std::string& fields, unsigned options = 0);
  int Count() const { return static_cast<int>(defs_.size()); }
  TIndexDef& Items(int index) const { return *defs_.at(static_cast<size_t>(index)); }
  TIndexDef* Find(std::string_view name) const;  // without regard to case; null when absent
  void Clear() { defs_.clear(); }

 private:
  std::vector<std::unique_ptr<TIndexDef>> defs_;
};

// The names of a ";"-separated field list, trimmed, empty names left out.
std::vector<std::string> SplitFieldNames(std::string_view list);

}  // namespace db
