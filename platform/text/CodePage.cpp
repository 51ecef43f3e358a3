/*
 * Converts text between UTF-8 and the two Chinese code pages, and measures or cuts UTF-8 by its
 * GBK length. Conversions run through iconv handles cached per thread; the encoding and replacing
 * loops restart the conversion behind each sequence that fails. Measuring does not convert: it
 * walks the text with a small UTF-8 decoder and looks characters up in a table built once per
 * process. The same decoder tells how far to step over a character that does not encode, and
 * whether a file is valid UTF-8.
 */
#include "platform/text/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/core/Exceptions.h"

namespace text {

namespace {

// One decoded UTF-8 character: its code point and byte length; an invalid sequence gives
// kInvalid with length 1, so that a walk always advances.
struct Utf8Char {
  char32_t code;
  size_t length;
};
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Needs i < s.size(). The lead byte gives the length, and each following byte adds six bits: E4 B8
// AD starts with 4, becomes 0x138, then U+4E2D.
inline Utf8Char DecodeUtf8At(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1};
  size_t length;
  char32_t code, minimum;
  if ((c & 0xE0) == 0xC0) {
    length = 2, code = c & 0x1F, minimum = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3, code = c & 0x0F, minimum = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4, code = c & 0x07, minimum = 0x10000;
  } else {
    return {kInvalid, 1};
  }
  // A character cut off by the end of the text is invalid, which also keeps the loop below inside
  // s.
  if (i + length > s.size()) return {kInvalid, 1};
  for (size_t k = 1; k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) return {kInvalid, 1};
    code = (code << 6) | (next & 0x3F);
  }
  // Rejects overlong forms (C0 80 would give 0, below the minimum 0x80), values above U+10FFFF and
  // surrogates.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {kInvalid, 1};
  return {code, length};
}

const char* IconvName(int codePage) {
  switch (codePage) {
    case kCodePageGB: return "CP936";
    case kCodePageBig5: return "CP950";
    default:
      throw core::EEncodingError("Code page " + std::to_string(codePage) + " is not supported");
  }
}

