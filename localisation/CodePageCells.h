#pragma once
// The two-byte cells of a Chinese code page (936 GBK or 950 Big5) as code points and back,
// asked of the code-page layer once per process and page. Character tables are built and used
// cell by cell; one lookup here replaces a code-page conversion per character.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace localisation {

class CodePageCells {
 public:
  // The cells of the page, decoded at the first call for that page.
  static const CodePageCells& Of(int codePage);

  // The character of a two-byte code (lead byte high), or nothing when the code is not a
  // two-byte character of the page.
  std::optional<char32_t> Decode(uint16_t code) const;
  // The two-byte code the page's encoder writes for a character, or nothing when it writes
  // none (single-byte characters included).
  std::optional<uint16_t> Encode(char32_t character) const;

 private:
  explicit CodePageCells(int codePage);
  std::vector<char32_t> characters_;  // by code - 0x8000; 0 for no character
  std::vector<uint16_t> codes_;       // by code point of the Basic Multilingual Plane; 0 for none
};

// One character of a UTF-8 text at a byte offset: its code point and length in bytes. A broken
// sequence gives kNoCharacter with length 1, so that a walk always advances.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;
struct Utf8Character {
  char32_t code;
  size_t length;
};
inline Utf8Character Utf8At(std::string_view text, size_t offset) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  if (lead < 0x80) return {lead, 1};
  size_t length;
  char32_t code, minimum;
  if ((lead & 0xE0) == 0xC0)
    length = 2, code = lead & 0x1F, minimum = 0x80;
  else if ((lead & 0xF0) == 0xE0)
    length = 3, code = lead & 0x0F, minimum = 0x800;
  else if ((lead & 0xF8) == 0xF0)
    length = 4, code = lead & 0x07, minimum = 0x10000;
  else
    return {kNoCharacter, 1};
  if (offset + length > text.size()) return {kNoCharacter, 1};
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[offset + k]);
    if ((next & 0xC0) != 0x80) return {kNoCharacter, 1};
    code = (code << 6) | (next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return {kNoCharacter, 1};
  return {code, length};
}

inline void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace localisation
