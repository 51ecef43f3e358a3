// Reading an ini file: a profile of 1 MB and of 2 MB (one section of distinct names), each
// beside its anchor in the same loop: reading the same bytes line by line and splitting
// every line at "=", the least any ini reader does. The counter "ratio" is the reader's
// time over the anchor's; a linear reader keeps about the same ratio at both sizes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win/IniFile.h"

namespace {

using Clock = std::chrono::steady_clock;

// A profile of about `bytes` bytes under one section, in a file of its own.
class ProfileFile {
 public:
  explicit ProfileFile(int64_t bytes)
      : path_((std::filesystem::temp_directory_path() /
               ("ini-bench-" + std::to_string(getpid()) + "-" + std::to_string(bytes) + ".ini"))
                  .string()) {
    std::ofstream out(path_, std::ios::binary);
    out << "[Big Section]\r\n";
    int64_t written = 0;
    for (int i = 0; written < bytes; ++i) {
      std::string line =
          "Name" + std::to_string(i) + "=value of entry " + std::to_string(i) + "\r\n";
      out << line;
      written += static_cast<int64_t>(line.size());
    }
  }
  ~ProfileFile() { std::filesystem::remove(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

size_t ReadLineByLine(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  std::istringstream in(bytes.str());
  std::string line;
  size_t pairs = 0;
  while (std::getline(in, line)) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = line.substr(0, equals), value = line.substr(equals + 1);
    pairs += name.size() + value.size();
  }
  return pairs;
}

double Seconds(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

void BM_IniFileReadAgainstLines(benchmark::State& state) {
  ProfileFile profile(state.range(0));
  double ini = 0, lines = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(ReadLineByLine(profile.Path()));
    Clock::time_point anchored = Clock::now();
    win::IniFile file(profile.Path());
    benchmark::DoNotOptimize(file.ReadString("Big Section", "Name7", ""));
    lines += Seconds(anchored - start);
    ini += Seconds(Clock::now() - anchored);
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["ini_ms"] = ini * 1000 / runs;
  state.counters["lines_ms"] = lines * 1000 / runs;
  state.counters["ratio"] = ini / lines;
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IniFileReadAgainstLines)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
