/*
 * Exercises the registry reader against a text export that each test writes into a scratch folder.
 * The fixture names the store's path before the body runs; the body writes the content, opens a
 * key below HKEY_LOCAL_MACHINE, and checks either the strings read or the text of
 * LastRegistryError. The path set by SetRegistryFile and the variable ORM_REGISTRY belong to the
 * whole process, so tests that change them must put them back. A parameterised suite reuses the
 * fixture to run one body over a table of broken exports.
 */
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include "WorkFolder.h"
#include "platform/win/Paths.h"

using namespace win;

namespace {

// Gives each test an empty folder and a store path in it; the file itself does not exist until
// Store writes it.
class RegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    // WorkFolder deletes the folder before creating it, so no store.reg from an earlier test can
    // satisfy an open.
    folder_ = wintest::WorkFolder("registry");
    SetRegistryFile(folder_ + "/store.reg");
  }
  void TearDown() override { SetRegistryFile(""); }

  // Returns void because ASSERT_TRUE can leave only a void function; a failed write ends this
  // helper and marks the test as failed.
  void Store(const std::string& content) {
    ASSERT_TRUE(WriteWholeFile(folder_ + "/store.reg", content));
  }

  std::string folder_;
};

TEST_F(RegistryTest, ReadsStringValuesOfAKeyWithoutRegardToCase) {
  Store(
      "REGEDIT4\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow]\r\n"
      "\"ClientPath\"=\"D:\\\\App\"\r\n"
      "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
      "\"Empty\"=\"\"\r\n"
      "\"Count\"=dword:00000001\r\n"
      "@=\"default\"\r\n");
  // The path differs in case from the section header, and below "clientpath" differs from
  // "ClientPath"; both must still match.
  std::optional<RegistryKey> key = RegistryKey::OpenLocalMachine("software\\KELT\\harrow");
  ASSERT_TRUE(key) << LastRegistryError();
  EXPECT_EQ(LastRegistryError(), "");
  // Two levels of escaping are undone: the C++ literal puts D:\\App into the file, and the reader
  // turns that into D:\App.
  EXPECT_EQ(key->ReadString("clientpath"), "D:\\App");
  EXPECT_EQ(key->ReadString("Quote"), "say \"hi\"");
  EXPECT_EQ(key->ReadString("Empty"), "");  // present but empty
  EXPECT_EQ(key->ReadString("Missing"), std::nullopt);
  EXPECT_EQ(key->ReadString("Count"), std::nullopt);  // not a string value
  // An empty name selects the key's default value, which the export writes as @.
  EXPECT_EQ(key->ReadString(""), "default");
}

TEST_F(RegistryTest, ReadsVersion5ExportsInUtf16WithContinuedHexValues) {
  // FF FE is the little-endian byte order mark.
  std::string utf16 = "\xFF\xFE";
  // Build UTF-16LE by hand: the text is ASCII except for two BMP characters.
  std::u16string wide =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow]\r\n"
      u"\"Binary\"=hex:01,02,\\\r\n  03,04\r\n"
      u"\"ServerPath\"=\"E:\\\\服务\"\r\n";
  // The low byte goes first: 服 is U+670D and becomes 0D 67.
  for (char16_t c : wide) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  Store(utf16);
  std::optional<RegistryKey> key = RegistryKey::OpenLocalMachine("Software\\Kelt\\Harrow");
  ASSERT_TRUE(key) << LastRegistryError();
  EXPECT_EQ(key->ReadString("ServerPath"), "E:\\服务");
  // The hex value runs over two lines joined by a backslash. The reader must accept the
  // continuation line, or the open above would fail, and must still not offer binary data as a
  // string.
  EXPECT_EQ(key->ReadString("Binary"), std::nullopt);
}

// B2 C9 is the GBK code of 采. This store also ends its lines with a bare line feed, where the
// first test uses CR LF.
TEST_F(RegistryTest, AnsiStoreIsReadAsGbk) {
  Store(
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow]\n\"ClientPath\"=\"D:"
      "\\\\\xB2\xC9\"\n");
  std::optional<RegistryKey> key = RegistryKey::OpenLocalMachine("Software\\Kelt\\Harrow");
  ASSERT_TRUE(key) << LastRegistryError();
  EXPECT_EQ(key->ReadString("ClientPath"), "D:\\采");
}

TEST_F(RegistryTest, MissingKeyIsNotOpenedAndSaysWhy) {
  // The wanted path is present, but under HKEY_CURRENT_USER, so a lookup that ignored the root
  // would wrongly find it.
  Store(
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"A\"=\"1\"\n"
      "[HKEY_CURRENT_USER\\Software\\Kelt\\Harrow]\n\"A\"=\"1\"\n");
  EXPECT_FALSE(RegistryKey::OpenLocalMachine("Software\\Kelt\\Harrow"));
  EXPECT_NE(LastRegistryError().find("does not exist"), std::string::npos) << LastRegistryError();
}

