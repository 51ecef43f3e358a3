/*
 * Brings a module window from start options to a running message loop. Open is the main path: it
 * completes the sign-in values in options_, creates the work manager from them, loads the
 * controller, then wires, starts and shows it; an exception on the way becomes a false result with
 * its text. The controller reports back through OnNotify, which records the codes and sets
 * windowClosed_, the flag that ends the loop in Run.
 */
#include "services/shell/HostShell.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/HarrowIni.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Exceptions.h"
#include "platform/midas/SocketConnection.h"
#include "platform/win/IniFile.h"
#include "platform/win/System.h"
#include "services/shell/LastSignIn.h"

namespace shell {

namespace {

// The first socket connection among the components a window owns, at any depth.
midas::TSocketConnection* FindConnection(core::TComponent* root) {
  // Depth first: a component is tested before the ones it owns, and the first hit ends the search.
  for (core::TComponent* component : root->ComponentList()) {
    if (auto* connection = dynamic_cast<midas::TSocketConnection*>(component)) return connection;
    if (auto* inner = FindConnection(component)) return inner;
  }
  return nullptr;
}

}  // namespace

std::string DefaultModuleLibrary() {
  std::filesystem::path program = win::ProgramFileName();
  // Both paths are relative to the program's folder, with ".." resolved as text only. For
  // /opt/app/bin/orm-shell the candidates are /opt/lib/Ormandx06C.so, then
  // /opt/app/lib/ormandx06/Ormandx06C.so.
  for (const char* relative : {"../../lib/Ormandx06C.so", "../lib/ormandx06/Ormandx06C.so"}) {
    std::filesystem::path candidate = (program.parent_path() / relative).lexically_normal();
    if (std::filesystem::exists(candidate)) return candidate.string();
  }
  // The last resort is returned without an existence check; if it cannot be loaded, LoadController
  // throws.
  return (program.parent_path() / "Ormandx06C.so").string();
}

THostShell::THostShell(TShellOptions options, std::ostream& out)
    : options_(std::move(options)), out_(out) {}

THostShell::~THostShell() {
  // The window goes before the library's objects; the library itself stays loaded, as its
  // registrations live as long as the process.
  controller_.reset();
}

// Fills each empty value in order of precedence: what the caller gave, then the last sign-in, then
// the profile's Demo section. Throws when one of the three is still empty.
void THostShell::CompleteSignIn() {
  THarrowIniC client;
  win::IniFile profile(client.IniFileName);
  // Taken before the last sign-in is read, because afterwards options_.user no longer tells
  // whether the caller gave it.
  const bool userGiven = !options_.user.empty();
  // A given user also keeps out the remembered company and database, so these are not mixed with
  // another user's sign-in.
  if (options_.rememberSignIn && !userGiven) {
    const TLastSignIn last = ReadLastSignIn();
    options_.user = last.user;
    if (options_.company.empty()) options_.company = last.company;
    if (options_.database.empty()) options_.database = last.database;
  }
  // The profile's user signs in with the profile's password file, unless one was given.
  const std::string demoUser = profile.ReadString("Demo", "UserID", "");
  // A remembered user other than the profile's does not get the profile's password file. The
  // variable may exist but be empty, so setenv has to overwrite.
  if (!userGiven && (options_.user.empty() || options_.user == demoUser) &&
      win::GetEnvironmentVariable(kPasswordFileVariable).empty()) {
    std::string passwordFile = profile.ReadString("Demo", "PasswordFile", "");
    if (!passwordFile.empty()) setenv(kPasswordFileVariable, passwordFile.c_str(), 1);
  }
  if (options_.user.empty()) options_.user = demoUser;
  if (options_.company.empty()) options_.company = profile.ReadString("Demo", "CompanyID", "");
  if (options_.database.empty()) options_.database = profile.ReadString("Demo", "DataBase", "");
  if (options_.user.empty() || options_.company.empty() || options_.database.empty())
    throw core::Exception(
        "no user, company or database to sign in with (give --user, --company and --database, "
        "or set them in the client profile's [Demo] section)");
}

void THostShell::CreateWorkManager() {
  // Checked first so that a missing registration gives a message naming the class.
  if (!core::IsOleClassRegistered(kWorkManagerClass))
    throw core::Exception(std::string("the work manager ") + kWorkManagerClass +
                          " is not installed");
  workManager_ = core::Variant(core::CreateOleObject(kWorkManagerClass));
  // Needs the completed options, so CompleteSignIn has to run before this.
  core::CallOn(workManager_, "Connect", {options_.user, options_.company, options_.database});
}

void THostShell::LoadController() {
  std::string error;
  void* library = win::LoadModuleLibrary(options_.library, error);
  if (!library) throw core::Exception("cannot load the module library: " + error);
  auto getController =
      reinterpret_cast<TGetControllerFunction>(win::GetModuleProc(library, kGetControllerName));
  if (!getController) throw core::Exception(options_.library + " exports no " + kGetControllerName);
  // controller_ owns the object the library hands out and deletes it on reset.
  controller_.reset(getController());
}

// A static function with a context pointer: self is the shell that Open put into the controller's
// handler.
void THostShell::OnNotify(void* self, int32_t code, TDLLBaseController*) {
  auto* shell = static_cast<THostShell*>(self);
  shell->notifications_.push_back(code);
  if (shell->options_.printNotifications) shell->out_ << "notify " << code << std::endl;
  // Either code is enough to end Run, and the flag is not set back.
  if (code == kNotifyClosing || code == kNotifyDestroyed) shell->windowClosed_ = true;
}

bool THostShell::Open(std::string& error) {
  try {
    if (options_.library.empty()) options_.library = DefaultModuleLibrary();
    CompleteSignIn();
    CreateWorkManager();
    LoadController();
    // The work manager and the handler are in place before Start, so codes sent while it runs are
    // recorded too.
    controller_->HostWorkManager = workManager_;
    controller_->OnNotify = {&THostShell::OnNotify, this};
    core::Variant start = core::VarArrayOf(
        {options_.user, options_.company, options_.database, int32_t(0), core::Variant()});
    // Zero means success here, as it does for GetUserInfo in Report.
    if (controller_->Start(start) != 0) throw core::Exception("the module's window did not start");
    controller_->SetRights(options_.mode, options_.rights, core::Variant());
    if (!options_.query.empty()) controller_->SetParams(core::VarArrayOf({"", options_.query}));
    controller_->SetVisible(-1);
    // Reached only after the steps above succeeded, so a failed start leaves the remembered
    // sign-in as it was. A false result from the write does not fail Open.
    if (options_.rememberSignIn)
      WriteLastSignIn({options_.user, options_.company, options_.database});
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

vcl::TCustomForm* THostShell::Window() const {
  // The form is looked up by handle on each call instead of being kept, so no stale pointer is
  // held once the controller reports itself free. A control that is no form also gives nullptr.
  if (!controller_ || controller_->IsFree()) return nullptr;
  return dynamic_cast<vcl::TCustomForm*>(vcl::Application().FindControl(controller_->GetHandle()));
}

// Also works without a window: the caption is then empty, and the user and connection lines are
// left out when there is nothing to tell.
void THostShell::Report() {
  vcl::TCustomForm* window = Window();
  out_ << "caption: " << (window ? window->Caption() : "") << "\n";
  out_ << "visible: " << (controller_ && controller_->GetVisible() ? "yes" : "no") << "\n";
  core::Variant info;
  if (controller_ && controller_->GetUserInfo(info) == 0)
    out_ << "user: " << core::VarToStr(info[0]) << " company: " << core::VarToStr(info[1])
         << " program: " << core::VarToStr(info[2]) << "\n";
  if (midas::TSocketConnection* connection = window ? FindConnection(window) : nullptr)
    out_ << "connection: " << connection->Address() << " " << connection->Port() << " "
         << (connection->Connected() ? "connected" : "not connected") << "\n";
  out_ << std::flush;
}

void THostShell::Run() {
  vcl::TApplication& app = vcl::Application();
  // Without input from a toolkit the loop waits a little on each idle step.
  vcl::TIdleEvent previous = app.OnIdle;
  // The earlier handler is captured by value and called first, so a stop check installed by the
  // program keeps working. The pause keeps an idle loop from using a whole processor.
  app.OnIdle = vcl::TIdleEvent::Handler([previous](core::TObject* sender, bool& done) {
    previous(sender, done);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  // Messages already waiting are handled even when exitAfterStart skips the loop.
  app.ProcessMessages();
  if (options_.exitAfterStart) return;
  while (!windowClosed_ && !app.Terminated()) app.HandleMessage();
}

}  // namespace shell
