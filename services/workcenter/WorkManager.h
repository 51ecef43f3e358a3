#pragma once
// The work manager "PallasWorkCenter.Manager": the host's automation object that signs a user
// in at the application server, hands out the service objects (date picker, system values,
// validator, lookup window, phrase picker, named server functions), shows message texts by
// severity and code, converts texts between Simplified (GB) and Traditional (Big5) Chinese,
// opens help and runs other programs of the suite through the host shell.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Dispatch.h"
#include "services/workcenter/ServerSession.h"
#include "services/workcenter/Translator.h"

namespace workcenter {

inline constexpr const char* kWorkManagerClass = "PallasWorkCenter.Manager";

// What the host shell is asked to run (ExecWork).
struct ProgramRequest {
  std::string program;  // the program code, "ORMANDX06"
  SignIn signIn;
  core::Variant args;
  core::Variant options;
};
// Runs a program of the suite; returns 0 or more when it started, the negative codes of
// ExecWork otherwise; may fill `out`.
using ProgramRunner = std::function<int(const ProgramRequest&, core::Variant& out)>;

// ExecWork's answers besides 0 and more.
enum ExecWorkResult : int {
  kProgramUnknown = -1,     // the program master has no such program
  kProgramNotLoaded = -2,   // no host shell could load it
  kProgramNoRight = -5,     // the user may not run it
  kProgramUnexpected = -7,  // the runner failed in a way it did not report
};

struct WorkManagerSettings {
  // "Server Information": ComputerName (first entry) and ServerPort; "Demo": PasswordFile.
  ServerAddress server;
  SignIn standAlone;       // "Demo": UserID, CompanyID, DataBase: who Connect signs in
  int productId = 3;       // "Work Manager": ProductID, the edition number
  std::string helpFolder;  // "Work Manager": HelpFolder, default the client folder + "Help\"
  TranslatorSettings translation;  // "Work Manager": GBToBig5 and Big5ToGB (OpenCC files)
  // For the automation servers of this machine: "Documents": Folder, the document store
  // (default the client folder + "Documents/"); "Attachments": Folder, where attached files
  // are kept (default the client folder + "Attach/").
  std::string documentFolder;
  std::string attachFolder;
};

// The settings of this machine's installation: the client profile "HarrowC.ini" in the
// folder that the registry value "ClientPath" of Software\Kelt\Harrow names.
WorkManagerSettings InstalledWorkManagerSettings();
// The same from a profile at a native path; a missing file gives the defaults.
WorkManagerSettings ReadWorkManagerSettings(const std::string& profilePath);

// What the work manager and the service objects it handed out share.
struct WorkState {
  WorkManagerSettings settings;
  std::shared_ptr<ServerSession> session;
  std::unique_ptr<Translator> translator;
  ProgramRunner runner;

  // Raises EOleException when nobody signed in yet.
  ServerSession& Session() const;
  Translator& Translation();
};

class WorkManager : public core::DispatchObject {
 public:
  explicit WorkManager(WorkManagerSettings settings);

  // The host signs in itself and hands over its session (Connect is not called then).
  void SetSession(std::shared_ptr<ServerSession> session);
  void SetProgramRunner(ProgramRunner runner);
  const std::shared_ptr<WorkState>& State() const { return state_; }

  // Signs the configured user in (or the user, company and database given).
  void Connect(const SignIn& signIn);
  std::string GetMessage(const std::string& severity, const std::string& code);
  bool CallHelp(const std::string& prefix, const std::string& topic);
  int ExecWork(const core::Variant& info, const core::Variant& args, const core::Variant& options,
               core::Variant& out);

 private:
  void RegisterMembers();
  std::shared_ptr<WorkState> state_;
};

// Registers "PallasWorkCenter.Manager": each object made reads the installation's settings.
void RegisterInstalledWorkManagerClass();
// Registers it with fixed settings (tests, a shell with its own configuration).
void RegisterWorkManagerClass(WorkManagerSettings settings);

}  // namespace workcenter
