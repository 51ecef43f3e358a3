#include "platform/win/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "WorkFolder.h"

using namespace win;

namespace {

class PathsTest : public testing::Test {
 protected:
  void SetUp() override {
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

class PathMappingTest : public PathsTest, public testing::WithParamInterface<MappingCase> {};

TEST_P(PathMappingTest, MapsDriveLettersBelowTheDriveFolder) {
  EXPECT_EQ(ToNativePath(GetParam().windows), drive_ + GetParam().nativeBelowDrive);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathMappingTest,
                         testing::Values(MappingCase{"D:\\App\\Log\\x.log", "/App/Log/x.log"},
                                         MappingCase{"d:\\App\\", "/App/"},
                                         MappingCase{"D:\\App\\\\Log", "/App/Log"},
                                         MappingCase{"D:", "/"}, MappingCase{"D:\\", "/"},
                                         MappingCase{"D:/mixed\\seps", "/mixed/seps"},
                                         MappingCase{"D:\\App\\.\\Bin\\..\\Lib", "/App/Lib"},
                                         MappingCase{"D:\\..\\..\\etc\\passwd", "/etc/passwd"}));

TEST_F(PathsTest, NativeAndRelativePathsKeepTheirPlace) {
  EXPECT_EQ(ToNativePath("/var/tmp/x"), "/var/tmp/x");
  EXPECT_EQ(ToNativePath("/var/tmp\\Log\\x"), "/var/tmp/Log/x");
  EXPECT_EQ(ToNativePath("Log\\x.log"), "Log/x.log");
}

TEST_F(PathsTest, DriveFolderComesFromTheEnvironmentWhenNotSet) {
  setenv("ORM_DRIVE_E", "/srv/e-drive", 1);
  EXPECT_EQ(ToNativePath("E:\\Pkg"), "/srv/e-drive/Pkg");
  unsetenv("ORM_DRIVE_E");
  setenv("ORM_DRIVES", "/srv/drives", 1);
  EXPECT_EQ(ToNativePath("e:\\Pkg"), "/srv/drives/e/Pkg");
  EXPECT_EQ(ToNativePath("\\\\server\\share\\x"), "/srv/drives/unc/server/share/x");
  unsetenv("ORM_DRIVES");
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(ToNativePath("E:\\Pkg"), "/var/tmp/orm-drives/e/Pkg");
  unsetenv("TMPDIR");
}

TEST_F(PathsTest, ForceDirectoriesCreatesParentsAndFilesAppend) {
  EXPECT_FALSE(DirectoryExists("D:\\App\\Log"));
  ASSERT_TRUE(ForceDirectories("D:\\App\\Log\\Daily"));
  EXPECT_TRUE(DirectoryExists("D:\\App\\Log\\Daily"));
  EXPECT_TRUE(ForceDirectories("D:\\App\\Log"));  // already there
  EXPECT_FALSE(FileExists("D:\\App\\Log"));       // a folder is not a file

  EXPECT_FALSE(FileExists("D:\\App\\Log\\a.log"));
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
  EXPECT_FALSE(AppendToFile("D:\\NoFolder\\a.log", "x"));
  EXPECT_FALSE(ForceDirectories(""));
  std::string bytes = "kept";
  EXPECT_FALSE(ReadWholeFile("D:\\missing.txt", bytes));
  EXPECT_FALSE(ReadWholeFile("D:\\", bytes));  // a folder
  EXPECT_EQ(bytes, "kept");
  EXPECT_FALSE(WriteWholeFile("D:\\NoFolder\\b.txt", "x"));
}

TEST_F(PathsTest, WriteWholeFileReplacesTheFile) {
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

TEST_P(PathSplitTest, SplitsAtTheLastSeparator) {
  EXPECT_EQ(ExtractFilePath(GetParam().path), GetParam().folder);
  EXPECT_EQ(ExtractFileName(GetParam().path), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathSplitTest,
    testing::Values(SplitCase{"D:\\App\\HarrowC.ini", "D:\\App\\", "HarrowC.ini"},
                    SplitCase{"/opt/app/lib.so", "/opt/app/", "lib.so"},
                    SplitCase{"D:\\App\\", "D:\\App\\", ""}, SplitCase{"C:x.txt", "C:", "x.txt"},
                    SplitCase{"name", "", "name"}));

TEST(Paths, IncludeTrailingBackslashAddsOnlyWhenMissing) {
  EXPECT_EQ(IncludeTrailingBackslash("D:\\App"), "D:\\App\\");
  EXPECT_EQ(IncludeTrailingBackslash("D:\\App\\"), "D:\\App\\");
  EXPECT_EQ(IncludeTrailingBackslash(""), "\\");
}

}  // namespace
