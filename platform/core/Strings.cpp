/*
 * Provides trimming, case-insensitive comparison, searching, number parsing and UTF-8 counting on
 * byte strings. Case rules cover ASCII letters only, and other bytes pass through unchanged.
 * Number parsing is layered: the Try functions do the checking and set the result only on success,
 * and the variants with a fallback or an exception wrap them. Writing floats is left to
 * FloatToStrF.
 */
#include "platform/core/Strings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"

namespace core {

namespace {

// Takes control characters as well as the space. The unsigned parameter keeps UTF-8 bytes from
// 0x80 up from comparing as negative and being trimmed.
bool IsTrimmed(unsigned char c) { return c <= ' '; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsTrimmed(static_cast<unsigned char>(s[i]))) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsTrimmed(static_cast<unsigned char>(s[n - 1]))) --n;
  return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

// Compares upper-cased bytes as unsigned values, so the order does not depend on a locale. When
// one text begins the other, the shorter sorts first.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(AsciiUpper(a[i]));
    unsigned char y = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

bool StartsText(std::string_view prefix, std::string_view s) {
  return s.size() >= prefix.size() && SameText(prefix, s.substr(0, prefix.size()));
}

// Positions are 1-based byte offsets, which leaves 0 free to mean not found; an empty needle also
// gives 0.
int Pos(std::string_view needle, std::string_view s) {
  if (needle.empty()) return 0;
  size_t at = s.find(needle);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// An index below 1 is raised to 1 without shortening the count, so Copy("abc", -1, 2) gives "ab".
// The range check matters because substr throws on a start past the end; a count that is too large
// is simply cut.
std::string Copy(std::string_view s, int index, int count) {
  if (index < 1) index = 1;
  if (count <= 0 || index > static_cast<int>(s.size())) return "";
  return std::string(s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
  std::string s = Trim(text);
  if (s.empty()) return false;
  size_t i = 0;
  bool negative = false;
  // The sign comes before the base prefix, so "-$10" is read as -16.
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Refuses a sign or prefix with no digits after it, such as "-" or "0x".
  if (i >= s.size()) return false;
  uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    int digit;
    char c = s[i];
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    // Tested before multiplying, since a wrapped unsigned product could no longer be recognised as
    // too large.
    if (magnitude > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base))
      return false;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  // The negative range reaches one further, so -9223372036854775808 is accepted and its positive
  // counterpart is not. Hexadecimal input has the same limits and is not read as two's complement.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  if (magnitude > limit) return false;
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool TryStrToInt(std::string_view s, int32_t& value) {
  int64_t wide;
  if (!TryStrToInt64(s, wide) || wide < INT32_MIN || wide > INT32_MAX) return false;
  value = static_cast<int32_t>(wide);
  return true;
}

int32_t StrToIntDef(std::string_view s, int32_t fallback) {
  int32_t value;
  return TryStrToInt(s, value) ? value : fallback;
}

int32_t StrToInt(std::string_view s) {
  int32_t value;
  if (!TryStrToInt(s, value))
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return value;
}

bool TryStrToFloat(std::string_view text, double& value) {
  std::string s = Trim(text);
  if (s.empty()) return false;
  // Only plain decimal notation with an optional exponent: no hex floats, no inf or nan.
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
      return false;
  // strtod sets errno on a range error but does not clear it on success, so an old value would
  // look like a failure.
  errno = 0;
  char* end = nullptr;
  double parsed = std::strtod(s.c_str(), &end);
  // The whole text must be consumed: "1e" or "1.2.3" passes the character test but stops strtod
  // early.
  if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

double StrToFloatDef(std::string_view s, double fallback) {
  double value;
  return TryStrToFloat(s, value) ? value : fallback;
}

double StrToFloat(std::string_view s) {
  double value;
  if (!TryStrToFloat(s, value))
    throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
  return value;
}

// Fifteen digits hide binary noise, so 0.1 + 0.2 shows as "0.3".
std::string FloatToStr(double value) { return FloatToStrF(value, FloatFormat::General, 15, 0); }

std::string IntToStr(int64_t value) { return std::to_string(value); }

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  // Continuation bytes have the form 10xxxxxx; counting the others gives one per character in
  // well-formed text.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Takes each lead byte together with its continuation bytes, so a cut never splits a character.
// The result is a view into the input and must not outlive it.
std::string_view Utf8Prefix(std::string_view s, size_t characters) {
  size_t i = 0;
  for (size_t seen = 0; i < s.size() && seen < characters; ++seen) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

// Empty parts are kept: "a,,b" gives three, a trailing separator adds an empty last one, and empty
// input gives a single empty part.
std::vector<std::string> SplitString(std::string_view s, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = s.find(separator, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, at - start));
    start = at + 1;
  }
}

std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty search text would match at the same place forever and never end the loop.
  if (from.empty()) return std::string(s);
  std::string result;
  size_t start = 0;
  while (true) {
    size_t at = s.find(from, start);
    if (at == std::string_view::npos) break;
    result.append(s.substr(start, at - start)).append(to);
    // The search resumes after the match in the source, so inserted text is not searched again:
    // replacing "a" with "aa" ends normally.
    start = at + from.size();
  }
  result.append(s.substr(start));
  return result;
}

}  // namespace core
