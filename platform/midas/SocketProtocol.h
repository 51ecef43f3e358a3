#pragma once
// The socket protocol between a socket connection and the application server program.
//
// Frames: a 4-byte big-endian length, then that many bytes of one encoded variant
// (core::EncodeVariant). A length above the receiver's limit ends the connection, and so does
// a frame that would decode to more than the limit's budget of values and memory.
//
// Opening (the shared secret never travels):
//   server: [kServerHello, serverNonce]            nonces: 32 random bytes as 64 hex digits
//   client: [kClientProof, clientNonce, HMAC-SHA256(secret, "client" serverNonce clientNonce)]
//   server: [kServerProof, HMAC-SHA256(secret, "server" clientNonce serverNonce)]
//        or [kDenied, reason] and the connection ends.
// Calls:
//   client: [method, kind (0 method, 1 property get, 2 property put), [args...]]
//   server: [0, result, [[argIndex, newValue], ...]]   the arguments the call changed
//        or [1, exceptionClass, message]
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"

namespace midas {

inline constexpr const char* kServerHello = "ORMSRV1";
inline constexpr const char* kClientProof = "ORMAUTH1";
inline constexpr const char* kServerProof = "ORMOK1";
inline constexpr const char* kDenied = "ORMDENY";
inline constexpr size_t kDefaultMaxFrame = 64u * 1024 * 1024;
inline constexpr size_t kOpeningMaxFrame = 4096;  // frames before the peer proved the secret
// Frame buffers up to this size are kept from one frame to the next; larger ones are given
// back once their frame is done.
inline constexpr size_t kKeptFrameBuffer = 4u * 1024 * 1024;

class EFrameError : public core::Exception {
 public:
  using core::Exception::Exception;
  const char* ClassName() const override { return "EFrameError"; }
};

std::string EncodeFrame(const core::Variant& value);
// Encodes a frame into `frame`, replacing what it held: a buffer kept between frames keeps
// its memory, so large answers are not written into fresh pages every time.
void EncodeFrameInto(std::string& frame, const core::Variant& value);

// Collects bytes from a stream and cuts them into frames. The bytes are read straight into
// the reader's buffer (Space, then Commit) and the payloads are handed out in place.
class FrameReader {
 public:
  explicit FrameReader(size_t maxFrame = kDefaultMaxFrame) : maxFrame_(maxFrame) {}
  void Feed(std::string_view bytes);
  void SetLimit(size_t maxFrame) { maxFrame_ = maxFrame; }
  // Room for `count` more bytes at the end of the buffer; Commit(n) takes the first n of them.
  char* Space(size_t count);
  void Commit(size_t count) { end_ += count; }
  // The next complete frame's payload, valid until the next call of any other member; raises
  // EFrameError when the announced length is above the limit.
  std::optional<std::string_view> Next();
  // Bytes still needed before the current frame is complete (at least 1).
  size_t Missing() const;

 private:
  void Compact();

  size_t maxFrame_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t start_ = 0;  // the first byte not yet handed out
  size_t end_ = 0;    // the end of the bytes read
};

// A frame's payload decoded within the budget of frames under the limit (see
// core::DecodeBudget::ForFrameLimit); raises EFrameError for bytes that are not one variant
// and for a frame that decodes to more than the budget, before anything of it is allocated.
core::Variant DecodePayload(std::string_view payload, size_t maxFrame = kDefaultMaxFrame);

// A call request taken apart; raises EFrameError when it is not [name, kind, [args]].
struct CallRequest {
  std::string method;
  int kind = 0;
  core::Variant args;  // a one-dimensional array (possibly empty)
};
CallRequest ParseCallRequest(const core::Variant& request);

// Cryptographic helpers of the opening.
std::string RandomHex(size_t bytes);
std::string HmacSha256Hex(std::string_view key, std::string_view message);
bool SameDigest(std::string_view a, std::string_view b);  // compares in constant time

// The secret written in a secret file: its first line, trimmed. Empty when the file cannot
// be read.
std::string ReadSecretFile(const std::string& nativePath);

}  // namespace midas
