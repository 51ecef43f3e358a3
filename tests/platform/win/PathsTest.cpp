/*
 * Checks the translation of Windows paths to native ones and the file helpers built on it. A drive
 * letter resolves through a folder set in code, a variable for that drive, a common drives folder,
 * or finally the user's data folder. PathsTest sets D: in code for its tests, while the tests of
 * the other sources change environment variables, mostly through ScopedEnvironment, which restores
 * them. The file tests write through Windows paths and in places look at the native path to
 * confirm where the data landed.
 */
#include "platform/win/Paths.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "WorkFolder.h"

using namespace win;

namespace {

class PathsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder is kept in a member because the expected native paths are built from it.
    drive_ = wintest::WorkFolder("drive-d");
    SetDriveFolder('D', drive_);
  }
  void TearDown() override { SetDriveFolder('D', ""); }
  std::string drive_;
};

struct MappingCase {
  const char* windows;
  const char* nativeBelowDrive;  // expected native path after the drive folder
};

// Takes its drive setup from PathsTest and adds only the parameter.
class PathMappingTest : public PathsTest, public testing::WithParamInterface<MappingCase> {};

TEST_P(PathMappingTest, MapsDriveLettersBelowTheDriveFolder) {
  EXPECT_EQ(ToNativePath(GetParam().windows), drive_ + GetParam().nativeBelowDrive);
}

// The cases cover lower-case letters, doubled and mixed separators, and dot parts. A ".." at the
// root of the drive goes no higher, so the last case stays below the drive folder.
INSTANTIATE_TEST_SUITE_P(Paths, PathMappingTest,
                         testing::Values(MappingCase{"D:\\App\\Log\\x.log", "/App/Log/x.log"},
                                         MappingCase{"d:\\App\\", "/App/"},
                                         MappingCase{"D:\\App\\\\Log", "/App/Log"},
                                         MappingCase{"D:", "/"}, MappingCase{"D:\\", "/"},
                                         MappingCase{"D:/mixed\\seps", "/mixed/seps"},
                                         MappingCase{"D:\\App\\.\\Bin\\..\\Lib", "/App/Lib"},
                                         MappingCase{"D:\\..\\..\\etc\\passwd", "/etc/passwd"}));

// Without a drive letter nothing is put in front: absolute paths stay absolute, relative ones stay
// relative, and only the backslashes turn.
TEST_F(PathsTest, NativeAndRelativePathsKeepTheirPlace) {
  EXPECT_EQ(ToNativePath("/var/tmp/x"), "/var/tmp/x");
  EXPECT_EQ(ToNativePath("/var/tmp\\Log\\x"), "/var/tmp/Log/x");
  EXPECT_EQ(ToNativePath("Log\\x.log"), "Log/x.log");
}

TEST_F(PathsTest, DriveFolderComesFromTheEnvironmentWhenNotSet) {
  // A variable for one drive names the folder itself, so no letter is added to the path.
  setenv("ORM_DRIVE_E", "/srv/e-drive", 1);
  EXPECT_EQ(ToNativePath("E:\\Pkg"), "/srv/e-drive/Pkg");
  // Has to go before the next check, because the variable for one drive wins over ORM_DRIVES.
  unsetenv("ORM_DRIVE_E");
  setenv("ORM_DRIVES", "/srv/drives", 1);
  // The common folder gets a subfolder per drive, named by the lower-case letter; network shares
  // go below "unc" with server and share as folders.
  EXPECT_EQ(ToNativePath("e:\\Pkg"), "/srv/drives/e/Pkg");
  EXPECT_EQ(ToNativePath("\\\\server\\share\\x"), "/srv/drives/unc/server/share/x");
  unsetenv("ORM_DRIVES");
}

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
 public:
  // A null value removes the variable for the duration of the test.
  void Set(const char* name, const char* value) {
    // Only the first call for a name saves the old value. A test that sets HOME twice would
    // otherwise restore its own first value instead of the original one.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // The check asks whether a value was saved, not whether it has text, so a variable that was set
  // but empty comes back empty rather than unset.
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  // An entry without a value means the variable was not set before.
  std::map<std::string, std::optional<std::string>> saved_;
};

// One row gives the XDG setting, the Windows path and the full native path expected for it.
struct UnmappedDriveCase {
  const char* xdgDataHome;  // null: not set
  const char* windows;
  const char* native;
};

class UnmappedDriveTest : public testing::TestWithParam<UnmappedDriveCase> {};

