#pragma once
// Tells the service manager (systemd) how the server program stands: "READY=1" once it
// listens, "STOPPING=1" when it begins to stop. The state is one datagram to the socket that
// $NOTIFY_SOCKET names (a path, or "@name" in the abstract namespace); without the variable
// nothing is sent, as when the program runs by hand.
#include <string>

namespace appserver {

// True when the datagram was sent; false without $NOTIFY_SOCKET or when the send failed.
bool NotifyServiceManager(const std::string& state);

}  // namespace appserver
