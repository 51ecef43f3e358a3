#pragma once
// What the plan data modules share inside this folder: persistent fields placed from a table
// of their names, types, labels, widths, flags and handlers, and a snapshot of field values
// that puts them back without their handlers.

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/vcl/DBDesign.h"
#include "platform/vcl/Design.h"

namespace planfields {

enum TFieldFlag : unsigned {
  kReadOnly = 1,
  kHidden = 2,
  kDate = 4,                 // stored "YYYYMMDD", shown and typed in the company's date form
  kCheckedDate = kDate | 8,  // a date whose typed value is also checked
  kPercent = 16,             // 1 is shown as 100 %
};

enum class TKind { String, Float, Integer, Nested };

struct TPlanField {
  const char* name;
  TKind kind;
  int size;  // strings: bytes
  const char* label = "";
  int width = 0;  // characters; 0 keeps the field's own
  unsigned flags = 0;
  const char* onChange = "";
  const char* onValidate = "";
  const char* onSetText = "";
};

template <class Field, class Module>
void PlaceField(vcl::TDesigner<Module>& d, db::TDataSet* dataSet, const TPlanField& f) {
  auto item = d.template Add<Field>(dataSet->Name() + f.name, dataSet);
  item.Set("FieldName", f.name);
  if (f.size > 0) item.Set("Size", f.size);
  if (*f.label) item.Set("DisplayLabel", f.label);
  if (f.width > 0) item.Set("DisplayWidth", f.width);
  if (f.flags & kReadOnly) item.Set("ReadOnly", true);
  if (f.flags & kHidden) item.Set("Visible", false);
  if (f.flags & kDate) item.On("OnGetText", "DateFieldGetText").On("OnSetText", "DateFieldSetText");
  if ((f.flags & kCheckedDate) == kCheckedDate) item.On("OnValidate", "DateFieldValidate");
  if (f.flags & kPercent)
    item.On("OnGetText", "PercentFieldGetText").On("OnSetText", "PercentFieldSetText");
  if (*f.onChange) item.On("OnChange", f.onChange);
  if (*f.onValidate) item.On("OnValidate", f.onValidate);
  if (*f.onSetText) item.On("OnSetText", f.onSetText);
}

// The fields of `dataSet`, in the table's order.
template <class Module, std::size_t N>
void PlaceFields(vcl::TDesigner<Module>& d, db::TDataSet* dataSet, const TPlanField (&fields)[N]) {
  for (const TPlanField& f : fields) switch (f.kind) {
      case TKind::String: PlaceField<db::TStringField>(d, dataSet, f); break;
      case TKind::Float: PlaceField<db::TFloatField>(d, dataSet, f); break;
      case TKind::Integer: PlaceField<db::TIntegerField>(d, dataSet, f); break;
      case TKind::Nested: PlaceField<db::TDataSetField>(d, dataSet, f); break;
    }
}

// The values of some fields of the current record, written back (without running their
// handlers again) when the work they guard is abandoned. A fill that fails halfway would
// otherwise leave the names of a row the user never got.
class TFieldsSnapshot {
 public:
  TFieldsSnapshot(db::TDataSet& dataSet, std::initializer_list<const char*> names) {
    for (const char* name : names)
      if (db::TField* field = dataSet.FindField(name)) saved_.emplace_back(field, field->Value());
  }
  void Restore() const {
    for (const auto& [field, value] : saved_) {
      if (field->Value() == value) continue;
      db::TFieldNotifyEvent validate = field->OnValidate, change = field->OnChange;
      field->OnValidate.Clear();
      field->OnChange.Clear();
      bool readOnly = field->ReadOnly();
      field->SetReadOnly(false);
      field->SetValue(value);
      field->SetReadOnly(readOnly);
      field->OnValidate = validate;
      field->OnChange = change;
    }
  }

 private:
  std::vector<std::pair<db::TField*, core::Variant>> saved_;
};

}  // namespace planfields
