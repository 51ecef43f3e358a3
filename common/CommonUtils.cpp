/*
 * Splits, pads and rewrites texts, converts dates between typed text and TDateTime, rounds numbers
 * and adds durations. The separator search feeds the token functions, which in turn take apart
 * typed dates and duration texts; the parts become numbers and go back to text through one printf
 * wrapper. Unusable input gives a neutral value such as an empty text, date 0 or "0", so callers
 * must test the result.
 */
#include "common/CommonUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core/Strings.h"
#include "platform/text/CodePage.h"

namespace {

// Position of Sep in Text from `from` on; an empty separator never occurs.
size_t FindSeparator(std::string_view text, std::string_view sep, size_t from = 0) {
  // A search for an empty text succeeds right at `from`, and the loop in CountTokens would then
  // step by zero bytes and not end.
  return sep.empty() ? std::string_view::npos : text.find(sep, from);
}

// The bytes of the first UTF-8 character of a text (all of a broken sequence's lead byte).
std::string_view FirstCharacter(std::string_view text) {
  if (text.empty()) return text;
  unsigned char lead = static_cast<unsigned char>(text[0]);
  // The lead byte tells the length: "年" starts with 0xE5 and gives 3. Stray continuation bytes lie
  // below 0xC0 and give 1.
  size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return text.substr(0, std::min(length, text.size()));
}

std::string Printf(const char* pattern, auto... args) {
  // The first call only measures. The buffer needs one more byte for the terminating zero, which
  // the resize drops again.
  int size = std::snprintf(nullptr, 0, pattern, args...);
  if (size <= 0) return "";
  std::string out(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), pattern, args...);
  out.resize(static_cast<size_t>(size));
  return out;
}

int IntegerOr(std::string_view text, int fallback) {
  return core::StrToIntDef(core::Trim(text), fallback);
}

std::string Padding(std::string_view text, int width, char padChar) {
  size_t length = text::GbkLength(text);
  // The width is tested first because a negative one cast to size_t would be huge. Longer texts
  // are not cut.
  if (width <= 0 || length >= static_cast<size_t>(width)) return "";
  return std::string(static_cast<size_t>(width) - length, padChar);
}

// Hours, minutes and seconds of a duration text that AddDuration accepted; false when a part
// is not a number or the sum does not fit.
bool DurationSeconds(std::string_view text, int64_t& seconds) {
  int64_t parts[3];
  for (int i = 0; i < 3; ++i)
    if (!core::TryStrToInt64(GetToken(text, ":", i + 1), parts[i])) return false;
  int64_t hours, minutes;
  // Minutes and seconds above 59 are simply added: "0001:90:00" gives 3600 + 5400 = 9000. The hour
  // digits are not limited, hence the checked arithmetic.
  return !__builtin_mul_overflow(parts[0], int64_t{3600}, &hours) &&
         !__builtin_mul_overflow(parts[1], int64_t{60}, &minutes) &&
         !__builtin_add_overflow(hours, minutes, &seconds) &&
         !__builtin_add_overflow(seconds, parts[2], &seconds);
}

// A duration text as AddDuration accepts it: at least eight characters once trimmed, three
// ":"-separated parts, only digits and ":" apart from trailing blanks.
bool IsDurationText(std::string_view text) {
  std::string trimmed = core::Trim(text);
  if (trimmed.size() < 8 || CountTokens(trimmed, ":") != 3) return false;
  // The characters are checked in the untrimmed text, so a leading blank fails while trailing ones
  // pass. A "-" fails too: a negative result of SecondsToDuration cannot be fed back into
  // AddDuration.
  size_t end = text.find_last_not_of(' ');
  for (char c : text.substr(0, end == std::string_view::npos ? 0 : end + 1))
    if (!((c >= '0' && c <= '9') || c == ':')) return false;
  return true;
}

}  // namespace

