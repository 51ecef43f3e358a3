#pragma once
// What the tests of the brokers and the windows script on the recording work manager: the
// message catalogue by severity and code, and system values as the variable manager gives
// them.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/FakeWorkManager.h"

namespace brokertest {

using core::Variant;

// A work manager whose GetMessage answers from `messages` ("E000004" -> text; '' when
// missing), and that accepts Connect and CallHelp.
struct ScriptedWorkManager : testsupport::FakeWorkManager {
  ScriptedWorkManager() {
    manager
        ->Answer("GetMessage",
                 [this](core::Params& p) {
                   auto it = messages.find(core::VarToStr(p[0]) + core::VarToStr(p[1]));
                   return Variant(it == messages.end() ? "" : it->second);
                 })
        .Answer("Connect", Variant())
        .Answer("CallHelp", Variant());
  }
  Variant Object() const { return Variant(core::DispatchPtr(manager)); }
  std::map<std::string, std::string> messages;
};

// System values as the variable manager returns them: [0, i] name, [1, i] value.
inline Variant SysInfoArray(const std::vector<std::pair<std::string, std::string>>& values) {
  Variant array = core::VarArrayCreate({0, 1, 0, static_cast<int>(values.size()) - 1});
  for (size_t i = 0; i < values.size(); ++i) {
    array.At(0, static_cast<int>(i)) = values[i].first;
    array.At(1, static_cast<int>(i)) = values[i].second;
  }
  return array;
}

}  // namespace brokertest
