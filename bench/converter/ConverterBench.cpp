// What a window's texts cost through the code-page converter, against asking the translator
// for every text. The translator here does what the host's does: OpenCC with the Taiwan-form
// configurations. The texts are those of a plan window: a few dozen distinct labels, captions
// and column titles, shown again and again (every grid repaint asks for its labels).
#include <benchmark/benchmark.h>

#include <opencc/opencc.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "localisation/CodeConverter.h"
#include "platform/core/Dispatch.h"

namespace {

class OpenCCTranslator : public core::DispatchObject {
 public:
  OpenCCTranslator() : toBig5_(opencc_open("s2twp.json")), toGB_(opencc_open("tw2sp.json")) {
    if (toBig5_ == reinterpret_cast<opencc_t>(-1) || toGB_ == reinterpret_cast<opencc_t>(-1))
      throw std::runtime_error(std::string("OpenCC cannot be opened: ") + opencc_error());
    AddMethod("BIG5toGB", [this](core::Params& p) { return Convert(toGB_, p[0]); });
    AddMethod("GBtoBig5", [this](core::Params& p) { return Convert(toBig5_, p[0]); });
  }
  ~OpenCCTranslator() override {
    opencc_close(toBig5_);
    opencc_close(toGB_);
  }

 private:
  static core::Variant Convert(opencc_t handle, const core::Variant& value) {
    if (!value.IsString()) return value;
    const std::string& text = value.StringRef();
    char* converted = opencc_convert_utf8(handle, text.data(), text.size());
    std::string result(converted);
    opencc_convert_utf8_free(converted);
    return result;
  }
  opencc_t toBig5_, toGB_;
};

// 40 distinct texts, each shown 10 times.
std::vector<std::string> WindowTexts() {
  const char* labels[] = {"计划批号", "品号",     "品名",     "规格",     "工厂",     "采购人员",
                          "库存数量", "安全存量", "需求日期", "预计生产", "计划生产", "请购数量",
                          "预计进货", "销售数量", "领料数量", "取替代",   "重排",     "预计可用量",
                          "仓库",     "采购单位", "供应商",   "币别",     "税种",     "制造商",
                          "核准型号", "采购数量", "采购单价", "单据",     "确认",     "作废",
                          "查询",     "新增",     "修改",     "删除",     "保存",     "取消",
                          "打印",     "导出",     "上一笔",   "下一笔"};
  std::vector<std::string> texts;
  for (int round = 0; round < 10; ++round)
    for (const char* label : labels) texts.push_back(label);
  return texts;
}

std::shared_ptr<OpenCCTranslator> Translator() {
  static const auto translator = std::make_shared<OpenCCTranslator>();
  return translator;
}

// The anchor: one translator call per text shown.
void BM_TranslatorPerText(benchmark::State& state) {
  const auto texts = WindowTexts();
  const auto translator = Translator();
  for (auto _ : state)
    for (const std::string& text : texts)
      benchmark::DoNotOptimize(translator->Call("GBtoBig5", {text}));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_TranslatorPerText);

// A window's first conversion: a converter of its own, so only repeats within the window hit.
void BM_ConverterFirstShow(benchmark::State& state) {
  const auto texts = WindowTexts();
  for (auto _ : state) {
    TCodeConverter converter(nullptr);
    converter.SetTranslator(core::Variant(Translator()));
    for (const std::string& text : texts) benchmark::DoNotOptimize(converter.ConvertValue(2, text));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_ConverterFirstShow);

// Later repaints of the same window: every text was seen before.
void BM_ConverterRepaint(benchmark::State& state) {
  const auto texts = WindowTexts();
  TCodeConverter converter(nullptr);
  converter.SetTranslator(core::Variant(Translator()));
  for (auto _ : state)
    for (const std::string& text : texts) benchmark::DoNotOptimize(converter.ConvertValue(2, text));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_ConverterRepaint);

// A lookup result of 200 rows of 5 columns converted as one array.
void BM_ConverterLookupRows(benchmark::State& state) {
  const auto texts = WindowTexts();
  core::Variant rows = core::VarArrayCreate({0, 199, 0, 4});
  for (int i = 0; i < 200; ++i)
    for (int j = 0; j < 5; ++j)
      rows.At(i, j) = texts[static_cast<size_t>(i * 5 + j) % texts.size()];
  TCodeConverter converter(nullptr);
  converter.SetTranslator(core::Variant(Translator()));
  for (auto _ : state) benchmark::DoNotOptimize(converter.ConvertValue(2, rows));
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ConverterLookupRows);

}  // namespace
