/*
 * Connects to the application server over TCP, proves the shared secret in both directions and
 * then carries calls one at a time. SocketChannel::Open finds the secret and password, connects
 * and runs the handshake; only then does a caller get the channel. Each Call sends one frame and
 * waits for its answer under the mutex, and a failure of the transport closes the socket for good.
 * The dispatch object from AppServer shares ownership of the channel, and TSocketConnection wraps
 * the whole as a component.
 */
#include "platform/midas/SocketConnection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/midas/SignIn.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

namespace midas {

namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0, because a negative timeout would make poll wait without end.
int RemainingMs(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Tries each address the name resolves to until one accepts, and returns a blocking socket that
// the caller owns. All attempts share one deadline, so an early address that hangs uses up the
// time of the later ones. The name lookup runs before the deadline starts.
int ConnectTo(const std::string& address, int port, int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int rc = getaddrinfo(address.c_str(), service.c_str(), &hints, &found); rc != 0)
    throw ESocketError("Cannot find the application server " + address + ": " + gai_strerror(rc));
  std::string lastError = "no address";
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (addrinfo* a = found; a; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
    // A non-blocking connect reports its outcome later: the socket turns writable on success and
    // on failure alike, so SO_ERROR has to tell which it was. The result goes into errno so that
    // both kinds of failure share the message code below.
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      rc = poll(&p, 1, RemainingMs(deadline)) == 1 ? 0 : -1;
      int error = rc == 0 ? 0 : ETIMEDOUT;
      socklen_t size = sizeof error;
      if (rc == 0) getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      if (error != 0) {
        errno = error;
        rc = -1;
      }
    }
    if (rc == 0) {
      // Send and Receive count on send and recv waiting, so the socket goes back to blocking mode.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      freeaddrinfo(found);
      return fd;
    }
    // Read before close, which may change errno.
    lastError = std::strerror(errno);
    close(fd);
  }
  freeaddrinfo(found);
  throw ESocketError("Cannot connect to the application server " + address + ":" + service + ": " +
                     lastError);
}

// Rebuilds an exception from the class name the server sent. Names that share a branch arrive as
// one local class, and an unlisted name becomes EOleException with the message kept.
[[noreturn]] void RaiseRemote(const std::string& kind, const std::string& message) {
  if (kind == "EDatabaseError" || kind == "EDBEngineError") throw core::EDatabaseError(message);
  if (kind == "EAbort") throw core::EAbort(message);
  if (kind == "EConvertError") throw core::EConvertError(message);
  if (kind == "EVariantError" || kind == "EVariantTypeCastError" || kind == "EVariantBadIndexError")
    throw core::EVariantError(message);
  if (kind == "EOleError") throw core::EOleError(message);
  throw core::EOleException(message);
}

class RemoteAppServer : public core::Dispatch {
 public:
  explicit RemoteAppServer(std::shared_ptr<SocketChannel> channel) : channel_(std::move(channel)) {}
  core::Variant Invoke(std::string_view name, core::InvokeKind kind,
                       core::Params& params) override {
    return channel_->Call(name, kind, params);
  }

 private:
  std::shared_ptr<SocketChannel> channel_;
};

}  // namespace

// The first source that names a file decides. If the environment variable names an unreadable
// file, the result is empty and the registry is not consulted. A variable set to nothing counts as
// not set.
std::string DefaultSocketSecret() {
  if (const char* file = std::getenv("ORM_MIDAS_SECRET_FILE"); file && *file)
    return ReadSecretFile(file);
  if (auto key = win::RegistryKey::OpenLocalMachine("Software\\Ormandx\\Midas"))
    if (auto file = key->ReadString("SecretFile"); file && !file->empty())
      return ReadSecretFile(win::ToNativePath(*file));
  return "";
}

std::string DefaultSocketPassword() {
  if (const char* file = std::getenv("ORM_MIDAS_PASSWORD_FILE"); file && *file)
    return ReadPasswordFile(file);
  return "";
}

