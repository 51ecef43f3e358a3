#pragma once
// Code pages. Texts are UTF-8 inside; where the system counts bytes of its program code page,
// it counts GBK (CP936) bytes. Encoding to and from CP936 (GBK) and CP950 (Big5) is done at
// the boundaries, with iconv.
#include <string>
#include <string_view>

namespace text {

constexpr int kCodePageGB = 936;
constexpr int kCodePageBig5 = 950;

// Length of a UTF-8 text in CP936 bytes. A character GBK cannot encode counts as the
// replacement byte "?" (1 byte).
size_t GbkLength(std::string_view utf8);
// The longest prefix of the text that is at most maxBytes CP936 bytes long; a character is
// never split.
std::string CutToGbkBytes(std::string_view utf8, size_t maxBytes);

// Encodes UTF-8 into the code page (936 or 950). Raises core::EEncodingError naming the
// first character that does not encode, unless a replacement byte is given, in which case
// every such character becomes that byte.
std::string EncodeTo(int codePage, std::string_view utf8);
std::string EncodeTo(int codePage, std::string_view utf8, char replacement);
// Decodes bytes of the code page into UTF-8. Raises core::EEncodingError at the first byte
// sequence that is not valid in the code page.
std::string DecodeFrom(int codePage, std::string_view bytes);
// True when every byte sequence is valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

}  // namespace text
