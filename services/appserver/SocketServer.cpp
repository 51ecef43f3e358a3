/*
 * Runs the listener with one accept thread and one thread per connection. Start binds and launches
 * AcceptLoop, which hands each connection to Serve; that runs the opening in Authenticate, then
 * reads a frame, has AnswerFrame call the client's server object and sends the reply, until the
 * client leaves or the server stops. The client list and the pending flags are shared under
 * mutex_, while stopping_ and the stop pipe tell all threads to end. Stop joins the threads before
 * it closes the descriptors they wait on.
 */
#include "services/appserver/SocketServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>

#include "platform/midas/SignIn.h"

namespace appserver {

namespace {

using Clock = std::chrono::steady_clock;

// Gives the timeout in poll's terms: -1 waits without limit, so a deadline already passed must
// become 0 and not a negative number.
int RemainingMs(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return -1;
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Asks for numeric forms, which avoids a name lookup on the accept thread. If the call fails, the
// question marks stay.
std::string PeerName(const sockaddr_storage& address) {
  char host[NI_MAXHOST] = "?", service[NI_MAXSERV] = "?";
  getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host,
              service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
  return std::string(host) + ":" + service;
}

// Dates the platform can show: 0001-01-01 to 9999-12-31. A client's value outside them is
// refused before any code turns it into text.
bool DatesInRange(const core::Variant& v) {
  // Days count from 1899-12-30. The upper bound is exclusive so that times on the last day pass:
  // 2958465.75 is 18:00 on 9999-12-31. A NaN fails both comparisons and is refused.
  if (v.Type() == core::VarType::Date) {
    double days = v.AsDateTime().value;
    return days >= -693593.0 && days < 2958466.0;
  }
  if (v.IsArray())
    for (const core::Variant& element : v.Elements())
      if (!DatesInRange(element)) return false;
  return true;
}

// The reply to one call on the client's server object.
core::Variant Answer(AppServerObject& session, const midas::CallRequest& call) {
  // Error replies have the form [1, class name, message]; a successful one starts with 0.
  if (!DatesInRange(call.args))
    return core::VarArrayOf({1, "EConvertError", "A date among the arguments is out of range"});
  std::span<const core::Variant> given = call.args.Elements();
  std::vector<core::Variant> args(given.begin(), given.end());
  // Kept for comparison after the call, to find the arguments the method changed.
  std::vector<core::Variant> before = args;
  std::vector<core::Variant*> pointers;
  // The pointers aim into args, so args must not grow or shrink from here until the call is over.
  for (core::Variant& a : args) pointers.push_back(&a);
  core::Params params(std::move(pointers));
  core::Variant result;
  try {
    result = session.Invoke(call.method, static_cast<core::InvokeKind>(call.kind), params);
  } catch (const core::Exception& e) {
    // A failed call becomes a reply and does not end the connection. This handler comes first
    // because it can pass on the exception's own class name.
    return core::VarArrayOf({1, e.ClassName(), e.Message()});
  } catch (const std::exception& e) {
    return core::VarArrayOf({1, "Exception", e.what()});
  }
  // Sends back only changed arguments, each with its zero-based index: if the second of three
  // became 7, the reply is [0, result, [[1, 7]]].
  std::vector<core::Variant> changed;
  for (size_t i = 0; i < args.size(); ++i)
    if (!(args[i] == before[i]))
      changed.push_back(core::VarArrayOf({static_cast<int32_t>(i), args[i]}));
  return core::VarArrayOf({0, result, core::VarArrayOf(changed)});
}

}  // namespace

core::Variant AnswerFrame(AppServerObject& session, std::string_view payload, std::string& frame,
                          size_t maxFrame) {
  // Stands outside the try block on purpose: an unreadable call raises through to Serve, which
  // closes the connection, while a call that fails gets an error reply.
  midas::CallRequest call = midas::ParseCallRequest(midas::DecodePayload(payload, maxFrame));
  core::Variant reply = Answer(session, call);
  try {
    midas::EncodeFrameInto(frame, reply);
  } catch (const core::Exception& e) {
    reply = core::VarArrayOf(
        {1, "EOleException", std::string("The answer cannot be sent: ") + e.what()});
    midas::EncodeFrameInto(frame, reply);
    return reply;
  }
  // The first 4 bytes of a frame do not count towards the limit: with maxFrame 4096 a frame of
  // 4100 bytes goes out and one of 4101 is replaced.
  if (frame.size() - 4 <= maxFrame) return reply;
  reply = core::VarArrayOf({1, "EOleException",
                            "The answer cannot be sent: its " + std::to_string(frame.size() - 4) +
                                " bytes are more than the frame limit of " +
                                std::to_string(maxFrame) + " bytes"});
  midas::EncodeFrameInto(frame, reply);
  return reply;
}

// One connection, owned jointly by the thread list and the connection's own thread, so it outlives
// whichever lets go first.
struct SocketServer::Client {
  std::mutex mutex;  // guards fd against being shut down while it is closed
  int fd = -1;
  std::string peer;
  // Starts with the limit for the opening; Authenticate sets the configured one after the proof.
  midas::FrameReader reader{midas::kOpeningMaxFrame};
  Clock::time_point openDeadline;
  std::string password;  // what the client signed in with
  bool pending = true;   // still in the opening (guarded by the server's mutex)
  // Set as the last act of Serve, which tells ReapFinished that joining the thread will not block
  // for long.
  std::atomic<bool> finished{false};

