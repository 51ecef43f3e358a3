#include "platform/db/DataPacketXml.h"

#include <cmath>
#include <cstdio>

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/db/Packet.h"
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

bool IsTrue(const std::string* value) {
  return value && (core::SameText(*value, "true") || *value == "1");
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

TFieldType TypeOf(const XmlElement& field) {
  const std::string* token = field.Attribute("fieldtype");
  if (!token) Invalid("a field has no fieldtype", field.line);
  const std::string* subtype = field.Attribute("SUBTYPE");
  for (const XmlType& t : kXmlTypes)
    if (core::SameText(*token, t.token) &&
        (!t.subtype || (subtype && core::SameText(*subtype, t.subtype))))
      return t.type;
  Invalid("unknown fieldtype \"" + *token + "\"", field.line);
}

std::vector<ColumnDef> ReadFields(const XmlElement& fields, int depth) {
  if (depth > midas::kMaxNestingDepth) Invalid("nested datasets are too deep", fields.line);
  std::vector<ColumnDef> columns;
  for (const XmlElement& field : fields.children) {
    if (!core::SameText(field.name, "FIELD")) continue;
    ColumnDef c;
    const std::string* name = field.Attribute("attrname");
    if (!name || name->empty()) Invalid("a field has no attrname", field.line);
    c.name = *name;
    for (const ColumnDef& other : columns)
      if (core::SameText(other.name, c.name))
        Invalid("field " + c.name + " appears twice", field.line);
    c.type = TypeOf(field);
    if (const std::string* width = field.Attribute("WIDTH")) {
      int32_t value;
      if (!core::TryStrToInt(*width, value) || value < 0)
        Invalid("field " + c.name + " has an invalid WIDTH", field.line);
      if (IsTextType(c.type)) c.size = value;
    }
    if (IsTrue(field.Attribute("required"))) c.flags |= kColumnRequired;
    if (IsTrue(field.Attribute("readonly"))) c.flags |= kColumnReadOnly;
    if (IsTrue(field.Attribute("hidden"))) c.flags |= kColumnHidden;
    if (c.type == TFieldType::DataSet) {
      const XmlElement* nested = field.Child("FIELDS");
      if (!nested) Invalid("nested field " + c.name + " has no FIELDS", field.line);
      c.nested = ReadFields(*nested, depth + 1);
    }
    columns.push_back(std::move(c));
  }
  return columns;
}

// ---- Values ----

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "YYYYMMDD" or "YYYY-MM-DD", then optionally "T" or a blank and "hh:nn[:ss[zzz]]".
bool ParseDateTime(std::string_view text, core::TDateTime& result) {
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
  if (!core::TryEncodeDate(year, month, day, result)) return false;
  if (at == text.size()) return true;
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
    if (at < text.size() && text[at] == '.') ++at;
    if (at < text.size() && (!digits(at, 3, ms) || at + 3 != text.size())) return false;
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  result.value += core::EncodeTime(hour, minute, second, ms).value;
  return true;
}

core::Variant ParseValue(const ColumnDef& c, const std::string& text, int line) {
  auto bad = [&]() -> core::Variant {
    Invalid("field " + c.name + " cannot hold \"" + text + "\"", line);
  };
  switch (c.type) {
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Word:
    case TFieldType::Largeint: {
      int64_t value;
      if (!core::TryStrToInt64(text, value)) return bad();
      return value;
    }
    case TFieldType::Float:
    case TFieldType::Currency:
    case TFieldType::BCD: {
      double value;
      if (!core::TryStrToFloat(text, value) || !std::isfinite(value)) return bad();
      return value;
    }
    case TFieldType::Boolean:
      if (core::SameText(text, "TRUE") || text == "1") return true;
      if (core::SameText(text, "FALSE") || text == "0") return false;
      return bad();
    case TFieldType::Date:
    case TFieldType::DateTime: {
      core::TDateTime value;
      if (!ParseDateTime(text, value)) return bad();
      return value;
    }
    case TFieldType::Blob:
    case TFieldType::Bytes: {
      if (text.size() % 2 != 0) return bad();
      std::string bytes;
      for (size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return bad();
        bytes += static_cast<char>(high * 16 + low);
      }
      return bytes;
    }
    default: return text;
  }
}

// ---- Rows ----

RecId ReadRecord(Level& level, const XmlElement& row) {
  const std::vector<ColumnDef>& columns = level.Columns();
  RecId rec = level.Store().Allocate();
  try {
    for (size_t c = 0; c < columns.size(); ++c) {
      if (columns[c].type == TFieldType::DataSet) continue;
      if (const std::string* text = row.Attribute(columns[c].name))
        StoreValue(level, rec, c, ParseValue(columns[c], *text, row.line));
    }
  } catch (const core::EDatabaseError& e) {
    level.Store().Release(rec);
    if (core::StartsText("Invalid datapacket", e.Message())) throw;
    Invalid(e.Message(), row.line);
  }
  return rec;
}

// Details may be marked on an unchanged, inserted or modified row; the other states go
// alone, except that an original may be deleted (3).
int RowStateOf(const XmlElement& row) {
  const std::string* text = row.Attribute("RowState");
  if (!text) return 0;
  int32_t state = 0;
  bool valid = core::TryStrToInt(*text, state) && state >= 0;
  int base = state & ~midas::kRowDetailsOnly;
  if (valid && (state & midas::kRowDetailsOnly))
    valid = base == 0 || base == midas::kRowInserted || base == midas::kRowModified;
  if (valid)
    valid = base == 0 || base == midas::kRowOriginal || base == midas::kRowDeleted ||
            base == (midas::kRowOriginal | midas::kRowDeleted) || base == midas::kRowInserted ||
            base == midas::kRowModified;
  if (!valid) Invalid("invalid RowState \"" + *text + "\"", row.line);
  return state;
}

void ReadRows(Level& level, uint32_t group, const XmlElement& parent, std::vector<RowId>* rowAt,
              bool underInsert);

// The nested rows of a row; below an inserted row every row must be inserted too.
void ReadNested(Level& level, RowId row, const XmlElement& element, bool inserted) {
  const std::vector<ColumnDef>& columns = level.Columns();
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].type != TFieldType::DataSet) continue;
    const XmlElement* nested = element.Child(columns[c].name);
    if (!nested) continue;
    Level& child = *level.Child(c);
    ReadRows(child, child.EnsureGroup(row), *nested, nullptr, inserted);
  }
}

