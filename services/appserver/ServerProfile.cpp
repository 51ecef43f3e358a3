/*
 * Turns an INI profile into the settings that the database side and the listener run on.
 * ReadServerProfile opens the profile once and hands it to the port and database helpers, which
 * raise when a value has no usable meaning; limits and times that are merely out of range are
 * pulled to a bound or left at the default. Seconds become milliseconds here, since the settings
 * count in those. InstalledServerProfilePath finds the path separately, so a profile at another
 * place can be read too.
 */
#include "services/appserver/ServerProfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "common/HarrowIni.h"
#include "platform/win/IniFile.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

namespace appserver {

namespace {

// Reads the port as text so that a value that is no number raises instead of turning into the
// default. "70000" parses but fails the range test; "0" passes and lets the system choose a port.
int PortSetting(const win::IniFile& ini, const std::string& profilePath) {
  std::string text = ini.ReadString("AppServer", "ListenPort", "211");
  int32_t port = -1;
  if (!core::TryStrToInt(text, port) || port < 0 || port > 65535)
    throw core::Exception("ListenPort=" + text + " in " + profilePath +
                          " is not a port (0 to 65535)");
  return port;
}

// "DBE Setting": MainDBType=POSTGRESQL puts the company databases on a PostgreSQL server:
// MainDBHost (a host or the server's socket folder), MainDBPort, MainDBName (the company
// database clients ask for; empty: any), PostgresDatabase (the database that holds it;
// empty: the company database's name in lower case), MainUserName and the scrambled
// password XXXXXX.
std::optional<PostgresSettings> PostgresSetting(const win::IniFile& ini,
                                                const std::string& profilePath) {
  const char* const db = "DBE Setting";
  std::string type = ini.ReadString(db, "MainDBType", "SQLITE");
  // No value means SQLite: the caller then leaves ServerConfig::postgres unset and the data folder
  // counts.
  if (core::SameText(type, "SQLITE")) return std::nullopt;
  // An unknown type stops the reading, because falling back to SQLite would serve other data than
  // the profile asks for.
  if (!core::SameText(type, "POSTGRESQL"))
    throw core::Exception("MainDBType=" + type + " in " + profilePath +
                          " is not a database this server runs on (SQLITE or POSTGRESQL)");
  PostgresSettings settings;
  settings.host = ini.ReadString(db, "MainDBHost", "");
  settings.port = ini.ReadString(db, "MainDBPort", "");
  settings.serves = ini.ReadString(db, "MainDBName", "");
  settings.database = ini.ReadString(db, "PostgresDatabase", "");
  settings.user = ini.ReadString(db, "MainUserName", "");
  settings.password = DecodeSQLSa(ini.ReadString(db, "XXXXXX", ""));
  return settings;
}

}  // namespace

ServerProfile ReadServerProfile(const std::string& profilePath) {
  namespace fs = std::filesystem;
  win::IniFile ini(profilePath);
  ServerProfile profile;
  std::string folder = fs::path(profilePath).parent_path().string();
  std::string data = ini.ReadString("AppServer", "DataFolder", "");
  profile.config.dataFolder =
      data.empty() ? (fs::path(folder) / "Data").string() : win::ToNativePath(data);
  // Strips trailing slashes but keeps a lone "/", which is the root: "/srv/data//" becomes
  // "/srv/data".
  while (profile.config.dataFolder.size() > 1 && profile.config.dataFolder.back() == '/')
    profile.config.dataFolder.pop_back();
  profile.config.postgres = PostgresSetting(ini, profilePath);
  profile.listen.address = ini.ReadString("AppServer", "ListenAddress", "127.0.0.1");
  profile.listen.port = PortSetting(ini, profilePath);
  int maxFrame =
      ini.ReadInteger("AppServer", "MaxFrameBytes", static_cast<int>(midas::kDefaultMaxFrame));
  // Smaller values, negative ones included, leave the default in place; testing before the cast
  // keeps -1 from becoming a huge size_t.
  if (maxFrame >= 4096) profile.listen.maxFrame = static_cast<size_t>(maxFrame);
  // With 0 the server would refuse each client that proves the secret.
  profile.listen.maxClients = std::max(1, ini.ReadInteger("AppServer", "MaxClients", 256));
  int openingSeconds = ini.ReadInteger("AppServer", "OpeningSeconds", 10);
  // Clamping comes before the multiplication so that the product fits an int: 0 gives 1000 ms,
  // 9999 gives 600000 ms.
  profile.listen.openTimeoutMs = std::clamp(openingSeconds, 1, 600) * 1000;
  int sendSeconds = ini.ReadInteger("AppServer", "SendSeconds", 30);
  profile.listen.sendTimeoutMs = std::clamp(sendSeconds, 1, 3600) * 1000;
  int statementSeconds = ini.ReadInteger("AppServer", "StatementSeconds", 30);
  profile.config.statementTimeLimitMs = std::clamp(statementSeconds, 1, 86400) * 1000;
  std::string secretFile = ini.ReadString("AppServer", "SecretFile", "");
  // Without a secret file the profile still reads; SocketServer::Start is what refuses the empty
  // secret.
  if (!secretFile.empty()) {
    profile.secretFile = win::ToNativePath(secretFile);
    profile.listen.secret = midas::ReadSecretFile(profile.secretFile);
    // Looks at the read bits for group and others: mode 0640 adds a warning, 0600 does not. The
    // secret is used either way.
    struct stat info {};
    if (stat(profile.secretFile.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)))
      profile.warnings.push_back("the secret file " + profile.secretFile +
                                 " can be read by other users; make it readable by its owner "
                                 "only (chmod 600)");
  }
  return profile;
}

std::string InstalledServerProfilePath() {
  auto key = win::RegistryKey::OpenLocalMachine("Software\\Kelt\\Harrow");
  if (!key)
    throw core::Exception("The server profile cannot be found: " + win::LastRegistryError());
  // A missing value and an empty one are treated alike.
  std::string serverPath = key->ReadString("ServerPath").value_or("");
  if (serverPath.empty())
    throw core::Exception("The server profile cannot be found: the registry store " +
                          win::RegistryFile() + " gives no ServerPath");
  return win::ToNativePath(win::IncludeTrailingBackslash(serverPath) + "HarrowS.ini");
}

}  // namespace appserver
