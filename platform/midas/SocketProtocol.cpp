/*
 * Turns variants into length-prefixed frames and back, and supplies the digests and random text of
 * the opening exchange. On the receiving side bytes go into FrameReader through Space and Commit,
 * Next cuts out a payload in place, and DecodePayload makes a variant of it. The payload is a view
 * into the reader's buffer, so it must be decoded before more bytes are read. ParseCallRequest
 * then checks the shape of a call before its parts are used.
 */
#include "platform/midas/SocketProtocol.h"

#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/core/Strings.h"
#include "platform/core/VariantStream.h"

namespace midas {

namespace {

std::string Hex(const unsigned char* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace

std::string EncodeFrame(const core::Variant& value) {
  std::string frame;
  EncodeFrameInto(frame, value);
  return frame;
}

void EncodeFrameInto(std::string& frame, const core::Variant& value) {
  // Holds the place of the length, which is known only after the value is appended. A 300-byte
  // payload (0x12c) gets the header bytes 00 00 01 2c.
  frame.assign(4, '\0');
  core::AppendVariant(frame, value);
  size_t length = frame.size() - 4;
  if (length > 0xffffffffu)
    throw EFrameError("A frame of " + std::to_string(length) + " bytes cannot be sent");
  for (int i = 0; i < 4; ++i)
    frame[static_cast<size_t>(i)] = static_cast<char>((length >> (24 - 8 * i)) & 0xff);
}

namespace {

size_t AnnouncedLength(const char* header) {
  // Read as unsigned, since a plain char of 0x80 or more could be negative and spoil the sum.
  const auto* p = reinterpret_cast<const unsigned char*>(header);
  return (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | size_t{p[3]};
}

}  // namespace

void FrameReader::Feed(std::string_view bytes) {
  if (bytes.empty()) return;  // an empty buffer has no memory to copy into
  std::memcpy(Space(bytes.size()), bytes.data(), bytes.size());
  Commit(bytes.size());
}

// Moves the bytes not yet handed out to the front, and lets a large buffer go when it is empty.
void FrameReader::Compact() {
  if (start_ == end_) {
    start_ = end_ = 0;
    if (capacity_ > kKeptFrameBuffer) {
      buffer_.reset();
      capacity_ = 0;
    }
  } else if (start_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
}

// Moving or growing the buffer invalidates earlier payload views and pointers. With 4 bytes held
// in a capacity of 4096, a request for 10000 grows it to 10004, the largest of the need, twice the
// capacity and 4096. Doubling keeps repeated small requests from copying each time.
char* FrameReader::Space(size_t count) {
  Compact();
  if (capacity_ - end_ < count) {
    size_t capacity = std::max({end_ + count, 2 * capacity_, size_t{4096}});
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (end_) std::memcpy(grown.get(), buffer_.get(), end_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
  }
  return buffer_.get() + end_;
}

// The limit is tested as soon as the 4 header bytes are there, before any payload is awaited. A
// frame of length 0 gives an empty view, which differs from nothing. Taking a frame only moves
// start_; the bytes stay until Space compacts.
std::optional<std::string_view> FrameReader::Next() {
  size_t available = end_ - start_;
  if (available < 4) return std::nullopt;
  size_t length = AnnouncedLength(buffer_.get() + start_);
  if (length > maxFrame_)
    throw EFrameError("a frame of " + std::to_string(length) + " bytes exceeds the limit of " +
                      std::to_string(maxFrame_));
  if (available < 4 + length) return std::nullopt;
  std::string_view payload(buffer_.get() + start_ + 4, length);
  start_ += 4 + length;
  return payload;
}

size_t FrameReader::Missing() const {
  size_t available = end_ - start_;
  if (available < 4) return 4 - available;
  size_t length = AnnouncedLength(buffer_.get() + start_);
  // With 6 bytes held of a frame announcing 10, 14 are needed and 8 are missing. Capping the
  // length bounds the request even for an oversized announcement.
  size_t needed = 4 + std::min(length, maxFrame_ + 1);
  // Never 0, because a recv of 0 bytes returns 0 and would look like a closed connection.
  return needed > available ? needed - available : 1;
}

// Decoding errors come out as EFrameError, so a receiver has one type to catch for bad input.
core::Variant DecodePayload(std::string_view payload, size_t maxFrame) {
  try {
    return core::DecodeVariant(payload, core::DecodeBudget::ForFrameLimit(maxFrame));
  } catch (const core::EVariantBudgetError& e) {
    throw EFrameError(std::string("a frame was refused: ") + e.what());
  } catch (const core::Exception& e) {
    throw EFrameError(std::string("a frame does not hold a variant: ") + e.what());
  }
}

CallRequest ParseCallRequest(const core::Variant& request) {
  if (!request.IsArray() || request.DimCount() != 1 || request.ElementCount() != 3)
    throw EFrameError("a call must be [method, kind, arguments]");
  int low = request.LowBound();
  const core::Variant& method = request[low];
  const core::Variant& kind = request[low + 1];
  const core::Variant& args = request[low + 2];
  if (!method.IsString() || method.AsString().empty() || method.AsString().size() > 256)
    throw EFrameError("a call's method name is not a name");
  // Compared as a double: any number may arrive, and one outside the integer range must be
  // refused as a bad frame, not fail while being converted.
  double kindNumber = kind.IsNumeric() ? kind.AsDouble() : -1;
  if (kindNumber != 0 && kindNumber != 1 && kindNumber != 2)
    throw EFrameError("a call's kind is not 0, 1 or 2");
  if (!args.IsArray() || args.DimCount() != 1)
    throw EFrameError("a call's arguments are not a list");
  return {method.AsString(), static_cast<int>(kindNumber), args};
}

std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
    throw core::Exception("The system has no random numbers to give");
  return Hex(reinterpret_cast<const unsigned char*>(raw.data()), bytes);
}

std::string HmacSha256Hex(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
            &length))
    throw core::Exception("HMAC-SHA256 failed");
  return Hex(digest, length);
}

// The lengths are compared first because CRYPTO_memcmp reads the same count from both sides.
bool SameDigest(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string ReadSecretFile(const std::string& nativePath) {
  std::ifstream in(nativePath);
  std::string line;
  // An empty file gives the same empty text as a missing one; a last line without a line break
  // still counts.
  if (!in || !std::getline(in, line)) return "";
  return core::Trim(line);
}

}  // namespace midas
