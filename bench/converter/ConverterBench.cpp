// What a window's texts cost through the code-page converter. The translator here does what
// the host's does: OpenCC with the Taiwan-form configurations.
//
// The first benchmark converts a whole window of 500 labels, mostly distinct, as a real window
// has, through ConvertComponent on a Big5 display, and reports its time as a multiple of one
// OpenCC call over all the window's texts joined, measured in the same loop. The others show
// the converter's answers for texts seen before (repaints, lookup rows).
#include <benchmark/benchmark.h>

#include <opencc/opencc.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "localisation/CodeConverter.h"
#include "platform/core/Dispatch.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"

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

// A client installation whose display shows GB texts as Big5 (UIMode 2) on a Big5 system.
void PrepareBig5Display() {
  static bool prepared = false;
  if (prepared) return;
  const auto root = std::filesystem::temp_directory_path() / "orm-converter-bench";
  std::filesystem::create_directories(root / "App");
  win::SetDriveFolder('D', root.string());
  std::ofstream(root / "App" / "HarrowC.ini", std::ios::binary)
      << "[CodePage]\r\nUICodePage=950\r\nDBCodePage=950\r\n";
  std::ofstream(root / "harrow.reg", std::ios::binary)
      << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow]\r\n\"ClientPath\"=\"D:"
         "\\\\App\"\r\n";
  win::SetRegistryFile((root / "harrow.reg").string());
  win::SetAnsiCodePage(950);
  prepared = true;
}

// 500 label texts of a plan window: 450 distinct (a field name with its line and column), and
// 50 that repeat a few common words.
std::vector<std::string> DistinctWindowTexts() {
  const std::vector<std::string> words = WindowTexts();
  std::vector<std::string> texts;
  for (int i = 0; i < 450; ++i)
    texts.push_back(words[static_cast<size_t>(i) % 40] + "（第" + std::to_string(i / 40 + 1) +
                    "栏）" + words[static_cast<size_t>(i * 7 + 3) % 40]);
  for (int i = 0; i < 50; ++i) texts.push_back(words[static_cast<size_t>(i) % 10]);
  return texts;
}

// A window with one label per text.
core::Owned<vcl::TForm> WindowOf(const std::vector<std::string>& texts) {
  auto form = vcl::CreateOwned<vcl::TForm>(nullptr);
  for (size_t i = 0; i < texts.size(); ++i) {
    auto* label = new vcl::TLabel(form.get());
    label->SetName("lbl" + std::to_string(i));
    label->SetParent(form.get());
    label->SetCaption(texts[i]);
  }
  return form;
}

double SecondsOf(const auto& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The window converted by a converter of its own (its first show), against one OpenCC call
// over all its texts joined by line breaks.
void BM_WindowThroughConvertComponent(benchmark::State& state) {
  PrepareBig5Display();
  vcl::TApplication application;
  const auto texts = DistinctWindowTexts();
  std::string joined;
  for (const std::string& text : texts) joined += text + "\n";
  opencc_t toBig5 = opencc_open("s2twp.json");
  double window = 0, anchor = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto form = WindowOf(texts);
    TCodeConverter converter(nullptr);
    converter.SetTranslator(core::Variant(Translator()));
    if (converter.UIMode() != 2) throw std::runtime_error("the display is not Big5");
    state.ResumeTiming();
    window += SecondsOf([&] { converter.ConvertComponent(form.get(), false, false); });
    anchor += SecondsOf([&] {
      char* converted = opencc_convert_utf8(toBig5, joined.data(), joined.size());
      benchmark::DoNotOptimize(converted);
      opencc_convert_utf8_free(converted);
    });
  }
  opencc_close(toBig5);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
  state.counters["texts"] = static_cast<double>(texts.size());
  state.counters["x_one_opencc_call"] = window / anchor;
}
BENCHMARK(BM_WindowThroughConvertComponent)->Unit(benchmark::kMillisecond);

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
