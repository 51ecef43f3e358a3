/*
 * Checks how IniFile parses a file's bytes and answers lookups: names in any case, defaults,
 * section listings, encodings and malformed lines. The fixture maps drive D: to a work folder, and
 * Load writes the given bytes there and opens them through the Windows path. A test then compares
 * the answers with the text it wrote, so path mapping and file writing must work for these tests
 * to mean anything.
 */
#include "platform/win/IniFile.h"

#include <gtest/gtest.h>

#include "WorkFolder.h"
#include "platform/win/Paths.h"

using namespace win;

namespace {

class IniFileTest : public testing::Test {
 protected:
  void SetUp() override { SetDriveFolder('D', wintest::WorkFolder("ini")); }
  void TearDown() override { SetDriveFolder('D', ""); }

  // The bytes go to disk as given, so a test controls line ends and encoding. Repeated calls
  // overwrite the same file.
  IniFile Load(const std::string& bytes) {
    EXPECT_TRUE(WriteWholeFile("D:\\HarrowC.ini", bytes));
    return IniFile("D:\\HarrowC.ini");
  }
};

TEST_F(IniFileTest, ReadsValuesWithoutRegardToCaseAndFallsBackWhenMissing) {
  IniFile ini = Load(
      "; client profile\r\n"
      "[Server Information]\r\n"
      "ComputerName = 10.0.0.5;10.0.0.6; \r\n"
      "ServerPort=300\r\n"
      "Quoted=\"  padded  \"\r\n"
      "Empty=\r\n"
      "ComputerName=second wins not\r\n"
      "[CodePage]\r\n"
      "UICodePage=950\r\n");
  EXPECT_TRUE(ini.Exists());
  // The semicolons inside the value do not start a comment. Only the blanks around it are dropped,
  // and the first of the two ComputerName lines wins.
  EXPECT_EQ(ini.ReadString("server information", "COMPUTERNAME", "x"), "10.0.0.5;10.0.0.6;");
  EXPECT_EQ(ini.ReadInteger("Server Information", "ServerPort", 211), 300);
  EXPECT_EQ(ini.ReadString("Server Information", "Quoted", ""), "  padded  ");
  // A name that is present with nothing after the equals sign counts as found, so the default is
  // not used.
  EXPECT_EQ(ini.ReadString("Server Information", "Empty", "default"), "");
  EXPECT_EQ(ini.ReadString("Server Information", "Missing", "default"), "default");
  EXPECT_EQ(ini.ReadString("No Section", "UICodePage", "936"), "936");
  EXPECT_EQ(ini.ReadString("CodePage", "UICodePage", "936"), "950");
}

TEST_F(IniFileTest, IntegersAndBooleansFallBackForText) {
  IniFile ini = Load("[S]\nPort=abc\nHex=$1F\nOn=1\nOff=0\nYes=yes\n");
  EXPECT_EQ(ini.ReadInteger("S", "Port", 211), 211);
  // The dollar sign marks Pascal hexadecimal: $1F is 16 + 15 = 31.
  EXPECT_EQ(ini.ReadInteger("S", "Hex", 0), 31);
  EXPECT_TRUE(ini.ReadBool("S", "On", false));
  EXPECT_FALSE(ini.ReadBool("S", "Off", true));
  // The text "yes" is not a number, so the result follows the default; reading it with both
  // defaults shows that.
  EXPECT_TRUE(ini.ReadBool("S", "Yes", true));
  EXPECT_FALSE(ini.ReadBool("S", "Yes", false));
}

TEST_F(IniFileTest, SectionsListTheirNamesAndValuesInOrder) {
  IniFile ini = Load("[WorkDLLPath]\nMain=Bin\nOld=\\Lib\nNet=E:\\Pkg\n[Empty]\n");
  EXPECT_TRUE(ini.SectionExists("workdllpath"));
  // A header with no entries below it does not count as an existing section.
  EXPECT_FALSE(ini.SectionExists("Empty"));
  EXPECT_FALSE(ini.SectionExists("Absent"));
  EXPECT_EQ(ini.ReadSection("WorkDLLPath"), (std::vector<std::string>{"Main", "Old", "Net"}));
  auto values = ini.ReadSectionValues("WorkDLLPath");
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[1].first, "Old");
  EXPECT_EQ(values[1].second, "\\Lib");
  EXPECT_TRUE(ini.ReadSection("Absent").empty());
}

TEST_F(IniFileTest, GbkFileIsReadAsGbkAndUtf8AsUtf8) {
  IniFile gbk = Load("[Client Components]\nLangType=\xB2\xC9\xB9\xBA\n");  // "采购" in GBK
  EXPECT_EQ(gbk.ReadString("Client Components", "LangType", ""), "采购");
  // The leading three bytes are the UTF-8 byte order mark, which must not become part of the first
  // header.
  IniFile utf8 = Load("\xEF\xBB\xBF[Client Components]\nLangType=采购\n");
  EXPECT_EQ(utf8.ReadString("Client Components", "LangType", ""), "采购");
}

TEST_F(IniFileTest, MissingFileGivesDefaults) {
  IniFile ini("D:\\Nowhere\\HarrowC.ini");
  EXPECT_FALSE(ini.Exists());
  EXPECT_EQ(ini.ReadString("CodePage", "UICodePage", "936"), "936");
  EXPECT_EQ(ini.ReadInteger("Server Information", "ServerPort", 211), 211);
}

TEST_F(IniFileTest, NoiseLinesAreIgnored) {
  // The explicit length has to follow the text: 9 + 4 + 15 + 6 + 6 + 8 + 4 = 52 bytes.
  IniFile ini =
      Load(std::string("Orphan=1\n[S]\nno equals sign\n\x01\xFF\xFE=x\nKey=v\n[Broken\nK=2\n", 52));
  EXPECT_EQ(ini.ReadString("", "Orphan", "none"), "none");
  EXPECT_EQ(ini.ReadString("S", "Key", ""), "v");
  // A header without its closing bracket still opens a section.
  EXPECT_EQ(ini.ReadString("Broken", "K", ""), "2");
}

TEST_F(IniFileTest, LargeSectionKeepsTheFirstOfEqualNamesInAnyCase) {
  std::string bytes = "[Big]\n";
  for (int i = 0; i < 20000; ++i)
    bytes += "Name" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  // Adds 20 upper-case repeats, for 0, 1000 and so on up to 19000. They must neither replace the
  // first values nor lengthen the list, which stays at 20000.
  for (int i = 0; i < 20000; i += 1000) bytes += "NAME" + std::to_string(i) + "=later\n";
  IniFile ini = Load(bytes);
  EXPECT_EQ(ini.ReadSection("Big").size(), 20000u);
  for (int i : {0, 1, 999, 1000, 19999})
    EXPECT_EQ(ini.ReadString("BIG", "name" + std::to_string(i), ""), std::to_string(i));
  EXPECT_EQ(ini.ReadSection("Big").back(), "Name19999");
}

}  // namespace
