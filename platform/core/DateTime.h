#pragma once
// TDateTime: days since 1899-12-30. The integer part is the day and the fraction the time of
// day, before that day too: -1.25 is 1899-12-29 06:00, as -1.0 is 1899-12-29 00:00.
#include <cstdint>
#include <functional>
#include <string>

namespace core {

struct TDateTime {
  double value = 0.0;
  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double days) : value(days) {}
  friend constexpr bool operator==(TDateTime a, TDateTime b) { return a.value == b.value; }
  friend constexpr auto operator<=>(TDateTime a, TDateTime b) { return a.value <=> b.value; }
};

struct DateParts {
  int year = 0, month = 0, day = 0;
};
struct TimeParts {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

bool IsValidDate(int year, int month, int day);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Raises EConvertError for a date that does not exist.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
// The day of Date at the time of day of Time: the time counts away from zero, so a day before
// 1899-12-30 gets its time subtracted.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// Decoders read the day from the integer part and the time of day from the fraction's size.
DateParts DecodeDate(TDateTime value);
TimeParts DecodeTime(TDateTime value);
int DayOfWeek(TDateTime value);  // 1 = Sunday ... 7 = Saturday

// Patterns: yyyy yy mm m dd d hh h nn n ss s zzz, literal text in quotes, '/' and ':'
// as the date and time separators of the settings below. Letters compare without case,
// except that "mm" right after an hour means minutes.
std::string FormatDateTime(const std::string& pattern, TDateTime value);

// Short date and long time formats and separators, settable by tests and users.
struct DateTimeSettings {
  std::string shortDateFormat = "yyyy/mm/dd";
  std::string longTimeFormat = "hh:nn:ss";
  char dateSeparator = '/';
  char timeSeparator = ':';
};
DateTimeSettings& FormatSettings();

std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value);
// Reads a date in the short date format's field order; raises EConvertError when invalid.
TDateTime StrToDate(const std::string& text);
bool TryStrToDate(const std::string& text, TDateTime& result);

// The clock. Tests may set a fixed moment; Now() then returns it.
TDateTime Now();
TDateTime Date();
void SetClock(std::function<TDateTime()> clock);  // empty function restores the real clock

}  // namespace core
