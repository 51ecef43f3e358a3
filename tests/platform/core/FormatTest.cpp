/*
 * Pins down the exact text produced by Format, FormatFloat, FloatToStr and FloatToStrF. Most of
 * the work is in tables of input and expected output, run through small parameterized tests, so a
 * new rule usually needs just a new row. The first table covers accepted patterns and the second
 * the ones refused with EConvertError; the others cover digit pictures and general number output.
 * Rounding cases matter most, because a plain printf would give other digits for several of them.
 */
#include "platform/core/Format.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

using namespace core;

namespace {

// The arguments are Variants, and their stored type counts: the same number held as an integer or
// as a double may be accepted by one directive and refused by another.
struct FormatCase {
  const char* pattern;
  std::vector<Variant> args;
  const char* expected;
};

class FormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, WritesTheDirectivesAsThePlatformDoes) {
  EXPECT_EQ(Format(GetParam().pattern, GetParam().args), GetParam().expected);
}

// A star takes its number from the arguments, so "%.*d" with 6 and 42 gives "000042". An explicit
// index moves the position: after "%0:s" a plain "%s" takes argument 1. Width counts characters,
// not bytes, so "%4s" puts two blanks before "中文". Halves round away from zero on the decimal
// digits, so 1.005 becomes "1.01" although the nearest double lies just below it. A result that
// rounds to zero loses its minus sign. Currency holds ten-thousandths: 12345 is 1.2345 and prints
// as "1.23". Hexadecimal width follows the integer type, so -1 gives 8 or 16 digits.
INSTANTIATE_TEST_SUITE_P(
    Directives, FormatTest,
    testing::Values(
        FormatCase{"plain", {}, "plain"}, FormatCase{"100%%", {}, "100%"},
        FormatCase{"%s", {"text"}, "text"}, FormatCase{"[%s]", {Variant()}, "[]"},
        FormatCase{"%s|%s", {42, 1.5}, "42|1.5"}, FormatCase{"%s", {true}, "True"},
        FormatCase{"%5s|%-5s|", {"ab", "cd"}, "   ab|cd   |"},
        FormatCase{"%.2s", {"中文字"}, "中文"}, FormatCase{"%4s", {"中文"}, "  中文"},
        FormatCase{"%d", {42}, "42"}, FormatCase{"%d", {int64_t(-9000000000)}, "-9000000000"},
        FormatCase{"%d", {int16_t(-7)}, "-7"}, FormatCase{"%.2d", {1}, "01"},
        FormatCase{"%.2d", {123}, "123"}, FormatCase{"%.2d", {-5}, "-05"},
        FormatCase{"%.4d", {2024}, "2024"}, FormatCase{"%.4d", {87}, "0087"},
        FormatCase{"%.3d%s%.2d%s%.2d", {113, "/", 6, "/", 15}, "113/06/15"},
        FormatCase{"%.*d", {6, 42}, "000042"}, FormatCase{"%.*d", {0, 0}, "0"},
        FormatCase{"%4d|%-4d|", {7, 7}, "   7|7   |"}, FormatCase{"%*d", {3, 7}, "  7"},
        FormatCase{"%x", {255}, "FF"}, FormatCase{"%.2x", {10}, "0A"},
        FormatCase{"%.2x", {200}, "C8"}, FormatCase{"%x", {-1}, "FFFFFFFF"},
        FormatCase{"%x", {int64_t(-1)}, "FFFFFFFFFFFFFFFF"}, FormatCase{"%f", {1.0}, "1.00"},
        FormatCase{"%.3f", {2.0 / 3}, "0.667"}, FormatCase{"%.0f", {2.5}, "3"},
        FormatCase{"%.2f", {0.125}, "0.13"}, FormatCase{"%.2f", {1.005}, "1.01"},
        FormatCase{"%.2f", {-0.001}, "0.00"}, FormatCase{"%.2f", {-1.5}, "-1.50"},
        FormatCase{"%.*f", {2, 3.14159}, "3.14"}, FormatCase{"%.*f", {0, 99.5}, "100"},
        FormatCase{"%f", {1e20}, "100000000000000000000.00"},
        FormatCase{"%3.2f%%", {12.5}, "12.50%"}, FormatCase{"%3.2f%%", {0.0}, "0.00%"},
        FormatCase{"%8.2f|", {-3.14159}, "   -3.14|"},
        FormatCase{"%.2f", {Currency{12345}}, "1.23"},
        FormatCase{"%.4f", {Currency{-9223372036854775807LL}}, "-922337203685477.5807"},
        FormatCase{"%n", {1234567.891}, "1,234,567.89"}, FormatCase{"%.0n", {-1000.0}, "-1,000"},
        FormatCase{"%e", {1234.5}, "1.23450000000000E+003"},
        FormatCase{"%.3e", {-0.000123}, "-1.23E-004"}, FormatCase{"%g", {0.5}, "0.5"},
        FormatCase{"%g", {1e20}, "1E20"}, FormatCase{"%1:s %0:s", {"a", "b"}, "b a"},
        FormatCase{"%0:s-%s", {"a", "b"}, "a-b"}));

