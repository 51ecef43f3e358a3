/*
 * Checks when a connection component creates, hands out and lets go of its application server. The
 * in-process connection finds a server by class name through a registered factory, while a fake
 * connection counts the connect and disconnect steps asked of a derived class. Event handlers
 * write a trace, so the order of notifications is checked along with the state.
 */
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/midas/Connection.h"
#include "platform/midas/MemoryAppServer.h"

namespace midas {
namespace {

using Trace = std::vector<std::string>;

// The handlers keep a reference to trace, so it must still exist whenever the connection opens or
// closes.
void Watch(TCustomRemoteServer& connection, Trace& trace) {
  connection.BeforeConnect = {[&](core::TObject*) { trace.push_back("BeforeConnect"); }};
  connection.AfterConnect = {[&](core::TObject*) { trace.push_back("AfterConnect"); }};
  connection.BeforeDisconnect = {[&](core::TObject*) { trace.push_back("BeforeDisconnect"); }};
  connection.AfterDisconnect = {[&](core::TObject*) { trace.push_back("AfterDisconnect"); }};
}

TEST(InProcessConnection, CreatesTheServerByItsClassNameWhenFirstAsked) {
  int created = 0;
  core::ScopedOleClass registration("Test.Server", [&] {
    ++created;
    return std::make_shared<MemoryAppServer>();
  });
  auto connection = core::MakeOwned<TInProcessConnection>(nullptr);
  Trace trace;
  Watch(*connection, trace);
  EXPECT_TRUE(core::SetStringProp(connection.get(), "ServerName", "Test.Server"));
  // Setting the name alone does not connect; the first AppServer call does. The second returns the
  // same object, so the factory runs once.
  EXPECT_FALSE(connection->Connected());
  core::DispatchPtr server = connection->AppServer();
  ASSERT_NE(server, nullptr);
  EXPECT_TRUE(connection->Connected());
  EXPECT_EQ(connection->AppServer(), server);
  EXPECT_EQ(created, 1);
  connection->SetConnected(false);
  EXPECT_FALSE(connection->Connected());
  EXPECT_EQ(trace, (Trace{"BeforeConnect", "AfterConnect", "BeforeDisconnect", "AfterDisconnect"}));
}

// Two different failures: a name that nobody registered fails in Open with EOleSysError, while an
// empty name makes AppServer throw EOleError.
TEST(InProcessConnection, AnUnknownClassNameLeavesItDisconnected) {
  auto connection = core::MakeOwned<TInProcessConnection>(nullptr);
  connection->SetServerName("Nobody.Registered");
  EXPECT_THROW(connection->Open(), core::EOleSysError);
  EXPECT_FALSE(connection->Connected());
  connection->SetServerName("");
  EXPECT_THROW(connection->AppServer(), core::EOleError);
}

// Counts what a derived connection is asked to do.
class FakeConnection : public TCustomRemoteServer {
 public:
  FakeConnection(int& connects, int& disconnects)
      : TCustomRemoteServer(nullptr), connects_(connects), disconnects_(disconnects) {}

 protected:
  core::DispatchPtr DoConnect() override {
    ++connects_;
    return std::make_shared<MemoryAppServer>();
  }
  void DoDisconnect() override { ++disconnects_; }

 private:
  // References to the test's counters, so the counts can still be read after the connection has
  // been freed.
  int &connects_, &disconnects_;
};

TEST(RemoteServer, AnInstalledServerNeedsNoConnectAndFreeingEndsAnOpenConnection) {
  int connects = 0, disconnects = 0;
  {
    auto connection = core::MakeOwned<FakeConnection>(connects, disconnects);
    auto installed = std::make_shared<MemoryAppServer>();
    connection->SetAppServer(installed);
    EXPECT_TRUE(connection->Connected());
    EXPECT_EQ(connection->AppServer(), installed);
    EXPECT_EQ(connects, 0);
    // Close also drops the installed server, which is why the Open below has to call DoConnect.
    connection->Close();  // nothing of DoConnect's to end
    EXPECT_EQ(disconnects, 0);
    connection->Open();
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(core::GetOrdinalProp(connection.get(), "Connected").AsInteger(), 1);
  }
  // Freeing has to disconnect while the derived object is still whole: a virtual call from the
  // base destructor would no longer reach FakeConnection's DoDisconnect.
  EXPECT_EQ(disconnects, 1);
}

}  // namespace
}  // namespace midas
