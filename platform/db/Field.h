#pragma once
// Dataset fields. A field is a component that gives typed access to one column of its
// dataset's active record: as a variant, a text, an integer, a float, a date-time or a
// Boolean; its text for editing and for display through the get-text handler; assignment
// of typed text through the set-text handler; and the handlers validate (run with the new
// value in place; raising keeps the old one) and change (run after a value was taken).
// Persistent fields are created by a data module's design with SetDataSet; a dataset that
// has none creates its own from its field definitions when it opens.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Variant.h"
#include "platform/db/FieldTypes.h"
#include "platform/db/RowStore.h"

namespace db {

class TDataSet;
class TField;

using TFieldNotifyEvent = core::Event<TField*>;
// Sender, the text to fill in, and whether it is for display (or for editing).
using TFieldGetTextEvent = core::Event<TField*, std::string&, bool>;
using TFieldSetTextEvent = core::Event<TField*, const std::string&>;

class TField : public core::TComponent {
  ORM_CLASS(TField)
 public:
  explicit TField(core::TComponent* owner);
  ~TField() override;

  TDataSet* DataSet() const { return dataSet_; }
  // Adds the field to a closed dataset's fields (null removes it).
  void SetDataSet(TDataSet* dataSet);
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name);
  TFieldType DataType() const { return dataType_; }
  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind kind);
  // Text fields: the size (CP936 bytes for strings, characters for wide strings).
  int Size() const { return size_; }
  void SetSize(int size);

  std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const std::string& label);
  std::string DisplayName() const { return DisplayLabel(); }
  int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultWidth(); }
  void SetDisplayWidth(int width);
  const std::string& EditMask() const { return editMask_; }
  // The controls that show the field take the new mask at once.
  void SetEditMask(const std::string& mask);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  // Position among the dataset's fields.
  int Index() const;
  void SetIndex(int index);
  // Not read-only, a data field, and the dataset can be modified.
  bool CanModify() const;

  // Values of the active record. A null value reads as 0, "" or False.
  virtual bool IsNull() const;
  void Clear();
  virtual core::Variant AsVariant() const;
  virtual void SetAsVariant(const core::Variant& value);
  core::Variant Value() const { return AsVariant(); }
  void SetValue(const core::Variant& value) { SetAsVariant(value); }
  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& value);
  virtual int32_t AsInteger() const;
  virtual void SetAsInteger(int32_t value);
  virtual int64_t AsLargeInt() const;
  virtual void SetAsLargeInt(int64_t value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual core::Currency AsCurrency() const;
  virtual void SetAsCurrency(core::Currency value);
  virtual core::TDateTime AsDateTime() const;
  virtual void SetAsDateTime(core::TDateTime value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);

  // The edit text and the display text, through OnGetText when it is assigned.
  std::string Text() const { return TextFor(false); }
  std::string DisplayText() const { return TextFor(true); }
  // Assigns typed text, through OnSetText when it is assigned.
  void SetText(const std::string& text);
  // Asks the controls showing this field to take the focus.
  void FocusControl();

  // Lookup fields: the value of LookupResultField in the LookupDataSet row whose
  // LookupKeyFields equal this dataset's KeyFields (";"-separated lists).
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* dataSet);
  const std::string& KeyFields() const { return keyFields_; }
  void SetKeyFields(const std::string& fields) { keyFields_ = fields; }
  const std::string& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(const std::string& fields) { lookupKeyFields_ = fields; }
  const std::string& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(const std::string& field) { lookupResultField_ = field; }

  TFieldNotifyEvent OnChange, OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

  void Notification(core::TComponent* component, Operation operation) override;

 protected:
  TField(core::TComponent* owner, TFieldType type);
  // The text when no get-text handler is assigned.
  virtual std::string GetText(bool displayText) const;
  virtual int DefaultWidth() const { return 10; }
  [[noreturn]] void ConversionError(const char* to) const;
  [[noreturn]] void InvalidValue(const std::string& valueText) const;
  // Null or Empty clears the field and text goes through the text conversion; false for any
  // other value, which the caller assigns by its type.
  bool ClearOrSetText(const core::Variant& value);
  template <class T>
  T Converted(T (core::Variant::*convert)() const, const char* kind) const;
  void SetDataType(TFieldType type) { dataType_ = type; }
  // Tells the controls of an open dataset that the field's presentation changed.
  void LayoutChanged();

  // The record the field reads; store is null when there is none.
  struct ReadRef {
    const detail::RowStore* store;
    detail::RecId rec;
  };
  ReadRef Read() const;
  size_t Column() const { return column_; }
  // Writes through `write(store, rec, column)`: checks that the field can be written, runs
  // OnValidate with the new value in place (a raise puts the old value back) and reports
  // the change to the dataset.
  template <class Write>
  void WriteData(Write&& write);
  void WriteNull();

 private:
  friend class TDataSet;
  std::string TextFor(bool displayText) const;
  void SetBinding(int column, bool calculated) {
    column_ = static_cast<size_t>(column);
    bound_ = column >= 0;
    calculated_ = calculated;
  }

  TDataSet* dataSet_ = nullptr;
  std::string fieldName_, displayLabel_, editMask_;
  TFieldType dataType_ = TFieldType::Unknown;
  TFieldKind fieldKind_ = TFieldKind::Data;
  int size_ = 0, displayWidth_ = 0;
  bool readOnly_ = false, visible_ = true, required_ = false;
  size_t column_ = 0;
  bool bound_ = false, calculated_ = false;
  TDataSet* lookupDataSet_ = nullptr;
  std::string keyFields_, lookupKeyFields_, lookupResultField_;
};

