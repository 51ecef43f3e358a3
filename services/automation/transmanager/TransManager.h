#pragma once
// "TransManagerC.Class1": the status transaction of a document. DoIt2 (Params, Target)
// confirms ("DO") or unconfirms ("UNDO") the head document the parameters name, in one
// transaction on the application server; DoCheck asks, without changing anything, whether
// the document is still there as it was read (before it goes to sign-off). The answer is read
// afterwards from ReturnSeq (the document's number) or ErrorCode, ResultDesc ([severity, message
// code, [arguments]]) and ErrorDescript (the message text); CloseCOM forgets the answer.
#include "platform/core/Dispatch.h"

namespace automation {

inline constexpr const char* kTransManagerClass = "TransManagerC.Class1";

class TransManager : public core::DispatchObject {
 public:
  TransManager();

 private:
  bool Run(const core::Variant& params, bool checkOnly);
  void Fail(const core::Variant& description);

  core::Variant returnSeq_, errorCode_, resultDesc_, errorDescript_;
};

void RegisterTransManagerClass();

}  // namespace automation
