#include "localisation/Language.h"

#include <cstring>

#include "common/HarrowIni.h"
#include "localisation/CodePageCells.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/text/CodePage.h"
#include "platform/win/Paths.h"

namespace {

using localisation::CodePageCells;

// The UTF-8 bytes a character becomes: its counterpart's, or its own where it stays as it is,
// so that the walk writes every character the same way. Every cell of both pages is in the
// Basic Multilingual Plane, so three bytes suffice.
struct Counterpart {
  char bytes[3];
  uint8_t length;
};
using CharacterMap = std::vector<Counterpart>;
constexpr size_t kMapSize = 0x10000;  // every character of the Basic Multilingual Plane

struct LanguageTables {
  std::vector<uint16_t> big5Table, gbTable;
  // The tables as maps over characters, derived at load: converting a character through its
  // map gives what encoding it, replacing its pair through the table and decoding gives.
  CharacterMap big5ToGB, gbToBig5;
};

LanguageTables& Tables() {
  static LanguageTables tables;
  return tables;
}

LanguageMessageSink& MessageSink() {
  static LanguageMessageSink sink;
  return sink;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void Malformed(size_t lineNumber, const std::string& why) {
  throw core::EConvertError("Language file, line " + std::to_string(lineNumber) + ": " + why);
}

// The code of one entry: four upper-case hexadecimal digits in characters 2 to 5 after "=".
uint16_t EntryValue(std::string_view line, size_t lineNumber) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) Malformed(lineNumber, "the entry has no \"=\"");
  const std::string_view value = line.substr(equals + 1);
  if (value.size() < 5) Malformed(lineNumber, "the entry has no four-digit code");
  unsigned code = 0;
  for (size_t i = 1; i <= 4; ++i) {
    const int digit = HexValue(value[i]);
    if (digit < 0) {
      std::string message = "'";
      message += value.substr(1, 4);
      message += "' is not a valid hexadecimal code";
      Malformed(lineNumber, message);
    }
    code = code << 4 | static_cast<unsigned>(digit);
  }
  return static_cast<uint16_t>(code);
}

// Both tables of a file's text; raises EConvertError on any line that is not an entry in its
// place, so that a damaged file never yields shifted tables.
void ParseTables(std::string_view content, std::vector<uint16_t>& big5, std::vector<uint16_t>& gb) {
  size_t lineNumber = 0, start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string line = core::Trim(content.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == '[') continue;
    if (line.rfind("BIG5", 0) == 0) {
      if (!gb.empty()) Malformed(lineNumber, "a BIG5 entry follows the GB entries");
      big5.push_back(EntryValue(line, lineNumber));
    } else if (line.rfind("GB", 0) == 0) {
      gb.push_back(EntryValue(line, lineNumber));
    } else {
      Malformed(lineNumber, "the line is neither a section header nor an entry");
    }
  }
}

// The character map of a table: the character at each ordinal's pair (when the source page
// writes it with that pair) goes to the character of the entry's code in the target page.
CharacterMap MapOf(const std::vector<uint16_t>& table, uint16_t (*codeOfOrdinal)(int),
                   int sourcePage, int targetPage) {
  const CodePageCells& source = CodePageCells::Of(sourcePage);
  const CodePageCells& target = CodePageCells::Of(targetPage);
  CharacterMap map(kMapSize, Counterpart{});
  for (char32_t c = 0x80; c < kMapSize; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // not characters: a walk never looks them up
    std::string utf8;
    localisation::AppendUtf8(utf8, c);
    std::memcpy(map[c].bytes, utf8.data(), utf8.size());
    map[c].length = static_cast<uint8_t>(utf8.size());
  }
  for (size_t ordinal = 0; ordinal < table.size(); ++ordinal) {
    const uint16_t code = codeOfOrdinal(static_cast<int>(ordinal));
    if (code == 0) break;  // past the last ordinal a pair can have
    const std::optional<char32_t> from = source.Decode(code);
    const std::optional<char32_t> to = target.Decode(table[ordinal]);
    if (from && to && *to < 0x10000 && source.Encode(*from) == code) {
      std::string utf8;
      localisation::AppendUtf8(utf8, *to);
      Counterpart& counterpart = map[*from];
      std::memcpy(counterpart.bytes, utf8.data(), utf8.size());
      counterpart.length = static_cast<uint8_t>(utf8.size());
    }
  }
  return map;
}

// Writes a character as its map says and returns where the output goes on. The four bytes
// copied at once are the three of the text and the length, which the next write covers.
inline char* Put(char* to, const Counterpart& becomes) {
  std::memcpy(to, &becomes, 4);
  return to + becomes.length;
}

