/*
 * Seals a sign-in password into hex text and opens it again. Both directions run the same XOR
 * step, so sealing and opening agree only when they are given the same secret and the same two
 * nonces in the same order. The hex helpers carry the masked bytes as text and also turn each HMAC
 * digest back into raw bytes for the key stream.
 */
#include "platform/midas/SignIn.h"

#include "platform/midas/SocketProtocol.h"

namespace midas {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// XORs the bytes with the connection's key stream: HMAC-SHA256 of a block counter under a
// key that the secret and both nonces give.
std::string Masked(std::string_view secret, std::string_view serverNonce,
                   std::string_view clientNonce, std::string bytes) {
  // The key is the 64-digit hex text itself, not the 32 bytes it spells; both ends must keep it
  // that way.
  std::string key =
      HmacSha256Hex(secret, "password" + std::string(serverNonce) + std::string(clientNonce));
  // Each block covers 32 bytes: a 40-byte password takes all of block 0 and the first 8 bytes of
  // block 1. An empty password runs no block.
  for (size_t block = 0; block * 32 < bytes.size(); ++block) {
    std::string stream = *BytesFromHex(HmacSha256Hex(key, std::to_string(block)));
    for (size_t i = 0; i < stream.size() && block * 32 + i < bytes.size(); ++i)
      bytes[block * 32 + i] ^= stream[i];
  }
  return bytes;
}

}  // namespace

std::string HexText(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (char c : bytes) {
    text += digits[static_cast<unsigned char>(c) >> 4];
    text += digits[static_cast<unsigned char>(c) & 15];
  }
  return text;
}

std::optional<std::string> BytesFromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

std::string SealPassword(std::string_view secret, std::string_view serverNonce,
                         std::string_view clientNonce, std::string_view password) {
  return HexText(Masked(secret, serverNonce, clientNonce, std::string(password)));
}

std::optional<std::string> OpenSealedPassword(std::string_view secret, std::string_view serverNonce,
                                              std::string_view clientNonce,
                                              std::string_view sealed) {
  // Two digits stand for one byte, so more than 512 digits are refused before anything is decoded.
  if (sealed.size() > 2 * kMaxPasswordBytes) return std::nullopt;
  std::optional<std::string> bytes = BytesFromHex(sealed);
  if (!bytes) return std::nullopt;
  return Masked(secret, serverNonce, clientNonce, std::move(*bytes));
}

}  // namespace midas
