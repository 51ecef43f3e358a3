#pragma once
// The benchmarks' summary: the runs are reported as usual, then the program prints its own
// ratios from what the runs measured.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace bench {

// Keeps the real time and the counters of every run, by the run's function and arguments:
// "BM_OpenPlan/1000" for a time, "BM_OpenPlan/1000.open_ms" for a counter.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) {
        const std::string name = NameOf(run);
        times_[name] = run.GetAdjustedRealTime();  // in the run's time unit
        for (const auto& [key, counter] : run.counters) counters_[name + "." + key] = counter.value;
      }
    ConsoleReporter::ReportRuns(runs);
  }

  // The run's real time in its time unit, 0 when it did not run.
  double Time(const std::string& run) const { return Find(times_, run); }
  // The counter "run.counter", 0 when it was not reported.
  double Counter(const std::string& name) const { return Find(counters_, name); }

 private:
  static std::string NameOf(const Run& run) {
    const auto& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
  }
  static double Find(const std::map<std::string, double>& values, const std::string& name) {
    auto it = values.find(name);
    return it == values.end() ? 0 : it->second;
  }

  std::map<std::string, double> times_, counters_;
};

// Runs the benchmarks chosen on the command line, then prints the summary. A summary that
// takes the reporter reads the runs from it; one that takes nothing keeps the default reporter.
template <typename PrintSummary>
int RunWithSummary(int argc, char** argv, PrintSummary printSummary) {
  benchmark::Initialize(&argc, argv);
  if constexpr (std::is_invocable_v<PrintSummary, const SummaryReporter&>) {
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
