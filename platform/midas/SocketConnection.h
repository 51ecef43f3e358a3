#pragma once
// The client side of the socket connection to the application server program: a TCP
// connection that proves the shared secret (SocketProtocol.h) and a dispatch object that
// forwards every call to the server's object, copying changed by-reference arguments back.
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/midas/Connection.h"
#include "platform/midas/SocketProtocol.h"

namespace midas {

class ESocketError : public core::Exception {
 public:
  using core::Exception::Exception;
  const char* ClassName() const override { return "ESocketError"; }
};

struct SocketOptions {
  std::string address;  // host name or address
  int port = 211;
  std::string secret;  // the shared secret; DefaultSocketSecret() when empty
  size_t maxFrame = kDefaultMaxFrame;
  int openTimeoutMs = 15000;  // connecting and the opening exchange
};

// The secret this machine's clients prove: the first line of the file that the environment
// variable ORM_MIDAS_SECRET_FILE names, else of the file named by the registry value
// "SecretFile" of HKEY_LOCAL_MACHINE\Software\Ormandx\Midas. Empty when neither is set.
std::string DefaultSocketSecret();

class SocketChannel : public std::enable_shared_from_this<SocketChannel> {
 public:
  // Connects and proves the secret; raises ESocketError when the server cannot be reached,
  // refuses the secret, or does not prove the same secret itself.
  static std::shared_ptr<SocketChannel> Open(const SocketOptions& options);
  ~SocketChannel();
  SocketChannel(const SocketChannel&) = delete;
  SocketChannel& operator=(const SocketChannel&) = delete;

  bool IsOpen() const;
  void Close();

  // One call on the server's object. Exceptions raised there come back as the same kind of
  // exception with the same message where this layer knows the kind, as EOleException
  // otherwise.
  core::Variant Call(std::string_view method, core::InvokeKind kind, core::Params& params);

  // The server's object as a dispatch object; it keeps the channel alive.
  core::DispatchPtr AppServer();

 private:
  SocketChannel() = default;
  void Handshake(const std::string& secret, int timeoutMs);
  void Send(const core::Variant& value);
  core::Variant Receive(int timeoutMs);

  mutable std::mutex mutex_;
  int fd_ = -1;
  FrameReader reader_;
};

// The socket connection component: Connected opens a channel to Address:Port and makes the
// server program's object this connection's application server.
class TSocketConnection : public TCustomRemoteServer {
  ORM_CLASS(TSocketConnection)
 public:
  explicit TSocketConnection(core::TComponent* owner);
  ~TSocketConnection() override;

  const std::string& Address() const { return address_; }
  void SetAddress(const std::string& address) { address_ = address; }
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  // The shared secret to prove; DefaultSocketSecret() when none is set. Not a published
  // property: designs and dictionary files never hold it.
  void SetSecret(std::string secret) { secret_ = std::move(secret); }

 protected:
  core::DispatchPtr DoConnect() override;
  void DoDisconnect() override;

 private:
  std::string address_;
  int port_ = 211;
  std::string secret_;
  std::shared_ptr<SocketChannel> channel_;
};

}  // namespace midas