// An iconv conversion, opened once per thread and direction and reset before each use.
class Converter {
 public:
  // outputPerInput: the output bytes one input byte usually gives at most, so that one call
  // mostly converts the whole input.
  Converter(const char* to, const char* from, size_t outputPerInput)
      : handle_(iconv_open(to, from)), outputPerInput_(outputPerInput) {
    // Throwing here means that the destructor does not run, so iconv_close is not called on the
    // failed handle.
    if (handle_ == reinterpret_cast<iconv_t>(-1))
      throw core::EEncodingError(std::string("Conversion from ") + from + " to " + to +
                                 " is not available");
  }
  ~Converter() { iconv_close(handle_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much of input as it can into out, in one iconv call where the room guessed
  // for the output suffices; returns the number of input bytes used. Stops at the first
  // sequence that does not convert (errno EILSEQ or EINVAL).
  size_t Convert(std::string_view input, std::string& out, int& error) {
    // Returns the handle to its initial state, since an earlier call may have stopped in the
    // middle of a text.
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    // Output is appended, so callers can collect several runs and their replacements in one
    // string.
    size_t written = out.size();
    error = 0;
    while (inLeft > 0) {
      // Ten input bytes at factor 1 get 26 bytes of room. If that is too little, iconv reports
      // E2BIG and the next round adds room for the rest; the constant 16 leaves space even when
      // little input is left.
      out.resize(written + inLeft * outputPerInput_ + 16);
      char* outPtr = out.data() + written;
      size_t outLeft = out.size() - written;
      size_t rc = iconv(handle_, &in, &inLeft, &outPtr, &outLeft);
      written = static_cast<size_t>(outPtr - out.data());
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
        error = errno;
        break;
      }
    }
    out.resize(written);
    // On an error this is the offset of the offending sequence, because iconv leaves its input
    // pointer at the start of what it could not convert.
    return input.size() - inLeft;
  }

 private:
  iconv_t handle_;
  size_t outputPerInput_;
};

// The handles are thread_local because an iconv handle carries conversion state and must not be
// used by two threads at once.
Converter& EncoderFor(int codePage) {
  thread_local std::unique_ptr<Converter> gb, big5;
  std::unique_ptr<Converter>& slot = codePage == kCodePageGB ? gb : big5;
  // Must come before the slot is used: another code page selects the big5 slot above, and
  // IconvName raises before that slot can be filled or returned.
  const char* name = IconvName(codePage);
  if (!slot) slot = std::make_unique<Converter>(name, "UTF-8", 1);
  return *slot;
}

Converter& DecoderFor(int codePage) {
  thread_local std::unique_ptr<Converter> gb, big5;
  std::unique_ptr<Converter>& slot = codePage == kCodePageGB ? gb : big5;
  const char* name = IconvName(codePage);
  // Factor 2 covers the usual case of a two-byte character becoming three UTF-8 bytes.
  if (!slot) slot = std::make_unique<Converter>("UTF-8", name, 2);
  return *slot;
}

Converter& Utf16Decoder() {
  thread_local Converter converter("UTF-8", "UTF-16LE", 2);
  return converter;
}

// Decodes all of bytes; each sequence that does not decode costs `unit` bytes of input and
// becomes the replacement text.
std::string DecodeReplacing(Converter& converter, std::string_view bytes,
                            std::string_view replacement, size_t unit) {
  std::string out;
  size_t at = 0;
  while (at < bytes.size()) {
    int error;
    at += converter.Convert(bytes.substr(at), out, error);
    if (error == 0) break;
    out += replacement;
    // The clamp matters for UTF-16 input that ends in a single byte: stepping two bytes would pass
    // the end, and the next substr would throw.
    at = std::min(bytes.size(), at + unit);
  }
  return out;
}

// Which characters of the Basic Multilingual Plane GBK writes as two bytes, asked of iconv
// once per process.
const std::bitset<0x10000>& GbkDoubleByte() {
  // Initialising a function-local static is thread-safe, so concurrent first callers wait for one
  // build.
  static const std::bitset<0x10000> table = [] {
    std::bitset<0x10000> bits;
    iconv_t cd = iconv_open("CP936", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw core::EEncodingError("CP936 is not available");
    for (char32_t code = 0x80; code < 0x10000; ++code) {
      if (code >= 0xD800 && code <= 0xDFFF) continue;
      // The bytes are laid out low byte first by hand to match UTF-32LE, whatever the byte order
      // of the machine. The two upper bytes are zero because code stays below 0x10000.
      unsigned char in[4] = {static_cast<unsigned char>(code),
                             static_cast<unsigned char>(code >> 8), 0, 0};
      char out[8];
      char* inPtr = reinterpret_cast<char*>(in);
      char* outPtr = out;
      size_t inLeft = 4, outLeft = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
          outPtr - out == 2)
        bits.set(code);
    }
    iconv_close(cd);
    return bits;
  }();
  return table;
}

// The range test must come first, since it keeps the bitset index below 0x10000.
size_t GbkBytesOf(const std::bitset<0x10000>& doubleByte, char32_t code) {
  return code < 0x10000 && doubleByte[code] ? 2 : 1;  // kInvalid is above 0xFFFF
}

std::string CodePointName(char32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code));
  return buffer;
}

// The length of the run of ASCII bytes at the start of s.
size_t AsciiPrefix(std::string_view s) {
  size_t i = 0;
  // Tests eight bytes at once for a set high bit; memcpy avoids an unaligned read. The byte loop
  // below then finds the exact end: for ten ASCII letters and one Chinese character, one word
  // passes and the byte loop goes from 8 to 10.
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// A null replacement means that the first failure raises. Otherwise the pointer refers to a single
// char, not to a terminated string, so just that one byte may be read.
std::string Encode(int codePage, std::string_view utf8, const char* replacement) {
  Converter& converter = EncoderFor(codePage);
  std::string out;
  size_t at = 0;
  while (at < utf8.size()) {
    int error;
    at += converter.Convert(utf8.substr(at), out, error);
    if (error == 0) break;
    // iconv reports where it stopped but not how long the character is, so it is decoded again
    // here. An invalid sequence has length 1 and is therefore replaced byte by byte.
    Utf8Char c = DecodeUtf8At(utf8, at);
    if (!replacement) {
      if (c.code == kInvalid)
        throw core::EEncodingError("Invalid UTF-8 text at byte " + std::to_string(at));
      throw core::EEncodingError("Character " + CodePointName(c.code) + " (\"" +
                                 std::string(utf8.substr(at, c.length)) +
                                 "\") cannot be encoded in code page " + std::to_string(codePage));
    }
    out += *replacement;
    at += c.length;
  }
  return out;
}

}  // namespace