TEST_P(UnmappedDriveTest, MapsBelowTheUsersDataFolderNeverTheTemporaryFolder) {
  ScopedEnvironment environment;
  environment.Set("HOME", "/home/planner");
  // Set to a folder of its own so that a mapping into the temporary folder would show up as a
  // different path.
  environment.Set("TMPDIR", "/var/tmp");
  // Both drive settings are removed, because either would be used before the data folder.
  environment.Set("ORM_DRIVES", nullptr);
  environment.Set("ORM_DRIVE_E", nullptr);
  environment.Set("XDG_DATA_HOME", GetParam().xdgDataHome);
  EXPECT_EQ(ToNativePath(GetParam().windows), GetParam().native);
}

// An XDG folder that is null, empty or relative leads to .local/share below HOME; an absolute one
// replaces that part. The application folder and "drives" follow in both situations.
INSTANTIATE_TEST_SUITE_P(
    Paths, UnmappedDriveTest,
    testing::Values(UnmappedDriveCase{nullptr, "E:\\Pkg\\a.txt",
                                      "/home/planner/.local/share/ormandx06/drives/e/Pkg/a.txt"},
                    UnmappedDriveCase{"", "e:\\Pkg",
                                      "/home/planner/.local/share/ormandx06/drives/e/Pkg"},
                    UnmappedDriveCase{"/srv/xdg", "E:\\Pkg", "/srv/xdg/ormandx06/drives/e/Pkg"},
                    // A relative XDG folder is not valid and is ignored.
                    UnmappedDriveCase{"relative/xdg", "E:\\Pkg",
                                      "/home/planner/.local/share/ormandx06/drives/e/Pkg"},
                    UnmappedDriveCase{"/srv/xdg", "\\\\server\\share\\x",
                                      "/srv/xdg/ormandx06/drives/unc/server/share/x"}));

// With three sources set at once, E: takes its own variable. F: has none set here and falls to the
// common folder, so the data folder is not reached.
TEST(Paths, SettingsComeBeforeTheDataFolder) {
  ScopedEnvironment environment;
  environment.Set("XDG_DATA_HOME", "/srv/xdg");
  environment.Set("ORM_DRIVES", "/srv/drives");
  environment.Set("ORM_DRIVE_E", "/srv/e-drive");
  EXPECT_EQ(ToNativePath("E:\\Pkg"), "/srv/e-drive/Pkg");
  EXPECT_EQ(ToNativePath("F:\\Pkg"), "/srv/drives/f/Pkg");
}

TEST(Paths, UserFoldersFollowTheXdgVariablesElseTheHomeFolder) {
  ScopedEnvironment environment;
  environment.Set("HOME", "/home/planner");
  environment.Set("XDG_DATA_HOME", nullptr);
  environment.Set("XDG_STATE_HOME", nullptr);
  environment.Set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(UserDataFolder(), "/home/planner/.local/share/ormandx06");
  EXPECT_EQ(UserStateFolder(), "/home/planner/.local/state/ormandx06");
  EXPECT_EQ(UserConfigFolder(), "/home/planner/.config/ormandx06");
  environment.Set("XDG_DATA_HOME", "/x/data");
  environment.Set("XDG_STATE_HOME", "/x/state");
  environment.Set("XDG_CONFIG_HOME", "/x/config");
  EXPECT_EQ(UserDataFolder(), "/x/data/ormandx06");
  EXPECT_EQ(UserStateFolder(), "/x/state/ormandx06");
  EXPECT_EQ(UserConfigFolder(), "/x/config/ormandx06");
  environment.Set("XDG_STATE_HOME", "state");  // relative: ignored
  EXPECT_EQ(UserStateFolder(), "/home/planner/.local/state/ormandx06");
  // Without HOME the home folder comes from the password database.
  environment.Set("HOME", nullptr);
  // Still holds /x/data from above; it must go, or the home folder would not be consulted.
  environment.Set("XDG_DATA_HOME", nullptr);
  const passwd* entry = ::getpwuid(::geteuid());
  // Stops the test here, since the next line reads through the pointer.
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(UserDataFolder(), std::string(entry->pw_dir) + "/.local/share/ormandx06");
}

TEST(Paths, FilesOnAnUnmappedDriveAreWrittenBelowTheDataFolder) {
  ScopedEnvironment environment;
  const std::string data = wintest::WorkFolder("xdg-data");
  environment.Set("XDG_DATA_HOME", data.c_str());
  environment.Set("ORM_DRIVES", nullptr);
  environment.Set("ORM_DRIVE_G", nullptr);
  ASSERT_TRUE(ForceDirectories("G:\\Exports"));
  ASSERT_TRUE(WriteWholeFile("G:\\Exports\\plan.xls", "rows"));
  std::string bytes;
  // Reads by the native path, which proves where the file went; reading through G: again would
  // pass with any consistent mapping.
  ASSERT_TRUE(ReadWholeFile(data + "/ormandx06/drives/g/Exports/plan.xls", bytes));
  EXPECT_EQ(bytes, "rows");
}

