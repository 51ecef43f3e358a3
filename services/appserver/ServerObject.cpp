/*
 * Answers a client's calls by name. Connect opens the company database and has Admit check the
 * company, user, password and program rights; until it succeeds, the other members refuse with an
 * exception. Records are read through a Provider and changed through a Resolver, both made on
 * first use, while validator, lookup and counter calls go to ServerFunctions. All of them share
 * the database that Connect opened, and the rights string found there limits what may be read and
 * changed. The end of the code registers the class, with fixed settings or with settings read for
 * each object.
 */
#include "services/appserver/ServerObject.h"

#include "platform/core/DateTime.h"
#include "services/appserver/Passwords.h"
#include "services/appserver/Provider.h"
#include "services/appserver/ServerProfile.h"
#include "services/appserver/SqliteDatabase.h"

namespace appserver {

namespace {

// A database name becomes a file name: letters, digits and "_" only, so that no name can
// reach outside the data folder.
bool IsPlainName(const std::string& name) {
  // "DEMO_1" passes; "../x" fails at its first character. The ranges are plain ASCII, so accented
  // letters fail too, whatever the locale.
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// An array or object where a text is expected counts as empty, so Connect, for one, refuses it as
// a missing user or company.
std::string Text(const core::Variant& v) {
  return v.IsArray() || v.Type() == core::VarType::Dispatch ? "" : core::VarToStr(v);
}

// Compared against when the user has no password or does not exist, so that a refusal
// takes as long as a wrong password. No password gives this hash.
constexpr const char* kNoPassword =
    "pbkdf2-sha256$100000$00000000000000000000000000000000$"
    "0000000000000000000000000000000000000000000000000000000000000000";

// position counts from 1. A flag string too short to reach it means no, so a missing flag never
// grants a right.
bool Flag(const std::string& element, size_t position) {
  return element.size() >= position &&
         (element[position - 1] == 'Y' || element[position - 1] == 'y');
}

}  // namespace

// The flags are the fourth comma-separated element, and each right has a fixed place in it. For
// "a,b,c,NYNNNNNNY" the second and ninth letters are Y, so rows may be modified and inserted but
// not removed. Fewer than four elements give no right at all.
ApplyRights RightsFromPowerData(const std::string& powerData) {
  std::vector<std::string> elements = core::SplitString(powerData, ',');
  std::string flags = elements.size() > 3 ? elements[3] : "";
  ApplyRights rights;
  rights.modify = Flag(flags, 2);
  rights.remove = Flag(flags, 3);
  rights.insert = Flag(flags, 9);
  return rights;
}

AppServerObject::AppServerObject(ServerConfig config, std::optional<SignIn> signIn)
    : config_(std::move(config)), signIn_(std::move(signIn)) {
  RegisterMembers();
  RegisterProviderMembers();
  RegisterServiceMembers();
}

AppServerObject::~AppServerObject() = default;

// A true connected_ guarantees that db_ and functions_ are set, so a handler must pass this check
// before it uses them.
void AppServerObject::RequireConnected() const {
  if (!connected_)
    throw core::EOleException("The application server has not accepted this client (Connect)");
}

// Needed before program_ is dereferenced: Connect accepts an empty program id and leaves it null.
void AppServerObject::RequireProgram() const {
  RequireConnected();
  if (!program_) throw core::EOleException("This client was connected without a program");
}

int AppServerObject::Connect(const core::Variant& args) {
  // A second Connect starts over: nothing of the previous client stays.
  connected_ = false;
  program_ = nullptr;
  // Providers, resolvers and functions_ were built on *db_, so they go before the database does.
  providers_.clear();
  resolvers_.clear();
  functions_.reset();
  db_.reset();
  if (!args.IsArray() || args.DimCount() != 1 || args.ElementCount() < 4)
    return kConnectBadArguments;
  // The order is program, user, company, database, counted from the array's own low bound. Only
  // the program may be empty.
  int low = args.LowBound();
  std::string programId = core::Trim(Text(args[low])), user = core::Trim(Text(args[low + 1])),
              company = core::Trim(Text(args[low + 2])), database = core::Trim(Text(args[low + 3]));
  if (user.empty() || company.empty() || !IsPlainName(database)) return kConnectBadArguments;
  try {
    auto db = config_.postgres ? OpenPostgresDatabase(*config_.postgres, database)
                               : OpenSqliteDatabase(config_.dataFolder + "/" + database + ".db",
                                                    false, config_.busyTimeoutMs);
    // Set before Admit, so that its queries already run under the time limit.
    db->SetStatementLimits(config_.statementTimeLimitMs, config_.cancel);
    int result = Admit(*db, programId, user, company);
    if (result != kConnectAccepted) return result;
    db_ = std::move(db);
  } catch (const DbError& e) {
    if (signIn_ && signIn_->log)
      signIn_->log("client " + signIn_->peer + " refused: database " + database + ": " + e.what());
    // Held too long by another connection is not the same as missing, or not a company
    // database: the client may try again.
    return e.Kind() == DbErrorKind::Busy ? kConnectDatabaseBusy : kConnectUnknownDatabase;
  }
  context_ = {company, database, user};
  functions_ = std::make_unique<ServerFunctions>(*db_, context_);
  lastNumber_.clear();
  // Set last: if anything above throws, the object still counts as not connected.
  connected_ = true;
  return kConnectAccepted;
}

int AppServerObject::Admit(Database& db, const std::string& programId, const std::string& user,
                           const std::string& company) {
  if (QueryValue(db, "SELECT 1 FROM KeltMB WHERE MB001 = ?1", {company}).IsEmpty())
    return kConnectUnknownCompany;
  // The join wants both a KeltMA row for the user and a KeltMC row that ties the user to this
  // company, so a user known only in another company gets the same answer as an unknown one.
  std::vector<Row> userRow = QueryRows(db,
                                       "SELECT KeltMA.MA003, KeltMA.MA004 FROM KeltMA JOIN KeltMC "
                                       "ON KeltMC.MC001 = KeltMA.MA001 AND "
                                       "KeltMC.MC002 = ?2 WHERE KeltMA.MA001 = ?1",
                                       {user, company});
  if (userRow.empty()) {
    if (signIn_) PasswordAccepted(user, "");  // the same log line and about the same time
    return kConnectUnknownUser;
  }
  // Comes before the program rights, so a wrong password is refused without looking them up.
  // Without a sign-in no password is asked for.
  if (signIn_ && !PasswordAccepted(user, core::VarToStr(userRow[0][1])))
    return kConnectWrongPassword;
  std::string group = core::VarToStr(userRow[0][0]);
  std::string groupList =
      core::VarToStr(QueryValue(db, "SELECT MG003 FROM KeltMG WHERE MG001 = ?1", {group}));
  const ProgramDef* program = nullptr;
  std::string powerData;
  if (!programId.empty()) {
    program = FindProgram(programId);
    if (!program) return kConnectNoProgramRight;
    // The user's own rights for the program, else those of the user's group. A user with a
    // rights row whose string is empty is admitted, to read nothing and change nothing, so
    // that the window can tell the user why.
    std::vector<Row> rights =
        QueryRows(db,
                  "SELECT MR003 FROM KeltMR WHERE MR002 = ?2 AND MR001 IN (?1, ?3) "
                  "ORDER BY CASE WHEN MR001 = ?1 THEN 0 ELSE 1 END LIMIT 1",
                  {user, program->id, group});
    if (rights.empty()) return kConnectNoProgramRight;
    powerData = core::Trim(core::VarToStr(rights[0][0]));
  }
  // The members change only now, after the last refusal and the last query, so a failed attempt
  // leaves no program or rights behind.
  program_ = program;
  userGroup_ = group;
  groupList_ = groupList.empty() ? group : groupList;
  powerData_ = powerData;
  return kConnectAccepted;
}

// signIn_ must hold a value, which the callers check. An account without a password goes through
// the same comparison, against kNoPassword, instead of returning early.
bool AppServerObject::PasswordAccepted(const std::string& user, const std::string& stored) const {
  if (PasswordMatches(stored.empty() ? kNoPassword : stored, signIn_->password)) return true;
  if (signIn_->log)
    signIn_->log("client " + signIn_->peer + " refused: user " + user +
                 " did not give the right password");
  return false;
}

// Without a program the text has just two lines, such as "USER_GROUP=G1" and "GROUP_LIST=G1". With
// one, MAX_RECORD comes first, and POWER_DATA and the program's own lines follow the groups. The
// last line ends in CR LF too.
std::string AppServerObject::ServerData() const {
  RequireConnected();
  std::vector<std::pair<std::string, std::string>> lines = {{"USER_GROUP", userGroup_},
                                                            {"GROUP_LIST", groupList_}};
  if (program_) {
    lines.insert(lines.begin(), {"MAX_RECORD", std::to_string(program_->maxRecord)});
    lines.push_back({"POWER_DATA", powerData_});
    lines.insert(lines.end(), program_->serverData.begin(), program_->serverData.end());
  }
  std::string text;
  for (const auto& [name, value] : lines) text += name + "=" + value + "\r\n";
  return text;
}

// An unknown name gives an empty text instead of an error. SEQNO is the number left by the last
// error-free AS_ApplyUpdates that inserted one, and is empty before that.
core::Variant AppServerObject::WhatIs(const std::string& name) {
  RequireConnected();
  if (core::SameText(name, "TODAY")) return core::FormatDateTime("yyyymmdd", core::Date());
  if (core::SameText(name, "SQLTYPE")) return core::Variant(static_cast<int32_t>(db_->SqlType()));
  if (core::SameText(name, "SEQNO")) return core::Variant(lastNumber_);
  return core::Variant("");
}

// Keeps the provider it builds, so that AS_DataRequest and a later AS_GetRecords with the same
// name work on one object. Only names the connected program defines are accepted.
Provider& AppServerObject::ProviderNamed(const std::string& name) {
  RequireProgram();
  auto it = providers_.find(name);
  if (it != providers_.end()) return *it->second;
  for (const ProviderDef& p : program_->providers)
    if (core::SameText(p.name, name)) {
      auto provider = std::make_unique<Provider>(*db_, p, context_.database);
      // The SetTopRow member reaches just the providers that exist at the time; a later one takes
      // the value here.
      provider->SetTopRow(topRow_);
      return *(providers_[name] = std::move(provider));
    }
  throw core::EOleException("The application server has no provider " + name);
}

Resolver& AppServerObject::ResolverNamed(const std::string& name) {
  // Going through ProviderNamed first makes an unknown name, or a client without a program, raise
  // before an empty slot is added.
  const ProviderDef& def = ProviderNamed(name).Definition();
  auto& slot = resolvers_[name];
  if (!slot) {
    slot = std::make_unique<Resolver>(*db_, def);
    if (config_.beforeCommit) slot->SetBeforeCommitHook(config_.beforeCommit);
  }
  return *slot;
}

void AppServerObject::RegisterMembers() {
  AddMethod("Connect",
            [this](core::Params& p) { return core::Variant(static_cast<int32_t>(Connect(p[0]))); });
  AddMethod("SvrData", [this](core::Params&) { return core::Variant(ServerData()); });
  AddMethod("WhatIs", [this](core::Params& p) { return WhatIs(Text(p[0])); });
  AddMethod("SetIsSeq", [this](core::Params& p) {
    RequireConnected();
    isSeq_ = p[0].AsBoolean();
    return core::Variant();
  });
  AddMethod("SetTopRow", [this](core::Params& p) {
    RequireConnected();
    topRow_ = p[0].AsInteger();
    for (auto& [name, provider] : providers_) provider->SetTopRow(topRow_);
    return core::Variant();
  });
  AddProperty("IsSeq", [this](core::Params&) {
    RequireConnected();
    return core::Variant(isSeq_);
  });
}

void AppServerObject::RegisterProviderMembers() {
  AddMethod("AS_GetProviderNames", [this](core::Params&) {
    RequireProgram();
    std::vector<core::Variant> names;
    for (const ProviderDef& p : program_->providers) names.push_back(p.name);
    return core::VarArrayOf(names);
  });
  // (provider, count, var recsOut, options, commandText, var params, var ownerData)
  AddMethod("AS_GetRecords", [this](core::Params& p) {
    Provider& provider = ProviderNamed(Text(p[0]));
    // Without a rights string the packets carry the fields and no rows.
    int count = powerData_.empty() ? 0 : p[1].AsInteger();
    int recsOut = 0;
    core::Variant packet = provider.GetRecords(count, recsOut, p.Optional(3, 0).AsInteger());
    p[2] = core::Variant(static_cast<int32_t>(recsOut));
    return packet;
  });
  // (provider, delta, maxErrors, var errorCount, var ownerData)
  AddMethod("AS_ApplyUpdates", [this](core::Params& p) {
    Resolver& resolver = ResolverNamed(Text(p[0]));
    // The rights come from the string stored at Connect, not from the call's arguments. An empty
    // string gives none, which matches the empty packets AS_GetRecords sends in that case.
    ApplyResult result = resolver.Apply(p[1], p[2].AsInteger(), RightsFromPowerData(powerData_));
    if (p.Count() > 3) p[3] = core::Variant(static_cast<int32_t>(result.errorCount));
    // A failed update, or one that inserted no number, leaves the earlier number for SEQNO.
    if (result.errorCount == 0 && !result.lastInsertedNumber.empty())
      lastNumber_ = result.lastInsertedNumber;
    return result.errors;
  });
  // (provider, [condition, order])
  AddMethod("AS_DataRequest", [this](core::Params& p) {
    Provider& provider = ProviderNamed(Text(p[0]));
    const core::Variant& data = p[1];
    if (!data.IsArray() || data.DimCount() != 1 || data.ElementCount() < 1)
      throw core::EOleException("A data request carries [condition, order]");
    int low = data.LowBound();
    provider.SetQuery(Text(data[low]), data.ElementCount() > 1 ? Text(data[low + 1]) : "");
    return core::Variant();
  });
}

void AppServerObject::RegisterServiceMembers() {
  AddMethod("GetMessage", [this](core::Params& p) {
    RequireConnected();
    return core::Variant(functions_->Message(Text(p[0]), Text(p[1])));
  });
  AddMethod("GetPhrases", [this](core::Params& p) {
    RequireConnected();
    std::string user = Text(p.Optional(0));
    return functions_->Phrases(user.empty() ? context_.user : user);
  });
  AddMethod("GetSysInfo", [this](core::Params& p) {
    RequireConnected();
    std::string company = Text(p.Optional(0));
    return functions_->SystemValues(company.empty() ? context_.company : company);
  });
  // (Table, Kind, var DataBase, var Params, var Result)
  AddMethod("CheckValue", [this](core::Params& p) {
    RequireConnected();
    core::Variant row;
    bool found = functions_->CheckValue(Text(p[0]), Text(p[1]), p[3], row);
    // The result is overwritten on a miss too, so a previous row cannot pass for this answer. The
    // database argument p[2] is not consulted: the query runs on the database Connect opened.
    p[4] = found ? row : core::Variant();
    return core::Variant(found);
  });
  AddMethod("QueryData", [this](core::Params& p) {
    RequireConnected();
    core::Variant rows;
    bool found = functions_->QueryData(Text(p[0]), Text(p[1]), p[3], rows);
    p[4] = found ? rows : core::Variant();
    return core::Variant(found);
  });
  // (var Table, var KeyFields, var Keys, var DateText, var ProgramID, var DataBase, var Result)
  AddMethod("QueryMaxSeq", [this](core::Params& p) {
    RequireConnected();
    core::Variant number;
    // A successful call uses up a number, since the function reserves it; asking again gives a
    // later one.
    bool found = functions_->QueryMaxSeq(Text(p[0]), Text(p[1]), p[2], Text(p[3]), number);
    p[6] = found ? number : core::Variant();
    return core::Variant(found);
  });
  // (Table, Kind, Keys, Text) -> [captions, rows]
  AddMethod("LookupRows", [this](core::Params& p) {
    RequireConnected();
    return functions_->LookupRows(Text(p[0]), Text(p[1]), p[2], Text(p.Optional(3)));
  });
  // (var Name, var Params, [CompanyID, DataBase])
  AddMethod("GetCounter", [this](core::Params& p) {
    RequireConnected();
    return functions_->Counter(Text(p[0]), p[1]);
  });
}

ServerConfig ServerConfigFromInstallation() {
  return ReadServerProfile(InstalledServerProfilePath()).config;
}

// The factory keeps its own copy of the settings, so every object it makes starts from the same
// ones.
void RegisterServerClass(ServerConfig config) {
  core::RegisterOleClass(kServerClassName,
                         [config] { return std::make_shared<AppServerObject>(config); });
}

// The profile is read anew for each object: an edit counts from the next object on, and an
// exception from reading it comes at creation, not at registration.
void RegisterInstalledServerClass() {
  core::RegisterOleClass(kServerClassName, [] {
    return std::make_shared<AppServerObject>(ServerConfigFromInstallation());
  });
}

}  // namespace appserver
