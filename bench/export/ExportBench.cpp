// The exports of a query result of 20 columns (8 strings, 4 integers, 6 floats, a fixed-length
// text and a Boolean), to a workbook and to a text file:
//   10,000 against 100,000 rows, so the summary shows whether the time per row stays the same;
//   the progress window's own work for the same rows (showing it, one step per row, its
//   repaints) against the whole export, which gives the export with against without it.
// The summary after the Google Benchmark table gives the ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/support/SummaryReporter.h"
#include "data/OleExcel.h"
#include "data/SingleCD.h"
#include "forms/ShowStatusCF.h"
#include "platform/db/ClientDataSet.h"
#include "platform/win/Paths.h"
#include "services/automation/excel/ExcelApplication.h"

namespace {

// Every question is answered No: the export saves its file and stops there.
class TAnswerNo : public vcl::TDialogService {
 public:
  vcl::TModalResult ShowMessageDialog(const vcl::TMessageDialogRequest&) override {
    return vcl::mrNo;
  }
  int ShowMessageBox(const vcl::TMessageBoxRequest&) override { return vcl::IDNO; }
  vcl::TModalResult RunModal(vcl::TCustomForm&) override { return vcl::mrCancel; }
  bool ExecuteSaveDialog(vcl::TSaveDialog&) override { return false; }
};

// The window that owns the data module: the profile folder is a scratch folder.
class TBenchWindow : public TKeltForm, public TFormServices {
  ORM_CLASS_NO_PROPERTIES(TBenchWindow, TKeltForm)
 public:
  using TKeltForm::TKeltForm;
  std::string FormProfilePath() const override { return folder + "/"; }
  std::string folder;
};

struct Setup {
  Setup() : app(), folder(std::filesystem::temp_directory_path() / "orm-export-bench") {
    app.SetDialogs(std::make_unique<TAnswerNo>());
    automation::RegisterExcelClass();
    window = vcl::Create<TBenchWindow>(nullptr);
    window->folder = folder.string();
    brokers = new TBrokers(window);
    brokers->ProgramID = "ORMANDX06";
    brokers->UserID = "bench";
    dm = vcl::Create<TdmSingle>(window);
    dm->Brokers = brokers;
  }
  ~Setup() {
    window->Free();
    std::filesystem::remove_all(folder);
  }
  vcl::TApplication app;
  std::filesystem::path folder;
  TBenchWindow* window = nullptr;
  TBrokers* brokers = nullptr;
  TdmSingle* dm = nullptr;
};

std::unique_ptr<Setup> setup;  // made at the first benchmark, freed before the program ends

Setup& TheSetup() {
  if (!setup) setup = std::make_unique<Setup>();
  return *setup;
}

core::Owned<db::TClientDataSet> MakeRows(int rows) {
  auto data = core::MakeOwned<db::TClientDataSet>(nullptr);
  db::TFieldDefs& d = data->FieldDefs();
  for (int k = 0; k < 8; ++k) d.Add("S" + std::to_string(k), db::TFieldType::String, 20);
  for (int k = 0; k < 4; ++k) d.Add("I" + std::to_string(k), db::TFieldType::Integer);
  for (int k = 0; k < 6; ++k) d.Add("F" + std::to_string(k), db::TFieldType::Float);
  d.Add("C0", db::TFieldType::FixedChar, 4);
  d.Add("B0", db::TFieldType::Boolean);
  data->CreateDataSet();
  for (int i = 0; i < rows; ++i) {
    data->Append();
    for (int k = 0; k < 8; ++k) data->Fields(k)->SetAsString("MAT" + std::to_string(i * 8 + k));
    for (int k = 0; k < 4; ++k) data->Fields(8 + k)->SetAsInteger(i + k);
    for (int k = 0; k < 6; ++k) data->Fields(12 + k)->SetAsFloat(i * 0.25 + k);
    data->Fields(18)->SetAsString("P");
    data->Fields(19)->SetAsBoolean(i % 2 == 0);
    data->Post();
  }
  return data;
}

std::map<std::string, double> secondsPerRow;

void Record(benchmark::State& state, const std::string& name, double seconds, int rows) {
  secondsPerRow[name + "/" + std::to_string(rows)] = seconds / rows;
  state.SetIterationTime(seconds);
}

template <class Work>
double Timed(Work work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One export of `rows` rows, timed from the first record to the saved file.
template <class Export>
void RunExport(benchmark::State& state, const std::string& name, Export exportRows) {
  Setup& s = TheSetup();
  int rows = static_cast<int>(state.range(0));
  auto data = MakeRows(rows);
  for (auto _ : state) {
    std::filesystem::remove_all(s.folder);
    double seconds = Timed([&] { benchmark::DoNotOptimize(exportRows(s, data.get())); });
    Record(state, name, seconds, rows);
  }
}

void BM_ExportToExcel(benchmark::State& state) {
  RunExport(state, "excel", [](Setup& s, db::TDataSet* data) {
    return ExportDataSetToExcel(*s.dm, data, nullptr, true);
  });
}

void BM_ExportToText(benchmark::State& state) {
  RunExport(state, "text", [](Setup& s, db::TDataSet* data) {
    return ExportDataSetToText(*s.dm, data, nullptr, true);
  });
}

// What the progress window adds to an export of `rows` rows: shown, one step per row, closed.
void BM_ProgressWindow(benchmark::State& state) {
  TheSetup();
  int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    double seconds = Timed([&] {
      TfrmShowStatus* status = vcl::Create<TfrmShowStatus>(nullptr);
      status->ShowProgress("查询结果转 Excel 文件进度", 0, rows);
      for (int i = 0; i < rows; ++i) status->StepProgress();
      status->CloseProgress();
      status->Free();
    });
    Record(state, "progress", seconds, rows);
  }
}

BENCHMARK(BM_ExportToExcel)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportToText)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressWindow)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void Summary() {
  auto per = [](const std::string& key) {
    return secondsPerRow.count(key) ? secondsPerRow[key] : 0;
  };
  for (const char* kind : {"excel", "text"}) {
    double small = per(std::string(kind) + "/10000"), large = per(std::string(kind) + "/100000");
    if (small > 0 && large > 0)
      std::printf(
          "%-5s export: %.2f us per row at 10,000 rows, %.2f at 100,000: 100k/10k time ratio %.2f "
          "(10.00 is linear)\n",
          kind, small * 1e6, large * 1e6, large * 100000 / (small * 10000));
    double progress = per("progress/100000");
    if (large > progress && progress > 0)
      std::printf(
          "%-5s export of 100,000 rows with the progress window against without it: %.3fx\n", kind,
          large / (large - progress));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int result = bench::RunWithSummary(argc, argv, Summary);
  setup.reset();
  return result;
}