void ReadRows(Level& level, uint32_t group, const XmlElement& parent, std::vector<RowId>* rowAt,
              bool underInsert) {
  bool topLevel = rowAt != nullptr;
  RecId original = kNoRecord;
  int originalLine = 0;
  try {
    for (const XmlElement& element : parent.children) {
      bool isRow =
          topLevel ? core::SameText(element.name, "ROW") : core::StartsText("ROW", element.name);
      if (!isRow) continue;
      int state = RowStateOf(element);
      if (underInsert && !(state & midas::kRowInserted))
        Invalid("a row below an inserted row is not inserted", element.line);
      RecId rec = ReadRecord(level, element);
      if ((state & midas::kRowOriginal) && !(state & midas::kRowDeleted)) {
        if (original != kNoRecord) {
          level.Store().Release(rec);
          Invalid("an original row without its modified row", originalLine);
        }
        original = rec;
        originalLine = element.line;
        if (rowAt) rowAt->push_back(kNoRow);
        continue;
      }
      RowId row;
      if (state & midas::kRowModified) {
        if (original == kNoRecord) {
          level.Store().Release(rec);
          Invalid("a modified row without its original row", element.line);
        }
        row = level.AddFetched(group, original);
        original = kNoRecord;
        level.CommitEdit(row, rec);
      } else {
        if (original != kNoRecord)
          Invalid("an original row without its modified row", originalLine);
        if (state & midas::kRowInserted) {
          row = level.AddPending(group, rec);
          level.CommitInsert(row, SIZE_MAX);
        } else {
          row = level.AddFetched(group, rec);
        }
      }
      if (rowAt) rowAt->push_back(row);
      ReadNested(level, row, element, state & midas::kRowInserted);
      if (state & midas::kRowDeleted) level.Delete(row);
    }
    if (original != kNoRecord) Invalid("an original row without its modified row", originalLine);
  } catch (...) {
    if (original != kNoRecord) level.Store().Release(original);
    throw;
  }
}

// The CHANGE_LOG triples (position of the changed row, position of its original or 0,
// state), positions counting the top-level ROW elements from 1.
std::vector<int64_t> ReadChangeLog(const XmlElement& metadata) {
  std::vector<int64_t> log;
  const XmlElement* params = metadata.Child("PARAMS");
  const std::string* text = params ? params->Attribute("CHANGE_LOG") : nullptr;
  if (!text) return log;
  for (const std::string& item : core::SplitString(core::Trim(*text), ' ')) {
    if (item.empty()) continue;
    int64_t value;
    if (!core::TryStrToInt64(item, value) || value < 0)
      Invalid("CHANGE_LOG holds \"" + item + "\"", params->line);
    log.push_back(value);
  }
  if (log.size() % 3 != 0) Invalid("CHANGE_LOG is not made of triples", params->line);
  return log;
}

