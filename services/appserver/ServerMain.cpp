// orm-appserver: the application server program. It serves "Quarnel.Class1" to socket
// clients that prove the shared secret, until it is sent SIGTERM or SIGINT.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/DateTime.h"
#include "platform/core/Strings.h"
#include "services/appserver/ServerProfile.h"

namespace {

constexpr int kStopGraceSeconds = 3;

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
  appserver::ServerProfile profile;
  try {
    if (profilePath.empty()) profilePath = appserver::InstalledServerProfilePath();
    if (!std::filesystem::exists(profilePath))
      throw core::Exception("The server profile " + profilePath + " does not exist");
    profile = appserver::ReadServerProfile(profilePath);
  } catch (const std::exception& e) {
    log(std::string("orm-appserver: ") + e.what());
    return 1;
  }
  for (const std::string& warning : profile.warnings) log("orm-appserver: warning: " + warning);
  if (!address.empty()) profile.listen.address = address;
  if (port >= 0) profile.listen.port = port;
  if (profile.listen.secret.empty()) {
    log(profile.secretFile.empty()
            ? "orm-appserver: no shared secret ([AppServer] SecretFile) in " + profilePath
            : "orm-appserver: the secret file " + profile.secretFile +
                  " cannot be read or is empty");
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
  // Stop interrupts every client's reads, sends and statements; a thread that is still
  // held elsewhere (a write lock another process keeps) does not keep the program alive.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> stopped = done->get_future();
  std::thread([&server, done] {
    server.Stop();
    done->set_value();
  }).detach();
  if (stopped.wait_for(std::chrono::seconds(kStopGraceSeconds)) != std::future_status::ready) {
    log("stopped without waiting any longer for " + std::to_string(server.ClientCount()) +
        " clients");
    std::_Exit(0);
  }
  return 0;
}
