/*
 * Checks how core::Variant converts between types, compares for equality and indexes arrays.
 * Scalar conversions run through three parameterised fixtures, in which each table row carries a
 * ready Variant and, where a conversion succeeds, its expected result. A row's name becomes part
 * of the test's name, so it has to be unique in its table and made of identifier characters. The
 * array tests build their values with VarArrayCreate, which takes bounds, or VarArrayOf, which
 * takes elements and counts from 0. They then change copies to prove that the source stays as it
 * was.
 */
#include "platform/core/Variant.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"

#include <cmath>

using namespace core;

// A default Variant is Empty and converts to "" and 0. Null refuses AsString, so code that has to
// accept Null goes through VarToStr, which turns it into "".
TEST(Variant, EmptyAndNullAreDistinct) {
  Variant empty;
  Variant null = Variant::Null();
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_FALSE(empty.IsNull());
  EXPECT_TRUE(null.IsNull());
  EXPECT_FALSE(empty == null);
  EXPECT_EQ(empty.AsString(), "");
  EXPECT_EQ(empty.AsInteger(), 0);
  EXPECT_THROW(null.AsString(), EVariantTypeCastError);
  EXPECT_EQ(VarToStr(null), "");
}

// Blanks around a number are ignored, but the rest of the text must be a number as a whole: "4x2"
// doesn't stop at 4. Empty text is an error too, although an Empty variant gives 0.
TEST(Variant, TextThatIsNotANumberRaisesAConversionError) {
  EXPECT_EQ(Variant("42").AsInteger(), 42);
  EXPECT_DOUBLE_EQ(Variant(" 1.5 ").AsDouble(), 1.5);
  EXPECT_THROW(Variant("4x2").AsInteger(), EVariantTypeCastError);
  EXPECT_THROW(Variant("abc").AsDouble(), EVariantTypeCastError);
  EXPECT_THROW(Variant("").AsDouble(), EVariantTypeCastError);
}

// Bounds come as low, high pairs, one pair per dimension: {1, 2, 5, 7} means 1..2 by 5..7, which
// is 2 x 3 elements. Dimension numbers count from 1, so LowBound(2) is the 5.
TEST(Variant, TwoDimensionalArrayWithBoundsAndRangeError) {
  Variant a = VarArrayCreate({1, 2, 5, 7});
  EXPECT_EQ(a.DimCount(), 2);
  EXPECT_EQ(a.LowBound(2), 5);
  EXPECT_EQ(a.HighBound(2), 7);
  a.At(2, 7) = "x";
  EXPECT_EQ(a.At(2, 7).AsString(), "x");
  // An element that was not assigned yet reads as Empty.
  EXPECT_TRUE(a.At(1, 5).IsEmpty());
  EXPECT_THROW(a.At(0, 5), EVariantBadIndexError);
  EXPECT_THROW(a.At(1, 8), EVariantBadIndexError);
  // One index on a two-dimensional array is an error; it doesn't yield a row.
  EXPECT_THROW(a[1], EVariantError);
}

TEST(Variant, ArrayCopiesAreValues) {
  Variant a = VarArrayOf({1, "two", VarArrayOf({3})});
  Variant b = a;
  b[1] = "changed";
  EXPECT_EQ(a[1].AsString(), "two");
  EXPECT_EQ(b[1].AsString(), "changed");
  EXPECT_EQ(a[2][0].AsInteger(), 3);
}

