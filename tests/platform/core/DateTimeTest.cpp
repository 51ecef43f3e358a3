/*
 * Checks dates held as a serial number, whose integer part counts days from 1899-12-30 and whose
 * fraction is the time of day. The tests encode and decode serials, format them by pattern and
 * read them back from text, with extra weight on negative serials and the ends of the calendar,
 * years 1 to 9999. Format settings and the clock are state shared by the whole process, so tests
 * that change them use a fixture that puts both back afterwards.
 */
#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"

using namespace core;

namespace {

// Restores the default settings and the real clock after each test.
class DateTimeTest : public testing::Test {
 protected:
  void TearDown() override {
    FormatSettings() = DateTimeSettings{};
    // An empty function brings the real clock back.
    SetClock({});
  }
};

// Composes the two parts instead of adding them, because a sum is wrong before day 0: 1899-12-29
// 06:00 is -1.25, while -1 + 0.25 would give -0.75.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return ComposeDateTime(EncodeDate(y, mo, d), EncodeTime(h, mi, s, ms));
}

struct SerialCase {
  int year, month, day;
  double serial;
};

class DateSerials : public testing::TestWithParam<SerialCase> {};

TEST_P(DateSerials, CountDaysFrom18991230BothWays) {
  const SerialCase& c = GetParam();
  EXPECT_EQ(EncodeDate(c.year, c.month, c.day).value, c.serial);
  // The added 18:00 must not shift the day. For 0001-01-01 the composed serial is -693593.75,
  // which rounding down would move to the day before.
  DateParts parts = DecodeDate(ComposeDateTime(TDateTime(c.serial), TDateTime(0.75)));
  EXPECT_EQ(parts.year, c.year);
  EXPECT_EQ(parts.month, c.month);
  EXPECT_EQ(parts.day, c.day);
}

// Serial 61 for 1900-03-01 shows that 1900 has no February 29: January 1 is 2, February 1 is 33,
// and 28 days later comes 61.
INSTANTIATE_TEST_SUITE_P(Dates, DateSerials,
                         testing::Values(SerialCase{1899, 12, 30, 0}, SerialCase{1899, 12, 31, 1},
                                         SerialCase{1900, 1, 1, 2}, SerialCase{1900, 3, 1, 61},
                                         SerialCase{2000, 2, 29, 36585},
                                         SerialCase{2024, 3, 5, 45356},
                                         SerialCase{2024, 12, 31, 45657},
                                         SerialCase{1, 1, 1, -693593},
                                         SerialCase{9999, 12, 31, 2958465}));

TEST_F(DateTimeTest, EveryDayRoundTripsOverFourCenturies) {
  for (int serial = -36522; serial < 109574; ++serial) {  // 1800 .. 2199
    DateParts p = DecodeDate(TDateTime(serial));
    // ASSERT ends the loop at the first mismatch, which keeps one mistake from printing thousands
    // of failures.
    ASSERT_EQ(EncodeDate(p.year, p.month, p.day).value, serial);
  }
}

TEST_F(DateTimeTest, SerialsOutsideTheCalendarAreNoDate) {
  // The first two are one day before 0001-01-01 and one day after 9999-12-31. 1e74 fits no
  // built-in integer type, so the range has to be checked before the serial is converted to one.
  for (double serial : {-693594.0, 2958466.0, 1e74, -1e74}) {
    EXPECT_THROW(DecodeDate(TDateTime(serial)), EConvertError) << serial;
    EXPECT_THROW(Variant(TDateTime(serial)).AsString(), EConvertError) << serial;
  }
  // Noon on the last day still belongs to the calendar, so the upper limit applies to the integer
  // part.
  EXPECT_EQ(DecodeDate(TDateTime(2958465.5)).year, 9999);
}

struct ValidCase {
  int year, month, day;
  bool valid;
};

class ValidDates : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidDates, FollowTheGregorianCalendar) {
  const ValidCase& c = GetParam();
  EXPECT_EQ(IsValidDate(c.year, c.month, c.day), c.valid);
  // 123 marks the result, to show that a failed TryEncodeDate leaves it as it was.
  TDateTime result(123);
  EXPECT_EQ(TryEncodeDate(c.year, c.month, c.day, result), c.valid);
  if (!c.valid) {
    EXPECT_EQ(result.value, 123);
    EXPECT_THROW(EncodeDate(c.year, c.month, c.day), EConvertError);
  }
}

