#pragma once
// The application server object "Quarnel.Class1": one per client (created in-process by
// class name, or by the server program for each socket client). A client first calls
// Connect; until Connect has accepted it every other call is refused.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Dispatch.h"
#include "services/appserver/Database.h"
#include "services/appserver/PostgresDatabase.h"
#include "services/appserver/ProviderDef.h"
#include "services/appserver/Resolver.h"
#include "services/appserver/ServerFunctions.h"
#include "services/appserver/SqliteDatabase.h"

namespace appserver {

inline constexpr const char* kServerClassName = "Quarnel.Class1";

struct ServerConfig {
  std::string dataFolder;  // native folder holding one "<database>.db" per company database
  // Set: the company databases are on this PostgreSQL server instead.
  std::optional<PostgresSettings> postgres;
  // Runs inside every save's transaction just before it commits (fault injection).
  std::function<void()> beforeCommit;
  // How long one statement built from a client's text may run before it is stopped.
  int statementTimeLimitMs = 30000;
  // How long a client's connection waits for a database another connection holds locked.
  int busyTimeoutMs = kDefaultBusyTimeoutMs;
  // While it points to true, every statement built from a client's text stops at once (the
  // server program stopping).
  const std::atomic<bool>* cancel = nullptr;
};

using LogFunction = std::function<void(const std::string&)>;

// What a socket client signed in with: Connect then admits a user only when this is the
// user's password. In-process clients have none and need none.
struct SignIn {
  std::string password;
  std::string peer;  // for the log
  LogFunction log;
};

// Connect's answers: 0 accepts the client; anything else refuses it.
enum ConnectResult : int {
  kConnectAccepted = 0,
  kConnectBadArguments = 1,
  kConnectUnknownDatabase = 2,
  kConnectUnknownCompany = 3,
  kConnectUnknownUser = 4,
  kConnectNoProgramRight = 5,
  kConnectWrongPassword = 6,
  kConnectDatabaseBusy = 7,
};

class Provider;

class AppServerObject : public core::DispatchObject {
 public:
  explicit AppServerObject(ServerConfig config, std::optional<SignIn> signIn = std::nullopt);
  ~AppServerObject() override;

  bool Connected() const { return connected_; }

 private:
  int Connect(const core::Variant& args);
  // Checks company, user and program rights; on success takes the user's group and rights.
  int Admit(Database& db, const std::string& programId, const std::string& user,
            const std::string& company);
  std::string ServerData() const;
  core::Variant WhatIs(const std::string& name);
  void RequireConnected() const;
  void RequireProgram() const;
  Provider& ProviderNamed(const std::string& name);
  Resolver& ResolverNamed(const std::string& name);
  void RegisterMembers();
  void RegisterProviderMembers();
  void RegisterServiceMembers();

  // True when the user's stored password is the one signed in with; logs a refusal.
  bool PasswordAccepted(const std::string& user, const std::string& stored) const;

  ServerConfig config_;
  std::optional<SignIn> signIn_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<ServerFunctions> functions_;
  SessionContext context_;
  const ProgramDef* program_ = nullptr;
  std::string userGroup_, groupList_, powerData_;
  bool connected_ = false;
  bool isSeq_ = false;
  int topRow_ = 0;
  std::string lastNumber_;
  std::map<std::string, std::unique_ptr<Provider>, NoCaseLess> providers_;
  std::map<std::string, std::unique_ptr<Resolver>, NoCaseLess> resolvers_;
};

// The server's settings from this machine's installation (ServerProfile.h).
ServerConfig ServerConfigFromInstallation();

// Registers "Quarnel.Class1" so that CreateOleObject makes a server object with this config.
void RegisterServerClass(ServerConfig config);
// Registers "Quarnel.Class1" with the settings of this machine's installation, read again for
// every object created (the embedded default of a client whose server address is 127.0.0.1).
void RegisterInstalledServerClass();

// Reads the rights string's add, edit and delete flags (element 3, positions 9, 2, 3).
ApplyRights RightsFromPowerData(const std::string& powerData);

}  // namespace appserver
