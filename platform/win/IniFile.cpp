/*
 * Parses a whole ini file in the constructor and answers reads from memory. Each section keeps its
 * pairs in file order beside an index of upper-case names, so listings keep the order while Find
 * needs no scan. The typed reads build on ReadString; later changes to the file are not seen.
 */
#include "platform/win/IniFile.h"

#include <algorithm>

#include "platform/core/Strings.h"
#include "platform/text/CodePage.h"
#include "platform/win/Paths.h"

namespace win {

namespace {

std::string Unquoted(std::string_view value) {
  // The size test keeps a lone quote from counting as both ends. Both quotes must be the same
  // character: "'a'" loses its pair, while a mixed pair stays.
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

}  // namespace

IniFile::IniFile(const std::string& windowsPath) {
  std::string bytes;
  exists_ = ReadWholeFile(windowsPath, bytes);
  if (!exists_) return;
  Section* current = nullptr;
  std::string text = text::DecodeTextFile(bytes);
  for (size_t start = 0; start <= text.size();) {
    // The last line may lack a newline: end is then the text size, and start moves past it, which
    // ends the loop.
    size_t end = std::min(text.find('\n', start), text.size());
    std::string line = core::Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // Without a closing bracket the rest of the line is the name, so "[Main" opens Main.
      std::string name =
          core::Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      // A section that appears twice goes on filling the same entry. The pointer stays valid
      // because a std::map doesn't move its elements.
      current = &sections_[core::UpperCase(name)];
      continue;
    }
    size_t equals = line.find('=');
    if (!current || equals == std::string::npos) continue;
    // The first "=" splits the line, so "a=b=c" gives the name "a" and the value "b=c".
    std::string_view rest = std::string_view(line).substr(equals + 1);
    std::string name = core::TrimRight(std::string_view(line).substr(0, equals));
    // One lookup per line keeps reading linear in the size of the file.
    if (current->index.emplace(core::UpperCase(name), current->entries.size()).second)
      current->entries.emplace_back(std::move(name), Unquoted(core::TrimLeft(rest)));
  }
}

// The result points into this object's entries and must not outlive it. Null means that the
// section or the name is missing.
const std::string* IniFile::Find(const std::string& section, const std::string& name) const {
  auto it = sections_.find(core::UpperCase(section));
  if (it == sections_.end()) return nullptr;
  auto entry = it->second.index.find(core::UpperCase(name));
  return entry == it->second.index.end() ? nullptr : &it->second.entries[entry->second].second;
}

std::string IniFile::ReadString(const std::string& section, const std::string& name,
                                const std::string& fallback) const {
  const std::string* value = Find(section, name);
  return value ? *value : fallback;
}

int IniFile::ReadInteger(const std::string& section, const std::string& name, int fallback) const {
  // A missing name reads as empty text, which is no number, so it ends in the fallback like any
  // malformed value.
  return core::StrToIntDef(ReadString(section, name, ""), fallback);
}

bool IniFile::ReadBool(const std::string& section, const std::string& name, bool fallback) const {
  return ReadInteger(section, name, fallback ? 1 : 0) != 0;
}

bool IniFile::SectionExists(const std::string& section) const {
  auto it = sections_.find(core::UpperCase(section));
  return it != sections_.end() && !it->second.entries.empty();
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> names;
  for (const auto& entry : ReadSectionValues(section)) names.push_back(entry.first);
  return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(
    const std::string& section) const {
  auto it = sections_.find(core::UpperCase(section));
  if (it == sections_.end()) return {};
  return it->second.entries;
}

}  // namespace win
