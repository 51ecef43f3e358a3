#pragma once
// A Windows ini file, read at construction. Sections and names compare without case. Files
// are read as UTF-8; a file that is not valid UTF-8 is read as GBK.
#include <map>
#include <string>
#include <vector>

namespace win {

class IniFile {
public:
  explicit IniFile(const std::string& windowsPath);
  bool Exists() const { return exists_; }
  std::string ReadString(const std::string& section, const std::string& name,
                         const std::string& fallback) const;
  int ReadInteger(const std::string& section, const std::string& name, int fallback) const;
  bool ReadBool(const std::string& section, const std::string& name, bool fallback) const;
  bool SectionExists(const std::string& section) const;
  std::vector<std::string> ReadSection(const std::string& section) const;  // the names, in order

private:
  bool exists_ = false;
  struct Section {
    std::vector<std::pair<std::string, std::string>> entries;
  };
  std::map<std::string, Section> sections_;  // key: upper-case section name
};

}  // namespace win
