// GB <-> Big5 through the work manager's four translation methods, as the converter calls
// them: whole texts through OpenCC's Taiwan-form phrase tables, values and arrays alike.
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/text/CodePage.h"
#include "services/workcenter/Translator.h"
#include "services/workcenter/WorkManager.h"

namespace workcenter::testing {
namespace {

using core::VarArrayOf;
using core::Variant;

TEST(TranslatorTest, TraditionalAndSimplifiedRoundTripThroughTheManager) {
  WorkManager manager{WorkManagerSettings{}};
  struct Case {
    const char* simplified;
    const char* traditional;
  };
  for (Case c : {Case{"简体中文的计划单据", "簡體中文的計劃單據"},
                 Case{"采购单价与供应商", "採購單價與供應商"},
                 // Words, not characters: 发 becomes 髮 in hair and 發 in development.
                 Case{"头发的发展", "頭髮的發展"}, Case{"", ""}, Case{"ABC 123", "ABC 123"}}) {
    std::string big5 = manager.Call("GBToBig5", {c.simplified}).AsString();
    EXPECT_EQ(big5, c.traditional);
    EXPECT_EQ(manager.Call("Big5ToGB", {big5}).AsString(), c.simplified);
    // Every answer encodes in Big5.
    EXPECT_EQ(text::DecodeFrom(950, text::EncodeTo(950, big5)), big5);
  }
}

TEST(TranslatorTest, ValuesAreConvertedElementByElement) {
  WorkManager manager{WorkManagerSettings{}};
  Variant value = VarArrayOf({"计划", 12, VarArrayOf({"单据", Variant::Null()})});
  Variant big5 = manager.Call("GBtoBig5", {value});
  EXPECT_EQ(big5[0].AsString(), "計劃");
  EXPECT_EQ(big5[1].AsInteger(), 12);
  EXPECT_EQ(big5[2][0].AsString(), "單據");
  EXPECT_TRUE(big5[2][1].IsNull());
  EXPECT_EQ(manager.Call("BIG5toGB", {big5})[2][0].AsString(), "单据");
  EXPECT_EQ(manager.Call("BIG5toGB", {3.5}).AsDouble(), 3.5);
}

TEST(TranslatorTest, AMissingConfigurationIsAnErrorNotASilentCopy) {
  Translator translator({"no-such-config.json", "tw2s.json"});
  EXPECT_THROW(translator.ToTraditional(std::string("计划")), core::EOleException);
  EXPECT_EQ(translator.ToSimplified(std::string("計劃")), "计划");
}

}  // namespace
}  // namespace workcenter::testing
