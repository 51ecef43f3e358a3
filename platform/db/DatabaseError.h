#pragma once
// The dataset layer's failures are core::EDatabaseError with a message for the user.
#include <string>

#include "platform/core/Exceptions.h"

namespace db {

[[noreturn]] inline void DatabaseError(const std::string& message) {
  throw core::EDatabaseError(message);
}

}  // namespace db
