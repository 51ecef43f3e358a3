// The master-detail window's save of a new document of 1,000 and 10,000 lines over the demo
// installation's server in this process (head value into every line, head keys into every
// line, one server call for head and lines, the next document started), against an anchor
// measured beside it in the same loop: the data module saving a document of the same lines
// on its own (head posted, head keys into every line, one server call).
// The summary after the Google Benchmark table gives the ratio, and how the cost of a line
// grows from 1,000 to 10,000 lines (1.0 is linear).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/support/SummaryReporter.h"
#include "forms/DoubleCF.h"
#include "platform/core/Dispatch.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/ServerObject.h"
#include "services/workcenter/WorkManager.h"
#include "tests/forms/PlanDocumentModule.h"

namespace {

using Clock = std::chrono::steady_clock;
using core::Variant;

using formtest::TdmPlanDocument;

// A plan document window whose head class goes into every line.
class TfrmBenchDocument : public TfrmDouble {
  ORM_CLASS_NO_PROPERTIES(TfrmBenchDocument, TfrmDouble)
 public:
  explicit TfrmBenchDocument(core::TComponent* owner) : TfrmDouble(owner) {}
  void FormCreate(core::TObject* sender) override {
    DataModule = vcl::Create<TdmPlanDocument>(this);
    TfrmDouble::FormCreate(sender);
  }
  void PrepareForm() override {
    TfrmDouble::PrepareForm();
    DoubleModule()->KeyMap = "TA009->TB023";
  }
};

struct Installation {
  appserver::DemoInstallation files;
  std::shared_ptr<workcenter::WorkManager> manager;

  Installation() {
    appserver::DemoOptions options;
    options.items = 2;
    options.weeks = 1;
    options.folder = (std::filesystem::temp_directory_path() / "orm-double-form-bench").string();
    std::filesystem::remove_all(options.folder);
    files = appserver::CreateDemoInstallation(options);
    win::SetRegistryFile(files.registryFile);
    win::SetModuleFileName("/opt/app/ORMAND06C.so");
    core::RegisterOleClass(kAppServerClassName, [] {
      return std::make_shared<appserver::AppServerObject>(
          appserver::ServerConfigFromInstallation());
    });
    manager = std::make_shared<workcenter::WorkManager>(
        workcenter::ReadWorkManagerSettings(files.clientProfile));
    manager->Call("Connect");
  }
};

Installation& Demo() {
  static Installation installation;
  return installation;
}

// A new document of `lines` lines as the user types it: head keys, then into the lines,
// which posts the head; every line gets a warehouse and a supplier.
void TypeDocument(TfrmBenchDocument& window, const std::string& item, int lines) {
  TdmDouble& dm = *window.DoubleModule();
  window.AddRecord(true);
  dm.cdsMain->FieldByName("TA001")->SetAsString("B9901");
  dm.cdsMain->FieldByName("TA002")->SetAsString(item);
  dm.cdsMain->FieldByName("TA009")->SetAsString("WB");
  window.gdBody1Enter(window.gdBody1);
  db::TClientDataSet& body = *dm.cdsBody1;
  db::TField* warehouse = body.FieldByName("TB021");
  db::TField* supplier = body.FieldByName("TB025");
  for (int i = 0; i < lines; ++i) {
    if (i > 0) body.Append();
    warehouse->SetAsString("W01");
    supplier->SetAsString("S001");
    body.Post();
  }
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Totals {
  double form = 0, anchor = 0;
  int lines = 0, rounds = 0;
};
std::map<int, Totals>& Results() {
  static std::map<int, Totals> results;
  return results;
}

void BM_SaveDocument(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  Installation& demo = Demo();
  vcl::TApplication app;
  core::Owned<TfrmBenchDocument> window(vcl::Create<TfrmBenchDocument>(nullptr));
  window->Brokers->WorkManager = Variant(core::DispatchPtr(demo.manager));
  if (!window->Start(core::VarArrayOf({"planner", "DEMO", "ORMDEMO", int64_t(0), ""}))) {
    state.SkipWithError("the window did not start");
    return;
  }
  window->Show();
  TdmDouble& dm = *window->DoubleModule();
  Totals& totals = Results()[lines];
  totals.lines = lines;
  int round = 0;
  for (auto _ : state) {
    const std::string tag = std::to_string(lines) + "-" + std::to_string(++round);
    TypeDocument(*window, "FORM-" + tag, lines);
    Clock::time_point start = Clock::now();
    const bool saved = window->SaveRecord();
    const double form = Seconds(Clock::now() - start);

    TypeDocument(*window, "ANCHOR-" + tag, lines);
    start = Clock::now();
    dm.cdsMain->Post();
    dm.cdsMain->Edit();
    dm.PropagateKeys();
    dm.cdsMain->Post();
    const bool anchored = dm.SaveData(dm.cdsMain);
    const double anchor = Seconds(Clock::now() - start);
    window->CancelEdit(false);
    if (!saved || !anchored) {
      state.SkipWithError("a save failed");
      return;
    }
    totals.form += form;
    totals.anchor += anchor;
    ++totals.rounds;
    state.SetIterationTime(form);
  }
  state.counters["form_ns_per_line"] = totals.form * 1e9 / (double(lines) * totals.rounds);
  state.counters["anchor_ns_per_line"] = totals.anchor * 1e9 / (double(lines) * totals.rounds);
}
BENCHMARK(BM_SaveDocument)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void PrintSummary() {
  std::printf("\nSaving a new document through the window against the data module's own save\n");
  double perLineSmall = 0, perLineLarge = 0;
  for (const auto& [lines, t] : Results()) {
    if (t.rounds == 0) continue;
    const double perLine = t.form / (double(lines) * t.rounds);
    std::printf("  %6d lines: window %.1f ms, anchor %.1f ms, ratio %.2f\n", lines,
                1e3 * t.form / t.rounds, 1e3 * t.anchor / t.rounds, t.form / t.anchor);
    if (lines == 1000) perLineSmall = perLine;
    if (lines == 10000) perLineLarge = perLine;
  }
  if (perLineSmall > 0 && perLineLarge > 0)
    std::printf("  cost per line from 1,000 to 10,000 lines: x%.2f (1.0 is linear)\n",
                perLineLarge / perLineSmall);
}

}  // namespace

int main(int argc, char** argv) {
  const int result = bench::RunWithSummary(argc, argv, PrintSummary);
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / "orm-double-form-bench");
  return result;
}
