// Throughput of the table conversions of message texts on 8 MiB of text, against iconv
// encoding the same text into its code page and against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "localisation/Language.h"
#include "platform/text/CodePage.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

namespace {

constexpr size_t kTextBytes = 8 << 20;

// A client folder with the generated Language file, and the tables loaded from it.
void PrepareTables() {
  static bool prepared = false;
  if (prepared) return;
  const auto root = std::filesystem::temp_directory_path() / "orm-language-bench";
  std::filesystem::create_directories(root / "App");
  const std::string command = std::string("'") + MAKE_LANGUAGE + "' '" +
                              (root / "App" / "Language").string() + "' >/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("make_language failed");
  win::SetDriveFolder('D', root.string());
  std::ofstream(root / "harrow.reg", std::ios::binary)
      << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow]\r\n\"ClientPath\"=\"D:"
         "\\\\App\"\r\n";
  win::SetRegistryFile((root / "harrow.reg").string());
  LoadLanguageTables();
  if (GBTableSize() == 0) throw std::runtime_error("the Language file did not load");
  prepared = true;
}

// 8 MiB of plan messages in Simplified Chinese mixed with codes and numbers.
const std::string& SimplifiedText() {
  static const std::string text = [] {
    const std::string line =
        "物料需求计划维护：品号 TA001 的采购单价、供应商简称与仓库已更新，预计可用量 120.5；"
        "请确认采购数量与交货日期 20240305。\n";
    std::string out;
    while (out.size() + line.size() <= kTextBytes) out += line;
    return out;
  }();
  return text;
}

const std::string& TraditionalText() {
  static const std::string text = [] {
    PrepareTables();
    return GBToBig5ByTable(SimplifiedText()).AsString();
  }();
  return text;
}

void Memcpy(benchmark::State& state) {
  const std::string& source = SimplifiedText();
  std::string target(source.size(), '\0');
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

void IconvEncode(benchmark::State& state, int codePage, const std::string& (*text)()) {
  PrepareTables();
  const std::string& source = text();
  for (auto _ : state) benchmark::DoNotOptimize(text::EncodeTo(codePage, source));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

void TableConversion(benchmark::State& state, core::Variant (*convert)(std::string_view),
                     const std::string& (*text)()) {
  PrepareTables();
  const std::string& source = text();
  for (auto _ : state) benchmark::DoNotOptimize(convert(source));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IconvEncode, GBKOfSimplified, text::kCodePageGB, SimplifiedText)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IconvEncode, Big5OfTraditional, text::kCodePageBig5, TraditionalText)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TableConversion, GBToBig5ByTable, GBToBig5ByTable, SimplifiedText)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TableConversion, Big5ToGBByTable, Big5ToGBByTable, TraditionalText)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