TEST_F(PathsTest, ForceDirectoriesCreatesParentsAndFilesAppend) {
  // Relies on the work folder starting without an App folder.
  EXPECT_FALSE(DirectoryExists("D:\\App\\Log"));
  ASSERT_TRUE(ForceDirectories("D:\\App\\Log\\Daily"));
  EXPECT_TRUE(DirectoryExists("D:\\App\\Log\\Daily"));
  EXPECT_TRUE(ForceDirectories("D:\\App\\Log"));  // already there
  EXPECT_FALSE(FileExists("D:\\App\\Log"));       // a folder is not a file

  EXPECT_FALSE(FileExists("D:\\App\\Log\\a.log"));
  // The first append creates the file and the second adds to it, with the line ends kept as
  // written.
  ASSERT_TRUE(AppendToFile("D:\\App\\Log\\a.log", "one\r\n"));
  ASSERT_TRUE(AppendToFile("D:\\App\\Log\\a.log", "two\r\n"));
  EXPECT_TRUE(FileExists("D:\\App\\Log\\a.log"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile("D:\\App\\Log\\a.log", bytes));
  EXPECT_EQ(bytes, "one\r\ntwo\r\n");
  EXPECT_TRUE(std::filesystem::exists(drive_ + "/App/Log/a.log"));
}

TEST_F(PathsTest, FailuresAreReportedNotRaised) {
  ASSERT_TRUE(WriteWholeFile("D:\\plain", "x"));
  EXPECT_FALSE(ForceDirectories("D:\\plain\\sub"));  // a file stands in the way
  EXPECT_FALSE(AppendToFile("D:\\plain\\sub\\a.log", "x"));
  // Appending and writing create a missing file but not a missing folder.
  EXPECT_FALSE(AppendToFile("D:\\NoFolder\\a.log", "x"));
  EXPECT_FALSE(ForceDirectories(""));
  // Both failed reads below must leave the caller's text as it was.
  std::string bytes = "kept";
  EXPECT_FALSE(ReadWholeFile("D:\\missing.txt", bytes));
  EXPECT_FALSE(ReadWholeFile("D:\\", bytes));  // a folder
  EXPECT_EQ(bytes, "kept");
  EXPECT_FALSE(WriteWholeFile("D:\\NoFolder\\b.txt", "x"));
}

TEST_F(PathsTest, WriteWholeFileReplacesTheFile) {
  // The first text is longer than the second, so a write that did not shorten the file would leave
  // its tail behind.
  ASSERT_TRUE(WriteWholeFile("D:\\doc.txt", "first version, longer"));
  ASSERT_TRUE(WriteWholeFile("D:\\doc.txt", "second"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile("D:\\doc.txt", bytes));
  EXPECT_EQ(bytes, "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drive_),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left behind
}

struct SplitCase {
  const char* path;
  const char* folder;
  const char* name;
};

class PathSplitTest : public testing::TestWithParam<SplitCase> {};

// The separator stays with the folder, so folder and name joined give the path again.
TEST_P(PathSplitTest, SplitsAtTheLastSeparator) {
  EXPECT_EQ(ExtractFilePath(GetParam().path), GetParam().folder);
  EXPECT_EQ(ExtractFileName(GetParam().path), GetParam().name);
}

// A colon also ends the folder part, as in "C:" and "x.txt". A path ending in a separator has an
// empty name, and a bare name has an empty folder.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathSplitTest,
    testing::Values(SplitCase{"D:\\App\\HarrowC.ini", "D:\\App\\", "HarrowC.ini"},
                    SplitCase{"/opt/app/lib.so", "/opt/app/", "lib.so"},
                    SplitCase{"D:\\App\\", "D:\\App\\", ""}, SplitCase{"C:x.txt", "C:", "x.txt"},
                    SplitCase{"name", "", "name"}));

TEST(Paths, IncludeTrailingBackslashAddsOnlyWhenMissing) {
  EXPECT_EQ(IncludeTrailingBackslash("D:\\App"), "D:\\App\\");
  EXPECT_EQ(IncludeTrailingBackslash("D:\\App\\"), "D:\\App\\");
  // Empty input has no trailing backslash, so it becomes a single one, which is a root and not an
  // empty path.
  EXPECT_EQ(IncludeTrailingBackslash(""), "\\");
}

}  // namespace
