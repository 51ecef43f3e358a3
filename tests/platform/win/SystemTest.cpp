#include "platform/win/System.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "WorkFolder.h"
#include "platform/win/Paths.h"

using namespace win;

namespace {

// The long name is 用户名 eleven times, 33 characters. The expected text stops after the 32nd, so the
// cut counts characters and not bytes and splits none of them.
TEST(System, UserNameComesFromTheSettingAndIsCutTo32Characters) {
  setenv("ORM_USER_NAME", "li", 1);
  EXPECT_EQ(GetUserName(), "li");
  setenv("ORM_USER_NAME", "用户名用户名用户名用户名用户名用户名用户名用户名用户名用户名用户名", 1);
  EXPECT_EQ(GetUserName(), "用户名用户名用户名用户名用户名用户名用户名用户名用户名用户名用户");
  unsetenv("ORM_USER_NAME");
  EXPECT_FALSE(GetUserName().empty());
  EXPECT_LE(GetUserName().size(), 32u);
}

// Callers append a file name directly, as with "Log" below, so the result must end in a separator;
// ToNativePath then turns the backslash into a slash.
TEST(System, TempPathEndsInABackslashAndMapsToTheFolder) {
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(GetTempPath(), "/var/tmp\\");
  EXPECT_EQ(ToNativePath(GetTempPath() + "Log"), "/var/tmp/Log");
  unsetenv("TMPDIR");
  EXPECT_EQ(GetTempPath(), "/tmp\\");
}

TEST(System, AnsiCodePageIsASettingWithDefault936) {
  unsetenv("ORM_ANSI_CODEPAGE");
  EXPECT_EQ(GetACP(), 936);
  setenv("ORM_ANSI_CODEPAGE", "950", 1);
  EXPECT_EQ(GetACP(), 950);
  setenv("ORM_ANSI_CODEPAGE", "junk", 1);
  EXPECT_EQ(GetACP(), 936);
  // The variable still holds "junk", which gives 936, so 950 can come only from this call.
  SetAnsiCodePage(950);
  EXPECT_EQ(GetACP(), 950);
  SetAnsiCodePage(0);
  unsetenv("ORM_ANSI_CODEPAGE");
}

TEST(System, ProgramAndModuleFileNames) {
  EXPECT_EQ(std::filesystem::path(ProgramFileName()).filename(), "win_tests");
  EXPECT_EQ(ModuleFileName(), ProgramFileName());  // no module library loaded
  std::string error;
  EXPECT_FALSE(LoadModuleLibrary("/nonexistent/Missing06C.so", error));
  EXPECT_FALSE(error.empty());
  void* probe = LoadModuleLibrary(WIN_MODULE_PROBE, error);
  ASSERT_TRUE(probe) << error;
  // GetModuleProc yields an untyped address; the cast must match the signature of the probe's
  // function.
  auto moduleName =
      reinterpret_cast<const char* (*)()>(GetModuleProc(probe, "ProbeModuleFileName"));
  ASSERT_TRUE(moduleName);
  // Copied into a std::string and compared while the library is still loaded, since the returned
  // pointer may refer to its memory.
  EXPECT_EQ(std::string(moduleName()), WIN_MODULE_PROBE);  // the library, not the program
  dlclose(probe);
  SetModuleFileName("/opt/app/libOrmandx06C.so");
  EXPECT_EQ(ModuleFileName(), "/opt/app/libOrmandx06C.so");
  SetModuleFileName("");
}

// Maps drive D to a scratch folder and puts a recording script in place of the opener.
class ShellExecuteTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = wintest::WorkFolder("shell");
    SetDriveFolder('D', folder_);
    // A fake opener that records its arguments, one per line.
    opener_ = folder_ + "/fake-opener";
    // The arguments appear at once and whole: written aside, then moved into place.
    std::ofstream(opener_) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.tmp\" && "
                              "mv \"$0.tmp\" \"$0.args\"\n";
    // The script must be executable, or it could not be started.
    std::filesystem::permissions(opener_, std::filesystem::perms::owner_all);
    setenv("ORM_SHELL_OPEN", opener_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ORM_SHELL_OPEN");
    SetDriveFolder('D', "");
  }

  // Waits for the opener, which runs on its own, at most 20 s even on a loaded machine.
  std::string RecordedArguments() {
    for (int i = 0; i < 2000; ++i) {
      std::ifstream in(opener_ + ".args");
      std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // An empty result means that the script has not finished; the move puts the file in place
      // whole, so the first text read is complete.
      if (!all.empty()) return all;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }

  std::string folder_, opener_;
};

// A shell would split this name at the space and semicolon and expand $HOME and the backticks. The
// script prints one line for each argument, so a single unchanged line proves that the name
// arrived whole.
TEST_F(ShellExecuteTest, OpenPassesTheFileAsOneArgumentWithoutAShell) {
  const std::string name = "D:\\a b; rm -rf $HOME `x`.txt";
  ASSERT_TRUE(WriteWholeFile(name, "x"));
  ASSERT_TRUE(ShellExecute("open", name));
  EXPECT_EQ(RecordedArguments(), folder_ + "/a b; rm -rf $HOME `x`.txt\n");
}

TEST_F(ShellExecuteTest, PropertiesOpensTheFolderOfTheFile) {
  ASSERT_TRUE(ForceDirectories("D:\\Docs"));
  ASSERT_TRUE(WriteWholeFile("D:\\Docs\\x.txt", "x"));
  ASSERT_TRUE(ShellExecute("Properties", "D:\\Docs\\x.txt"));
  // The file name is dropped and the trailing slash stays.
  EXPECT_EQ(RecordedArguments(), folder_ + "/Docs/\n");
}

TEST_F(ShellExecuteTest, RefusesMissingFilesUnknownVerbsAndMissingOpeners) {
  EXPECT_FALSE(ShellExecute("open", "D:\\missing.txt"));
  // The file exists here, so the refusals that follow are due to the verb and to the opener.
  ASSERT_TRUE(WriteWholeFile("D:\\x.txt", "x"));
  EXPECT_FALSE(ShellExecute("print", "D:\\x.txt"));
  setenv("ORM_SHELL_OPEN", (folder_ + "/no-such-opener").c_str(), 1);
  EXPECT_FALSE(ShellExecute("open", "D:\\x.txt"));
}

TEST(System, BeepGoesToTheInstalledHandler) {
  int beeps = 0;
  SetBeepHandler([&] { ++beeps; });
  Beep();
  Beep();
  // The handler refers to the local counter, so it must be removed before the test returns.
  SetBeepHandler({});
  EXPECT_EQ(beeps, 2);
  Beep();  // the default must not fail without a terminal
}

}  // namespace
