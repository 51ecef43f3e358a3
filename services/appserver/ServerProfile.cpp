#include "services/appserver/ServerProfile.h"

#include <filesystem>

#include "platform/win/IniFile.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

namespace appserver {

ServerProfile ReadServerProfile(const std::string& profilePath) {
  namespace fs = std::filesystem;
  win::IniFile ini(profilePath);
  ServerProfile profile;
  std::string folder = fs::path(profilePath).parent_path().string();
  std::string data = ini.ReadString("AppServer", "DataFolder", "");
  profile.config.dataFolder =
      data.empty() ? (fs::path(folder) / "Data").string() : win::ToNativePath(data);
  while (profile.config.dataFolder.size() > 1 && profile.config.dataFolder.back() == '/')
    profile.config.dataFolder.pop_back();
  profile.listen.address = ini.ReadString("AppServer", "ListenAddress", "127.0.0.1");
  profile.listen.port = ini.ReadInteger("AppServer", "ListenPort", 211);
  int maxFrame =
      ini.ReadInteger("AppServer", "MaxFrameBytes", static_cast<int>(midas::kDefaultMaxFrame));
  if (maxFrame >= 4096) profile.listen.maxFrame = static_cast<size_t>(maxFrame);
  profile.listen.maxClients = std::max(1, ini.ReadInteger("AppServer", "MaxClients", 256));
  std::string secretFile = ini.ReadString("AppServer", "SecretFile", "");
  if (!secretFile.empty()) {
    profile.secretFile = win::ToNativePath(secretFile);
    profile.listen.secret = midas::ReadSecretFile(profile.secretFile);
  }
  return profile;
}

std::string InstalledServerProfilePath() {
  std::string serverPath;
  if (auto key = win::RegistryKey::OpenLocalMachine("Software\\Kelt\\Harrow"))
    serverPath = key->ReadString("ServerPath").value_or("");
  if (serverPath.empty()) return "HarrowS.ini";
  return win::ToNativePath(win::IncludeTrailingBackslash(serverPath) + "HarrowS.ini");
}

}  // namespace appserver
