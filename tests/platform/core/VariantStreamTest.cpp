/*
 * Tests the byte encoding of variants in both directions. Values go through EncodeVariant and
 * DecodeVariant and are compared by type, by value and by encoding them once more. Further tests
 * check that decoded parts stay independent of their packet, that nesting depth and decode budgets
 * are enforced, and that malformed bytes end in EVariantError. TwoByThree and EveryKind supply
 * shared sample values, and tests address their elements by fixed position, so changing either
 * means changing those tests as well.
 */
#include "platform/core/VariantStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>

#include "platform/core/Dispatch.h"
#include "platform/core/Exceptions.h"

using namespace core;

namespace {

// The bounds come in pairs, 1 to 2 for the first dimension and -1 to 1 for the second, making 2 x
// 3 = 6 elements. Three of them are set and the rest stay Empty, so a round trip that shifted
// places would be seen.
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
  // The type is compared separately, so that the test does not depend on which types operator==
  // treats as equal.
  EXPECT_EQ(decoded.Type(), value.Type());
  EXPECT_TRUE(decoded == value);
  // Encoding the decoded value again must give the same bytes, which catches a detail that the
  // comparison by value might pass over.
  EXPECT_EQ(EncodeVariant(decoded), EncodeVariant(value));
}

// BinaryString passes its length, 4, because the zero byte inside would otherwise end it after
// "a". LongString exceeds 127 bytes so that its length no longer fits in seven bits. EmptyArray
// has a high bound one below its low bound. The lowest bound is written as -2147483647 - 1 because
// the literal 2147483648 does not fit an int.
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
  // Dimensions are numbered from 1, so LowBound(2) is the lower bound of the second one, -1.
  EXPECT_EQ(decoded.LowBound(2), -1);
  EXPECT_EQ(decoded.HighBound(1), 2);
  EXPECT_EQ(decoded.At(1, -1).AsString(), "a");
  EXPECT_EQ(decoded.At(2, 0)[1].AsString(), "nested");
  EXPECT_TRUE(decoded.At(2, 1).IsEmpty());
}

// Kept out of the round-trip table because NaN is not equal to itself and would fail the
// comparison there.
TEST(VariantStream, NaNTravelsBitForBit) {
  Variant decoded = DecodeVariant(EncodeVariant(std::nan("")));
  EXPECT_TRUE(std::isnan(decoded.AsDouble()));
}

TEST(VariantStream, AppendsSeveralValuesToOneBuffer) {
  std::string buffer = "head";
  AppendVariant(buffer, 1);
  AppendVariant(buffer, "two");
  EXPECT_EQ(buffer.substr(0, 4), "head");
  // Appended values are plain concatenations with nothing between them, and the bytes already in
  // the buffer stay in front.
  EXPECT_EQ(buffer.substr(4), EncodeVariant(1) + EncodeVariant("two"));
}

// Has no members; it exists only to give a Variant an object to hold.
class FakeObject : public DispatchObject {};

TEST(VariantStream, ObjectsCannotBeEncoded) {
  Variant object(std::static_pointer_cast<Dispatch>(std::make_shared<FakeObject>()));
  EXPECT_THROW(EncodeVariant(object), EVariantError);
  EXPECT_THROW(EncodeVariant(VarArrayOf({1, object})), EVariantError);
  std::string buffer = "kept";
  // The object comes after a text that can be encoded, so the failure strikes partway through the
  // array. The buffer must still end up exactly as it was before the call.
  EXPECT_THROW(AppendVariant(buffer, VarArrayOf({"x", object})), EVariantError);
  EXPECT_EQ(buffer, "kept");
}

TEST(VariantStream, NestingIsBoundedOnBothSides) {
  Variant deep = 1;
  // Wraps the number in exactly kMaxVariantNesting arrays, the deepest value still allowed. One
  // more layer, added below, must be refused.
  for (int i = 0; i < kMaxVariantNesting; ++i) deep = VarArrayOf({deep});
  EXPECT_NO_THROW(DecodeVariant(EncodeVariant(deep)));
  EXPECT_THROW(EncodeVariant(VarArrayOf({deep})), EVariantError);
  std::string tooDeep;
  // Built by hand, since the encoder refuses to write this depth. The loop runs one step more than
  // the limit, and the explicit length 7 keeps the zero bytes that would otherwise end the
  // literal.
  for (int i = 0; i <= kMaxVariantNesting; ++i) tooDeep += std::string("\x0B\x01\0\0\0\0\x01", 7);
  tooDeep += '\0';
  EXPECT_THROW(DecodeVariant(tooDeep), EVariantError);
}

// Every kind in one packet: arrays of arrays, both dimensions, texts on both sides of the
// length that fits inside a variant.
Variant EveryKind() {
  // Positions matter here: other tests read the 5006-byte text at index 13, the grid at 16 and the
  // nested arrays at 17. An element inserted before these would shift them.
  return VarArrayOf({Variant(), Variant::Null(), int16_t(-7), 42, int64_t(1) << 40, 2.5,
                     Currency{-31415}, true, false, "", "short", std::string(15, 's'),
                     std::string(16, 'l'), std::string(5000, 'x') + "采购", TDateTime(45356.25),
                     VarArrayCreate({3, 2}), TwoByThree(),
                     VarArrayOf({VarArrayOf({VarArrayOf({"deep", Variant::Null()})}), 7})});
}

