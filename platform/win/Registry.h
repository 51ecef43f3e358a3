#pragma once
// The registry, read from a store file in the regedit export text format ("REGEDIT4" or
// "Windows Registry Editor Version 5.00", [HKEY_...\Key] sections, "Name"="value" lines with
// \\ and \" escapes; values of other types, such as dword: and hex:, are skipped and read as
// missing; ";" starts a comment line; "[-...]" removes a key). The environment variable
// ORM_REGISTRY names the file; tests may set another path with SetRegistryFile.
#include <map>
#include <optional>
#include <string>

namespace win {

void SetRegistryFile(const std::string& nativePath);  // empty restores the environment's
std::string RegistryFile();

// Why the last OpenLocalMachine returned nothing ("" after a successful open): the store
// file that is missing or unreadable, the line that is not valid export content, or the key
// that is not in the store.
std::string LastRegistryError();

// A key opened read-only. Open returns nothing when the store is missing or unreadable, when
// its content is not a valid export, or when the key is not in it.
class RegistryKey {
 public:
  static std::optional<RegistryKey> OpenLocalMachine(const std::string& keyPath);
  // Missing value -> nullopt; present value -> its text (possibly empty).
  std::optional<std::string> ReadString(const std::string& name) const;

 private:
  std::map<std::string, std::string> values_;  // names compare without case: stored upper-case
};

}  // namespace win
