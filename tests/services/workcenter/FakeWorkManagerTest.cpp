// The recording work manager of the test support speaks the real one's language: every
// member it scripts is a member of the work manager or of the service object it stands for,
// so a unit test written against the fake calls what the product answers.
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "services/workcenter/ServiceObjects.h"
#include "services/workcenter/WorkManager.h"
#include "tests/support/FakeWorkManager.h"

namespace workcenter::testing {
namespace {

using core::Arg;
using core::VarArrayOf;
using core::Variant;

TEST(FakeWorkManagerTest, TheFakeAnswersWhatTheRealObjectsOffer) {
  testsupport::FakeWorkManager fake;
  WorkManager real{WorkManagerSettings{}};
  for (const char* member :
       {"Com_InputDate", "Com_VarManager", "Com_Validator", "Com_F2Window", "Com_Phrase",
        "Com_Counter", "ProductID", "GetMessage", "BIG5toGB", "GBtoBig5", "Big5ToGB", "GBToBig5"}) {
    EXPECT_TRUE(real.HasMember(member)) << member;
    EXPECT_NO_THROW(fake.manager->Call(member, {"E", "000001"})) << member;
  }
  auto validator = std::dynamic_pointer_cast<core::DispatchObject>(
      MakeServiceObject("Com_Validator", real.State()));
  for (const char* member : {"CheckValue", "QueryData", "QueryMaxSeq", "ProductID"})
    EXPECT_TRUE(validator->HasMember(member)) << member;
}

TEST(FakeWorkManagerTest, AScriptedCheckFillsTheCallersRow) {
  testsupport::FakeWorkManager fake;
  fake.validator->Answer("CheckValue", true).Output("CheckValue", 4, VarArrayOf({"华东电子"}));
  auto validator = fake.manager->Call("Com_Validator").AsDispatch();
  Variant database = "ORMDEMO", keys = VarArrayOf({"S001"}), row;
  EXPECT_TRUE(validator
                  ->Call("CheckValue",
                         {"PURMA", "01", Arg::ByRef(database), Arg::ByRef(keys), Arg::ByRef(row)})
                  .AsBoolean());
  EXPECT_EQ(row[0].AsString(), "华东电子");
  EXPECT_EQ(fake.manager->Call("GetMessage", {"W", "000004"}).AsString(), "W/000004");
  EXPECT_EQ(fake.manager->Get("ProductID").AsInteger(), 3);
  validator->Put("ProductID", 5);
  EXPECT_EQ(validator->Get("ProductID").AsInteger(), 5);
  EXPECT_THROW(fake.counter->Call("GETCOUNTER"), core::EOleError);  // not scripted
}

}  // namespace
}  // namespace workcenter::testing
