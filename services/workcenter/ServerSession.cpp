/*
 * Signs one user in at the application server and turns typed calls into late-bound calls on the
 * server object. Open picks where the object comes from and hands it to the constructor, which
 * connects before anything else can be asked, so a session that exists has been accepted. The
 * query methods then forward their arguments and add the company or database of the sign-in where
 * the server wants them. A process-wide slot remembers the latest session without owning it.
 */
#include "services/workcenter/ServerSession.h"

#include "platform/core/Exceptions.h"
#include "platform/midas/SocketConnection.h"
#include "platform/win/Paths.h"

namespace workcenter {

namespace {

constexpr const char* kServerClass = "Quarnel.Class1";

// Held weakly, so the slot does not keep a session connected after its owners let go of it.
std::weak_ptr<ServerSession>& ActiveSlot() {
  static std::weak_ptr<ServerSession> slot;
  return slot;
}

}  // namespace

ServerSession::ServerSession(core::DispatchPtr server, SignIn signIn)
    : server_(std::move(server)), signIn_(std::move(signIn)) {
  // Checked before the first call, because everything below dereferences server_.
  if (!server_) throw core::EOleException("There is no application server to sign in to");
  // A named variable rather than a temporary, since ByRef needs something the server can write to.
  core::Variant args =
      core::VarArrayOf({"", signIn_.user, signIn_.company, signIn_.database, "True"});
  int result = server_->Call("Connect", {core::Arg::ByRef(args)}).AsInteger();
  // Zero is the one answer that means accepted. Raising from the constructor leaves no
  // half-signed-in object behind.
  if (result != 0)
    throw core::EOleException("The application server refused user " + signIn_.user +
                              " of company " + signIn_.company + " (answer " +
                              std::to_string(result) + ")");
}

std::shared_ptr<ServerSession> ServerSession::Open(const ServerAddress& address,
                                                   const SignIn& signIn) {
  core::DispatchPtr server;
  if (address.address == "127.0.0.1") {
    server = core::CreateOleObject(kServerClass);
  } else {
    midas::SocketOptions options;
    options.address = address.address;
    options.port = address.port;
    // With no file named, options.password keeps the value SocketOptions starts with.
    if (!address.passwordFile.empty())
      options.password = midas::ReadPasswordFile(win::ToNativePath(address.passwordFile));
    server = midas::SocketChannel::Open(options)->AppServer();
  }
  // The constructor signs in, so a refusal leaves Open as an exception and not as a null pointer.
  return std::make_shared<ServerSession>(std::move(server), signIn);
}

std::string ServerSession::Message(const std::string& severity, const std::string& code) const {
  return core::VarToStr(server_->Call("GetMessage", {severity, code}));
}

core::Variant ServerSession::SystemValues(const std::string& company) const {
  return server_->Call("GetSysInfo", {company});
}

core::Variant ServerSession::Phrases(const std::string& user) const {
  return server_->Call("GetPhrases", {user});
}

bool ServerSession::CheckValue(const std::string& table, const std::string& kind,
                               const core::Variant& keys, core::Variant& result) const {
  return Validate("CheckValue", table, kind, keys, result);
}

bool ServerSession::QueryData(const std::string& table, const std::string& kind,
                              const core::Variant& keys, core::Variant& result) const {
  return Validate("QueryData", table, kind, keys, result);
}

// The database comes from the sign-in and not from the caller. Both it and the keys are copied,
// because they travel by reference and the server may write to them; what it writes there is
// dropped, and only result reaches the caller.
bool ServerSession::Validate(const char* method, const std::string& table, const std::string& kind,
                             const core::Variant& keys, core::Variant& result) const {
  core::Variant database = signIn_.database, params = keys;
  return server_
      ->Call(method, {table, kind, core::Arg::ByRef(database), core::Arg::ByRef(params),
                      core::Arg::ByRef(result)})
      .AsBoolean();
}

bool ServerSession::QueryMaxSeq(const std::string& table, const std::string& keyFields,
                                const core::Variant& keys, const std::string& dateText,
                                const std::string& programId, core::Variant& result) const {
  // Local copies give each by-reference argument its own variable, so the const inputs and signIn_
  // stay unchanged. The call passes them in the server's order, with the database sixth and the
  // result last.
  core::Variant t = table, f = keyFields, k = keys, d = dateText, p = programId,
                db = signIn_.database;
  return server_
      ->Call("QueryMaxSeq",
             {core::Arg::ByRef(t), core::Arg::ByRef(f), core::Arg::ByRef(k), core::Arg::ByRef(d),
              core::Arg::ByRef(p), core::Arg::ByRef(db), core::Arg::ByRef(result)})
      .AsBoolean();
}

core::Variant ServerSession::LookupRows(const std::string& table, const std::string& kind,
                                        const core::Variant& keys, const std::string& text) const {
  return server_->Call("LookupRows", {table, kind, keys, text});
}

// The context array is built from the sign-in for each call, so callers cannot name another
// company or database through it.
core::Variant ServerSession::Counter(const std::string& name, const core::Variant& params) const {
  core::Variant n = name, p = params,
                context = core::VarArrayOf({signIn_.company, signIn_.database});
  return server_->Call("GetCounter", {core::Arg::ByRef(n), core::Arg::ByRef(p), context});
}

// Null also once the last owner has released the session; while the returned pointer is held, the
// session stays alive.
std::shared_ptr<ServerSession> ActiveSession() { return ActiveSlot().lock(); }

// The caller must keep its own pointer, as WorkManager does in its state. Passing null empties the
// slot.
void SetActiveSession(std::shared_ptr<ServerSession> session) { ActiveSlot() = session; }

}  // namespace workcenter
