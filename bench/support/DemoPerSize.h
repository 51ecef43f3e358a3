#pragma once
// Demo installations of one planned item, one per document size, built once per run.

#include <filesystem>
#include <map>
#include <string>

#include "services/appserver/DemoData.h"

namespace bench {

// The installation for `size` in the temp folder "<folderPrefix><size>", built on first use
// and then given its size by `widen(databaseFile, size)`.
template <typename Widen>
const appserver::DemoInstallation& DemoPerSize(const std::string& folderPrefix, int size,
                                               Widen widen) {
  static std::map<std::string, appserver::DemoInstallation> installations;
  const std::string folder =
      (std::filesystem::temp_directory_path() / (folderPrefix + std::to_string(size))).string();
  auto it = installations.find(folder);
  if (it != installations.end()) return it->second;
  appserver::DemoOptions options;
  options.items = 1;
  options.weeks = 1;
  options.folder = folder;
  appserver::DemoInstallation files = appserver::CreateDemoInstallation(options);
  widen(files.databaseFile, size);
  return installations.emplace(folder, files).first->second;
}

}  // namespace bench
