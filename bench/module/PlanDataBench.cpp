// The plan data module over the in-process server of a demo installation (26 weekly lines
// per item), each against an anchor measured beside it in the same loop:
//   opening the plan (the items in the screen's packets, every item's lines nested) against
//   plain sqlite3 reading the same rows with the provider's own SELECT lists and joins;
//   typing a supplier code into a line (the check, the fills with their own handlers and
//   the prices they ask for) against the same server calls made directly on the services.
// Both at 1,000 and 10,000 items; the summary gives the ratios and how the cost per item
// grows with the plan.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "bench/support/Alternate.h"
#include "bench/support/SummaryReporter.h"
#include "platform/win/Registry.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/Provider.h"
#include "services/appserver/ProviderDef.h"
#include "tests/module/PlanSession.h"

namespace {

using core::Variant;
using Clock = std::chrono::steady_clock;

constexpr int kWeeks = 26;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One demo installation per plan size, built once per run.
const appserver::DemoInstallation& Installation(int items) {
  static std::map<int, appserver::DemoInstallation> installations;
  auto it = installations.find(items);
  if (it != installations.end()) return it->second;
  appserver::DemoOptions options;
  options.items = items;
  options.weeks = kWeeks;
  options.folder =
      (std::filesystem::temp_directory_path() / ("orm-plan-bench-" + std::to_string(items)))
          .string();
  return installations.emplace(items, appserver::CreateDemoInstallation(options)).first->second;
}

// The plan window as far as the data module asks it: the supplier check is on.
class TBenchWindow : public vcl::TForm, public TFormServices {
  ORM_CLASS_NO_PROPERTIES(TBenchWindow, vcl::TForm)
 public:
  using vcl::TForm::TForm;
  uint8_t FormEditMode() const override { return 1; }
  bool FormSupplierCheckOn() const override { return true; }
};

// The data module connected under its window, as the plan screen has it.
class PlanSession {
 public:
  explicit PlanSession(int items)
      : files_(Installation(items)), registry_(files_.registryFile), session_(files_) {}

  // Opens the plan and fetches every packet of items; the number of items. `firstPacket`
  // receives the time until the screen's first packet was open.
  int OpenWholePlan(Clock::duration* firstPacket = nullptr) {
    TdmOrmand06& dm = *session_.dm;
    auto start = Clock::now();
    dm.cdsMain->Close();
    dm.OpenDataSets();
    dm.OpenNestedDataSets();
    if (firstPacket) *firstPacket += Clock::now() - start;
    while (dm.cdsMain->GetNextPacket() > 0) {
    }
    return dm.cdsMain->RecordCount();
  }
  const std::string& DatabaseFile() const { return files_.databaseFile; }
  TBrokers& Brokers() { return *session_.brokers; }
  TdmOrmand06& Data() { return *session_.dm; }

 private:
  // The registry store points at the installation while the session lives.
  struct RegistryFile {
    explicit RegistryFile(const std::string& file) { win::SetRegistryFile(file); }
    ~RegistryFile() { win::SetRegistryFile(""); }
  };
  vcl::TApplication app_;
  const appserver::DemoInstallation& files_;
  RegistryFile registry_;
  plantest::TPlanSession<TBenchWindow> session_;
};

// Plain sqlite3 reading the items and their lines with the provider's own SELECT lists and
// joins, each level in its link's order, every column read, in one read transaction.
class OpenAnchor {
 public:
  explicit OpenAnchor(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("cannot open the demo database");
    const appserver::DatasetDef* level = appserver::FindProgram("ORMAND06")->providers[0].top.get();
    for (; level; level = level->children.empty() ? nullptr : level->children[0].get()) {
      std::string order;
      for (const std::string& f : level->link.empty() ? level->key : level->link)
        order += (order.empty() ? "" : ", ") + level->table + "." + f;
      if (!level->order.empty()) order += ", " + level->order;
      std::string sql = "SELECT " + appserver::SelectList(*level) + " FROM " + level->table +
                        level->joins + " ORDER BY " + order;
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
      statements_.push_back(stmt);
    }
  }
  ~OpenAnchor() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  int64_t Run() {
    int64_t sum = 0;
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    for (sqlite3_stmt* stmt : statements_) {
      int columns = sqlite3_column_count(stmt);
      while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < columns; ++c) switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER: sum += sqlite3_column_int64(stmt, c); break;
            case SQLITE_FLOAT: sum += static_cast<int64_t>(sqlite3_column_double(stmt, c)); break;
            case SQLITE_NULL: break;
            default: sum += sqlite3_column_bytes(stmt, c);
          }
      sqlite3_reset(stmt);
    }
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    return sum;
  }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