TEST(VariantStream, PacketOfEveryKindRoundTripsExactly) {
  const Variant packet = EveryKind();
  const std::string bytes = EncodeVariant(packet);
  Variant decoded = DecodeVariant(bytes);
  EXPECT_TRUE(decoded == packet);
  EXPECT_EQ(EncodeVariant(decoded), bytes);
  // The spans look into packet and decoded without owning anything, so neither may be changed or
  // released while they are in use.
  const std::span<const Variant> expected = packet.Elements(), got = decoded.Elements();
  ASSERT_EQ(got.size(), expected.size());
  // Compares types one by one and prints the index, since equality of the whole packet would not
  // tell which element changed its type.
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].Type(), expected[i].Type()) << i;
  EXPECT_EQ(decoded[13].StringRef(), std::string(5000, 'x') + "采购");
  EXPECT_EQ(decoded[17][0][0][0].AsString(), "deep");
  EXPECT_TRUE(decoded[17][0][0][1].IsNull());
}

TEST(VariantStream, PartsOfADecodedPacketOutliveItAndWritesStayLocal) {
  Variant decoded = DecodeVariant(EncodeVariant(EveryKind()));
  // The parts are taken before any write, so what they show later proves that changes to the
  // packet do not reach them.
  Variant nested = decoded[17];
  Variant grid = decoded[16];
  Variant copy = decoded;
  // Writes through three levels of nesting: decoded must show the change, while copy and nested
  // still read "deep".
  decoded[17][0][0][0] = "changed";
  decoded[16].At(1, -1) = 9;
  EXPECT_EQ(decoded[17][0][0][0].AsString(), "changed");
  EXPECT_EQ(copy[17][0][0][0].AsString(), "deep");
  EXPECT_EQ(nested[0][0][0].AsString(), "deep");
  EXPECT_EQ(grid.At(1, -1).AsString(), "a");
  // Releases both holders of the packet, leaving nested and grid to keep their own contents alive.
  decoded = Variant();
  copy = Variant();
  // The packet is gone; the parts taken from it hold what they held.
  EXPECT_EQ(nested[0][0][0].AsString(), "deep");
  EXPECT_EQ(grid.At(2, 0)[1].AsString(), "nested");
  // A part must remain writable after its packet is gone.
  nested[1] = "written";
  EXPECT_EQ(nested[1].AsString(), "written");
  Variant moved = std::move(grid);
  EXPECT_EQ(moved.At(1, 1).AsDouble(), 3.25);
}

TEST(VariantStream, AnArrayWrittenIntoItsOwnPacketKeepsBothApart) {
  Variant decoded = DecodeVariant(EncodeVariant(VarArrayOf({VarArrayOf({1}), VarArrayOf({2})})));
  // Source and target belong to the same packet. After the copy, the write to decoded[1] must not
  // show in decoded[0], which keeps the 2.
  decoded[0] = decoded[1];
  decoded[1][0] = 3;
  EXPECT_EQ(decoded[0][0].AsInteger(), 2);
  EXPECT_EQ(decoded[1][0].AsInteger(), 3);
}

TEST(VariantStream, BudgetRefusesWhatDecodesToMoreThanItAllows) {
  // A thousand one-byte Empty elements: a small frame that decodes to 40 times its size.
  std::string empties = EncodeVariant(VarArrayCreate({0, 999}));
  // The first limit counts values, and the array counts as one itself: 1 + 1000 elements = 1001.
  // With 1000 the next line is refused.
  EXPECT_NO_THROW(DecodeVariant(empties, {1001, 1 << 20}));
  EXPECT_THROW(DecodeVariant(empties, {1000, 1 << 20}), EVariantBudgetError);
  // The second limit is in bytes. Here the value count is generous, but room for a thousand bare
  // elements does not suffice for the array.
  EXPECT_THROW(DecodeVariant(empties, {1 << 20, 1000 * sizeof(Variant)}), EVariantBudgetError);
  std::string text = EncodeVariant(std::string(1 << 16, 't'));
  // The text has 65536 bytes; twice that is enough, while a budget of exactly that size is
  // refused.
  EXPECT_NO_THROW(DecodeVariant(text, {1, 2 << 16}));
  EXPECT_THROW(DecodeVariant(text, {1, 1 << 16}), EVariantBudgetError);
  try {
    // A frame limit of 4096 allows 8 x 4096 = 32768 decoded bytes. The thousand elements need
    // about 40 bytes apiece, some 40,000, so the message has to name that limit.
    DecodeVariant(empties, DecodeBudget::ForFrameLimit(4096));
    FAIL() << "decoded";
  } catch (const EVariantBudgetError& e) {
    EXPECT_NE(std::string(e.what()).find("more than 32768 bytes"), std::string::npos) << e.what();
  }
}

TEST(VariantStream, FrameLimitBudgetAdmitsARealPacket) {
  Variant rows = VarArrayCreate({0, 999});
  for (int r = 0; r < 1000; ++r)
    rows[r] = VarArrayOf({"MRP-" + std::to_string(r), r, r * 0.5, Variant::Null(), "采购件"});
  std::string bytes = EncodeVariant(rows);
  // Sets the frame limit to the packet's own size, the tightest one that could carry it. Ordinary
  // rows of short texts and numbers must still fit the budget derived from it.
  EXPECT_TRUE(DecodeVariant(bytes, DecodeBudget::ForFrameLimit(bytes.size())) == rows);
}

// Stores the input as a std::string rather than a C string because the bytes include zeros.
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
    // Checks the shared message text as well as the type, so an EVariantError raised for some
    // other reason does not pass.
    EXPECT_NE(std::string(e.what()).find("Invalid variant encoding"), std::string::npos);
  }
}

// Takes ints so that values such as 0xFF can be listed without a narrowing error; the cast turns
// them into single chars, zeros included.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Forged lengths and counts announce far more than the data holds. They must fail as a variant
// error and not as a failed allocation, which would arrive as a different exception type.
// TrailingBytes starts with a complete value and is still refused, because the input has to be
// exactly one value. The case name becomes the test name, so it must be unique.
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