  // Ends the connection from another thread: the client's own thread sees it closed.
  void Drop() {
    std::lock_guard lock(mutex);
    // A closed descriptor's number may already belong to another connection, hence the test under
    // the lock.
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
  }
  void Close() {
    std::lock_guard lock(mutex);
    shutdown(fd, SHUT_RDWR);
    close(fd);
    fd = -1;
  }
};

SocketServer::SocketServer(ListenSettings settings, ServerConfig config, LogFunction log)
    : settings_(std::move(settings)), config_(std::move(config)), log_(std::move(log)) {
  // Each session gets a copy of config_ that points to this same flag, so setting stopping_ also
  // stops running statements. The server must therefore outlive its sessions, which Stop ensures
  // by joining their threads.
  config_.cancel = &stopping_;
}

SocketServer::~SocketServer() { Stop(); }

// Checks the settings before it opens anything and starts the accept thread last, when the
// listening socket is ready.
void SocketServer::Start() {
  if (settings_.secret.empty())
    throw core::Exception(
        "No shared secret is configured: the server lets no client in without one");
  if (settings_.secret.size() < 32)
    throw core::Exception("The shared secret is shorter than 32 bytes: it would be easy to guess");
  if (settings_.port < 0 || settings_.port > 65535)
    throw core::Exception("Port " + std::to_string(settings_.port) + " is not a port (0 to 65535)");
  // The read end is watched in each poll of this server, so that a single write wakes all waiting
  // threads.
  if (pipe2(stopPipe_, O_CLOEXEC) != 0) throw core::Exception("Cannot create a pipe");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(settings_.port);
  if (int rc = getaddrinfo(settings_.address.c_str(), service.c_str(), &hints, &found); rc != 0)
    throw core::Exception("Cannot listen on " + settings_.address + ": " + gai_strerror(rc));
  std::string error = "no address";
  // Takes the first address that can be bound; if none can, the message carries the last failure.
  for (addrinfo* a = found; a && listenFd_ < 0; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int on = 1;
    // Lets a restarted server bind again while old connections on the port are still winding down.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 64) == 0) {
      listenFd_ = fd;
      sockaddr_storage bound{};
      socklen_t size = sizeof bound;
      // Asks the socket for its port, since with port 0 the kernel has picked one.
      getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
      port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    } else {
      error = std::strerror(errno);
      close(fd);
    }
  }
  freeaddrinfo(found);
  if (listenFd_ < 0)
    throw core::Exception("Cannot listen on " + settings_.address + ":" + service + ": " + error);
  log_("listening on " + settings_.address + ":" + std::to_string(port_));
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void SocketServer::Stop() {
  // Only the first call does the work, so the destructor may follow an explicit Stop. The flag is
  // not cleared again: a stopped server cannot be restarted.
  if (stopping_.exchange(true)) return;
  if (stopPipe_[1] >= 0) {
    char byte = 1;
    // The byte is never read, so the pipe stays readable and also wakes threads that reach their
    // poll later.
    ssize_t ignored = write(stopPipe_[1], &byte, 1);
    (void)ignored;
  }
  // Joined first, because after this no new client thread can be added to the list.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::list<std::pair<std::shared_ptr<Client>, std::thread>> threads;
  {
    std::lock_guard lock(mutex_);
    // Takes the list out under the lock and joins outside it: Serve needs mutex_ to finish, so
    // joining with it held would deadlock.
    threads.swap(threads_);
  }
  for (auto& [client, thread] : threads) thread.join();
  if (listenFd_ >= 0) close(listenFd_);
  for (int& fd : stopPipe_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  listenFd_ = -1;
  // The port is set only once the socket is bound, so a server that failed to start logs nothing
  // here.
  if (port_) log_("stopped");
}

void SocketServer::ReapFinished() {
  std::lock_guard lock(mutex_);
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (it->first->finished) {
      // Joining under mutex_ works because Serve sets finished after its last use of that mutex.
      it->second.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

void SocketServer::AcceptLoop() {
  while (!stopping_) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // The timeout of one second lets finished threads be joined even when no new connection
    // arrives.
    if (poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    ReapFinished();
    if (fds[1].revents || stopping_) break;
    if (!(fds[0].revents & POLLIN)) continue;
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto client = std::make_shared<Client>();
    client->fd = fd;
    client->peer = PeerName(peer);
    // Counted from the accept, so time spent before the client's thread runs is part of it.
    client->openDeadline = Clock::now() + std::chrono::milliseconds(settings_.openTimeoutMs);
    // Must come before the lock below, since it takes the same non-recursive mutex.
    MakeRoomForPending();
    std::lock_guard lock(mutex_);
    threads_.emplace_back(client, std::thread([this, client] { Serve(client); }));
  }
}

void SocketServer::MakeRoomForPending() {
  std::lock_guard lock(mutex_);
  int pending = 0;
  // Adds each flag as 0 or 1. With maxPending 64 and 64 waiting, one is dropped, and the new
  // connection brings the count back to 64.
  for (auto& [client, thread] : threads_) pending += client->pending;
  // The list is in the order of arrival: the first pending ones waited longest.
  for (auto it = threads_.begin(); pending >= settings_.maxPending && it != threads_.end(); ++it)
    if (it->first->pending) {
      // Besides taking the client out of the count, this makes Authenticate turn it away even if
      // its proof was already on the way.
      it->first->pending = false;
      it->first->Drop();
      --pending;
      log_("client " + it->first->peer + " dropped: too many connections in the opening");
    }
}

namespace {

// Waits for the next frame of a client; nothing when the server stops, the client leaves or
// the deadline passes (Clock::time_point::max(): none).
std::optional<std::string_view> ReadFrame(int fd, int stopFd, midas::FrameReader& reader,
                                          Clock::time_point deadline, bool& timedOut) {
  timedOut = false;
  for (;;) {
    // Asked before waiting: a frame may already be complete, and poll could then block with
    // nothing more to come.
    if (auto payload = reader.Next()) return payload;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int ready = poll(fds, 2, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // Happens only with a real deadline, as the unlimited wait does not time out.
    if (ready == 0) {
      timedOut = true;
      return std::nullopt;
    }
    // A stop wins over data the client has already sent.
    if (ready < 0 || fds[1].revents) return std::nullopt;
    size_t missing = reader.Missing();
    ssize_t n = recv(fd, reader.Space(missing), missing, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the client closed its side, a negative value an error; either ends the reading.
    if (n <= 0) return std::nullopt;
    reader.Commit(static_cast<size_t>(n));
  }
}

// Sends a whole frame; false when the client left, did not take it before the deadline, or
// the server stops.
bool SendBytes(int fd, int stopFd, const std::string& frame, Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < frame.size()) {
    // MSG_DONTWAIT keeps a full socket from blocking past the deadline or a stop, and MSG_NOSIGNAL
    // turns a departed client into an error instead of a SIGPIPE. A send may take part of the
    // frame: after 4000 of 10000 bytes the next one starts at offset 4000.
    ssize_t n = send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
      int ready = poll(fds, 2, RemainingMs(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || fds[1].revents) return false;
      continue;
    }
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// The server sends its nonce, the client answers with a proof over both nonces, and the server
// replies with its own. On true the client holds one place in clients_, which Serve gives back; on
// false it holds none.
bool SocketServer::Authenticate(Client& client) {
  auto send = [&](const core::Variant& value) {
    return SendBytes(client.fd, stopPipe_[0], midas::EncodeFrame(value), client.openDeadline);
  };
  // New for each connection, so a proof made for one does not fit another.
  std::string serverNonce = midas::RandomHex(32);
  if (!send(core::VarArrayOf({midas::kServerHello, serverNonce}))) return false;
  bool timedOut = false;
  std::optional<std::string_view> frame =
      ReadFrame(client.fd, stopPipe_[0], client.reader, client.openDeadline, timedOut);
  if (!frame) {
    log_("client " + client.peer +
         (timedOut ? " refused: no proof of the secret in time" : " left"));
    return false;
  }
  // [proof, clientNonce, hmac] or [proof, clientNonce, hmac, sealed password]
  core::Variant proof = midas::DecodePayload(*frame);
  // Anything but a one-dimensional array counts as 0 elements, and the tests below then stop
  // before they index it.
  int count = proof.IsArray() && proof.DimCount() == 1 ? proof.ElementCount() : 0;
  int low = count ? proof.LowBound() : 0;
  bool shaped = (count == 3 || count == 4) && proof[low].IsString() && proof[low + 1].IsString() &&
                proof[low + 2].IsString() && (count == 3 || proof[low + 3].IsString()) &&
                proof[low].AsString() == midas::kClientProof;
  std::string clientNonce = shaped ? proof[low + 1].AsString() : "";
  // The words "client" and "server" and the swapped nonces make the two proofs differ, so neither
  // side can pass by echoing the other's.
  bool proved = shaped && clientNonce.size() == 64 &&
                midas::SameDigest(
                    proof[low + 2].AsString(),
                    midas::HmacSha256Hex(settings_.secret, "client" + serverNonce + clientNonce));
  // The sealed password is opened only after the proof holds; a three-element answer passes an
  // empty one.
  std::optional<std::string> password =
      proved ? midas::OpenSealedPassword(settings_.secret, serverNonce, clientNonce,
                                         count == 4 ? proof[low + 3].AsString() : "")
             : std::nullopt;
  if (!proved || !password) {
    log_("client " + client.peer + " refused: it did not prove the shared secret");
    send(core::VarArrayOf({midas::kDenied, "the shared secret was not proved"}));
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    // Test and change happen under one lock, so MakeRoomForPending cannot push out a client that
    // is just being let in.
    if (!client.pending) return false;  // pushed out by newer connections
    client.pending = false;
  }
  // Adds first and looks at the old value, so two threads cannot both take the last place: with a
  // maximum of 256, an old value of 255 is let in and 256 is undone.
  if (clients_.fetch_add(1) >= settings_.maxClients) {
    --clients_;
    log_("client " + client.peer + " refused: too many clients");
    send(core::VarArrayOf({midas::kDenied, "the server has too many clients"}));
    return false;
  }
  client.password = std::move(*password);
  if (!send(core::VarArrayOf(
          {midas::kServerProof,
           midas::HmacSha256Hex(settings_.secret, "server" + clientNonce + serverNonce)}))) {
    // Serve gives back a place only after a successful opening, so this path must do it itself.
    --clients_;
    return false;
  }
  client.reader.SetLimit(settings_.maxFrame);
  return true;
}

void SocketServer::Serve(std::shared_ptr<Client> client) {
  // Declared outside the try block so that the place is given back after an exception too.
  bool signedIn = false;
  try {
    signedIn = Authenticate(*client);
    if (signedIn) {
      log_("client " + client->peer + " connected");
      // Lives inside this block, so the server object is gone before the client's place is free
      // again.
      AppServerObject session(config_, SignIn{std::move(client->password), client->peer, log_});
      bool timedOut = false;
      std::string answer;  // kept from one answer to the next
      while (auto frame = ReadFrame(client->fd, stopPipe_[0], client->reader,
                                    Clock::time_point::max(), timedOut)) {
        // The reply is released only after its frame went out: freeing a large packet then
        // overlaps with the client reading it.
        core::Variant reply = AnswerFrame(session, *frame, answer, settings_.maxFrame);
        // Starts when the answer is ready, so the time a statement took does not shorten the time
        // for sending.
        Clock::time_point deadline =
            Clock::now() + std::chrono::milliseconds(settings_.sendTimeoutMs);
        if (!SendBytes(client->fd, stopPipe_[0], answer, deadline)) {
          if (!stopping_) log_("client " + client->peer + " closed: it did not take its answer");
          break;
        }
        // Frees the buffer after an unusually large answer, so that an idle client does not hold
        // on to it.
        if (answer.capacity() > midas::kKeptFrameBuffer) answer = std::string();
      }
      log_("client " + client->peer + " disconnected");
    }
  } catch (const midas::EFrameError& e) {
    log_("client " + client->peer + " closed: " + e.what());
  } catch (const std::exception& e) {
    // An exception leaving the thread function would end the whole program, so it is logged and
    // costs just this connection.
    log_("client " + client->peer + " closed after an error: " + e.what());
  }
  {
    std::lock_guard lock(mutex_);
    // For a client that failed in the opening, which would otherwise still count as waiting.
    client->pending = false;
  }
  client->Close();
  if (signedIn) --clients_;
  // Must stay last: from here ReapFinished may join this thread while it holds mutex_.
  client->finished = true;
}

}  // namespace appserver