// Text with a size in CP936 bytes; longer text is refused. FixedChar fields pad to the size.
class TStringField : public TField {
  ORM_CLASS(TStringField)
 public:
  explicit TStringField(core::TComponent* owner);
  bool FixedChar() const { return DataType() == TFieldType::FixedChar; }
  void SetFixedChar(bool value);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  core::Variant AsVariant() const override;
  void SetAsVariant(const core::Variant& value) override;
  int32_t AsInteger() const override;
  int64_t AsLargeInt() const override;
  double AsFloat() const override;
  bool AsBoolean() const override;
  core::TDateTime AsDateTime() const override;

 protected:
  TStringField(core::TComponent* owner, TFieldType type);
  int DefaultWidth() const override { return Size() > 0 ? Size() : 20; }
  // Raises EDatabaseError when the text does not fit the size.
  virtual void CheckLength(const std::string& value) const;
};

// Text with a size in characters.
class TWideStringField : public TStringField {
  ORM_CLASS_NO_PROPERTIES(TWideStringField, TStringField)
 public:
  explicit TWideStringField(core::TComponent* owner);

 protected:
  void CheckLength(const std::string& value) const override;
};

// Numbers: DisplayFormat and EditFormat are number pictures (core::FormatFloat).
class TNumericField : public TField {
  ORM_CLASS(TNumericField)
 public:
  const std::string& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const std::string& format);
  const std::string& EditFormat() const { return editFormat_; }
  void SetEditFormat(const std::string& format) { editFormat_ = format; }
  // Empty text clears the value; text that is not a number raises EConvertError.
  void SetAsString(const std::string& value) override;
  core::TDateTime AsDateTime() const override;

 protected:
  TNumericField(core::TComponent* owner, TFieldType type);
  // The picture for the text wanted, empty when none applies.
  const std::string& PictureFor(bool displayText) const;
  virtual void SetFromText(const std::string& text) = 0;

 private:
  std::string displayFormat_, editFormat_;
};

// Smallint, Integer and Word fields share this class; the type decides the range.
class TIntegerField : public TNumericField {
  ORM_CLASS_NO_PROPERTIES(TIntegerField, TNumericField)
 public:
  explicit TIntegerField(core::TComponent* owner);
  core::Variant AsVariant() const override;
  void SetAsVariant(const core::Variant& value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override;
  int64_t AsLargeInt() const override { return AsInteger(); }
  void SetAsLargeInt(int64_t value) override;
  double AsFloat() const override { return AsInteger(); }
  void SetAsFloat(double value) override;
  bool AsBoolean() const override { return AsInteger() != 0; }
  void SetAsBoolean(bool value) override { SetAsInteger(value ? 1 : 0); }
  std::string AsString() const override;

 protected:
  TIntegerField(core::TComponent* owner, TFieldType type);
  std::string GetText(bool displayText) const override;
  void SetFromText(const std::string& text) override;
  int DefaultWidth() const override { return 11; }
};

class TSmallintField : public TIntegerField {
  ORM_CLASS_NO_PROPERTIES(TSmallintField, TIntegerField)
 public:
  explicit TSmallintField(core::TComponent* owner);

