/*
 * Fixes the behaviour of the string helpers at their edges: blanks, letter case, positions counted
 * from one, number parsing and splitting. Parsing is tested in layers, with tables for the Try
 * functions, which report failure by their result, and plain tests for the variants that return a
 * default or raise EConvertError. Literals with Chinese text are there to show that bytes outside
 * ASCII pass through unharmed.
 */
#include "platform/core/Strings.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"

using namespace core;

namespace {

TEST(Strings, TrimDropsBlanksAndControlCharactersOnly) {
  EXPECT_EQ(Trim("  \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
  // Control characters count as blanks too, so a string made of nothing else trims to empty.
  EXPECT_EQ(Trim("\x01\x1F"), "");
  EXPECT_EQ(Trim(" 中文 "), "中文");
}

TEST(Strings, CaseFoldingTouchesAsciiOnly) {
  EXPECT_EQ(UpperCase("abc-Xyz 中文"), "ABC-XYZ 中文");
  EXPECT_EQ(LowerCase("ABC 中文"), "abc 中文");
}

// Only the sign of a comparison is fixed; the size of the number returned by CompareText is not
// part of the contract.
struct CompareCase {
  const char* a;
  const char* b;
  int sign;
};

class CompareTextTest : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareTextTest, ComparesWithoutRegardToCase) {
  int result = CompareText(GetParam().a, GetParam().b);
  // Reduces the result to -1, 0 or 1: for a positive result this is 1 - 0, for a negative one 0 -
  // 1.
  EXPECT_EQ((result > 0) - (result < 0), GetParam().sign);
  // SameText has to agree with CompareText on equality, so both run on the same pairs.
  EXPECT_EQ(SameText(GetParam().a, GetParam().b), GetParam().sign == 0);
}

// A shorter text sorts before a longer one that begins with it, and two empty texts are equal.
INSTANTIATE_TEST_SUITE_P(Pairs, CompareTextTest,
                         testing::Values(CompareCase{"cdsMain", "CDSMAIN", 0},
                                         CompareCase{"", "", 0}, CompareCase{"a", "B", -1},
                                         CompareCase{"B", "a", 1}, CompareCase{"ab", "a", 1},
                                         CompareCase{"a", "ab", -1},
                                         CompareCase{"_", "a", 1}));  // as upper case: '_' > 'A'

TEST(Strings, StartsTextAndPositionsCountFromOne) {
  // The prefix comes first and the text second. Swapping them would still compile, which the next
  // check guards against with a prefix longer than the text.
  EXPECT_TRUE(StartsText("hkey_", "HKEY_LOCAL_MACHINE"));
  EXPECT_FALSE(StartsText("HKEY_LOCAL", "HKEY"));
  EXPECT_EQ(Pos("b", "abcb"), 2);
  EXPECT_EQ(Pos("x", "abc"), 0);
  // Zero means not found, and an empty search text counts as not found too.
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  // A start below 1 is treated as 1 and the full count is kept, so the result is "ab" and not "a".
  EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
  // A count running past the end is cut to what is left: two characters instead of ten.
  EXPECT_EQ(Copy("abcdef", 5, 10), "ef");
  EXPECT_EQ(Copy("abcdef", 7, 1), "");
  EXPECT_EQ(Copy("abcdef", 2, -1), "");
}

// For rows that are not valid the value is a filler and is never compared.
struct IntegerCase {
  const char* text;
  bool valid;
  int64_t value;
};

class IntegerParsing : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerParsing, ReadsDecimalAndHexadecimalOrRefuses) {
  // Starts from a number that no row expects, so a failed parse that still wrote to its output
  // would be noticed.
  int64_t value = -999;
  EXPECT_EQ(TryStrToInt64(GetParam().text, value), GetParam().valid) << GetParam().text;
  if (GetParam().valid) {
    EXPECT_EQ(value, GetParam().value);
  } else {
    EXPECT_EQ(value, -999);  // untouched on failure
  }
}

// Surrounding blanks are accepted but inner ones are not. Both "$" and "0x" mark hexadecimal, and
// a sign may come before the mark: "-$10" is -16. The range is not symmetric: 9223372036854775808
// is refused, yet the same digits with a minus sign are INT64_MIN and must parse.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntegerParsing,
    testing::Values(IntegerCase{"42", true, 42}, IntegerCase{" -42 ", true, -42},
                    IntegerCase{"+7", true, 7}, IntegerCase{"$FF", true, 255},
                    IntegerCase{"0x1f", true, 31}, IntegerCase{"-$10", true, -16},
                    IntegerCase{"9223372036854775807", true, INT64_MAX},
                    IntegerCase{"-9223372036854775808", true, INT64_MIN},
                    IntegerCase{"9223372036854775808", false, 0},
                    IntegerCase{"99999999999999999999", false, 0}, IntegerCase{"", false, 0},
                    IntegerCase{"-", false, 0}, IntegerCase{"$", false, 0},
                    IntegerCase{"1.5", false, 0}, IntegerCase{"12a", false, 0},
                    IntegerCase{"1 2", false, 0}, IntegerCase{"$G", false, 0}));

