/*
 * Converts between calendar dates, clock times and text, with TDateTime's day count in the middle.
 * Encoding checks a date and sums its days; decoding truncates toward zero for the day and takes
 * the size of the fraction for the time, and the formatter and parser build on these two
 * directions. Formatting and parsing share the settings object returned by FormatSettings, so a
 * change to it affects later calls. The current time comes from a replaceable clock, which parsing
 * also consults to complete two-digit years.
 */
#include "platform/core/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

namespace core {

namespace {

// The day number of 1899-12-30, the platform's day zero, counting 0001-01-01 as day 1.
constexpr int kDateDelta = 693594;
constexpr double kMsPerDay = 86400000.0;

// Counts the days in years 1 to year - 1, leap days included. For 1900 that is 693135 + 474 - 18 +
// 4 = 693595.
int DaysBeforeYear(int year) {
  int y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400;
}

std::function<TDateTime()>& Clock() {
  static std::function<TDateTime()> clock;
  return clock;
}

TDateTime SystemNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return ComposeDateTime(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, ms));
}

std::string Pad(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

// A two-digit year is taken within fifty years of the current year, either way.
int FullYear(int twoDigits) {
  int base = DecodeDate(Now()).year - 50;
  // With a clock in 2024 the base is 1974: 80 becomes 1980, while 73 first gives 1973, falls below
  // the base and becomes 2073.
  int year = base / 100 * 100 + twoDigits;
  return year < base ? year + 100 : year;
}

size_t YearField(const std::string& order) { return order.find('y'); }

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

// Leaves result untouched when it returns false. 1900-01-01 sums to 693595 + 1 = 693596, and
// subtracting kDateDelta gives 2.0.
bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (!IsValidDate(year, month, day)) return false;
  int days = DaysBeforeYear(year) + day;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  result = TDateTime(static_cast<double>(days - kDateDelta));
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result))
    throw EConvertError("Invalid argument to date encode");
  return result;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  const double day = std::trunc(date.value);
  const double fraction = std::fabs(time.value - std::trunc(time.value));
  // Date -1.0 with time 0.25 gives -1.25; adding would give -0.75, which truncates to day 0.
  return TDateTime(day < 0 ? day - fraction : day + fraction);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    throw EConvertError("Invalid argument to time encode");
  return TDateTime(((hour * 60 + minute) * 60 + second) * 1000.0 / kMsPerDay +
                   millisecond / kMsPerDay);
}

DateParts DecodeDate(TDateTime value) {
  // Day numbers of 0001-01-01 and 9999-12-31; anything outside is no date.
  constexpr double kFirstDay = -693593.0, kLastDay = 2958465.0;
  // The bounds reach almost a full day further because the time of day extends away from zero at
  // both ends: -693593.75 is still 0001-01-01, at 18:00. The negated test also rejects NaN, which
  // fails both comparisons, before the cast to int.
  if (!(value.value > kFirstDay - 1.0 && value.value < kLastDay + 1.0))
    throw EConvertError("Invalid argument to date decode");
  // The day number with 0001-01-01 as day 1.
  int days = static_cast<int>(std::trunc(value.value)) + kDateDelta;
  DateParts parts;
  // Dividing by 366 never overshoots the year, so the first loop climbs the rest. For 2024-01-01,
  // day 738886, the estimate is 2019 and the climb stops at 2024, which 738885 days precede.
  int year = days / 366 + 1;
  while (DaysBeforeYear(year + 1) < days) ++year;
  while (DaysBeforeYear(year) >= days) --year;
  int dayOfYear = days - DaysBeforeYear(year);
  int month = 1;
  while (dayOfYear > DaysInMonth(year, month)) dayOfYear -= DaysInMonth(year, month++);
  parts.year = year;
  parts.month = month;
  parts.day = dayOfYear;
  return parts;
}

TimeParts DecodeTime(TDateTime value) {
  double fraction = std::fabs(value.value - std::trunc(value.value));
  long long ms = std::llround(fraction * kMsPerDay);
  // Rounding can reach a full day, as for 0.9999999999. It is held at 23:59:59.999 because
  // DecodeDate truncates the same value and would not move on to the next day.
  if (ms >= static_cast<long long>(kMsPerDay)) ms = static_cast<long long>(kMsPerDay) - 1;
  TimeParts parts;
  parts.millisecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  parts.second = static_cast<int>(ms % 60);
  ms /= 60;
  parts.minute = static_cast<int>(ms % 60);
  parts.hour = static_cast<int>(ms / 60);
  return parts;
}

int DayOfWeek(TDateTime value) {
  // Day 0 gives (0 + 7 + 6) % 7 + 1 = 7. The added 7 keeps the sum positive for days before zero:
  // day -1 gives 12 % 7 + 1 = 6, a Friday.
  int days = static_cast<int>(std::trunc(value.value));
  // 1899-12-30 was a Saturday.
  return ((days % 7) + 7 + 6) % 7 + 1;
}

