/*
 * Answers questions about the process and its user from environment variables, the password
 * database and /proc, and passes a few jobs to the system, such as loading libraries and starting
 * the desktop's opener. The code page, module file name and bell handler each sit in a
 * function-local static that a setter fills and that takes precedence over the default.
 * LoadModuleLibrary records the module name itself, so ModuleFileName gives the program's file
 * until a load succeeds or a name is set.
 */
#include "platform/win/System.h"

#include <dlfcn.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

namespace win {

namespace {

int& AnsiCodePageOverride() {
  static int codePage = 0;
  return codePage;
}

std::string& ModuleFileOverride() {
  static std::string path;
  return path;
}

std::function<void()>& BeepHandler() {
  static std::function<void()> handler;
  return handler;
}

// Starts args[0] (found on PATH) with the arguments, without a shell, in a session of its
// own; a detached thread reaps it so that no zombie is left. True when it was started.
bool SpawnDetached(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return false;
  // The thread takes pid by value because this function returns without waiting for it; waitpid is
  // repeated only when a signal interrupts it.
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

std::string GetEnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

std::string GetUserName() {
  std::string name = GetEnvironmentVariable("ORM_USER_NAME");
  if (name.empty()) {
    if (const passwd* entry = ::getpwuid(::geteuid())) name = entry->pw_name;
  }
  if (name.empty()) name = GetEnvironmentVariable("USER");
  return std::string(core::Utf8Prefix(name, 32));
}

std::string GetTempPath() {
  std::string temp = GetEnvironmentVariable("TMPDIR");
  if (temp.empty()) temp = "/tmp";
  return IncludeTrailingBackslash(temp);
}

int GetACP() {
  if (AnsiCodePageOverride() != 0) return AnsiCodePageOverride();
  // A text that is not a number gives 0, and 0 or less falls back to 936. SetAnsiCodePage(0) hands
  // the choice back to the environment.
  int codePage = core::StrToIntDef(GetEnvironmentVariable("ORM_ANSI_CODEPAGE"), 0);
  return codePage > 0 ? codePage : 936;
}

void SetAnsiCodePage(int codePage) { AnsiCodePageOverride() = codePage; }

std::string ProgramFileName() {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the text is built from the returned length; a failure
  // (-1) gives an empty name.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string ModuleFileName() {
  // The platform is a shared library of its own, so the code that asks cannot tell which
  // library it was loaded with: the loader records the module library's file.
  if (!ModuleFileOverride().empty()) return ModuleFileOverride();
  return ProgramFileName();
}

void SetModuleFileName(const std::string& path) { ModuleFileOverride() = path; }

void* LoadModuleLibrary(const std::string& path, std::string& error) {
  // RTLD_NOW resolves the library's undefined functions here, so a missing one shows as a load
  // error and not at a later call.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    error = why ? why : "cannot load " + path;
    return nullptr;
  }
  SetModuleFileName(path);
  return library;
}

void* GetModuleProc(void* library, const std::string& name) {
  // dlsym on glibc takes a null handle as a search through the default scope, which could find a
  // function of another library.
  return library ? ::dlsym(library, name.c_str()) : nullptr;
}

bool ShellExecute(const std::string& verb, const std::string& windowsPath) {
  bool open = core::SameText(verb, "open");
  if (!open && !core::SameText(verb, "properties")) return false;
  if (!FileExists(windowsPath) && !DirectoryExists(windowsPath)) return false;
  std::string target = ToNativePath(windowsPath);
  if (!open) target = ExtractFilePath(target);  // the folder, with its trailing "/"
  // When the native path is a bare name such as "x.log", "properties" finds no folder part, so the
  // current folder is opened.
  if (target.empty()) target.push_back('.');
  std::string opener = GetEnvironmentVariable("ORM_SHELL_OPEN");
  if (opener.empty()) opener = "xdg-open";
  return SpawnDetached({opener, target});
}

void Beep() {
  if (BeepHandler()) {
    BeepHandler()();
    return;
  }
  // With stderr redirected to a file or pipe nothing is written, so logs get no control character.
  if (::isatty(STDERR_FILENO)) {
    ssize_t ignored = ::write(STDERR_FILENO, "\a", 1);
    (void)ignored;
  }
}

void SetBeepHandler(std::function<void()> handler) { BeepHandler() = std::move(handler); }

}  // namespace win
