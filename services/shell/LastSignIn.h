#pragma once
// The last user, company and database that signed in through the shell under this desktop
// account, kept in the user's configuration folder ("last-sign-in.ini", section
// [LastSignIn]); never a password.
#include <string>

namespace shell {

struct TLastSignIn {
  std::string user, company, database;
};

// The file's path, below win::UserConfigFolder().
std::string LastSignInFile();
// Empty values when nothing was remembered yet.
TLastSignIn ReadLastSignIn();
// Replaces the file as a whole; false when it cannot be written or a value holds a line break.
bool WriteLastSignIn(const TLastSignIn& signIn);

}  // namespace shell
