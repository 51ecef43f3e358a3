// Saving a plan document whose lines are each split over three suppliers, through the plan
// window of the split tests on the in-process server of a demo installation: the keys given
// to lines and splits, then head, lines and splits sent in one delta and resolved by the
// server in one transaction. Beside it in the same loop the anchor: plain sqlite3 writing the
// same rows (the head and every line updated, every split inserted) in one transaction.
// At 1,000 and 10,000 lines; the summary gives the ratio to the anchor and how the save grows
// with the lines.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/DemoPerSize.h"
#include "bench/support/SummaryReporter.h"
#include "controls/ControlUtils.h"
#include "platform/core/DateTime.h"
#include "platform/win/Registry.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/SqliteDatabase.h"
#include "tests/module/SplitSession.h"

namespace {

using core::Variant;
using Clock = std::chrono::steady_clock;

constexpr int kSplitsPerLine = 3;
const char* const kSuppliers[kSplitsPerLine] = {"S001", "S002", "S003"};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Gives the demo's one planned item a document of `lines` daily lines and no splits.
void WidenDocument(const std::string& databaseFile, int lines) {
  auto db = appserver::OpenSqliteDatabase(databaseFile, false);
  std::vector<std::string> columns;
  for (const appserver::Row& r : appserver::QueryRows(*db, "PRAGMA table_info(MRPTB)", {}))
    columns.push_back(core::VarToStr(r[1]));
  std::string copied;
  for (const std::string& c : columns)
    copied += (copied.empty() ? "" : ", ") + (c == "TB003" ? std::string("?1") : c);
  db->Execute("BEGIN", {});
  db->Execute("DELETE FROM MRPXC", {});
  const std::string first =
      core::VarToStr(appserver::QueryValue(*db, "SELECT TB003 FROM MRPTB", {}));
  const core::TDateTime start = core::EncodeDate(2025, 1, 6);
  for (int i = 1; i < lines; ++i) {
    std::string date = core::FormatDateTime("yyyymmdd", core::TDateTime(start.value + i));
    db->Execute("INSERT INTO MRPTB SELECT " + copied + " FROM MRPTB WHERE TB003 = ?2",
                {date, first});
  }
  db->Execute("COMMIT", {});
}

// One installation per document size, built once per run.
const appserver::DemoInstallation& Installation(int lines) {
  return bench::DemoPerSize("orm-split-bench-", lines, WidenDocument);
}

// The registry store points at the installation while it lives.
struct RegistryFile {
  explicit RegistryFile(const std::string& file) { win::SetRegistryFile(file); }
  ~RegistryFile() { win::SetRegistryFile(""); }
};

// The field handlers of a dataset, off while the document is typed in bulk (what is measured
// is the save, not the checks of every typed value).
class THandlersOff {
 public:
  explicit THandlersOff(db::TDataSet& dataSet) {
    for (db::TField* field : dataSet.FieldList()) {
      saved_.emplace_back(field, field->OnValidate);
      field->OnValidate.Clear();
    }
  }
  ~THandlersOff() {
    for (auto& [field, handler] : saved_) field->OnValidate = handler;
  }

 private:
  std::vector<std::pair<db::TField*, db::TFieldNotifyEvent>> saved_;
};

// The plan window over the document, edited: every line split over three suppliers, its
// purchase quantity their total, as closing the split window leaves it.
class SplitDocument {
 public:
  explicit SplitDocument(int lines)
      : files_(Installation(lines)), registry_(files_.registryFile), session_(files_) {}

  void TypeSplits() {
    TdmOrmandx06& dm = *session_.dm;
    dm.cdsMain->Close();
    dm.OpenDataSets();
    dm.OpenNestedDataSets();
    if (!session_.owner->EditRecord()) throw std::runtime_error("the plan cannot be edited");
    const THandlersOff lines(*dm.cdsBody1), splits(*dm.cdsFoot);
    for (dm.cdsBody1->First(); !dm.cdsBody1->Eof(); dm.cdsBody1->Next()) {
      dm.cdsBody1->Edit();
      for (int s = 0; s < kSplitsPerLine; ++s) {
        dm.cdsFoot->Append();
        dm.cdsFoot->FieldByName("XC004")->SetAsString(kSuppliers[s]);
        dm.cdsFoot->FieldByName("XC006")->SetAsFloat(100.0 * (s + 1));
        dm.cdsFoot->FieldByName("XC007")->SetAsFloat(1.25);
        dm.cdsFoot->FieldByName("XC012")->SetAsString("PCS");
        dm.cdsFoot->FieldByName("XC013")->SetAsString("W01");
        SetFieldValue(dm.cdsFoot->FieldByName("XC011"), "20241220", false);
        dm.cdsFoot->Post();
      }
      SetFieldValue(dm.cdsBody1->FieldByName("TB022"), "600", false);
      dm.cdsBody1->Post();
    }
  }
  // What the plan window's save does, the key copy timed on its own.
  bool Save(Clock::duration& keys) {
    TdmOrmandx06& dm = *session_.dm;
    if (dm.cdsBody1->State() != db::TDataSetState::Browse) dm.cdsBody1->Post();
    const auto start = Clock::now();
    dm.PropagateKeys();
    keys += Clock::now() - start;
    return dm.SaveData(dm.cdsMain);
  }
  const std::string& DatabaseFile() const { return files_.databaseFile; }

