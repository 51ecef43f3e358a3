// The field handlers of the root data module: dates, periods, times, durations, percentages,
// texts in the interface code page and codes, the code checks against server tables, and
// the audit fields every table carries.
#include <array>

#include "common/CommonUtils.h"
#include "controls/ControlUtils.h"
#include "data/RadicalCD.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/core/Strings.h"
#include "platform/db/DataSet.h"
#include "platform/vcl/DBClientDataSet.h"

using core::Variant;

namespace {

// The validators act only in these two states, so a value set in any other state is not checked. A
// field without a dataset counts as not editing.
bool IsEditing(const db::TField* field) {
  const db::TDataSet* dataSet = field->DataSet();
  return dataSet && (dataSet->State() == db::TDataSetState::Edit ||
                     dataSet->State() == db::TDataSetState::Insert);
}

bool IsStringField(const db::TField* field) {
  return dynamic_cast<const db::TStringField*>(field) != nullptr;
}

bool IsDateTimeField(const db::TField* field) {
  return dynamic_cast<const db::TDateTimeField*>(field) != nullptr;
}

// The parts of a typed text between the separators, each trimmed.
std::string Part(std::string_view text, std::string_view separator, int n) {
  // With an empty separator the text cannot be split, so part 1 is the whole text and every other
  // part is empty.
  return core::Trim(separator.empty() ? std::string(n == 1 ? text : std::string_view())
                                      : GetToken(text, separator, n));
}

// The callers pass 0 as fallback. That lies below the smallest valid month and day, so unreadable
// text fails those range checks.
int IntOr(std::string_view text, int fallback) {
  return core::StrToIntDef(core::Trim(text), fallback);
}

// A text compared with "0" the way the stored periods are tested: greater as text.
bool AboveZeroText(const std::string& text) { return text > "0"; }

// Characters from..from+count-1 (from 1) of a stored text.
std::string Chars(std::string_view text, int from, int count) {
  return core::Copy(text, from, count);
}

// A query code one higher, in as many digits ("61" gives "62").
std::string NextKind(const std::string& kind) {
  // The width follows the given code, so "01" becomes "02" with its leading zero. A code that is
  // not a number counts as 0.
  return ZeroPad(static_cast<int>(kind.size()), core::StrToIntDef(kind, 0) + 1);
}

// The order matters: SetAuditLabels pairs this list with kAuditLabels by index, so an entry added
// or moved here must be added or moved there too.
const std::array<const char*, 7> kAuditFields = {
    "COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER", "MODI_DATE", "FLAG"};
const std::array<const char*, 7> kAuditLabels = {"公司编号", "录入者",   "组编号", "录入日期",
                                                 "更改者",   "更改日期", "标识"};

}  // namespace

TFormServices& TdmRadical::Form() const { return FormServicesOf(this); }

// The message comes first because the abort itself shows nothing. Without brokers the message is
// dropped but the abort is still raised, so the value is refused either way.
void TdmRadical::RejectField(const std::string& code) {
  if (Brokers) Brokers->ShowMsg("E", code);
  throw core::EAbort();
}

// Data modules bind by these strings, so renaming a method must not change its string. The
// code-entry setters such as CostFieldSetText are not published.
void TdmRadical::PublishFormatHandlers() {
  PublishHandler("DateFieldGetText", this, &TdmRadical::DateFieldGetText);
  PublishHandler("DateFieldSetText", this, &TdmRadical::DateFieldSetText);
  PublishHandler("DateFieldValidate", this, &TdmRadical::DateFieldValidate);
  PublishHandler("MDFieldGetText", this, &TdmRadical::MDFieldGetText);
  PublishHandler("MDFieldSetText", this, &TdmRadical::MDFieldSetText);
  PublishHandler("MDFieldValidate", this, &TdmRadical::MDFieldValidate);
  PublishHandler("YMFieldGetText", this, &TdmRadical::YMFieldGetText);
  PublishHandler("YMFieldSetText", this, &TdmRadical::YMFieldSetText);
  PublishHandler("YMFieldValidate", this, &TdmRadical::YMFieldValidate);
  PublishHandler("YearFieldGetText", this, &TdmRadical::YearFieldGetText);
  PublishHandler("YearFieldSetText", this, &TdmRadical::YearFieldSetText);
  PublishHandler("DayFieldSetText", this, &TdmRadical::DayFieldSetText);
  PublishHandler("DayFieldValidate", this, &TdmRadical::DayFieldValidate);
  PublishHandler("MonthFieldSetText", this, &TdmRadical::MonthFieldSetText);
  PublishHandler("MonthFieldValidate", this, &TdmRadical::MonthFieldValidate);
  PublishHandler("TimeFieldGetText", this, &TdmRadical::TimeFieldGetText);
  PublishHandler("TimeFieldSetText", this, &TdmRadical::TimeFieldSetText);
  PublishHandler("TimeFieldValidate", this, &TdmRadical::TimeFieldValidate);
  PublishHandler("SecondFldGetText", this, &TdmRadical::SecondFldGetText);
  PublishHandler("SecondFldSetText", this, &TdmRadical::SecondFldSetText);
  PublishHandler("PercentFieldGetText", this, &TdmRadical::PercentFieldGetText);
  PublishHandler("PercentFieldSetText", this, &TdmRadical::PercentFieldSetText);
  PublishHandler("DOGetText", this, &TdmRadical::DOGetText);
  PublishHandler("DOSetText", this, &TdmRadical::DOSetText);
}

