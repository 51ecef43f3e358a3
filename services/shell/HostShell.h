#pragma once
// The host shell: signs a user in, creates the work manager, loads the module library,
// takes its controller through GetController and drives it as a host does — work manager and
// notification handler first, then Start, SetRights, SetParams, and the window shown — and
// runs the message loop until the window closes.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/Controller.h"
#include "platform/core/Variant.h"
#include "platform/vcl/Forms.h"

namespace shell {

inline constexpr const char* kWorkManagerClass = "PallasWorkCenter.Manager";
// Where the socket connections of this process find the user's password file.
inline constexpr const char* kPasswordFileVariable = "ORM_MIDAS_PASSWORD_FILE";

struct TShellOptions {
  // Who signs in; empty values come from the client profile's "Demo" section.
  std::string user, company, database;
  std::string library;  // the module library's file
  int32_t mode = 0;     // host mode code for SetRights
  int32_t rights = 255;
  std::string query;  // handed over with SetParams when not empty
  bool printNotifications = false;
  // Fill what is left out from this desktop user's last sign-in, and remember a sign-in that
  // started the window (the program does; tests of the library leave it off).
  bool rememberSignIn = false;
  // Test-only: report the window's state and leave the message loop at once.
  bool exitAfterStart = false;
};

class THostShell {
 public:
  THostShell(TShellOptions options, std::ostream& out);
  ~THostShell();
  THostShell(const THostShell&) = delete;
  THostShell& operator=(const THostShell&) = delete;

  // Every step up to the shown window; false (with the reason in `error`) when one fails.
  bool Open(std::string& error);
  // The message loop until the window closes (or at once with exitAfterStart).
  void Run();
  // Caption, visibility, user information and connection of the started window.
  void Report();

  TDLLBaseController* Controller() const { return controller_.get(); }
  vcl::TCustomForm* Window() const;
  const std::vector<int32_t>& Notifications() const { return notifications_; }
  const TShellOptions& Options() const { return options_; }

 private:
  void CompleteSignIn();
  void CreateWorkManager();
  void LoadController();
  static void OnNotify(void* self, int32_t code, TDLLBaseController* sender);

  TShellOptions options_;
  std::ostream& out_;
  core::Variant workManager_;
  std::unique_ptr<TDLLBaseController> controller_;
  std::vector<int32_t> notifications_;
  bool windowClosed_ = false;
};

// The module library beside this program's libraries ("<program>/../../lib/Ormandx06C.so" in
// the build tree, "<program>/../lib/Ormandx06C.so" when installed).
std::string DefaultModuleLibrary();

}  // namespace shell
