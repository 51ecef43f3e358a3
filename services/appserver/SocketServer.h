#pragma once
// The server program's network side: listens on one address, lets in a client only after it
// proved the shared secret, gives each client a thread and a server object of its own, and
// answers its framed calls. A client that sends a malformed or oversized frame is closed
// with a logged reason; nothing a client sends stops the server.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/midas/SocketProtocol.h"
#include "services/appserver/ServerObject.h"

namespace appserver {

struct ListenSettings {
  std::string address = "127.0.0.1";
  int port = 211;      // 0 takes a free port (see SocketServer::Port)
  std::string secret;  // required
  size_t maxFrame = midas::kDefaultMaxFrame;
  int maxClients = 256;
  int openTimeoutMs = 10000;  // for the client's proof of the secret
};

using LogFunction = std::function<void(const std::string&)>;

// The encoded reply frame to one call frame's payload on a client's server object. Raises
// midas::EFrameError when the payload is not a call, which ends that client's connection.
std::string AnswerFrame(AppServerObject& session, std::string_view payload);

class SocketServer {
 public:
  SocketServer(ListenSettings settings, ServerConfig config, LogFunction log);
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // Binds and starts accepting; raises core::Exception when the address cannot be used.
  void Start();
  int Port() const { return port_; }
  // Closes the listener and every client connection and waits for their threads.
  void Stop();
  int ClientCount() const { return clients_.load(); }

 private:
  struct Client;
  void AcceptLoop();
  void Serve(std::shared_ptr<Client> client);
  bool Authenticate(Client& client);
  void ReapFinished();

  ListenSettings settings_;
  ServerConfig config_;
  LogFunction log_;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> clients_{0};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::list<std::pair<std::shared_ptr<Client>, std::thread>> threads_;
};

}  // namespace appserver
