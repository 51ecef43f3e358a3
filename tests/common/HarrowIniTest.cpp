/*
 * Checks how the client and server settings objects are filled from the registry and an ini file,
 * and how paths are resolved and database passwords scrambled. The settings objects do their
 * reading during construction, so a test first prepares registry, file and system code page, then
 * creates the object and looks at its members. The registry supplies the folder, the folder
 * supplies the file, and a failure on the way leaves the later members at their initial values.
 * The password key is shared by the whole process and has to be put back after a change.
 */
#include "common/HarrowIni.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text/CodePage.h"
#include "platform/win/System.h"
#include "tests/common/Installation.h"

namespace {

// The addresses and ports of a server list, row by row.
std::vector<std::pair<std::string, int>> Servers(const core::Variant& list) {
  std::vector<std::pair<std::string, int>> rows;
  if (!list.IsArray()) return rows;
  // The first index picks the column, 0 for the address and 1 for the port, and the second index
  // picks the row.
  for (int i = list.LowBound(2); i <= list.HighBound(2); ++i)
    rows.emplace_back(list.At(0, i).AsString(), list.At(1, i).AsInteger());
  return rows;
}

class ClientProfile : public Installation {
 protected:
  void SetUp() override {
    Installation::SetUp();
    WriteRegistry({{"ClientPath", "D:\\App"}, {"ProfileType", "0"}});
  }
  void WriteProfile(const std::string& content) { WriteFile("D:\\App\\HarrowC.ini", content); }
};

TEST_F(ClientProfile, MissingRegistryKeyLeavesInitialValues) {
  // Without the registry key no folder is known, so reading ends early with an error code. The
  // system code page is filled in all the same, since it does not come from the registry.
  win::SetRegistryFile((root_ / "missing.reg").string());
  win::SetAnsiCodePage(950);
  const THarrowIniC ini;
  EXPECT_EQ(ini.ErrorCode, "E;000015");
  EXPECT_EQ(ini.ClientPath, "");
  EXPECT_EQ(ini.ProfilePath, "");
  EXPECT_EQ(ini.ProfileType, "0");
  EXPECT_EQ(ini.UserName, "Default");
  EXPECT_EQ(ini.UICodePage, "936");
  EXPECT_EQ(ini.DBCodePage, "936");
  EXPECT_EQ(ini.SystemCodePage, "950");
  EXPECT_EQ(ini.UIMode, 0);  // the modes are computed only once a file was read
  EXPECT_EQ(ini.DBMode, 0);
  EXPECT_FALSE(ini.SupportCallBack);
  EXPECT_EQ(ini.IniFileName, "");
  EXPECT_TRUE(ini.ServerList.IsEmpty());
  EXPECT_EQ(ini.LangType, "");
  EXPECT_TRUE(ini.WorkDLLPaths.empty());
  EXPECT_EQ(ini.Version, "");
}

TEST_F(ClientProfile, EmptyClientFolderEndsReadingWithoutError) {
  WriteRegistry({{"ClientPath", ""}, {"ProfileType", "1"}});
  const THarrowIniC ini;
  // An empty folder is not reported as an error, so callers can't rely on ErrorCode alone to know
  // that a file was read. ProfileType is already set because it is read before reading ends.
  EXPECT_EQ(ini.ErrorCode, "");
  EXPECT_EQ(ini.ProfileType, "1");
  EXPECT_EQ(ini.IniFileName, "");
  EXPECT_EQ(ini.LangType, "");
  EXPECT_TRUE(ini.ServerList.IsEmpty());
}

TEST_F(ClientProfile, MissingFileGivesEveryDefault) {
  const THarrowIniC ini;
  EXPECT_EQ(ini.ErrorCode, "");
  EXPECT_EQ(ini.ClientPath, "D:\\App\\");
  EXPECT_EQ(ini.ProfilePath, "D:\\App\\");
  // The name is filled in even though no such file exists, so it does not prove that the file is
  // there.
  EXPECT_EQ(ini.IniFileName, "D:\\App\\HarrowC.ini");
  EXPECT_EQ(ini.LangType, "ENG");
  EXPECT_EQ(ini.Version, "");
  EXPECT_EQ(Servers(ini.ServerList),
            (std::vector<std::pair<std::string, int>>{{"127.0.0.1", 211}}));
  EXPECT_EQ(ini.ServerList.LowBound(1), 0);
  EXPECT_EQ(ini.ServerList.HighBound(1), 1);
  EXPECT_EQ(ini.WorkDLLPaths, std::vector<std::string>{"D:\\App\\C_PKG\\"});
}

TEST_F(ClientProfile, ProfileFolderFollowsProfileTypeAndUserFile) {
  struct Case {
    std::string profileType;
    bool userFileExists;
    std::string profilePath, userName;
  };
  // "1" and "Y" turn user profiles on. The user's folder is then used only if it holds a
  // HarrowC.ini; otherwise the path falls back to the client folder while UserName stays "li".
  // With profiles off, the name from the environment is ignored.
  const std::vector<Case> cases = {
      {"1", true, "D:\\App\\Profile\\li\\", "li"}, {"1", false, "D:\\App\\", "li"},
      {"Y", true, "D:\\App\\Profile\\li\\", "li"}, {"0", true, "D:\\App\\", "Default"},
      {"", true, "D:\\App\\", "Default"},
  };
  setenv("ORM_USER_NAME", "li", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE("ProfileType '" + c.profileType + "', user file " +
                 (c.userFileExists ? "yes" : "no"));
    WriteRegistry({{"ClientPath", "D:\\App"}, {"ProfileType", c.profileType}});
    // Removes the user file of the row before, which would otherwise make the "no file" row find
    // one.
    std::filesystem::remove_all(DriveFolder('D') / "App");
    if (c.userFileExists)
      WriteFile("D:\\App\\Profile\\li\\HarrowC.ini", "[Client Components]\nLangType=CHT\n");
    const THarrowIniC ini;
    EXPECT_EQ(ini.ProfilePath, c.profilePath);
    EXPECT_EQ(ini.IniFileName, c.profilePath + "HarrowC.ini");
    EXPECT_EQ(ini.UserName, c.userName);
    // No row puts a file into the client folder itself, so CHT proves that the user's file was
    // read and ENG is the default.
    EXPECT_EQ(ini.LangType, c.profilePath == "D:\\App\\" ? "ENG" : "CHT");
  }
}

TEST_F(ClientProfile, MissingProfileTypeValueReadsAsEmpty) {
  WriteRegistry({{"ClientPath", "D:\\App"}});
  const THarrowIniC ini;
  EXPECT_EQ(ini.ProfileType, "");
  EXPECT_EQ(ini.ProfilePath, "D:\\App\\");
}

TEST_F(ClientProfile, ServerListSplitsAddressesWithOnePort) {
  using Rows = std::vector<std::pair<std::string, int>>;
  struct Case {
    std::string computers, port;
    Rows rows;
    std::string error;
  };
  // An empty address between two separators is kept as a row, and every row gets the same port. A
  // list with no address left gives E;000016 and not the default server, which applies when the
  // file is missing.
  const std::vector<Case> cases = {
      {"10.0.0.5;10.0.0.6;", "300", {{"10.0.0.5", 300}, {"10.0.0.6", 300}}, ""},
      {"a;;b", "300", {{"a", 300}, {"", 300}, {"b", 300}}, ""},
      {"  10.0.0.9  ", "abc", {{"10.0.0.9", 211}}, ""},  // not a number: the default port
      {"a;;", "1", {{"a", 1}, {"", 1}}, ""},             // only one trailing ";" goes
      {"   ;   ", "300", {}, "E;000016"},
      {"", "300", {}, "E;000016"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.computers + "'");
    // The code page and library sections show how far reading gets: after a bad server list the
    // modes are already computed, but Main=Bin is not picked up.
    WriteProfile("[Server Information]\r\nComputerName=" + c.computers + "\r\nServerPort=" +
                 c.port + "\r\n[CodePage]\r\nUICodePage=950\r\n[WorkDLLPath]\r\nMain=Bin\r\n");
    const THarrowIniC ini;
    EXPECT_EQ(ini.ErrorCode, c.error);
    EXPECT_EQ(Servers(ini.ServerList), c.rows);
    EXPECT_EQ(ini.UIMode, 2);  // the modes come before the server list
    EXPECT_EQ(ini.WorkDLLPaths.empty(), !c.error.empty());
  }
}

TEST_F(ClientProfile, WorkLibraryFoldersResolveAgainstClientFolder) {
  // "Bin" and "\Lib" both go below the client folder, while drive and share paths stay as they
  // are. Each folder gets a closing backslash, and the order of the file is kept.
  WriteProfile("[WorkDLLPath]\r\nMain=Bin\r\nOld=\\Lib\r\nNet=E:\\Pkg\r\nShare=\\\\srv\\pkg\r\n");
  EXPECT_EQ(THarrowIniC().WorkDLLPaths,
            (std::vector<std::string>{"D:\\App\\Bin\\", "D:\\App\\Lib\\", "E:\\Pkg\\",
                                      "\\\\srv\\pkg\\"}));
  WriteProfile("[WorkDLLPath]\r\n");
  EXPECT_EQ(THarrowIniC().WorkDLLPaths, std::vector<std::string>{"D:\\App\\C_PKG\\"});
}

TEST_F(ClientProfile, ModesFollowTheCodePages) {
  struct Case {
    std::string ui, db;
    int system, uiMode, dbMode;
  };
  // In these rows UIMode is 2 for a UI code page other than 936, whatever the system uses; for 936
  // it is 4 on a 950 system and 0 on a 936 one. DBMode compares UI with DB: 950 over 936 gives 2,
  // 936 over 950 gives 1, and the remaining pairs give 0.
  const std::vector<Case> cases = {
      {"950", "936", 936, 2, 2},  {"936", "950", 950, 4, 1}, {"936", "936", 936, 0, 0},
      {"950", "950", 936, 2, 0},  {"936", "936", 950, 4, 0}, {"950", "936", 950, 2, 2},
      {"1252", "936", 936, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ui + "/" + c.db + " on " + std::to_string(c.system));
    // Must come before the object is created, which reads the system code page during
    // construction.
    win::SetAnsiCodePage(c.system);
    WriteProfile("[CodePage]\r\nUICodePage=" + c.ui + "\r\nDBCodePage=" + c.db + "\r\n");
    const THarrowIniC ini;
    EXPECT_EQ(ini.UICodePage, c.ui);
    EXPECT_EQ(ini.DBCodePage, c.db);
    EXPECT_EQ(ini.SystemCodePage, std::to_string(c.system));
    EXPECT_EQ(ini.UIMode, c.uiMode);
    EXPECT_EQ(ini.DBMode, c.dbMode);
  }
}

TEST_F(ClientProfile, SupportCallBackAcceptsTheTrueWords) {
  struct Case {
    std::string text;
    bool expected;
  };
  // "on" and numbers other than 1 do not count as true.
  const std::vector<Case> cases = {{"yes", true},  {"on", false}, {"1", true},  {"Y", true},
                                   {"true", true}, {"0", false},  {"2", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteProfile("[Server Information]\r\nSupportCallBack=" + c.text + "\r\n");
    EXPECT_EQ(THarrowIniC().SupportCallBack, c.expected);
  }
}

TEST_F(ClientProfile, ProfileWrittenInGbkIsRead) {
  // Nothing in the file names its encoding, yet the Chinese text has to come back equal to the
  // literal below.
  WriteProfile(text::EncodeTo(text::kCodePageGB,
                              "[ProductVersion]\r\nVersion=企业版 9.1\r\n[Client Components]\r\n"
                              "LangType=CHS\r\n"));
  const THarrowIniC ini;
  EXPECT_EQ(ini.Version, "企业版 9.1");
  EXPECT_EQ(ini.LangType, "CHS");
}

TEST_F(ClientProfile, ChangedFileTakesEffectAtNextRead) {
  WriteProfile("[Client Components]\r\nLangType=CHS\r\n");
  EXPECT_EQ(THarrowIniC().LangType, "CHS");
  // The new content has the same length as the old and follows at once, so a cache that trusted
  // file size or a coarse file time would miss the change.
  WriteProfile("[Client Components]\r\nLangType=CHT\r\n");
  EXPECT_EQ(THarrowIniC().LangType, "CHT");
}

class ServerProfile : public Installation {
 protected:
  void SetUp() override {
    Installation::SetUp();
    WriteRegistry({{"ServerPath", "E:\\Srv\\"}});
    // Fixes the date in the name of the alert log that the password test reads back.
    FixClock(2024, 3, 5);
  }
  void WriteProfile(const std::string& content) { WriteFile("E:\\Srv\\HarrowS.ini", content); }
};

TEST_F(ServerProfile, MissingFileGivesDefaultDatabaseSettings) {
  const THarrowIniS ini;
  EXPECT_EQ(ini.ErrorCode, "");
  EXPECT_EQ(ini.ServerPath, "E:\\Srv\\");
  EXPECT_EQ(ini.IniFileName, "E:\\Srv\\HarrowS.ini");
  const core::Variant& db = ini.DBSettings;
  // The first index picks a group of settings and the second a field in it: 0 is the main
  // database, 1 the temporary one, 2 the server's own address, ports and collation, 3 the Ect
  // database. Group 2 mixes strings and integers.
  ASSERT_EQ(db.DimCount(), 2);
  EXPECT_EQ(db.HighBound(1), 3);
  EXPECT_EQ(db.HighBound(2), 4);
  const std::vector<std::pair<std::pair<int, int>, core::Variant>> expected = {
      {{0, 0}, "Pallas"},  {{0, 1}, "sa"},
      {{0, 2}, ""},        {{0, 3}, "MSSQL"},
      {{0, 4}, ""},        {{1, 0}, "PallasTemp"},
      {{1, 1}, "sa"},      {{1, 2}, ""},
      {{1, 3}, "PARADOX"}, {{1, 4}, ""},
      {{2, 0}, ""},        {{2, 1}, 211},
      {{2, 2}, 1024},      {{2, 3}, "Chinese_Taiwan_Stroke_BIN"},
      {{3, 0}, "EDIDATA"}, {{3, 1}, "sa"},
      {{3, 2}, ""},
  };
  for (const auto& [at, value] : expected) {
    SCOPED_TRACE(std::to_string(at.first) + "," + std::to_string(at.second));
    EXPECT_EQ(db.At(at.first, at.second), value);
  }
  // Cells without a setting stay unassigned, which differs from an empty string.
  EXPECT_TRUE(db.At(2, 4).IsEmpty());
  EXPECT_TRUE(db.At(3, 3).IsEmpty());
  EXPECT_TRUE(db.At(3, 4).IsEmpty());
  EXPECT_EQ(ini.DBKind, 0);
  EXPECT_EQ(ini.WorkDLLPaths, std::vector<std::string>{"E:\\Srv\\S_PKG\\"});
}

TEST_F(ServerProfile, ReadsSettingsAndDecodesPasswords) {
  // The main and temporary passwords are stored scrambled and arrive decoded, whereas EctPassword
  // is taken as written. A port that is no number falls back to its default, so ClientSocketPort=x
  // gives 1024.
  WriteProfile("[DBE Setting]\r\nMainAlias=Prod\r\nMainUserName=erp\r\nXXXXXX=" +
               EncodeSQLSa("s3cret!") + "\r\nMainDBType=oracle\r\nMainDBName=ERP\r\n" +
               "TempPassword=" + EncodeSQLSa("") + "\r\nEctPassword=as-is\r\n" +
               "[DBPasswordCtrl]\r\nComputerName=  host1  \r\nServerPort=400\r\n" +
               "ClientSocketPort=x\r\nSupportCallBack=TRUE\r\n" +
               "[CodePage]\r\nUICodePage=950\r\n[WorkDLLPath]\r\nA=\\Svr\r\n");
  const THarrowIniS ini;
  const core::Variant& db = ini.DBSettings;
  EXPECT_EQ(db.At(0, 0), core::Variant("Prod"));
  EXPECT_EQ(db.At(0, 1), core::Variant("erp"));
  EXPECT_EQ(db.At(0, 2), core::Variant("s3cret!"));
  EXPECT_EQ(db.At(0, 4), core::Variant("ERP"));
  EXPECT_EQ(db.At(1, 2), core::Variant(""));  // the empty-password marker decodes to nothing
  EXPECT_EQ(db.At(3, 2), core::Variant("as-is"));
  EXPECT_EQ(db.At(2, 0), core::Variant("host1"));
  EXPECT_EQ(db.At(2, 1), core::Variant(400));
  EXPECT_EQ(db.At(2, 2), core::Variant(1024));
  EXPECT_TRUE(ini.SupportCallBack);
  EXPECT_EQ(ini.DBKind, 1);
  EXPECT_EQ(ini.UIMode, 2);
  EXPECT_EQ(ini.DBMode, 2);
  EXPECT_EQ(ini.WorkDLLPaths, std::vector<std::string>{"E:\\Srv\\Svr\\"});
}

TEST_F(ServerProfile, DatabaseKindIgnoresCase) {
  // The whole name has to match apart from case and trailing blanks, so ORACLE8 falls back to 0,
  // the same kind as MSSQL.
  const std::vector<std::pair<std::string, int>> cases = {
      {"ORACLE", 1}, {"oracle", 1}, {"Db2", 2}, {"MSSQL", 0}, {"DB2 ", 2}, {"ORACLE8", 0}};
  for (const auto& [type, kind] : cases) {
    SCOPED_TRACE(type);
    WriteProfile("[DBE Setting]\r\nMainDBType=" + type + "\r\n");
    EXPECT_EQ(THarrowIniS().DBKind, kind);
  }
}

TEST_F(ServerProfile, UndecodablePasswordIsMarkedAndReportedWithoutItsText) {
  // "zz" is not hexadecimal. The failure shows as a marker text in the password cell, while
  // ErrorCode stays empty and the next password is still decoded, so a caller has to compare the
  // cell with the marker.
  WriteProfile("[DBE Setting]\r\nXXXXXX=4a4bzz4c\r\nTempPassword=" + EncodeSQLSa("temp") + "\r\n");
  const THarrowIniS ini;
  EXPECT_EQ(ini.DBSettings.At(0, 2), core::Variant("Kelt_Say_Password_Error"));
  EXPECT_EQ(ini.DBSettings.At(1, 2), core::Variant("temp"));  // reading goes on
  EXPECT_EQ(ini.ErrorCode, "");
  // The registry of this fixture has no client folder, so the report goes below the server folder.
  // Its header carries the place in scrambled form, and the stored password must not appear in it.
  const std::string report = ReadFile("E:\\Srv\\Log\\Alert_Marlock_20240305.log");
  EXPECT_NE(report.find(" on " + EncodeSQLSa("DecodeSQLSa") + " "), std::string::npos);
  EXPECT_NE(report.find("Programer Message: 解析 Sa 时发生错误!"), std::string::npos);
  EXPECT_EQ(report.find("4a4bzz4c"), std::string::npos);
  EXPECT_EQ(report.find("zz"), std::string::npos);
}

TEST_F(ServerProfile, MissingRegistryKeyGivesError) {
  win::SetRegistryFile((root_ / "missing.reg").string());
  const THarrowIniS ini;
  EXPECT_EQ(ini.ErrorCode, "E;000015");
  // The settings are not an array here, so check ErrorCode before indexing them.
  EXPECT_TRUE(ini.DBSettings.IsEmpty());
}

TEST(ResolvePath, KeepsDriveAndSharePathsAndPutsOthersBelowBase) {
  struct Case {
    std::string path, expected;
  };
  // A letter with a colon is enough to count as a drive, but a digit is not. "\\srv" has no share
  // after the server name, so it loses one leading backslash and goes below the base. No closing
  // backslash is added here, as "e:Pkg" shows.
  const std::vector<Case> cases = {
      {"Bin\\", "D:\\App\\Bin\\"},
      {"\\Lib\\", "D:\\App\\Lib\\"},
      {"E:\\Pkg\\", "E:\\Pkg\\"},
      {"e:Pkg", "e:Pkg"},
      {"\\\\srv\\share\\x", "\\\\srv\\share\\x"},
      {"\\\\srv", "D:\\App\\\\srv"},
      {"", "D:\\App\\"},
      {"1:\\x", "D:\\App\\1:\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ResolvePath(c.path, "D:\\App\\"), c.expected);
  }
}

class Passwords : public Installation {
 protected:
  void SetUp() override {
    Installation::SetUp();
    WriteRegistry({{"ClientPath", "D:\\App"}});  // reports of bad values go below it
  }
  void TearDown() override {
    // Puts the default key back, since a key left over from one test would change what later tests
    // encode and decode.
    SetSQLSaKey("");
    Installation::TearDown();
  }
};

TEST_F(Passwords, EveryByteAtEveryPositionRoundTrips) {
  std::string password;
  // Builds 3 * 256 = 768 bytes, zero bytes included. Each round is shifted by 7, so a byte value
  // meets a different place within its block of 256 each time.
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) password += static_cast<char>((b + round * 7) & 0xFF);
  const std::string stored = EncodeSQLSa(password);
  ASSERT_EQ(stored.size(), password.size() * 2);
  EXPECT_EQ(stored.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(DecodeSQLSa(stored), password);
}

TEST_F(Passwords, ScramblingDependsOnPosition) {
  // Two hex digits stand for one character, so the pieces compared below are the first and second
  // "a".
  const std::string stored = EncodeSQLSa("aaaa");
  EXPECT_NE(stored.substr(0, 2), stored.substr(2, 2));
  EXPECT_EQ(stored.find("61"), std::string::npos);  // "a" is not stored in clear
}

TEST_F(Passwords, DecodingEdgeCases) {
  const std::string stored = EncodeSQLSa("pw");
  std::string upper = stored;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string stored, expected;
  };
  // One bad digit spoils the whole result: stored + " 1" gives the error marker and not the "pw"
  // decoded so far. Upper-case hex digits are accepted although EncodeSQLSa writes lower-case
  // ones.
  const std::vector<Case> cases = {
      {"", ""},
      {EncodeSQLSa(""), ""},
      {stored + "7", "pw"},  // an odd last character is ignored
      {upper, "pw"},
      {"g0", "Kelt_Say_Password_Error"},
      {stored + " 1", "Kelt_Say_Password_Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(DecodeSQLSa(c.stored), c.expected);
  }
  // The marker text has 38 characters, so an empty password takes 76 hex digits in storage.
  EXPECT_EQ(EncodeSQLSa("").size(),
            std::string("Kelt_Say_NoPassWord_ThePassWordIsEmpty").size() * 2);
}

// The marker is the one text that does not come back: it is stored as the empty password is,
// and so it decodes to the empty password (an input the fuzzer once reached).
TEST_F(Passwords, TheEmptyPasswordMarkerIsStoredAsTheEmptyPassword) {
  const std::string marker = "Kelt_Say_NoPassWord_ThePassWordIsEmpty";
  EXPECT_EQ(EncodeSQLSa(marker), EncodeSQLSa(""));
  EXPECT_EQ(DecodeSQLSa(EncodeSQLSa(marker)), "");
  // The marker is matched whole and by case, so these near misses are ordinary passwords and
  // survive the round trip.
  for (const std::string& near :
       {marker + " ", marker.substr(1), std::string("kelt_say_nopassword_thepasswordisempty")})
    EXPECT_EQ(DecodeSQLSa(EncodeSQLSa(near)), near);
}

TEST_F(Passwords, KeyIsASetting) {
  const std::string withDefault = EncodeSQLSa("secret");
  SetSQLSaKey("another key");
  const std::string withOther = EncodeSQLSa("secret");
  EXPECT_NE(withOther, withDefault);
  // Has to run while the other key is still set, because decoding uses the current key and the
  // stored text does not say which one made it.
  EXPECT_EQ(DecodeSQLSa(withOther), "secret");
  SetSQLSaKey("");
  // The same key gives the same text again, so no random part enters the scrambling.
  EXPECT_EQ(EncodeSQLSa("secret"), withDefault);
}

}  // namespace
