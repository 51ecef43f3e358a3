#pragma once
// A fake work manager and its service objects for unit tests: every call is recorded with its
// arguments, and the answers come from fields the test sets.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"

namespace fakes {

using core::Variant;

struct FakeCall {
  std::string method;
  std::vector<Variant> args;
};

// A dispatch object whose methods record their call and answer from `answers` (by method,
// without regard to case) or from a handler.
class FakeService : public core::DispatchObject {
 public:
  using Handler = std::function<Variant(core::Params&)>;
  void On(const std::string& method, Handler handler) {
    AddMethod(method, [this, method, handler](core::Params& p) {
      FakeCall call{method, {}};
      for (size_t i = 0; i < p.Count(); ++i) call.args.push_back(p[i]);
      calls.push_back(call);
      return handler(p);
    });
  }
  void Answer(const std::string& method, Variant answer) {
    On(method, [answer](core::Params&) { return answer; });
  }
  void Raise(const std::string& method, const std::string& message) {
    On(method, [message](core::Params&) -> Variant { throw core::EOleException(message); });
  }
  void Property(const std::string& name, GetterFn getter, SetterFn setter = {}) {
    AddProperty(name, std::move(getter), std::move(setter));
  }
  // The calls of one method, in order.
  std::vector<FakeCall> CallsOf(const std::string& method) const {
    std::vector<FakeCall> found;
    for (const FakeCall& c : calls)
      if (c.method == method) found.push_back(c);
    return found;
  }
  std::vector<FakeCall> calls;
};

// The work manager: messages "<severity><code>" from `messages`, edition `productID`, and the
// six service objects it hands out.
class FakeWorkManager : public FakeService {
 public:
  FakeWorkManager() {
    On("GetMessage", [this](core::Params& p) {
      auto it = messages.find(core::VarToStr(p[0]) + core::VarToStr(p[1]));
      return Variant(it == messages.end() ? "" : it->second);
    });
    Property("ProductID", [this](core::Params&) {
      if (productID.IsEmpty()) throw core::EOleException("no edition");
      return productID;
    });
    auto hand = [this](const char* name, std::shared_ptr<FakeService> service) {
      On(name, [service](core::Params&) { return Variant(core::DispatchPtr(service)); });
    };
    hand("Com_InputDate", inputDay);
    hand("Com_VarManager", varManager);
    hand("Com_Validator", validator);
    hand("Com_F2Window", f2Window);
    hand("Com_Phrase", phrase);
    hand("Com_Counter", counter);
    Answer("Connect", Variant());
    Answer("CallHelp", Variant());
    validator->Property(
        "ProductID", [this](core::Params&) { return validatorProductID; },
        [this](const Variant& v) { validatorProductID = v; });
  }

  std::map<std::string, std::string> messages;
  Variant productID = int32_t(3);
  Variant validatorProductID;
  std::shared_ptr<FakeService> inputDay = std::make_shared<FakeService>();
  std::shared_ptr<FakeService> varManager = std::make_shared<FakeService>();
  std::shared_ptr<FakeService> validator = std::make_shared<FakeService>();
  std::shared_ptr<FakeService> f2Window = std::make_shared<FakeService>();
  std::shared_ptr<FakeService> phrase = std::make_shared<FakeService>();
  std::shared_ptr<FakeService> counter = std::make_shared<FakeService>();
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

}  // namespace fakes