// "AB中" takes five bytes in UTF-8 and gives 4: the ASCII prefix counts 2 and the Chinese character
// 2. Pure ASCII returns before the table is needed.
size_t GbkLength(std::string_view utf8) {
  size_t i = AsciiPrefix(utf8);
  if (i == utf8.size()) return i;
  const std::bitset<0x10000>& doubleByte = GbkDoubleByte();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  size_t bytes = i;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i, ++bytes;
      continue;
    }
    // Chinese characters are three-byte sequences: decoded inline.
    if ((c & 0xF0) == 0xE0 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
      char32_t code =
          (char32_t(c & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      // Overlong forms and surrogates fall through to DecodeUtf8At, which rejects them, so they
      // count one byte at a time. The check must therefore agree with the one made there.
      if (code >= 0x800 && (code < 0xD800 || code > 0xDFFF)) {
        bytes += doubleByte[code] ? 2 : 1;
        i += 3;
        continue;
      }
    }
    Utf8Char decoded = DecodeUtf8At(utf8, i);
    bytes += GbkBytesOf(doubleByte, decoded.code);
    i += decoded.length;
  }
  return bytes;
}

std::string CutToGbkBytes(std::string_view utf8, size_t maxBytes) {
  size_t i = std::min(AsciiPrefix(utf8), maxBytes);
  // At i == maxBytes nothing more can fit, because every further character costs at least one
  // byte.
  if (i == utf8.size() || i == maxBytes) return std::string(utf8.substr(0, i));
  const std::bitset<0x10000>& doubleByte = GbkDoubleByte();
  size_t bytes = i;
  while (i < utf8.size()) {
    Utf8Char c = DecodeUtf8At(utf8, i);
    size_t width = GbkBytesOf(doubleByte, c.code);
    // With maxBytes 4, "A中文" stops here at the third character: 1 + 2 bytes are used and 2 more
    // would make 5, so "A中" with 3 bytes is returned.
    if (bytes + width > maxBytes) break;
    bytes += width;
    i += c.length;
  }
  return std::string(utf8.substr(0, i));
}

std::string EncodeTo(int codePage, std::string_view utf8) {
  return Encode(codePage, utf8, nullptr);
}

std::string EncodeTo(int codePage, std::string_view utf8, char replacement) {
  return Encode(codePage, utf8, &replacement);
}

std::string DecodeFrom(int codePage, std::string_view bytes) {
  Converter& converter = DecoderFor(codePage);
  std::string out;
  int error;
  size_t used = converter.Convert(bytes, out, error);
  if (error != 0) {
    char hex[8];
    // Reading bytes[used] is within range, because an error is reported while input is still left.
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(bytes[used]));
    throw core::EEncodingError("Byte " + std::string(hex) + " at offset " + std::to_string(used) +
                               " is not valid text in code page " + std::to_string(codePage));
  }
  return out;
}

std::string DecodeFrom(int codePage, std::string_view bytes, std::string_view replacement) {
  return DecodeReplacing(DecoderFor(codePage), bytes, replacement, 1);
}

std::string DecodeTextFile(std::string_view bytes) {
  static constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF", kUtf16LeBom = "\xFF\xFE";
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  if (bytes.substr(0, 3) == kUtf8Bom)
    bytes.remove_prefix(3);
  else if (bytes.substr(0, 2) == kUtf16LeBom)
    return DecodeReplacing(Utf16Decoder(), bytes.substr(2), kReplacement, 2);
  // UTF-8 is tried first because GBK also accepts many UTF-8 byte sequences, as different
  // characters; the opposite order would garble them.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return DecodeFrom(kCodePageGB, bytes, kReplacement);
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = AsciiPrefix(bytes);
  while (i < bytes.size()) {
    Utf8Char c = DecodeUtf8At(bytes, i);
    if (c.code == kInvalid) return false;
    i += c.length;
  }
  return true;
}

}  // namespace text