// ---- Edit masks ----------------------------------------------------------------------------

namespace {

// Type 4 takes the era year in two digits and type 5 in three, the width to which the get-text
// handlers pad type 5. Any other type, 0 included, has no year part.
std::string YearMask(int dateType) {
  switch (dateType) {
    case 1:
    case 2:
    case 3: return "9999";
    case 4: return "99";
    case 5: return "999";
    default: return "";
  }
}

// In both types the year comes last. They differ in whether month or day leads, which the masks
// need not know, since both take two digits.
bool DayFirstOrMonthFirst(int dateType) { return dateType == 2 || dateType == 3; }

}  // namespace

// With separator "/" type 1 gives "9999/99/99;1; " and type 3 "99/99/9999;1; ". The 1 keeps the
// separators in the edited text, and the set-text handlers rely on them to split it; the last part
// is the blank shown for an untyped digit.
std::string TdmRadical::DateFieldEditMask() const {
  const std::string& s = DateSeparator;
  if (DayFirstOrMonthFirst(DateType)) return "99" + s + "99" + s + YearMask(DateType) + ";1; ";
  return YearMask(DateType) + s + "99" + s + "99;1; ";
}

std::string TdmRadical::MDFieldEditMask() const { return "99" + DateSeparator + "99;1; "; }

std::string TdmRadical::YMFieldEditMask() const {
  if (DayFirstOrMonthFirst(DateType)) return "99" + DateSeparator + YearMask(DateType) + ";1; ";
  return YearMask(DateType) + DateSeparator + "99;1; ";
}

std::string TdmRadical::YearFieldEditMask() const { return YearMask(DateType) + ";1; "; }
std::string TdmRadical::DayFieldEditMask() const { return "99;1; "; }
std::string TdmRadical::MonthFieldEditMask() const { return "99;1; "; }
std::string TdmRadical::TimeFieldEditMask() const { return "99:99;1; "; }
std::string TdmRadical::SecondFieldEditMask() const { return "9999:99:99;1; "; }
std::string TdmRadical::PercentFieldEditMask() const { return "###.##%;1; "; }
std::string TdmRadical::NumberFieldDisplayFormat() const { return "#,##0.#######"; }
std::string TdmRadical::NumberFieldEditFormat() const { return "##0.#######"; }

// ---- Dates ---------------------------------------------------------------------------------

void TdmRadical::DateFieldGetText(db::TField* sender, std::string& text, bool) {
  text.clear();
  if (sender->IsNull()) return;
  // A string field is parsed from YYYYMMDD and a date field is read directly, so both reach the
  // same formatter.
  core::TDateTime date =
      IsDateTimeField(sender) ? sender->AsDateTime() : DateFromYMD(sender->AsString());
  text = FormatDateByType(static_cast<TDateType>(DateType), DateSeparator, date);
}

void TdmRadical::DateFieldSetText(db::TField* sender, const std::string& text) {
  // Type 0 reads dates like type 1.
  TDateType type = DateType >= 1 && DateType <= 5 ? static_cast<TDateType>(DateType) : dt_YYYYMMDD;
  if (IsDateTimeField(sender)) {
    core::TDateTime date = ParseDateByType(text, type, DateSeparator);
    // A parsed value of 0 clears the field, so the day numbered 0 cannot be stored through this
    // handler.
    if (date.value == 0)
      sender->Clear();
    else
      sender->SetAsDateTime(date);
    return;
  }
  if (core::Trim(text).empty()) {
    sender->SetAsString("");
    return;
  }
  // A result of "0" is stored as an empty string. Whether the stored text is a real date is left
  // to DateFieldValidate.
  std::string stored = NormalizeDateText(text, type, DateSeparator);
  sender->SetAsString(stored == "0" ? "" : stored);
}

void TdmRadical::DateFieldValidate(db::TField* sender) {
  // Date and date-time fields pass unchecked, as they hold no YYYYMMDD text. An empty string is
  // handed to IsValidYMD as well, so that function decides whether a blank date passes.
  if (!IsEditing(sender) || !IsStringField(sender)) return;
  if (!IsValidYMD(sender->AsString())) RejectField("000005");
}

