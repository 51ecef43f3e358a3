/*
 * Checks the conversions between UTF-8 and the GB and Big5 code pages, together with GBK byte
 * counting, cutting to a byte limit, UTF-8 validation and the decoding of a file whose encoding is
 * not given. The length, cut and file cases are tables fed to parameterised tests. The length test
 * also encodes each text with a '?' replacement, which ties the counter to the size the encoder
 * produces. Without a replacement a failed conversion must raise core::EEncodingError; with one it
 * must carry on and keep the text around the bad spot.
 */
#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"

using namespace text;

namespace {

struct LengthCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::string utf8;
  size_t gbkBytes;
};

class GbkLengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(GbkLengthTest, CountsBytesAsGbkWritesThem) {
  const LengthCase& c = GetParam();
  EXPECT_EQ(GbkLength(c.utf8), c.gbkBytes);
  // The count must agree with what the encoder actually writes (with "?" for the rest).
  EXPECT_EQ(EncodeTo(kCodePageGB, c.utf8, '?').size(), c.gbkBytes);
}

// An ASCII character counts one and a Chinese one two, so "A采B购C" gives 3 + 2 * 2 = 7. A character
// GBK lacks counts one however long its UTF-8 form is, because the single '?' is what gets written
// for it.
INSTANTIATE_TEST_SUITE_P(
    Texts, GbkLengthTest,
    testing::Values(LengthCase{"Empty", "", 0}, LengthCase{"Ascii", "TB021 supplier", 14},
                    LengthCase{"LongAscii", std::string(1000, 'x') + "y", 1001},
                    LengthCase{"Chinese", "采购信息维护", 12}, LengthCase{"Mixed", "A采B购C", 7},
                    LengthCase{"TraditionalInGbk", "採購", 4},
                    LengthCase{"EuroIsOneByte", "\xE2\x82\xAC", 1},
                    LengthCase{"NotInGbkCountsOne", "\xE0\xB8\x81", 1},  // Thai ko kai
                    LengthCase{"OutsideBmpCountsOne", "\xF0\x9F\x98\x80", 1},
                    LengthCase{"AsciiAfterChinese", "中abcdefghij", 12}),
    [](const testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

TEST(GbkLength, InvalidUtf8CountsOneBytePerByte) {
  EXPECT_EQ(GbkLength("a\xFF\xFE"), 3u);
  EXPECT_EQ(GbkLength("\xE4\xB8"), 2u);  // a cut-off three-byte sequence
}

struct CutCase {
  std::string utf8;
  // A limit in GBK bytes, not UTF-8 bytes: "ab中" fits a limit of 4 although it takes 5 bytes in
  // UTF-8.
  size_t maxBytes;
  std::string expected;
};

class CutToGbkBytesTest : public testing::TestWithParam<CutCase> {};

TEST_P(CutToGbkBytesTest, KeepsTheLongestPrefixWithoutSplittingACharacter) {
  const CutCase& c = GetParam();
  std::string cut = CutToGbkBytes(c.utf8, c.maxBytes);
  EXPECT_EQ(cut, c.expected);
  EXPECT_LE(GbkLength(cut), c.maxBytes);
  // Valid text must stay valid after the cut; only input that was already broken is exempt.
  EXPECT_TRUE(IsValidUtf8(cut) || !IsValidUtf8(c.utf8));
}

// With limit 3, "ab中文" stops at "ab", since 中 would need bytes 3 and 4. In the last case 中 takes 2
// and the character outside GBK 1, which fills the limit of 3 and leaves no room for the x.
INSTANTIATE_TEST_SUITE_P(Texts, CutToGbkBytesTest,
                         testing::Values(CutCase{"abcdef", 4, "abcd"}, CutCase{"abc", 10, "abc"},
                                         CutCase{"ab中文", 3, "ab"}, CutCase{"ab中文", 4, "ab中"},
                                         CutCase{"ab中文", 5, "ab中"}, CutCase{"中文", 0, ""},
                                         CutCase{"中文", 1, ""},
                                         CutCase{"中\xF0\x9F\x98\x80x", 3, "中\xF0\x9F\x98\x80"}));

TEST(CodePage, RoundTripsGbAndBig5Texts) {
  std::string gb = EncodeTo(kCodePageGB, "采购 ABC");
  EXPECT_EQ(gb, "\xB2\xC9\xB9\xBA ABC");
  EXPECT_EQ(DecodeFrom(kCodePageGB, gb), "采购 ABC");
  std::string big5 = EncodeTo(kCodePageBig5, "採購");
  EXPECT_EQ(big5.size(), 4u);
  EXPECT_EQ(DecodeFrom(kCodePageBig5, big5), "採購");
}

TEST(CodePage, UnencodableCharacterRaisesNamingItUnlessReplaced) {
  try {
    EncodeTo(kCodePageBig5, "ab国c");  // simplified form, not in Big5
    // FAIL returns from the test, so a call that does not throw cannot pass unnoticed.
    FAIL() << "no error";
  } catch (const core::EEncodingError& e) {
    EXPECT_NE(std::string(e.what()).find("U+56FD"), std::string::npos) << e.what();
  }
  EXPECT_EQ(EncodeTo(kCodePageBig5, "ab国c", '?'), "ab?c");
  EXPECT_THROW(EncodeTo(kCodePageGB, "ok\xFF"), core::EEncodingError);
  // One bad byte becomes one '?', in step with the one byte that GbkLength counts for it.
  EXPECT_EQ(EncodeTo(kCodePageGB, "ok\xFFz", '?'), "ok?z");
}

TEST(CodePage, UndecodableBytesRaiseWithTheirOffset) {
  try {
    DecodeFrom(kCodePageGB, "ab\xFF\xFF");
    FAIL() << "no error";
  } catch (const core::EEncodingError& e) {
    // The offset counts bytes from zero: a is 0, b is 1, the first bad byte is 2.
    EXPECT_NE(std::string(e.what()).find("offset 2"), std::string::npos) << e.what();
  }
  EXPECT_THROW(DecodeFrom(kCodePageGB, "a\xB2"), core::EEncodingError);  // lead byte at the end
  EXPECT_THROW(DecodeFrom(kCodePageBig5, "\xA4"), core::EEncodingError);
}

// The text is plain ASCII, so the refusal can only come from the page number.
TEST(CodePage, OtherCodePagesAreRefused) {
  EXPECT_THROW(EncodeTo(1252, "abc"), core::EEncodingError);
  EXPECT_THROW(DecodeFrom(437, "abc"), core::EEncodingError);
}

TEST(CodePage, Utf8Validation) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("plain 中文 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong "/"
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
  // 0xB2 has the bit pattern of a continuation byte, which cannot start a character.
  EXPECT_FALSE(IsValidUtf8("\xB2\xC9"));          // GBK bytes
  EXPECT_FALSE(IsValidUtf8("abc\xE4\xB8"));       // cut off
}

}  // namespace

namespace {

struct FileCase {
  const char* name;
  // A std::string because the UTF-16 cases contain zero bytes, which would end a C string early.
  std::string bytes;
  std::string utf8;
};

class DecodeTextFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(DecodeTextFileTest, PicksTheEncodingAndNeverFails) {
  EXPECT_EQ(DecodeTextFile(GetParam().bytes), GetParam().utf8);
}

// The explicit length of 8 covers the two mark bytes and three two-byte units. The literals are
// split because a hex escape takes in any hex digit after it: "\xD8b" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Files, DecodeTextFileTest,
    testing::Values(FileCase{"Empty", "", ""}, FileCase{"Utf8", "a=采购\n", "a=采购\n"},
                    FileCase{"Utf8Bom", "\xEF\xBB\xBFx=1", "x=1"},
                    FileCase{"Gbk", "a=\xB2\xC9\xB9\xBA\n", "a=采购\n"},
                    FileCase{"Utf16Le",
                             std::string("\xFF\xFE"
                                         "a\0=\0\xC7\x91",
                                         8),
                             "a=采"},
                    FileCase{"Utf16LoneSurrogate",
                             std::string("\xFF\xFE"
                                         "a\0\x00\xD8"
                                         "b\0",
                                         8),
                             "a\xEF\xBF\xBD"
                             "b"},
                    FileCase{"NeitherUtf8NorGbk", "ok\xFF\xFF", "ok\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST(CodePage, DecodingWithAReplacementKeepsTheRest) {
  // The b after 0xFF must survive as a character of its own and not be swallowed as the second
  // half of a pair.
  EXPECT_EQ(DecodeFrom(kCodePageGB,
                       "a\xFF"
                       "b\xB2\xC9",
                       "?"),
            "a?b采");
  EXPECT_EQ(DecodeFrom(kCodePageBig5, "\xA4\xA4\xFF", "?"), "中?");
}

}  // namespace