// 1900 is divisible by 100 but not by 400 and so is no leap year, while 2000 is one. Years 0 and
// 10000 lie just outside the range.
INSTANTIATE_TEST_SUITE_P(
    Dates, ValidDates,
    testing::Values(ValidCase{2024, 2, 29, true}, ValidCase{2023, 2, 29, false},
                    ValidCase{1900, 2, 29, false}, ValidCase{2000, 2, 29, true},
                    ValidCase{2024, 4, 31, false}, ValidCase{2024, 13, 1, false},
                    ValidCase{2024, 0, 1, false}, ValidCase{2024, 1, 0, false},
                    ValidCase{0, 1, 1, false}, ValidCase{10000, 1, 1, false},
                    ValidCase{9999, 12, 31, true}));

TEST_F(DateTimeTest, TimesEncodeAndDecodeToTheMillisecond) {
  TimeParts t = DecodeTime(At(2024, 3, 5, 23, 59, 58, 999));
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 58);
  EXPECT_EQ(t.millisecond, 999);
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0).value, 0.5);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST_F(DateTimeTest, DayOfWeekStartsOnSunday) {
  EXPECT_EQ(DayOfWeek(TDateTime(0)), 7);  // 1899-12-30 was a Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3);
  // A remainder in C++ takes the sign of the dividend, so days before serial 0 need care to stay
  // within 1 to 7.
  EXPECT_EQ(DayOfWeek(TDateTime(-1)), 6);
}

// Before 1899-12-30 the integer part is still the day and the fraction the time of day.
struct NegativeCase {
  double serial;
  const char* shown;
  int dayOfWeek;
  double composed;  // the serial its decoded parts compose to
};

// Takes WithParamInterface, not TestWithParam, because DateTimeTest already derives from
// testing::Test and a second such base would be ambiguous.
class NegativeSerials : public DateTimeTest, public testing::WithParamInterface<NegativeCase> {};

TEST_P(NegativeSerials, TakeTheDayFromTheIntegerPartAndTheTimeFromTheFraction) {
  const NegativeCase& c = GetParam();
  SCOPED_TRACE(c.serial);
  const TDateTime value(c.serial);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value), c.shown);
  EXPECT_EQ(DayOfWeek(value), c.dayOfWeek);
  const DateParts d = DecodeDate(value);
  const TimeParts t = DecodeTime(value);
  EXPECT_EQ(At(d.year, d.month, d.day, t.hour, t.minute, t.second, t.millisecond).value,
            c.composed);
}

// -1.75 splits into day -1 and fraction 0.75, so it is 18:00 on 1899-12-29 and later than -1.25,
// at 06:00. Negative serials therefore do not sort by time within a day.
INSTANTIATE_TEST_SUITE_P(
    Dates, NegativeSerials,
    testing::Values(NegativeCase{-1.25, "1899-12-29 06:00:00.000", 6, -1.25},
                    NegativeCase{-1.0, "1899-12-29 00:00:00.000", 6, -1.0},
                    NegativeCase{-1.75, "1899-12-29 18:00:00.000", 6, -1.75},
                    NegativeCase{-2.5, "1899-12-28 12:00:00.000", 5, -2.5},
                    // The day 1899-12-30 has no negative times: -0.25 is 06:00 on it, as 0.25.
                    NegativeCase{-0.25, "1899-12-30 06:00:00.000", 7, 0.25},
                    NegativeCase{-693593.5, "0001-01-01 12:00:00.000", 2, -693593.5},
                    NegativeCase{1.25, "1899-12-31 06:00:00.000", 1, 1.25}));

TEST_F(DateTimeTest, ComposingPutsTheTimeOfDayOnTheDay) {
  EXPECT_EQ(At(1899, 12, 29, 6).value, -1.25);
  EXPECT_EQ(At(1899, 12, 28, 18).value, -2.75);
  EXPECT_EQ(At(1899, 12, 30, 6).value, 0.25);
  EXPECT_EQ(At(1899, 12, 31, 18).value, 1.75);
  // Only the day of the date and the time of day of the time count.
  EXPECT_EQ(ComposeDateTime(TDateTime(-3.5), TDateTime(7.25)).value, -3.25);
}