std::string GetToken(std::string_view text, std::string_view sep, int n) {
  if (n < 1) return "";
  size_t start = 0;
  // Skips n - 1 separators. An empty token, as the second of "a;;c", looks the same as a missing
  // one.
  for (int i = 1; i < n; ++i) {
    size_t at = FindSeparator(text, sep, start);
    if (at == std::string_view::npos) return "";
    start = at + sep.size();
  }
  size_t end = FindSeparator(text, sep, start);
  return std::string(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
}

int CountTokens(std::string_view text, std::string_view sep) {
  if (text.empty()) return 0;
  int count = 1;
  for (size_t at = FindSeparator(text, sep); at != std::string_view::npos;
       at = FindSeparator(text, sep, at + sep.size()))
    ++count;
  return count;
}

void ExtractToken(std::string& text, std::string_view sep, std::string& token) {
  size_t at = FindSeparator(text, sep);
  if (at == std::string::npos) {
    token = std::move(text);
    text.clear();
    return;
  }
  token = text.substr(0, at);
  text.erase(0, at + sep.size());
}

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText,
                       bool trim) {
  std::string result(text);
  if (!oldText.empty() && !core::SameText(oldText, newText)) {
    // Searching again would find Old inside the inserted text, and "a" -> "aa" would grow at every
    // step; one pass avoids that.
    if (newText.find(oldText) != std::string_view::npos) {
      result = core::StringReplaceAll(text, oldText, newText);
    } else {
      // Text before the first occurrence holds none, and a new occurrence can only start
      // within len(Old) - 1 bytes before the inserted text, so the search resumes there.
      // A replacement no shorter than Old can form Old with its neighbours without end
      // ("aab", "ab" -> "bbaa"), so the replacements stop at (len(Text) + 1)²; a shorter one
      // shrinks the text each time and runs out long before.
      const size_t limit = (text.size() + 1) * (text.size() + 1);
      size_t at = result.find(oldText);
      for (size_t done = 0; at != std::string::npos && done < limit; ++done) {
        result.replace(at, oldText.size(), newText);
        // "aabb" with "ab" -> "" becomes "ab" after the hit at 1; stepping back one byte to 0
        // finds the newly joined "ab". The test keeps the subtraction from wrapping near the
        // start.
        at = result.find(oldText, at >= oldText.size() - 1 ? at - (oldText.size() - 1) : 0);
      }
    }
  }
  return trim ? core::Trim(result) : result;
}

std::string StripSortWords(std::string_view text) {
  std::string upper = core::UpperCase(text);
  // The words go before the blanks, since the blank in front sets " ASC" apart from the end of a
  // name such as "BASC".
  upper = core::StringReplaceAll(upper, " ASC", "");
  upper = core::StringReplaceAll(upper, " DESC", "");
  return core::Trim(core::StringReplaceAll(upper, " ", ""));
}

std::string PadLeft(std::string_view text, int width, char padChar) {
  return Padding(text, width, padChar) + std::string(text);
}

std::string PadRight(std::string_view text, int width, char padChar) {
  return std::string(text) + Padding(text, width, padChar);
}

std::string ZeroPad(int width, int64_t value) {
  // A precision, unlike a field width, does not count the sign: width 4 turns -5 into "-0005".
  return Printf("%.*lld", width, static_cast<long long>(value));
}

bool IsLocalAddress(std::string_view text) { return text == "127.0.0.1"; }

std::string FormatDateByType(TDateType dateType, std::string_view separator, core::TDateTime date) {
  if (date.value == 0) return "";
  core::DateParts d = core::DecodeDate(date);
  std::string sep(FirstCharacter(separator));
  const char* s = sep.c_str();
  switch (dateType) {
    case dt_YYYYMMDD: return Printf("%.4d%s%.2d%s%.2d", d.year, s, d.month, s, d.day);
    case dt_MMDDYYYY: return Printf("%.2d%s%.2d%s%.4d", d.month, s, d.day, s, d.year);
    case dt_DDMMYYYY: return Printf("%.2d%s%.2d%s%.4d", d.day, s, d.month, s, d.year);
    // 2010 gives era year 99, shown as "99" here and "099" by the next type; from 100 on both show
    // three digits.
    case dt_YYMMDD: return Printf("%.2d%s%.2d%s%.2d", d.year - 1911, s, d.month, s, d.day);
    case dt_YYYMMDD: return Printf("%.3d%s%.2d%s%.2d", d.year - 1911, s, d.month, s, d.day);
    default: return "";
  }
}

core::TDateTime ParseDateByType(std::string_view text, TDateType dateType,
                                std::string_view separator) {
  const core::TDateTime none;
  if (core::Trim(text).empty()) return none;
  std::string rest(text), token;
  int p[3];
  for (int& part : p) {
    // A missing part comes out as an empty token, turns into -1 and fails the test below; so does
    // any text with an empty separator, which yields a single token.
    ExtractToken(rest, separator, token);
    part = IntegerOr(token, -1);
  }
  if (p[0] <= 0 || p[1] <= 0 || p[2] <= 0 || dateType < dt_YYYYMMDD || dateType > dt_YYYMMDD)
    return none;
  int64_t year;
  int month, day;
  switch (dateType) {
    case dt_MMDDYYYY: year = p[2], month = p[0], day = p[1]; break;
    case dt_DDMMYYYY: year = p[2], month = p[1], day = p[0]; break;
    case dt_YYMMDD:
    case dt_YYYMMDD: year = int64_t{p[0]} + 1911, month = p[1], day = p[2]; break;
    default: year = p[0], month = p[1], day = p[2]; break;
  }
  core::TDateTime first;
  if (month < 1 || month > 12 || year > 9999 ||
      !core::TryEncodeDate(static_cast<int>(year), month, 1, first))
    return none;
  // Encoding the first of the month and adding days lets a late day run on: 2024/02/30 is February
  // 1 plus 29 days, March 1.
  return core::TDateTime(first.value + (day - 1));
}