std::string Translate(std::string_view text, const CharacterMap& map) {
  static_assert(sizeof(Counterpart) == 4);
  if (map.size() != kMapSize) return std::string(text);  // no table loaded: nothing to replace
  // A character becomes at most three bytes from at least two, so the text grows by half at
  // most; four bytes of slack let every write copy four bytes.
  std::string out(text.size() + text.size() / 2 + 4, '\0');
  // Locals the output writes cannot alias, so the table stays in a register.
  const Counterpart* const table = map.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = in + text.size();
  char* to = out.data();
  while (in < end) {
    if (*in < 0x80) {
      // ASCII passes eight bytes at a time.
      uint64_t word;
      while (end - in >= 8 && (std::memcpy(&word, in, 8), (word & 0x8080808080808080ULL) == 0)) {
        std::memcpy(to, &word, 8);
        in += 8, to += 8;
      }
      while (in < end && *in < 0x80) *to++ = static_cast<char>(*in++);
      continue;
    }
    // Chinese characters are three-byte sequences: the form is checked on four bytes at once,
    // then the character is decoded and looked up in one step.
    if (end - in >= 4) {
      uint32_t word;
      std::memcpy(&word, in, 4);
      if ((word & 0xC0C0F0u) == 0x8080E0u) {
        const uint32_t code = (word & 0x0Fu) << 12 | (word >> 2 & 0xFC0u) | (word >> 16 & 0x3Fu);
        if (code >= 0x800 && table[code].length != 0) {  // surrogates have no entry
          to = Put(to, table[code]);
          in += 3;
          continue;
        }
      }
    }
    const size_t offset =
        static_cast<size_t>(in - reinterpret_cast<const unsigned char*>(text.data()));
    const localisation::Utf8Character c = localisation::Utf8At(text, offset);
    if (c.code < kMapSize) {
      to = Put(to, table[c.code]);
    } else {
      std::memcpy(to, in, c.length);
      to += c.length;
    }
    in += c.length;
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

}  // namespace

void LoadLanguageTables() {
  const std::string fileName = THarrowIniC().ClientPath + "Language";
  if (!win::FileExists(fileName)) {
    if (MessageSink()) MessageSink()("找不到 Language 档 !!");
    return;
  }
  std::string content;
  if (!win::ReadWholeFile(fileName, content))
    throw core::EInOutError("Cannot read the Language file " + fileName, 0);
  LanguageTables loaded;
  ParseTables(content, loaded.big5Table, loaded.gbTable);
  loaded.big5ToGB =
      MapOf(loaded.big5Table, Big5CodeOfOrdinal, text::kCodePageBig5, text::kCodePageGB);
  loaded.gbToBig5 = MapOf(loaded.gbTable, GBCodeOfOrdinal, text::kCodePageGB, text::kCodePageBig5);
  Tables() = std::move(loaded);
}

core::Variant Big5ToGBByTable(std::string_view text) {
  if (Tables().big5Table.empty()) LoadLanguageTables();
  return Translate(text, Tables().big5ToGB);
}

core::Variant GBToBig5ByTable(std::string_view text) {
  if (Tables().gbTable.empty()) LoadLanguageTables();
  return Translate(text, Tables().gbToBig5);
}

const std::vector<uint16_t>& Big5Table() { return Tables().big5Table; }
const std::vector<uint16_t>& GBTable() { return Tables().gbTable; }
size_t Big5TableSize() { return Tables().big5Table.size(); }
size_t GBTableSize() { return Tables().gbTable.size(); }

void ReleaseLanguageTables() { Tables() = LanguageTables(); }

void SetLanguageMessageSink(LanguageMessageSink sink) { MessageSink() = std::move(sink); }

uint16_t Big5CodeOfOrdinal(int ordinal) {
  if (ordinal < 0 || ordinal >= kBig5Ordinals) return 0;
  const int lead = 0xA1 + ordinal / 157, cell = ordinal % 157;
  const int trail = cell < 63 ? 0x40 + cell : 0xA1 + (cell - 63);
  return static_cast<uint16_t>(lead << 8 | trail);
}

// Only GB2312 cells have GB ordinals: a GBK pair with a trail byte below 0xA1 would otherwise
// land on another character's entry.
uint16_t GBCodeOfOrdinal(int ordinal) {
  if (ordinal < 0 || ordinal >= kGBOrdinals) return 0;
  return static_cast<uint16_t>((0xA1 + ordinal / 94) << 8 | (0xA1 + ordinal % 94));
}
