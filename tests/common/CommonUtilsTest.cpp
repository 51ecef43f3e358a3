/*
 * Pins down the text, date, number, variant and duration helpers by example. Many tests walk a
 * table of cases, call the helper directly and compare, with SCOPED_TRACE naming the row that
 * failed. There is no fixture and no shared state, so rows and tests can be added or reordered
 * freely. The test for replacements that would not end runs its calls in child processes, so a
 * hang cannot block the run.
 */
#include "common/CommonUtils.h"
#include "common/SqlLiteral.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"

namespace {

core::TDateTime Day(int year, int month, int day) { return core::EncodeDate(year, month, day); }

TEST(Tokens, GetTokenCountsFromOneAndKeepsEmptyTokens) {
  struct Case {
    std::string text, sep;
    int n;
    std::string expected;
  };
  // Positions outside 1 to the token count give an empty string, and so does the real but empty
  // third token of "a,b,". An empty result therefore does not prove that a token is missing;
  // CountTokens tells the two apart. An empty separator does not split, so the whole text is token
  // 1.
  const std::vector<Case> cases = {
      {"a,b,c", ",", 3, "c"}, {"a,b,c", ",", 4, ""},  {"a,,c", ",", 2, ""},
      {"a,b,c", ",", 0, ""},  {"a,b,c", ",", -1, ""}, {"a,b,", ",", 3, ""},
      {"abc", ",", 1, "abc"}, {"", ",", 1, ""},       {"a::b::c", "::", 2, "b"},
      {"a,b", "", 1, "a,b"},  {"a,b", "", 2, ""},     {"x;y,z", ",", 1, "x;y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " | " + c.sep + " | " + std::to_string(c.n));
    EXPECT_EQ(GetToken(c.text, c.sep, c.n), c.expected);
  }
}

TEST(Tokens, CountTokensIsZeroForEmptyTextElseSeparatorsPlusOne) {
  struct Case {
    std::string text, sep;
    int expected;
  };
  // Separators are matched from the left without overlap: in "a:::b" the first "::" is taken and
  // ":b" remains, which makes two tokens, not three.
  const std::vector<Case> cases = {
      {"a,b,", ",", 3},     {"", ",", 0},       {"abc", ",", 1}, {",", ",", 2},
      {"a::b::c", "::", 3}, {"a:::b", "::", 2}, {"abc", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " | " + c.sep);
    EXPECT_EQ(CountTokens(c.text, c.sep), c.expected);
  }
}

TEST(Tokens, ExtractTokenTakesTextBeforeFirstSeparator) {
  struct Case {
    std::string text, sep, token, rest;
  };
  const std::vector<Case> cases = {
      {"key", ",", "key", ""}, {"a,b,c", ",", "a", "b,c"}, {",x", ",", "", "x"},
      {"a,", ",", "a", ""},    {"", ",", "", ""},          {"a--b--c", "--", "a", "b--c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // ExtractToken changes both strings in place. The token starts as "old" to show that it is
    // overwritten even when the extracted part is empty. Without a separator the whole text moves
    // to the token and nothing is left.
    std::string text = c.text, token = "old";
    ExtractToken(text, c.sep, token);
    EXPECT_EQ(token, c.token);
    EXPECT_EQ(text, c.rest);
  }
}

TEST(Texts, ReplaceAllRepeatsUntilNoOccurrenceIsLeft) {
  struct Case {
    std::string text, oldText, newText;
    bool trim;
    std::string expected;
  };
  // The search starts over on the changed text: "abab" becomes "baab", "baba", then "bbaa". In the
  // last row each "a" that moves right doubles the run of "b", so one "b" passes three "a" and
  // becomes eight. That takes 1 + 2 + 4 = 7 replacements, within the limit of (4 + 1)² = 25 for a
  // text of four.
  const std::vector<Case> cases = {
      {"aabb", "ab", "", false, ""},           // the neighbours form a new occurrence
      {"xaaaay", "aa", "a", false, "xay"},     // repeated shrinking
      {"abab", "ab", "ba", false, "bbaa"},     // an occurrence forms before the last one
      {"a-b-c", "-", "--", false, "a--b--c"},  // New contains Old: each replaced once
      {"abc", "a", "A", false, "abc"},         // same ignoring case: nothing replaced
      {"  a b  ", "b", "c", true, "a c"},      // trimmed result
      {"  a b  ", "b", "c", false, "  a c  "},
      {"  a  ", "x", "X", true, "a"},               // trimmed even without a replacement
      {"abc", "", "x", false, "abc"},               // an empty Old is never found
      {"Abab", "ab", "", false, "Ab"},              // the search itself is case-sensitive
      {"aaabbb", "ab", "ba", false, "bbbaaa"},      // nine replacements for one occurrence
      {"aaab", "ab", "bba", false, "bbbbbbbbaaa"},  // growing, until none is left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " | " + c.oldText + " -> " + c.newText);
    EXPECT_EQ(ReplaceAll(c.text, c.oldText, c.newText, c.trim), c.expected);
  }
}

// A New that forms Old again with its neighbours would be replaced without end: the call
// stops after (len(Text) + 1)² replacements, within a second, leaving Old in the result.
TEST(Texts, ReplaceAllEndsWhenEachReplacementFormsOldAgain) {
  struct Case {
    std::string text, oldText, newText;
  };
  const std::vector<Case> cases = {
      {"aab", "ab", "bbaa"},  // abbaa, bbaabaa, bbabbaaaa, ...
      {"bba", "ba", "aabb"},  // the same from the right: baabb, aabbabb, ...
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " | " + c.oldText + " -> " + c.newText);
    // The child process reports through its exit code, and alarm(10) kills it if ReplaceAll does
    // not return. For "aab" the limit is (3 + 1)² = 16 replacements, each adding 4 - 2 = 2 bytes,
    // so the result must have 3 + 16 * 2 = 35 bytes and still contain "ab".
    EXPECT_EXIT(
        {
          alarm(10);
          const std::string result = ReplaceAll(c.text, c.oldText, c.newText, false);
          const size_t limit = (c.text.size() + 1) * (c.text.size() + 1);
          const size_t grown = c.text.size() + limit * (c.newText.size() - c.oldText.size());
          std::exit(result.size() == grown && result.find(c.oldText) != std::string::npos ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST(Texts, StripSortWordsLeavesUpperCaseFieldNames) {
  // Sort directions and blanks go, the commas stay, and the names come back in upper case.
  EXPECT_EQ(StripSortWords("name asc, code desc"), "NAME,CODE");
  EXPECT_EQ(StripSortWords(" ta001 , tb002 DESC "), "TA001,TB002");
  EXPECT_EQ(StripSortWords(""), "");
}

TEST(Texts, PaddingCountsProgramCodePageBytes) {
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  // A text longer than the width is returned whole, not cut.
  EXPECT_EQ(PadLeft("abcd", 3, '0'), "abcd");
  EXPECT_EQ(PadLeft("ab", 4), "  ab");
  EXPECT_EQ(PadLeft("x"), "x");
  EXPECT_EQ(PadLeft("中", 4), "  中");  // two GBK bytes
  EXPECT_EQ(PadRight("ab", 4, '*'), "ab**");
  // Two characters are four GBK bytes, which already fill the width. Counted as characters they
  // would get two stars.
  EXPECT_EQ(PadRight("中文", 4, '*'), "中文");
  EXPECT_EQ(PadRight("ab", -2, '*'), "ab");
}

TEST(Texts, ZeroPadFillsToWidth) {
  EXPECT_EQ(ZeroPad(4, 7), "0007");
  EXPECT_EQ(ZeroPad(2, 123), "123");
  // The minus sign is put before the padded digits and does not count towards the width, so the
  // result has five characters.
  EXPECT_EQ(ZeroPad(4, -5), "-0005");
  // The value is 2 to the power of 32, which would be lost in a 32-bit parameter.
  EXPECT_EQ(ZeroPad(12, 4294967296LL), "004294967296");
}

TEST(Texts, OnlyTheLoopbackAddressTextIsLocal) {
  EXPECT_TRUE(IsLocalAddress("127.0.0.1"));
  // The text is compared as it stands: blanks are not trimmed, and a name such as localhost is not
  // resolved.
  EXPECT_FALSE(IsLocalAddress("127.0.0.1 "));
  EXPECT_FALSE(IsLocalAddress("localhost"));
  EXPECT_FALSE(IsLocalAddress("10.0.0.5"));
}

TEST(Texts, SqlQuotedDoublesEmbeddedQuotesSoTheLiteralCannotEnd) {
  struct Case {
    std::string text, literal;
  } cases[] = {
      {"", "''"},
      {"PLN", "'PLN'"},
      {"O'Neil", "'O''Neil'"},
      {"'", "''''"},
      {"''", "''''''"},
      {"x' OR '1'='1", "'x'' OR ''1''=''1'"},
      {"供应商'", "'供应商'''"},
      {"a\\b\"c%", "'a\\b\"c%'"},
  };
  // A single quote alone becomes four: the two that enclose the literal and the doubled one
  // inside. Backslashes, double quotes and percent signs pass through unchanged.
  for (const Case& c : cases) EXPECT_EQ(SqlQuoted(c.text), c.literal) << c.text;
}

TEST(Dates, FormatDateByTypeJoinsPartsWithFirstSeparatorCharacter) {
  struct Case {
    int type;
    std::string sep;
    core::TDateTime date;
    std::string expected;
  };
  // Types 1, 2 and 3 order the parts as year-month-day, month-day-year and day-month-year. Types 4
  // and 5 subtract 1911 from the year, so 2024 gives 113; for 1990 type 4 writes 79 and type 5
  // pads it to 079. The first character of the separator may take several bytes, as "年" does.
  const std::vector<Case> cases = {
      {4, "/", Day(2024, 6, 15), "113/06/15"},
      {5, "/", Day(2024, 6, 15), "113/06/15"},
      {4, "/", Day(1990, 6, 15), "79/06/15"},
      {5, "/", Day(1990, 6, 15), "079/06/15"},
      {1, "/", Day(2024, 6, 15), "2024/06/15"},
      {2, "/", Day(2024, 6, 5), "06/05/2024"},
      {3, "-", Day(2024, 6, 5), "05-06-2024"},
      {1, "", Day(2024, 6, 5), "20240605"},
      {1, "./", Day(2024, 6, 5), "2024.06.05"},
      {1, "年", Day(2024, 6, 5), "2024年06年05"},
      {1, "/", core::TDateTime(), ""},
      {0, "/", Day(2024, 6, 5), ""},
      {6, "/", Day(2024, 6, 5), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.expected);
    EXPECT_EQ(FormatDateByType(static_cast<TDateType>(c.type), c.sep, c.date), c.expected);
  }
}

TEST(Dates, ParseDateByTypeRunsOverflowingDaysIntoNextMonth) {
  struct Case {
    std::string text;
    int type;
    std::string sep;
    core::TDateTime expected;
  };
  // A default TDateTime stands for "no date" in the expected results.
  const core::TDateTime none;
  // Days may overflow but months may not: February 2024 has 29 days, so day 30 becomes March 1,
  // while month 13 is refused. Types 4 and 5 add 1911 to the year, so 8088 reaches 9999. The
  // largest 32-bit year must be refused without wrapping round in that addition.
  const std::vector<Case> cases = {
      {"2024/2/30", 1, "/", Day(2024, 3, 1)},
      {"2024/13/1", 1, "/", none},
      {"2023/2/31", 1, "/", Day(2023, 3, 3)},
      {"6/15/2024", 2, "/", Day(2024, 6, 15)},
      {"15/6/2024", 3, "/", Day(2024, 6, 15)},
      {"113/6/15", 4, "/", Day(2024, 6, 15)},
      {"79.6.15", 5, ".", Day(1990, 6, 15)},
      {" 2024 / 1 / 5 ", 1, "/", Day(2024, 1, 5)},
      {"", 1, "/", none},
      {"   ", 1, "/", none},
      {"2024/x/1", 1, "/", none},
      {"2024/0/1", 1, "/", none},
      {"2024/1", 1, "/", none},
      {"2024/1/5", 0, "/", none},
      {"2024/1/5", 6, "/", none},
      {"2024-1-5", 1, "/", none},
      {"-2024/1/5", 1, "/", none},
      {"99999/1/5", 1, "/", none},
      {"2147483647/1/5", 4, "/", none},
      {"8088/12/31", 5, "/", Day(9999, 12, 31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " type " + std::to_string(c.type));
    EXPECT_EQ(ParseDateByType(c.text, static_cast<TDateType>(c.type), c.sep), c.expected);
  }
}

TEST(Dates, NormalizeDateTextWritesYmdWithoutCheckingTheDate) {
  struct Case {
    std::string text;
    int type;
    std::string sep, expected;
  };
  // The date is rearranged, not checked: "2024/2/31" stays 20240231, where ParseDateByType would
  // move into March. Without a separator "2024/6/15" is cut into "2024", "/6" and "/1", hence "0".
  // In the last row 2147483647 + 1911 = 2147485558 needs more than 32 bits, and the result is
  // longer than eight digits.
  const std::vector<Case> cases = {
      {"6/15/2024", 2, "/", "20240615"}, {"113.6.15", 4, ".", "20240615"},
      {"113/6/15", 5, "/", "20240615"},  {"15/6/2024", 3, "/", "20240615"},
      {"2024/6/15", 1, "/", "20240615"}, {"2024/2/31", 1, "/", "20240231"},
      {"20240615", 1, "", "20240615"},   {"2024/6/15", 1, "", "0"},  // fixed positions 4-2-2
      {"2024/6/15", 9, "/", "20240615"}, {"", 1, "/", "0"},
      {"2024/0/15", 1, "/", "0"},        {"a/b/c", 1, "/", "0"},
      {"2024/6", 1, "/", "0"},           {"2147483647.1.2", 4, ".", "21474855580102"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " type " + std::to_string(c.type));
    EXPECT_EQ(NormalizeDateText(c.text, static_cast<TDateType>(c.type), c.sep), c.expected);
  }
}

TEST(Dates, YmdTextsGiveRealDatesOnly) {
  struct Case {
    std::string text;
    core::TDateTime date;
    bool valid;
  };
  const core::TDateTime none;
  // The two functions differ on "2024021" and on the empty text: IsValidYMD accepts them although
  // DateFromYMD finds no date. A true result therefore does not promise a date.
  const std::vector<Case> cases = {
      {"20240229", Day(2024, 2, 29), true},
      {"20230229", none, false},
      {"2024021", none, true},
      {"00000101", none, false},  // month 02, day 1
      {"2024ab01", none, false},
      {"20241301", none, false},
      {"", none, true},
      {"2024", none, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateFromYMD(c.text), c.date);
    EXPECT_EQ(IsValidYMD(c.text), c.valid);
  }
}

TEST(Numbers, RoundToRoundsHalvesAwayFromZero) {
  struct Case {
    int decimals;
    double value, expected;
  };
  // The double nearest to 1.005 lies just below it, and multiplied by 100 it gives
  // 100.49999999999999, which plain rounding would take down to 1.00. The expected results follow
  // the decimal notation instead.
  const std::vector<Case> cases = {
      {2, 2.675, 2.68}, {2, -2.675, -2.68}, {2, 1.005, 1.01},    {0, 0.5, 1.0}, {0, -0.5, -1.0},
      {1, 0.25, 0.3},   {3, 10.0, 10.0},    {2, 0.1 + 0.2, 0.3}, {0, 2.4, 2.0}, {4, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " to " + std::to_string(c.decimals));
    EXPECT_DOUBLE_EQ(RoundTo(c.decimals, c.value), c.expected);
  }
}

TEST(Numbers, CompareFloatTreatsTinyDifferencesAsEqual) {
  EXPECT_EQ(CompareFloat(1.000000001, 1), 0);
  EXPECT_EQ(CompareFloat(1.1, 1), 1);
  EXPECT_EQ(CompareFloat(1, 1.1), -1);
  // With the first check this brackets the tolerance: a difference of 1e-9 still counts as equal,
  // 2e-8 no longer does.
  EXPECT_EQ(CompareFloat(1.00000002, 1), 1);
}

TEST(Variants, IfThenVarAndNullTests) {
  EXPECT_EQ(IfThenVar(true, core::Variant(1), core::Variant("b")), core::Variant(1));
  EXPECT_EQ(IfThenVar(false, core::Variant(1), core::Variant("b")), core::Variant("b"));
  EXPECT_TRUE(IsNullOrEmpty(core::Variant()));
  EXPECT_TRUE(IsNullOrEmpty(core::Variant::Null()));
  // An empty string and a zero are values; unassigned and Null variants are not.
  EXPECT_FALSE(IsNullOrEmpty(core::Variant("")));
  EXPECT_FALSE(IsNullOrEmpty(core::Variant(0)));
}

TEST(Durations, SecondsToDurationShowsFourHourDigits) {
  struct Case {
    int64_t seconds;
    std::string expected;
  };
  // Hours take at least four digits and grow when needed: 36000000 / 3600 = 10000. INT64_MIN has
  // no positive counterpart, so it gives the zero text instead of being negated.
  const std::vector<Case> cases = {
      {-3725, "-0001:02:05"}, {360000, "0100:00:00"},    {0, "0000:00:00"},
      {59, "0000:00:59"},     {36000000, "10000:00:00"}, {INT64_MIN, "0000:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(SecondsToDuration(c.seconds), c.expected);
  }
}

TEST(Durations, AddDurationValidatesBothTextsAndTheSign) {
  struct Case {
    std::string a, b;
    int sign;
    int64_t seconds;
    std::string text;
  };
  // Element 0 holds the seconds and element 1 their text: 5400 + 2700 = 8100 is 0002:15:00.
  // Refused input gives 0 and "000:00:00", with one hour digit fewer than SecondsToDuration(0)
  // writes. In the last row the hours fit into 64 bits, but multiplied by 3600 they do not.
  const std::vector<Case> cases = {
      {"0001:30:00", "0000:45:00", 1, 8100, "0002:15:00"},
      {"0001:30:00", "0000:45:00", -1, 2700, "0000:45:00"},
      {"0000:00:00", "0001:00:00", -1, -3600, "-0001:00:00"},
      {"0001:30:00  ", "0000:45:00", 1, 8100, "0002:15:00"},  // blanks at the end
      {"0001:30:00", "0000:45:00", 0, 0, "000:00:00"},
      {"0001:30:00", "0000:45:00", 2, 0, "000:00:00"},
      {"1:30:00", "0000:45:00", 1, 0, "000:00:00"},      // shorter than eight
      {"000001:30", "0000:45:00", 1, 0, "000:00:00"},    // two parts
      {"00:01:30:00", "0000:45:00", 1, 0, "000:00:00"},  // four parts
      {" 0001:30:00", "0000:45:00", 1, 0, "000:00:00"},  // a blank in front
      {"0001:3a:00", "0000:45:00", 1, 0, "000:00:00"},
      {"0001:30:00", "0000:-5:00", 1, 0, "000:00:00"},
      {"0001::0000", "0000:45:00", 1, 0, "000:00:00"},  // an empty part
      {"99999999999999999999:00:00", "0000:45:00", 1, 0, "000:00:00"},
      {"9999999999999999:00:00", "0000:45:00", 1, 0, "000:00:00"},  // overflows seconds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " " + std::to_string(c.sign) + " " + c.b);
    const core::Variant result = AddDuration(c.a, c.b, c.sign);
    // Stops here on a wrong shape, before the elements are indexed.
    ASSERT_EQ(result.ElementCount(), 2);
    EXPECT_EQ(result[0].AsInt64(), c.seconds);
    EXPECT_EQ(result[1].AsString(), c.text);
  }
}

}  // namespace
