#pragma once
// The client side of the socket connection to the application server program: a TCP
// connection that proves the shared secret (SocketProtocol.h) and carries the password the
// user signs in with (SignIn.h), and a dispatch object that forwards every call to the
// server's object, copying changed by-reference arguments back. The server admits the user
// that Connect names only with that user's password.
#include <memory>
#include <mutex>
#include <optional>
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
  // The password of the user Connect will name; DefaultSocketPassword() when not set.
  std::optional<std::string> password;
  size_t maxFrame = kDefaultMaxFrame;
  int openTimeoutMs = 15000;  // connecting and the opening exchange
};

// The secret this machine's clients prove: the first line of the file that the environment
// variable ORM_MIDAS_SECRET_FILE names, else of the file named by the registry value
// "SecretFile" of HKEY_LOCAL_MACHINE\Software\Ormandx\Midas. Empty when neither is set.
std::string DefaultSocketSecret();

// The password this process signs in with when none is given: the first line of the file
// that the environment variable ORM_MIDAS_PASSWORD_FILE names (ReadPasswordFile), else empty.
std::string DefaultSocketPassword();
// The first line of a password file, which only its owner may read or write; raises
// ESocketError when it cannot be read or others may read it.
std::string ReadPasswordFile(const std::string& nativePath);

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
  void Handshake(const std::string& secret, const std::string& password, int timeoutMs);
  void Send(const core::Variant& value);
  core::Variant Receive(int timeoutMs);

  mutable std::mutex mutex_;
  int fd_ = -1;
  FrameReader reader_;
};

// The socket connection component: Connected opens a channel to Address:Port and makes the
// server program's object this connection's application server.
// A broker that would spread clients over several servers. The module's connections keep
// one in their design but never attach it, so it holds no behaviour of its own.
class TSimpleObjectBroker : public core::TComponent {
  ORM_CLASS_NO_PROPERTIES(TSimpleObjectBroker, core::TComponent)
 public:
  using core::TComponent::TComponent;
};

class TSocketConnection : public TCustomRemoteServer {
  ORM_CLASS(TSocketConnection)
 public:
  explicit TSocketConnection(core::TComponent* owner);
  ~TSocketConnection() override;

  // The broker that would choose the server; null connects to Address and Port.
  TSimpleObjectBroker* ObjectBroker() const { return objectBroker_; }
  void SetObjectBroker(TSimpleObjectBroker* broker);

  const std::string& Address() const { return address_; }
  void SetAddress(const std::string& address) { address_ = address; }
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  // The shared secret to prove; DefaultSocketSecret() when none is set. Not a published
  // property: designs and dictionary files never hold it.
  void SetSecret(std::string secret) { secret_ = std::move(secret); }
  // The password of the user this connection's Connect names; DefaultSocketPassword()
  // when none is set. Not a published property either.
  void SetPassword(std::string password) { password_ = std::move(password); }

 protected:
  core::DispatchPtr DoConnect() override;
  void DoDisconnect() override;
  void Notification(core::TComponent* component, Operation operation) override;

 private:
  TSimpleObjectBroker* objectBroker_ = nullptr;
  std::string address_;
  int port_ = 211;
  std::string secret_;
  std::optional<std::string> password_;
  std::shared_ptr<SocketChannel> channel_;
};

}  // namespace midas
