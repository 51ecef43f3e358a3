#pragma once
// Records the events of the component model in order ("edName.OnEnter",
// "frmSample.OnKeyDown(13)"), so tests compare traces instead of poking at handlers. Key
// events are recorded when the control has a handler for them; every other event whenever
// it fires, handler or not.
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/Forms.h"

namespace vcl::testing {

class TEventTrace {
 public:
  // Records the events of this application while the trace lives.
  explicit TEventTrace(TApplication& application = Application());
  ~TEventTrace();
  TEventTrace(const TEventTrace&) = delete;
  TEventTrace& operator=(const TEventTrace&) = delete;

  const std::vector<std::string>& Events() const { return events_; }
  // The events whose event name is one of `names` ("OnEnter", "OnExit" ...).
  std::vector<std::string> Only(std::initializer_list<std::string_view> names) const;
  void Clear() { events_.clear(); }

 private:
  TApplication& app_;
  std::vector<std::string> events_;
};

}  // namespace vcl::testing