// Keeps a separate name because patterns contain characters that googletest does not allow in test
// names.
struct MismatchCase {
  const char* name;
  const char* pattern;
  std::vector<Variant> args;
};

class FormatMismatchTest : public testing::TestWithParam<MismatchCase> {};

TEST_P(FormatMismatchTest, RaisesAFormatErrorNamingThePattern) {
  try {
    Format(GetParam().pattern, GetParam().args);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    // The message repeats the whole pattern unchanged, not just the directive that failed, so the
    // caller can find the faulty format string.
    EXPECT_EQ(e.Message(), std::string("Format '") + GetParam().pattern +
                               "' invalid or incompatible with argument");
  }
}

// Nothing is converted to suit a directive: "%f" refuses the integer 1 and "%d" refuses the text
// "12". A star uses up an argument, so "%.*d" with the single value 2 has its precision but
// nothing left to print. Malformed patterns, such as a lone percent sign at the end or an enormous
// width, raise the same error as wrong arguments.
INSTANTIATE_TEST_SUITE_P(Mismatches, FormatMismatchTest,
                         testing::Values(MismatchCase{"MissingArgument", "%s %s", {"one"}},
                                         MismatchCase{"NoArguments", "%d", {}},
                                         MismatchCase{"TextForInteger", "%d", {"12"}},
                                         MismatchCase{"DoubleForInteger", "%d", {1.5}},
                                         MismatchCase{"IntegerForFloat", "%f", {1}},
                                         MismatchCase{"TextForFloat", "%.2f", {"1.5"}},
                                         MismatchCase{"NullForString", "%s", {Variant::Null()}},
                                         MismatchCase{"ArrayForString", "%s", {VarArrayOf({1})}},
                                         MismatchCase{"TextForStarPrecision", "%.*d", {"2", 5}},
                                         MismatchCase{"StarPrecisionWithoutValue", "%.*d", {2}},
                                         MismatchCase{"IndexPastArguments", "%3:s", {"a"}},
                                         MismatchCase{"UnknownDirective", "%q", {1}},
                                         MismatchCase{"TrailingPercent", "50%", {}},
                                         MismatchCase{"HugeWidth", "%999999999s", {"a"}}),
                         [](const testing::TestParamInfo<MismatchCase>& info) {
                           return info.param.name;
                         });

// The value is a double even where a row writes 0 or 100, so no integer path is involved.
struct PictureCase {
  const char* picture;
  double value;
  const char* expected;
};

class FormatFloatTest : public testing::TestWithParam<PictureCase> {};

TEST_P(FormatFloatTest, PlacesDigitsAsThePictureSays) {
  EXPECT_EQ(FormatFloat(GetParam().picture, GetParam().value), GetParam().expected);
}

