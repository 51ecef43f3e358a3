// orm-appserver: the application server program. It serves "Quarnel.Class1" to socket
// clients that prove the shared secret, until it is sent SIGTERM or SIGINT.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/DateTime.h"
#include "platform/core/Strings.h"
#include "services/appserver/ServerProfile.h"

namespace {

int Usage() {
  std::cerr
      << "usage: orm-appserver [--profile HarrowS.ini] [--address A] [--port N] [--log FILE]\n"
         "                     [--test-pause-before-commit SECONDS]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string profilePath, address, logFile;
  int port = -1, pauseSeconds = 0;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string value = argv[++i];
    if (name == "--profile")
      profilePath = value;
    else if (name == "--address")
      address = value;
    else if (name == "--log")
      logFile = value;
    else if (name == "--port" && core::TryStrToInt(value, port) && port >= 0 && port <= 65535) {
    } else if (name == "--test-pause-before-commit" && core::TryStrToInt(value, pauseSeconds)) {
    } else
      return Usage();
  }
  if (profilePath.empty()) profilePath = appserver::InstalledServerProfilePath();
  appserver::ServerProfile profile = appserver::ReadServerProfile(profilePath);
  if (!address.empty()) profile.listen.address = address;
  if (port >= 0) profile.listen.port = port;

  std::mutex logMutex;
  std::ofstream logStream;
  if (!logFile.empty()) logStream.open(logFile, std::ios::app);
  auto log = [&](const std::string& line) {
    std::string stamped =
        core::FormatDateTime("yyyy-mm-dd hh:nn:ss", core::Now()) + " " + line + "\n";
    std::lock_guard lock(logMutex);
    std::cerr << stamped << std::flush;
    if (logStream) logStream << stamped << std::flush;
  };
  if (profile.listen.secret.empty()) {
    log("orm-appserver: no shared secret (HarrowS.ini [AppServer] SecretFile) in " + profilePath);
    return 1;
  }
  if (pauseSeconds > 0)
    profile.config.beforeCommit = [&log, pauseSeconds] {
      log("pausing before commit");
      std::this_thread::sleep_for(std::chrono::seconds(pauseSeconds));
    };

  // Signals are taken by this thread alone, so they never interrupt a client's work.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  appserver::SocketServer server(profile.listen, profile.config, log);
  try {
    server.Start();
  } catch (const std::exception& e) {
    log(std::string("orm-appserver: ") + e.what());
    return 1;
  }
  std::cout << "port " << server.Port() << std::endl;
  int received = 0;
  sigwait(&signals, &received);
  log("stopping on signal " + std::to_string(received));
  server.Stop();
  return 0;
}
