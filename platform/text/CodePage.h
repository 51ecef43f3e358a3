#pragma once
// Code pages. Texts are UTF-8 inside; where the system counts bytes of its program code page,
// it counts GBK (CP936) bytes. Encoding to and from CP936 (GBK) and CP950 (Big5) is done at
// the boundaries, with iconv.
#include <string>
#include <string_view>

namespace text {

constexpr int kCodePageGB = 936;
constexpr int kCodePageBig5 = 950;

// Length of a UTF-8 text in CP936 bytes. A character GBK cannot encode (including every
// character outside the Basic Multilingual Plane) counts as the replacement byte "?" (1 byte);
// so does each byte of an invalid UTF-8 sequence. ASCII costs one pass over the bytes; other
// characters one table look-up each (the table is built once, on first use).
size_t GbkLength(std::string_view utf8);
// The longest prefix of the text that is at most maxBytes CP936 bytes long; a character is
// never split.
std::string CutToGbkBytes(std::string_view utf8, size_t maxBytes);

// Encodes UTF-8 into the code page (936 or 950). Raises core::EEncodingError naming the
// first character that does not encode (or the offset of invalid UTF-8), unless a
// replacement byte is given, in which case every such character (and every byte of an
// invalid sequence) becomes that byte. Any other code page raises core::EEncodingError.
std::string EncodeTo(int codePage, std::string_view utf8);
std::string EncodeTo(int codePage, std::string_view utf8, char replacement);
// Decodes bytes of the code page into UTF-8. Raises core::EEncodingError at the first byte
// sequence that is not valid in the code page.
std::string DecodeFrom(int codePage, std::string_view bytes);
// The same, with every byte that does not start a valid sequence replaced by `replacement`.
std::string DecodeFrom(int codePage, std::string_view bytes, std::string_view replacement);
// The text of a file as UTF-8: a UTF-8 or UTF-16LE byte-order mark decides the encoding;
// without one, valid UTF-8 stays as it is and anything else is read as GBK, with U+FFFD in
// place of bytes that are not GBK either. Never raises for file content.
std::string DecodeTextFile(std::string_view bytes);
// True when every byte sequence is valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

}  // namespace text