void BM_OpenPlan(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  PlanSession session(items);
  OpenAnchor anchor(session.DatabaseFile());
  Clock::duration opening{}, anchoring{}, firstPacket{};
  bench::AlternateTurns(
      state, [&] { benchmark::DoNotOptimize(anchor.Run()); },
      [&] {
        if (session.OpenWholePlan(&firstPacket) != items) throw std::runtime_error("items missing");
      },
      anchoring, opening);
  double n = static_cast<double>(state.iterations());
  state.counters["open_ms"] = Seconds(opening) * 1000 / n;
  state.counters["first_packet_ms"] = Seconds(firstPacket) * 1000 / n;
  state.counters["anchor_ms"] = Seconds(anchoring) * 1000 / n;
  state.counters["x_plain_select"] = Seconds(opening) / Seconds(anchoring);
}

// A line halfway down the plan, in edit, to type suppliers into.
db::TField* LineHalfway(PlanSession& session, int items) {
  session.OpenWholePlan();
  session.Data().cdsMain->SetRecNo(items / 2);
  session.Data().cdsBody1->First();
  session.Data().cdsBody1->Edit();
  return session.Data().cdsBody1->FieldByName("TB025");
}

// What typing a supplier asks of the server: the supplier's row, the check of the currency it
// brings, and a price for the filled currency, the filled tax type and the supplier.
double DirectCalls(TBrokers& brokers, db::TDataSet& line, const std::string& supplier) {
  Variant row, currency;
  brokers.CheckValue("PURMA", "01", core::VarArrayOf({supplier}), row);
  brokers.CheckValue("CMSMF", "01", core::VarArrayOf({row[1]}), currency);
  auto text = [&](const char* name) { return Variant(line.FieldByName(name)->AsString()); };
  Variant params = core::VarArrayOf({supplier, text("TB002"), text("TB023"), row[1], row[17],
                                     text("TB004"), Variant(line.FieldByName("TB022")->AsFloat())});
  double sum = 0;
  for (int i = 0; i < 3; ++i) sum += brokers.GetCounter("PurUnitPrice", params).AsDouble();
  return sum;
}

void BM_TypeSupplier(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  PlanSession session(items);
  db::TField* supplier = LineHalfway(session, items);
  db::TDataSet& line = *session.Data().cdsBody1;
  const std::string codes[] = {"S003", "S016"};  // an RMB and a USD supplier
  Clock::duration typing{}, direct{};
  int turn = 0;
  for (auto _ : state) {
    const std::string& code = codes[turn++ % 2];
    auto start = Clock::now();
    supplier->SetText(code);
    typing += Clock::now() - start;
    start = Clock::now();
    benchmark::DoNotOptimize(DirectCalls(session.Brokers(), line, code));
    direct += Clock::now() - start;
  }
  if (line.FieldByName("TB026")->AsString().empty()) throw std::runtime_error("nothing filled");
  double n = static_cast<double>(state.iterations());
  state.counters["type_us"] = Seconds(typing) * 1e6 / n;
  state.counters["direct_us"] = Seconds(direct) * 1e6 / n;
  state.counters["x_direct_calls"] = Seconds(typing) / Seconds(direct);
}

BENCHMARK(BM_OpenPlan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TypeSupplier)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void PrintSummary(const bench::SummaryReporter& r) {
  std::printf("\nSummary (ratios within this run, %d lines per item)\n", kWeeks);
  for (int items : {1000, 10000}) {
    std::string n = "/" + std::to_string(items);
    std::printf("  %5d items: open %.1f ms, plain SELECT %.1f ms, ratio %.2f\n", items,
                r.Counter("BM_OpenPlan" + n + ".open_ms"),
                r.Counter("BM_OpenPlan" + n + ".anchor_ms"),
                r.Counter("BM_OpenPlan" + n + ".x_plain_select"));
    std::printf("  %5d items: the first packet open after %.1f ms\n", items,
                r.Counter("BM_OpenPlan" + n + ".first_packet_ms"));
    std::printf(
        "  %5d items: typing a supplier %.0f us, the same calls directly %.0f us, ratio %.2f\n",
        items, r.Counter("BM_TypeSupplier" + n + ".type_us"),
        r.Counter("BM_TypeSupplier" + n + ".direct_us"),
        r.Counter("BM_TypeSupplier" + n + ".x_direct_calls"));
  }
  double open1 = r.Counter("BM_OpenPlan/1000.open_ms"),
         open10 = r.Counter("BM_OpenPlan/10000.open_ms");
  double type1 = r.Counter("BM_TypeSupplier/1000.type_us"),
         type10 = r.Counter("BM_TypeSupplier/10000.type_us");
  if (open1 > 0 && open10 > 0)
    std::printf("  opening, cost per item at 10,000 items against 1,000: %.2f\n",
                (open10 / 10000) / (open1 / 1000));
  if (type1 > 0 && type10 > 0)
    std::printf("  typing a supplier at 10,000 items against 1,000: %.2f\n", type10 / type1);
}

}  // namespace

int main(int argc, char** argv) { return bench::RunWithSummary(argc, argv, PrintSummary); }