std::string FormatDateTime(const std::string& pattern, TDateTime value) {
  // Both halves are decoded first, so a value outside the date range raises EConvertError even if
  // the pattern asks only for the time.
  DateParts d = DecodeDate(value);
  TimeParts t = DecodeTime(value);
  const DateTimeSettings& settings = FormatSettings();
  std::string out;
  bool lastWasHour = false;
  size_t i = 0;
  auto run = [&](char letter) {
    size_t n = 0;
    while (i + n < pattern.size() && (pattern[i + n] | 0x20) == letter) ++n;
    return n;
  };
  while (i < pattern.size()) {
    char c = pattern[i];
    char lower = static_cast<char>(c | 0x20);
    if (c == '"' || c == '\'') {
      size_t end = pattern.find(c, i + 1);
      // An unclosed quote takes the rest of the pattern as literal text.
      if (end == std::string::npos) end = pattern.size();
      out.append(pattern, i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    if (c == '/') {
      out += settings.dateSeparator;
      ++i;
      continue;
    }
    if (c == ':') {
      out += settings.timeSeparator;
      ++i;
      continue;
    }
    size_t n;
    switch (lower) {
      case 'y':
        n = run('y');
        out += n <= 2 ? Pad(d.year % 100, 2) : Pad(d.year, 4);
        i += n;
        lastWasHour = false;
        continue;
      case 'm':
        n = run('m');
        // Separators and quoted text leave lastWasHour set, so the mm in "hh:mm" is minutes. The
        // other field letters clear it, so the mm in "hh:nn mm" is the month.
        if (lastWasHour)
          out += n >= 2 ? Pad(t.minute, 2) : std::to_string(t.minute);
        else
          out += n >= 2 ? Pad(d.month, 2) : std::to_string(d.month);
        i += n;
        lastWasHour = false;
        continue;
      case 'd':
        n = run('d');
        out += n >= 2 ? Pad(d.day, 2) : std::to_string(d.day);
        i += n;
        lastWasHour = false;
        continue;
      case 'h':
        n = run('h');
        out += n >= 2 ? Pad(t.hour, 2) : std::to_string(t.hour);
        i += n;
        lastWasHour = true;
        continue;
      case 'n':
        n = run('n');
        out += n >= 2 ? Pad(t.minute, 2) : std::to_string(t.minute);
        i += n;
        lastWasHour = false;
        continue;
      case 's':
        n = run('s');
        out += n >= 2 ? Pad(t.second, 2) : std::to_string(t.second);
        i += n;
        lastWasHour = false;
        continue;
      case 'z':
        n = run('z');
        out += n >= 3 ? Pad(t.millisecond, 3) : std::to_string(t.millisecond);
        i += n;
        lastWasHour = false;
        continue;
      default: out += c; ++i;
    }
  }
  return out;
}

DateTimeSettings& FormatSettings() {
  static DateTimeSettings settings;
  return settings;
}

std::string DateToStr(TDateTime value) {
  return FormatDateTime(FormatSettings().shortDateFormat, value);
}

std::string TimeToStr(TDateTime value) {
  return FormatDateTime(FormatSettings().longTimeFormat, value);
}

std::string DateTimeToStr(TDateTime value) { return DateToStr(value) + " " + TimeToStr(value); }

bool TryStrToDate(const std::string& text, TDateTime& result) {
  const DateTimeSettings& settings = FormatSettings();
  std::vector<std::string> parts = SplitString(Trim(text), settings.dateSeparator);
  if (parts.size() != 3) return false;
  int numbers[3];
  for (int k = 0; k < 3; ++k)
    if (parts[k].empty() || !TryStrToInt(parts[k], numbers[k]) || numbers[k] < 0) return false;
  // Field order follows the short date format: the order of its y, m and d letters.
  std::string order;
  for (char c : LowerCase(settings.shortDateFormat))
    if ((c == 'y' || c == 'm' || c == 'd') && order.find(c) == std::string::npos) order += c;
  // With the format "dd/mm/yyyy" the order is "dmy", so 5/3/2024 is 5 March. A format lacking one
  // of the three letters falls back to year, month, day.
  if (order.size() != 3) order = "ymd";
  int year = 0, month = 0, day = 0;
  for (int k = 0; k < 3; ++k) {
    if (order[k] == 'y') year = numbers[k];
    if (order[k] == 'm') month = numbers[k];
    if (order[k] == 'd') day = numbers[k];
  }
  // The length of the text decides, not the value: "24" is completed to a full year, while "0024"
  // stays year 24.
  if (parts[YearField(order)].size() <= 2) year = FullYear(year);
  return TryEncodeDate(year, month, day, result);
}

TDateTime StrToDate(const std::string& text) {
  TDateTime result;
  if (!TryStrToDate(text, result)) throw EConvertError("'" + text + "' is not a valid date");
  return result;
}

TDateTime Now() { return Clock() ? Clock()() : SystemNow(); }

TDateTime Date() { return TDateTime(std::trunc(Now().value)); }

void SetClock(std::function<TDateTime()> clock) { Clock() = std::move(clock); }

}  // namespace core
