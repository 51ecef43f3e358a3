#include "services/automation/dms/DocumentServer.h"

#include <filesystem>

#include "platform/core/Strings.h"
#include "platform/win/Paths.h"
#include "platform/win/System.h"
#include "services/workcenter/Arguments.h"
#include "services/workcenter/WorkManager.h"

namespace automation {

namespace {

namespace fs = std::filesystem;

// A document or version is a plain name: no folder, no way out of the store.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
  return true;
}

}  // namespace

DocumentServer::DocumentServer(std::string storeFolder) : storeFolder_(std::move(storeFolder)) {
  AddMethod("CheckOut", [this](core::Params& p) {
    std::string copy;
    int result = CheckOut(core::Trim(workcenter::ElementText(p[0], 1)),
                          core::Trim(workcenter::ElementText(p[0], 2)),
                          core::Trim(workcenter::ElementText(p[0], 3)), copy);
    if (p.Count() > 1) p[1] = result >= 0 ? core::VarArrayOf({copy}) : core::Variant();
    return core::Variant(static_cast<int32_t>(result));
  });
}

int DocumentServer::CheckOut(const std::string& mode, const std::string& document,
                             const std::string& version, std::string& copy) {
  if (!core::SameText(mode, "R")) return -2;
  if (!IsPlainName(document) || !IsPlainName(version)) return -1;
  std::string stem = document + "_" + version;
  std::error_code error;
  fs::path folder = win::ToNativePath(storeFolder_);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (!entry.is_regular_file() || entry.path().stem().string() != stem) continue;
    fs::path target = fs::path(win::ToNativePath(win::GetTempPath())) / entry.path().filename();
    fs::remove(target, error);  // an earlier copy is read-only
    fs::copy_file(entry.path(), target, error);
    if (error) return -3;
    // A checked-out copy for reading: the user may not take it for the stored original.
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read, error);
    copy = target.string();
    return 0;
  }
  return -1;
}

void RegisterDocumentClass() {
  core::RegisterOleClass(kDocumentClass, [] {
    return std::make_shared<DocumentServer>(
        workcenter::InstalledWorkManagerSettings().documentFolder);
  });
}

}  // namespace automation
