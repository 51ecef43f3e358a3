#include <gtest/gtest.h>

#include "platform/core/VariantArray.h"
#include "platform/midas/SocketProtocol.h"

namespace {

core::Variant Call(const core::Variant& kind) {
  return core::VarArrayOf({"Connect", kind, core::VarArrayOf({"ORMDEMO"})});
}

TEST(CallRequest, AKindThatIsNotZeroOneOrTwoIsABadFrame) {
  // 1e300 does not fit an integer: it must be refused like any other bad kind, not fail in the
  // conversion with an error the server does not expect.
  for (const core::Variant& kind :
       {core::Variant(1e300), core::Variant(-1e300), core::Variant(3), core::Variant(-1),
        core::Variant(1.5), core::Variant("1"), core::Variant()}) {
    SCOPED_TRACE(kind.IsString() ? kind.AsString()
                                 : std::to_string(kind.IsNumeric() ? kind.AsDouble() : 0));
    EXPECT_THROW(midas::ParseCallRequest(Call(kind)), midas::EFrameError);
  }
}

TEST(CallRequest, AWellFormedCallKeepsItsKind) {
  for (int kind : {0, 1, 2}) {
    midas::CallRequest call = midas::ParseCallRequest(Call(kind));
    EXPECT_EQ(call.method, "Connect");
    EXPECT_EQ(call.kind, kind);
  }
  EXPECT_EQ(midas::ParseCallRequest(Call(2.0)).kind, 2);
}

}  // namespace
