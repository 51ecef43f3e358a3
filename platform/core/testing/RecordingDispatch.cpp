/*
 * Plays a scripted automation object and logs what it was asked. The setup methods fill one script
 * per member name, compared without case, and return the object so that they chain. Invoke logs
 * the call first, then settles it from the script, from an earlier property write, or by raising.
 * The query methods read the log and the stored writes, and hand out copies.
 */
#include "platform/core/testing/RecordingDispatch.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

namespace core::testing {

bool RecordingDispatch::NoCase::operator()(std::string_view a, std::string_view b) const {
  return CompareText(a, b) < 0;
}

RecordingDispatch& RecordingDispatch::Answer(const std::string& member, Variant result) {
  return Answer(member, [result](Params&) { return result; });
}

RecordingDispatch& RecordingDispatch::Answer(const std::string& member, AnswerFn answer) {
  Script& s = scripts_[member];
  s.answer = std::move(answer);
  s.hasAnswer = true;
  return *this;
}

RecordingDispatch& RecordingDispatch::AnswerOnce(const std::string& member, Variant result) {
  scripts_[member].once.push_back(std::move(result));
  return *this;
}

RecordingDispatch& RecordingDispatch::Output(const std::string& member, size_t index,
                                             Variant value) {
  scripts_[member].outputs.emplace_back(index, std::move(value));
  return *this;
}

RecordingDispatch& RecordingDispatch::Raise(const std::string& member, std::string message) {
  Script& s = scripts_[member];
  s.raise = std::move(message);
  s.raises = true;
  return *this;
}

RecordingDispatch& RecordingDispatch::AcceptAnything(bool accept) {
  acceptAnything_ = accept;
  return *this;
}

std::vector<RecordedCall> RecordingDispatch::CallsOf(std::string_view member) const {
  std::vector<RecordedCall> found;
  for (const RecordedCall& c : calls_)
    if (SameText(c.name, member)) found.push_back(c);
  return found;
}

std::vector<std::string> RecordingDispatch::CallNames() const {
  std::vector<std::string> names;
  for (const RecordedCall& c : calls_) names.push_back(c.name);
  return names;
}

RecordedCall RecordingDispatch::LastCall(std::string_view member) const {
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
    if (SameText(it->name, member)) return *it;
  throw EOleError("The fake was never called with " + std::string(member));
}

Variant RecordingDispatch::PutValue(std::string_view property) const {
  auto it = puts_.find(property);
  return it == puts_.end() ? Variant() : it->second;
}

Variant RecordingDispatch::Invoke(std::string_view name, InvokeKind kind, Params& params) {
  RecordedCall call{std::string(name), kind, {}};
  for (size_t i = 0; i < params.Count(); ++i) call.args.push_back(params[i]);
  // Logged before anything is decided, so a call that ends in an exception is in the log as well.
  calls_.push_back(call);

  auto it = scripts_.find(name);
  // The last argument is kept as the property's value, even when the script then raises. Of the
  // script, a write heeds only Raise: answers and outputs are for calls and reads.
  if (kind == InvokeKind::PropertyPut) {
    if (params.Count() > 0) puts_[std::string(name)] = params[params.Count() - 1];
    if (it == scripts_.end() || !it->second.raises) return Variant();
  }
  if (it == scripts_.end()) {
    // A property written earlier reads back; anything else is unknown.
    auto put = puts_.find(name);
    if (kind == InvokeKind::PropertyGet && put != puts_.end()) return put->second;
    if (acceptAnything_) return Variant();
    RaiseUnknownMember(name);
  }
  // A scripted property no longer reads back what was written to it; the script alone answers,
  // with Empty when it holds outputs only.
  Script& s = it->second;
  if (s.raises) throw EOleException(s.raise);
  for (const auto& [index, value] : s.outputs)
    if (index < params.Count()) params[index] = value;
  // With 1 and 2 queued and 3 as the standing answer, four calls return 1, 2, 3, 3.
  if (!s.once.empty()) {
    Variant result = std::move(s.once.front());
    s.once.pop_front();
    return result;
  }
  if (s.hasAnswer) return s.answer(params);
  return Variant();
}

}  // namespace core::testing