struct PatternCase {
  const char* pattern;
  const char* expected;
};

class FormatDateTimeTest : public DateTimeTest, public testing::WithParamInterface<PatternCase> {};

TEST_P(FormatDateTimeTest, WritesThePattern) {
  EXPECT_EQ(FormatDateTime(GetParam().pattern, At(2024, 3, 5, 9, 7, 3, 45)), GetParam().expected);
}

// mm is the month, but the minutes right after hh, as in "hh:mm"; nn is the minutes in either
// place. A single letter writes no leading zeros, and quoted text is copied without its quotes.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FormatDateTimeTest,
    testing::Values(PatternCase{"YYYY/MM/DD hh:nn:ss:zzz", "2024/03/05 09:07:03:045"},
                    PatternCase{"yyyymmddhhnnss", "20240305090703"},
                    PatternCase{"YYYYMMDD", "20240305"}, PatternCase{"YYYYMM", "202403"},
                    PatternCase{"YYYY", "2024"}, PatternCase{"yy-m-d", "24-3-5"},
                    PatternCase{"hh:mm", "09:07"}, PatternCase{"h:n:s.z", "9:7:3.45"},
                    PatternCase{"'Day' dd \"of\" mm", "Day 05 of 03"}));

TEST_F(DateTimeTest, SeparatorsAndShortFormatsComeFromTheSettings) {
  TDateTime moment = At(2024, 3, 5, 14, 30, 0);
  EXPECT_EQ(DateTimeToStr(moment), "2024/03/05 14:30:00");
  // In a pattern '/' and ':' stand for the separators set here, so "YYYY/MM/DD hh:nn" comes out
  // with '-' and '.'.
  FormatSettings().dateSeparator = '-';
  FormatSettings().timeSeparator = '.';
  FormatSettings().shortDateFormat = "dd/mm/yyyy";
  FormatSettings().longTimeFormat = "hh:nn";
  EXPECT_EQ(DateToStr(moment), "05-03-2024");
  EXPECT_EQ(TimeToStr(moment), "14.30");
  EXPECT_EQ(FormatDateTime("YYYY/MM/DD hh:nn", moment), "2024-03-05 14.30");
}

TEST_F(DateTimeTest, TextToDateFollowsTheShortFormatsFieldOrder) {
  EXPECT_EQ(StrToDate("2024/3/5"), EncodeDate(2024, 3, 5));
  FormatSettings().shortDateFormat = "dd/mm/yyyy";
  EXPECT_EQ(StrToDate("05/03/2024"), EncodeDate(2024, 3, 5));
  TDateTime untouched(7);
  // February 31 has the right form but is no date; the next two do not fit the day, month, year
  // form with '/'. The target keeps its 7 in these cases.
  EXPECT_FALSE(TryStrToDate("31/02/2024", untouched));
  EXPECT_FALSE(TryStrToDate("2024-03-05", untouched));
  EXPECT_FALSE(TryStrToDate("a/b/c", untouched));
  EXPECT_EQ(untouched.value, 7);
  try {
    StrToDate("junk");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'junk' is not a valid date");
  }
}

TEST_F(DateTimeTest, TwoDigitYearsFallWithinFiftyYearsOfToday) {
  // A fixed clock keeps the results the same in whatever year the test runs. From 2026, 80 becomes
  // 1980 because 2080 is 54 years ahead; 76 is fifty years away both ways and goes to the past.
  SetClock([] { return EncodeDate(2026, 6, 1); });
  EXPECT_EQ(StrToDate("30/1/2"), EncodeDate(2030, 1, 2));
  EXPECT_EQ(StrToDate("80/1/2"), EncodeDate(1980, 1, 2));
  EXPECT_EQ(StrToDate("76/1/2"), EncodeDate(1976, 1, 2));
}

TEST_F(DateTimeTest, TheClockCanBeSetAndRestored) {
  SetClock([] { return At(2024, 3, 5, 10, 30, 0); });
  EXPECT_EQ(Now(), At(2024, 3, 5, 10, 30, 0));
  EXPECT_EQ(Date(), EncodeDate(2024, 3, 5));
  SetClock({});
  // The real time is not known in advance, so a lower bound is checked; it needs a machine clock
  // set later than the start of 2024.
  EXPECT_GT(Now().value, EncodeDate(2024, 1, 1).value);
}

}  // namespace
