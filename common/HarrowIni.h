#pragma once
// Readers of the host configuration: the registry key with the installation folders and the
// profile files "HarrowC.ini" (client) and "HarrowS.ini" (server). A reader does all its reading
// in its constructor; its user reads the fields and frees it at once, so a changed file takes
// effect at the next read. Readers never write the registry or the files and show nothing:
// a failure is left in ErrorCode as severity letter, ";" and message code.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Variant.h"

class THarrowIniC {
 public:
  THarrowIniC();

  std::string ClientPath;
  std::string ProfilePath;
  std::string ProfileType = "0";
  std::string UserName = "Default";
  std::string UICodePage = "936";
  std::string DBCodePage = "936";
  std::string SystemCodePage;
  uint8_t UIMode = 0;
  uint8_t DBMode = 0;
  bool SupportCallBack = false;
  std::string IniFileName;
  // [0..1, 0..n-1]: [0, i] the i-th server address, [1, i] its port.
  core::Variant ServerList;
  std::string ErrorCode;
  std::string LangType;
  std::vector<std::string> WorkDLLPaths;
  std::string Version;
};

class THarrowIniS {
 public:
  THarrowIniS();

  std::string ServerPath;
  std::string ProfilePath;
  std::string ProfileType = "0";
  std::string UserName = "Default";
  std::string UICodePage = "936";
  std::string DBCodePage = "936";
  std::string SystemCodePage;
  uint8_t UIMode = 0;
  uint8_t DBMode = 0;
  bool SupportCallBack = false;
  std::string IniFileName;
  // [0..3, 0..4]: main database, temporary database, password control, exchange database.
  core::Variant DBSettings;
  std::string ErrorCode;
  std::vector<std::string> WorkDLLPaths;
  std::string Version;
  uint8_t DBKind = 0;  // 1 Oracle, 2 DB2, 0 any other
};

// A folder of the profile made absolute against Base: drive and share paths stay as they are,
// others are put below Base.
std::string ResolvePath(const std::string& path, const std::string& base);

// The stored form of a database password (two hexadecimal digits per byte) and back. The
// scrambling key is a setting: ORM_SQLSA_KEY or SetSQLSaKey, with a built-in default.
std::string EncodeSQLSa(const std::string& password);
std::string DecodeSQLSa(const std::string& stored);
void SetSQLSaKey(const std::string& key);  // empty restores the environment's or the default