// ---- Month-day -----------------------------------------------------------------------------

void TdmRadical::MDFieldGetText(db::TField* sender, std::string& text, bool) {
  text.clear();
  std::string stored = sender->AsString();
  if (sender->IsNull() || core::Trim(stored).empty()) return;
  std::string month = Chars(stored, 1, 2), day = Chars(stored, 3, 2);
  // Only type 3 puts the day first: with "/" as separator, stored 1225 shows as 25/12 there and as
  // 12/25 in the other types.
  text = DateType == 3 ? day + DateSeparator + month : month + DateSeparator + day;
}

void TdmRadical::MDFieldSetText(db::TField* sender, const std::string& text) {
  // An untouched mask arrives as blanks around the separator. Without this test both parts would
  // read as 0 and "0000" would be stored in place of an empty text.
  if (text == "  " + DateSeparator + "  " || core::Trim(text).empty()) {
    sender->SetAsString("");
    return;
  }
  int first = IntOr(Part(text, DateSeparator, 1), 0);
  int second = IntOr(Part(text, DateSeparator, 2), 0);
  // In type 3 the text "25/12" has 25 as its first part and 12 as its second, and is stored as
  // "1225". Ranges are left to MDFieldValidate.
  int month = DateType == 3 ? second : first;
  int day = DateType == 3 ? first : second;
  sender->SetAsString(ZeroPad(2, month) + ZeroPad(2, day));
}

void TdmRadical::MDFieldValidate(db::TField* sender) {
  if (!IsEditing(sender)) return;
  std::string stored = sender->AsString();
  if (stored.empty()) return;
  // Checked in the current year, so 29 February passes only in leap years.
  std::string year = core::FormatDateTime("yyyy", core::Date());
  // A shorter or longer text cannot form YYYYMMDD with the year in front, so the length is tested
  // first. "1331" has the right length but is refused for its month 13.
  if (stored.size() != 4 || !IsValidYMD(year + stored)) RejectField("000005");
}

// ---- Year-month ----------------------------------------------------------------------------

void TdmRadical::YMFieldGetText(db::TField* sender, std::string& text, bool) {
  text.clear();
  std::string stored = core::Trim(sender->AsString());
  std::string year = Chars(stored, 1, 4), month = Chars(stored, 5, 2);
  // The comparison is on text: it stops an empty part and a lone "0", but "00" is greater than "0"
  // and passes. Month 00 is turned down in YMFieldValidate.
  if (!AboveZeroText(year) || !AboveZeroText(month)) return;
  int32_t y = 0;
  if (!core::TryStrToInt(year, y)) return;
  const std::string& s = DateSeparator;
  // Stored 200905 shows as 2009/05 in type 1, 05/2009 in types 2 and 3, 98/05 in type 4 and 098/05
  // in type 5, since 2009 - 1911 = 98. Other types leave the text empty.
  switch (DateType) {
    case 1: text = ZeroPad(4, y) + s + month; break;
    case 2:
    case 3: text = month + s + ZeroPad(4, y); break;
    case 4: text = std::to_string(y - 1911) + s + month; break;
    case 5: text = ZeroPad(3, y - 1911) + s + month; break;
    default: break;
  }
}

void TdmRadical::YMFieldSetText(db::TField* sender, const std::string& text) {
  std::string first = Part(text, DateSeparator, 1), second = Part(text, DateSeparator, 2);
  std::string stored;
  int32_t a = 0, b = 0;
  // When one of these conditions fails, stored stays empty and the field is emptied; it does not
  // keep its old value.
  if (!core::Trim(text).empty() && AboveZeroText(first) && AboveZeroText(second) &&
      core::TryStrToInt(first, a) && core::TryStrToInt(second, b)) {
    int year = a, month = b;
    // Type 3 text "05/2024" is swapped into year 2024 and month 5. Type 5 text "113/05" gives 113
    // + 1911 = 2024. Both are stored as "202405".
    if (DateType == 2 || DateType == 3) std::swap(year, month);
    if (DateType == 4 || DateType == 5) year += 1911;
    stored = ZeroPad(4, year) + ZeroPad(2, month);
  }
  sender->SetAsString(stored);
}

void TdmRadical::YMFieldValidate(db::TField* sender) {
  if (!IsEditing(sender)) return;
  std::string stored = sender->AsString();
  if (stored.empty()) return;
  // The year is not examined. "202413" fails on its month, and "2024" on its length as well as on
  // the missing month, which reads as 0.
  int month = IntOr(Chars(stored, 5, 2), 0);
  if (stored.size() < 6 || month < 1 || month > 12) RejectField("100002");
}

