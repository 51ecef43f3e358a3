// The work manager on a machine without the embedded server: any address but 127.0.0.1 goes
// to the server program over the socket, proving the installation's shared secret.
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/win/Registry.h"
#include "tests/services/appserver/ServerProcess.h"
#include "tests/services/workcenter/WorkCenterFixture.h"

namespace workcenter::testing {
namespace {

using core::Arg;
using core::VarArrayOf;
using core::Variant;

TEST_F(WorkCenterTest, ServicesReachTheServerProgramOverTheSocket) {
  win::SetRegistryFile(files.registryFile);  // where the shared secret is found
  appserver::testing::ServerProcess server(files.serverProfile, options.folder + "/server.log");
  WorkManagerSettings remote = settings;
  remote.server.address = "localhost";
  remote.server.port = server.Port();
  ASSERT_FALSE(remote.server.passwordFile.empty());  // the planner's, from the profile
  WorkManager overSocket(remote);
  overSocket.Call("Connect");
  EXPECT_EQ(overSocket.Call("GetMessage", {"E", "000003"}).AsString(), "[%s]必须输入!");
  auto validator = overSocket.Call("Com_Validator").AsDispatch();
  Variant database = options.database, keys = VarArrayOf({"W01"}), row;
  EXPECT_TRUE(validator
                  ->Call("CheckValue",
                         {"CMSMC", "01", Arg::ByRef(database), Arg::ByRef(keys), Arg::ByRef(row)})
                  .AsBoolean());
  EXPECT_EQ(row[0].AsString(), "原料仓");
  // Without the user's password the server program refuses the sign-in.
  remote.server.passwordFile.clear();
  EXPECT_THROW(WorkManager(remote).Call("Connect"), core::EOleException);
  win::SetRegistryFile("");
}

}  // namespace
}  // namespace workcenter::testing
