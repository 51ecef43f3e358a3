// GbkLength runs on every string field assignment: measured on typical field texts against
// strlen over the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/text/CodePage.h"

namespace {

const std::string& Text(int kind) {
  static const std::string ascii = "SUPPLIER-000123 purchase unit PCS";
  static const std::string chinese = "采购信息维护供应商简称";
  static const std::string mixed = "TB021 供应商 A-01 采购";
  return kind == 0 ? ascii : kind == 1 ? chinese : mixed;
}

void BM_Strlen(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(std::strlen(text.c_str()));
}
BENCHMARK(BM_Strlen)->Arg(0)->Arg(1)->Arg(2);

void BM_GbkLength(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  text::GbkLength(text);  // builds the table outside the measurement
  for (auto _ : state) benchmark::DoNotOptimize(text::GbkLength(text));
  state.SetLabel(state.range(0) == 0 ? "ascii" : state.range(0) == 1 ? "chinese" : "mixed");
}
BENCHMARK(BM_GbkLength)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