// ---- Year, day, month ----------------------------------------------------------------------

void TdmRadical::YearFieldGetText(db::TField* sender, std::string& text, bool) {
  text.clear();
  // Only the first four characters are read, so a field holding a longer period or date text shows
  // its year.
  std::string year = Chars(core::Trim(sender->AsString()), 1, 4);
  int32_t y = 0;
  if (!AboveZeroText(year) || !core::TryStrToInt(year, y)) return;
  switch (DateType) {
    case 1:
    case 2:
    case 3: text = ZeroPad(4, y); break;
    case 4: text = std::to_string(y - 1911); break;
    case 5: text = ZeroPad(3, y - 1911); break;
    default: break;
  }
}

void TdmRadical::YearFieldSetText(db::TField* sender, const std::string& text) {
  // This undoes YearFieldGetText: in types 4 and 5 a typed 98 is stored as 98 + 1911 = 2009. Both
  // methods must keep the same offset, or a year would shift each time it is edited.
  int typed = IntOr(text, 0);
  switch (DateType) {
    case 1:
    case 2:
    case 3: sender->SetAsString(ZeroPad(4, typed)); break;
    case 4:
    case 5: sender->SetAsString(ZeroPad(4, typed + 1911)); break;
    default: sender->SetAsString(""); break;
  }
}

void TdmRadical::DayFieldSetText(db::TField* sender, const std::string& text) {
  std::string typed = core::Trim(text);
  // StrToInt gets no fallback value here, unlike the IntOr of the other handlers. A typed 5 is
  // stored as "05".
  sender->SetAsString(typed.empty() ? "" : ZeroPad(2, core::StrToInt(typed)));
}

void TdmRadical::DayFieldValidate(db::TField* sender) {
  if (!IsEditing(sender) || sender->AsString().empty()) return;
  // The field holds no month, so 31 is accepted whatever month the record is about.
  int day = IntOr(sender->AsString(), 0);
  if (day < 1 || day > 31) RejectField("000005");
}

void TdmRadical::MonthFieldSetText(db::TField* sender, const std::string& text) {
  // Day and month share the two-digit stored form; only their validators differ.
  DayFieldSetText(sender, text);
}

void TdmRadical::MonthFieldValidate(db::TField* sender) {
  if (!IsEditing(sender) || sender->AsString().empty()) return;
  int month = IntOr(sender->AsString(), 0);
  if (month < 1 || month > 12) RejectField("100002");
}

// ---- Time and duration ---------------------------------------------------------------------

void TdmRadical::TimeFieldGetText(db::TField* sender, std::string& text, bool) {
  text.clear();
  std::string stored = sender->AsString();
  if (sender->IsNull() || stored.empty()) return;
  // substr throws when its start lies past the end, so std::min limits it: a stored text of one
  // character gives an empty minute part. "0830" shows as 08:30.
  text = Chars(stored, 1, 2) + ":" + stored.substr(std::min<size_t>(2, stored.size()));
}

void TdmRadical::TimeFieldSetText(db::TField* sender, const std::string& text) {
  // The blank mask has to be caught here. It would otherwise be stored as "0000", which
  // TimeFieldValidate accepts as midnight.
  if (text == "  :  " || core::Trim(text).empty()) {
    sender->SetAsString("");
    return;
  }
  int hours = IntOr(Part(text, ":", 1), 0), minutes = IntOr(Part(text, ":", 2), 0);
  // "8:5" is stored as "0805". Hours or minutes out of range are left for TimeFieldValidate to
  // refuse.
  sender->SetAsString(ZeroPad(2, hours) + ZeroPad(2, minutes));
}

void TdmRadical::TimeFieldValidate(db::TField* sender) {
  if (!IsEditing(sender)) return;
  std::string stored = sender->AsString();
  if (stored.empty()) return;
  int32_t hours = -1, minutes = -1;
  // The length is tested first so that both cuts hold two characters. Hours end at 23, so "2400"
  // is refused.
  bool valid = stored.size() == 4 && core::TryStrToInt(Chars(stored, 1, 2), hours) &&
               core::TryStrToInt(Chars(stored, 3, 2), minutes) && hours >= 0 && hours <= 23 &&
               minutes >= 0 && minutes <= 59;
  if (!valid) RejectField("100187");
}

void TdmRadical::SecondFldGetText(db::TField* sender, std::string& text, bool) {
  text = sender->IsNull() ? "" : SecondsToDuration(sender->AsLargeInt());
}

