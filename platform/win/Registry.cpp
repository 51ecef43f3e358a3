/*
 * Turns a text export of registry keys into lookups of string values. OpenLocalMachine picks the
 * file, reads and decodes it, lets a StoreParser build a map of all its keys, then moves the
 * values of the one wanted key into the returned RegistryKey. The file is parsed afresh on each
 * open, and ReadString works on the key's own values, so later edits of the file do not show in a
 * key already opened. Key paths and value names are upper-cased both when stored and when asked
 * for, which makes lookups blind to case.
 */
#include "platform/win/Registry.h"

#include <cstdlib>
#include <sstream>

#include "platform/core/Strings.h"
#include "platform/text/CodePage.h"
#include "platform/win/Paths.h"
#include "platform/win/System.h"

namespace win {

namespace {

std::string& RegistryFileOverride() {
  static std::string path;
  return path;
}

// One text per thread, so a failed open on one thread does not replace the reason another thread
// is about to read.
std::string& LastError() {
  thread_local std::string error;
  return error;
}

using Values = std::map<std::string, std::string>;  // upper-case name -> text

// A store file that is not valid export content.
struct StoreError {
  std::string message;
};

// Both the parser and OpenLocalMachine pass paths through here, so equal keys compare equal in the
// map: "HKEY_LOCAL_MACHINE\Software\App\" becomes "HKEY_LOCAL_MACHINE\SOFTWARE\APP". A path of
// backslashes alone gives an empty text.
std::string NormaliseKeyPath(std::string_view path) {
  std::string key = core::UpperCase(path);
  while (!key.empty() && key.back() == '\\') key.pop_back();
  size_t start = key.find_first_not_of('\\');
  return start == std::string::npos ? std::string() : key.substr(start);
}

[[noreturn]] void Fail(int lineNumber, const std::string& what) {
  throw StoreError{"line " + std::to_string(lineNumber) + ": " + what};
}

// Reads a "quoted" text with \\ and \" escapes starting at line[at]; at ends after the quote.
std::string QuotedText(const std::string& line, size_t& at, int lineNumber) {
  if (at >= line.size() || line[at] != '"') Fail(lineNumber, "a quoted text was expected");
  std::string out;
  for (++at; at < line.size(); ++at) {
    char c = line[at];
    if (c == '"') {
      ++at;
      return out;
    }
    if (c == '\\') {
      if (++at >= line.size() || (line[at] != '\\' && line[at] != '"'))
        Fail(lineNumber, "invalid escape in a quoted text");
      c = line[at];
    }
    out += c;
  }
  Fail(lineNumber, "a quoted text is not closed");
}

void SkipBlanks(const std::string& line, size_t& at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
}

// The values of every key in the store, by upper-case full key path.
class StoreParser {
 public:
  explicit StoreParser(const std::string& content) {
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) lines_.push_back(core::Trim(line));
  }

  std::map<std::string, Values> Parse() {
    size_t i = 0;
    while (i < lines_.size() && lines_[i].empty()) ++i;
    if (i == lines_.size() ||
        (lines_[i] != "REGEDIT4" && lines_[i] != "Windows Registry Editor Version 5.00"))
      throw StoreError{
          "the file does not begin with \"REGEDIT4\" or \"Windows Registry Editor "
          "Version 5.00\""};
    for (++i; i < lines_.size(); ++i) {
      const std::string& line = lines_[i];
      int number = static_cast<int>(i) + 1;
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[') {
        KeyLine(line, number);
      } else if (line[0] == '"' || line[0] == '@') {
        if (!current_) Fail(number, "a value outside any key");
        // ValueLine returns the last line it consumed, and the loop's ++i then steps to the one
        // after it.
        i = ValueLine(i);
      } else {
        Fail(number, "neither a key nor a value");
      }
    }
    return std::move(keys_);
  }

