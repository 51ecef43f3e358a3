#pragma once
// The automation servers are created by class name with no arguments; they reach the
// application server through the sign-in of the work manager of this process.
#include "platform/core/Exceptions.h"
#include "services/workcenter/ServerSession.h"

namespace automation {

// Raises EOleException when no work manager has signed in.
inline std::shared_ptr<workcenter::ServerSession> RequireSession() {
  auto session = workcenter::ActiveSession();
  if (!session) throw core::EOleException("No work manager of this process has signed in");
  return session;
}

}  // namespace automation
