/*
 * Keeps the dispatch object through which an application server is reached, and connects on the
 * first demand for it. SetConnected asks DoConnect for the object, while SetAppServer stores one
 * made elsewhere; madeByDoConnect_ records which, because only the first kind is ended with
 * DoDisconnect.
 */
#include "platform/midas/Connection.h"

#include "platform/core/Exceptions.h"

namespace midas {

ORM_PROPERTIES(TCustomRemoteServer, core::TComponent) {
  p.Boolean("Connected", &TCustomRemoteServer::Connected, &TCustomRemoteServer::SetConnected);
  p.String("ServerName", &TCustomRemoteServer::ServerName, &TCustomRemoteServer::SetServerName);
  p.EventProperty("BeforeConnect", &TCustomRemoteServer::BeforeConnect);
  p.EventProperty("AfterConnect", &TCustomRemoteServer::AfterConnect);
  p.EventProperty("BeforeDisconnect", &TCustomRemoteServer::BeforeDisconnect);
  p.EventProperty("AfterDisconnect", &TCustomRemoteServer::AfterDisconnect);
}

TCustomRemoteServer::TCustomRemoteServer(core::TComponent* owner) : TComponent(owner) {}

TCustomRemoteServer::~TCustomRemoteServer() = default;

// A connection still open when freed is ended without its events (their handlers may belong
// to an owner that is being freed too); Free calls this while the object is whole.
void TCustomRemoteServer::BeforeDestruction() {
  if (madeByDoConnect_) {
    appServer_.reset();
    madeByDoConnect_ = false;
    // Destruction must go on, so a failure to disconnect is swallowed.
    try {
      DoDisconnect();
    } catch (...) {
    }
  }
  TComponent::BeforeDestruction();
}

void TCustomRemoteServer::SetConnected(bool value) {
  if (value == Connected()) return;
  if (value) {
    BeforeConnect(this);
    // If this throws or gives null, appServer_ is untouched and AfterConnect does not fire.
    core::DispatchPtr server = DoConnect();
    if (!server) throw core::EOleError("The connection gave no application server");
    appServer_ = std::move(server);
    madeByDoConnect_ = true;
    AfterConnect(this);
  } else {
    BeforeDisconnect(this);
    // Saved because the state is cleared before DoDisconnect, so a throw there leaves the server
    // already released.
    bool made = madeByDoConnect_;
    appServer_.reset();
    madeByDoConnect_ = false;
    if (made) DoDisconnect();
    AfterDisconnect(this);
  }
}

core::DispatchPtr TCustomRemoteServer::AppServer() {
  if (!Connected()) SetConnected(true);
  return appServer_;
}

void TCustomRemoteServer::SetAppServer(core::DispatchPtr server) {
  // Ends the old connection with its events; the given server then fires none, and null simply
  // leaves the object without a server.
  if (Connected()) SetConnected(false);
  if (!server) return;
  appServer_ = std::move(server);
  madeByDoConnect_ = false;
}

core::DispatchPtr TInProcessConnection::DoConnect() {
  if (ServerName().empty()) throw core::EOleError("The connection has no server name");
  return core::CreateOleObject(ServerName());
}

}  // namespace midas
