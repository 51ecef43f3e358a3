#pragma once
// A recording fake of an automation object for unit tests: every call, property read and
// property write is logged with its arguments as they were passed; each member answers from
// a script (a fixed value, the next of a queue of values, or a function of the arguments),
// fills by-reference outputs, or raises. A member without a script raises EOleError, as an
// object without that member would, unless the fake was told to accept anything.
//
//   auto validator = std::make_shared<core::testing::RecordingDispatch>();
//   validator->Answer("CheckValue", true).Output("CheckValue", 4, core::VarArrayOf({"S001"}));
//   ... run the rule with the fake as the broker's validator ...
//   EXPECT_EQ(validator->LastCall("CheckValue").args[0].AsString(), "PURMA");
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Dispatch.h"

namespace core::testing {

struct RecordedCall {
  std::string name;  // as the caller spelled it
  InvokeKind kind = InvokeKind::Method;
  std::vector<Variant> args;  // as passed, before the fake wrote any output
};

class RecordingDispatch : public Dispatch {
 public:
  using AnswerFn = std::function<Variant(Params&)>;

  // Every call of the member answers this value (property reads included).
  RecordingDispatch& Answer(const std::string& member, Variant result);
  // Every call answers what the function makes of the arguments (it may write them).
  RecordingDispatch& Answer(const std::string& member, AnswerFn answer);
  // The next call answers this value; queued answers come before the standing one.
  RecordingDispatch& AnswerOnce(const std::string& member, Variant result);
  // Every call writes value into argument `index` (a by-reference output) before answering.
  RecordingDispatch& Output(const std::string& member, size_t index, Variant value);
  // Every call raises EOleException with this text.
  RecordingDispatch& Raise(const std::string& member, std::string message);
  // Members without a script answer Empty instead of raising.
  RecordingDispatch& AcceptAnything(bool accept = true);

  const std::vector<RecordedCall>& Calls() const { return calls_; }
  // The calls of one member, compared without case, in order.
  std::vector<RecordedCall> CallsOf(std::string_view member) const;
  size_t CountOf(std::string_view member) const { return CallsOf(member).size(); }
  // The member names called, in order.
  std::vector<std::string> CallNames() const;
  // The last call of the member; raises EOleError when it was never called.
  RecordedCall LastCall(std::string_view member) const;
  // The last value written to a property (Empty when none was written).
  Variant PutValue(std::string_view property) const;
  void ClearCalls() { calls_.clear(); }

  Variant Invoke(std::string_view name, InvokeKind kind, Params& params) override;

 private:
  struct Script {
    std::deque<Variant> once;
    AnswerFn answer;
    bool hasAnswer = false;
    std::vector<std::pair<size_t, Variant>> outputs;
    std::string raise;
    bool raises = false;
  };
  struct NoCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::map<std::string, Script, NoCase> scripts_;
  std::map<std::string, Variant, NoCase> puts_;
  std::vector<RecordedCall> calls_;
  bool acceptAnything_ = false;
};

}  // namespace core::testing
