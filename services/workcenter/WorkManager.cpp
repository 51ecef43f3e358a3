/*
 * Implements the work manager: it reads the settings from the client profile, holds the session,
 * translator and program runner in one shared WorkState, and registers the automation members that
 * unpack arguments and call the typed methods. Most server work needs a session first, made by
 * Connect or handed over through SetSession. Service objects get the same state, so they see a
 * session set later and can outlive the manager. The registration functions at the end decide when
 * settings are read.
 */
#include "services/workcenter/WorkManager.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/IniFile.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"
#include "services/workcenter/Arguments.h"
#include "services/workcenter/ServiceObjects.h"

namespace workcenter {

namespace {

// Empty when either the key or the value is missing; the caller then falls back to a bare profile
// name.
std::string InstalledClientPath() {
  if (auto key = win::RegistryKey::OpenLocalMachine("Software\\Kelt\\Harrow"))
    return key->ReadString("ClientPath").value_or("");
  return "";
}

}  // namespace

WorkManagerSettings ReadWorkManagerSettings(const std::string& profilePath) {
  win::IniFile ini(profilePath);
  WorkManagerSettings s;
  std::string addresses = core::Trim(ini.ReadString("Server Information", "ComputerName", ""));
  // Only the first of the names separated by semicolons counts: " srv1 ; srv2" gives "srv1". The
  // emptiness test protects front(), which must not be called on an empty list.
  std::string first = core::SplitString(addresses, ';').empty()
                          ? ""
                          : core::Trim(core::SplitString(addresses, ';').front());
  if (!first.empty()) s.server.address = first;
  s.server.port = ini.ReadInteger("Server Information", "ServerPort", 211);
  s.standAlone.user = ini.ReadString("Demo", "UserID", "");
  s.standAlone.company = ini.ReadString("Demo", "CompanyID", "");
  s.standAlone.database = ini.ReadString("Demo", "DataBase", "");
  s.server.passwordFile = ini.ReadString("Demo", "PasswordFile", "");
  s.productId = ini.ReadInteger("Work Manager", "ProductID", 3);
  // The default folders are appended without a separator, so they rely on this path ending in one.
  std::string clientFolder = win::ExtractFilePath(profilePath);
  s.helpFolder = ini.ReadString("Work Manager", "HelpFolder", clientFolder + "Help/");
  s.documentFolder = ini.ReadString("Documents", "Folder", clientFolder + "Documents/");
  s.attachFolder = ini.ReadString("Attachments", "Folder", clientFolder + "Attach/");
  // The current values serve as the fallback, so a missing key keeps the TranslatorSettings
  // defaults.
  s.translation.toTraditional =
      ini.ReadString("Work Manager", "GBToBig5", s.translation.toTraditional);
  s.translation.toSimplified =
      ini.ReadString("Work Manager", "Big5ToGB", s.translation.toSimplified);
  return s;
}

WorkManagerSettings InstalledWorkManagerSettings() {
  std::string clientPath = InstalledClientPath();
  if (clientPath.empty()) return ReadWorkManagerSettings("HarrowC.ini");
  return ReadWorkManagerSettings(
      win::ToNativePath(win::IncludeTrailingBackslash(clientPath) + "HarrowC.ini"));
}

ServerSession& WorkState::Session() const {
  if (!session)
    throw core::EOleException("The work manager has not signed in to the application server");
  return *session;
}

Translator& WorkState::Translation() {
  if (!translator) translator = std::make_unique<Translator>(settings.translation);
  return *translator;
}

WorkManager::WorkManager(WorkManagerSettings settings) : state_(std::make_shared<WorkState>()) {
  state_->settings = std::move(settings);
  RegisterMembers();
}

void WorkManager::SetSession(std::shared_ptr<ServerSession> session) {
  // The state must own the session before it is announced, since the active slot holds it only
  // weakly. The parameter is empty after the move, so the next line passes the stored pointer.
  state_->session = std::move(session);
  SetActiveSession(state_->session);
}

void WorkManager::SetProgramRunner(ProgramRunner runner) { state_->runner = std::move(runner); }

// Open runs first and raises on failure, so a failed sign-in leaves the previous session in place.
void WorkManager::Connect(const SignIn& signIn) {
  SetSession(ServerSession::Open(state_->settings.server, signIn));
}

std::string WorkManager::GetMessage(const std::string& severity, const std::string& code) {
  // A dialog never comes up empty: without a server the text still names the message.
  if (!state_->session) return "消息 " + severity + "/" + code + " (未连接应用服务器)";
  std::string text = state_->session->Message(severity, code);
  // A blank answer counts as undefined and is replaced by a text naming the message; any other
  // goes out untrimmed.
  return core::Trim(text).empty() ? "未定义的消息 " + severity + "/" + code : text;
}

// Tries the most specific page first. For prefix "ADM" and topic "T1" these are ADM\T1.html,
// ADM\index.html and ADM.html in the help folder. The first that exists is opened and decides the
// result, even if opening it fails.
bool WorkManager::CallHelp(const std::string& prefix, const std::string& topic) {
  std::string folder = win::IncludeTrailingBackslash(state_->settings.helpFolder);
  for (const std::string& candidate :
       {folder + prefix + "\\" + topic + ".html", folder + prefix + "\\index.html",
        folder + prefix + ".html"}) {
    if (win::FileExists(candidate)) return win::ShellExecute("open", candidate);
  }
  vcl::MessageBox(nullptr, "没有安装 [" + prefix + "] 的说明文件 (主题 " + topic + ")。", "说明",
                  vcl::MB_OK | vcl::MB_ICONINFORMATION);
  return false;
}

// Checks in a fixed order: a program code and a session, the program master, the user's right,
// then the runner. The first failure decides the answer, so kProgramNotLoaded from here means the
// program is known and permitted.
int WorkManager::ExecWork(const core::Variant& info, const core::Variant& args,
                          const core::Variant& options, core::Variant& out) {
  // Reset first, so that an early return does not leave a caller's old value in it.
  out = core::Variant();
  ProgramRequest request;
  // info is either the program code alone or [user, company, program]. The code is normalised, so
  // " ormandx06 " becomes "ORMANDX06" for the checks and the runner alike.
  request.program =
      core::UpperCase(core::Trim(info.IsArray() ? ElementText(info, 2) : ArgText(info)));
  request.args = args;
  request.options = options;
  if (request.program.empty() || !state_->session) return kProgramUnknown;
  // Starts from the session's sign-in and replaces only a user or company that was given; the
  // database remains the session's.
  request.signIn = state_->session->Context();
  if (info.IsArray()) {
    std::string user = ElementText(info, 0), company = ElementText(info, 1);
    if (!user.empty()) request.signIn.user = user;
    if (!company.empty()) request.signIn.company = company;
  }
  core::Variant row;
  if (!state_->session->CheckValue(
          "ADMMB", "06", core::VarArrayOf({request.program, request.signIn.database}), row))
    return kProgramUnknown;
  // Asked for the user in the request, which may differ from the one signed in.
  if (!state_->session
           ->Counter("ProgramRight", core::VarArrayOf({request.program, request.signIn.user}))
           .AsBoolean())
    return kProgramNoRight;
  if (!state_->runner) return kProgramNotLoaded;
  // Only the runner is covered: its standard exceptions become kProgramUnexpected, while errors
  // from the two server calls above reach the caller as exceptions.
  try {
    return state_->runner(request, out);
  } catch (const std::exception&) {
    return kProgramUnexpected;
  }
}

// The lambdas read state_ when called, so members registered in the constructor pick up a session
// or runner set later.
void WorkManager::RegisterMembers() {
  AddMethod("Connect", [this](core::Params& p) {
    // The configured user is the fallback. An array supplies user, company and database, as do
    // three separate arguments; with fewer plain arguments the fallback stands.
    SignIn signIn = state_->settings.standAlone;
    core::Variant given = p.Optional(0);
    if (given.IsArray()) {
      signIn = {ElementText(given, 0), ElementText(given, 1), ElementText(given, 2)};
    } else if (p.Count() >= 3) {
      signIn = {ArgText(p[0]), ArgText(p[1]), ArgText(p[2])};
    }
    Connect(signIn);
    // Always 0, because a failed sign-in raises before this point.
    return core::Variant(static_cast<int32_t>(0));
  });
  AddProperty(
      "ProductID",
      [this](core::Params&) {
        return core::Variant(static_cast<int32_t>(state_->settings.productId));
      },
      [this](const core::Variant& v) { state_->settings.productId = v.AsInteger(); });
  AddMethod("GetMessage", [this](core::Params& p) {
    return core::Variant(GetMessage(ArgText(p[0]), ArgText(p[1])));
  });
  AddMethod("CallHelp", [this](core::Params& p) {
    core::Variant topic = p[0];
    // Accepts [prefix, topic] as one array or the two as separate arguments, the topic being
    // optional in the latter.
    std::string prefix = topic.IsArray() ? ElementText(topic, 0) : ArgText(topic);
    std::string name = topic.IsArray() ? ElementText(topic, 1) : ArgText(p.Optional(1));
    return core::Variant(CallHelp(prefix, name));
  });
  // (var Info, var Args, var Options, var Kind, var Out)
  AddMethod("ExecWork", [this](core::Params& p) {
    core::Variant out;
    int result = ExecWork(p[0], p.Optional(1), p.Optional(2), out);
    // Out is the fifth parameter, and callers may leave it off.
    if (p.Count() > 4) p[4] = out;
    return core::Variant(static_cast<int32_t>(result));
  });
  // "BIG5toGB" and "Big5ToGB" (and the two GB names) are one member each: automation names
  // ignore case. Values and plain strings go the same way.
  AddMethod("BIG5toGB",
            [this](core::Params& p) { return state_->Translation().ToSimplified(p[0]); });
  AddMethod("GBtoBig5",
            [this](core::Params& p) { return state_->Translation().ToTraditional(p[0]); });
  // Each name becomes a method that returns a new service object at every call, bound to this
  // manager's state.
  for (const std::string& name : ServiceObjectNames())
    AddMethod(name, [this, name](core::Params&) {
      return core::Variant(MakeServiceObject(name, state_));
    });
}

void RegisterInstalledWorkManagerClass() {
  // The profile is read inside the factory, so an edited profile applies to the next object
  // created.
  core::RegisterOleClass(kWorkManagerClass, [] {
    return std::make_shared<WorkManager>(InstalledWorkManagerSettings());
  });
}

// The settings are copied into the factory at registration, so each object starts from the same
// values and changes its own copy.
void RegisterWorkManagerClass(WorkManagerSettings settings) {
  core::RegisterOleClass(kWorkManagerClass,
                         [settings] { return std::make_shared<WorkManager>(settings); });
}

}  // namespace workcenter
