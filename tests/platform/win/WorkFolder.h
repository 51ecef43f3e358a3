#pragma once
// The scratch folder of the test program (ORM_TEST_WORK, else the working folder).
#include <cstdlib>
#include <filesystem>
#include <string>

namespace wintest {

inline std::string WorkFolder(const std::string& sub) {
  const char* work = std::getenv("ORM_TEST_WORK");
  std::filesystem::path folder =
      std::filesystem::path(work ? work : std::filesystem::current_path().string()) / sub;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

}  // namespace wintest