// A '0' forces a digit and a '#' shows one only if needed: 0.5 gives ".5" under "#.##", and 7
// gives "007" under "000". Rounding comes before grouping, so 999.99999999 carries over to
// "1,000". Semicolons separate the forms for positive, negative and zero; the negative form writes
// its own sign, so -2.5 becomes "(2.50)". The zero form is chosen after rounding, which turns
// -0.001 into "zero". An empty picture falls back to the general form.
INSTANTIATE_TEST_SUITE_P(
    Pictures, FormatFloatTest,
    testing::Values(
        PictureCase{"#,##0.#######", 1234567.5, "1,234,567.5"},
        PictureCase{"#,##0.#######", 0, "0"}, PictureCase{"#,##0.#######", 0.000000049, "0"},
        PictureCase{"#,##0.#######", 0.12345678, "0.1234568"},
        PictureCase{"#,##0.#######", -1234.5, "-1,234.5"},
        PictureCase{"#,##0.#######", 999.99999999, "1,000"},
        PictureCase{"#,##0.#######", 100, "100"},
        PictureCase{"##0.#######", 1234567.25, "1234567.25"},
        PictureCase{"##0.#######", -0.5, "-0.5"}, PictureCase{"##0.#######", 2.0 / 3, "0.6666667"},
        PictureCase{"0.00", 1.005, "1.01"}, PictureCase{"0.00", 3, "3.00"},
        PictureCase{"#.##", 0.5, ".5"}, PictureCase{"000", 7, "007"},
        PictureCase{"#,##0.00", 1234.5, "1,234.50"}, PictureCase{"0.00 'kg'", 2.5, "2.50 kg"},
        PictureCase{"\"$\"#,##0.00", 1234.5, "$1,234.50"},
        PictureCase{"0.00;(0.00)", -2.5, "(2.50)"}, PictureCase{"0.00;(0.00);'zero'", 0, "zero"},
        PictureCase{"0.00;;'zero'", -0.001, "zero"}, PictureCase{"0.00E+00", 12345, "1.23E+04"},
        PictureCase{"0.0E-0", 0.00012, "1.2E-4"}, PictureCase{"", 1.5, "1.5"}));

struct GeneralCase {
  double value;
  const char* expected;
};

// Works without a picture, so these rows fix where the output changes from plain digits to an
// exponent.
class FloatToStrTest : public testing::TestWithParam<GeneralCase> {};

TEST_P(FloatToStrTest, UsesGeneralFormatWith15SignificantDigits) {
  EXPECT_EQ(FloatToStr(GetParam().value), GetParam().expected);
}

// Cutting to 15 significant digits hides binary noise: 0.1 + 0.2 prints as "0.3". A value with 15
// digits before the point stays plain, while one with 16 is rounded and gets an exponent,
// "1.23456789012346E15". At the small end 0.0001 is still plain and 0.00001 becomes "1E-5".
INSTANTIATE_TEST_SUITE_P(Values, FloatToStrTest,
                         testing::Values(GeneralCase{0, "0"}, GeneralCase{1.5, "1.5"},
                                         GeneralCase{-2, "-2"}, GeneralCase{0.1 + 0.2, "0.3"},
                                         GeneralCase{1.0 / 3, "0.333333333333333"},
                                         GeneralCase{123456789012345.0, "123456789012345"},
                                         GeneralCase{1234567890123456.0, "1.23456789012346E15"},
                                         GeneralCase{1e20, "1E20"}, GeneralCase{0.0001, "0.0001"},
                                         GeneralCase{0.00001, "1E-5"},
                                         GeneralCase{-1.25e-7, "-1.25E-7"}));

// Fixed and Number differ in the thousands separator, and for both of them the last argument is
// the number of decimals.
TEST(FloatToStrF, FixedNumberAndCurrencyForms) {
  EXPECT_EQ(FloatToStrF(1234.5, FloatFormat::Fixed, 15, 2), "1234.50");
  EXPECT_EQ(FloatToStrF(1234.5, FloatFormat::Number, 15, 1), "1,234.5");
  // The minus sign stands before the currency symbol. The symbol is taken from CurrencyString, so
  // the test does not depend on which one is set.
  EXPECT_EQ(FloatToStrF(-1234.5, FloatFormat::Currency, 15, 2),
            std::string("-") + CurrencyString + "1,234.50");
  // In the General form the last argument is the least number of exponent digits, so 3 pads 20 to
  // "020".
  EXPECT_EQ(FloatToStrF(1e20, FloatFormat::General, 15, 3), "1E020");
}

}  // namespace