// Entries take effect from top to bottom. The second section for the same key adds to the first: A
// keeps "1" while "B"=- removes B. A minus sign before the root name removes the whole key.
TEST_F(RegistryTest, RemovedKeysAndValuesAreGone) {
  Store(
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow]\n\"A\"=\"1\"\n\"B\"=\"2\"\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow]\n\"B\"=-\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow\\Sub]\n\"C\"=\"3\"\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow\\Sub]\n");
  std::optional<RegistryKey> key = RegistryKey::OpenLocalMachine("Software\\Kelt\\Harrow");
  ASSERT_TRUE(key) << LastRegistryError();
  EXPECT_EQ(key->ReadString("A"), "1");
  EXPECT_EQ(key->ReadString("B"), std::nullopt);
  EXPECT_FALSE(RegistryKey::OpenLocalMachine("Software\\Kelt\\Harrow\\Sub"));
}

TEST_F(RegistryTest, MissingOrUnconfiguredStoreIsNotOpened) {
  EXPECT_FALSE(RegistryKey::OpenLocalMachine("Software\\Kelt\\Harrow"));  // no file written
  EXPECT_NE(LastRegistryError().find("cannot be read"), std::string::npos) << LastRegistryError();
  SetRegistryFile("");
  // Clears a store that the caller's environment might name, so that neither source is left.
  unsetenv("ORM_REGISTRY");
  EXPECT_FALSE(RegistryKey::OpenLocalMachine("Software\\Kelt\\Harrow"));
  EXPECT_NE(LastRegistryError().find("ORM_REGISTRY"), std::string::npos) << LastRegistryError();
}

TEST_F(RegistryTest, EnvironmentNamesTheStore) {
  Store("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow]\n\"A\"=\"env\"\n");
  // Drops the path set by SetUp, so that the store can be found through the variable alone.
  SetRegistryFile("");
  setenv("ORM_REGISTRY", (folder_ + "/store.reg").c_str(), 1);
  std::optional<RegistryKey> key = RegistryKey::OpenLocalMachine("Software\\Kelt\\Harrow");
  // Done before the assertion, which may leave the test early and would otherwise pass the
  // variable on to later tests.
  unsetenv("ORM_REGISTRY");
  ASSERT_TRUE(key) << LastRegistryError();
  EXPECT_EQ(key->ReadString("A"), "env");
}

// One broken export and the words its error must contain.
struct MalformedCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // A std::string rather than a char pointer, because one case contains a zero byte.
  std::string content;
  const char* reason;  // part of the error text
};

class MalformedStoreTest : public RegistryTest,
                           public testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedStoreTest, IsTreatedAsAKeyThatCannotBeOpened) {
  Store(GetParam().content);
  EXPECT_FALSE(RegistryKey::OpenLocalMachine("Software\\Kelt\\Harrow"));
  // The error carries two parts: this general phrase, shared by the whole table, and the reason
  // that tells the cases apart.
  EXPECT_NE(LastRegistryError().find("not a valid registry export"), std::string::npos)
      << LastRegistryError();
  EXPECT_NE(LastRegistryError().find(GetParam().reason), std::string::npos) << LastRegistryError();
}

const std::string kKey = "[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow]\n";

// The length 13 in BinaryNoise is 9 bytes of header line plus 4 of noise; without it the string
// would end before the zero byte. BadEscape holds a single backslash before "App" in the file.
INSTANTIATE_TEST_SUITE_P(
    Stores, MalformedStoreTest,
    testing::Values(
        MalformedCase{"Empty", "", "does not begin"},
        MalformedCase{"NoHeader", kKey + "\"A\"=\"1\"\n", "does not begin"},
        MalformedCase{"IniInstead", "[Section]\nA=1\n", "does not begin"},
        MalformedCase{"ValueOutsideKey", "REGEDIT4\n\"A\"=\"1\"\n", "line 2: a value outside"},
        MalformedCase{"UnclosedKey", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\n", "line 2"},
        MalformedCase{"KeyOutsideRoots", "REGEDIT4\n[Software\\Kelt]\n", "HKEY_"},
        MalformedCase{"UnclosedQuote", "REGEDIT4\n" + kKey + "\"A\"=\"1\n", "line 3: a quoted"},
        MalformedCase{"BadEscape", "REGEDIT4\n" + kKey + "\"A\"=\"C:\\App\"\n", "escape"},
        MalformedCase{"MissingEquals", "REGEDIT4\n" + kKey + "\"A\" \"1\"\n", "\"=\""},
        MalformedCase{"TextAfterValue", "REGEDIT4\n" + kKey + "\"A\"=\"1\" x\n", "after"},
        MalformedCase{"Garbage", "REGEDIT4\n" + kKey + "just text\n", "neither"},
        MalformedCase{"BinaryNoise", std::string("REGEDIT4\n\x01\x02\xFF\0", 13), "line 2"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

}  // namespace