std::string ReadPasswordFile(const std::string& nativePath) {
  struct stat info {};
  if (stat(nativePath.c_str(), &info) != 0)
    throw ESocketError("The password file " + nativePath + " cannot be read");
  // Any group or other permission bit refuses the file, write and execute included: mode 0600
  // passes, 0640 does not.
  if (info.st_mode & (S_IRWXG | S_IRWXO))
    throw ESocketError("The password file " + nativePath +
                       " may be read by other users: make it its owner's only (chmod 600)");
  std::ifstream in(nativePath);
  std::string line;
  // An empty file sets eof and is accepted as an empty password; only a failed open or a read
  // error raises.
  if (!in || (!std::getline(in, line) && !in.eof()))
    throw ESocketError("The password file " + nativePath + " cannot be read");
  // Only a trailing carriage return is dropped. Spaces may belong to the password, so the line is
  // not trimmed as a secret is.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::shared_ptr<SocketChannel> SocketChannel::Open(const SocketOptions& options) {
  std::string secret = options.secret.empty() ? DefaultSocketSecret() : options.secret;
  if (secret.empty())
    throw ESocketError("No shared secret is configured for the application server connection");
  // A password that is set but empty is used as it stands; only an unset one falls back to the
  // default.
  std::string password = options.password ? *options.password : DefaultSocketPassword();
  if (password.size() > kMaxPasswordBytes)
    throw ESocketError("The password is longer than " + std::to_string(kMaxPasswordBytes) +
                       " bytes");
  // The constructor is private, so make_shared cannot reach it.
  std::shared_ptr<SocketChannel> channel(new SocketChannel());
  channel->fd_ = ConnectTo(options.address, options.port, options.openTimeoutMs);
  // Until the handshake ends the peer is unproven, so it may announce frames of at most
  // kOpeningMaxFrame bytes. The caller's own limit applies afterwards.
  channel->reader_.SetLimit(kOpeningMaxFrame);
  try {
    channel->Handshake(secret, password, options.openTimeoutMs);
  } catch (...) {
    channel->Close();
    throw;
  }
  channel->reader_.SetLimit(options.maxFrame);
  return channel;
}

SocketChannel::~SocketChannel() { Close(); }

bool SocketChannel::IsOpen() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

// May be called repeatedly, since fd_ is -1 once closed. It takes no lock because Send and Receive
// call it while Call holds the mutex, which is not recursive.
void SocketChannel::Close() {
  if (fd_ >= 0) {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    fd_ = -1;
  }
}

void SocketChannel::Send(const core::Variant& value) {
  // Encoded in full before the first byte leaves, so a value that cannot be encoded leaves the
  // stream untouched.
  std::string frame = EncodeFrame(value);
  size_t sent = 0;
  while (sent < frame.size()) {
    // send may take only part of the frame, hence the loop. MSG_NOSIGNAL turns a vanished peer
    // into an error return instead of a SIGPIPE that would end the process.
    ssize_t n = send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Close();
      throw ESocketError("The connection to the application server was lost while sending");
    }
    sent += static_cast<size_t>(n);
  }
}

// Returns the next frame as a variant. The timeout covers the whole frame, not each read, and 0
// waits without limit. A timeout closes the channel, as a late answer would otherwise be taken for
// the answer to a later request.
core::Variant SocketChannel::Receive(int timeoutMs) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    try {
      if (std::optional<std::string_view> payload = reader_.Next()) return DecodePayload(*payload);
    } catch (const EFrameError& e) {
      Close();
      throw ESocketError(std::string("The application server sent a bad frame: ") + e.what());
    }
    if (timeoutMs > 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, RemainingMs(deadline)) != 1) {
        Close();
        throw ESocketError("The application server did not answer in time");
      }
    }
    // Straight into the frame's place, as much of the frame as has arrived.
    size_t missing = reader_.Missing();
    ssize_t n = recv(fd_, reader_.Space(missing), missing, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Close();
      throw ESocketError("The connection to the application server was closed");
    }
    reader_.Commit(static_cast<size_t>(n));
  }
}

