/*
 * Loads the client's or the server's settings from an ini profile found through the registry, and
 * converts stored SQL passwords between plain text and hexadecimal. Both constructors take the
 * same path: locate the profile, read the code pages, derive the modes from them, and fill the
 * work folders last. Reading can end early, which leaves the later fields as they were
 * initialised. Encoding and decoding share one process-wide key, which must be the same for both.
 */
#include "common/HarrowIni.h"

#include <cstdio>
#include <cstdlib>

#include "common/AlertLog.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/win/IniFile.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"

namespace {

// Encoded in place of an empty password, so that its stored form is not empty; DecodeSQLSa turns
// it back. Texts already stored depend on the exact wording.
const char* const kEmptyPasswordMarker = "Kelt_Say_NoPassWord_ThePassWordIsEmpty";
const char* const kBadPasswordMarker = "Kelt_Say_Password_Error";
const char* const kDefaultSQLSaKey = "Harrow.Sa";

std::string& SQLSaKeySetting() {
  static std::string key;
  return key;
}

std::string SQLSaKey() {
  // The key set in the program wins over the environment variable, and an empty variable counts as
  // unset. The result is never empty, which the modulo by key.size() relies on.
  if (!SQLSaKeySetting().empty()) return SQLSaKeySetting();
  const char* fromEnvironment = std::getenv("ORM_SQLSA_KEY");
  return fromEnvironment && *fromEnvironment ? fromEnvironment : kDefaultSQLSaKey;
}

// The position-dependent scrambling of one byte (position from 1) and its inverse: a key byte
// is mixed in, then the value is shifted by an amount that grows with the position.
uint8_t ScrambleByte(uint8_t plain, size_t position, const std::string& key) {
  const auto mix = static_cast<uint8_t>(key[(position - 1) % key.size()]);
  // With 'A' (65) at position 1 and key byte 'K' (75): 65 ^ 75 = 10, plus 31 + 7 gives 48, stored
  // as "30". Sums above 255 wrap, and the inverse wraps back.
  return static_cast<uint8_t>((plain ^ mix) + 31 * position + 7);
}

uint8_t UnscrambleByte(uint8_t stored, size_t position, const std::string& key) {
  const auto mix = static_cast<uint8_t>(key[(position - 1) % key.size()]);
  return static_cast<uint8_t>(static_cast<uint8_t>(stored - 31 * position - 7) ^ mix);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True for "1", "Y", "YES" and "TRUE" in any case.
bool IsTrueText(const std::string& text) {
  const std::string upper = core::UpperCase(text);
  return upper == "1" || upper == "Y" || upper == "YES" || upper == "TRUE";
}

// Opens the registry key, reads the installation folder and finds the profile file; false
// when reading ends here (key missing: ErrorCode "E;000015"; empty folder: no error).
template <typename Reader>
bool LocateProfile(Reader& reader, std::string& installFolder, const char* folderValue,
                   const char* fileName) {
  auto key = win::RegistryKey::OpenLocalMachine(kHarrowRegistryKey);
  if (!key) {
    reader.ErrorCode = "E;000015";
    return false;
  }
  installFolder = key->ReadString(folderValue).value_or("");
  reader.ProfileType = key->ReadString("ProfileType").value_or("");
  if (installFolder.empty()) return false;
  // The caller's own member gets the backslash; file names and relative folders are later joined
  // to it without another.
  installFolder = win::IncludeTrailingBackslash(installFolder);
  // With type "1", folder "C:\App\" and user "ann" the profile folder is "C:\App\Profile\ann\".
  // When the file is missing there, the shared one in the installation folder applies.
  if (!reader.ProfileType.empty() && reader.ProfileType != "0") {
    reader.UserName = win::GetUserName();
    reader.ProfilePath = installFolder + "Profile\\" + reader.UserName + "\\";
  } else {
    reader.ProfilePath = installFolder;
  }
  reader.IniFileName = reader.ProfilePath + fileName;
  if (!win::FileExists(reader.IniFileName)) {
    reader.ProfilePath = installFolder;
    reader.IniFileName = installFolder + fileName;
  }
  return true;
}

template <typename Reader>
void ReadCodePages(Reader& reader, const win::IniFile& ini) {
  reader.UICodePage = ini.ReadString("CodePage", "UICodePage", "936");
  reader.DBCodePage = ini.ReadString("CodePage", "DBCodePage", "936");
}

template <typename Reader>
void ComputeModes(Reader& reader) {
  // Pages are compared as text. The system page counts only while the UI page is "936": on a "950"
  // system that gives UIMode 4, and a "950" database then gives DBMode 1.
  if (reader.UICodePage != "936")
    reader.UIMode = 2;
  else if (reader.SystemCodePage == "950")
    reader.UIMode = 4;
  else
    reader.UIMode = 0;

  if (reader.UICodePage == "950" && reader.DBCodePage == "936")
    reader.DBMode = 2;
  else if (reader.UICodePage == "936" && reader.DBCodePage == "950")
    reader.DBMode = 1;
  else
    reader.DBMode = 0;
}

// The "WorkDLLPath" section's folders made absolute against the installation folder, or the
// default folder when the section has no lines.
std::vector<std::string> ReadWorkDLLPaths(const win::IniFile& ini, const std::string& installFolder,
                                          const std::string& defaultFolder) {
  std::vector<std::string> folders;
  // The entry names are ignored. "Extra" becomes "Extra\" and then "C:\App\Extra\".
  for (const auto& [name, folder] : ini.ReadSectionValues("WorkDLLPath"))
    folders.push_back(ResolvePath(win::IncludeTrailingBackslash(folder), installFolder));
  if (folders.empty()) folders.push_back(installFolder + defaultFolder);
  return folders;
}

// The ";"-separated server addresses with one port; empty when no address is left.
core::Variant BuildServerList(std::string addresses, int port) {
  addresses = core::Trim(addresses);
  // Drops the closing ";" so that "a;b;" names two servers instead of ending in an empty one.
  if (!addresses.empty() && addresses.back() == ';') addresses.pop_back();
  if (addresses.empty()) return core::Variant();
  const std::vector<std::string> entries = core::SplitString(addresses, ';');
  const int count = static_cast<int>(entries.size());
  // Bounds come in low, high pairs: row 0 holds the addresses, row 1 the port, one column per
  // server.
  core::Variant list = core::VarArrayCreate({0, 1, 0, count - 1});
  for (int i = 0; i < count; ++i) {
    list.At(0, i) = entries[static_cast<size_t>(i)];
    list.At(1, i) = port;
  }
  return list;
}

}  // namespace

THarrowIniC::THarrowIniC() : SystemCodePage(std::to_string(win::GetACP())) {
  if (!LocateProfile(*this, ClientPath, "ClientPath", "HarrowC.ini")) return;
  const win::IniFile ini(IniFileName);
  LangType = ini.ReadString("Client Components", "LangType", "ENG");
  Version = ini.ReadString("ProductVersion", "Version", "");
  ReadCodePages(*this, ini);
  SupportCallBack = IsTrueText(ini.ReadString("Server Information", "SupportCallBack", "0"));
  ComputeModes(*this);
  ServerList = BuildServerList(ini.ReadString("Server Information", "ComputerName", "127.0.0.1"),
                               ini.ReadInteger("Server Information", "ServerPort", 211));
  // An entry of just ";" leads here. The fields read so far stay set, but WorkDLLPaths is not
  // filled.
  if (ServerList.IsEmpty()) {
    ErrorCode = "E;000016";
    return;
  }
  WorkDLLPaths = ReadWorkDLLPaths(ini, ClientPath, "C_PKG\\");
}

THarrowIniS::THarrowIniS() : SystemCodePage(std::to_string(win::GetACP())) {
  if (!LocateProfile(*this, ServerPath, "ServerPath", "HarrowS.ini")) return;
  const win::IniFile ini(IniFileName);
  Version = ini.ReadString("ProductVersion", "Version", "");
  ReadCodePages(*this, ini);

  const char* const db = "DBE Setting";
  const char* const control = "DBPasswordCtrl";
  // Rows 0 and 1 hold alias, user, password, type and name of the main and the temporary database;
  // row 2 the control computer, two ports and the code order; row 3 the "Ect" entries, which fill
  // three columns. Cells are known only by number, so positions must stay.
  DBSettings = core::VarArrayCreate({0, 3, 0, 4});
  DBSettings.At(0, 0) = ini.ReadString(db, "MainAlias", "Pallas");
  DBSettings.At(0, 1) = ini.ReadString(db, "MainUserName", "sa");
  DBSettings.At(0, 2) = DecodeSQLSa(ini.ReadString(db, "XXXXXX", ""));
  DBSettings.At(0, 3) = ini.ReadString(db, "MainDBType", "MSSQL");
  DBSettings.At(0, 4) = ini.ReadString(db, "MainDBName", "");
  DBSettings.At(1, 0) = ini.ReadString(db, "TempAlias", "PallasTemp");
  DBSettings.At(1, 1) = ini.ReadString(db, "TempUserName", "sa");
  DBSettings.At(1, 2) = DecodeSQLSa(ini.ReadString(db, "TempPassword", ""));
  DBSettings.At(1, 3) = ini.ReadString(db, "TempDBType", "PARADOX");
  DBSettings.At(1, 4) = ini.ReadString(db, "TempDBName", "");
  DBSettings.At(2, 0) = core::Trim(ini.ReadString(control, "ComputerName", ""));
  DBSettings.At(2, 1) = ini.ReadInteger(control, "ServerPort", 211);
  DBSettings.At(2, 2) = ini.ReadInteger(control, "ClientSocketPort", 1024);
  DBSettings.At(2, 3) = ini.ReadString(db, "DataBaseCodeOrder", "Chinese_Taiwan_Stroke_BIN");
  DBSettings.At(3, 0) = ini.ReadString(db, "EctAlias", "EDIDATA");
  DBSettings.At(3, 1) = ini.ReadString(db, "EctUserName", "sa");
  DBSettings.At(3, 2) = ini.ReadString(db, "EctPassword", "");
  SupportCallBack = IsTrueText(ini.ReadString(control, "SupportCallBack", "0"));

  const std::string dbType = DBSettings.At(0, 3).AsString();
  // Follows the main database's type alone; a type other than these two gives 0.
  DBKind = core::SameText(dbType, "ORACLE") ? 1 : core::SameText(dbType, "DB2") ? 2 : 0;
  ComputeModes(*this);
  WorkDLLPaths = ReadWorkDLLPaths(ini, ServerPath, "S_PKG\\");
}

// Base must end in a backslash. "D:\Lib" and "\\srv\share" come back unchanged; "\Lib" and "Lib"
// both give base + "Lib"; "\\srv" alone names no share and is joined to the base too.
std::string ResolvePath(const std::string& path, const std::string& base) {
  const bool hasDrive = path.size() >= 2 && path[1] == ':' &&
                        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (hasDrive) return path;
  if (path.rfind("\\\\", 0) == 0) {
    // A share name is "\\server\share": a server name, a backslash and a share name.
    const size_t shareStart = path.find('\\', 2);
    if (shareStart != std::string::npos && shareStart > 2 && shareStart + 1 < path.size() &&
        path[shareStart + 1] != '\\')
      return path;
  }
  if (!path.empty() && path[0] == '\\') return base + path.substr(1);
  return base + path;
}

std::string EncodeSQLSa(const std::string& password) {
  const std::string plain = password.empty() ? kEmptyPasswordMarker : password;
  const std::string key = SQLSaKey();
  std::string stored;
  stored.reserve(plain.size() * 2);
  for (size_t i = 0; i < plain.size(); ++i) {
    char pair[3];
    // Two digits for every byte (10 gives "0a") let the decoder step by two; `pair` also holds the
    // terminating zero.
    std::snprintf(pair, sizeof pair, "%.2x",
                  ScrambleByte(static_cast<uint8_t>(plain[i]), i + 1, key));
    stored += pair;
  }
  return stored;
}

std::string DecodeSQLSa(const std::string& stored) {
  if (stored.empty()) return "";
  const std::string key = SQLSaKey();
  std::string plain;
  // Each pair of digits is one byte, so i / 2 + 1 repeats the position used in encoding. Only the
  // digits are checked: a text encoded with another key decodes to other bytes without a report.
  for (size_t i = 0; i + 1 < stored.size(); i += 2) {
    const int high = HexDigit(stored[i]), low = HexDigit(stored[i + 1]);
    if (high < 0 || low < 0) {
      // The report names the position only: the stored text stays out of the log.
      const core::EConvertError error("The stored password is not hexadecimal at character " +
                                      std::to_string(i + 1));
      ReportException(&error, EncodeSQLSa("DecodeSQLSa"), "解析 Sa 时发生错误!");
      return kBadPasswordMarker;
    }
    plain +=
        static_cast<char>(UnscrambleByte(static_cast<uint8_t>(high * 16 + low), i / 2 + 1, key));
  }
  return plain == kEmptyPasswordMarker ? "" : plain;
}

// An empty key returns to the environment variable or the default. THarrowIniS decodes passwords
// while it is constructed, so the key must be set before.
void SetSQLSaKey(const std::string& key) { SQLSaKeySetting() = key; }
