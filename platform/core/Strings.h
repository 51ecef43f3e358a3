#pragma once
// String helpers with the platform's semantics. Texts are UTF-8; case folding and trimming
// touch ASCII only, so multi-byte characters pass unchanged.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

std::string Trim(std::string_view s);  // drops control characters and blanks at both ends
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
int CompareText(std::string_view a, std::string_view b);  // <0, 0, >0 without regard to case
bool SameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);

// 1-based position of needle in s, 0 when absent (the platform's Pos).
int Pos(std::string_view needle, std::string_view s);
// 1-based substring: Copy("abcdef", 2, 3) == "bcd"; out-of-range parts are clipped.
std::string Copy(std::string_view s, int index, int count);

// Decimal and hexadecimal ("$FF", "0x1F") integers with optional sign and surrounding blanks.
bool TryStrToInt(std::string_view s, int32_t& value);
bool TryStrToInt64(std::string_view s, int64_t& value);
int32_t StrToIntDef(std::string_view s, int32_t fallback);
int32_t StrToInt(std::string_view s);  // raises EConvertError "'x' is not a valid integer value"

bool TryStrToFloat(std::string_view s, double& value);
double StrToFloatDef(std::string_view s, double fallback);
double StrToFloat(
    std::string_view s);  // raises EConvertError "'x' is not a valid floating point value"

// General format with 15 significant digits, as the platform prints floats ("1.5", "1E20").
std::string FloatToStr(double value);
std::string IntToStr(int64_t value);

// Counting in characters of a UTF-8 text (continuation bytes are not counted).
size_t Utf8Length(std::string_view s);
// The first `characters` characters of s, never splitting one.
std::string_view Utf8Prefix(std::string_view s, size_t characters);

std::vector<std::string> SplitString(std::string_view s, char separator);
std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to);

}  // namespace core