// The server speaks first; then the client proves itself and sends the sealed password, and last
// the server proves itself. The fresh client nonce ties the server's proof to this connection.
// Failures raise, and Open closes the channel.
void SocketChannel::Handshake(const std::string& secret, const std::string& password,
                              int timeoutMs) {
  core::Variant hello = Receive(timeoutMs);
  if (!hello.IsArray() || hello.ElementCount() != 2 || !hello[hello.LowBound()].IsString() ||
      hello[hello.LowBound()].AsString() != kServerHello || !hello[hello.LowBound() + 1].IsString())
    throw ESocketError("The peer is not an application server of this kind");
  std::string serverNonce = hello[hello.LowBound() + 1].AsString();
  std::string clientNonce = RandomHex(32);
  Send(core::VarArrayOf({kClientProof, clientNonce,
                         HmacSha256Hex(secret, "client" + serverNonce + clientNonce),
                         SealPassword(secret, serverNonce, clientNonce, password)}));
  core::Variant answer = Receive(timeoutMs);
  if (!answer.IsArray() || answer.ElementCount() != 2 || !answer[answer.LowBound()].IsString())
    throw ESocketError("The application server gave no answer to the proof of the secret");
  int low = answer.LowBound();
  // Checked before the proof, so that the server's reason reaches the user.
  if (answer[low].AsString() == kDenied)
    throw ESocketError("The application server refused this client: " +
                       core::VarToStr(answer[low + 1]));
  // The label and the nonce order differ from the client's proof, so sending the client's own
  // digest back does not match.
  std::string expected = HmacSha256Hex(secret, "server" + clientNonce + serverNonce);
  if (answer[low].AsString() != kServerProof || !answer[low + 1].IsString() ||
      !SameDigest(answer[low + 1].AsString(), expected))
    throw ESocketError("The application server did not prove the shared secret");
}

core::Variant SocketChannel::Call(std::string_view method, core::InvokeKind kind,
                                  core::Params& params) {
  // Held from request to answer: answers carry no call number, so a second request in between
  // could take the wrong one.
  std::lock_guard lock(mutex_);
  if (fd_ < 0) throw ESocketError("The connection to the application server is closed");
  std::vector<core::Variant> args;
  for (size_t i = 0; i < params.Count(); ++i) args.push_back(params[i]);
  Send(core::VarArrayOf({std::string(method), static_cast<int32_t>(kind), core::VarArrayOf(args)}));
  core::Variant reply = Receive(0);
  // After an answer of the wrong shape the two ends can no longer be trusted to agree, so the
  // channel closes. An exception reported by the server, by contrast, leaves it open for further
  // calls.
  if (!reply.IsArray() || reply.DimCount() != 1 || reply.ElementCount() != 3) {
    Close();
    throw ESocketError("The application server sent an answer of the wrong shape");
  }
  int low = reply.LowBound();
  if (reply[low].AsInteger() != 0)
    RaiseRemote(core::VarToStr(reply[low + 1]), core::VarToStr(reply[low + 2]));
  // The answer [0, 42, [[1, "x"]]] sets params[1] to "x" and returns 42. Entries that are not
  // pairs, and indexes outside the arguments, are passed over.
  const core::Variant& changed = reply[low + 2];
  if (changed.IsArray())
    for (int i = changed.LowBound(); i <= changed.HighBound(); ++i) {
      const core::Variant& pair = changed[i];
      if (!pair.IsArray() || pair.ElementCount() != 2) continue;
      int index = pair[pair.LowBound()].AsInteger();
      if (index >= 0 && static_cast<size_t>(index) < params.Count())
        params[static_cast<size_t>(index)] = pair[pair.LowBound() + 1];
    }
  return reply[low + 1];
}

core::DispatchPtr SocketChannel::AppServer() {
  // shared_from_this needs a channel already held by a shared_ptr, which Open provides.
  return std::make_shared<RemoteAppServer>(shared_from_this());
}

ORM_PROPERTIES(TSocketConnection, TCustomRemoteServer) {
  p.String("Address", &TSocketConnection::Address, &TSocketConnection::SetAddress);
  p.Integer("Port", &TSocketConnection::Port, &TSocketConnection::SetPort);
}

TSocketConnection::TSocketConnection(core::TComponent* owner) : TCustomRemoteServer(owner) {}

TSocketConnection::~TSocketConnection() = default;

core::DispatchPtr TSocketConnection::DoConnect() {
  if (address_.empty()) throw ESocketError("The socket connection has no address");
  SocketOptions options;
  options.address = address_;
  options.port = port_;
  options.secret = secret_;
  options.password = password_;
  // Assigned only when Open succeeds; if it raises, channel_ keeps its earlier value.
  channel_ = SocketChannel::Open(options);
  return channel_->AppServer();
}

void TSocketConnection::DoDisconnect() {
  // Closed explicitly, because a dispatch object handed out earlier may still hold the channel,
  // and dropping this reference alone would leave the socket open. Later calls through such an
  // object raise ESocketError.
  if (channel_) channel_->Close();
  channel_.reset();
}

}  // namespace midas
