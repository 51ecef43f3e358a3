#include "platform/core/VariantStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/Dispatch.h"
#include "platform/core/Exceptions.h"

using namespace core;

namespace {

Variant TwoByThree() {
  Variant grid = VarArrayCreate({1, 2, -1, 1});
  grid.At(1, -1) = "a";
  grid.At(1, 1) = 3.25;
  grid.At(2, 0) = VarArrayOf({1, "nested"});
  return grid;
}

struct RoundTripCase {
  const char* name;
  Variant value;
};

class VariantStreamRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(VariantStreamRoundTrip, DecodesToTheSameTypeAndValue) {
  const Variant& value = GetParam().value;
  Variant decoded = DecodeVariant(EncodeVariant(value));
  EXPECT_EQ(decoded.Type(), value.Type());
  EXPECT_TRUE(decoded == value);
  EXPECT_EQ(EncodeVariant(decoded), EncodeVariant(value));
}

INSTANTIATE_TEST_SUITE_P(
    Types, VariantStreamRoundTrip,
    testing::Values(RoundTripCase{"Empty", Variant()}, RoundTripCase{"Null", Variant::Null()},
                    RoundTripCase{"Smallint", Variant(int16_t(-32768))},
                    RoundTripCase{"Integer", Variant(int32_t(2147483647))},
                    RoundTripCase{"Int64", Variant(std::numeric_limits<int64_t>::min())},
                    RoundTripCase{"Double", Variant(-1.0 / 3)},
                    RoundTripCase{"Currency", Variant(Currency{-123456789})},
                    RoundTripCase{"True", Variant(true)}, RoundTripCase{"False", Variant(false)},
                    RoundTripCase{"EmptyString", Variant("")},
                    RoundTripCase{"LongString", Variant(std::string(300, 'x') + "采购")},
                    RoundTripCase{"BinaryString", Variant(std::string("a\0b\xFF", 4))},
                    RoundTripCase{"Date", Variant(TDateTime(45356.5))},
                    RoundTripCase{"EmptyArray", VarArrayCreate({0, -1})},
                    RoundTripCase{"ArrayWithBounds", VarArrayCreate({5, 7})},
                    RoundTripCase{"NegativeBounds", VarArrayCreate({-2147483647 - 1, -2147483647})},
                    RoundTripCase{"TwoDimensions", TwoByThree()},
                    RoundTripCase{"Rows", VarArrayOf({VarArrayOf({"A001", 1, 2.5, Variant::Null()}),
                                                      VarArrayOf({"A002", 2, Variant(), true})})}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(VariantStream, KeepsBoundsAndElementPlacesOfTwoDimensionalArrays) {
  Variant decoded = DecodeVariant(EncodeVariant(TwoByThree()));
  ASSERT_EQ(decoded.DimCount(), 2);
  EXPECT_EQ(decoded.LowBound(2), -1);
  EXPECT_EQ(decoded.HighBound(1), 2);
  EXPECT_EQ(decoded.At(1, -1).AsString(), "a");
  EXPECT_EQ(decoded.At(2, 0)[1].AsString(), "nested");
  EXPECT_TRUE(decoded.At(2, 1).IsEmpty());
}

TEST(VariantStream, NaNTravelsBitForBit) {
  Variant decoded = DecodeVariant(EncodeVariant(std::nan("")));
  EXPECT_TRUE(std::isnan(decoded.AsDouble()));
}

TEST(VariantStream, AppendsSeveralValuesToOneBuffer) {
  std::string buffer = "head";
  AppendVariant(buffer, 1);
  AppendVariant(buffer, "two");
  EXPECT_EQ(buffer.substr(0, 4), "head");
  EXPECT_EQ(buffer.substr(4), EncodeVariant(1) + EncodeVariant("two"));
}

class FakeObject : public DispatchObject {};

TEST(VariantStream, ObjectsCannotBeEncoded) {
  Variant object(std::static_pointer_cast<Dispatch>(std::make_shared<FakeObject>()));
  EXPECT_THROW(EncodeVariant(object), EVariantError);
  EXPECT_THROW(EncodeVariant(VarArrayOf({1, object})), EVariantError);
  std::string buffer = "kept";
  EXPECT_THROW(AppendVariant(buffer, VarArrayOf({"x", object})), EVariantError);
  EXPECT_EQ(buffer, "kept");
}

TEST(VariantStream, NestingIsBoundedOnBothSides) {
  Variant deep = 1;
  for (int i = 0; i < kMaxVariantNesting; ++i) deep = VarArrayOf({deep});
  EXPECT_NO_THROW(DecodeVariant(EncodeVariant(deep)));
  EXPECT_THROW(EncodeVariant(VarArrayOf({deep})), EVariantError);
  std::string tooDeep;
  for (int i = 0; i <= kMaxVariantNesting; ++i) tooDeep += std::string("\x0B\x01\0\0\0\0\x01", 7);
  tooDeep += '\0';
  EXPECT_THROW(DecodeVariant(tooDeep), EVariantError);
}

struct HostileCase {
  const char* name;
  std::string bytes;
};

class VariantStreamHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(VariantStreamHostile, FailsCleanlyWithAVariantError) {
  try {
    DecodeVariant(GetParam().bytes);
    FAIL() << "decoded";
  } catch (const EVariantError& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid variant encoding"), std::string::npos);
  }
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, VariantStreamHostile,
    testing::Values(
        HostileCase{"Nothing", ""}, HostileCase{"UnknownTag", Bytes({0x7F})},
        HostileCase{"TruncatedInteger", Bytes({0x03, 1, 2})},
        HostileCase{"TruncatedDouble", Bytes({0x05, 0, 0, 0, 0, 0, 0, 0})},
        HostileCase{"StringLongerThanData", Bytes({0x09, 0x05, 'a', 'b'})},
        HostileCase{"ForgedHugeStringLength",
                    Bytes({0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
        HostileCase{"EndlessVarint", Bytes({0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0x01})},
        HostileCase{"OverlongLength", Bytes({0x09, 0x81, 0x00, 'a'})},
        HostileCase{"ThreeDimensions", Bytes({0x0B, 0x03, 0, 0, 0, 0, 0x01})},
        HostileCase{"ZeroDimensions", Bytes({0x0B, 0x00})},
        HostileCase{"ForgedElementCount",
                    Bytes({0x0B, 0x01, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F, 0})},
        HostileCase{"ForgedTwoDimensionalCount", Bytes({0x0B, 0x02, 0, 0, 0, 0, 0x02, 0, 0, 0,
                                                        0, 0xFF, 0xFF, 0xFF, 0x07, 0, 0})},
        HostileCase{"BoundsBeyondInteger", Bytes({0x0B, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0x02, 0, 0})},
        HostileCase{"EmptyArrayBelowMinimum", Bytes({0x0B, 0x01, 0, 0, 0, 0x80, 0x00})},
        HostileCase{"MissingElements", Bytes({0x0B, 0x01, 0, 0, 0, 0, 0x03, 0x00})},
        HostileCase{"TrailingBytes", Bytes({0x00, 0x00})}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

}  // namespace
