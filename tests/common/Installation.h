#pragma once
// A scratch installation for tests of code that reads the registry and files: drives C:, D:
// and E: map to folders below the test's own work folder, the registry store is a file the
// test writes, and the clock, user name, code page and temporary folder can be fixed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"

class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* work = std::getenv("ORM_TEST_WORK");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::path(work ? work : std::filesystem::temp_directory_path().string()) /
            (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    for (char drive : {'C', 'D', 'E'}) {
      std::filesystem::create_directories(root_ / std::string(1, drive));
      win::SetDriveFolder(drive, (root_ / std::string(1, drive)).string());
    }
    win::SetRegistryFile((root_ / "missing.reg").string());
  }

  void TearDown() override {
    for (char drive : {'C', 'D', 'E'}) win::SetDriveFolder(drive, "");
    win::SetRegistryFile("");
    win::SetAnsiCodePage(0);
    core::SetClock({});
    unsetenv("ORM_USER_NAME");
  }

  // Writes the installation key with the given values ("ClientPath" -> "D:\App" ...).
  void WriteRegistry(const std::map<std::string, std::string>& values) {
    std::ostringstream out;
    out << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow]\r\n";
    for (const auto& [name, value] : values) {
      std::string escaped;
      for (char c : value)
        escaped += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
      out << '"' << name << "\"=\"" << escaped << "\"\r\n";
    }
    const auto file = root_ / "harrow.reg";
    std::ofstream(file, std::ios::binary) << out.str();
    win::SetRegistryFile(file.string());
  }

  // Writes a file at a Windows path, creating its folder.
  void WriteFile(const std::string& windowsPath, const std::string& bytes) {
    ASSERT_TRUE(win::ForceDirectories(win::ExtractFilePath(windowsPath)));
    ASSERT_TRUE(win::WriteWholeFile(windowsPath, bytes));
  }

  // The content of a file at a Windows path, empty when it cannot be read.
  std::string ReadFile(const std::string& windowsPath) {
    std::string bytes;
    win::ReadWholeFile(windowsPath, bytes);
    return bytes;
  }

  // The native folder a drive letter maps to in this test.
  std::filesystem::path DriveFolder(char drive) const { return root_ / std::string(1, drive); }

  static void FixClock(int year, int month, int day, int hour = 9, int minute = 30, int second = 15,
                       int millisecond = 42) {
    const double moment = core::EncodeDate(year, month, day).value +
                          core::EncodeTime(hour, minute, second, millisecond).value;
    core::SetClock([moment] { return core::TDateTime(moment); });
  }

  std::filesystem::path root_;
};
