#include "localisation/CodePageCells.h"

#include <map>
#include <memory>

#include "platform/core/Exceptions.h"
#include "platform/text/CodePage.h"

namespace localisation {

namespace {

constexpr uint16_t kFirstCode = 0x8000;

// The single character a byte sequence of the page decodes to, or nothing.
std::optional<char32_t> DecodeOne(int codePage, std::string_view bytes) {
  std::string utf8;
  try {
    utf8 = text::DecodeFrom(codePage, bytes);
  } catch (const core::EEncodingError&) {
    return std::nullopt;
  }
  if (utf8.empty()) return std::nullopt;
  const Utf8Character c = Utf8At(utf8, 0);
  if (c.code == kNoCharacter || c.length != utf8.size()) return std::nullopt;
  return c.code;
}

// The bytes the page's encoder writes for a character, or empty when it cannot.
std::string EncodeOne(int codePage, char32_t character) {
  std::string utf8;
  AppendUtf8(utf8, character);
  try {
    return text::EncodeTo(codePage, utf8);
  } catch (const core::EEncodingError&) {
    return "";
  }
}

}  // namespace

const CodePageCells& CodePageCells::Of(int codePage) {
  static std::map<int, std::unique_ptr<CodePageCells>> pages;
  std::unique_ptr<CodePageCells>& slot = pages[codePage];
  if (!slot) slot.reset(new CodePageCells(codePage));
  return *slot;
}

CodePageCells::CodePageCells(int codePage)
    : characters_(0x10000 - kFirstCode, 0), codes_(0x10000, 0) {
  // Lead bytes 0x81-0xFE with trail bytes 0x40-0xFE hold every two-byte cell of both pages.
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      const std::optional<char32_t> character = DecodeOne(codePage, std::string_view(bytes, 2));
      if (!character) continue;
      const auto code = static_cast<uint16_t>(lead << 8 | trail);
      characters_[code - kFirstCode] = *character;
      // Where two cells decode to one character, the encoder's choice is the code.
      if (*character < 0x10000 && EncodeOne(codePage, *character) == std::string_view(bytes, 2))
        codes_[*character] = code;
    }
  }
}

std::optional<char32_t> CodePageCells::Decode(uint16_t code) const {
  if (code < kFirstCode || characters_[code - kFirstCode] == 0) return std::nullopt;
  return characters_[code - kFirstCode];
}

std::optional<uint16_t> CodePageCells::Encode(char32_t character) const {
  if (character >= 0x10000 || codes_[character] == 0) return std::nullopt;
  return codes_[character];
}

}  // namespace localisation
