/*
 * Exercises late-bound calls on automation objects, using two fakes that register their members by
 * name as lambdas. The tests reach those lambdas through Call, Get and Put, through CallOn when
 * the object sits in a Variant, or through CreateOleObject once a factory is registered under a
 * class name. The class registry outlives a single test, so tests that add a factory also take it
 * out again. Refusals are checked by exception type and, where callers may show the text, by
 * message.
 */
#include "platform/core/Dispatch.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"

#include <map>

using namespace core;

namespace {

// Its handlers capture this, so they count and rename on the very instance that is called. That
// makes calls_ and name_ per object, and each test starts from a fresh counter.
class FakeCounter : public DispatchObject {
 public:
  FakeCounter() {
    AddMethod("Increment", [this](Params& p) {
      // No argument count is checked here: a call without arguments is refused when p[0] is
      // accessed, which the missing-argument test relies on.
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
  // Two results come back from one call: the return value is the call count, 1, while the variable
  // passed with ByRef goes from 41 to 42.
  EXPECT_EQ(counter.Call("INCREMENT", {Arg::ByRef(value)}).AsInteger(), 1);
  EXPECT_EQ(value.AsInteger(), 42);
  Variant copy = 1;
  // Passed without ByRef, the handler's write to p[0] lands on the call's own copy, so the
  // caller's variable stays 1.
  counter.Call("increment", {copy});
  EXPECT_EQ(copy.AsInteger(), 1);
  counter.Put("name", "renamed");
  EXPECT_EQ(counter.Get("NAME").AsString(), "renamed");
}

TEST(Dispatch, UnknownMemberAndMissingArgumentRaiseAutomationErrors) {
  FakeCounter counter;
  try {
    counter.Call("Decrement");
    // FAIL records the failure and returns from the test; it does not throw, so the catch below
    // cannot swallow it.
    FAIL() << "no error";
  } catch (const EOleError& e) {
    EXPECT_NE(std::string(e.what()).find("Decrement"), std::string::npos);
  }
  EXPECT_THROW(counter.Call("Increment"), EOleException);
}

TEST(Dispatch, RegistryCreatesByClassNameAndRefusesUnknownNames) {
  EXPECT_THROW(CreateOleObject("Nobody.Class1"), EOleSysError);
  {
    // The registration lasts for this block only, which is why the check after the block expects
    // the name to be gone.
    ScopedOleClass registered("Fake.Counter", [] { return std::make_shared<FakeCounter>(); });
    DispatchPtr object = CreateOleObject("fake.counter");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Get("Name").AsString(), "counter");
  }
  EXPECT_FALSE(IsOleClassRegistered("Fake.Counter"));
}

namespace {

// An object with an indexed property, a read-only property and optional arguments.
class FakeSheet : public DispatchObject {
 public:
  FakeSheet() {
    AddIndexedProperty(
        "Cells",
        [this](Params& p) {
          // Uses find rather than operator[], so reading an unset cell yields Empty without adding
          // an entry that Count would include.
          auto it = cells_.find({p[0].AsInteger(), p[1].AsInteger()});
          return it == cells_.end() ? Variant() : it->second;
        },
        [this](Params& at, const Variant& v) {
          cells_[{at[0].AsInteger(), at[1].AsInteger()}] = v;
        });
    AddProperty(
        "Last", [this](Params&) { return last_; }, [this](const Variant& v) { last_ = v; });
    // Range["A1"] is an object whose Value writes cell (1, 1).
    AddProperty("Range", [this](Params& p) {
      // The range keeps a reference to this sheet, so the sheet must outlive the ranges it hands
      // out. The cast to Dispatch makes the Variant hold an object pointer of the interface type.
      auto range = std::make_shared<FakeRange>(*this, p[0].AsString());
      return Variant(std::static_pointer_cast<Dispatch>(range));
    });
    // Registered without a setter, which is what makes a Put to Count fail.
    AddProperty("Count", [this](Params&) { return Variant(static_cast<int>(cells_.size())); });
    AddMethod("SetCell", [this](Params& p) {
      cells_[{p[0].AsInteger(), p[1].AsInteger()}] = p[2];
      return Variant();
    });
    AddMethod("Greet",
              [](Params& p) { return Variant("hello " + p.Optional(0, "world").AsString()); });
  }
  // Public so that a test can look at the stored value directly, without going through the Get it
  // is testing.
  Variant last_;
  std::map<std::pair<int, int>, Variant> cells_;

 private:
  class FakeRange : public DispatchObject {
   public:
    FakeRange(FakeSheet& sheet, const std::string& address) {
      // Takes one column letter followed by the row number: "B2" gives col = 'B' - 'A' + 1 = 2 and
      // row = 2.
      int col = address.at(0) - 'A' + 1, row = std::stoi(address.substr(1));
      AddProperty(
          "Value",
          [&sheet, row, col](Params&) {
            // operator[] adds an Empty entry when the cell is unset, so a read through Value can
            // raise Count, unlike a read through Cells.
            return sheet.cells_[{row, col}];
          },
          [&sheet, row, col](const Variant& v) {
            sheet.cells_[{row, col}] = v;
          });
    }
  };
};

TEST(Dispatch, IndexedPropertiesAndOptionalArguments) {
  FakeSheet sheet;
  sheet.Call("setcell", {1, 2, "x"});
  EXPECT_EQ(sheet.Get("Cells", {1, 2}).AsString(), "x");
  EXPECT_TRUE(sheet.Get("Cells", {2, 2}).IsEmpty());
  EXPECT_EQ(sheet.Call("Greet").AsString(), "hello world");
  EXPECT_EQ(sheet.Call("Greet", {"li"}).AsString(), "hello li");
  EXPECT_EQ(sheet.Call("count").AsInteger(), 1);  // a property read written as a call
}

TEST(Dispatch, IndexedWritesReachTheObjectWithTheirIndexes) {
  FakeSheet sheet;
  sheet.Put("Cells", {3, 4}, "产品");
  EXPECT_EQ(sheet.Get("cells", {3, 4}).AsString(), "产品");
  EXPECT_TRUE(sheet.Get("Cells", {4, 3}).IsEmpty());
  // The write passes through a temporary range object and must still reach the sheet, because the
  // range stores nothing itself.
  sheet.Get("Range", {"B2"}).AsDispatch()->Put("Value", 12.5);
  EXPECT_EQ(sheet.Get("Cells", {2, 2}).AsDouble(), 12.5);
  EXPECT_EQ(sheet.Get("Range", {"B2"}).AsDispatch()->Get("Value").AsDouble(), 12.5);
  // Indexes for a property that takes none, or too few, are refused and nothing changes.
  EXPECT_THROW(sheet.Put("Last", {1}, 5), EOleException);
  EXPECT_TRUE(sheet.last_.IsEmpty());
  // One index where the setter reads two: at[1] raises, so no cell is assigned.
  EXPECT_THROW(sheet.Put("Cells", {1}, 5), EOleException);
  sheet.Put("Last", 5);
  EXPECT_EQ(sheet.last_.AsInteger(), 5);
}

TEST(Dispatch, WritingAReadOnlyPropertyNamesIt) {
  FakeSheet sheet;
  try {
    sheet.Put("Count", 3);
    FAIL() << "no error";
  } catch (const EOleError& e) {
    EXPECT_EQ(e.Message(), "Method 'Count' not supported by automation object");
  }
}

TEST(Dispatch, MissingArgumentIsAnAutomationError) {
  FakeSheet sheet;
  try {
    sheet.Get("Cells", {1});
    FAIL() << "no error";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), "Invalid number of parameters");
  }
}

TEST(Dispatch, CallsOnVariantsNeedAnObject) {
  Variant object(std::static_pointer_cast<Dispatch>(std::make_shared<FakeSheet>()));
  EXPECT_EQ(CallOn(object, "Greet", {"you"}).AsString(), "hello you");
  EXPECT_THROW(CallOn(Variant("not an object"), "Greet"), EVariantTypeCastError);
  EXPECT_THROW(CallOn(Variant(), "Greet"), EVariantTypeCastError);
}

TEST(Dispatch, ScopedClassPutsBackThePreviousFactory) {
  RegisterOleClass("Fake.Sheet", [] { return std::make_shared<FakeSheet>(); });
  {
    // Registered in other letter case on purpose: it must hide the entry for "Fake.Sheet" instead
    // of standing beside it.
    ScopedOleClass replaced("FAKE.SHEET", [] { return std::make_shared<FakeCounter>(); });
    EXPECT_EQ(CreateOleObject("Fake.Sheet")->Get("Name").AsString(), "counter");
  }
  EXPECT_EQ(CreateOleObject("Fake.Sheet")->Call("Greet").AsString(), "hello world");
  // RegisterOleClass has no scope of its own, so without this line the factory would remain for
  // later tests and the refusal below could not be seen.
  UnregisterOleClass("Fake.Sheet");
  try {
    CreateOleObject("Fake.Sheet");
    FAIL() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.Message(), "Invalid class string");
  }
}

}  // namespace
