/*
 * Lets code that uses Windows paths work on a POSIX file system. ToNativePath does the
 * translation: drive letters and server shares become folders, and the file functions pass their
 * paths through it before touching the disk. Drive folders come from overrides set at run time,
 * then from environment variables, then from a default below the user's data folder. The file
 * functions report failure by returning false, and the Extract... functions just cut strings
 * without looking at the disk.
 */
#include "platform/win/Paths.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "platform/win/System.h"

namespace win {

namespace fs = std::filesystem;

namespace {

std::map<char, std::string>& DriveOverrides() {
  // Created on first use, so a drive can be set even while other static objects are being
  // constructed.
  static std::map<char, std::string> drives;
  return drives;
}

std::string Slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string HomeFolder() {
  std::string home = GetEnvironmentVariable("HOME");
  if (!home.empty()) return home;
  // Without HOME the password database is asked for the effective user. If that fails too, the
  // result is empty.
  const passwd* entry = ::getpwuid(::geteuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

// $variable when it names an absolute folder, else the home folder's fallback; then the
// product's own folder below it.
std::string XdgFolder(const char* variable, const char* belowHome) {
  std::string base = GetEnvironmentVariable(variable);
  if (base.empty() || base[0] != '/') base = HomeFolder() + belowHome;
  return base + "/" + kProductFolderName;
}

std::string DrivesRoot() {
  std::string drives = GetEnvironmentVariable("ORM_DRIVES");
  return drives.empty() ? UserDataFolder() + "/drives" : drives;
}

// For "c" the order is the override for C, then ORM_DRIVE_C, then the folder "c" below DrivesRoot.
// Overrides and variables use the capital letter, the default folder the small one.
std::string DriveFolder(char letter) {
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  auto it = DriveOverrides().find(upper);
  if (it != DriveOverrides().end()) return it->second;
  std::string folder = GetEnvironmentVariable(std::string("ORM_DRIVE_") + upper);
  if (!folder.empty()) return folder;
  return DrivesRoot() + "/" + static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}

bool HasDriveLetter(const std::string& path) {
  // The cast matters for non-ASCII paths: isalpha is undefined for negative char values.
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The parts of a rooted path with "." dropped and ".." taking back one part; as on Windows,
// ".." at the root stays at the root.
std::string RootedRest(std::string_view rest) {
  // "\a\.\b\..\c\" keeps a and c and gives "/a/c/". The views point into rest, so its text must
  // outlive this call.
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i])) ++i;
    size_t start = i;
    while (i < rest.size() && !IsSeparator(rest[i])) ++i;
    std::string_view part = rest.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) out.append("/").append(part);
  // A trailing separator is kept, but not when no parts remain: "\..\" gives an empty string.
  if (!rest.empty() && IsSeparator(rest.back()) && !out.empty()) out += '/';
  return out;
}

}  // namespace

std::string UserDataFolder() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }
std::string UserStateFolder() { return XdgFolder("XDG_STATE_HOME", "/.local/state"); }
std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::string ToNativePath(const std::string& windowsPath) {
  if (HasDriveLetter(windowsPath)) {
    // "C:\Data\x.ini" becomes the folder of C plus "/Data/x.ini". "C:x.ini" is treated as starting
    // at the root as well, since no current folder per drive is kept.
    std::string rest = RootedRest(std::string_view(windowsPath).substr(2));
    return DriveFolder(windowsPath[0]) + (rest.empty() ? "/" : rest);
  }
  // "\\server\share\..." maps below the drives folder, like a drive of its own.
  if (windowsPath.size() > 2 && windowsPath[0] == '\\' && windowsPath[1] == '\\')
    return DrivesRoot() + "/unc" + RootedRest(std::string_view(windowsPath).substr(2));
  // Other paths, native absolute ones included, just get their backslashes turned; "." and ".."
  // stay in them.
  return Slashes(windowsPath);
}

void SetDriveFolder(char driveLetter, const std::string& nativeFolder) {
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(driveLetter)));
  // An empty folder removes the override, so the drive falls back to its environment variable or
  // default.
  if (nativeFolder.empty())
    DriveOverrides().erase(upper);
  else
    DriveOverrides()[upper] = nativeFolder;
}

bool FileExists(const std::string& windowsPath) {
  std::error_code ec;
  // The overload with an error code doesn't throw for file system errors; a path that can't be
  // examined counts as missing.
  return !windowsPath.empty() && fs::is_regular_file(ToNativePath(windowsPath), ec);
}

bool DirectoryExists(const std::string& windowsPath) {
  std::error_code ec;
  return !windowsPath.empty() && fs::is_directory(ToNativePath(windowsPath), ec);
}

bool ForceDirectories(const std::string& windowsPath) {
  if (windowsPath.empty()) return false;
  std::error_code ec;
  fs::path native = ToNativePath(windowsPath);
  fs::create_directories(native, ec);
  // create_directories returns false for a folder that already exists, so success is judged by
  // whether the folder is there afterwards.
  return fs::is_directory(native, ec);
}

namespace {

// Writes all of bytes to an open file and closes it; false when any step fails.
bool WriteAndClose(std::FILE* file, const std::string& bytes) {
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // because buffered bytes may fail to reach the disk just then.
  return std::fclose(file) == 0 && written;
}

}  // namespace

bool AppendToFile(const std::string& windowsPath, const std::string& bytes) {
  if (windowsPath.empty()) return false;
  return WriteAndClose(std::fopen(ToNativePath(windowsPath).c_str(), "ab"), bytes);
}

bool ReadWholeFile(const std::string& windowsPath, std::string& bytes) {
  if (windowsPath.empty()) return false;
  std::string native = ToNativePath(windowsPath);
  std::error_code ec;
  // Opening a directory for reading can succeed on POSIX systems, and opening a pipe can block, so
  // anything but a regular file is turned away first.
  if (!fs::is_regular_file(native, ec)) return false;
  std::FILE* file = std::fopen(native.c_str(), "rb");
  if (!file) return false;
  std::string content;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  bool ok = !std::ferror(file);
  std::fclose(file);
  // bytes is assigned after a complete read; on failure the caller's string keeps its old content.
  if (ok) bytes = std::move(content);
  return ok;
}

bool WriteWholeFile(const std::string& windowsPath, const std::string& bytes) {
  if (windowsPath.empty()) return false;
  // Written beside the target and renamed over it, so a failed write leaves the old file.
  std::string native = ToNativePath(windowsPath);
  // The process id keeps two processes that write the same file from sharing a temporary file. The
  // same folder means the same file system, which rename needs.
  std::string temporary = native + ".tmp" + std::to_string(::getpid());
  if (!WriteAndClose(std::fopen(temporary.c_str(), "wb"), bytes)) {
    std::remove(temporary.c_str());
    return false;
  }
  // On POSIX systems rename replaces an existing target in one step, so readers see either the old
  // content or the new.
  if (std::rename(temporary.c_str(), native.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::string ExtractFilePath(const std::string& path) {
  // The separator stays with the folder: "C:\a\b.txt" gives "C:\a\" and "C:b.txt" gives "C:".
  // Together with ExtractFileName this yields the whole path again.
  size_t at = path.find_last_of("\\/:");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string ExtractFileName(const std::string& path) {
  size_t at = path.find_last_of("\\/:");
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string IncludeTrailingBackslash(const std::string& path) {
  // An empty path becomes a single backslash.
  return !path.empty() && path.back() == '\\' ? path : path + "\\";
}

}  // namespace win
