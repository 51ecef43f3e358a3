#pragma once
// The server program run as a child process for a test, on loopback and a free port; it is
// stopped when the test ends.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/midas/SignIn.h"
#include "platform/midas/SocketProtocol.h"

namespace appserver::testing {

// Runs the server program to its end (at most timeoutMs) with extra environment settings
// ("NAME=value"); its exit code, or -1 when it was still running and had to be killed.
inline int RunServerToExit(const std::vector<std::string>& arguments, const std::string& logFile,
                           const std::vector<std::string>& environment = {},
                           int timeoutMs = 20000) {
  std::vector<std::string> args = {ORM_APPSERVER_EXE};
  args.insert(args.end(), arguments.begin(), arguments.end());
  pid_t pid = fork();
  if (pid == 0) {
    int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(log, 1);
    dup2(log, 2);
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class ServerProcess {
 public:
  ServerProcess(const std::string& profile, const std::string& logFile,
                std::vector<std::string> extra = {})
      : log_(logFile) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> args = {ORM_APPSERVER_EXE, "--profile", profile, "--address",
                                     "127.0.0.1",       "--port",    "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      int err = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(err, 2);
      close(out[0]);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, 20000) == 1 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (line.rfind("port ", 0) != 0) throw std::runtime_error("the server did not start: " + Log());
    port_ = std::stoi(line.substr(5));
  }
  ~ServerProcess() { Stop(); }

  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }
  // Stops it as an operator would; true when it ended by itself on the signal.
  bool Stop() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Kill();
    return false;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string Log() const { return ReadLog(log_); }
  static std::string ReadLog(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits until the log holds the text.
  bool WaitForLog(const std::string& text, int timeoutMs = 20000) const {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string log_;
};

// A TCP client of its own, for speaking to the server outside the protocol's rules.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot connect");
  }
  ~RawClient() { close(fd_); }
  void SendBytes(const std::string& bytes) { send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  void Send(const core::Variant& value) { SendBytes(midas::EncodeFrame(value)); }
  // The next frame, or nothing when the server closed the connection (or said nothing).
  std::optional<core::Variant> Receive(int timeoutMs = 10000) {
    char buffer[4096];
    for (;;) {
      if (auto payload = reader_.Next()) return midas::DecodePayload(*payload);
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) != 1) return std::nullopt;
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      reader_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    }
  }
  // Answers the server's greeting with a correct proof of the secret (and the password the
  // user signs in with).
  bool Prove(const std::string& secret, const std::string& password = "") {
    auto hello = Receive();
    if (!hello) return false;
    std::string serverNonce = (*hello)[1].AsString(), clientNonce = midas::RandomHex(32);
    Send(core::VarArrayOf({midas::kClientProof, clientNonce,
                           midas::HmacSha256Hex(secret, "client" + serverNonce + clientNonce),
                           midas::SealPassword(secret, serverNonce, clientNonce, password)}));
    auto answer = Receive();
    return answer && (*answer)[0].AsString() == midas::kServerProof;
  }
  bool ClosedByServer(int timeoutMs = 10000) {
    char c;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return false;
    return recv(fd_, &c, 1, 0) <= 0;
  }

 private:
  int fd_ = -1;
  midas::FrameReader reader_;
};

}  // namespace appserver::testing