void TdmRadical::SecondFldSetText(db::TField* sender, const std::string& text) {
  if (text == "0") {
    sender->SetAsInteger(0);
    return;
  }
  // Missing parts count as 0 from the right, so "1:30" means one hour and thirty minutes, not
  // minutes and seconds. Blank text reads as a zero duration, not as null.
  int hours = IntOr(Part(text, ":", 1), 0), minutes = IntOr(Part(text, ":", 2), 0);
  int seconds = IntOr(Part(text, ":", 3), 0);
  std::string duration = ZeroPad(4, hours) + ":" + ZeroPad(2, minutes) + ":" + ZeroPad(2, seconds);
  int32_t mm = -1, ss = -1;
  // The padded form has 10 characters, with the minutes at position 6 and the seconds at position
  // 9. Any other length means that a part did not fit its place.
  bool valid = duration.size() == 10 && core::TryStrToInt(Chars(duration, 6, 2), mm) &&
               core::TryStrToInt(Chars(duration, 9, 2), ss) && mm >= 0 && mm <= 59 && ss >= 0 &&
               ss <= 59;
  // The range is checked here and not in a validator, because the field stores plain seconds: once
  // converted, 75 seconds could no longer be told from 1:15.
  if (!valid) RejectField("100187");
  // Adding a zero duration serves as the conversion to seconds, taken from the first element of
  // the result: "0001:30:05" is 3600 + 1800 + 5 = 5405.
  sender->SetAsLargeInt(AddDuration(duration, "0000:00:00", 1)[0].AsInt64());
}

// ---- Percent -------------------------------------------------------------------------------

void TdmRadical::PercentFieldGetText(db::TField* sender, std::string& text, bool) {
  // A stored 0.125 shows as 12.50%.
  text = sender->IsNull() ? "" : core::Format("%3.2f%%", {sender->AsFloat() * 100});
}

void TdmRadical::PercentFieldSetText(db::TField* sender, const std::string& text) {
  size_t dot = text.find('.');
  // The percent sign is searched from the dot on, so percent - dot - 1 below cannot underflow. For
  // "12.5%" dot is 2 and percent is 4, which gives whole "12", fraction "5" and the stored value
  // 0.125.
  size_t percent = text.find('%', dot == std::string::npos ? 0 : dot);
  // npos is the largest size_t, so the minimum picks whichever mark exists, and the whole text
  // when there is neither.
  std::string whole = core::Trim(text.substr(0, std::min(dot, percent)));
  std::string fraction;
  if (dot != std::string::npos)
    fraction = core::Trim(
        text.substr(dot + 1, percent == std::string::npos ? std::string::npos : percent - dot - 1));
  // A missing whole part becomes 0, so ".5%" reads as "0.5" and stores 0.005. An empty text stores
  // 0, not null, and so does text that is no number.
  std::string number = (whole.empty() ? "0" : whole) + (fraction.empty() ? "" : "." + fraction);
  double value = 0;
  if (!core::TryStrToFloat(number, value)) value = 0;
  sender->SetAsFloat(value / 100);
}

// ---- Texts in the interface code page ------------------------------------------------------

void TdmRadical::DOGetText(db::TField* sender, std::string& text, bool) {
  text = core::VarToStr(Form().TextToDisplay(sender->AsString()));
}

void TdmRadical::DOSetText(db::TField* sender, const std::string& text) {
  sender->SetAsString(core::VarToStr(Form().TextFromDisplay(text)));
}

void TdmRadical::TranslateDataSetTexts() {
  TFormServices& form = Form();
  for (core::TComponent* component : ComponentList()) {
    auto* dataSet = dynamic_cast<vcl::TwwClientDataSet*>(component);
    if (!dataSet) continue;
    // Each way out must balance this call. The catch block enables the controls again before
    // passing the exception on, else the bound controls would stop following the dataset.
    dataSet->DisableControls();
    try {
      for (db::TField* field : dataSet->FieldList()) {
        // The label is converted in place, so a second run over the same dataset would convert
        // text that is already converted.
        field->SetDisplayLabel(core::VarToStr(form.TextToDisplay(field->DisplayLabel())));
        if (!IsStringField(field)) continue;
        // A handler already bound is kept, so a field with DateFieldGetText keeps its date format.
        // The lambda holds this, so the module must live as long as the field may call it.
        if (!field->OnGetText)
          field->OnGetText = db::TFieldGetTextEvent::Handler(
              [this](db::TField* f, std::string& t, bool d) { DOGetText(f, t, d); });
        if (!field->OnSetText)
          field->OnSetText = db::TFieldSetTextEvent::Handler(
              [this](db::TField* f, const std::string& t) { DOSetText(f, t); });
      }
    } catch (...) {
      dataSet->EnableControls();
      throw;
    }
    dataSet->EnableControls();
  }
}

// ---- Code entry with lookup ----------------------------------------------------------------

