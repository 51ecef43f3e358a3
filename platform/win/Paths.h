#pragma once
// Windows paths. The module builds paths the Windows way ("D:\App\Log\x.log"); every file
// access maps them to native paths first: backslashes become slashes, a drive letter maps to
// the folder that ORM_DRIVE_<LETTER> names (default: ORM_DRIVES/<letter>, where ORM_DRIVES
// defaults to the user's data folder's "drives"), native absolute paths pass unchanged
// (their backslashes become slashes too). Below a drive letter "." and ".." are resolved as
// Windows does, so ".." never climbs above the drive's folder; "\\server\share\x" maps to
// ORM_DRIVES/unc/server/share/x.
#include <string>

namespace win {

// The product's folders of the signed-in user, after the XDG base-directory rules: a variable
// that holds a relative path is ignored, and the home folder is $HOME, else the user's entry
// in the password database. Kept files (drives, exported files, grid views) go to the data
// folder ($XDG_DATA_HOME, else ~/.local/share), logs to the state folder ($XDG_STATE_HOME,
// else ~/.local/state), settings to the configuration folder ($XDG_CONFIG_HOME, else
// ~/.config); each ends in the product's name and none is ever below the temporary folder.
inline constexpr const char* kProductFolderName = "ormandx06";
std::string UserDataFolder();
std::string UserStateFolder();
std::string UserConfigFolder();

std::string ToNativePath(const std::string& windowsPath);
// Maps a drive letter to a folder (for tests); an empty folder restores the environment's.
void SetDriveFolder(char driveLetter, const std::string& nativeFolder);

// Operations on Windows paths, mapped.
bool FileExists(const std::string& windowsPath);
bool DirectoryExists(const std::string& windowsPath);
bool ForceDirectories(const std::string& windowsPath);  // creates parents too; false on failure
// Appends bytes to a file (created when missing); false when it cannot be opened or written.
bool AppendToFile(const std::string& windowsPath, const std::string& bytes);
// Whole file read; false when it cannot be read.
bool ReadWholeFile(const std::string& windowsPath, std::string& bytes);
// Replaces the file as a whole (written beside it, then renamed): a failure keeps the old one.
bool WriteWholeFile(const std::string& windowsPath, const std::string& bytes);

std::string ExtractFilePath(const std::string& path);  // up to and including the last "\" or "/"
std::string ExtractFileName(const std::string& path);
std::string IncludeTrailingBackslash(const std::string& path);

}  // namespace win
