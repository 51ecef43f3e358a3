/*
 * Opens a fresh datagram socket for each call, sends the state and closes it again. Failures show
 * only in the return value, so the caller can carry on without a service manager.
 */
#include "services/appserver/ServiceManager.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "platform/win/System.h"

namespace appserver {

bool NotifyServiceManager(const std::string& state) {
  const std::string path = win::GetEnvironmentVariable("NOTIFY_SOCKET");
  sockaddr_un address{};
  // Needs a prefix and one more character, and room for the closing zero that the zeroed address
  // supplies.
  if (path.size() < 2 || path.size() >= sizeof address.sun_path) return false;
  if (path[0] != '/' && path[0] != '@') return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (path[0] == '@') address.sun_path[0] = '\0';  // the abstract namespace
  // Counts just the bytes in use, because trailing zeros would become part of an abstract name.
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const ssize_t sent = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), length);
  ::close(fd);
  return sent == static_cast<ssize_t>(state.size());
}

}  // namespace appserver
