#pragma once
// A Windows ini file, read at construction. Sections and names compare without case. Files
// are read as UTF-8; a file that is not valid UTF-8 is read as GBK (a UTF-16LE file with its
// byte-order mark is read too). As on Windows: names and values are trimmed, one pair of
// quotes around a value is removed, ";" starts a comment line, the first of two equal names
// wins, and lines before the first section or without "=" are ignored.
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace win {

class IniFile {
 public:
  explicit IniFile(const std::string& windowsPath);
  bool Exists() const { return exists_; }
  std::string ReadString(const std::string& section, const std::string& name,
                         const std::string& fallback) const;
  // Decimal or hexadecimal ("$1F", "0x1F"); text that is not a number gives the fallback.
  int ReadInteger(const std::string& section, const std::string& name, int fallback) const;
  // An integer other than 0 is True; a value that is not an integer gives the fallback.
  bool ReadBool(const std::string& section, const std::string& name, bool fallback) const;
  bool SectionExists(const std::string& section) const;  // True when it has at least one name
  std::vector<std::string> ReadSection(const std::string& section) const;  // the names, in order
  // The name/value pairs of a section, in file order.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(
      const std::string& section) const;

 private:
  bool exists_ = false;
  struct Section {
    std::vector<std::pair<std::string, std::string>> entries;
    std::unordered_map<std::string, size_t> index;  // upper-case name -> entry
  };
  const std::string* Find(const std::string& section, const std::string& name) const;
  std::map<std::string, Section> sections_;  // key: upper-case section name
};

}  // namespace win
