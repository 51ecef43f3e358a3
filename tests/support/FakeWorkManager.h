#pragma once
// A recording work manager for unit tests of the brokers and of single rules: the work
// manager and its six service objects are recording fakes (platform/core/testing), already
// wired as the real one hands them out. Script what a rule needs on the service object it
// calls; everything else raises as an object without that member would.
//
//   FakeWorkManager wm;
//   wm.validator->Answer("CheckValue", true).Output("CheckValue", 4, VarArrayOf({"S001"}));
//   brokers.SetWorkManager(core::Variant(wm.manager));   // then CreateComObjects ...
//   EXPECT_EQ(wm.validator->LastCall("CheckValue").args[0].AsString(), "PURMA");
#include <memory>

#include "platform/core/testing/RecordingDispatch.h"

namespace testsupport {

struct FakeWorkManager {
  using Fake = core::testing::RecordingDispatch;

  std::shared_ptr<Fake> manager = std::make_shared<Fake>();
  std::shared_ptr<Fake> datePicker = std::make_shared<Fake>();  // Com_InputDate
  std::shared_ptr<Fake> varManager = std::make_shared<Fake>();  // Com_VarManager
  std::shared_ptr<Fake> validator = std::make_shared<Fake>();   // Com_Validator
  std::shared_ptr<Fake> lookup = std::make_shared<Fake>();      // Com_F2Window
  std::shared_ptr<Fake> phrase = std::make_shared<Fake>();      // Com_Phrase
  std::shared_ptr<Fake> counter = std::make_shared<Fake>();     // Com_Counter

  // ProductID: edition 3 until a test writes another; GetMessage answers "Sev/Code" so a test can
  // tell which message was shown; the translation methods give their value back.
  FakeWorkManager() {
    manager->Answer("Com_InputDate", core::Variant(core::DispatchPtr(datePicker)))
        .Answer("Com_VarManager", core::Variant(core::DispatchPtr(varManager)))
        .Answer("Com_Validator", core::Variant(core::DispatchPtr(validator)))
        .Answer("Com_F2Window", core::Variant(core::DispatchPtr(lookup)))
        .Answer("Com_Phrase", core::Variant(core::DispatchPtr(phrase)))
        .Answer("Com_Counter", core::Variant(core::DispatchPtr(counter)))
        .Answer("ProductID", Edition(manager))
        .Answer("GetMessage",
                [](core::Params& p) {
                  return core::Variant(core::VarToStr(p[0]) + "/" + core::VarToStr(p[1]));
                })
        .Answer("BIG5toGB", [](core::Params& p) { return p[0]; })
        .Answer("GBtoBig5", [](core::Params& p) { return p[0]; });
    validator->Answer("ProductID", Edition(validator));
  }

 private:
  static Fake::AnswerFn Edition(const std::shared_ptr<Fake>& object) {
    return [weak = std::weak_ptr<Fake>(object)](core::Params&) {
      auto self = weak.lock();
      core::Variant put = self ? self->PutValue("ProductID") : core::Variant();
      return put.IsEmpty() ? core::Variant(static_cast<int32_t>(3)) : put;
    };
  }
};

}  // namespace testsupport
