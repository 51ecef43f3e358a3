#pragma once
// The server program's network side: listens on one address, lets in a client only after it
// proved the shared secret, gives each client a thread and a server object of its own, and
// answers its framed calls. A client that sends a malformed or oversized frame is closed
// with a logged reason; nothing a client sends stops the server.
//
// Connections that have not yet proved the secret are held apart from signed-in clients:
// they get one absolute deadline for the opening, at most maxPending of them wait at once
// (a newer one pushes out the oldest), and they never take a signed-in client's place.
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
  int maxClients = 256;       // signed-in clients
  int maxPending = 64;        // connections still in the opening
  int openTimeoutMs = 10000;  // from the connection to the proof of the secret, in all
  int sendTimeoutMs = 30000;  // for one reply to a client that does not read
};

// Encodes into `frame` the reply frame to one call frame's payload on a client's server
// object and returns the reply, for the caller to release once the frame is sent; an answer
// larger than maxFrame is replaced by an error. Raises midas::EFrameError when the payload is
// not a call, which ends that client's connection.
core::Variant AnswerFrame(AppServerObject& session, std::string_view payload, std::string& frame,
                          size_t maxFrame = midas::kDefaultMaxFrame);

class SocketServer {
 public:
  SocketServer(ListenSettings settings, ServerConfig config, LogFunction log);
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // Binds and starts accepting; raises core::Exception when the address cannot be used.
  void Start();
  int Port() const { return port_; }
  // Closes the listener and every client connection, stops their statements and waits for
  // their threads.
  void Stop();
  int ClientCount() const { return clients_.load(); }  // signed-in clients

 private:
  struct Client;
  void AcceptLoop();
  void Serve(std::shared_ptr<Client> client);
  bool Authenticate(Client& client);
  void MakeRoomForPending();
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
