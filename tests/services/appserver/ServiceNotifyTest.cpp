// The server program tells the service manager when it is ready and when it stops.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "services/appserver/ServiceManager.h"
#include "tests/services/appserver/ServerProgramTest.h"

namespace appserver::testing {
namespace {

// A datagram socket standing in for the service manager's, bound to a path or, for a name
// that starts with "@", to an abstract address.
class FakeServiceManager {
 public:
  explicit FakeServiceManager(const std::string& name) : name_(name) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name[0] == '@') address.sun_path[0] = '\0';
    ::unlink(name.c_str());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0)
      throw std::runtime_error("cannot bind " + name);
  }
  ~FakeServiceManager() {
    ::close(fd_);
    if (name_[0] == '/') ::unlink(name_.c_str());
  }
  // The next state sent, or empty when none came in time.
  std::string Receive(int timeoutMs = 20000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return "";
    char buffer[256];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }

 private:
  std::string name_;
  int fd_ = -1;
};

class ServiceNotifyTest : public ServerProgramTest {
 protected:
  void TearDown() override {
    unsetenv("NOTIFY_SOCKET");
    ServerProgramTest::TearDown();
  }
};

TEST_F(ServiceNotifyTest, ProgramSaysReadyWhenListeningAndStoppingOnSigterm) {
  const std::string name = "@orm-notify-program-" + std::to_string(::getpid());
  FakeServiceManager manager(name);
  setenv("NOTIFY_SOCKET", name.c_str(), 1);
  Start();  // returns once the program printed its port
  EXPECT_EQ(manager.Receive(), "READY=1");
  Client("planner");  // it serves after saying so
  EXPECT_TRUE(server->Stop());
  EXPECT_EQ(manager.Receive(), "STOPPING=1");
}

TEST_F(ServiceNotifyTest, PathAddressesAndAMissingManager) {
  // A socket path must fit in 108 bytes, so it is kept short.
  const std::string path = "/tmp/orm-notify-" + std::to_string(::getpid());
  {
    FakeServiceManager manager(path);
    setenv("NOTIFY_SOCKET", path.c_str(), 1);
    EXPECT_TRUE(NotifyServiceManager("READY=1"));
    EXPECT_EQ(manager.Receive(), "READY=1");
  }

  unsetenv("NOTIFY_SOCKET");  // run by hand: nothing to tell
  EXPECT_FALSE(NotifyServiceManager("READY=1"));
  setenv("NOTIFY_SOCKET", "relative/socket", 1);
  EXPECT_FALSE(NotifyServiceManager("READY=1"));
  setenv("NOTIFY_SOCKET", path.c_str(), 1);  // its manager is gone
  EXPECT_FALSE(NotifyServiceManager("READY=1"));
}

}  // namespace
}  // namespace appserver::testing
