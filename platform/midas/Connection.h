#pragma once
// Connection components: what a data module owns to reach its application server. The base
// class hands out the server object (AppServer) and keeps the connected flag; a derived class
// says how a connection is made (DoConnect) and ended (DoDisconnect). Client datasets name a
// connection as their RemoteServer.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Dispatch.h"

namespace midas {

class TCustomRemoteServer : public core::TComponent {
  ORM_CLASS(TCustomRemoteServer)
 public:
  explicit TCustomRemoteServer(core::TComponent* owner);
  ~TCustomRemoteServer() override;

  bool Connected() const { return static_cast<bool>(appServer_); }
  // True connects through DoConnect (Before/AfterConnect around it); False disconnects.
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // The application server object; connects first when not connected.
  core::DispatchPtr AppServer();
  // Installs an object made elsewhere (an in-process server) as this connection's server;
  // the connection then counts as connected. An empty pointer disconnects.
  void SetAppServer(core::DispatchPtr server);

  // The class name of the application server.
  const std::string& ServerName() const { return serverName_; }
  void SetServerName(const std::string& name) { serverName_ = name; }

  core::TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

 protected:
  // Makes the connection and returns the server object; raises when it cannot.
  virtual core::DispatchPtr DoConnect() = 0;
  // Ends a connection that DoConnect made. Free calls it for a connection still open.
  virtual void DoDisconnect() {}
  void BeforeDestruction() override;

 private:
  core::DispatchPtr appServer_;
  bool madeByDoConnect_ = false;
  std::string serverName_;
};

// Creates the application server in this process by its class name (core::CreateOleObject).
class TInProcessConnection : public TCustomRemoteServer {
  ORM_CLASS_NO_PROPERTIES(TInProcessConnection, TCustomRemoteServer)
 public:
  using TCustomRemoteServer::TCustomRemoteServer;

 protected:
  core::DispatchPtr DoConnect() override;
};

}  // namespace midas
