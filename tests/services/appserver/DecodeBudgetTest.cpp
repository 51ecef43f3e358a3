// A signed-in peer that sends a frame small on the wire but huge once decoded: the server
// refuses that frame, closes only that client and goes on serving the others.
#include <gtest/gtest.h>

#include "platform/core/VariantStream.h"
#include "tests/services/appserver/ServerProgramTest.h"

namespace appserver::testing {
namespace {

// The frame of a one-dimensional array of `count` Empty elements, one byte each, written
// without building the array.
std::string FrameOfEmpties(uint32_t count) {
  std::string payload = std::string("\x0B\x01", 2) + std::string(4, '\0');
  uint32_t v = count;
  for (; v >= 0x80; v >>= 7) payload += static_cast<char>((v & 0x7F) | 0x80);
  payload += static_cast<char>(v);
  payload.append(count, '\0');
  std::string frame(4, '\0');
  for (int i = 0; i < 4; ++i)
    frame[static_cast<size_t>(i)] = static_cast<char>((payload.size() >> (24 - 8 * i)) & 0xff);
  return frame + payload;
}

class DecodeBudgetTest : public ServerProgramTest {
 protected:
  void SetUp() override {
    ServerProgramTest::SetUp();
    Start();
  }
};

TEST_F(DecodeBudgetTest, FrameDecodingBeyondItsBudgetIsRefusedAndOtherClientsAreServed) {
  core::DispatchPtr steady = Client();
  const core::DecodeBudget budget = core::DecodeBudget::ForFrameLimit(midas::kDefaultMaxFrame);
  // Within the frame limit on the wire, yet more values than the budget allows.
  const uint32_t count = static_cast<uint32_t>(budget.values) + 1;
  ASSERT_LT(count + 16u, midas::kDefaultMaxFrame);
  {
    RawClient attacker(server->Port());
    ASSERT_TRUE(attacker.Prove(secret, Password("planner")));
    attacker.SendBytes(FrameOfEmpties(count));
    EXPECT_FALSE(attacker.Receive(30000).has_value()) << "the attacker is cut off";
  }
  EXPECT_TRUE(server->WaitForLog("a frame was refused: The data decodes to more than"))
      << server->Log();
  EXPECT_TRUE(server->Running());
  EXPECT_EQ(steady->Call("WhatIs", {"SQLTYPE"}).AsInteger(), 1);
  EXPECT_EQ(Client()->Call("WhatIs", {"SQLTYPE"}).AsInteger(), 1);
  // A frame of the same kind within the budget is an ordinary malformed call, not a refusal.
  {
    RawClient modest(server->Port());
    ASSERT_TRUE(modest.Prove(secret, Password("planner")));
    modest.SendBytes(FrameOfEmpties(1000));
    EXPECT_FALSE(modest.Receive().has_value());
  }
  EXPECT_TRUE(server->WaitForLog("a call must be")) << server->Log();
}

}  // namespace
}  // namespace appserver::testing