TEST(Strings, IntegerDefaultsAndErrors) {
  EXPECT_EQ(StrToIntDef("211", 0), 211);
  EXPECT_EQ(StrToIntDef("abc", 211), 211);
  EXPECT_EQ(StrToIntDef("3000000000", 1), 1);  // beyond 32 bits
  EXPECT_EQ(StrToInt("-5"), -5);
  try {
    StrToInt("x1");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x1' is not a valid integer value");
  }
}

struct FloatCase {
  const char* text;
  bool valid;
  double value;
};

// Unlike the integer test, this one makes no claim about the output variable after a failed parse.
class FloatParsing : public testing::TestWithParam<FloatCase> {};

TEST_P(FloatParsing, ReadsPlainDecimalNotationOnly) {
  double value = -999;
  EXPECT_EQ(TryStrToFloat(GetParam().text, value), GetParam().valid) << GetParam().text;
  if (GetParam().valid) {
    EXPECT_DOUBLE_EQ(value, GetParam().value);
  }
}

// The refused rows include forms that strtod would take, such as "inf", "nan" and "0x10". A comma
// is not a decimal separator, and "1e999" fails because it lies beyond the range of a double.
INSTANTIATE_TEST_SUITE_P(
    Texts, FloatParsing,
    testing::Values(FloatCase{"1.5", true, 1.5}, FloatCase{" -0.25 ", true, -0.25},
                    FloatCase{"1e3", true, 1000}, FloatCase{"2.5E-2", true, 0.025},
                    FloatCase{".5", true, 0.5}, FloatCase{"7", true, 7}, FloatCase{"", false, 0},
                    FloatCase{".", false, 0}, FloatCase{"1,5", false, 0}, FloatCase{"1e", false, 0},
                    FloatCase{"inf", false, 0}, FloatCase{"nan", false, 0},
                    FloatCase{"0x10", false, 0}, FloatCase{"1e999", false, 0},
                    FloatCase{"1.5.2", false, 0}));

TEST(Strings, FloatDefaultsAndErrors) {
  EXPECT_DOUBLE_EQ(StrToFloatDef("x", 2.5), 2.5);
  EXPECT_DOUBLE_EQ(StrToFloat("3.25"), 3.25);
  EXPECT_THROW(StrToFloat("three"), EConvertError);
}

TEST(Strings, SplitKeepsEmptyPartsAndReplaceAllReplacesEveryOccurrence) {
  // A separator at the end yields one more empty part, so three separators give four parts. An
  // empty text still gives one part, not none.
  EXPECT_EQ(SplitString("a;;b;", ';'), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(SplitString("", ';'), (std::vector<std::string>{""}));
  EXPECT_EQ(StringReplaceAll("$$TAB $$X", "$$", "dbo."), "dbo.TAB dbo.X");
  // Inserted text is not searched again; otherwise replacing "a" with "aa" would never finish.
  EXPECT_EQ(StringReplaceAll("aaa", "a", "aa"), "aaaaaa");
  // An empty search text matches nothing, and the input comes back as it was.
  EXPECT_EQ(StringReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(IntToStr(-42), "-42");
}

}  // namespace