 private:
  vcl::TApplication app_;
  const appserver::DemoInstallation& files_;
  RegistryFile registry_;
  splittest::TSplitSession session_;
};

// Plain sqlite3: the head and every line updated where key and change counter match, every
// split inserted with all its columns, in one transaction; and the rows put back afterwards.
class WriteAnchor {
 public:
  explicit WriteAnchor(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("cannot open the demo database");
    sqlite3_stmt* keys = Prepare("SELECT TB001, TB002, TB003 FROM MRPTB ORDER BY TB003");
    while (sqlite3_step(keys) == SQLITE_ROW) {
      Key k;
      for (int c = 0; c < 3; ++c)
        k[c] = reinterpret_cast<const char*>(sqlite3_column_text(keys, c));
      lines_.push_back(k);
    }
    sqlite3_finalize(keys);
    head_ = Prepare(
        "UPDATE MRPTA SET MODIFIER = 'planner', MODI_DATE = '20250101', FLAG = FLAG + 1 "
        "WHERE TA001 = ?1 AND TA002 = ?2");
    line_ = Prepare(
        "UPDATE MRPTB SET TB022 = ?4, MODIFIER = 'planner', MODI_DATE = '20250101', "
        "FLAG = FLAG + 1 WHERE TB001 = ?1 AND TB002 = ?2 AND TB003 = ?3");
    split_ = Prepare(
        "INSERT INTO MRPXC (XC001, XC002, XC003, XC004, XC005, XC006, XC007, XC008, XC009, "
        "XC010, XC011, XC012, XC013, XC014, XC015, XC016, XC017, COMPANY, CREATOR, USR_GROUP, "
        "CREATE_DATE, MODIFIER, MODI_DATE, FLAG) VALUES (?1, ?2, ?3, ?4, 'RMB', ?5, 1.25, '', "
        "'N', 0, '20241220', 'PCS', 'W01', '', '', '', '', 'DEMO', 'planner', 'PLN', "
        "'20250101', '', '', 1)");
  }
  ~WriteAnchor() {
    for (sqlite3_stmt* s : {head_, line_, split_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  int Lines() const { return static_cast<int>(lines_.size()); }

  void Run() {
    Exec("BEGIN");
    Bind(head_, {lines_[0][0], lines_[0][1]});
    Step(head_);
    for (const Key& k : lines_) {
      Bind(line_, {k[0], k[1], k[2]});
      sqlite3_bind_double(line_, 4, 600);
      Step(line_);
      for (int s = 0; s < kSplitsPerLine; ++s) {
        Bind(split_, {k[0], k[1], k[2], kSuppliers[s]});
        sqlite3_bind_double(split_, 5, 100.0 * (s + 1));
        Step(split_);
      }
    }
    Exec("COMMIT");
  }
  // The document as it was before either save.
  void Reset() { Exec("BEGIN; DELETE FROM MRPXC; UPDATE MRPTB SET TB022 = 0; COMMIT"); }
  int Splits() {
    sqlite3_stmt* count = Prepare("SELECT COUNT(*) FROM MRPXC");
    sqlite3_step(count);
    int n = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    return n;
  }

 private:
  using Key = std::array<std::string, 3>;
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    return stmt;
  }
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
  }
  static void Bind(sqlite3_stmt* stmt, std::initializer_list<std::string> texts) {
    int i = 0;
    for (const std::string& t : texts)
      sqlite3_bind_text(stmt, ++i, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  }
  void Step(sqlite3_stmt* stmt) {
    if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_reset(stmt);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt *head_ = nullptr, *line_ = nullptr, *split_ = nullptr;
  std::vector<Key> lines_;
};

// Milliseconds of the save and of the anchor, by document size, for the summary.
std::map<int, std::pair<double, double>>& Results() {
  static std::map<int, std::pair<double, double>> results;
  return results;
}

void BM_SaveSplitDocument(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  SplitDocument document(lines);
  WriteAnchor anchor(document.DatabaseFile());
  if (anchor.Lines() != lines) throw std::runtime_error("the document lacks lines");
  Clock::duration saving{}, keys{}, anchoring{};
  for (auto _ : state) {
    state.PauseTiming();
    anchor.Reset();
    document.TypeSplits();
    state.ResumeTiming();
    auto start = Clock::now();
    if (!document.Save(keys)) throw std::runtime_error("the save failed");
    saving += Clock::now() - start;
    state.PauseTiming();
    if (anchor.Splits() != lines * kSplitsPerLine) throw std::runtime_error("splits missing");
    anchor.Reset();
    state.ResumeTiming();
    start = Clock::now();
    anchor.Run();
    anchoring += Clock::now() - start;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["save_ms"] = Seconds(saving) * 1000 / n;
  state.counters["keys_ms"] = Seconds(keys) * 1000 / n;
  state.counters["anchor_ms"] = Seconds(anchoring) * 1000 / n;
  state.counters["x_plain_sql"] = Seconds(saving) / Seconds(anchoring);
  Results()[lines] = {Seconds(saving) * 1000 / n, Seconds(anchoring) * 1000 / n};
}

BENCHMARK(BM_SaveSplitDocument)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void PrintSummary() {
  std::printf("\nSummary (ratios within this run, %d splits per line)\n", kSplitsPerLine);
  for (const auto& [lines, ms] : Results())
    std::printf("  %5d lines: save %.1f ms, plain SQL %.1f ms, ratio %.2f\n", lines, ms.first,
                ms.second, ms.first / ms.second);
  auto small = Results().find(1000), large = Results().find(10000);
  if (small != Results().end() && large != Results().end())
    std::printf("  save of 10,000 lines against 1,000: %.2f\n",
                large->second.first / small->second.first);
}

}  // namespace

int main(int argc, char** argv) { return bench::RunWithSummary(argc, argv, PrintSummary); }
