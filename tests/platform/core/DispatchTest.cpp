#include "platform/core/Dispatch.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"

using namespace core;

namespace {

class FakeCounter : public DispatchObject {
 public:
  FakeCounter() {
    AddMethod("Increment", [this](Params& p) {
      p[0] = p[0].AsInteger() + 1;  // a var parameter
      return Variant(++calls_);
    });
    AddProperty(
        "Name", [this](Params&) { return Variant(name_); },
        [this](const Variant& v) { name_ = v.AsString(); });
  }

 private:
  int calls_ = 0;
  std::string name_ = "counter";
};

}  // namespace

TEST(Dispatch, MembersByNameWithoutRegardToCaseAndByReferenceArguments) {
  FakeCounter counter;
  Variant value = 41;
  EXPECT_EQ(counter.Call("INCREMENT", {Arg::ByRef(value)}).AsInteger(), 1);
  EXPECT_EQ(value.AsInteger(), 42);
  Variant copy = 1;
  counter.Call("increment", {copy});
  EXPECT_EQ(copy.AsInteger(), 1);
  counter.Put("name", "renamed");
  EXPECT_EQ(counter.Get("NAME").AsString(), "renamed");
}

TEST(Dispatch, UnknownMemberAndMissingArgumentRaiseAutomationErrors) {
  FakeCounter counter;
  try {
    counter.Call("Decrement");
    FAIL() << "no error";
  } catch (const EOleError& e) {
    EXPECT_NE(std::string(e.what()).find("Decrement"), std::string::npos);
  }
  EXPECT_THROW(counter.Call("Increment"), EOleException);
}

TEST(Dispatch, RegistryCreatesByClassNameAndRefusesUnknownNames) {
  EXPECT_THROW(CreateOleObject("Nobody.Class1"), EOleSysError);
  {
    ScopedOleClass registered("Fake.Counter", [] { return std::make_shared<FakeCounter>(); });
    DispatchPtr object = CreateOleObject("fake.counter");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Get("Name").AsString(), "counter");
  }
  EXPECT_FALSE(IsOleClassRegistered("Fake.Counter"));
}