namespace {

struct ToStringCase {
  const char* name;
  Variant value;
  const char* text;
};

class VariantToString : public testing::TestWithParam<ToStringCase> {};

TEST_P(VariantToString, GivesThePlatformsText) {
  EXPECT_EQ(GetParam().value.AsString(), GetParam().text);
}

// Currency holds its value times 10,000, so 12345 prints as 1.2345. The double 0.1 + 0.2 is really
// 0.30000000000000004 and has to come out shortened to 0.3. A date at midnight prints without a
// time, and a time on day zero prints without a date.
INSTANTIATE_TEST_SUITE_P(
    Types, VariantToString,
    testing::Values(ToStringCase{"Empty", Variant(), ""},
                    ToStringCase{"Smallint", Variant(int16_t(-12)), "-12"},
                    ToStringCase{"Integer", Variant(42), "42"},
                    ToStringCase{"Int64", Variant(int64_t(9000000000)), "9000000000"},
                    ToStringCase{"Double", Variant(1.5), "1.5"},
                    ToStringCase{"DoubleGeneral", Variant(0.1 + 0.2), "0.3"},
                    ToStringCase{"Currency", Variant(Currency{12345}), "1.2345"},
                    ToStringCase{"True", Variant(true), "True"},
                    ToStringCase{"False", Variant(false), "False"},
                    ToStringCase{"Date", Variant(EncodeDate(2024, 3, 5)), "2024/03/05"},
                    ToStringCase{"Time", Variant(EncodeTime(8, 5, 9, 0)), "08:05:09"},
                    ToStringCase{"DateTime",
                                 Variant(TDateTime(EncodeDate(2024, 3, 5).value +
                                                   EncodeTime(13, 0, 0, 0).value)),
                                 "2024/03/05 13:00:00"}),
    [](const testing::TestParamInfo<ToStringCase>& info) { return info.param.name; });

struct ToIntegerCase {
  const char* name;
  Variant value;
  int32_t expected;
};

class VariantToInteger : public testing::TestWithParam<ToIntegerCase> {};

// Both widths must give the same number for every row of the table.
TEST_P(VariantToInteger, RoundsToTheNearestWithTiesToEven) {
  EXPECT_EQ(GetParam().value.AsInteger(), GetParam().expected);
  EXPECT_EQ(GetParam().value.AsInt64(), GetParam().expected);
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The same rounding
// applies to Currency{15000}, which is 1.5 and gives 2, and to the text "2.5". True is -1, and
// "$1F" is hexadecimal, 16 + 15 = 31.
INSTANTIATE_TEST_SUITE_P(
    Values, VariantToInteger,
    testing::Values(
        ToIntegerCase{"Empty", Variant(), 0}, ToIntegerCase{"Smallint", Variant(int16_t(-7)), -7},
        ToIntegerCase{"HalfDown", Variant(2.5), 2}, ToIntegerCase{"HalfUp", Variant(3.5), 4},
        ToIntegerCase{"NegativeHalf", Variant(-2.5), -2},
        ToIntegerCase{"Fraction", Variant(2.6), 3},
        ToIntegerCase{"Currency", Variant(Currency{15000}), 2},
        ToIntegerCase{"True", Variant(true), -1}, ToIntegerCase{"False", Variant(false), 0},
        ToIntegerCase{"Text", Variant(" -17 "), -17}, ToIntegerCase{"HexText", Variant("$1F"), 31},
        ToIntegerCase{"DecimalText", Variant("2.5"), 2},
        ToIntegerCase{"Date", Variant(TDateTime(45356.75)), 45357}),
    [](const testing::TestParamInfo<ToIntegerCase>& info) { return info.param.name; });

struct BadConversionCase {
  const char* name;
  Variant value;
};

class VariantBadConversion : public testing::TestWithParam<BadConversionCase> {};

// Each value has to fail in all four conversions. An array isn't unwrapped even if it holds a
// single number, and "inf" is refused although C's own parser would take it.
TEST_P(VariantBadConversion, RaisesATypeCastError) {
  const Variant& v = GetParam().value;
  EXPECT_THROW(v.AsInteger(), EVariantTypeCastError);
  EXPECT_THROW(v.AsInt64(), EVariantTypeCastError);
  EXPECT_THROW(v.AsDouble(), EVariantTypeCastError);
  EXPECT_THROW(v.AsBoolean(), EVariantTypeCastError);
}

INSTANTIATE_TEST_SUITE_P(Values, VariantBadConversion,
                         testing::Values(BadConversionCase{"Null", Variant::Null()},
                                         BadConversionCase{"Word", Variant("abc")},
                                         BadConversionCase{"Blank", Variant("  ")},
                                         BadConversionCase{"TrailingText", Variant("12kg")},
                                         BadConversionCase{"CommaDecimal", Variant("1,5")},
                                         BadConversionCase{"Infinity", Variant("inf")},
                                         BadConversionCase{"Array", VarArrayOf({1})}),
                         [](const testing::TestParamInfo<BadConversionCase>& info) {
                           return info.param.name;
                         });

TEST(Variant, ConversionErrorsNameBothTypes) {
  try {
    Variant::Null().AsInteger();
    // Without this line the test would pass when nothing is thrown.
    FAIL() << "no error";
  } catch (const EVariantTypeCastError& e) {
    EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (Integer)");
  }
}

// 3000000000 is above the 32-bit limit of 2147483647 but fits in 64 bits, so only AsInteger
// refuses it. 1e30 is beyond 64 bits as well, and NaN has no integer value.
TEST(Variant, IntegersOutOfRangeAreRefused) {
  EXPECT_THROW(Variant(int64_t(3000000000)).AsInteger(), EVariantTypeCastError);
  EXPECT_THROW(Variant("3000000000").AsInteger(), EVariantTypeCastError);
  EXPECT_EQ(Variant("3000000000").AsInt64(), 3000000000);
  EXPECT_THROW(Variant(1e30).AsInt64(), EVariantTypeCastError);
  EXPECT_THROW(Variant(std::nan("")).AsInteger(), EVariantTypeCastError);
}

// Text may be a word in either case or a number, where nonzero means true. The 0.5 must be tested
// as it is: rounded to an integer first it would become 0 and so False. AsWordBool reduces 7 to
// -1, the one value used for true.
TEST(Variant, BooleansAndWordBools) {
  EXPECT_TRUE(Variant("TRUE").AsBoolean());
  EXPECT_FALSE(Variant("false").AsBoolean());
  EXPECT_TRUE(Variant("2").AsBoolean());
  EXPECT_FALSE(Variant("0").AsBoolean());
  EXPECT_TRUE(Variant(0.5).AsBoolean());
  EXPECT_FALSE(Variant().AsBoolean());
  EXPECT_EQ(Variant(true).AsWordBool(), -1);
  EXPECT_EQ(Variant(false).AsWordBool(), 0);
  EXPECT_EQ(Variant(7).AsWordBool(), -1);
  EXPECT_DOUBLE_EQ(Variant(true).AsDouble(), -1.0);
}

// The scaled value is the amount times 10,000, rounded: 1.23456 becomes 12345.6 and then 12346.
// Numbers without a scaled form, such as 1e300 and NaN, raise ERangeError.
TEST(Variant, CurrencyKeepsFourDecimalsAndRefusesOverflow) {
  EXPECT_EQ(Currency::FromDouble(1.23456).scaled, 12346);
  EXPECT_EQ(Currency::FromDouble(-0.00005).scaled, 0);  // tie to even
  EXPECT_EQ(Variant(2.5).AsCurrency().scaled, 25000);
  EXPECT_DOUBLE_EQ(Variant(Currency{-12345}).AsDouble(), -1.2345);
  EXPECT_THROW(Currency::FromDouble(1e300), ERangeError);
  EXPECT_THROW(Currency::FromDouble(std::nan("")), ERangeError);
}

// Text is read as year/month/day, while a number counts days, with .5 for noon. February 30 is
// refused, not carried over into March.
TEST(Variant, DatesFromTextAndNumbers) {
  EXPECT_EQ(Variant("2024/03/05").AsDateTime(), EncodeDate(2024, 3, 5));
  EXPECT_EQ(Variant(45356.5).AsDateTime(), TDateTime(45356.5));
  EXPECT_THROW(Variant("2024/02/30").AsDateTime(), EVariantTypeCastError);
  EXPECT_THROW(Variant("someday").AsDateTime(), EVariantTypeCastError);
}

// Number types of different widths compare by value, so Currency{25000} equals 2.5. Text never
// equals a number, and True isn't equal to -1 although it converts to it.
TEST(Variant, EqualityComparesNumbersByValueAndEverythingElseByType) {
  EXPECT_TRUE(Variant(int16_t(5)) == Variant(int64_t(5)));
  EXPECT_TRUE(Variant(5) == Variant(5.0));
  EXPECT_TRUE(Variant(Currency{25000}) == Variant(2.5));
  EXPECT_FALSE(Variant("5") == Variant(5));
  EXPECT_FALSE(Variant(true) == Variant(-1));
  EXPECT_TRUE(Variant("a") == Variant("a"));
  EXPECT_FALSE(Variant("a") == Variant("A"));
  EXPECT_TRUE(Variant::Null() == Variant::Null());
  EXPECT_TRUE(VarArrayOf({1, "x"}) == VarArrayOf({1, "x"}));
  EXPECT_FALSE(VarArrayOf({1, "x"}) == VarArrayOf({1, "y"}));
  // This array runs 1..2, the one from VarArrayOf 0..1.
  Variant shifted = VarArrayCreate({1, 2});
  shifted[1] = 1;
  shifted[2] = "x";
  EXPECT_FALSE(shifted == VarArrayOf({1, "x"}));  // same elements, other bounds
}

// Both bounds are inclusive: -2..3 holds 3 + 2 + 1 = 6 elements.
TEST(Variant, OneDimensionalArrayBoundsAndRangeErrors) {
  Variant a = VarArrayCreate({-2, 3});
  EXPECT_EQ(a.DimCount(), 1);
  EXPECT_EQ(a.LowBound(), -2);
  EXPECT_EQ(a.HighBound(), 3);
  EXPECT_EQ(a.ElementCount(), 6);
  a[-2] = "first";
  a[3] = "last";
  EXPECT_EQ(a[-2].AsString(), "first");
  EXPECT_EQ(a[3].AsString(), "last");
  EXPECT_THROW(a[-3], EVariantBadIndexError);
  EXPECT_THROW(a[4], EVariantBadIndexError);
  EXPECT_THROW(a.At(0, 0), EVariantError);
  EXPECT_THROW(a.LowBound(2), EVariantBadIndexError);
  EXPECT_THROW(a.HighBound(0), EVariantBadIndexError);
  // Indexing through a const reference must check the bounds as well.
  const Variant& constant = a;
  EXPECT_THROW(constant[9], EVariantBadIndexError);
}

// A high bound one below the low bound is the valid way to ask for no elements: -1 - 0 + 1 = 0.
TEST(Variant, EmptyArrayHasNoElements) {
  Variant a = VarArrayCreate({0, -1});
  EXPECT_TRUE(a.IsArray());
  EXPECT_EQ(a.ElementCount(), 0);
  EXPECT_THROW(a[0], EVariantBadIndexError);
  EXPECT_TRUE(VarArrayOf(std::vector<Variant>{}).Elements().empty());
}

// Refused are no bounds, three dimensions, a high bound more than one below the low one, and a
// size of 2^31 x 2^31 elements.
TEST(Variant, InvalidArrayShapesAreRefused) {
  EXPECT_THROW(VarArrayCreate({}), EVariantError);
  EXPECT_THROW(VarArrayCreate({0, 1, 0, 1, 0, 1}), EVariantError);
  EXPECT_THROW(VarArrayCreate({5, 3}), EVariantError);
  EXPECT_THROW(VarArrayCreate({0, 2147483647, 0, 2147483647}), EVariantError);
}

TEST(Variant, NonArraysRefuseArrayAccess) {
  Variant scalar = 5;
  EXPECT_EQ(scalar.DimCount(), 0);
  EXPECT_THROW(scalar[0], EVariantError);
  EXPECT_THROW(scalar.LowBound(), EVariantError);
  EXPECT_THROW(scalar.Elements(), EVariantError);
}

// The second index runs fastest. Each element holds i * 10 + j, so the flat order shows directly
// where every pair of indexes ended up.
TEST(Variant, TwoDimensionalElementsAreRowMajor) {
  Variant grid = VarArrayCreate({0, 1, 0, 2});
  for (int i = 0; i <= 1; ++i)
    for (int j = 0; j <= 2; ++j) grid.At(i, j) = i * 10 + j;
  std::vector<int> order;
  for (const Variant& v : grid.Elements()) order.push_back(v.AsInteger());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 10, 11, 12}));
}

TEST(Variant, NestedArrayCopiesAreIndependentAtEveryLevel) {
  Variant grid = VarArrayCreate({0, 1, 0, 1});
  grid.At(0, 0) = VarArrayOf({"inner"});
  Variant copy = grid;
  copy.At(0, 0)[0] = "changed";
  copy.At(1, 1) = 9;
  EXPECT_EQ(grid.At(0, 0)[0].AsString(), "inner");
  EXPECT_TRUE(grid.At(1, 1).IsEmpty());
  EXPECT_EQ(copy.At(0, 0)[0].AsString(), "changed");
  // This is a copy of the inner array, so writing to it leaves the grid alone.
  Variant row = grid.At(0, 0);
  row[0] = "row copy";
  EXPECT_EQ(grid.At(0, 0)[0].AsString(), "inner");
}

// StringRef does no conversion: an integer that AsString would turn into text is an error here.
TEST(Variant, StringRefReadsOnlyStrings) {
  Variant text = "abc";
  EXPECT_EQ(text.StringRef(), "abc");
  EXPECT_THROW(Variant(1).StringRef(), EVariantTypeCastError);
}

}  // namespace
