#pragma once
// The work manager's own sign-in at the application server: one server object ("Quarnel.Class1"
// created in this process when the address is 127.0.0.1, the server program's object over the
// socket otherwise), connected without a program for one user, company and database. The
// service objects and the automation servers of this process reach the server through it.
#include <memory>
#include <string>

#include "platform/core/Dispatch.h"

namespace workcenter {

struct SignIn {
  std::string user;
  std::string company;
  std::string database;
};

struct ServerAddress {
  std::string address = "127.0.0.1";
  int port = 211;
  // Over the socket: the file whose first line is the user's password (readable by its owner
  // only); empty: the process's default password. Not needed at 127.0.0.1.
  std::string passwordFile;
};

class ServerSession {
 public:
  // Signs in on a server object made elsewhere; raises EOleException when it refuses.
  ServerSession(core::DispatchPtr server, SignIn signIn);

  // Creates the server object for the address and signs in.
  static std::shared_ptr<ServerSession> Open(const ServerAddress& address, const SignIn& signIn);

  const SignIn& Context() const { return signIn_; }
  core::Dispatch& Server() const { return *server_; }

  std::string Message(const std::string& severity, const std::string& code) const;
  // [0, i] name, [1, i] value.
  core::Variant SystemValues(const std::string& company) const;
  core::Variant Phrases(const std::string& user) const;
  // The validator calls; false when nothing was found.
  bool CheckValue(const std::string& table, const std::string& kind, const core::Variant& keys,
                  core::Variant& result) const;
  bool QueryData(const std::string& table, const std::string& kind, const core::Variant& keys,
                 core::Variant& result) const;
  bool QueryMaxSeq(const std::string& table, const std::string& keyFields,
                   const core::Variant& keys, const std::string& dateText,
                   const std::string& programId, core::Variant& result) const;
  // [captions, rows] of a lookup, rows filtered by the text.
  core::Variant LookupRows(const std::string& table, const std::string& kind,
                           const core::Variant& keys, const std::string& text) const;
  // A named server function.
  core::Variant Counter(const std::string& name, const core::Variant& params) const;

 private:
  // CheckValue or QueryData: (Table, Kind, var DataBase, var Params, var Result).
  bool Validate(const char* method, const std::string& table, const std::string& kind,
                const core::Variant& keys, core::Variant& result) const;

  core::DispatchPtr server_;
  SignIn signIn_;
};

// The session of the work manager that signed in last in this process (the automation
// servers created by class name have no other way to reach the server); null before that.
std::shared_ptr<ServerSession> ActiveSession();
void SetActiveSession(std::shared_ptr<ServerSession> session);

}  // namespace workcenter
