/*
 * Checks that exception types keep their identity when caught through a base class, and that they
 * carry their message and extra data. A parameterized test throws the kinds one by one and looks
 * at them as Exception, while the plain tests cover the family relations, the default text of
 * EAbort and the error codes. A new exception type needs a row in the table and, if handlers catch
 * it by family, a line in the family test.
 */
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>

using namespace core;

namespace {

// Holds a function that throws, not an exception object: storing the objects as Exception would
// slice them down to the base and lose the class under test.
struct KindCase {
  const char* className;
  std::function<void()> raise;
};

class ExceptionKinds : public testing::TestWithParam<KindCase> {};

TEST_P(ExceptionKinds, CarryTheirClassNameAndMessage) {
  try {
    GetParam().raise();
    FAIL() << "nothing raised";
  } catch (const Exception& e) {
    // The reference is to the base type, so the expected name can come only from the object that
    // was thrown. STREQ compares the characters, not the pointers.
    EXPECT_STREQ(e.ClassName(), GetParam().className);
    EXPECT_EQ(e.Message(), std::string(e.what()));
  }
}

// The class name also serves as the test name suffix, so it has to be unique within the table and
// made of characters that googletest accepts in names.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ExceptionKinds,
    testing::Values(KindCase{"Exception", [] { throw Exception("m"); }},
                    KindCase{"EAbort", [] { throw EAbort(); }},
                    KindCase{"EConvertError", [] { throw EConvertError("m"); }},
                    KindCase{"EVariantError", [] { throw EVariantError("m"); }},
                    KindCase{"EVariantTypeCastError", [] { throw EVariantTypeCastError("m"); }},
                    KindCase{"EVariantBadIndexError", [] { throw EVariantBadIndexError("m"); }},
                    KindCase{"EOleError", [] { throw EOleError("m"); }},
                    KindCase{"EOleSysError", [] { throw EOleSysError("m"); }},
                    KindCase{"EOleException", [] { throw EOleException("m"); }},
                    KindCase{"ERangeError", [] { throw ERangeError("m"); }},
                    KindCase{"EListError", [] { throw EListError("m"); }},
                    KindCase{"EDatabaseError", [] { throw EDatabaseError("m"); }},
                    KindCase{"EEncodingError", [] { throw EEncodingError("m"); }},
                    KindCase{"EDBEngineError", [] { throw EDBEngineError("m", {}); }},
                    KindCase{"EWin32Error", [] { throw EWin32Error("m", 5); }},
                    KindCase{"EInOutError", [] { throw EInOutError("m", 32); }}),
    [](const testing::TestParamInfo<KindCase>& info) { return info.param.className; });

// EXPECT_THROW catches by the type given, so a derived exception passes when its family is named.
// Handlers written for EOleError or EDatabaseError depend on this.
TEST(Exceptions, KindsAreCaughtByTheirFamilies) {
  EXPECT_THROW(throw EVariantBadIndexError("x"), EVariantError);
  EXPECT_THROW(throw EVariantTypeCastError("x"), EVariantError);
  EXPECT_THROW(throw EOleSysError("x"), EOleError);
  EXPECT_THROW(throw EOleException("x"), EOleError);
  EXPECT_THROW(throw EDBEngineError("x", {}), EDatabaseError);
  EXPECT_THROW(throw EAbort(), Exception);
}

TEST(Exceptions, TheSilentAbortHasADefaultMessage) {
  EXPECT_EQ(EAbort().Message(), "Operation aborted");
  EXPECT_EQ(EAbort("stopped").Message(), "stopped");
}

TEST(Exceptions, EngineErrorsCarryNumberedEntriesAndSystemErrorsACode) {
  // The entries keep the order in which they were given: index 0 has code 9729 and index 1 the
  // text "Table is busy.".
  EDBEngineError engine("Key violation", {{9729, "Key violation."}, {13059, "Table is busy."}});
  ASSERT_EQ(engine.Errors().size(), 2u);
  EXPECT_EQ(engine.Errors()[0].errorCode, 9729);
  EXPECT_EQ(engine.Errors()[1].message, "Table is busy.");
  EXPECT_EQ(EWin32Error("Access denied", 5).ErrorCode(), 5u);
  EXPECT_EQ(EInOutError("Disk full", 112).ErrorCode(), 112);
}

}  // namespace