 protected:
  int DefaultWidth() const override { return 6; }
};

class TWordField : public TIntegerField {
  ORM_CLASS_NO_PROPERTIES(TWordField, TIntegerField)
 public:
  explicit TWordField(core::TComponent* owner);

 protected:
  int DefaultWidth() const override { return 5; }
};

class TLargeintField : public TNumericField {
  ORM_CLASS_NO_PROPERTIES(TLargeintField, TNumericField)
 public:
  explicit TLargeintField(core::TComponent* owner);
  core::Variant AsVariant() const override;
  void SetAsVariant(const core::Variant& value) override;
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override { SetAsLargeInt(value); }
  double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
  void SetAsFloat(double value) override;
  bool AsBoolean() const override { return AsLargeInt() != 0; }
  void SetAsBoolean(bool value) override { SetAsLargeInt(value ? 1 : 0); }
  std::string AsString() const override;

 protected:
  std::string GetText(bool displayText) const override;
  void SetFromText(const std::string& text) override;
  int DefaultWidth() const override { return 15; }
};

// Float and Currency fields (a Currency field shows money when it has no display format).
class TFloatField : public TNumericField {
  ORM_CLASS_NO_PROPERTIES(TFloatField, TNumericField)
 public:
  explicit TFloatField(core::TComponent* owner);
  bool IsCurrency() const { return DataType() == TFieldType::Currency; }
  core::Variant AsVariant() const override;
  void SetAsVariant(const core::Variant& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override { SetAsFloat(value); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override { SetAsFloat(static_cast<double>(value)); }
  core::Currency AsCurrency() const override { return core::Currency::FromDouble(AsFloat()); }
  void SetAsCurrency(core::Currency value) override { SetAsFloat(value.ToDouble()); }
  bool AsBoolean() const override { return AsFloat() != 0.0; }
  void SetAsBoolean(bool value) override { SetAsFloat(value ? 1 : 0); }
  std::string AsString() const override;

 protected:
  TFloatField(core::TComponent* owner, TFieldType type);
  std::string GetText(bool displayText) const override;
  void SetFromText(const std::string& text) override;
};

class TCurrencyField : public TFloatField {
  ORM_CLASS_NO_PROPERTIES(TCurrencyField, TFloatField)
 public:
  explicit TCurrencyField(core::TComponent* owner);
};

// Fixed point with four decimals.
class TBCDField : public TNumericField {
  ORM_CLASS_NO_PROPERTIES(TBCDField, TNumericField)
 public:
  explicit TBCDField(core::TComponent* owner);
  core::Variant AsVariant() const override;
  void SetAsVariant(const core::Variant& value) override;
  core::Currency AsCurrency() const override;
  void SetAsCurrency(core::Currency value) override;
  double AsFloat() const override { return AsCurrency().ToDouble(); }
  void SetAsFloat(double value) override { SetAsCurrency(core::Currency::FromDouble(value)); }
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override {
    SetAsCurrency(core::Currency{int64_t(value) * 10000});
  }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override;
  bool AsBoolean() const override { return AsCurrency().scaled != 0; }
  void SetAsBoolean(bool value) override { SetAsInteger(value ? 1 : 0); }
  std::string AsString() const override;

 protected:
  std::string GetText(bool displayText) const override;
  void SetFromText(const std::string& text) override;
};

// DisplayValues is "TrueText;FalseText" ("True;False" when empty).
class TBooleanField : public TField {
  ORM_CLASS(TBooleanField)
 public:
  explicit TBooleanField(core::TComponent* owner);
  const std::string& DisplayValues() const { return displayValues_; }
  void SetDisplayValues(const std::string& values) { displayValues_ = values; }
  core::Variant AsVariant() const override;
  void SetAsVariant(const core::Variant& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  int32_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
  void SetAsInteger(int32_t value) override { SetAsBoolean(value != 0); }
  std::string AsString() const override;
  // Takes either display value (without regard to case); empty text clears the value.
  void SetAsString(const std::string& value) override;

 protected:
  std::string GetText(bool displayText) const override;
  int DefaultWidth() const override { return 5; }

 private:
  std::string Part(bool value) const;
  std::string displayValues_;
};

// DateTime and Date fields; DisplayFormat is a date pattern (core::FormatDateTime).
class TDateTimeField : public TField {
  ORM_CLASS(TDateTimeField)
 public:
  explicit TDateTimeField(core::TComponent* owner);
  const std::string& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const std::string& format);
  core::Variant AsVariant() const override;
  void SetAsVariant(const core::Variant& value) override;
  core::TDateTime AsDateTime() const override;
  void SetAsDateTime(core::TDateTime value) override;
  double AsFloat() const override { return AsDateTime().value; }
  void SetAsFloat(double value) override { SetAsDateTime(core::TDateTime(value)); }
  std::string AsString() const override;
  // Empty text clears the value; text that is not a date raises EConvertError.
  void SetAsString(const std::string& value) override;

 protected:
  TDateTimeField(core::TComponent* owner, TFieldType type);
  std::string GetText(bool displayText) const override;
  int DefaultWidth() const override { return 18; }

 private:
  std::string displayFormat_;
};

class TDateField : public TDateTimeField {
  ORM_CLASS_NO_PROPERTIES(TDateField, TDateTimeField)
 public:
  explicit TDateField(core::TComponent* owner);

 protected:
  int DefaultWidth() const override { return 10; }
};

// Blob, memo and bytes fields: uninterpreted bytes (text for memos).
class TBlobField : public TField {
  ORM_CLASS_NO_PROPERTIES(TBlobField, TField)
 public:
  explicit TBlobField(core::TComponent* owner);
  core::Variant AsVariant() const override;
  void SetAsVariant(const core::Variant& value) override;
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;

 protected:
  TBlobField(core::TComponent* owner, TFieldType type);
  std::string GetText(bool displayText) const override;
};

class TMemoField : public TBlobField {
  ORM_CLASS_NO_PROPERTIES(TMemoField, TBlobField)
 public:
  explicit TMemoField(core::TComponent* owner);
};

class TBytesField : public TBlobField {
  ORM_CLASS_NO_PROPERTIES(TBytesField, TBlobField)
 public:
  explicit TBytesField(core::TComponent* owner);
};

// Variant, object and aggregate fields hold any variant.
class TVariantField : public TField {
  ORM_CLASS_NO_PROPERTIES(TVariantField, TField)
 public:
  explicit TVariantField(core::TComponent* owner);
  core::Variant AsVariant() const override;
  void SetAsVariant(const core::Variant& value) override;
  void SetAsString(const std::string& value) override { SetAsVariant(value); }

 protected:
  TVariantField(core::TComponent* owner, TFieldType type);
};

class TObjectField : public TVariantField {
  ORM_CLASS_NO_PROPERTIES(TObjectField, TVariantField)
 public:
  explicit TObjectField(core::TComponent* owner);
};

class TAggregateField : public TVariantField {
  ORM_CLASS_NO_PROPERTIES(TAggregateField, TVariantField)
 public:
  explicit TAggregateField(core::TComponent* owner);
};

// A nested dataset: the detail dataset attached to it shows the rows of the active record.
class TDataSetField : public TField {
  ORM_CLASS(TDataSetField)
 public:
  explicit TDataSetField(core::TComponent* owner);
  ~TDataSetField() override;
  // The dataset attached through its DataSetField (the first one; clones follow it too).
  TDataSet* NestedDataSet() const { return nested_.empty() ? nullptr : nested_.front(); }
  const std::vector<TDataSet*>& NestedDataSets() const { return nested_; }
  bool IsNull() const override;
  core::Variant AsVariant() const override { return core::Variant::Null(); }
  void SetAsVariant(const core::Variant& value) override;

 protected:
  std::string GetText(bool displayText) const override;

 private:
  friend class TDataSet;
  std::vector<TDataSet*> nested_;
};

// A field object of the class that stores the type (TStringField for String ...).
TField* CreateField(core::TComponent* owner, TFieldType type);

}  // namespace db
