#pragma once
// The operating-system services the module asks for.
#include <string>

namespace win {

// The signed-in user's name, at most 32 characters (ORM_USER_NAME overrides, for tests).
std::string GetUserName();
// The temporary folder as a Windows-style path ending in "\", or empty when unknown.
std::string GetTempPath();
// The ANSI code page: a setting (ORM_ANSI_CODEPAGE or SetAnsiCodePage), default 936.
int GetACP();
void SetAnsiCodePage(int codePage);
// The file name of the running program and of the loaded module library (native paths).
std::string ProgramFileName();
std::string ModuleFileName();
void SetModuleFileName(const std::string& path);  // the library loader records it
// Shell verbs "open" and "properties" on a file: runs the desktop's opener (xdg-open) without
// a shell, so the file name cannot change the command. False when it could not be started.
bool ShellExecute(const std::string& verb, const std::string& windowsPath);
void Beep();

}  // namespace win
