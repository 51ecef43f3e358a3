// make_language: writes the "Language" file of GB and Big5 character tables from the system's
// converters. Every Big5 cell is decoded, turned Simplified with OpenCC's Taiwan-form
// configuration and encoded in GBK; every GB2312 cell is decoded, turned Traditional in Taiwan
// form (whose results Big5 can encode) and encoded in Big5. Characters are encoded through the
// code pages' cell tables: asking the Big5 converter for characters it lacks is very slow.
//
// Usage: make_language <output file>
#include <opencc/opencc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "localisation/CodePageCells.h"
#include "localisation/Language.h"
#include "platform/core/CommandLine.h"
#include "platform/text/CodePage.h"

namespace {

using localisation::CodePageCells;

// One OpenCC configuration, open for the life of the object.
class OpenCC {
 public:
  explicit OpenCC(const char* config) : handle_(opencc_open(config)) {
    if (handle_ == reinterpret_cast<opencc_t>(-1))
      throw std::runtime_error(std::string("OpenCC configuration ") + config +
                               " cannot be opened: " + opencc_error());
  }
  ~OpenCC() { opencc_close(handle_); }
  OpenCC(const OpenCC&) = delete;
  OpenCC& operator=(const OpenCC&) = delete;

  std::string Convert(const std::string& utf8) const {
    char* converted = opencc_convert_utf8(handle_, utf8.data(), utf8.size());
    if (!converted) throw std::runtime_error(std::string("OpenCC failed: ") + opencc_error());
    std::string result(converted);
    opencc_convert_utf8_free(converted);
    return result;
  }

 private:
  opencc_t handle_;
};

bool IsPrivateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// The entries of one table: each ordinal's character, converted, encoded in the target page;
// 0 where there is no character or no counterpart. All characters go through OpenCC in one
// call, one per line, so that no phrase can span two of them.
std::vector<uint16_t> BuildTable(int ordinals, uint16_t (*codeOfOrdinal)(int), int sourcePage,
                                 int targetPage, const OpenCC& converter) {
  const CodePageCells& source = CodePageCells::Of(sourcePage);
  const CodePageCells& target = CodePageCells::Of(targetPage);
  std::vector<int> ordinalOfLine;
  std::string lines;
  for (int ordinal = 0; ordinal < ordinals; ++ordinal) {
    const auto character = source.Decode(codeOfOrdinal(ordinal));
    if (!character || IsPrivateUse(*character)) continue;
    localisation::AppendUtf8(lines, *character);
    lines += '\n';
    ordinalOfLine.push_back(ordinal);
  }
  const std::string converted = converter.Convert(lines);

  std::vector<uint16_t> table(static_cast<size_t>(ordinals), 0);
  size_t start = 0;
  for (int ordinal : ordinalOfLine) {
    const size_t end = converted.find('\n', start);
    if (end == std::string::npos) throw std::runtime_error("OpenCC changed the number of lines");
    const std::string_view line(converted.data() + start, end - start);
    start = end + 1;
    const localisation::Utf8Character c = localisation::Utf8At(line, 0);
    if (c.length != line.size() || IsPrivateUse(c.code)) continue;  // no single counterpart
    if (auto code = target.Encode(c.code)) table[static_cast<size_t>(ordinal)] = *code;
  }
  return table;
}

void WriteSection(std::ostream& out, const char* kind, const std::vector<uint16_t>& table,
                  uint16_t (*codeOfOrdinal)(int)) {
  out << '[' << kind << "]\r\n";
  char line[32];
  for (size_t ordinal = 0; ordinal < table.size(); ++ordinal) {
    std::snprintf(line, sizeof line, "%s%04X=$%04X\r\n", kind,
                  codeOfOrdinal(static_cast<int>(ordinal)), table[ordinal]);
    out << line;
  }
}

size_t CountMapped(const std::vector<uint16_t>& table) {
  size_t n = 0;
  for (uint16_t code : table) n += code != 0;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  core::CommandLine commandLine(
      "make_language", "make_language <output file>",
      "Writes the Language file of GB and Big5 character tables from the system's converters.");
  commandLine.Positionals({"output file"}, arguments);
  if (auto exitCode = commandLine.Parse(argc, argv)) return *exitCode;
  try {
    const std::vector<uint16_t> big5 =
        BuildTable(kBig5Ordinals, Big5CodeOfOrdinal, text::kCodePageBig5, text::kCodePageGB,
                   OpenCC("tw2s.json"));
    const std::vector<uint16_t> gb = BuildTable(kGBOrdinals, GBCodeOfOrdinal, text::kCodePageGB,
                                                text::kCodePageBig5, OpenCC("s2tw.json"));

    // Written beside the target and renamed, so that a failed run leaves no partial file.
    const std::filesystem::path target(arguments[0]);
    std::filesystem::path partial = target;
    partial += ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      WriteSection(out, "BIG5", big5, Big5CodeOfOrdinal);
      WriteSection(out, "GB", gb, GBCodeOfOrdinal);
      out.flush();
      if (!out) throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, target);
    std::cout << "Language: " << CountMapped(big5) << " of " << big5.size() << " Big5 cells and "
              << CountMapped(gb) << " of " << gb.size() << " GB2312 cells have a counterpart\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "make_language: " << e.what() << '\n';
    return 1;
  }
}
