#pragma once
// A demo installation with the server program on it, and clients of the program that sign
// in as a demo user.
#include "platform/midas/SocketConnection.h"
#include "tests/services/appserver/AppServerFixture.h"
#include "tests/services/appserver/ServerProcess.h"

namespace appserver::testing {

class ServerProgramTest : public AppServerTest {
 protected:
  void SetUp() override {
    AppServerTest::SetUp();
    secret = midas::ReadSecretFile(files.secretFile);
    logFile = options.folder + "/server.log";
  }
  // The server stops before its installation is removed: a running server still holds the
  // database and its write-ahead files open.
  void TearDown() override {
    server.reset();
    AppServerTest::TearDown();
  }
  void Start(std::vector<std::string> extra = {}) {
    server = std::make_unique<ServerProcess>(files.serverProfile, logFile, std::move(extra));
  }
  std::string Password(const std::string& user) {
    return midas::ReadPasswordFile(DemoPasswordFile(files, user));
  }
  // The socket options of a client of the server program that signs in as the user.
  midas::SocketOptions SocketOf(const std::string& user) {
    midas::SocketOptions socket;
    socket.address = "127.0.0.1";
    socket.port = server->Port();
    socket.secret = secret;
    socket.password = Password(user);
    return socket;
  }
  // Opens a channel and calls Connect for the user; the answer of Connect.
  int ConnectOver(core::DispatchPtr& remote, const std::string& user,
                  const midas::SocketOptions& socket) {
    remote = midas::SocketChannel::Open(socket)->AppServer();
    core::Variant args =
        core::VarArrayOf({"ORMANDX06", user, options.company, options.database, "True"});
    return remote->Call("Connect", {core::Arg::ByRef(args)}).AsInteger();
  }
  // A client that Connect accepted.
  core::DispatchPtr Client(const std::string& user = "planner") {
    core::DispatchPtr remote;
    EXPECT_EQ(ConnectOver(remote, user, SocketOf(user)), kConnectAccepted) << user << "\n"
                                                                           << server->Log();
    return remote;
  }

  std::string secret, logFile;
  std::unique_ptr<ServerProcess> server;
};

}  // namespace appserver::testing