// Puts the top-level changes in the order the log gives them.
void ApplyChangeLog(Level& level, const std::vector<int64_t>& log, const std::vector<RowId>& rowAt,
                    int line) {
  std::vector<RowId> order;
  for (size_t i = 0; i < log.size(); i += 3) {
    int64_t position = log[i];
    if (position < 1 || size_t(position) > rowAt.size() || rowAt[size_t(position - 1)] == kNoRow ||
        !level.HasOwnChange(rowAt[size_t(position - 1)]))
      Invalid("CHANGE_LOG names row " + std::to_string(position) + ", which has no change", line);
    order.push_back(rowAt[size_t(position - 1)]);
  }
  level.OrderChanges(0, order);
}

// ---- Writing ----

std::string FloatText(double value) {
  std::string text = core::FloatToStr(value);
  double back;
  if (core::TryStrToFloat(text, back) && back == value) return text;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

std::string BcdText(int64_t scaled) {
  bool negative = scaled < 0;
  uint64_t magnitude = negative ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
  std::string text = std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    digits.insert(0, 4 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return negative ? "-" + text : text;
}

std::string DateTimeText(double days, bool withTime) {
  core::TDateTime value(days);
  std::string text = core::FormatDateTime("yyyymmdd", value);
  if (withTime) text += "T" + core::FormatDateTime("hh:nn:sszzz", value);
  return text;
}

std::string ValueText(const Level& level, RecId rec, size_t c) {
  const RowStore& s = level.Store();
  switch (level.Columns()[c].type) {
    case TFieldType::Smallint: return std::to_string(s.Get<int16_t>(rec, c));
    case TFieldType::Word: return std::to_string(s.Get<uint16_t>(rec, c));
    case TFieldType::Integer: return std::to_string(s.Get<int32_t>(rec, c));
    case TFieldType::Largeint: return std::to_string(s.Get<int64_t>(rec, c));
    case TFieldType::Float:
    case TFieldType::Currency: return FloatText(s.Get<double>(rec, c));
    case TFieldType::BCD: return BcdText(s.Get<int64_t>(rec, c));
    case TFieldType::Boolean: return s.Get<bool>(rec, c) ? "TRUE" : "FALSE";
    case TFieldType::Date: return DateTimeText(s.Get<double>(rec, c), false);
    case TFieldType::DateTime: return DateTimeText(s.Get<double>(rec, c), true);
    case TFieldType::Blob:
    case TFieldType::Bytes: {
      static const char* hex = "0123456789ABCDEF";
      std::string text;
      for (unsigned char b : s.GetText(rec, c)) {
        text += hex[b >> 4];
        text += hex[b & 15];
      }
      return text;
    }
    default: return std::string(s.GetText(rec, c));
  }
}

void WriteFields(XmlWriter& w, const std::vector<ColumnDef>& columns) {
  w.Open("FIELDS");
  for (const ColumnDef& c : columns) {
    w.Open("FIELD");
    w.Attribute("attrname", c.name);
    const XmlType* written = nullptr;
    for (const XmlType& t : kXmlTypes)
      if (t.type == c.type) {
        written = &t;
        break;
      }
    if (!written)
      throw core::EDatabaseError("Field '" + c.name + "' of type " + FieldTypeName(c.type) +
                                 " cannot be saved in a datapacket");
    w.Attribute("fieldtype", written->token);
    if (written->subtype) w.Attribute("SUBTYPE", written->subtype);
    if (c.type == TFieldType::BCD) w.Attribute("DECIMALS", "4");
    if (IsTextType(c.type)) w.Attribute("WIDTH", std::to_string(c.size));
    if (c.flags & kColumnRequired) w.Attribute("required", "true");
    if (c.flags & kColumnReadOnly) w.Attribute("readonly", "true");
    if (c.flags & kColumnHidden) w.Attribute("hidden", "true");
    if (c.type == TFieldType::DataSet) WriteFields(w, c.nested);
    w.Close();
  }
  w.Close();
}

struct Positions;
void WriteGroup(XmlWriter* w, const std::string& element, const Level& level, uint32_t group,
                Positions* positions);

// One ROW element: values as attributes (a null value has none), nested rows inside.
void WriteRow(XmlWriter& w, const std::string& element, const Level& level, RowId row, RecId rec,
              int state, bool withNested) {
  const std::vector<ColumnDef>& columns = level.Columns();
  w.Open(element);
  if (state) w.Attribute("RowState", std::to_string(state));
  for (size_t c = 0; c < columns.size(); ++c)
    if (columns[c].type != TFieldType::DataSet && !level.Store().IsNull(rec, c))
      w.Attribute(columns[c].name, ValueText(level, rec, c));
  if (withNested) {
    for (size_t c = 0; c < columns.size(); ++c) {
      if (columns[c].type != TFieldType::DataSet) continue;
      const Level& child = *level.Child(c);
      uint32_t g = child.GroupOf(row);
      if (g == 0) continue;
      w.Open(columns[c].name);
      WriteGroup(&w, "ROW" + columns[c].name, child, g, nullptr);
      w.Close();
    }
  }
  w.Close();
}

// Where the rows of the top level went in the file, for the CHANGE_LOG: by row, its
// position and its original's (0 when it has none).
struct Positions {
  std::vector<std::pair<int, int>> of;
};

// The rows of a group: live rows in order (a modified row after its original), then the
// deleted ones in the order they were deleted. Without a writer it only counts positions.
void WriteGroup(XmlWriter* w, const std::string& element, const Level& level, uint32_t group,
                Positions* positions) {
  int position = 0;
  auto emit = [&](RowId row, RecId rec, int state, bool withNested) {
    if (w) WriteRow(*w, element, level, row, rec, state, withNested);
    return ++position;
  };
  auto detailFlag = [&](RowId row) {
    return level.HasChangedDetails(row) ? int(midas::kRowDetailsOnly) : 0;
  };
  for (RowId row : level.GroupAt(group).rows) {
    const RowInfo& info = level.Row(row);
    int original = 0, at;
    if (info.state == RowState::Modified) {
      original = emit(row, info.original, midas::kRowOriginal, false);
      at = emit(row, info.current, midas::kRowModified | detailFlag(row), true);
    } else if (info.state == RowState::Inserted) {
      at = emit(row, info.current, midas::kRowInserted, true);
    } else {
      at = emit(row, info.current, detailFlag(row), true);
    }
    if (positions) positions->of[row] = {at, original};
  }
  for (RowId row : level.GroupAt(group).changed) {
    const RowInfo& info = level.Row(row);
    if (info.state != RowState::Deleted) continue;
    int at = emit(row, info.original, midas::kRowDeleted, true);
    if (positions) positions->of[row] = {at, 0};
  }
}

// The CHANGE_LOG text: one triple per top-level change, in the order of the changes.
std::string ChangeLogText(const Level& level, const Positions& positions) {
  std::string text;
  for (RowId row : level.GroupAt(0).changed) {
    if (!level.HasOwnChange(row)) continue;
    RowState state = level.Row(row).state;
    int code = state == RowState::Inserted  ? midas::kRowInserted
               : state == RowState::Deleted ? midas::kRowDeleted
                                            : midas::kRowModified;
    auto [at, original] = positions.of[row];
    text += (text.empty() ? "" : " ") + std::to_string(at) + " " + std::to_string(original) + " " +
            std::to_string(code);
  }
  return text;
}

}  // namespace

std::shared_ptr<DataStore> ReadDataPacketXml(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::string text;
  std::string encoding = XmlDeclaredEncoding(bytes);
  bool gbk = core::SameText(encoding, "GB2312") || core::SameText(encoding, "GBK") ||
             core::SameText(encoding, "CP936") || core::SameText(encoding, "GB18030");
  if (gbk || !text::IsValidUtf8(bytes)) {
    try {
      text = text::DecodeFrom(text::kCodePageGB, bytes);
    } catch (const core::EEncodingError&) {
      throw core::EDatabaseError("Invalid datapacket: the file is neither UTF-8 nor GBK text");
    }
  } else {
    text.assign(bytes);
  }
  XmlElement root = ParseXml(text);
  if (!core::SameText(root.name, "DATAPACKET"))
    Invalid("the document is not a DATAPACKET", root.line);
  const XmlElement* metadata = root.Child("METADATA");
  if (!metadata) Invalid("the DATAPACKET has no METADATA", root.line);
  const XmlElement* fields = metadata->Child("FIELDS");
  if (!fields) Invalid("the METADATA has no FIELDS", metadata->line);
  std::vector<int64_t> log = ReadChangeLog(*metadata);
  auto store = std::make_shared<DataStore>();
  store->top = std::make_unique<Level>(ReadFields(*fields, 1));
  if (store->top->Columns().empty()) Invalid("the datapacket has no fields", fields->line);
  std::vector<RowId> rowAt;
  if (const XmlElement* rows = root.Child("ROWDATA"))
    ReadRows(*store->top, 0, *rows, &rowAt, false);
  ApplyChangeLog(*store->top, log, rowAt, metadata->line);
  return store;
}

std::string WriteDataPacketXml(const Level& level) {
  Positions positions{std::vector<std::pair<int, int>>(level.RowCount())};
  WriteGroup(nullptr, "ROW", level, 0, &positions);
  XmlWriter w;
  w.Open("DATAPACKET");
  w.Attribute("Version", "2.0");
  w.Open("METADATA");
  WriteFields(w, level.Columns());
  w.Open("PARAMS");
  std::string log = ChangeLogText(level, positions);
  if (!log.empty()) w.Attribute("CHANGE_LOG", log);
  w.Close();
  w.Close();
  w.Open("ROWDATA");
  WriteGroup(&w, "ROW", level, 0, nullptr);
  w.Close();
  return w.Finish();
}

}  // namespace db::detail
