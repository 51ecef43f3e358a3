/*
 * Converts between the XML text of a datapacket and a DataStore, pending changes included. For
 * reading, the encoding is settled first, then XmlReader's element callbacks drive PacketReader,
 * whose stack of frames collects the columns, builds the store with a LevelReader per nested
 * level, adds the rows with the changes their RowState describes and at the end orders the changes
 * by CHANGE_LOG. PacketWriter goes the other way and hands the fields, the change positions and
 * the rows to XmlWriter. Both directions share the type table and the way row elements are
 * numbered, so a change on one side needs its match on the other.
 */
#include "platform/db/DataPacketXml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/db/Xml.h"
#include "platform/midas/AppServer.h"
#include "platform/midas/DataPacket.h"
#include "platform/text/CodePage.h"

namespace db::detail {

namespace {

[[noreturn]] void Invalid(const std::string& what, int line) {
  throw core::EDatabaseError("Invalid datapacket: " + what + " (line " + std::to_string(line) +
                             ")");
}

bool IsTrue(std::string_view value) { return core::SameText(value, "true") || value == "1"; }

// Folds a to z alone; bytes of other letters keep their case. LevelReader uses the result as its
// lookup key, so storing and searching must both go through this function to meet.
std::string Upper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return upper;
}

// ---- Field types ----

struct XmlType {
  const char* token;
  const char* subtype;  // null: any
  TFieldType type;
};

// Read in this order: the first entry whose token (and subtype, when given) matches. A type
// is written with its first entry.
constexpr XmlType kXmlTypes[] = {
    {"string.uni", nullptr, TFieldType::WideString},
    {"string", "FixedChar", TFieldType::FixedChar},
    {"string", "WideText", TFieldType::WideString},
    {"string", nullptr, TFieldType::String},
    {"wstring", nullptr, TFieldType::WideString},
    {"i2", nullptr, TFieldType::Smallint},
    {"i1", nullptr, TFieldType::Smallint},
    {"ui1", nullptr, TFieldType::Smallint},
    {"ui2", nullptr, TFieldType::Word},
    {"i4", nullptr, TFieldType::Integer},
    {"i8", nullptr, TFieldType::Largeint},
    {"ui4", nullptr, TFieldType::Largeint},
    {"r8", "Money", TFieldType::Currency},
    {"r8", nullptr, TFieldType::Float},
    {"r4", nullptr, TFieldType::Float},
    {"fixed", nullptr, TFieldType::BCD},
    {"boolean", nullptr, TFieldType::Boolean},
    {"date", nullptr, TFieldType::Date},
    {"datetime", nullptr, TFieldType::DateTime},
    {"time", nullptr, TFieldType::DateTime},
    {"bin.hex", "Text", TFieldType::Memo},
    {"bin.hex", nullptr, TFieldType::Blob},
    {"bytes", nullptr, TFieldType::Bytes},
    {"nested", nullptr, TFieldType::DataSet},
};

// The first table entry for a type decides how it is written when several tokens are read as that
// type: Smallint goes out as i2, although i1 and ui1 are read into it too. Null means the type has
// no file form; CheckWritable turns that into an error before WriteFields uses the pointer
// untested.
const XmlType* WrittenAs(TFieldType type) {
  for (const XmlType& t : kXmlTypes)
    if (t.type == type) return &t;
  return nullptr;
}

// ---- Dates ----
// A date-time is a day number (days since 1899-12-30) whose fraction is the time of day;
// before that day the number is negative and the fraction still counts forward from
// midnight: -1.25 is 1899-12-29 06:00. Days and milliseconds are whole numbers here, so no
// rounding of the time can move the day.

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kFirstDay = -693593, kLastDay = 2958465;  // 0001-01-01 and 9999-12-31

// Counts in years that begin on 1 March, so a leap day is the last day of its year and needs no
// case of its own. An era is 400 years or 146097 days, and the last two constants move the origin
// to 1899-12-30. For 2000-03-01 the era is 5 and the day of the era 0, which gives 730485 - 719468
// + 25569 = 36586.
int64_t DayNumber(int year, int month, int day) {
  int y = year - (month <= 2);
  int era = (y >= 0 ? y : y - 399) / 400;
  int yearOfEra = y - era * 400;
  // With months counted from March as 0, (153 * m + 2) / 5 is the number of days before month m:
  // 0, 31, 61, 92 and so on.
  int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return int64_t(era) * 146097 + dayOfEra - 719468 + 25569;
}

struct CivilDate {
  int year, month, day;
};

// Undoes DayNumber with the same eras and March-based years: 36586 gives era 5 and day of era 0,
// hence 2000-03-01. January and February belong to the March year before, so the year is raised by
// one for them.
CivilDate DateOfDay(int64_t dayNumber) {
  int64_t z = dayNumber - 25569 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int dayOfEra = int(z - era * 146097);
  int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int shifted = (5 * dayOfYear + 2) / 153;
  int month = shifted < 10 ? shifted + 3 : shifted - 9;
  return {int(yearOfEra + era * 400) + (month <= 2), month,
          dayOfYear - (153 * shifted + 2) / 5 + 1};
}

// The time moves the value away from zero on both sides of day 0. Day -1 at 06:00 is -1 - 0.25 =
// -1.25; adding the time would give -0.75, which SplitDateTime reads as day 0 at 18:00.
double DateTimeValue(int64_t day, int64_t msOfDay) {
  double time = double(msOfDay) / double(kMsPerDay);
  return day >= 0 ? double(day) + time : double(day) - time;
}

// The day and the milliseconds since its midnight; false outside the years 1 to 9999.
bool SplitDateTime(double value, int64_t& day, int64_t& msOfDay) {
  // Written as a negated test so that NaN fails as well. The margin of a day at the low end is
  // needed because times on the first day lie below kFirstDay: -693593.5 is its noon.
  if (!(value > double(kFirstDay - 1) && value < double(kLastDay + 1))) return false;
  // Truncation and not floor, to match DateTimeValue: -1.25 gives day -1, and the distance of 0.25
  // gives 21600000 ms, which is 06:00.
  double whole = std::trunc(value);
  day = int64_t(whole);
  msOfDay = std::llround(std::fabs(value - whole) * double(kMsPerDay));
  if (msOfDay == kMsPerDay) {  // a hair before midnight: the next day begins
    ++day;
    msOfDay = 0;
  }
  // Tested once more because rounding up to midnight may have stepped past kLastDay.
  return day >= kFirstDay && day <= kLastDay;
}

// "YYYYMMDD" or "YYYY-MM-DD", then optionally "T" or a blank and "hh:nn[:ss[[.]zzz]]".
bool ParseDateTime(std::string_view text, double& result) {
  // Fails when the text is too short as well as on a character that is no digit, so the calls
  // below need no length test of their own for the digits they read.
  auto digits = [&](size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  int year, month, day;
  size_t at;
  if (text.size() >= 10 && text[4] == '-') {
    if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day) || text[7] != '-')
      return false;
    at = 10;
  } else {
    if (!digits(0, 4, year) || !digits(4, 2, month) || !digits(6, 2, day)) return false;
    at = 8;
  }
  if (year < 1 || !core::IsValidDate(year, month, day)) return false;
  int64_t dayNumber = DayNumber(year, month, day);
  if (at == text.size()) {
    result = double(dayNumber);
    return true;
  }
  if (text[at] != 'T' && text[at] != ' ') return false;
  ++at;
  int hour, minute, second = 0, ms = 0;
  if (!digits(at, 2, hour) || at + 2 >= text.size() || text[at + 2] != ':' ||
      !digits(at + 3, 2, minute))
    return false;
  at += 5;
  if (at < text.size()) {
    if (text[at] != ':' || !digits(at + 1, 2, second)) return false;
    at += 3;
    // The point is optional, but what follows must be exactly three digits that end the text:
    // 09250 and 09.250 both mean 9 s and 250 ms, while 09.25 is refused.
    if (at < text.size() && text[at] == '.') ++at;
    if (at < text.size() && (!digits(at, 3, ms) || at + 3 != text.size())) return false;
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  // 2024-02-29T06:00 is day 45351 with 21600000 ms, so the result is 45351.25. The checks above
  // keep the sum below 86400000, which fits an int.
  result = DateTimeValue(dayNumber, ((hour * 60 + minute) * 60 + second) * 1000 + ms);
  return true;
}

// Writes "yyyymmdd" and, with the time, "Thh:nn:sszzz"; returns the end.
char* FormatDateTime(char* out, int64_t dayNumber, int64_t msOfDay, bool withTime) {
  // Fills a fixed width from the right, so short numbers get leading zeros: 5 in width 2 becomes
  // 05. The caller must provide the room; the longest form, with the time, takes 20 characters.
  auto put = [&](int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = char('0' + value % 10);
    out += width;
  };
  CivilDate date = DateOfDay(dayNumber);
  put(date.year, 4);
  put(date.month, 2);
  put(date.day, 2);
  if (!withTime) return out;
  *out++ = 'T';
  // 47109250 ms splits into 13, 05, 09 and 250 and is written 13:05:09250. There is no point
  // before the milliseconds, a form ParseDateTime takes back.
  put(msOfDay / 3600000, 2);
  *out++ = ':';
  put(msOfDay / 60000 % 60, 2);
  *out++ = ':';
  put(msOfDay / 1000 % 60, 2);
  put(msOfDay % 1000, 3);
  return out;
}

// ---- Numbers ----

bool ParseInteger(std::string_view text, int64_t& value) {
  // Plain decimal numbers directly; anything else (blanks, "+", hexadecimal) as the
  // platform's integer conversion takes it.
  size_t at = !text.empty() && text[0] == '-';
  size_t digits = text.size() - at;
  // Eighteen digits stay below 10 to the power of 18 and fit int64_t, so the loop needs no
  // overflow test. Longer numbers, an empty text, a lone minus and text at which the loop stops
  // early go to the conversion at the end.
  if (digits >= 1 && digits <= 18) {
    int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
      magnitude = magnitude * 10 + (text[at] - '0');
    if (at == text.size()) {
      value = text[0] == '-' ? -magnitude : magnitude;
      return true;
    }
  }
  return core::TryStrToInt64(text, value);
}

bool ParseFloat(std::string_view text, double& value) {
  // from_chars does not depend on the locale and counts here only if it used up the whole text. It
  // also accepts inf and nan, which is why the result must pass isfinite; what it does not take is
  // tried with the platform's conversion.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size() && std::isfinite(value)) return true;
  return core::TryStrToFloat(text, value) && std::isfinite(value);
}

// A fixed-point value to four decimals, exactly when it has no more decimals than that.
bool ParseScaled(std::string_view text, int64_t& scaled) {
  size_t at = !text.empty() && text[0] == '-';
  size_t point = text.find('.');
  std::string_view whole =
      text.substr(at, point == std::string_view::npos ? text.npos : point - at);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  auto allDigits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // At most 15 + 4 digits fit uint64_t, and no double is involved, so the result is exact. Missing
  // decimals are filled with zeros: 12.5 becomes 125000 and -0.05 becomes -500.
  if (!whole.empty() && whole.size() <= 15 && fraction.size() <= 4 && allDigits(whole) &&
      allDigits(fraction)) {
    uint64_t value = 0;
    for (char c : whole) value = value * 10 + uint64_t(c - '0');
    for (size_t i = 0; i < 4; ++i)
      value = value * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    bool negative = text[0] == '-';
    // The negative side reaches one step further than the positive: -922337203685477.5808 is
    // accepted, the same number without the minus is refused.
    if (value > uint64_t(INT64_MAX) + negative) return false;
    // Negated while still unsigned, because the magnitude of the lowest value does not fit
    // int64_t.
    scaled = negative ? int64_t(uint64_t(0) - value) : int64_t(value);
    return true;
  }
  // Text of another form, such as one with more than four decimals, goes through a double and
  // Currency and may lose digits. A value outside Currency's range is reported as false like other
  // unreadable text, so the caller can name the field.
  double number;
  if (!core::TryStrToFloat(text, number)) return false;
  try {
    scaled = core::Currency::FromDouble(number).scaled;
    return true;
  } catch (const core::ERangeError&) {
    return false;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ---- Reading ----

// How the rows of one level are read: their columns by name, and what the attribute at
// each place of a ROW element meant the last time (rows repeat their attributes in order).
struct LevelReader {
  // A column of -1 marks a name that fills no column, and state marks the RowState attribute. A
  // hint holds only for the key it was made with.
  struct Hint {
    const void* key = nullptr;
    int column = -1;
    bool state = false;
  };

  // Builds the readers of nested datasets recursively, so they form the same tree as the levels.
  // Once there is a nested column, children has a slot per column and is indexed by column number;
  // the slots of plain columns stay null.
  explicit LevelReader(Level& l) : level(l), seen(l.Columns().size(), 0) {
    const std::vector<ColumnDef>& columns = level.Columns();
    for (size_t c = 0; c < columns.size(); ++c) {
      columnOf.emplace(Upper(columns[c].name), int(c));
      if (columns[c].type != TFieldType::DataSet) continue;
      nested.push_back(c);
      children.resize(columns.size());
      children[c] = std::make_unique<LevelReader>(*level.Child(c));
    }
  }

  // The name is folded and searched only when the key at this place is null or differs from the
  // last one, so rows with the same attributes in the same order cost one lookup per place. The
  // name of a nested dataset gets -1, since its rows come as elements. The reference points into
  // hints and holds until a later call enlarges it.
  const Hint& HintFor(size_t place, const XmlAttribute& attribute) {
    if (place >= hints.size()) hints.resize(place + 1);
    Hint& hint = hints[place];
    if (attribute.key && hint.key == attribute.key) return hint;
    hint.key = attribute.key;
    hint.state = core::SameText(attribute.name, "RowState");
    auto found = columnOf.find(Upper(attribute.name));
    hint.column = found != columnOf.end() &&
                          level.Columns()[size_t(found->second)].type != TFieldType::DataSet
                      ? found->second
                      : -1;
    return hint;
  }

  // A new serial per row, to take only the first of attributes that differ in case alone.
  uint32_t NextRow() {
    // 0 marks a column not seen yet, so when the counter wraps the old marks are cleared and
    // counting starts again at 1. Otherwise a mark from a much earlier row could equal the new
    // serial, and that column's value would be dropped.
    if (++serial == 0) {
      std::fill(seen.begin(), seen.end(), 0);
      serial = 1;
    }
    return serial;
  }

  Level& level;
  std::unordered_map<std::string, int> columnOf;  // by upper-case name
  std::vector<size_t> nested;                     // the nested dataset columns
  std::vector<std::unique_ptr<LevelReader>> children;
  std::vector<Hint> hints;
  std::vector<uint32_t> seen;
  uint32_t serial = 0;
};

// What a ROW element stands for, from its RowState bits: original (1), deleted (2),
// inserted (4), modified (8), unused (32) and details updated (64), in any combination.
struct RowKind {
  // Skip makes no row, Original holds the values until the modified row arrives, and Row adds a
  // row to the level.
  enum Action { Skip, Original, Row } action = Row;
  bool inserted = false, modified = false, deleted = false;
};

constexpr int kRowUnused = 32;

// State 1 is an original to hold, 8 the modified row after it, 4 an inserted row, 2 and 3 a
// deleted one. 6 and 7 (inserted and deleted again) and 33 (unused) are skipped. The unused bit is
// tested first and overrides the others; the details bit, 64, changes nothing here.
RowKind KindOfRow(int state) {
  RowKind kind;
  kind.inserted = state & midas::kRowInserted;
  kind.modified = state & midas::kRowModified;
  kind.deleted = state & midas::kRowDeleted;
  if (state & kRowUnused) {
    kind.action = RowKind::Skip;  // a version no longer in use
  } else if (state & midas::kRowOriginal) {
    // Values as read, before the modified row that follows; deleted, the row as it was.
    kind.action = kind.deleted ? RowKind::Row : RowKind::Original;
    if (kind.deleted && kind.inserted) kind.action = RowKind::Skip;
  } else if (kind.inserted && kind.deleted) {
    kind.action = RowKind::Skip;  // inserted and deleted again: it never was
  }
  return kind;
}

// Streams the elements of a datapacket file into a new DataStore.
class PacketReader final : public XmlHandler {
 public:
  // The top frame decides which child elements count. A branch that pushes a frame returns at
  // once, since the push may move the stack and leave top dangling. What falls out of the switch
  // is skipped with its contents, which covers unknown elements as well as a second METADATA,
  // FIELDS or ROWDATA.
  void StartElement(std::string_view name, const std::vector<XmlAttribute>& attributes,
                    int line) override {
    // skip_ is the number of open elements inside a skipped subtree, its root included. EndElement
    // counts it down, and at 0 the stack is in charge again.
    if (skip_ > 0) {
      ++skip_;
      return;
    }
    if (stack_.empty()) {
      if (!core::SameText(name, "DATAPACKET")) Invalid("the document is not a DATAPACKET", line);
      stack_.push_back({Kind::Root, line});
      return;
    }
    Frame& top = stack_.back();
    switch (top.kind) {
      case Kind::Root:
        if (core::SameText(name, "METADATA") && !metadataSeen_) {
          metadataSeen_ = true;
          stack_.push_back({Kind::Metadata, line});
          return;
        }
        if (core::SameText(name, "ROWDATA") && !rowDataSeen_) {
          rowDataSeen_ = true;
          // The store is created when METADATA ends, because rows cannot be laid out before the
          // columns are known.
          if (!store_) Invalid("the ROWDATA comes before the METADATA", line);
          Frame rows{Kind::Rows, line};
          rows.reader = top_.get();
          rows.topLevel = true;
          stack_.push_back(rows);
          return;
        }
        break;
      case Kind::Metadata:
        if (core::SameText(name, "FIELDS") && !fieldsSeen_) {
          fieldsSeen_ = true;
          Frame fields{Kind::Fields, line};
          fields.columns = &columns_;
          fields.fieldDepth = 1;
          stack_.push_back(fields);
          return;
        }
        // The log is in the attributes, so the element's contents are skipped. It has to be read
        // before the first row: ReadRow records row positions only if log_ has entries.
        if (core::SameText(name, "PARAMS") && !paramsSeen_) {
          paramsSeen_ = true;
          ReadChangeLog(attributes, line);
        }
        break;
      case Kind::Fields:
        if (core::SameText(name, "FIELD")) {
          Frame field{Kind::Field, line};
          field.columns = top.columns;
          field.fieldDepth = top.fieldDepth;
          field.column = ReadField(*top.columns, attributes, line);
          stack_.push_back(field);
          return;
        }
        break;
      case Kind::Field: {
        ColumnDef& c = (*top.columns)[top.column];
        if (c.type == TFieldType::DataSet && !top.sawFields && core::SameText(name, "FIELDS")) {
          top.sawFields = true;
          if (top.fieldDepth + 1 > midas::kMaxNestingDepth)
            Invalid("nested datasets are too deep", line);
          Frame fields{Kind::Fields, line};
          // This pointer into the parent's column stays valid while the nested fields are read,
          // because the outer vector gets no further column until the FIELD around them has ended.
          fields.columns = &c.nested;
          fields.fieldDepth = top.fieldDepth + 1;
          stack_.push_back(fields);
          return;
        }
        break;
      }
      case Kind::Rows:
        // Nested rows are recognised by a name that begins with ROW, since PacketWriter appends
        // the dataset's name: the rows of Lines are ROWLines elements.
        if (top.topLevel ? core::SameText(name, "ROW") : core::StartsText("ROW", name)) {
          ReadRow(stack_.size() - 1, attributes, line);
          return;
        }
        break;
      case Kind::Row:
        if (OpenNested(top, name, line)) return;
        break;
    }
    skip_ = 1;  // an element the file form does not use, with everything inside it
  }

  void EndElement(int) override {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    // Copied, because the values are still needed after pop_back has destroyed the frame.
    Frame frame = stack_.back();
    stack_.pop_back();
    switch (frame.kind) {
      case Kind::Metadata:
        if (!fieldsSeen_) Invalid("the METADATA has no FIELDS", frame.line);
        if (columns_.empty()) Invalid("the datapacket has no fields", frame.line);
        // The columns are complete now and move into the top level, from which the tree of readers
        // is built. columns_ must not be relied on after this.
        store_ = std::make_shared<DataStore>();
        store_->top = std::make_unique<Level>(std::move(columns_));
        top_ = std::make_unique<LevelReader>(*store_->top);
        break;
      case Kind::Field: {
        const ColumnDef& c = (*frame.columns)[frame.column];
        if (c.type == TFieldType::DataSet && !frame.sawFields)
          Invalid("nested field " + c.name + " has no FIELDS", frame.line);
        break;
      }
      case Kind::Rows:
        if (frame.original != kNoRecord)
          Invalid("an original row without its modified row", frame.originalLine);
        break;
      case Kind::Row:
        // The row is deleted at its end tag and not in ReadRow, so that the nested rows inside the
        // element are attached to it first.
        if (frame.deleted) frame.reader->level.Delete(frame.row);
        break;
      case Kind::Root:
        if (!store_) Invalid("the DATAPACKET has no METADATA", frame.line);
        // Has to wait for the end of the document, because the log may name the last row as well
        // as the first.
        ApplyChangeLog();
        break;
      default: break;
    }
  }

  // Gives the store away, so call it once, after the XmlReader has finished; a second call returns
  // null.
  std::shared_ptr<DataStore> Take() { return std::move(store_); }

 private:
  enum class Kind { Root, Metadata, Fields, Field, Rows, Row };
  // One open element of the document. Frames are copied, so they hold plain pointers to columns
  // and readers that are owned elsewhere and outlive them.
  struct Frame {
    Kind kind;
    int line;
    std::vector<ColumnDef>* columns = nullptr;  // Fields, Field: the columns being read
    size_t column = 0;                          // Field: its place in them
    int fieldDepth = 0;
    bool sawFields = false;
    LevelReader* reader = nullptr;  // Rows, Row
    uint32_t group = 0;
    bool topLevel = false;
    bool inserted = false;  // Rows: below an inserted row; Row: the row is inserted
    bool deleted = false;
    RowId row = kNoRow;
    uint64_t nestedSeen = 0;     // Row: which nested datasets were read (the first of each)
    RecId original = kNoRecord;  // Rows: an original row waiting for its modified row
    bool originalInserted = false;
    int originalLine = 0;
  };

  size_t ReadField(std::vector<ColumnDef>& columns, const std::vector<XmlAttribute>& attributes,
                   int line) {
    const std::string_view* name = nullptr;
    const std::string_view *token = nullptr, *subtype = nullptr, *width = nullptr;
    ColumnDef c;
    // The first of several attributes whose names differ in case alone wins. The slots point into
    // the attribute list and are good for this call only.
    auto take = [](const std::string_view*& slot, const XmlAttribute& a) {
      if (!slot) slot = &a.value;
    };
    for (const XmlAttribute& a : attributes) {
      if (core::SameText(a.name, "attrname"))
        take(name, a);
      else if (core::SameText(a.name, "fieldtype"))
        take(token, a);
      else if (core::SameText(a.name, "SUBTYPE"))
        take(subtype, a);
      else if (core::SameText(a.name, "WIDTH"))
        take(width, a);
      else if (core::SameText(a.name, "required") && IsTrue(a.value))
        c.flags |= kColumnRequired;
      else if (core::SameText(a.name, "readonly") && IsTrue(a.value))
        c.flags |= kColumnReadOnly;
      else if (core::SameText(a.name, "hidden") && IsTrue(a.value))
        c.flags |= kColumnHidden;
    }
    if (!name || name->empty()) Invalid("a field has no attrname", line);
    c.name = std::string(*name);
    // Rows could not hold its values, and the dataset could not be saved again.
    if (!IsXmlName(c.name) || core::SameText(c.name, "RowState"))
      Invalid("the field name \"" + c.name + "\" cannot stand in a row", line);
    // Compared without case because LevelReader finds columns by upper-case name and keeps the
    // first, so the second of such a pair would get no value.
    for (const ColumnDef& other : columns)
      if (core::SameText(other.name, c.name)) Invalid("field " + c.name + " appears twice", line);
    if (!token) Invalid("a field has no fieldtype", line);
    // The first match wins, so the table's order matters: string with SUBTYPE FixedChar stops at
    // its own entry, while string with a subtype the table does not list goes on to the plain
    // string entry.
    for (const XmlType& t : kXmlTypes)
      if (core::SameText(*token, t.token) &&
          (!t.subtype || (subtype && core::SameText(*subtype, t.subtype)))) {
        c.type = t.type;
        break;
      }
    if (c.type == TFieldType::Unknown)
      Invalid("unknown fieldtype \"" + std::string(*token) + "\"", line);
    // A malformed or negative WIDTH is an error for every type, but the number is kept for text
    // types alone, the same ones WriteFields writes it for.
    if (width) {
      int32_t value;
      if (!core::TryStrToInt(*width, value) || value < 0)
        Invalid("field " + c.name + " has an invalid WIDTH", line);
      if (IsTextType(c.type)) c.size = value;
    }
    columns.push_back(std::move(c));
    // An index and not a pointer, because the next field may move the vector.
    return columns.size() - 1;
  }

  // The CHANGE_LOG triples (position of the changed row, position of its original or 0,
  // state), positions counting the top-level ROW elements from 1.
  void ReadChangeLog(const std::vector<XmlAttribute>& attributes, int line) {
    // The first CHANGE_LOG attribute is used. Blanks in a row produce empty items, which are
    // passed over. All numbers are checked, but ApplyChangeLog uses only the first of each triple;
    // what happened to a row is told by its RowState.
    for (const XmlAttribute& a : attributes) {
      if (!core::SameText(a.name, "CHANGE_LOG")) continue;
      for (const std::string& item : core::SplitString(core::Trim(a.value), ' ')) {
        if (item.empty()) continue;
        int64_t value;
        if (!core::TryStrToInt64(item, value) || value < 0)
          Invalid("CHANGE_LOG holds \"" + item + "\"", line);
        log_.push_back(value);
      }
      if (log_.size() % 3 != 0) Invalid("CHANGE_LOG is not made of triples", line);
      logLine_ = line;
      return;
    }
  }

  // Puts the top-level changes in the order the log gives them. An entry may name a row
  // that is no row of its own (the original of a modified row, a version no longer used).
  void ApplyChangeLog() {
    std::vector<RowId> order;
    Level& level = *store_->top;
    // If a row's original is element 1 and its modified version element 2, the triple 2 1 8 leads
    // to rowAt_[1], the row itself, while an entry naming position 1 finds kNoRow and is passed
    // over. Position 0, a position past the last row and a row without a change of its own are
    // errors.
    for (size_t i = 0; i < log_.size(); i += 3) {
      int64_t position = log_[i];
      bool known = position >= 1 && size_t(position) <= rowAt_.size();
      RowId row = known ? rowAt_[size_t(position - 1)] : kNoRow;
      if (known && row == kNoRow) continue;
      if (!known || !level.HasOwnChange(row))
        Invalid("CHANGE_LOG names row " + std::to_string(position) + ", which has no change",
                logLine_);
      order.push_back(row);
    }
    level.OrderChanges(0, order);
  }

  // The row's state (0 without one); learns what every attribute of the row means.
  int RowStateOf(LevelReader& reader, const std::vector<XmlAttribute>& attributes, int line) {
    const XmlAttribute* stateAttribute = nullptr;
    // HintFor must run for every attribute, so it stands before the test of stateAttribute in the
    // condition. ReadRecord then uses the hints by place without checking them. The first RowState
    // counts.
    for (size_t i = 0; i < attributes.size(); ++i)
      if (reader.HintFor(i, attributes[i]).state && !stateAttribute)
        stateAttribute = &attributes[i];
    if (!stateAttribute) return 0;
    int32_t state;
    constexpr int kKnownBits = midas::kRowOriginal | midas::kRowDeleted | midas::kRowInserted |
                               midas::kRowModified | kRowUnused | midas::kRowDetailsOnly;
    // Besides unknown bits this refuses original together with modified, as in 9, because the two
    // versions of a changed row are separate elements.
    bool valid = core::TryStrToInt(stateAttribute->value, state) && state >= 0 &&
                 (state & ~kKnownBits) == 0 &&
                 !((state & midas::kRowOriginal) && (state & midas::kRowModified));
    if (!valid) Invalid("invalid RowState \"" + std::string(stateAttribute->value) + "\"", line);
    return state;
  }

  // Call RowStateOf with the same attributes first, since that sets the hints read here. A column
  // without an attribute keeps what Allocate gave it, which is how a null is read back. The serial
  // marks the columns already filled in this row, so a later attribute for the same column is
  // ignored.
  RecId ReadRecord(LevelReader& reader, const std::vector<XmlAttribute>& attributes, int line) {
    RowStore& store = reader.level.Store();
    RecId rec = store.Allocate();
    uint32_t serial = reader.NextRow();
    for (size_t i = 0; i < attributes.size(); ++i) {
      int column = reader.hints[i].column;
      if (column < 0 || reader.seen[size_t(column)] == serial) continue;
      reader.seen[size_t(column)] = serial;
      StoreValue(reader.level, rec, size_t(column), attributes[i].value, line);
    }
    return rec;
  }

  // The type passed to Set for each column type must be the one WriteValue passes to Get, so the
  // two switches change together. Text that does not parse or does not fit ends the whole load
  // with an error that quotes at most a short prefix of it.
  void StoreValue(Level& level, RecId rec, size_t column, std::string_view text, int line) {
    const ColumnDef& c = level.Columns()[column];
    RowStore& s = level.Store();
    auto bad = [&]() {
      Invalid(
          "field " + c.name + " cannot hold \"" + std::string(core::Utf8Prefix(text, 60)) + "\"",
          line);
    };
    // The range is tested before the callers narrow the result, so 40000 in a Smallint column is
    // an error and not a wrapped number.
    auto integer = [&](int64_t low, int64_t high) {
      int64_t value = 0;
      if (!ParseInteger(text, value) || value < low || value > high) bad();
      return value;
    };
    switch (c.type) {
      case TFieldType::Smallint:
        s.Set<int16_t>(rec, column, int16_t(integer(INT16_MIN, INT16_MAX)));
        break;
      case TFieldType::Word: s.Set<uint16_t>(rec, column, uint16_t(integer(0, UINT16_MAX))); break;
      case TFieldType::Integer:
        s.Set<int32_t>(rec, column, int32_t(integer(INT32_MIN, INT32_MAX)));
        break;
      case TFieldType::Largeint: s.Set<int64_t>(rec, column, integer(INT64_MIN, INT64_MAX)); break;
      case TFieldType::Float:
      case TFieldType::Currency: {
        double value = 0;
        if (!ParseFloat(text, value)) bad();
        s.Set<double>(rec, column, value);
        break;
      }
      case TFieldType::BCD: {
        int64_t scaled = 0;
        if (!ParseScaled(text, scaled)) bad();
        s.Set<int64_t>(rec, column, scaled);
        break;
      }
      case TFieldType::Boolean:
        if (core::SameText(text, "TRUE") || text == "1")
          s.Set<bool>(rec, column, true);
        else if (core::SameText(text, "FALSE") || text == "0")
          s.Set<bool>(rec, column, false);
        else
          bad();
        break;
      // Truncating finds the day on both sides of day 0, because the time moves the value away
      // from zero: -1.25 gives -1, where floor would give -2.
      case TFieldType::Date:
      case TFieldType::DateTime: {
        double value = 0;
        if (!ParseDateTime(text, value)) bad();
        // A date holds its day alone, as it is written.
        s.Set<double>(rec, column, c.type == TFieldType::Date ? std::trunc(value) : value);
        break;
      }
      case TFieldType::Blob:
      case TFieldType::Bytes:
        // Each byte takes two digits, high half first, in either case. bytes_ is a member so that
        // its memory is reused from value to value.
        if (text.size() % 2 != 0) bad();
        bytes_.resize(text.size() / 2);
        for (size_t i = 0; i < bytes_.size(); ++i) {
          int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
          if (high < 0 || low < 0) bad();
          bytes_[i] = char(high * 16 + low);
        }
        s.SetText(rec, column, bytes_);
        break;
      // Text is stored as it stands. That includes Memo, although its declared fieldtype is
      // bin.hex; WriteValue treats it the same way.
      default: s.SetText(rec, column, text);
    }
  }

  // Repeats on the level what the row's state describes, so the changes are pending again after
  // loading. While a change log is present, each top-level element adds exactly one entry to
  // rowAt_, even when it makes no row; without these kNoRow entries the later positions in the log
  // would point to the wrong rows.
  void ReadRow(size_t rowsFrame, const std::vector<XmlAttribute>& attributes, int line) {
    Frame& rows = stack_[rowsFrame];
    LevelReader& reader = *rows.reader;
    Level& level = reader.level;
    int state = RowStateOf(reader, attributes, line);
    RowKind kind = KindOfRow(state);
    bool track = rows.topLevel && !log_.empty();
    bool unused = state & kRowUnused;
    if (!unused) {
      if (rows.inserted && !kind.inserted)
        Invalid("a row below an inserted row is not inserted", line);
      bool waiting = rows.original != kNoRecord;
      // Unused versions aside, an original must be followed directly by its modified row. The
      // states 1, 8 pass; 1, 0 and 1, 1 fail with the line of the waiting original. A lone 8 fails
      // too, but 12, inserted and modified, needs no original.
      if (kind.action == RowKind::Original || !kind.modified) {
        if (waiting) Invalid("an original row without its modified row", rows.originalLine);
      } else if (!waiting && !kind.inserted && !rows.originalInserted) {
        Invalid("a modified row without its original row", line);
      }
    }
    if (kind.action == RowKind::Skip) {
      // After an original, a state such as 14 (inserted, modified and deleted) means nothing of
      // the row remains, so the record held for it is released.
      if (!unused && rows.original != kNoRecord) {  // the versions of a row that never was
        level.Store().Release(rows.original);
        rows.original = kNoRecord;
        rows.originalInserted = false;
      }
      if (track) rowAt_.push_back(kNoRow);
      skip_ = 1;
      return;
    }
    RecId rec = ReadRecord(reader, attributes, line);
    if (kind.action == RowKind::Original) {
      rows.original = rec;
      rows.originalInserted = kind.inserted;
      rows.originalLine = line;
      if (track) rowAt_.push_back(kNoRow);
      skip_ = 1;  // an original's nested rows are those of the modified row
      return;
    }
    // An original marked as inserted, state 5, followed by 8 is a new row that was edited later.
    // It becomes a single insert with the final values, and the record of the first version is
    // released.
    bool inserted = kind.inserted || (kind.modified && rows.originalInserted);
    RowId row;
    if (inserted) {
      if (rows.original != kNoRecord) level.Store().Release(rows.original);
      row = level.AddPending(rows.group, rec);
      level.CommitInsert(row, SIZE_MAX);
    } else if (kind.modified) {
      // The row enters with its original values and the new ones are then committed as an edit, so
      // the level holds both versions and the change can be undone. The order cannot be turned
      // round.
      row = level.AddFetched(rows.group, rows.original);
      level.CommitEdit(row, rec);
    } else {
      row = level.AddFetched(rows.group, rec);
    }
    rows.original = kNoRecord;
    rows.originalInserted = false;
    if (track) rowAt_.push_back(row);
    Frame frame{Kind::Row, line};
    frame.reader = &reader;
    frame.row = row;
    frame.inserted = inserted;
    frame.deleted = kind.deleted;
    // Pushed last, because rows refers into stack_ and may dangle afterwards.
    stack_.push_back(frame);
  }

  // A nested dataset's element inside a row: its rows are the row's details.
  bool OpenNested(Frame& row, std::string_view name, int line) {
    LevelReader& reader = *row.reader;
    for (size_t k = 0; k < reader.nested.size(); ++k) {
      size_t c = reader.nested[k];
      if (!core::SameText(reader.level.Columns()[c].name, name)) continue;
      uint64_t bit = k < 64 ? uint64_t(1) << k : 0;
      // A second element for the same dataset within one row is not opened, and the caller then
      // skips it.
      if (row.nestedSeen & bit) return false;
      row.nestedSeen |= bit;
      Frame rows{Kind::Rows, line};
      rows.reader = reader.children[c].get();
      rows.group = rows.reader->level.EnsureGroup(row.row);
      // Handed down so that ReadRow can demand the inserted mark at every depth below an inserted
      // row.
      rows.inserted = row.inserted;
      stack_.push_back(rows);
      return true;
    }
    return false;
  }

  std::vector<Frame> stack_;
  int skip_ = 0;
  bool metadataSeen_ = false, rowDataSeen_ = false, fieldsSeen_ = false, paramsSeen_ = false;
  std::vector<ColumnDef> columns_;
  std::vector<int64_t> log_;
  int logLine_ = 0;
  std::vector<RowId> rowAt_;  // by top-level ROW element, when there is a change log
  std::shared_ptr<DataStore> store_;
  std::unique_ptr<LevelReader> top_;
  std::string bytes_;
};

// Expects UTF-8, which both callers see to. The reader calls back into packet, so packet is
// declared first and outlives it.
std::shared_ptr<DataStore> ReadUtf8(std::string_view text) {
  PacketReader packet;
  XmlReader reader(packet);
  reader.Feed(text);
  reader.Finish();
  return packet.Take();
}

void SkipByteOrderMark(std::string_view& bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
}

// These names are treated alike: each sends the text through the one GB code page in
// ReadDataPacketXml.
bool DeclaresGbk(std::string_view bytes) {
  std::string encoding = XmlDeclaredEncoding(bytes);
  return core::SameText(encoding, "GB2312") || core::SameText(encoding, "GBK") ||
         core::SameText(encoding, "CP936") || core::SameText(encoding, "GB18030");
}

std::string ReadRest(std::FILE* file, std::string bytes) {
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  // fread returns 0 both at the end of the file and on an error, so the two are told apart here.
  if (std::ferror(file)) throw core::EDatabaseError("Cannot read the file");
  return bytes;
}

// The length of the text without a UTF-8 sequence cut off at its end.
size_t WholeCharacters(std::string_view text) {
  // Steps back over continuation bytes to the byte that leads the last sequence and compares the
  // length it announces with what is there. For a text ending in E4 B8, back is 1 and the length 3
  // exceeds 2, so both bytes are left for the next piece. Text made of continuation bytes alone is
  // returned whole, for IsUtf8 to refuse.
  size_t back = 0;
  while (back < 4 && back < text.size() &&
         (static_cast<unsigned char>(text[text.size() - 1 - back]) & 0xC0) == 0x80)
    ++back;
  if (back == text.size()) return text.size();
  unsigned char lead = static_cast<unsigned char>(text[text.size() - 1 - back]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length > back + 1 ? text.size() - 1 - back : text.size();
}

// ---- Writing ----

// Names a reader takes back: XML names, one per field whatever the case, none that a row
// element uses for itself.
void CheckWritable(const std::vector<ColumnDef>& columns) {
  // Applies the name rules of ReadField, so that a saved file can be loaded again. It runs from
  // the PacketWriter constructor, before any element is opened. Names need to differ within one
  // level only; nested columns are checked as a set of their own.
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnDef& c = columns[i];
    if (!IsXmlName(c.name) || core::SameText(c.name, "RowState"))
      throw core::EDatabaseError("Field '" + c.name +
                                 "' cannot be saved in a datapacket: its name cannot be written");
    for (size_t j = 0; j < i; ++j)
      if (core::SameText(columns[j].name, c.name))
        throw core::EDatabaseError("Field '" + c.name + "' appears twice in the datapacket");
    if (!WrittenAs(c.type))
      throw core::EDatabaseError("Field '" + c.name + "' of type " + FieldTypeName(c.type) +
                                 " cannot be saved in a datapacket");
    if (c.type == TFieldType::DataSet) CheckWritable(c.nested);
  }
}

[[noreturn]] void Unsaveable(const ColumnDef& c, const std::string& what) {
  throw core::EDatabaseError("Field '" + c.name + "' holds " + what +
                             ", which a datapacket file cannot hold");
}

// The rows of a group as the file lists them: the live rows in order, and each deleted row
// before the first live row read after it, where undoing the delete puts it back.
template <class Visit>
void ForEachInFileOrder(const Level& level, uint32_t group, Visit&& visit) {
  // Merges by row id: deleted 3 and 7 with live 1, 5 and 9 gives 1, 3, 5, 7, 9. WriteChangeLog
  // counts positions and WriteGroup writes rows through this same walk; if the two differed, the
  // log would name the wrong rows.
  const Group& g = level.GroupAt(group);
  std::vector<RowId> deleted;
  for (RowId row : g.changed)
    if (level.Row(row).state == RowState::Deleted) deleted.push_back(row);
  std::sort(deleted.begin(), deleted.end());
  size_t next = 0;
  for (RowId row : g.rows) {
    while (next < deleted.size() && deleted[next] < row) visit(deleted[next++]);
    visit(row);
  }
  while (next < deleted.size()) visit(deleted[next++]);
}

class PacketWriter {
 public:
  PacketWriter(const Level& level, std::FILE* file) : level_(level), w_(file) {
    CheckWritable(level.Columns());
  }

  // The log stands in METADATA, ahead of the rows, because PacketReader must know it before the
  // first row. Its positions are therefore worked out before any row is written.
  std::string Write() {
    w_.Open("DATAPACKET");
    w_.Attribute("Version", "2.0");
    w_.Open("METADATA");
    WriteFields(level_.Columns());
    w_.Open("PARAMS");
    WriteChangeLog();
    w_.Close();
    w_.Close();
    w_.Open("ROWDATA");
    WriteGroup(level_, 0, "ROW");
    w_.Close();
    return w_.Finish();
  }

  bool Failed() const { return w_.Failed(); }

 private:
  void WriteFields(const std::vector<ColumnDef>& columns) {
    w_.Open("FIELDS");
    for (const ColumnDef& c : columns) {
      w_.Open("FIELD");
      w_.Attribute("attrname", c.name);
      const XmlType* written = WrittenAs(c.type);
      w_.Attribute("fieldtype", written->token);
      if (written->subtype) w_.Attribute("SUBTYPE", written->subtype);
      // The value is stored as a whole number of ten-thousandths, hence a fixed count of decimals.
      if (c.type == TFieldType::BCD) w_.Attribute("DECIMALS", "4");
      if (IsTextType(c.type)) WriteNumber("WIDTH", c.size);
      if (c.flags & kColumnRequired) w_.Attribute("required", "true");
      if (c.flags & kColumnReadOnly) w_.Attribute("readonly", "true");
      if (c.flags & kColumnHidden) w_.Attribute("hidden", "true");
      if (c.type == TFieldType::DataSet) WriteFields(c.nested);
      w_.Close();
    }
    w_.Close();
  }

  // The CHANGE_LOG: one triple per top-level change, in the order of the changes; positions
  // count the ROW elements as WriteGroup writes them (a modified row after its original).
  void WriteChangeLog() {
    const Group& top = level_.GroupAt(0);
    // Rows in changed without a change of their own get no triple. The loop that writes the
    // triples repeats this test, and the two must agree, because the count sets the room reserved
    // for the text.
    size_t changes = size_t(std::count_if(top.changed.begin(), top.changed.end(),
                                          [&](RowId row) { return level_.HasOwnChange(row); }));
    if (changes == 0) return;
    std::vector<std::pair<int, int>> positions(level_.RowCount());
    int at = 0;
    ForEachInFileOrder(level_, 0, [&](RowId row) {
      // An unchanged, a modified and a deleted row in this order get the pairs 1 0, 3 2 and 4 0.
      // The log then holds 3 2 8 for the modified row and 4 0 2 for the deleted one.
      if (level_.Row(row).state == RowState::Modified) {
        positions[row] = {at + 2, at + 1};
        at += 2;
      } else {
        positions[row] = {++at, 0};
      }
    });
    constexpr size_t kNumberRoom = 12;  // a blank and up to eleven characters
    char* start = w_.BeginAttribute("CHANGE_LOG", changes * 3 * kNumberRoom);
    char* out = start;
    auto put = [&](int value) {
      if (out != start) *out++ = ' ';
      out = std::to_chars(out, out + kNumberRoom, value).ptr;
    };
    for (RowId row : top.changed) {
      if (!level_.HasOwnChange(row)) continue;
      RowState state = level_.Row(row).state;
      put(positions[row].first);
      put(positions[row].second);
      put(state == RowState::Inserted  ? midas::kRowInserted
          : state == RowState::Deleted ? midas::kRowDeleted
                                       : midas::kRowModified);
    }
    w_.EndAttribute(size_t(out - start));
  }

  void WriteGroup(const Level& level, uint32_t group, const std::string& element) {
    // A modified row takes two elements, the original first, as ReadRow requires. Its nested rows
    // go into the second, since the reader skips what is inside an original. A deleted row is
    // written with its original values and its nested rows, so that undoing the delete after a
    // reload finds both.
    ForEachInFileOrder(level, group, [&](RowId row) {
      const RowInfo& info = level.Row(row);
      int details = level.HasChangedDetails(row) ? int(midas::kRowDetailsOnly) : 0;
      switch (info.state) {
        case RowState::Modified:
          WriteRow(level, element, row, info.original, midas::kRowOriginal, false);
          WriteRow(level, element, row, info.current, midas::kRowModified | details, true);
          break;
        case RowState::Inserted:
          WriteRow(level, element, row, info.current, midas::kRowInserted, true);
          break;
        case RowState::Deleted:
          WriteRow(level, element, row, info.original, midas::kRowDeleted, true);
          break;
        default: WriteRow(level, element, row, info.current, details, true);
      }
    });
  }

  // One ROW element: values as attributes (a null value has none), nested rows inside.
  void WriteRow(const Level& level, const std::string& element, RowId row, RecId rec, int state,
                bool withNested) {
    const std::vector<ColumnDef>& columns = level.Columns();
    w_.Open(element);
    if (state) WriteNumber("RowState", state);
    for (size_t c = 0; c < columns.size(); ++c)
      if (columns[c].type != TFieldType::DataSet && !level.Store().IsNull(rec, c))
        WriteValue(level, rec, c);
    if (withNested) {
      for (size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].type != TFieldType::DataSet) continue;
        const Level& child = *level.Child(c);
        uint32_t g = child.GroupOf(row);
        // Group 0 stands for no group: the row has no details in this dataset, and no element is
        // written for it.
        if (g == 0) continue;
        w_.Open(columns[c].name);
        WriteGroup(child, g, RowElement(columns[c].name));
        w_.Close();
      }
    }
    w_.Close();
  }

  const std::string& RowElement(const std::string& nestedName) {
    // Cached because the name is needed again for each parent row. The reference stays valid while
    // nested levels add names during the recursion, since an unordered_map does not move its
    // elements when it grows.
    auto found = rowElements_.find(nestedName);
    if (found == rowElements_.end())
      found = rowElements_.emplace(nestedName, "ROW" + nestedName).first;
    return found->second;
  }

  void WriteNumber(std::string_view name, int64_t value) {
    // Twenty characters hold the longest value, -9223372036854775808.
    char* at = w_.BeginAttribute(name, 20);
    w_.EndAttribute(size_t(std::to_chars(at, at + 20, value).ptr - at));
  }

  void WriteValue(const Level& level, RecId rec, size_t c) {
    const RowStore& s = level.Store();
    const ColumnDef& column = level.Columns()[c];
    const std::string& name = column.name;
    switch (column.type) {
      case TFieldType::Smallint: return WriteNumber(name, s.Get<int16_t>(rec, c));
      case TFieldType::Word: return WriteNumber(name, s.Get<uint16_t>(rec, c));
      case TFieldType::Integer: return WriteNumber(name, s.Get<int32_t>(rec, c));
      case TFieldType::Largeint: return WriteNumber(name, s.Get<int64_t>(rec, c));
      case TFieldType::Float:
      case TFieldType::Currency: {
        // Whole numbers as they are; others in the shortest form that gives the value back.
        double value = s.Get<double>(rec, c);
        // ParseFloat refuses such values, so a file containing one could not be loaded again.
        if (!std::isfinite(value)) Unsaveable(column, "a number that is not finite");
        char* at = w_.BeginAttribute(name, 32);
        // Below 1e15 a whole number converts to int64_t exactly and is written in plain digits,
        // 1000000000 rather than 1e+09. Negative zero takes the other branch, because an integer
        // would lose its sign.
        char* end = std::fabs(value) < 1e15 && value == std::trunc(value) &&
                            !(value == 0 && std::signbit(value))
                        ? std::to_chars(at, at + 32, int64_t(value)).ptr
                        : std::to_chars(at, at + 32, value).ptr;
        return w_.EndAttribute(size_t(end - at));
      }
      case TFieldType::BCD: {
        int64_t scaled = s.Get<int64_t>(rec, c);
        char* at = w_.BeginAttribute(name, 24);
        char* out = at;
        // Negated while unsigned, so that the lowest int64_t has a magnitude too.
        uint64_t magnitude = scaled < 0 ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
        if (scaled < 0) *out++ = '-';
        out = std::to_chars(out, out + 20, magnitude / 10000).ptr;
        if (uint64_t fraction = magnitude % 10000) {
          *out++ = '.';
          // Stops when nothing is left, which drops trailing zeros: -12500 gives 1 and the rest
          // 2500, written -1.25. Leading zeros stay, so 500 becomes 0.05. ParseScaled reads either
          // back exactly.
          for (int divisor = 1000; fraction != 0; divisor /= 10) {
            *out++ = char('0' + fraction / uint64_t(divisor));
            fraction %= uint64_t(divisor);
          }
        }
        return w_.EndAttribute(size_t(out - at));
      }
      case TFieldType::Boolean: w_.Attribute(name, s.Get<bool>(rec, c) ? "TRUE" : "FALSE"); return;
      case TFieldType::Date:
      case TFieldType::DateTime: {
        int64_t day, msOfDay;
        if (!SplitDateTime(s.Get<double>(rec, c), day, msOfDay))
          Unsaveable(column, "a date outside the years 1 to 9999");
        char* at = w_.BeginAttribute(name, 24);
        char* end = FormatDateTime(at, day, msOfDay, column.type == TFieldType::DateTime);
        return w_.EndAttribute(size_t(end - at));
      }
      case TFieldType::Blob:
      case TFieldType::Bytes: {
        static const char* hex = "0123456789ABCDEF";
        std::string_view bytes = s.GetText(rec, c);
        char* at = w_.BeginAttribute(name, bytes.size() * 2);
        for (size_t i = 0; i < bytes.size(); ++i) {
          auto b = static_cast<unsigned char>(bytes[i]);
          at[2 * i] = hex[b >> 4];
          at[2 * i + 1] = hex[b & 15];
        }
        return w_.EndAttribute(bytes.size() * 2);
      }
      default: {
        std::string_view text = s.GetText(rec, c);
        // Attribute returns null when the text was written and otherwise the words that say what
        // it cannot hold, which go into the message.
        if (const char* refused = w_.Attribute(name, text)) Unsaveable(column, refused);
        return;
      }
    }
  }

  const Level& level_;
  XmlWriter w_;
  std::unordered_map<std::string, std::string> rowElements_;
};

}  // namespace

