#include "common/AlertLog.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

namespace {

// Appends one CR LF line to "<base>\Log\<file>", creating the folder when needed; never raises.
bool AppendLogLine(const std::string& baseFolder, const std::string& fileName,
                   const std::string& line) {
  try {
    const std::string logFolder = baseFolder + "\\Log";
    if (!win::DirectoryExists(logFolder) && !win::ForceDirectories(logFolder)) return false;
    return win::AppendToFile(logFolder + "\\" + fileName, line + "\r\n");
  } catch (...) {
    return false;
  }
}

std::string PeriodOf(const std::string& kind, core::TDateTime now) {
  if (kind == "M") return core::FormatDateTime("yyyymm", now);
  if (kind == "Y") return core::FormatDateTime("yyyy", now);
  return core::FormatDateTime("yyyymmdd", now);
}

// Where logs go when no installation folder is registered: the user's state folder, which
// (unlike the program's folder or the temporary folder) is writable and survives a reboot.
std::string UserLogBase() { return win::UserStateFolder() + "\\"; }

// The class name a report prints: the platform's kind name, else the demangled C++ type.
std::string ClassNameOf(const std::exception& e) {
  if (auto* platform = dynamic_cast<const core::Exception*>(&e)) return platform->ClassName();
  const char* mangled = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? demangled.get() : mangled;
}

// The error lines of a report on E, each written on its own; returns how many were written.
int WriteErrorLines(const std::exception& e) {
  if (auto* engine = dynamic_cast<const core::EDBEngineError*>(&e)) {
    int number = 0;
    for (const auto& entry : engine->Errors()) {
      ++number;
      WriteAlertLine(core::Format("EDBEngineError Error %.2d: Code: %d, Message: %s",
                                  {number, static_cast<int32_t>(entry.errorCode), entry.message}));
    }
    return number;
  }
  if (auto* win32 = dynamic_cast<const core::EWin32Error*>(&e)) {
    WriteAlertLine(core::Format("EWin32Error Error %.2d: Code: %d, Message: %s",
                                {1, static_cast<int64_t>(win32->ErrorCode()), win32->Message()}));
    return 1;
  }
  if (auto* io = dynamic_cast<const core::EInOutError*>(&e)) {
    WriteAlertLine(core::Format("EInOutError Error %.2d: Code: %d, Message: %s",
                                {1, io->ErrorCode(), io->Message()}));
    return 1;
  }
  // The message is appended, never used as a pattern: it may hold "%".
  WriteAlertLine(core::Format("Exception is %s\r\nMessage %.2d: ", {ClassNameOf(e), 1}) + e.what());
  return 1;
}

}  // namespace

bool WriteAlert(const std::string& name, const std::string& message, const std::string& kind) {
  try {
    std::string base = GetInstallFolder();
    if (base.empty()) base = UserLogBase();
    const core::TDateTime now = core::Now();
    std::string fileName = "Alert_" + name + "_" + PeriodOf(kind, now);
    if (name.find('.') == std::string::npos) fileName += ".log";
    const std::string stamp = core::FormatDateTime("yyyy'/'mm'/'dd hh':'nn':'ss':'zzz", now);
    return AppendLogLine(base, fileName, "[" + stamp + "] " + message);
  } catch (...) {
    return false;
  }
}

bool WriteAlertLine(const std::string& text) {
  try {
    const core::TDateTime now = core::Now();
    const std::string fileName = "Alert_Marlock_" + core::FormatDateTime("yyyymmdd", now) + ".log";
    const std::string stamp = core::DateToStr(now) + " " + core::TimeToStr(now);
    return AppendLogLine(GetAlertFolder(), fileName, "[" + stamp + "] " + text);
  } catch (...) {
    return false;
  }
}

void ReportException(const std::exception* e, const std::string& place, const std::string& note) {
  try {
    const std::string dashes(34, '-');
    const std::string where = core::Trim(place).empty() ? "" : " on " + place + " ";
    WriteAlertLine(dashes + where + dashes);
    if (e) {
      WriteAlertLine("讯息信息:");
      const int count = WriteErrorLines(*e);
      WriteAlertLine(core::Format("ErrorMessage Count: %d", {count}));
    }
    if (!core::Trim(note).empty()) WriteAlertLine("Programer Message: " + note);
  } catch (...) {
    // A report is a best effort: a failure to compose it must not replace the caller's error.
  }
}

std::string GetInstallFolder() {
  auto key = win::RegistryKey::OpenLocalMachine(kHarrowRegistryKey);
  if (!key) return "";
  std::string folder = key->ReadString("ClientPath").value_or("");
  if (folder.empty()) folder = key->ReadString("ServerPath").value_or("");
  return folder;
}

std::string GetAlertFolder() {
  try {
    std::string folder = GetInstallFolder();
    if (folder.empty()) folder = UserLogBase();
    return folder.empty() ? "C:\\Temp" : folder;
  } catch (...) {
    return "C:\\Temp";
  }
}
