// The recalculation of opening stock and available quantity in the plan window the library
// opens, over one planned item of 1,000 and of 10,000 lines of a demo installation with its
// server in this process, while the plan is edited (every line is put into edit, given its
// two values past read-only and posted through the line checks). The anchor, measured beside
// it in the same loop, walks a plain client dataset of as many rows with the same sixteen
// numbers through the same edit, two writes and post per row. The summary gives the cost per
// line against the anchor and how the cost grows from 1,000 to 10,000 lines.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/Alternate.h"
#include "bench/support/DemoPerSize.h"
#include "bench/support/SummaryReporter.h"
#include "module/Ormandx06CF.h"
#include "platform/core/DateTime.h"
#include "platform/core/Strings.h"
#include "platform/db/ClientDataSet.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/ServerObject.h"
#include "services/workcenter/WorkManager.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "sqlite error";
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

// Gives the demo's one planned item `lines` daily lines, copies of its first line.
void WidenPlan(const std::string& databaseFile, int lines) {
  sqlite3* db = nullptr;
  if (sqlite3_open(databaseFile.c_str(), &db) != SQLITE_OK) throw std::runtime_error("no database");
  Exec(db,
       "DELETE FROM MRPXC; DELETE FROM MRPTC; DELETE FROM MRPTB WHERE TB003 <> "
       "(SELECT MIN(TB003) FROM MRPTB)");
  Exec(db, "CREATE TEMP TABLE first_line AS SELECT * FROM MRPTB");
  Exec(db, "BEGIN");
  const core::TDateTime start(47484.0);  // 2030-01-01, after the demo plan
  for (int i = 1; i < lines; ++i)
    Exec(db, "UPDATE first_line SET TB003 = '" +
                 core::FormatDateTime("yyyymmdd", core::TDateTime(start.value + i)) +
                 "'; INSERT INTO MRPTB SELECT * FROM first_line");
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// One demo installation per number of lines, built once per run.
const appserver::DemoInstallation& Installation(int lines) {
  return bench::DemoPerSize("orm-recalc-bench-", lines, WidenPlan);
}

// The plan window started as the host starts it, its plan opened and edited.
class EditedPlan {
 public:
  explicit EditedPlan(int lines) : files_(Installation(lines)) {
    win::SetRegistryFile(files_.registryFile);
    win::SetModuleFileName("/opt/app/Ormandx06C.so");
    appserver::RegisterInstalledServerClass();
    manager_ = std::make_shared<workcenter::WorkManager>(
        workcenter::ReadWorkManagerSettings(files_.clientProfile));
    manager_->Call("Connect");
    window_ = vcl::Create<TfrmOrmandx06>(nullptr);
    window_->Brokers->WorkManager = core::Variant(core::DispatchPtr(manager_));
    if (!window_->Start(core::VarArrayOf({"planner", "DEMO", "ORMDEMO", int64_t(0), ""})))
      throw std::runtime_error("the window did not start");
    window_->Show();
    TdmOrmandx06& dm = *window_->ExtendedModule();
    dm.cdsMain->Close();
    dm.OpenDataSets();
    dm.OpenNestedDataSets();
    if (dm.cdsBody1->RecordCount() != lines) throw std::runtime_error("lines missing");
    if (!window_->EditRecord()) throw std::runtime_error("the plan cannot be edited");
  }
  ~EditedPlan() {
    window_->Free();
    core::UnregisterOleClass(kAppServerClassName);
    win::SetModuleFileName("");
    win::SetRegistryFile("");
  }
  EditedPlan(const EditedPlan&) = delete;
  EditedPlan& operator=(const EditedPlan&) = delete;

  TfrmOrmandx06& Window() { return *window_; }

 private:
  const appserver::DemoInstallation& files_;
  vcl::TApplication app_;
  std::shared_ptr<workcenter::WorkManager> manager_;
  TfrmOrmandx06* window_ = nullptr;
};

// A plain client dataset of as many rows with the line's sixteen numbers, walked through
// the same edit, two writes and post per row as the recalculation.
class PlainWalk {
 public:
  explicit PlainWalk(int rows) : data_(core::MakeOwned<db::TClientDataSet>(nullptr)) {
    for (int n = 6; n <= 22; ++n)
      if (n != 21)
        data_->FieldDefs().Add((n < 10 ? "TB00" : "TB0") + std::to_string(n),
                               db::TFieldType::Float);
    data_->CreateDataSet();
    for (int i = 0; i < rows; ++i) {
      data_->Append();
      for (int f = 0; f < data_->FieldCount(); ++f) data_->Fields(f)->SetAsFloat(i % 7);
      data_->Post();
    }
    opening_ = data_->FieldByName("TB006");
    available_ = data_->FieldByName("TB020");
  }
  double Run() {
    double sum = 0;
    for (data_->First(); !data_->Eof(); data_->Next()) {
      data_->Edit();
      sum += opening_->AsFloat() + 1;
      opening_->SetAsString(core::FloatToStr(sum));
      available_->SetAsString(core::FloatToStr(sum + 1));
    }
    return sum;
  }

 private:
  core::Owned<db::TClientDataSet> data_;
  db::TField* opening_ = nullptr;
  db::TField* available_ = nullptr;
};

void BM_Recalculate(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  EditedPlan plan(lines);
  PlainWalk anchor(lines);
  db::TClientDataSet& rows = *plan.Window().ExtendedModule()->cdsBody1;
  Clock::duration recalculating{}, anchoring{};
  bench::AlternateTurns(
      state, [&] { benchmark::DoNotOptimize(anchor.Run()); },
      [&] { plan.Window().RecalcStockAndAvailable(); }, anchoring, recalculating);
  if (rows.RecNo() != lines) throw std::runtime_error("the walk did not reach the last line");
  double n = static_cast<double>(state.iterations());
  state.counters["recalc_ms"] = Seconds(recalculating) * 1000 / n;
  state.counters["anchor_ms"] = Seconds(anchoring) * 1000 / n;
  state.counters["x_plain_walk"] = Seconds(recalculating) / Seconds(anchoring);
}

// The short run takes more turns so that both measure over a similar time.
BENCHMARK(BM_Recalculate)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Recalculate)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintSummary(const bench::SummaryReporter& r) {
  std::printf("\nSummary (ratios within this run)\n");
  for (int lines : {1000, 10000}) {
    const std::string run = "BM_Recalculate/" + std::to_string(lines);
    std::printf("  %5d lines: recalculation %.1f ms, plain walk %.1f ms, ratio %.2f\n", lines,
                r.Counter(run + ".recalc_ms"), r.Counter(run + ".anchor_ms"),
                r.Counter(run + ".x_plain_walk"));
  }
  const double small = r.Counter("BM_Recalculate/1000.recalc_ms"),
               large = r.Counter("BM_Recalculate/10000.recalc_ms");
  const double plainSmall = r.Counter("BM_Recalculate/1000.anchor_ms"),
               plainLarge = r.Counter("BM_Recalculate/10000.anchor_ms");
  if (small > 0 && large > 0 && plainSmall > 0 && plainLarge > 0)
    std::printf("  10,000 lines against 1,000: recalculation %.2f, plain walk %.2f (linear: 10)\n",
                large / small, plainLarge / plainSmall);
}

}  // namespace

int main(int argc, char** argv) { return bench::RunWithSummary(argc, argv, PrintSummary); }
