/*
 * Gives each column type of a dataset an object that converts between the stored value and text,
 * numbers, dates and variants. Getters go through Read, which asks the dataset for the store and
 * record to look at; setters check or convert first and then go through WriteData, which resolves
 * the record, lets OnValidate refuse the value and reports the write to the dataset. The base
 * class routes its typed getters through AsVariant and its typed setters through SetAsVariant, so
 * a subclass overrides only the conversions it does differently. Text for the user takes its own
 * path, TextFor and SetText, where an event handler can replace the field's formatting or parsing.
 * CreateField picks the class for a column type.
 */
#include "platform/db/Field.h"

#include <cmath>
#include <limits>
#include <optional>

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/core/Strings.h"
#include "platform/db/DataSet.h"
#include "platform/db/DatabaseError.h"
#include "platform/text/CodePage.h"

namespace db {

namespace {

// The nearest integer (ties to even), or nothing when it does not fit the type.
template <class Int>
std::optional<Int> RoundToInteger(double value) {
  double rounded = std::nearbyint(value);
  // The lowest value is a power of two and so exact as a double, while the highest 64-bit integer
  // is not: it would round up to 2^63. The upper bound is therefore -low, exclusive; for 32 bits
  // that accepts -2147483648 up to 2147483647. Writing the test as a negated condition also
  // rejects NaN, for which both comparisons are false.
  constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
  if (!(rounded >= low && rounded < -low)) return std::nullopt;
  return static_cast<Int>(rounded);
}

// The variant types that SetAsVariant can take through int64_t; other types go through a double
// and are rounded.
bool IsInteger(const core::Variant& v) {
  return v.Type() == core::VarType::Smallint || v.Type() == core::VarType::Integer ||
         v.Type() == core::VarType::Int64;
}

// The number of characters of a UTF-8 text.
size_t CharacterCount(std::string_view s) {
  // Bytes of the form 10xxxxxx continue a character, so only the other bytes are counted. A
  // Chinese character of three UTF-8 bytes counts once.
  size_t count = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// A date, optionally followed by a time "hh:nn[:ss]", in the short date format's order.
bool TryParseDateTime(const std::string& text, bool withTime, core::TDateTime& result) {
  // On failure the result may already hold the date, because it is written before the time is
  // checked; callers must use it only when this returns true.
  std::string trimmed = core::Trim(text);
  size_t blank = trimmed.find(' ');
  std::string datePart = blank == std::string::npos ? trimmed : trimmed.substr(0, blank);
  if (!core::TryStrToDate(datePart, result)) return false;
  if (blank == std::string::npos) return true;
  // Text with a time is refused for a plain date rather than cut short.
  if (!withTime) return false;
  std::vector<std::string> parts = core::SplitString(core::Trim(trimmed.substr(blank + 1)), ':');
  if (parts.size() < 2 || parts.size() > 3) return false;
  // Seconds stay 0 when only hours and minutes are given, so "8:30" reads as 8:30:00.
  int values[3] = {0, 0, 0};
  for (size_t i = 0; i < parts.size(); ++i)
    if (!core::TryStrToInt(parts[i], values[i])) return false;
  if (values[0] < 0 || values[0] > 23 || values[1] < 0 || values[1] > 59 || values[2] < 0 ||
      values[2] > 59)
    return false;
  result = core::ComposeDateTime(result, core::EncodeTime(values[0], values[1], values[2], 0));
  return true;
}

}  // namespace

// ---- TField ----

ORM_PROPERTIES(TField, core::TComponent) {
  p.String("FieldName", &TField::FieldName, &TField::SetFieldName);
  p.String("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel);
  p.Integer("DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth);
  p.String("EditMask", &TField::EditMask, &TField::SetEditMask);
  p.Boolean("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly);
  p.Boolean("Visible", &TField::Visible, &TField::SetVisible);
  p.Boolean("Required", &TField::Required, &TField::SetRequired);
  p.Integer("Index", &TField::Index, &TField::SetIndex);
  p.Integer("Size", &TField::Size, &TField::SetSize);
  p.Enumeration<TFieldKind>("FieldKind", {"fkData", "fkCalculated", "fkLookup"}, &TField::FieldKind,
                            &TField::SetFieldKind);
  p.String("KeyFields", &TField::KeyFields, &TField::SetKeyFields);
  p.String("LookupKeyFields", &TField::LookupKeyFields, &TField::SetLookupKeyFields);
  p.String("LookupResultField", &TField::LookupResultField, &TField::SetLookupResultField);
  p.Object("DataSet", &TField::DataSet, &TField::SetDataSet);
  p.Object("LookupDataSet", &TField::LookupDataSet, &TField::SetLookupDataSet);
  p.EventProperty("OnChange", &TField::OnChange);
  p.EventProperty("OnValidate", &TField::OnValidate);
  p.EventProperty("OnGetText", &TField::OnGetText);
  p.EventProperty("OnSetText", &TField::OnSetText);
}

TField::TField(core::TComponent* owner) : TField(owner, TFieldType::Unknown) {}

TField::TField(core::TComponent* owner, TFieldType type) : TComponent(owner), dataType_(type) {}

// The dataset's field list holds plain pointers, so the field has to leave it before it goes away.
TField::~TField() {
  if (dataSet_) dataSet_->RemoveField(this);
}

// dataSet_ is not assigned here: joining and leaving go through the dataset's AddField and
// RemoveField, which keeps the field list and this pointer in one place. The field leaves the old
// dataset before it joins the new one.
void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) {
    if (dataSet_->Active()) DatabaseError("Cannot perform this operation on an open dataset");
    dataSet_->RemoveField(this);
  }
  if (dataSet) dataSet->AddField(this);
}

void TField::SetFieldName(const std::string& name) {
  if (name == fieldName_) return;
  if (dataSet_) {
    if (dataSet_->Active()) DatabaseError("Cannot perform this operation on an open dataset");
    // The lookup may return this very field, for instance if it ignores case and only the case of
    // the name changes; that is no duplicate. A field without a dataset takes any name.
    TField* other = dataSet_->FindField(name);
    if (other && other != this) DatabaseError("Duplicate field name '" + name + "'");
  }
  fieldName_ = name;
}

void TField::SetFieldKind(TFieldKind kind) {
  if (kind == fieldKind_) return;
  if (dataSet_ && dataSet_->Active())
    DatabaseError("Cannot perform this operation on an open dataset");
  fieldKind_ = kind;
}

// Unlike the name and the kind, the size has no shortcut for an unchanged value, so setting it on
// an open dataset raises an error even when it stays the same.
void TField::SetSize(int size) {
  if (size < 0) DatabaseError("Field '" + DisplayName() + "' cannot have a negative size");
  if (dataSet_ && dataSet_->Active())
    DatabaseError("Cannot perform this operation on an open dataset");
  size_ = size;
}

// Shared by the setters that change how a column is shown. Nothing is sent while the dataset is
// closed.
void TField::LayoutChanged() {
  if (dataSet_ && dataSet_->Active()) dataSet_->DataEvent(TDataEvent::LayoutChange);
}

void TField::SetEditMask(const std::string& mask) {
  if (mask == editMask_) return;
  editMask_ = mask;
  // A mask affects only this field, so the event names the field instead of announcing a new
  // layout.
  if (dataSet_ && dataSet_->Active()) dataSet_->DataEvent(TDataEvent::FieldChange, this);
}

void TField::SetDisplayLabel(const std::string& label) {
  displayLabel_ = label;
  LayoutChanged();
}

void TField::SetDisplayWidth(int width) {
  displayWidth_ = width;
  LayoutChanged();
}

void TField::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  LayoutChanged();
}

// The position is looked up in the dataset's list each time instead of being stored, so it stays
// right when other fields are added, moved or removed. It is -1 for a field without a dataset.
int TField::Index() const {
  if (!dataSet_) return -1;
  const auto& fields = dataSet_->FieldList();
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == this) return static_cast<int>(i);
  return -1;
}

void TField::SetIndex(int index) {
  if (dataSet_) dataSet_->MoveField(this, index);
}

// Calculated and lookup fields answer false even though WriteData can store into a calculated
// field: this is about editing the record, not about filling in computed values.
bool TField::CanModify() const {
  return !readOnly_ && fieldKind_ == TFieldKind::Data && dataSet_ && dataSet_->CanModify();
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
  // The registration with the old dataset is dropped before the pointer changes. The one with the
  // new dataset is what makes Notification run when that dataset is destroyed, so that
  // lookupDataSet_ never dangles.
  if (lookupDataSet_) RemoveFreeNotification(lookupDataSet_);
  lookupDataSet_ = dataSet;
  if (dataSet) FreeNotification(dataSet);
}

void TField::Notification(core::TComponent* component, Operation operation) {
  TComponent::Notification(component, operation);
  if (operation == Operation::Remove && component == lookupDataSet_) lookupDataSet_ = nullptr;
}

// Finds the store and record that hold the field's present value; the dataset chooses the record.
// A field without a dataset, or one not bound to a column, has nothing to read.
TField::ReadRef TField::Read() const {
  if (!dataSet_ || !bound_) return {nullptr, detail::kNoRecord};
  ReadRef ref = dataSet_->RecordForRead(*this);
  // Having no record is folded into a null store, so the getters need to test only the store
  // before they touch a column.
  if (ref.rec == detail::kNoRecord) ref.store = nullptr;
  return ref;
}

template <class Write>
void TField::WriteData(Write&& write) {
  // Every setter that stores a value ends here, with a callable that puts it into a given store,
  // record and column. Checks made by the setters come before this call, so a value they refuse
  // leaves the dataset untouched.
  if (!dataSet_ || !bound_) DatabaseError("Dataset not in edit or insert mode");
  // Must come before the store and record are asked for: the dataset can refuse the write here,
  // and what it prepares is what EditStore and EditRecord then return.
  dataSet_->BeginFieldWrite(*this);
  detail::RowStore* store;
  detail::RecId rec;
  if (calculated_) {
    // Calculated values live in a store of their own, of which record 0 is used, so computing them
    // does not touch the edited record. They also skip OnValidate.
    store = dataSet_->calcStore_.get();
    rec = 0;
  } else {
    store = dataSet_->EditStore();
    rec = dataSet_->EditRecord();
  }
  if (OnValidate && !calculated_) {
    // The value is stored before OnValidate runs, so the handler judges it in place. If the
    // handler throws, the saved slot is put back and the exception goes on to the caller: with 5
    // stored and 7 refused, the record holds 5 again and FieldWritten is not called.
    detail::RowStore::Slot saved = store->SaveSlot(rec, column_);
    write(*store, rec, column_);
    try {
      OnValidate(this);
    } catch (...) {
      store->RestoreSlot(rec, column_, saved);
      throw;
    }
  } else {
    write(*store, rec, column_);
  }
  // Reached only once the value has been stored and accepted, so the dataset does not hear of
  // refused values.
  dataSet_->FieldWritten(*this);
}

void TField::WriteNull() {
  // Null takes the same path as any other value, so OnValidate sees it as well.
  WriteData([](detail::RowStore& s, detail::RecId r, size_t c) { s.SetNull(r, c); });
}

// A field with no record to read counts as null, which lets the getters return their empty values
// on a closed or empty dataset.
bool TField::IsNull() const {
  ReadRef r = Read();
  return !r.store || r.store->IsNull(r.rec, column_);
}

void TField::Clear() { WriteNull(); }

// Does not return, since DatabaseError throws. Getters rely on this and end with the call where
// they have no value to give.
void TField::ConversionError(const char* to) const {
  DatabaseError("Field '" + DisplayName() + "' cannot be used as " + to);
}

void TField::InvalidValue(const std::string& valueText) const {
  DatabaseError(valueText + " is not a valid value for field '" + DisplayName() + "'");
}

// First step of most SetAsVariant overrides: handles null and text and returns true, or returns
// false and leaves the other types to the caller. A class that uses it must have its own
// SetAsString, because the one in TField calls SetAsVariant and the two would call each other
// without end.
bool TField::ClearOrSetText(const core::Variant& value) {
  if (value.IsEmptyOrNull())
    Clear();
  else if (value.IsString())
    SetAsString(value.StringRef());
  else
    return false;
  return true;
}

// The value through one of the variant's conversions; null reads as the type's empty value.
template <class T>
T TField::Converted(T (core::Variant::*convert)() const, const char* kind) const {
  // Null is answered before any conversion is tried: 0, false or an empty text, depending on the
  // type.
  if (IsNull()) return T();
  try {
    return (AsVariant().*convert)();
  } catch (const core::EVariantError&) {
    // A failed variant conversion becomes an error that names the field; exceptions of other kinds
    // pass through unchanged.
    ConversionError(kind);
  }
}

// The two variant methods are the hub of the base class. The typed getters below read through
// AsVariant and the typed setters write through SetAsVariant, so a type without overrides reads as
// null and refuses values.
core::Variant TField::AsVariant() const { return core::Variant::Null(); }

void TField::SetAsVariant(const core::Variant&) { ConversionError("a value"); }

std::string TField::AsString() const {
  return Converted<std::string>(&core::Variant::AsString, "a text");
}

void TField::SetAsString(const std::string& value) { SetAsVariant(value); }

int32_t TField::AsInteger() const {
  return Converted<int32_t>(&core::Variant::AsInteger, "an integer");
}

void TField::SetAsInteger(int32_t value) { SetAsVariant(value); }

int64_t TField::AsLargeInt() const {
  return Converted<int64_t>(&core::Variant::AsInt64, "an integer");
}

void TField::SetAsLargeInt(int64_t value) { SetAsVariant(value); }

double TField::AsFloat() const { return Converted<double>(&core::Variant::AsDouble, "a number"); }

void TField::SetAsFloat(double value) { SetAsVariant(value); }

// Goes through a double, which is why TBCDField overrides it to hand out its scaled integer
// directly.
core::Currency TField::AsCurrency() const { return core::Currency::FromDouble(AsFloat()); }

void TField::SetAsCurrency(core::Currency value) { SetAsVariant(value); }

core::TDateTime TField::AsDateTime() const {
  return Converted<core::TDateTime>(&core::Variant::AsDateTime, "a date");
}

void TField::SetAsDateTime(core::TDateTime value) { SetAsVariant(value); }

bool TField::AsBoolean() const { return Converted<bool>(&core::Variant::AsBoolean, "a Boolean"); }

void TField::SetAsBoolean(bool value) { SetAsVariant(value); }

std::string TField::GetText(bool) const { return AsString(); }

// A handler replaces the field's text completely: it starts from an empty text, and what it leaves
// there is shown, even if that is nothing. A handler that wants the usual text should read
// AsString, as calling TextFor would run the handler again.
std::string TField::TextFor(bool displayText) const {
  if (OnGetText) {
    std::string text;
    OnGetText(const_cast<TField*>(this), text, displayText);
    return text;
  }
  return GetText(displayText);
}

// With a handler present nothing is stored here; the handler has to set the value itself.
void TField::SetText(const std::string& text) {
  if (OnSetText)
    OnSetText(this, text);
  else
    SetAsString(text);
}

void TField::FocusControl() {
  if (dataSet_ && dataSet_->Active()) dataSet_->DataEvent(TDataEvent::FocusControl, this);
}

// ---- Text ----

ORM_PROPERTIES(TStringField, TField) {
  p.Boolean("FixedChar", &TStringField::FixedChar, &TStringField::SetFixedChar);
}

TStringField::TStringField(core::TComponent* owner) : TField(owner, TFieldType::String) {}

TStringField::TStringField(core::TComponent* owner, TFieldType type) : TField(owner, type) {}

// The setting is kept as the data type itself, so it cannot change while the dataset is open. Wide
// fields ignore it before that check and so raise no error.
void TStringField::SetFixedChar(bool value) {
  if (DataType() == TFieldType::WideString) return;
  if (DataSet() && DataSet()->Active())
    DatabaseError("Cannot perform this operation on an open dataset");
  SetDataType(value ? TFieldType::FixedChar : TFieldType::String);
}

// The size counts CP936 bytes, not characters or UTF-8 bytes, and 0 means no limit.
void TStringField::CheckLength(const std::string& value) const {
  // A CP936 text is never longer than its UTF-8 form, so short texts need no count.
  if (Size() <= 0 || value.size() <= size_t(Size())) return;
  // Two Chinese characters take 6 bytes in UTF-8 but 4 in CP936, so they fail the quick test for a
  // size of 4 and pass this one. With one more letter they need 5 bytes and are refused.
  size_t bytes = text::GbkLength(value);
  if (bytes > size_t(Size()))
    DatabaseError("Value of field '" + DisplayName() + "' is too long: " + std::to_string(bytes) +
                  " bytes where the field holds " + std::to_string(Size()));
}

std::string TStringField::AsString() const {
  ReadRef r = Read();
  if (!r.store || r.store->IsNull(r.rec, Column())) return "";
  return std::string(r.store->GetText(r.rec, Column()));
}

void TStringField::SetAsString(const std::string& value) {
  CheckLength(value);
  // Declared outside the block because the text view may point into it until WriteData has copied
  // from it.
  std::string padded;
  std::string_view text = value;
  if (FixedChar() && Size() > 0) {
    size_t bytes = text::GbkLength(value);
    // Fixed-length values are filled with blanks to the full size, again in CP936 bytes: with a
    // size of 6, two Chinese characters take 4 bytes and get 2 blanks. An empty text becomes all
    // blanks, not null.
    if (bytes < size_t(Size())) {
      padded = value + std::string(size_t(Size()) - bytes, ' ');
      text = padded;
    }
  }
  WriteData([text](detail::RowStore& s, detail::RecId r, size_t c) { s.SetText(r, c, text); });
}

core::Variant TStringField::AsVariant() const {
  if (IsNull()) return core::Variant::Null();
  return AsString();
}

void TStringField::SetAsVariant(const core::Variant& value) {
  if (value.IsEmptyOrNull())
    Clear();
  else
    SetAsString(value.AsString());
}

int32_t TStringField::AsInteger() const { return IsNull() ? 0 : core::StrToInt(AsString()); }

// Text is parsed directly instead of through a variant, so a bad number raises EConvertError
// quoting the text, not an error about the field.
int64_t TStringField::AsLargeInt() const {
  if (IsNull()) return 0;
  int64_t value;
  std::string text = AsString();
  if (!core::TryStrToInt64(text, value))
    throw core::EConvertError("'" + text + "' is not a valid integer value");
  return value;
}

double TStringField::AsFloat() const { return IsNull() ? 0 : core::StrToFloat(AsString()); }

bool TStringField::AsBoolean() const {
  if (IsNull()) return false;
  // Trimming removes the blanks of fixed-length fields, so "Y" padded to any size is still true.
  // Blank text is false, and words outside the two lists, such as "Yes", raise an error.
  std::string text = core::Trim(AsString());
  if (core::SameText(text, "True") || core::SameText(text, "T") || core::SameText(text, "Y") ||
      text == "1")
    return true;
  if (core::SameText(text, "False") || core::SameText(text, "F") || core::SameText(text, "N") ||
      text == "0" || text.empty())
    return false;
  throw core::EConvertError("'" + text + "' is not a valid boolean value");
}

core::TDateTime TStringField::AsDateTime() const {
  if (IsNull()) return core::TDateTime();
  return core::StrToDate(AsString());
}

TWideStringField::TWideStringField(core::TComponent* owner)
    : TStringField(owner, TFieldType::WideString) {}

// Here the size counts characters. The quick test still holds, because a text never has more
// characters than UTF-8 bytes. Three Chinese characters take 9 bytes, fail it for a size of 3, and
// then pass the count. TStringField::SetAsString calls this override.
void TWideStringField::CheckLength(const std::string& value) const {
  if (Size() <= 0 || value.size() <= size_t(Size())) return;
  size_t characters = CharacterCount(value);
  if (characters > size_t(Size()))
    DatabaseError("Value of field '" + DisplayName() +
                  "' is too long: " + std::to_string(characters) +
                  " characters where the field holds " + std::to_string(Size()));
}

// ---- Numbers ----

ORM_PROPERTIES(TNumericField, TField) {
  p.String("DisplayFormat", &TNumericField::DisplayFormat, &TNumericField::SetDisplayFormat);
  p.String("EditFormat", &TNumericField::EditFormat, &TNumericField::SetEditFormat);
}

TNumericField::TNumericField(core::TComponent* owner, TFieldType type) : TField(owner, type) {}

void TNumericField::SetDisplayFormat(const std::string& format) {
  displayFormat_ = format;
  LayoutChanged();
}

// The edit format applies only when editing, and falls back to the display format when it is not
// set. The result can be empty, in which case the callers use AsString or a format of their own.
const std::string& TNumericField::PictureFor(bool displayText) const {
  return displayText || editFormat_.empty() ? displayFormat_ : editFormat_;
}

// Blank input means null, not zero. Other text goes to SetFromText, where each number class parses
// it in its own way.
void TNumericField::SetAsString(const std::string& value) {
  if (core::Trim(value).empty())
    Clear();
  else
    SetFromText(value);
}

core::TDateTime TNumericField::AsDateTime() const { return core::TDateTime(AsFloat()); }

TIntegerField::TIntegerField(core::TComponent* owner) : TNumericField(owner, TFieldType::Integer) {}

TIntegerField::TIntegerField(core::TComponent* owner, TFieldType type)
    : TNumericField(owner, type) {}

TSmallintField::TSmallintField(core::TComponent* owner)
    : TIntegerField(owner, TFieldType::Smallint) {}

TWordField::TWordField(core::TComponent* owner) : TIntegerField(owner, TFieldType::Word) {}

int32_t TIntegerField::AsInteger() const {
  ReadRef r = Read();
  if (!r.store || r.store->IsNull(r.rec, Column())) return 0;
  // The width read here must match the one SetAsInteger stores for the same type. A Word is read
  // as unsigned, so 40000 does not come back negative.
  switch (DataType()) {
    case TFieldType::Smallint: return r.store->Get<int16_t>(r.rec, Column());
    case TFieldType::Word: return r.store->Get<uint16_t>(r.rec, Column());
    default: return r.store->Get<int32_t>(r.rec, Column());
  }
}

void TIntegerField::SetAsInteger(int32_t value) {
  // The limits depend on the column type: 40000 is accepted by a Word but refused by a Smallint,
  // and -1 the other way round. The test comes before WriteData, so the narrowing casts there lose
  // nothing.
  int64_t low = INT32_MIN, high = INT32_MAX;
  if (DataType() == TFieldType::Smallint) low = INT16_MIN, high = INT16_MAX;
  if (DataType() == TFieldType::Word) low = 0, high = UINT16_MAX;
  if (value < low || value > high)
    DatabaseError(std::to_string(value) + " is not a valid value for field '" + DisplayName() +
                  "'. The allowed range is " + std::to_string(low) + " to " + std::to_string(high));
  TFieldType type = DataType();
  WriteData([type, value](detail::RowStore& s, detail::RecId r, size_t c) {
    if (type == TFieldType::Smallint)
      s.Set<int16_t>(r, c, static_cast<int16_t>(value));
    else if (type == TFieldType::Word)
      s.Set<uint16_t>(r, c, static_cast<uint16_t>(value));
    else
      s.Set<int32_t>(r, c, value);
  });
}

void TIntegerField::SetAsLargeInt(int64_t value) {
  // Tested before the cast, which would otherwise turn 4294967297 into 1. SetAsInteger then
  // applies the narrower limits of Smallint and Word.
  if (value < INT32_MIN || value > INT32_MAX) InvalidValue(std::to_string(value));
  SetAsInteger(static_cast<int32_t>(value));
}

void TIntegerField::SetAsFloat(double value) {
  // Rounds halves to the even neighbour, so 2.5 is stored as 2 and 3.5 as 4. The column's own
  // range is tested afterwards, on the rounded value.
  std::optional<int32_t> rounded = RoundToInteger<int32_t>(value);
  if (!rounded) InvalidValue(core::FloatToStr(value));
  SetAsInteger(*rounded);
}

core::Variant TIntegerField::AsVariant() const {
  if (IsNull()) return core::Variant::Null();
  // Only Smallint gets the 16-bit variant type; a Word can reach 65535, which does not fit it, and
  // so is returned as a 32-bit integer.
  if (DataType() == TFieldType::Smallint) return static_cast<int16_t>(AsInteger());
  return AsInteger();
}

void TIntegerField::SetAsVariant(const core::Variant& value) {
  if (ClearOrSetText(value)) return;
  if (IsInteger(value))
    SetAsLargeInt(value.AsInt64());
  else
    SetAsFloat(value.AsDouble());
}

std::string TIntegerField::AsString() const { return IsNull() ? "" : core::IntToStr(AsInteger()); }

std::string TIntegerField::GetText(bool displayText) const {
  if (IsNull()) return "";
  const std::string& picture = PictureFor(displayText);
  return picture.empty() ? AsString() : core::FormatFloat(picture, AsInteger());
}

void TIntegerField::SetFromText(const std::string& text) { SetAsInteger(core::StrToInt(text)); }

TLargeintField::TLargeintField(core::TComponent* owner)
    : TNumericField(owner, TFieldType::Largeint) {}

int64_t TLargeintField::AsLargeInt() const {
  ReadRef r = Read();
  if (!r.store || r.store->IsNull(r.rec, Column())) return 0;
  return r.store->Get<int64_t>(r.rec, Column());
}

void TLargeintField::SetAsLargeInt(int64_t value) {
  WriteData(
      [value](detail::RowStore& s, detail::RecId r, size_t c) { s.Set<int64_t>(r, c, value); });
}

int32_t TLargeintField::AsInteger() const {
  int64_t value = AsLargeInt();
  // A value outside 32 bits raises an error instead of losing its upper half.
  if (value < INT32_MIN || value > INT32_MAX) ConversionError("an integer");
  return static_cast<int32_t>(value);
}

void TLargeintField::SetAsFloat(double value) {
  std::optional<int64_t> rounded = RoundToInteger<int64_t>(value);
  if (!rounded) InvalidValue(core::FloatToStr(value));
  SetAsLargeInt(*rounded);
}

core::Variant TLargeintField::AsVariant() const {
  if (IsNull()) return core::Variant::Null();
  return AsLargeInt();
}

void TLargeintField::SetAsVariant(const core::Variant& value) {
  if (ClearOrSetText(value)) return;
  // Integers must not pass through a double, which is exact only up to 2^53: 9007199254740993
  // would be stored as 9007199254740992.
  if (IsInteger(value))
    SetAsLargeInt(value.AsInt64());
  else
    SetAsFloat(value.AsDouble());
}

std::string TLargeintField::AsString() const {
  return IsNull() ? "" : core::IntToStr(AsLargeInt());
}

std::string TLargeintField::GetText(bool displayText) const {
  if (IsNull()) return "";
  const std::string& picture = PictureFor(displayText);
  return picture.empty() ? AsString()
                         : core::FormatFloat(picture, static_cast<double>(AsLargeInt()));
}

void TLargeintField::SetFromText(const std::string& text) {
  int64_t value;
  if (!core::TryStrToInt64(text, value))
    throw core::EConvertError("'" + text + "' is not a valid integer value");
  SetAsLargeInt(value);
}

TFloatField::TFloatField(core::TComponent* owner) : TNumericField(owner, TFieldType::Float) {}

TFloatField::TFloatField(core::TComponent* owner, TFieldType type) : TNumericField(owner, type) {}

TCurrencyField::TCurrencyField(core::TComponent* owner)
    : TFloatField(owner, TFieldType::Currency) {}

double TFloatField::AsFloat() const {
  ReadRef r = Read();
  if (!r.store || r.store->IsNull(r.rec, Column())) return 0;
  return r.store->Get<double>(r.rec, Column());
}

// A value that is not a finite number has no place in an order or a file.
void TFloatField::SetAsFloat(double value) {
  if (!std::isfinite(value)) InvalidValue(core::FloatToStr(value));
  WriteData(
      [value](detail::RowStore& s, detail::RecId r, size_t c) { s.Set<double>(r, c, value); });
}

// Rounds the way the integer setters do, with an error when the result does not fit. A null field
// reads as 0 through AsFloat and so gives 0.
int32_t TFloatField::AsInteger() const {
  if (std::optional<int32_t> rounded = RoundToInteger<int32_t>(AsFloat())) return *rounded;
  ConversionError("an integer");
}

int64_t TFloatField::AsLargeInt() const {
  if (std::optional<int64_t> rounded = RoundToInteger<int64_t>(AsFloat())) return *rounded;
  ConversionError("an integer");
}

core::Variant TFloatField::AsVariant() const {
  if (IsNull()) return core::Variant::Null();
  return AsFloat();
}

void TFloatField::SetAsVariant(const core::Variant& value) {
  if (!ClearOrSetText(value)) SetAsFloat(value.AsDouble());
}

std::string TFloatField::AsString() const { return IsNull() ? "" : core::FloatToStr(AsFloat()); }

// A picture wins over everything else. Without one, a currency field has separate forms for
// display and editing, and other floats show their plain text.
std::string TFloatField::GetText(bool displayText) const {
  if (IsNull()) return "";
  const std::string& picture = PictureFor(displayText);
  if (!picture.empty()) return core::FormatFloat(picture, AsFloat());
  if (IsCurrency())
    return core::FloatToStrF(
        AsFloat(), displayText ? core::FloatFormat::Currency : core::FloatFormat::Fixed, 15, 2);
  return AsString();
}

void TFloatField::SetFromText(const std::string& text) { SetAsFloat(core::StrToFloat(text)); }

TBCDField::TBCDField(core::TComponent* owner) : TNumericField(owner, TFieldType::BCD) {}

// The column holds the amount as an integer scaled by 10000, so 12.34 is stored as 123400. Reading
// and writing a Currency moves that integer without passing through a double. AsFloat is inherited
// and gets its number from AsVariant, which returns this value.
core::Currency TBCDField::AsCurrency() const {
  ReadRef r = Read();
  if (!r.store || r.store->IsNull(r.rec, Column())) return core::Currency{};
  return core::Currency{r.store->Get<int64_t>(r.rec, Column())};
}

void TBCDField::SetAsCurrency(core::Currency value) {
  WriteData([value](detail::RowStore& s, detail::RecId r, size_t c) {
    s.Set<int64_t>(r, c, value.scaled);
  });
}

int32_t TBCDField::AsInteger() const {
  if (std::optional<int32_t> rounded = RoundToInteger<int32_t>(AsFloat())) return *rounded;
  ConversionError("an integer");
}

int64_t TBCDField::AsLargeInt() const {
  if (std::optional<int64_t> rounded = RoundToInteger<int64_t>(AsFloat())) return *rounded;
  ConversionError("an integer");
}

void TBCDField::SetAsLargeInt(int64_t value) {
  // Makes sure the multiplication below cannot overflow: whole numbers from -922337203685477 to
  // 922337203685477 are accepted.
  if (value > INT64_MAX / 10000 || value < INT64_MIN / 10000) InvalidValue(std::to_string(value));
  SetAsCurrency(core::Currency{value * 10000});
}

core::Variant TBCDField::AsVariant() const {
  if (IsNull()) return core::Variant::Null();
  return AsCurrency();
}

void TBCDField::SetAsVariant(const core::Variant& value) {
  if (!ClearOrSetText(value)) SetAsCurrency(value.AsCurrency());
}

std::string TBCDField::AsString() const { return IsNull() ? "" : core::FloatToStr(AsFloat()); }

std::string TBCDField::GetText(bool displayText) const {
  if (IsNull()) return "";
  const std::string& picture = PictureFor(displayText);
  return picture.empty() ? AsString() : core::FormatFloat(picture, AsFloat());
}

void TBCDField::SetFromText(const std::string& text) {
  SetAsCurrency(core::Currency::FromDouble(core::StrToFloat(text)));
}

// ---- Booleans ----

ORM_PROPERTIES(TBooleanField, TField) {
  p.String("DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues);
}

TBooleanField::TBooleanField(core::TComponent* owner) : TField(owner, TFieldType::Boolean) {}

// Splits the display values at the first semicolon: "Yes;No" gives "Yes" for true and "No" for
// false. Without a semicolon the whole text stands for true and false shows as empty; with no
// display values at all the words are "True" and "False".
std::string TBooleanField::Part(bool value) const {
  if (displayValues_.empty()) return value ? "True" : "False";
  size_t semicolon = displayValues_.find(';');
  if (semicolon == std::string::npos) return value ? displayValues_ : "";
  return value ? displayValues_.substr(0, semicolon) : displayValues_.substr(semicolon + 1);
}

bool TBooleanField::AsBoolean() const {
  ReadRef r = Read();
  return r.store && !r.store->IsNull(r.rec, Column()) && r.store->Get<bool>(r.rec, Column());
}

void TBooleanField::SetAsBoolean(bool value) {
  WriteData([value](detail::RowStore& s, detail::RecId r, size_t c) { s.Set<bool>(r, c, value); });
}

core::Variant TBooleanField::AsVariant() const {
  if (IsNull()) return core::Variant::Null();
  return AsBoolean();
}

void TBooleanField::SetAsVariant(const core::Variant& value) {
  if (!ClearOrSetText(value)) SetAsBoolean(value.AsBoolean());
}

std::string TBooleanField::AsString() const { return IsNull() ? "" : Part(AsBoolean()); }

void TBooleanField::SetAsString(const std::string& value) {
  std::string text = core::Trim(value);
  // Blank text is taken as null before the comparisons, so an empty part of the display values
  // never matches it. The words "True" and "False" are understood besides the display values.
  if (text.empty()) {
    Clear();
  } else if (core::SameText(text, Part(true)) || core::SameText(text, "True")) {
    SetAsBoolean(true);
  } else if (core::SameText(text, Part(false)) || core::SameText(text, "False")) {
    SetAsBoolean(false);
  } else {
    throw core::EConvertError("'" + text + "' is not a valid boolean value");
  }
}

std::string TBooleanField::GetText(bool) const { return AsString(); }

// ---- Dates ----

ORM_PROPERTIES(TDateTimeField, TField) {
  p.String("DisplayFormat", &TDateTimeField::DisplayFormat, &TDateTimeField::SetDisplayFormat);
}

TDateTimeField::TDateTimeField(core::TComponent* owner) : TField(owner, TFieldType::DateTime) {}

TDateTimeField::TDateTimeField(core::TComponent* owner, TFieldType type) : TField(owner, type) {}

TDateField::TDateField(core::TComponent* owner) : TDateTimeField(owner, TFieldType::Date) {}

void TDateTimeField::SetDisplayFormat(const std::string& format) {
  displayFormat_ = format;
  LayoutChanged();
}

core::TDateTime TDateTimeField::AsDateTime() const {
  ReadRef r = Read();
  if (!r.store || r.store->IsNull(r.rec, Column())) return core::TDateTime();
  return core::TDateTime(r.store->Get<double>(r.rec, Column()));
}

// Values are stored as a number of days. A Date field turns 45000.75 into 45000, and -1.25, which
// is 6:00 on 1899-12-29, into -1; rounding down would give -2, the day before.
void TDateTimeField::SetAsDateTime(core::TDateTime value) {
  if (!std::isfinite(value.value)) DatabaseError("Invalid date for field '" + DisplayName() + "'");
  // The whole part is the day, before 1899-12-30 too: a date drops the time towards zero.
  double days = DataType() == TFieldType::Date ? std::trunc(value.value) : value.value;
  WriteData([days](detail::RowStore& s, detail::RecId r, size_t c) { s.Set<double>(r, c, days); });
}

core::Variant TDateTimeField::AsVariant() const {
  if (IsNull()) return core::Variant::Null();
  return AsDateTime();
}

void TDateTimeField::SetAsVariant(const core::Variant& value) {
  if (!ClearOrSetText(value)) SetAsDateTime(value.AsDateTime());
}

std::string TDateTimeField::AsString() const {
  if (IsNull()) return "";
  return DataType() == TFieldType::Date ? core::DateToStr(AsDateTime())
                                        : core::DateTimeToStr(AsDateTime());
}

void TDateTimeField::SetAsString(const std::string& value) {
  if (core::Trim(value).empty()) {
    Clear();
    return;
  }
  core::TDateTime result;
  // A Date field passes false for the time, so text with a time part is an error there.
  if (!TryParseDateTime(value, DataType() != TFieldType::Date, result))
    throw core::EConvertError("'" + value + "' is not a valid date");
  SetAsDateTime(result);
}

std::string TDateTimeField::GetText(bool displayText) const {
  if (IsNull()) return "";
  // The display format is used only for showing. Text for editing keeps the standard form, because
  // SetAsString parses the short date format and knows nothing of the display format.
  if (displayText && !displayFormat_.empty())
    return core::FormatDateTime(displayFormat_, AsDateTime());
  return AsString();
}

// ---- Blobs ----

TBlobField::TBlobField(core::TComponent* owner) : TField(owner, TFieldType::Blob) {}

TBlobField::TBlobField(core::TComponent* owner, TFieldType type) : TField(owner, type) {}

TMemoField::TMemoField(core::TComponent* owner) : TBlobField(owner, TFieldType::Memo) {}

TBytesField::TBytesField(core::TComponent* owner) : TBlobField(owner, TFieldType::Bytes) {}

std::string TBlobField::AsString() const {
  ReadRef r = Read();
  if (!r.store || r.store->IsNull(r.rec, Column())) return "";
  return std::string(r.store->GetText(r.rec, Column()));
}

void TBlobField::SetAsString(const std::string& value) {
  // Capturing by reference is enough, as WriteData runs the callable before it returns. Blobs have
  // no length check.
  WriteData([&value](detail::RowStore& s, detail::RecId r, size_t c) { s.SetText(r, c, value); });
}

core::Variant TBlobField::AsVariant() const {
  if (IsNull()) return core::Variant::Null();
  return AsString();
}

void TBlobField::SetAsVariant(const core::Variant& value) {
  if (value.IsEmptyOrNull())
    Clear();
  else
    SetAsString(value.AsString());
}

// Only a memo shows its content; other blobs show a fixed marker, whether or not they hold data.
std::string TBlobField::GetText(bool) const {
  if (DataType() == TFieldType::Memo) return AsString();
  return DataType() == TFieldType::Bytes ? "(BYTES)" : "(BLOB)";
}

// ---- Variants ----

TVariantField::TVariantField(core::TComponent* owner) : TField(owner, TFieldType::Variant) {}

TVariantField::TVariantField(core::TComponent* owner, TFieldType type) : TField(owner, type) {}

TObjectField::TObjectField(core::TComponent* owner) : TVariantField(owner, TFieldType::Object) {}

TAggregateField::TAggregateField(core::TComponent* owner)
    : TVariantField(owner, TFieldType::Aggregate) {}

core::Variant TVariantField::AsVariant() const {
  ReadRef r = Read();
  if (!r.store) return core::Variant::Null();
  // No null test is needed first: the store builds the variant for the slot itself.
  return r.store->GetVariant(r.rec, Column());
}

void TVariantField::SetAsVariant(const core::Variant& value) {
  // Object references are refused before the write begins, so the record is not touched. Other
  // variants, null included, are stored as they are.
  if (value.Type() == core::VarType::Dispatch) ConversionError("an object reference");
  WriteData(
      [&value](detail::RowStore& s, detail::RecId r, size_t c) { s.SetVariant(r, c, value); });
}

// ---- Nested datasets ----

ORM_PROPERTIES(TDataSetField, TField) {}

TDataSetField::TDataSetField(core::TComponent* owner) : TField(owner, TFieldType::DataSet) {}

TDataSetField::~TDataSetField() {
  // Loops over a copy because unlinking a dataset can change nested_ during the loop. Each nested
  // dataset is closed first and then unlinked, while this field is still whole; the base
  // destructor takes the field out of its own dataset afterwards.
  for (TDataSet* nested : std::vector<TDataSet*>(nested_)) {
    nested->CloseQuietly();
    nested->SetDataSetField(nullptr);
  }
}

// The column has no value of its own to test, so null means that there is no nested dataset, or
// that it is closed or has no rows. AsVariant is inherited and returns null even when this is
// false.
bool TDataSetField::IsNull() const {
  TDataSet* nested = NestedDataSet();
  return !nested || !nested->Active() || nested->IsEmpty();
}

// The typed setters inherited from TField end here too, so they all give this error; the nested
// rows are changed through the nested dataset.
void TDataSetField::SetAsVariant(const core::Variant&) {
  DatabaseError("Field '" + DisplayName() + "' cannot be modified");
}

std::string TDataSetField::GetText(bool) const { return "(DATASET)"; }

// The new field belongs to the owner passed in but to no dataset yet; the caller attaches it. A
// new column type needs a case here, or it ends in the error at the bottom.
TField* CreateField(core::TComponent* owner, TFieldType type) {
  switch (type) {
    case TFieldType::String: return new TStringField(owner);
    case TFieldType::FixedChar: {
      auto* field = new TStringField(owner);
      // Fixed-length text has no class of its own. The switch works here because a field without a
      // dataset passes the open-dataset check.
      field->SetFixedChar(true);
      return field;
    }
    case TFieldType::WideString: return new TWideStringField(owner);
    case TFieldType::Smallint: return new TSmallintField(owner);
    case TFieldType::Integer: return new TIntegerField(owner);
    case TFieldType::Word: return new TWordField(owner);
    case TFieldType::Largeint: return new TLargeintField(owner);
    case TFieldType::Float: return new TFloatField(owner);
    case TFieldType::Currency: return new TCurrencyField(owner);
    case TFieldType::BCD: return new TBCDField(owner);
    case TFieldType::Boolean: return new TBooleanField(owner);
    case TFieldType::Date: return new TDateField(owner);
    case TFieldType::DateTime: return new TDateTimeField(owner);
    case TFieldType::Blob: return new TBlobField(owner);
    case TFieldType::Memo: return new TMemoField(owner);
    case TFieldType::Bytes: return new TBytesField(owner);
    case TFieldType::Variant: return new TVariantField(owner);
    case TFieldType::Object: return new TObjectField(owner);
    case TFieldType::Aggregate: return new TAggregateField(owner);
    case TFieldType::DataSet: return new TDataSetField(owner);
    case TFieldType::Unknown: break;
  }
  // Reached for Unknown and for values without a case, so callers never get a null pointer.
  throw core::EDatabaseError(std::string("No field class for type ") + FieldTypeName(type));
}

}  // namespace db
