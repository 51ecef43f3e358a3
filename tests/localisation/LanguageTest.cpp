/*
 * Checks the table-driven conversion between Simplified and Traditional text, from reading the
 * Language file to the converted UTF-8. The tables and the message sink are shared by the whole
 * process, so the base fixture resets both around each test and points the registry at a test
 * folder. Most tests write a small file there and let the first conversion load it; calling the
 * load function reads the file again. The derived fixture runs a generator tool once and copies
 * its full file into each test, for checks on real words and complete tables.
 */
#include "localisation/Language.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/text/CodePage.h"
#include "tests/common/Installation.h"

namespace {

// A Language file with the given Big5 and GB entries, every other cell without counterpart.
std::string LanguageFile(size_t big5Size, const std::vector<std::pair<size_t, std::string>>& big5,
                         size_t gbSize, const std::vector<std::pair<size_t, std::string>>& gb) {
  // An entry's place in its section decides its ordinal, so every cell up to size must be written
  // out; "0000" marks a cell without counterpart. Ordinals passed in must be below size, as the
  // assignment into values is not range-checked.
  auto section = [](const char* kind, size_t size, const auto& entries) {
    std::vector<std::string> values(size, "0000");
    for (const auto& [ordinal, value] : entries) values[ordinal] = value;
    std::string out = std::string("[") + kind + "]\r\n";
    for (size_t i = 0; i < size; ++i)
      out += std::string(kind) + std::to_string(i) + "=$" + values[i] + "\r\n";
    return out;
  };
  // BIG5 has to come first: the loader rejects a BIG5 entry that follows GB entries.
  return section("BIG5", big5Size, big5) + section("GB", gbSize, gb);
}

std::string Text(const core::Variant& v) { return v.AsString(); }

class LanguageTables : public Installation {
 protected:
  // Tables left by an earlier test would keep the new file from being read, hence the release. The
  // sink captures this and must not outlive the fixture, which is why TearDown clears it.
  void SetUp() override {
    Installation::SetUp();
    WriteRegistry({{"ClientPath", "D:\\App"}});
    ReleaseLanguageTables();
    SetLanguageMessageSink([this](const std::string& message) { messages_.push_back(message); });
  }
  void TearDown() override {
    SetLanguageMessageSink(nullptr);
    ReleaseLanguageTables();
    Installation::TearDown();
  }
  void WriteLanguage(const std::string& content) { WriteFile("D:\\App\\Language", content); }

