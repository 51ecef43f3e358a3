#pragma once
// The operating-system services the module asks for.
#include <functional>
#include <string>

namespace win {

// The value of an environment variable, empty when it is not set.
std::string GetEnvironmentVariable(const std::string& name);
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
// Loads a module library and records its file as ModuleFileName; null (with the reason in
// `error`) when it cannot be loaded. GetModuleProc finds an exported function by name.
void* LoadModuleLibrary(const std::string& path, std::string& error);
void* GetModuleProc(void* library, const std::string& name);
// Shell verbs "open" and "properties" on a file: runs the desktop's opener (xdg-open, or the
// program ORM_SHELL_OPEN names) without a shell, so the file name cannot change the command;
// "open" opens the file, "properties" opens the folder that holds it (the desktop has no
// common properties window). False for another verb, a missing file, or an opener that could
// not be started; the opener runs detached and is not waited for.
bool ShellExecute(const std::string& verb, const std::string& windowsPath);
// Rings the bell: the handler the widget set installed, else a BEL on a terminal's stderr.
void Beep();
void SetBeepHandler(std::function<void()> handler);  // empty restores the default

}  // namespace win
