// Reading an ini file: a 2 MB profile (one section of distinct names) and half of it, each
// against reading the same bytes line by line and splitting every line at "=", the least
// any ini reader does. The summary gives the ratios; a linear reader keeps the same ratio at
// both sizes.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/win/IniFile.h"

namespace {

// A profile of about `bytes` bytes under one section, in a file of its own.
const std::string& ProfileFile(int64_t bytes) {
  static std::map<int64_t, std::string> files;
  std::string& path = files[bytes];
  if (path.empty()) {
    path = (std::filesystem::temp_directory_path() /
            ("ini-bench-" + std::to_string(getpid()) + "-" + std::to_string(bytes) + ".ini"))
               .string();
    std::ofstream out(path, std::ios::binary);
    out << "[Big Section]\r\n";
    int64_t written = 0;
    for (int i = 0; written < bytes; ++i) {
      std::string line =
          "Name" + std::to_string(i) + "=value of entry " + std::to_string(i) + "\r\n";
      out << line;
      written += static_cast<int64_t>(line.size());
    }
  }
  return path;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_LinesSplitAtEquals(benchmark::State& state) {
  const std::string& path = ProfileFile(state.range(0));
  for (auto _ : state) {
    std::istringstream in(FileBytes(path));
    std::string line;
    size_t pairs = 0;
    while (std::getline(in, line)) {
      size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      std::string name = line.substr(0, equals), value = line.substr(equals + 1);
      pairs += name.size() + value.size();
    }
    benchmark::DoNotOptimize(pairs);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LinesSplitAtEquals)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

void BM_IniFileRead(benchmark::State& state) {
  const std::string& path = ProfileFile(state.range(0));
  for (auto _ : state) {
    win::IniFile ini(path);
    benchmark::DoNotOptimize(ini.ReadString("Big Section", "Name7", ""));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IniFileRead)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration)
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

void PrintSummary(const SummaryReporter& r) {
  std::printf("\nSummary (ratios within this run)\n");
  double ratios[2] = {0, 0};
  int n = 0;
  for (const char* size : {"1048576", "2097152"}) {
    auto ini = r.times.find(std::string("BM_IniFileRead/") + size);
    auto lines = r.times.find(std::string("BM_LinesSplitAtEquals/") + size);
    if (ini == r.times.end() || lines == r.times.end() || lines->second <= 0) continue;
    ratios[n] = ini->second / lines->second;
    std::printf("  ini read of %s bytes: %.1f ms, line by line %.1f ms, ratio %.2f\n", size,
                ini->second, lines->second, ratios[n]);
    ++n;
  }
  if (n == 2 && ratios[0] > 0)
    std::printf("  ratio at 2 MB against the ratio at 1 MB: %.2f (1.0 is linear)\n",
                ratios[1] / ratios[0]);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  for (int64_t bytes : {int64_t(1 << 20), int64_t(2 << 20)})
    std::filesystem::remove(ProfileFile(bytes));
  return 0;
}
