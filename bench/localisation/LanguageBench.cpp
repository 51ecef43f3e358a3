// Throughput of the table conversions of message texts on 8 MiB of text, against one plain
// iconv(3) call encoding the same bytes into their code page and against memcpy of the same
// bytes. Each table benchmark reports its ratio to both anchors, measured in the same run.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <chrono>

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

double SecondsOf(const auto& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One iconv(3) call over the whole text, into room opened once.
double PlainIconvSeconds(const char* codePage, const std::string& source) {
  iconv_t cd = iconv_open(codePage, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string target(source.size(), '\0');
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    best = std::min(best, SecondsOf([&] {
                      char* in = const_cast<char*>(source.data());
                      char* out = target.data();
                      size_t inLeft = source.size(), outLeft = target.size();
                      iconv(cd, nullptr, nullptr, nullptr, nullptr);
                      if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
                        throw std::runtime_error("iconv failed");
                      benchmark::DoNotOptimize(target.data());
                    }));
  }
  iconv_close(cd);
  return best;
}

double MemcpySeconds(const std::string& source) {
  std::string target(source.size(), '\0');
  double best = 1e9;
  for (int i = 0; i < 20; ++i)
    best = std::min(best, SecondsOf([&] {
                      std::memcpy(target.data(), source.data(), source.size());
                      benchmark::ClobberMemory();
                    }));
  return best;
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

// The anchor itself: one plain iconv(3) call per iteration.
void PlainIconv(benchmark::State& state, const char* codePage, const std::string& (*text)()) {
  PrepareTables();
  const std::string& source = text();
  for (auto _ : state) benchmark::DoNotOptimize(PlainIconvSeconds(codePage, source));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size() * 5));
}

// The platform's encoder over the same bytes, against the plain call.
void EncodeTo(benchmark::State& state, int codePage, const char* iconvName,
              const std::string& (*text)()) {
  PrepareTables();
  const std::string& source = text();
  const double anchor = PlainIconvSeconds(iconvName, source);
  double total = 0;
  for (auto _ : state)
    total += SecondsOf([&] { benchmark::DoNotOptimize(text::EncodeTo(codePage, source)); });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
  state.counters["x_iconv"] = total / static_cast<double>(state.iterations()) / anchor;
}

// A table conversion; its counters say how many times faster than one plain iconv call into
// the text's code page (more is better) and how many memcpy's of the text it costs.
void TableConversion(benchmark::State& state, core::Variant (*convert)(std::string_view),
                     const char* iconvName, const std::string& (*text)()) {
  PrepareTables();
  const std::string& source = text();
  const double iconvSeconds = PlainIconvSeconds(iconvName, source);
  const double memcpySeconds = MemcpySeconds(source);
  double total = 0;
  for (auto _ : state) total += SecondsOf([&] { benchmark::DoNotOptimize(convert(source)); });
  const double each = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
  state.counters["faster_than_iconv"] = iconvSeconds / each;
  state.counters["x_memcpy"] = each / memcpySeconds;
}

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainIconv, GBKOfSimplified, "CP936", SimplifiedText)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainIconv, Big5OfTraditional, "CP950", TraditionalText)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeTo, GBKOfSimplified, text::kCodePageGB, "CP936", SimplifiedText)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeTo, Big5OfTraditional, text::kCodePageBig5, "CP950", TraditionalText)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TableConversion, GBToBig5ByTable, GBToBig5ByTable, "CP936", SimplifiedText)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TableConversion, Big5ToGBByTable, Big5ToGBByTable, "CP950", TraditionalText)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
