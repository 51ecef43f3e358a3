#include "platform/core/Variant.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"

using namespace core;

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

TEST(Variant, TextThatIsNotANumberRaisesAConversionError) {
  EXPECT_EQ(Variant("42").AsInteger(), 42);
  EXPECT_DOUBLE_EQ(Variant(" 1.5 ").AsDouble(), 1.5);
  EXPECT_THROW(Variant("4x2").AsInteger(), EVariantTypeCastError);
  EXPECT_THROW(Variant("abc").AsDouble(), EVariantTypeCastError);
  EXPECT_THROW(Variant("").AsDouble(), EVariantTypeCastError);
}

TEST(Variant, TwoDimensionalArrayWithBoundsAndRangeError) {
  Variant a = VarArrayCreate({1, 2, 5, 7});
  EXPECT_EQ(a.DimCount(), 2);
  EXPECT_EQ(a.LowBound(2), 5);
  EXPECT_EQ(a.HighBound(2), 7);
  a.At(2, 7) = "x";
  EXPECT_EQ(a.At(2, 7).AsString(), "x");
  EXPECT_TRUE(a.At(1, 5).IsEmpty());
  EXPECT_THROW(a.At(0, 5), EVariantBadIndexError);
  EXPECT_THROW(a.At(1, 8), EVariantBadIndexError);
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
