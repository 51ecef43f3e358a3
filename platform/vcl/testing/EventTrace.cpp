/*
 * Turns each event the application reports into a line of text and keeps the lines in order of
 * arrival. The constructor hooks in the observer, the destructor removes it.
 */
#include "platform/vcl/testing/EventTrace.h"

namespace vcl::testing {

TEventTrace::TEventTrace(TApplication& application) : app_(application) {
  app_.SetEventObserver([this](const core::TComponent& sender, std::string_view event,
                               std::string_view detail) {
    std::string entry = (sender.Name().empty() ? std::string(sender.ClassName()) : sender.Name());
    entry += ".";
    entry += event;
    if (!detail.empty()) {
      entry += "(";
      entry += detail;
      entry += ")";
    }
    events_.push_back(std::move(entry));
  });
}

TEventTrace::~TEventTrace() { app_.SetEventObserver(nullptr); }

std::vector<std::string> TEventTrace::Only(std::initializer_list<std::string_view> names) const {
  std::vector<std::string> result;
  for (const std::string& entry : events_) {
    // "edName.OnKeyDown(13)" is compared as "OnKeyDown": the text after the first dot, up to the
    // parenthesis. Without a parenthesis, find gives npos and the rest stays whole.
    size_t dot = entry.find('.');
    std::string_view event = std::string_view(entry).substr(dot + 1);
    event = event.substr(0, event.find('('));
    for (std::string_view name : names)
      if (event == name) {
        result.push_back(entry);
        break;
      }
  }
  return result;
}

}  // namespace vcl::testing
