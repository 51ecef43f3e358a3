#pragma once
// The password a socket client signs in with. It travels inside the client's proof of the
// shared secret (SocketProtocol.h), sealed: XOR-ed with a key stream derived from the
// secret and both nonces of this connection, so that only a holder of the secret can read
// it, and only for this connection. The server checks it against the user's stored hash
// when the client calls Connect.
#include <optional>
#include <string>
#include <string_view>

namespace midas {

inline constexpr size_t kMaxPasswordBytes = 256;

// The sealed password as hex digits (empty for an empty password).
std::string SealPassword(std::string_view secret, std::string_view serverNonce,
                         std::string_view clientNonce, std::string_view password);
// The password again; nothing when the text is not a sealed password of at most
// kMaxPasswordBytes bytes.
std::optional<std::string> OpenSealedPassword(std::string_view secret, std::string_view serverNonce,
                                              std::string_view clientNonce,
                                              std::string_view sealed);

// Bytes as lower-case hex digits, and back (nothing for text that is not hex digits).
std::string HexText(std::string_view bytes);
std::optional<std::string> BytesFromHex(std::string_view hex);

}  // namespace midas