 private:
  void KeyLine(const std::string& line, int number) {
    // This check also rules out a lone "[", so the line has at least two characters and size() - 2
    // below cannot wrap around.
    if (line.back() != ']') Fail(number, "a key line does not end in \"]\"");
    std::string_view inside(line.data() + 1, line.size() - 2);
    bool remove = !inside.empty() && inside[0] == '-';
    if (remove) inside.remove_prefix(1);
    std::string path = NormaliseKeyPath(inside);
    if (!core::StartsText("HKEY_", path)) Fail(number, "a key outside the HKEY_ roots");
    if (remove) {
      // Subkeys sort after their parent but not directly, since digits and upper-case letters sort
      // before the backslash. Removing ...\APP therefore walks over ...\APP2 and keeps it ('2'
      // follows the prefix), while ...\APP\LOG is erased.
      for (auto it = keys_.lower_bound(path);
           it != keys_.end() && core::StartsText(path, it->first);)
        it = (it->first.size() == path.size() || it->first[path.size()] == '\\') ? keys_.erase(it)
                                                                                 : std::next(it);
      // The removed range may hold the key current_ pointed to; a value line that follows now
      // fails until a new key line sets it.
      current_ = nullptr;
    } else {
      // A key that appears twice continues its earlier values, and a repeated name overwrites. Map
      // nodes do not move, so the pointer outlasts later insertions.
      current_ = &keys_[path];
    }
  }

  // Reads the value at line i (and its continuation lines); returns the last line used.
  size_t ValueLine(size_t i) {
    const std::string& line = lines_[i];
    int number = static_cast<int>(i) + 1;
    size_t at = 0;
    std::string name;
    if (line[0] == '@')
      at = 1;
    else
      name = QuotedText(line, at, number);
    SkipBlanks(line, at);
    if (at >= line.size() || line[at] != '=') Fail(number, "\"=\" expected after the value name");
    ++at;
    SkipBlanks(line, at);
    if (at < line.size() && line[at] == '"') {
      std::string value = QuotedText(line, at, number);
      SkipBlanks(line, at);
      if (at != line.size()) Fail(number, "text after the quoted value");
      (*current_)[core::UpperCase(name)] = std::move(value);
      return i;
    }
    if (line.substr(at) == "-") {
      current_->erase(core::UpperCase(name));
      return i;
    }
    // For "N"=dword:1 the search starts at index 4 and finds the colon at 9; a colon right at
    // index 4 would leave no type name.
    size_t colon = line.find(':', at);
    if (colon == std::string::npos || colon == at) Fail(number, "a value of unknown form");
    // A typed value (dword:, hex:, hex(2): ...) is not a string; a trailing "\" continues it.
    while (!lines_[i].empty() && lines_[i].back() == '\\' && i + 1 < lines_.size()) ++i;
    // An earlier string under this name goes too, so after a later typed value the name reads as
    // missing.
    current_->erase(core::UpperCase(name));
    return i;
  }

  std::vector<std::string> lines_;
  std::map<std::string, Values> keys_;
  Values* current_ = nullptr;
};

}  // namespace

void SetRegistryFile(const std::string& nativePath) { RegistryFileOverride() = nativePath; }

std::string RegistryFile() {
  if (!RegistryFileOverride().empty()) return RegistryFileOverride();
  return GetEnvironmentVariable("ORM_REGISTRY");
}

std::string LastRegistryError() { return LastError(); }

std::optional<RegistryKey> RegistryKey::OpenLocalMachine(const std::string& keyPath) {
  std::string file = RegistryFile();
  std::string full = NormaliseKeyPath("HKEY_LOCAL_MACHINE\\" + keyPath);
  if (file.empty()) {
    LastError() = "No registry store is configured (ORM_REGISTRY)";
    return std::nullopt;
  }
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) {
    LastError() = "Registry store '" + file + "' cannot be read";
    return std::nullopt;
  }
  std::map<std::string, Values> keys;
  // Only StoreError becomes a message here; other exceptions, such as a failed allocation, reach
  // the caller.
  try {
    keys = StoreParser(text::DecodeTextFile(bytes)).Parse();
  } catch (const StoreError& e) {
    LastError() = "Registry store '" + file + "' is not a valid registry export: " + e.message;
    return std::nullopt;
  }
  auto it = keys.find(full);
  if (it == keys.end()) {
    LastError() = "Registry key '" + full + "' does not exist";
    return std::nullopt;
  }
  LastError().clear();
  RegistryKey key;
  key.values_ = std::move(it->second);
  return key;
}

std::optional<std::string> RegistryKey::ReadString(const std::string& name) const {
  auto it = values_.find(core::UpperCase(name));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

}  // namespace win
