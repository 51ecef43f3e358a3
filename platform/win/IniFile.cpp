#include "platform/win/IniFile.h"

#include "platform/core/Strings.h"
#include "platform/text/CodePage.h"
#include "platform/win/Paths.h"

namespace win {

namespace {

std::string Unquoted(std::string value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

IniFile::IniFile(const std::string& windowsPath) {
  std::string bytes;
  exists_ = ReadWholeFile(windowsPath, bytes);
  if (!exists_) return;
  Section* current = nullptr;
  for (const std::string& raw : core::SplitString(text::DecodeTextFile(bytes), '\n')) {
    std::string line = core::Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      std::string name =
          core::Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      current = &sections_[core::UpperCase(name)];
      continue;
    }
    size_t equals = line.find('=');
    if (!current || equals == std::string::npos) continue;
    std::string name = core::TrimRight(line.substr(0, equals));
    // One lookup per line keeps reading linear in the size of the file.
    if (current->index.emplace(core::UpperCase(name), current->entries.size()).second)
      current->entries.emplace_back(name, Unquoted(core::TrimLeft(line.substr(equals + 1))));
  }
}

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