  // What the sink received since SetUp, in order; stays empty as long as the file is found.
  std::vector<std::string> messages_;
};

// The ordinal of Big5 A4 40 ("一") is 164 * 157 + 64 - 25341 = 471; GB B0 A1 ("啊") has
// 176 * 94 + 161 - 15295 = 1410.
constexpr size_t kBig5One = 471;
constexpr size_t kGBAh = 1410;

TEST_F(LanguageTables, OrdinalsOfTheTables) {
  EXPECT_EQ(Big5CodeOfOrdinal(0), 0xA140);
  // A Big5 row has 157 cells: trail bytes 40 to 7E are cells 0 to 62, and A1 to FE follow from
  // cell 63, so the code jumps from A17E to A1A1.
  EXPECT_EQ(Big5CodeOfOrdinal(62), 0xA17E);
  EXPECT_EQ(Big5CodeOfOrdinal(63), 0xA1A1);
  EXPECT_EQ(Big5CodeOfOrdinal(static_cast<int>(kBig5One)), 0xA440);
  EXPECT_EQ(Big5CodeOfOrdinal(kBig5Ordinals - 1), 0xFEFE);
  // An ordinal outside the table gives 0, which is no valid code.
  EXPECT_EQ(Big5CodeOfOrdinal(kBig5Ordinals), 0);
  EXPECT_EQ(GBCodeOfOrdinal(0), 0xA1A1);
  EXPECT_EQ(GBCodeOfOrdinal(static_cast<int>(kGBAh)), 0xB0A1);
  EXPECT_EQ(GBCodeOfOrdinal(kGBOrdinals - 1), 0xFEFE);
  EXPECT_EQ(GBCodeOfOrdinal(-1), 0);
}

// A failed load leaves the tables empty, so the next conversion tries again: two conversions, two
// messages. The text comes back as it was.
TEST_F(LanguageTables, MissingFileShowsMessageAtEveryTryAndCopiesText) {
  EXPECT_EQ(Text(Big5ToGBByTable("漢字 abc")), "漢字 abc");
  EXPECT_EQ(Text(GBToBig5ByTable("汉字")), "汉字");
  EXPECT_EQ(messages_,
            (std::vector<std::string>{"找不到 Language 档 !!", "找不到 Language 档 !!"}));
  EXPECT_EQ(Big5TableSize(), 0u);
}

TEST_F(LanguageTables, MissingFileWithoutSinkShowsNothing) {
  SetLanguageMessageSink(nullptr);
  EXPECT_EQ(Text(Big5ToGBByTable("漢")), "漢");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(LanguageTables, PairAtOrdinalIsReplacedByItsEntry) {
  // Each table is just long enough for its one filled cell to be the last. The entries pair
  // unrelated characters, so the result can only come from the file: the Big5 table holds GB codes
  // and the GB table Big5 codes.
  WriteLanguage(LanguageFile(kBig5One + 1, {{kBig5One, "B0A1"}}, kGBAh + 1, {{kGBAh, "A440"}}));
  EXPECT_EQ(Text(Big5ToGBByTable("一")), "啊");
  EXPECT_EQ(Text(GBToBig5ByTable("啊")), "一");
  EXPECT_EQ(Big5TableSize(), kBig5One + 1);
  EXPECT_EQ(GBTableSize(), kGBAh + 1);
  EXPECT_EQ(Big5Table()[kBig5One], 0xB0A1);
  EXPECT_EQ(GBTable()[kGBAh], 0xA440);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(LanguageTables, PairBeyondTheTableIsCopied) {
  // With 471 cells the last ordinal is 470, so "一" at 471 is the first one past the end; the same
  // holds for "啊" at 1410.
  WriteLanguage(LanguageFile(kBig5One, {}, kGBAh, {}));
  EXPECT_EQ(Text(Big5ToGBByTable("一")), "一");
  EXPECT_EQ(Text(GBToBig5ByTable("啊")), "啊");
}

TEST_F(LanguageTables, TextsOutsideTheTablesPassUnchanged) {
  WriteLanguage(LanguageFile(kBig5One + 1, {{kBig5One, "B0A1"}}, kGBAh + 1, {{kGBAh, "A440"}}));
  struct Case {
    std::string name, text, big5ToGB, gbToBig5;
  };
  // In the mixed text only the character with a filled cell in the table of that direction
  // changes. Broken bytes are copied one for one, and the valid character after them is still
  // converted.
  const std::vector<Case> cases = {
      {"ASCII", "Plan TA001 = 5;", "Plan TA001 = 5;", "Plan TA001 = 5;"},
      {"mixed", "a一b啊c", "a啊b啊c", "a一b一c"},
      {"no Big5 or GBK code", "😀ä€", "😀ä€", "😀ä€"},
      {"broken UTF-8", std::string("x\xC3(\xFF一"), std::string("x\xC3(\xFF啊"),
       std::string("x\xC3(\xFF一")},
      {"entry without counterpart", "，", "，", "，"},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(Big5ToGBByTable(c.text)), c.big5ToGB);
    EXPECT_EQ(Text(GBToBig5ByTable(c.text)), c.gbToBig5);
  }
}

TEST_F(LanguageTables, HeadersBlankLinesAndLineEndsAreIgnored) {
  // GB_1 and GB_2 land in cells 0 and 1: the order counts, not the number in the name. The code
  // may follow "=$" or "=x", and blanks around an entry do no harm.
  WriteLanguage("\n  \r\n[BIG5]\nBIG5_A=$0000\r\n   \n[GB]\r\n\r\nGB_1=xB0A1\n  GB_2=$A440  \n");
  LoadLanguageTables();
  EXPECT_EQ(Big5Table(), std::vector<uint16_t>{0});
  EXPECT_EQ(GBTable(), (std::vector<uint16_t>{0xB0A1, 0xA440}));
}

TEST_F(LanguageTables, MalformedEntryRaisesAndKeepsTheTablesInUse) {
  // The bad line comes after valid entries, so the load fails when it has already read cells for
  // both tables.
  const std::string good = LanguageFile(kBig5One + 1, {{kBig5One, "B0A1"}}, 2, {});
  struct Case {
    std::string name, file;
  };
  const std::vector<Case> cases = {
      {"lower-case digits", good + "GB9=$b0a1\r\n"},
      {"not hexadecimal", good + "GB9=$G0A1\r\n"},
      {"no equals sign", good + "GB9 $B0A1\r\n"},
      {"code too short", good + "GB9=$B0A\r\n"},
      {"a line that is no entry", good + "; comment\r\n"},
      {"BIG5 after GB", good + "BIG5X=$B0A1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseLanguageTables();
    WriteLanguage(c.file);
    EXPECT_THROW(LoadLanguageTables(), core::EConvertError);
    EXPECT_EQ(Big5TableSize(), 0u);  // nothing half-filled
    // Unlike a missing file, a malformed one makes the conversion itself raise, since empty tables
    // trigger a load.
    EXPECT_THROW(Big5ToGBByTable("一"), core::EConvertError);

    WriteLanguage(good);
    LoadLanguageTables();
    WriteLanguage(c.file);
    EXPECT_THROW(LoadLanguageTables(), core::EConvertError);
    EXPECT_EQ(Big5TableSize(), kBig5One + 1);  // the tables loaded before stay in use
    EXPECT_EQ(Text(Big5ToGBByTable("一")), "啊");
  }
}

TEST_F(LanguageTables, TablesAreLoadedOnce) {
  WriteLanguage(LanguageFile(kBig5One + 1, {{kBig5One, "B0A1"}}, 1, {}));
  EXPECT_EQ(Text(Big5ToGBByTable("一")), "啊");
  WriteLanguage(LanguageFile(kBig5One + 1, {{kBig5One, "B0A2"}}, 1, {}));
  EXPECT_EQ(Text(Big5ToGBByTable("一")), "啊");
  LoadLanguageTables();  // an explicit load reads the file again
  EXPECT_EQ(Text(Big5ToGBByTable("一")), "阿");
}

// The generated file of the installation, made once by the tool into the work folder and
// copied into each test's client folder.
class GeneratedLanguage : public LanguageTables {
 protected:
  // Runs the tool once for the suite. The outcome is only stored here; SetUp asserts it, so that
  // each test reports the failure.
  static void SetUpTestSuite() {
    const char* work = std::getenv("ORM_TEST_WORK");
    generated_ =
        std::filesystem::path(work ? work : std::filesystem::temp_directory_path().string()) /
        "generated" / "Language";
    std::filesystem::create_directories(generated_.parent_path());
    const std::string command =
        std::string("'") + MAKE_LANGUAGE + "' '" + generated_.string() + "' >/dev/null";
    generatedOk_ = std::system(command.c_str()) == 0;
  }

  void SetUp() override {
    // The base goes first, because it releases the tables and sets the client path that the load
    // below depends on.
    LanguageTables::SetUp();
    ASSERT_TRUE(generatedOk_) << "make_language failed";
    const std::filesystem::path target = DriveFolder('D') / "App" / "Language";
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(generated_, target);
    LoadLanguageTables();
  }

  static inline std::filesystem::path generated_;
  static inline bool generatedOk_ = false;
};

TEST_F(GeneratedLanguage, CoversEveryCellOfBothTables) {
  EXPECT_EQ(Big5TableSize(), static_cast<size_t>(kBig5Ordinals));
  EXPECT_EQ(GBTableSize(), static_cast<size_t>(kGBOrdinals));
  EXPECT_EQ(Big5Table()[kBig5One], 0xD2BB);  // Big5 "一" is GB "一"
  EXPECT_EQ(GBTable()[kGBAh], 0xB0DA);       // GB "啊" is Big5 "啊"
  EXPECT_TRUE(messages_.empty());
}

TEST_F(GeneratedLanguage, ConvertsKnownWordsBothWays) {
  struct Case {
    std::string gb, big5;
  };
  // Each GB cell holds one Big5 code, so conversion ignores context: "发" becomes "發" whatever word
  // it stands in. These words survive the way back as well.
  const std::vector<Case> cases = {
      {"汉字", "漢字"},
      {"物料需求计划", "物料需求計劃"},
      {"采购单价", "採購單價"},
      {"供应商简称", "供應商簡稱"},
      {"仓库", "倉庫"},
      {"资料库", "資料庫"},
      {"发展", "發展"},
      {"找不到 Language 档 !!", "找不到 Language 檔 !!"},
      {"（一）、，。", "（一）、，。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gb);
    EXPECT_EQ(Text(GBToBig5ByTable(c.gb)), c.big5);
    EXPECT_EQ(Text(Big5ToGBByTable(c.big5)), c.gb);
  }
}

TEST_F(GeneratedLanguage, EveryTraditionalResultEncodesInBig5) {
  std::string simplified;
  for (int ordinal = 0; ordinal < kGBOrdinals; ++ordinal) {
    // Cells without counterpart are copied unchanged by the conversion and need not exist in Big5,
    // so they are left out.
    if (GBTable()[static_cast<size_t>(ordinal)] == 0) continue;
    const uint16_t code = GBCodeOfOrdinal(ordinal);
    const char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    simplified += text::DecodeFrom(text::kCodePageGB, std::string_view(pair, 2));
  }
  // Guards against a nearly empty table, with which the check below would pass without testing
  // much; a Chinese character takes three bytes in UTF-8.
  ASSERT_GT(simplified.size(), 6000u * 3);
  EXPECT_NO_THROW(text::EncodeTo(text::kCodePageBig5, Text(GBToBig5ByTable(simplified))));
}

TEST_F(GeneratedLanguage, LongTextConvertsAsItsPiecesDo) {
  // ASCII runs of every length around a block, Chinese, two- and four-byte characters and
  // broken sequences (a surrogate, an overlong form, a lead without its trail bytes).
  std::vector<std::string> pieces;
  for (int n = 0; n < 20; ++n)
    pieces.push_back(std::string(static_cast<size_t>(n), static_cast<char>('a' + n)) +
                     "物料需求计划採購單價αé😀");
  pieces.push_back("\xED\xA0\x80x");
  pieces.push_back("\xE0\x80\x80y");
  pieces.push_back("\xC3(z\xFF");
  // Stays last so that the whole text ends in the middle of a character.
  pieces.push_back("仓库\xE9\x87");
  for (auto convert : {GBToBig5ByTable, Big5ToGBByTable}) {
    std::string whole, expected;
    for (const std::string& piece : pieces) {
      whole += piece;
      expected += Text(convert(piece));
    }
    EXPECT_EQ(Text(convert(whole)), expected);
  }
  // Piece 9 starts with nine times 'a' + 9, which is 'j'. Characters that are already Traditional
  // stay as they are.
  EXPECT_EQ(Text(GBToBig5ByTable(pieces[9])), "jjjjjjjjj物料需求計劃採購單價αé😀");
}

// The ordinal formula is only valid for trail bytes from A1: B1 80 gives 177 * 94 + 128 - 15295 =
// 1471, and B0 DE gives 176 * 94 + 222 - 15295 = 1471 too.
TEST_F(GeneratedLanguage, GbkCharacterOutsideGb2312IsNotMistakenForAnother) {
  // GBK B1 80 would read as the GB2312 cell B0 DE ("稗") if its pair were taken as a GB ordinal.
  EXPECT_EQ(Text(GBToBig5ByTable("眬稗")), "眬稗");
  EXPECT_EQ(Text(GBToBig5ByTable("们")), "們");
}

}  // namespace
