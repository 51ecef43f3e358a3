#pragma once
// The server program's settings, from the server profile "HarrowS.ini", section
// "AppServer": DataFolder (default: the profile's folder + "Data"), ListenAddress (default
// 127.0.0.1), ListenPort (default 211), SecretFile (the file whose first line is the shared
// secret; no default: without it the program does not start), MaxFrameBytes, MaxClients.
#include <string>

#include "services/appserver/ServerObject.h"
#include "services/appserver/SocketServer.h"

namespace appserver {

struct ServerProfile {
  ServerConfig config;
  ListenSettings listen;
  std::string secretFile;
};

// Reads the profile at a native path; a missing file gives the defaults.
ServerProfile ReadServerProfile(const std::string& profilePath);
// The profile of this machine's installation: "HarrowS.ini" in the folder that the registry
// value "ServerPath" of Software\Kelt\Harrow names.
std::string InstalledServerProfilePath();

}  // namespace appserver