namespace {

// The lookup keys: the given array when it has elements, else (missing, empty or a text)
// [text]; every element in the stored code page.
Variant LookupKeys(const TFormServices& form, const Variant& params, const std::string& text) {
  Variant keys = params.IsArray() && params.ElementCount() > 0 ? params : core::VarArrayOf({text});
  for (int i = keys.LowBound(); i <= keys.HighBound(); ++i) keys[i] = form.TextFromDisplay(keys[i]);
  return keys;
}

// The first column of the first chosen row, when the lookup returned rows.
bool FirstColumn(const Variant& rows, std::string& value) {
  // Rows may be plain values or arrays of columns: ["A01"] and [["A01", "Bolt"]] both give "A01".
  // When there is nothing to take, value is left untouched.
  if (!rows.IsArray() || rows.ElementCount() == 0) return false;
  const Variant& row = rows[rows.LowBound()];
  if (!row.IsArray()) {
    value = core::VarToStr(row);
    return true;
  }
  if (row.ElementCount() == 0) return false;
  value = core::VarToStr(row[row.LowBound()]);
  return true;
}

// How a code field takes its text: stored as typed, or found in the lookup window with the
// query code given.
struct TCodeEntry {
  // kind matters only when this is true; entry as typed leaves it empty.
  bool lookup = false;
  std::string kind;
};

// For kind "61", setting "1" stores the text as typed, "2" looks it up with "62", and any other
// setting, an empty one included, looks it up with "61".
TCodeEntry EntryFor(const std::string& setting, const std::string& kind) {
  if (setting == "1") return {false, ""};
  if (setting == "2") return {true, NextKind(kind)};
  return {true, kind};
}

// Stores the typed code, or the code the lookup window gives for it.
void EnterCode(TdmRadical& dm, db::TField* sender, const std::string& text, const TCodeEntry& entry,
               const std::string& table, const Variant& params) {
  TFormServices& form = dm.Form();
  std::string stored = core::VarToStr(form.TextFromDisplay(text));
  if (!entry.lookup) {
    sender->SetAsString(stored);
    return;
  }
  Variant rows;
  // LookupKeys gets the text as typed because it converts the keys itself; passing stored would
  // convert it twice.
  if (dm.Brokers)
    dm.Brokers->F2GetData(table, entry.kind, LookupKeys(form, params, text), "", false, true,
                          Variant(), form.FormWindowHandle(), rows);
  std::string chosen;
  // When no row comes back, or there are no brokers to ask, the typed code is stored and the field
  // is not cleared.
  sender->SetAsString(FirstColumn(rows, chosen) ? chosen : stored);
  sender->FocusControl();
}

// Without brokers the setting is empty, which EntryFor takes as a lookup and BarCodeFieldSetText
// as no entry at all.
std::string SysValueOf(const TBrokers* brokers, const std::string& name) {
  return brokers ? brokers->SysValue(name) : "";
}

}  // namespace

void TdmRadical::CostFieldSetText(db::TField* sender, const std::string& text,
                                  const std::string& table, const std::string& kind,
                                  const Variant& params) {
  // Clearing the code must not open the lookup window, so empty text is stored at once.
  if (text.empty()) {
    sender->SetAsString(core::VarToStr(Form().TextFromDisplay(text)));
    return;
  }
  // The default query code "66" passes through EntryFor like a given one, so it becomes "67" when
  // SYS056 is "2".
  EnterCode(*this, sender, text,
            EntryFor(SysValueOf(Brokers, "SYS056"), kind.empty() ? "66" : kind),
            table.empty() ? "ACTMA" : table, params);
}

void TdmRadical::CustomerFieldSetText(db::TField* sender, const std::string& text) {
  if (text.empty()) {
    sender->SetAsString(core::VarToStr(Form().TextFromDisplay(text)));
    return;
  }
  // Unassigned params make LookupKeys search by the typed text alone. The query code is "61", or
  // "62" when SYS054 is "2".
  EnterCode(*this, sender, text, EntryFor(SysValueOf(Brokers, "SYS054"), "61"), "COPMA", Variant());
}

void TdmRadical::ProviderFieldSetText(db::TField* sender, const std::string& text,
                                      const std::string& kind) {
  if (text.empty()) {
    sender->SetAsString(core::VarToStr(Form().TextFromDisplay(text)));
    return;
  }
  // An empty kind is not replaced by a default here, unlike in the cost and bar code handlers, so
  // the caller has to supply it.
  EnterCode(*this, sender, text, EntryFor(SysValueOf(Brokers, "SYS055"), kind), "PURMA", Variant());
}

