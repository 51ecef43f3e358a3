// The recording fake of automation objects: what later unit tests rely on when they put it
// in place of a validator, a counter or a work manager.
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/core/testing/RecordingDispatch.h"

namespace core::testing {
namespace {

TEST(RecordingDispatchTest, CallsAreLoggedWithTheArgumentsAsPassed) {
  auto fake = std::make_shared<RecordingDispatch>();
  fake->Answer("CheckValue", true).Output("CheckValue", 4, VarArrayOf({"S001", "华东电子"}));
  Variant database = "ORMDEMO", keys = VarArrayOf({"S001"}), row = "before";
  EXPECT_TRUE(fake->Call("checkvalue",
                         {"PURMA", "01", Arg::ByRef(database), Arg::ByRef(keys), Arg::ByRef(row)})
                  .AsBoolean());
  EXPECT_EQ(row[1].AsString(), "华东电子");  // the by-reference output was filled
  RecordedCall call = fake->LastCall("CheckValue");
  EXPECT_EQ(call.name, "checkvalue");
  ASSERT_EQ(call.args.size(), 5u);
  EXPECT_EQ(call.args[0].AsString(), "PURMA");
  EXPECT_EQ(call.args[3][0].AsString(), "S001");
  EXPECT_EQ(call.args[4].AsString(), "before");  // logged before the fake wrote it
  EXPECT_EQ(fake->CountOf("CHECKVALUE"), 1u);
}

TEST(RecordingDispatchTest, AnswersComeFromTheScriptInOrder) {
  RecordingDispatch fake;
  fake.AnswerOnce("GETCOUNTER", 1).AnswerOnce("GETCOUNTER", 2).Answer("GETCOUNTER", 9);
  fake.Answer("GetMessage", [](Params& p) { return Variant("text of " + p[1].AsString()); });
  EXPECT_EQ(fake.Call("GETCOUNTER").AsInteger(), 1);
  EXPECT_EQ(fake.Call("GETCOUNTER").AsInteger(), 2);
  EXPECT_EQ(fake.Call("GETCOUNTER").AsInteger(), 9);
  EXPECT_EQ(fake.Call("GetMessage", {"E", "000001"}).AsString(), "text of 000001");
  fake.Raise("CallHelp", "no help");
  EXPECT_THROW(fake.Call("CallHelp"), EOleException);
  EXPECT_EQ(fake.CallNames(), (std::vector<std::string>{"GETCOUNTER", "GETCOUNTER", "GETCOUNTER",
                                                        "GetMessage", "CallHelp"}));
}

TEST(RecordingDispatchTest, UnscriptedMembersRaiseUnlessAnythingIsAccepted) {
  RecordingDispatch fake;
  EXPECT_THROW(fake.Call("Unknown"), EOleError);
  EXPECT_EQ(fake.CountOf("Unknown"), 1u);  // still logged
  fake.Put("ProductID", 5);                // a property written reads back
  EXPECT_EQ(fake.Get("ProductID").AsInteger(), 5);
  EXPECT_EQ(fake.PutValue("productid").AsInteger(), 5);
  fake.AcceptAnything();
  EXPECT_TRUE(fake.Call("Unknown").IsEmpty());
  EXPECT_THROW(fake.LastCall("NeverCalled"), EOleError);
}

}  // namespace
}  // namespace core::testing
