#include "services/automation/transmanager/TransManager.h"

#include "platform/core/Strings.h"
#include "services/automation/Session.h"
#include "services/workcenter/Arguments.h"

namespace automation {

using workcenter::ElementsOf;

namespace {

std::string Text(const std::vector<core::Variant>& values, size_t index) {
  return index < values.size() ? workcenter::ArgText(values[index]) : "";
}

}  // namespace

TransManager::TransManager() {
  AddMethod("DoIt2", [this](core::Params& p) { return core::Variant(Run(p[0], false)); });
  AddMethod("DoCheck", [this](core::Params& p) { return core::Variant(Run(p[0], true)); });
  AddProperty("ReturnSeq", [this](core::Params&) { return returnSeq_; });
  AddProperty("ErrorCode", [this](core::Params&) { return errorCode_; });
  AddProperty("ResultDesc", [this](core::Params&) { return resultDesc_; });
  AddProperty("ErrorDescript", [this](core::Params&) { return errorDescript_; });
  AddMethod("CloseCOM", [this](core::Params&) {
    returnSeq_ = errorCode_ = resultDesc_ = errorDescript_ = core::Variant();
    return core::Variant();
  });
}

// Params: [0] "TXN" + server, [1] company, [2] "S", [3] user, [4] '', [5] the detail
// ['', "N", action, keys..., FLAG, '', confirm date, program], [6..8] code pages.
bool TransManager::Run(const core::Variant& params, bool checkOnly) {
  returnSeq_ = errorCode_ = resultDesc_ = errorDescript_ = core::Variant();
  std::vector<core::Variant> head = ElementsOf(params);
  std::vector<core::Variant> detail = head.size() > 5 ? ElementsOf(head[5]) : head;
  if (head.size() < 6 || detail.size() < 8) {
    Fail(core::VarArrayOf({"E", "200134", core::VarArrayOf({""})}));
    return false;
  }
  size_t keyCount = detail.size() - 7;
  std::vector<core::Variant> keys(detail.begin() + 3, detail.begin() + 3 + keyCount);
  core::Variant request =
      core::VarArrayOf({Text(detail, detail.size() - 1), Text(detail, 2), core::VarArrayOf(keys),
                        Text(detail, 3 + keyCount), Text(detail, 5 + keyCount), Text(head, 3),
                        checkOnly ? "CHECK" : ""});
  core::Variant answer = RequireSession()->Counter("StatusTxn", request);
  if (answer.IsArray() && answer.ElementCount() >= 2 && answer[0].AsInteger() == 0) {
    returnSeq_ = checkOnly ? core::Variant("") : answer[1];
    return true;
  }
  Fail(answer.IsArray() && answer.ElementCount() >= 2 ? answer[1] : core::Variant());
  return false;
}

void TransManager::Fail(const core::Variant& description) {
  resultDesc_ = description;
  std::vector<core::Variant> parts = ElementsOf(description);
  errorCode_ = Text(parts, 0).empty() ? std::string("E") : Text(parts, 0);
  std::string code = Text(parts, 1);
  auto session = workcenter::ActiveSession();
  errorDescript_ = session && !code.empty() ? session->Message(errorCode_.AsString(), code)
                                            : std::string("状态变更失败");
}

void RegisterTransManagerClass() {
  core::RegisterOleClass(kTransManagerClass, [] { return std::make_shared<TransManager>(); });
}

}  // namespace automation