std::string NormalizeDateText(std::string_view text, TDateType dateType,
                              std::string_view separator) {
  if (core::Trim(text).empty()) return "0";
  int p[3];
  if (separator.empty()) {
    p[0] = IntegerOr(core::Copy(text, 1, 4), 0);
    p[1] = IntegerOr(core::Copy(text, 5, 2), 0);
    p[2] = IntegerOr(core::Copy(text, 7, 2), 0);
  } else {
    for (int i = 0; i < 3; ++i) p[i] = IntegerOr(GetToken(text, separator, i + 1), 0);
  }
  if (p[0] <= 0 || p[1] <= 0 || p[2] <= 0) return "0";
  int64_t year = p[0];
  int month = p[1], day = p[2];
  switch (dateType) {
    case dt_MMDDYYYY: year = p[2], month = p[0], day = p[1]; break;
    case dt_DDMMYYYY: year = p[2], month = p[1], day = p[0]; break;
    case dt_YYMMDD:
    case dt_YYYMMDD: year = int64_t{p[0]} + 1911; break;
    default: break;
  }
  return ZeroPad(4, year) + ZeroPad(2, month) + ZeroPad(2, day);
}

core::TDateTime DateFromYMD(std::string_view text) {
  core::TDateTime date;
  if (text.size() != 8) return date;
  int year = IntegerOr(text.substr(0, 4), 0);
  int month = IntegerOr(text.substr(4, 2), 0);
  int day = IntegerOr(text.substr(6, 2), 0);
  if (year == 0 || month == 0 || day == 0 || !core::TryEncodeDate(year, month, day, date))
    return core::TDateTime();
  return date;
}

bool IsValidYMD(std::string_view text) {
  if (text.empty()) return true;
  return core::IsValidDate(IntegerOr(core::Copy(text, 1, 4), 0),
                           IntegerOr(core::Copy(text, 5, 2), 0),
                           IntegerOr(core::Copy(text, 7, 2), 0));
}

double RoundTo(int decimals, double value) {
  if (!std::isfinite(value)) return value;
  double shown = std::strtod(core::FloatToStr(value).c_str(), nullptr);
  // 2.675 is stored slightly below the half and would print as 2.67; the nudge away from zero
  // gives 2.6750000001, printed as 2.68.
  shown += shown > 0 ? 1e-10 : -1e-10;
  return std::strtod(Printf("%.*f", std::max(decimals, 0), shown).c_str(), nullptr);
}

int CompareFloat(double a, double b) {
  if (std::fabs(a - b) < 1e-8) return 0;
  return a > b ? 1 : -1;
}

core::Variant IfThenVar(bool condition, const core::Variant& a, const core::Variant& b) {
  return condition ? a : b;
}

bool IsNullOrEmpty(const core::Variant& v) { return v.IsEmptyOrNull(); }

std::string SecondsToDuration(int64_t seconds) {
  // INT64_MIN has no positive counterpart, so negating it would overflow.
  if (seconds == 0 || seconds == INT64_MIN) return "0000:00:00";
  int64_t magnitude = seconds < 0 ? -seconds : seconds;
  // 45005 gives 12 hours, 750 % 60 = 30 minutes and 5 seconds: "0012:30:05". The sign is written
  // apart, so -90 shows as "-0000:01:30".
  return Printf(
      "%s%.4lld:%.2lld:%.2lld", seconds < 0 ? "-" : "", static_cast<long long>(magnitude / 3600),
      static_cast<long long>(magnitude / 60 % 60), static_cast<long long>(magnitude % 60));
}

core::Variant AddDuration(std::string_view a, std::string_view b, int sign) {
  // Three hour digits mark a failure: a valid sum of zero reads "0000:00:00".
  const core::Variant fallback = core::VarArrayOf({int64_t{0}, "000:00:00"});
  if (!IsDurationText(a) || !IsDurationText(b) || (sign != 1 && sign != -1)) return fallback;
  int64_t first, second, total;
  // Accepted texts hold no sign and Sign is 1 or -1, so the product cannot overflow; only the sum
  // needs a check.
  if (!DurationSeconds(core::Trim(a), first) || !DurationSeconds(core::Trim(b), second) ||
      __builtin_add_overflow(first, sign * second, &total))
    return fallback;
  return core::VarArrayOf({total, SecondsToDuration(total)});
}
