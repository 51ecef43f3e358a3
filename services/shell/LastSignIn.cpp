/*
 * Keeps the last sign-in as three values in a small INI file, written as a whole and read back key
 * by key.
 */
#include "services/shell/LastSignIn.h"

#include "platform/win/IniFile.h"
#include "platform/win/Paths.h"

namespace shell {

namespace {

constexpr const char* kSection = "LastSignIn";

// A line break inside a value would end its line, and the rest would be read as a further key or
// section.
bool HoldsLineBreak(const std::string& value) {
  return value.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

std::string LastSignInFile() { return win::UserConfigFolder() + "/last-sign-in.ini"; }

TLastSignIn ReadLastSignIn() {
  win::IniFile file(LastSignInFile());
  return {file.ReadString(kSection, "User", ""), file.ReadString(kSection, "Company", ""),
          file.ReadString(kSection, "Database", "")};
}

bool WriteLastSignIn(const TLastSignIn& signIn) {
  if (HoldsLineBreak(signIn.user) || HoldsLineBreak(signIn.company) ||
      HoldsLineBreak(signIn.database))
    return false;
  // The folder may not exist yet at the first sign-in, so it is made before the file is written.
  if (!win::ForceDirectories(win::UserConfigFolder())) return false;
  return win::WriteWholeFile(
      LastSignInFile(), std::string("[") + kSection + "]\nUser=" + signIn.user +
                            "\nCompany=" + signIn.company + "\nDatabase=" + signIn.database + "\n");
}

}  // namespace shell