// A declared GB encoding is believed even if the bytes would also pass as UTF-8. Otherwise the
// bytes decide: what is not valid UTF-8 is decoded as GB text, whatever encoding it declares. The
// parser gets UTF-8 either way.
std::shared_ptr<DataStore> ReadDataPacketXml(std::string_view bytes) {
  SkipByteOrderMark(bytes);
  if (!DeclaresGbk(bytes) && IsUtf8(bytes)) return ReadUtf8(bytes);
  std::string text;
  try {
    text = text::DecodeFrom(text::kCodePageGB, bytes);
  } catch (const core::EEncodingError&) {
    throw core::EDatabaseError("Invalid datapacket: the file is neither UTF-8 nor GBK text");
  }
  return ReadUtf8(text);
}

// Parses the file piece by piece, so a UTF-8 file need not be in memory as a whole. The file
// should be at its start and able to rewind, because the fallback reads it again from there. It is
// left open for the caller.
std::shared_ptr<DataStore> ReadDataPacketXmlFile(std::FILE* file) {
  constexpr size_t kPiece = 1 << 20;
  // The spare bytes take the character cut off at the end of the piece before, which is at most
  // three bytes long.
  std::string buffer(kPiece + 4, '\0');
  size_t kept = 0;
  bool first = true;
  PacketReader packet;
  XmlReader reader(packet);
  for (;;) {
    size_t got = std::fread(buffer.data() + kept, 1, kPiece, file);
    if (std::ferror(file)) throw core::EDatabaseError("Cannot read the file");
    std::string_view piece(buffer.data(), kept + got);
    if (first) {
      first = false;
      std::string_view start = piece;
      SkipByteOrderMark(start);
      // A file in the program code page is read whole and converted.
      if (DeclaresGbk(start)) return ReadDataPacketXml(ReadRest(file, std::string(piece)));
      piece = start;
    }
    // At the end of the file nothing can complete a cut sequence any more, so the rest is checked
    // as it is, and an incomplete character makes the check fail.
    size_t whole = got == 0 ? piece.size() : WholeCharacters(piece);
    if (!IsUtf8(piece.substr(0, whole))) {
      // Not UTF-8 after all: read again from the start, as text of the program code page.
      std::rewind(file);
      // Rows already read belong to the local packet and are dropped with it; the second reading
      // builds a new store.
      return ReadDataPacketXml(ReadRest(file, ""));
    }
    reader.Feed(piece.substr(0, whole));
    if (got == 0) break;
    kept = piece.size() - whole;
    // The rest is taken from piece, which may start after a byte order mark and not at the start
    // of the buffer. After a short read source and target can overlap, hence memmove.
    std::memmove(buffer.data(), piece.data() + whole, kept);
  }
  reader.Finish();
  return packet.Take();
}

std::string WriteDataPacketXml(const Level& level) { return PacketWriter(level, nullptr).Write(); }

// False reports a failed write to the file. A name or value the file form cannot hold throws
// instead, and by then part of the rows may already be in the file.
bool WriteDataPacketXmlFile(const Level& level, std::FILE* file) {
  PacketWriter writer(level, file);
  writer.Write();
  return !writer.Failed();
}

}  // namespace db::detail
