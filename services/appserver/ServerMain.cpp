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

#include "platform/core/CommandLine.h"
#include "platform/core/DateTime.h"
#include "platform/core/Strings.h"
#include "services/appserver/ServerProfile.h"
#include "services/appserver/ServiceManager.h"

namespace {

// How long the main thread waits for Stop before it ends the process with clients still held.
constexpr int kStopGraceSeconds = 3;

}  // namespace

int main(int argc, char** argv) {
  std::string profilePath, address, logFile;
  // -1 stands for no --port, because 0 is itself an accepted value; the profile's port is then
  // kept.
  int32_t port = -1, pauseSeconds = 0;
  core::CommandLine commandLine(
      "orm-appserver",
      "orm-appserver [--profile HarrowS.ini] [--address A] [--port N] [--log FILE]\n"
      "                     [--test-pause-before-commit SECONDS]",
      "Serves the application server object to socket clients that prove the shared secret,\n"
      "until SIGTERM or SIGINT. Without --profile it reads the server profile the registry\n"
      "store (ORM_REGISTRY) names.");
  commandLine.Option("--profile", profilePath);
  commandLine.Option("--address", address);
  commandLine.Option("--log", logFile);
  commandLine.Option("--port", port, 0, 65535);
  commandLine.Option("--test-pause-before-commit", pauseSeconds, 0, 3600);
  if (auto exitCode = commandLine.Parse(argc, argv)) return *exitCode;
  std::mutex logMutex;
  std::ofstream logStream;
  if (!logFile.empty()) logStream.open(logFile, std::ios::app);
  // The server gets this too, so more than one thread may call it. The text is built before the
  // lock, which then covers only the writes and keeps lines from mixing. Each write is flushed, so
  // no line is lost when the process ends through _Exit.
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
  // The command line wins over the profile, so this comes after the profile is read and before the
  // server is built from it.
  if (!address.empty()) profile.listen.address = address;
  if (port >= 0) profile.listen.port = port;
  if (profile.listen.secret.empty()) {
    log(profile.secretFile.empty()
            ? "orm-appserver: no shared secret ([AppServer] SecretFile) in " + profilePath
            : "orm-appserver: the secret file " + profile.secretFile +
                  " cannot be read or is empty");
    return 1;
  }
  // The hook is set only when a pause was asked for, and it sleeps on the thread that calls it. It
  // refers to log, which outlives the server because it is declared earlier.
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
  // The mask must be in place before the server starts: threads inherit it from their creator, and
  // sigwait needs the signals blocked so that they stay pending until it takes them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  appserver::SocketServer server(profile.listen, profile.config, log);
  try {
    server.Start();
  } catch (const std::exception& e) {
    log(std::string("orm-appserver: ") + e.what());
    return 1;
  }
  std::cout << "port " << server.Port() << std::endl;
  appserver::NotifyServiceManager("READY=1");
  int received = 0;
  sigwait(&signals, &received);
  appserver::NotifyServiceManager("STOPPING=1");
  log("stopping on signal " + std::to_string(received));
  // Stop interrupts every client's reads, sends and statements; a thread that is still
  // held elsewhere (a write lock another process keeps) does not keep the program alive.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> stopped = done->get_future();
  // Stop runs on a detached thread so that the wait below can give up. The thread shares the
  // promise, which therefore lives until set_value has returned, even if main is already past the
  // wait.
  std::thread([&server, done] {
    server.Stop();
    done->set_value();
  }).detach();
  if (stopped.wait_for(std::chrono::seconds(kStopGraceSeconds)) != std::future_status::ready) {
    log("stopped without waiting any longer for " + std::to_string(server.ClientCount()) +
        " clients");
    // Ends without running destructors: the detached thread still uses server, and returning would
    // destroy it under that thread.
    std::_Exit(0);
  }
  return 0;
}