void TdmRadical::BarCodeFieldSetText(db::TField* sender, const std::string& text,
                                     const std::string& table, const std::string& kind,
                                     const Variant& params) {
  if (text.empty()) {
    sender->SetAsString("");
    return;
  }
  TFormServices& form = Form();
  // Kind "2" is looked up in INVMH first. A row found there ends the method; otherwise control
  // falls through to the general setting below, which may open a second lookup.
  if (BarCodeKindField && BarCodeKindField->Text() == "2" && Brokers) {
    Variant rows;
    Brokers->F2GetData("INVMH", "01", core::VarArrayOf({form.TextFromDisplay(text)}), "", false,
                       true, Variant(), form.FormWindowHandle(), rows);
    std::string chosen;
    if (FirstColumn(rows, chosen)) {
      sender->SetAsString(chosen);
      sender->FocusControl();
      return;
    }
  }
  std::string setting = SysValueOf(Brokers, "SYS053");
  // Only "1" to "3" enter a bar code; any other setting leaves the field as it was.
  if (setting != "1" && setting != "2" && setting != "3") return;
  // Setting "3" reaches the last case of EntryFor, a lookup with the query code unchanged.
  EnterCode(*this, sender, text, EntryFor(setting, kind.empty() ? "63" : kind),
            table.empty() ? "INVMB" : table, params);
}

// ---- Code checks ---------------------------------------------------------------------------

bool TdmRadical::CheckCode(db::TField* field, const std::string& table, const std::string& severity,
                           Variant& result, const Variant& params, const std::string& kind) {
  std::string code = field->AsString();
  // An empty code counts as valid and leaves result untouched, so a return of true does not
  // promise a row.
  if (code.empty()) return true;
  Variant keys;
  // CheckValue gets an array in each case: with code A01, blank params give ["A01"] and a single
  // value 5 gives [5]. An array from the caller is passed unchanged, so it must already hold the
  // code if the query needs it.
  if (params.IsEmpty() || params.IsNull() ||
      (!params.IsArray() && core::Trim(core::VarToStr(params)).empty()))
    keys = core::VarArrayOf({code});
  else if (!params.IsArray())
    keys = core::VarArrayOf({params});
  else
    keys = params;
  // Missing brokers count as a code not found, so severity "E" raises the abort even when no
  // message can be shown.
  if (Brokers && Brokers->CheckValue(table, kind, keys, result)) return true;
  if (severity == "E") {
    if (Brokers) Brokers->ShowMsg("E", "000001", false, 936, {field->DisplayLabel()});
    throw core::EAbort();
  }
  if (severity == "W" && Brokers)
    Brokers->ShowMsg("W", "000004", true, 936, {field->DisplayLabel()});
  return false;
}

bool TdmRadical::CheckCodeAndFill(db::TField* field, const std::string& table,
                                  const std::string& severity, const Variant& params,
                                  const std::string& fillFields, const std::string& kind) {
  Variant row;
  bool found = CheckCode(field, table, severity, row, params, kind);
  // Outside editing and inserting the result of the check is returned and no field is written.
  if (!found || !IsEditing(field)) return found;
  db::TDataSet* dataSet = field->DataSet();
  std::vector<std::string> names = core::SplitString(fillFields, ',');
  // This case must come before the column count: CheckCode gives no row for an empty code, and the
  // length test would raise. Clearing the fields keeps them from describing the previous code.
  if (field->AsString().empty()) {
    for (const std::string& name : names)
      if (db::TField* target = dataSet->FindField(core::Trim(name)))
        SetFieldValue(target, "", false);
    return found;
  }
  int columns = row.IsArray() ? row.ElementCount() : 0;
  // Nothing is filled from a row that cannot fill the whole list.
  if (static_cast<int>(names.size()) > columns)
    throw core::EVariantBadIndexError("Variant array index out of bounds");
  // Empty names hold the place of a column. With "MA002,,MA003" and three columns, the second is
  // skipped and the third goes to MA003; with two columns the test above raises.
  for (size_t i = 0; i < names.size(); ++i) {
    std::string name = core::Trim(names[i]);
    db::TField* target = name.empty() ? nullptr : dataSet->FindField(name);
    if (target)
      SetFieldValue(target, core::VarToStr(row[row.LowBound() + static_cast<int>(i)]), false);
  }
  return found;
}

bool TdmRadical::CheckFieldAndFill(db::TField* field, const std::string& table,
                                   const std::string& severity, const std::string& fillFields,
                                   const std::string& kind) {
  // Unassigned params make the field's own text the only key.
  return CheckCodeAndFill(field, table, severity, Variant(), fillFields, kind);
}

bool TdmRadical::CheckCodeQuiet(db::TField* field, const std::string& table, Variant& result,
                                const Variant& params, const std::string& kind) {
  // Severity "N" matches neither "E" nor "W", so a missing code brings no message and no abort.
  return CheckCode(field, table, "N", result, params, kind);
}

