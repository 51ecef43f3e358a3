#pragma once
// The server program's settings, from the server profile "HarrowS.ini", section
// "AppServer": DataFolder (default: the profile's folder + "Data"), ListenAddress (default
// 127.0.0.1), ListenPort (default 211), SecretFile (the file whose first line is the shared
// secret, at least 32 bytes; no default: without it the program does not start), MaxFrameBytes,
// MaxClients, OpeningSeconds (how long a new connection may take to prove the secret;
// default 10), SendSeconds (how long a client may take to receive one answer; default 30),
// StatementSeconds (how long a statement built from a client's text may run;
// default 30). Section "DBE Setting": MainDBType SQLITE (the default) or POSTGRESQL with its
// connection settings (see ServerConfig::postgres).
#include <string>
#include <vector>

#include "services/appserver/ServerObject.h"
#include "services/appserver/SocketServer.h"

namespace appserver {

struct ServerProfile {
  ServerConfig config;
  ListenSettings listen;
  std::string secretFile;
  std::vector<std::string> warnings;  // settings that work but should be mended
};

// Reads the profile at a native path; a missing file gives the defaults. Raises
// core::Exception for a ListenPort that is not a port.
ServerProfile ReadServerProfile(const std::string& profilePath);
// The profile of this machine's installation: "HarrowS.ini" in the folder that the registry
// value "ServerPath" of Software\Kelt\Harrow names. Raises core::Exception with the cause
// when the registry store is missing, unreadable or malformed, or names no ServerPath.
std::string InstalledServerProfilePath();

}  // namespace appserver
