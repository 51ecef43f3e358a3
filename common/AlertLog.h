#pragma once
// The support staff's log files below the installation's "\Log" folder: the error log of
// WriteAlert (one file per caller tag and day, month or year) and the report log of
// WriteAlertLine and ReportException (one file per day). Every call opens, appends one line
// ending in CR LF and closes; the writers never raise.
#include <exception>
#include <string>

// The registry key (below HKEY_LOCAL_MACHINE) that records the installation folders.
inline constexpr const char* kHarrowRegistryKey = "Software\\Kelt\\Harrow";

// Appends "[YYYY/MM/DD hh:nn:ss:zzz] " + Message to "<base>\Log\Alert_<Name>_<period>.log";
// Kind "M" rotates monthly, "Y" yearly, anything else daily. True when the line was written.
bool WriteAlert(const std::string& name, const std::string& message, const std::string& kind);
// Appends "[<short date> <long time>] " + Text to the day's "Alert_Marlock_YYYYMMDD.log".
bool WriteAlertLine(const std::string& text);
// Writes a report of several lines on the exception E (none when null) to the report log.
void ReportException(const std::exception* e, const std::string& place, const std::string& note);
// The client folder of the registry, else its server folder, else empty.
std::string GetInstallFolder();
// The install folder, else the user's state folder (win::UserStateFolder), else "C:\Temp".
// Both writers fall back to the state folder when no installation folder is registered.
std::string GetAlertFolder();