bool TdmRadical::CheckCodeRow(db::TField* field, const std::string& table, Variant& result,
                              const Variant& params, const std::string& kind) {
  Variant row;
  bool found = CheckCodeQuiet(field, table, row, params, kind);
  // An empty code returns true with result [0], so callers should test result[0] before reading
  // columns. A row of A01, Bolt and kg gives [3, "A01", "Bolt", "kg"], whatever bound the row
  // itself starts at.
  int columns = found && row.IsArray() ? row.ElementCount() : 0;
  result = core::VarArrayCreate({0, columns});
  result[0] = int32_t(columns);
  for (int i = 0; i < columns; ++i) result[i + 1] = row[row.LowBound() + i];
  return found;
}

// ---- Audit fields --------------------------------------------------------------------------

bool TdmRadical::IsAuditField(const std::string& name) {
  // The comparison ignores case, so "flag" counts as FLAG.
  for (const char* audit : kAuditFields)
    if (core::SameText(name, audit)) return true;
  return false;
}

void TdmRadical::SetAuditFieldsState(db::TDataSet* dataSet, bool flag) {
  for (const char* audit : kAuditFields)
    if (db::TField* field = dataSet->FindField(audit)) {
      // One flag drives both properties: audit fields that are shown are read-only, and hidden
      // ones are writable.
      field->SetVisible(flag);
      field->SetReadOnly(flag);
    }
}

void TdmRadical::SetAuditLabels(db::TDataSet* dataSet, const std::string& language) {
  if (language != "CHT") return;
  for (size_t i = 0; i < kAuditFields.size(); ++i)
    if (db::TField* field = dataSet->FindField(kAuditFields[i]))
      field->SetDisplayLabel(kAuditLabels[i]);
  // This replaces a get-text handler the date fields already had, whereas TranslateDataSetTexts
  // keeps a bound one. The handler holds this, so the module must outlive its use.
  for (const char* date : {"CREATE_DATE", "MODI_DATE"})
    if (db::TField* field = dataSet->FindField(date))
      field->OnGetText = db::TFieldGetTextEvent::Handler(
          [this](db::TField* f, std::string& t, bool d) { DateFieldGetText(f, t, d); });
}

void TdmRadical::FillNullFields(db::TDataSet* dataSet) {
  for (db::TField* field : dataSet->FieldList()) {
    if (!field->IsNull()) continue;
    db::TFieldType type = field->DataType();
    bool text = IsStringField(field);
    bool number = type == db::TFieldType::Smallint || type == db::TFieldType::Integer ||
                  type == db::TFieldType::Float;
    // Types outside these two groups, such as dates, stay null.
    if (!text && !number) continue;
    // The validate handler is taken off during the fill, because a check on the default value
    // could show a message and abort. It is put back on both ways out, the exception included.
    db::TFieldNotifyEvent validate = field->OnValidate;
    field->OnValidate.Clear();
    try {
      // Past read-only: names and dates filled from lookups start empty as well.
      SetFieldValue(field, text ? "" : "0", !text);
    } catch (...) {
      field->OnValidate = validate;
      throw;
    }
    field->OnValidate = validate;
  }
}

void TdmRadical::StampAuditFields(db::TDataSet* dataSet) {
  auto write = [dataSet](const char* name, const std::string& value) {
    // Tables that lack one of the audit fields are served too, as a missing field is skipped.
    if (db::TField* field = dataSet->FindField(name)) SetFieldValue(field, value, false);
  };
  db::TField* flagField = dataSet->FindField("FLAG");
  int32_t flag = 0;
  // A missing or unreadable FLAG counts as 0, so the record is treated as not stamped yet.
  if (!flagField || !core::TryStrToInt(core::Trim(flagField->AsString()), flag)) flag = 0;
  if (flag < 0) return;  // stamped already since the last save
  const std::string empty;
  const std::string& user = Brokers ? Brokers->UserID : empty;
  if (dataSet->State() == db::TDataSetState::Insert) {
    write("COMPANY", Brokers ? Brokers->CompanyID : "");
    write("CREATOR", user);
    // Today is written as it stands, so LoadToday has to run before the first record is stamped;
    // otherwise the date is empty.
    write("CREATE_DATE", Today);
    write("USR_GROUP", Brokers ? Brokers->UserGroup : "");
    write("FLAG", "-1");
  } else if (dataSet->State() == db::TDataSetState::Edit) {
    write("MODIFIER", user);
    write("MODI_DATE", Today);
    // The minus sign marks the record as stamped: FLAG 4 becomes -(5 % 1000) = -5, and the test
    // above then stops a second count before the save.
    write("FLAG", std::to_string(-((flag + 1) % 1000)));
  }
}

// This stands in for an abstract method while TdmRadical itself can still be created. A module on
// which it is called must override it, or the call raises.
bool TdmRadical::IsLocalServer() { throw core::Exception("Abstract Error"); }
