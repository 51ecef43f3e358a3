// The application server on PostgreSQL, each against the same plain SQL through libpq in the
// same loop: fetching every item with its lines and splits (in-process) against libpq
// reading the same rows with the provider's own joins; saving 1,000 lines of documents
// (AS_ApplyUpdates) against libpq running the resolver's statements for them (the master
// checks and the UPDATE on key and change counter) in one transaction.
// Runs beside a cluster that ORM_PG_HOST, ORM_PG_PORT and ORM_PG_USER name
// (scripts/with-postgres.sh); ORM_BENCH_ITEMS sets the planned items (default 1000).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "bench/appserver/BenchClient.h"
#include "platform/midas/AppServer.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/PostgresDatabase.h"
#include "services/appserver/Provider.h"
#include "services/appserver/ServerObject.h"

namespace {

using core::Arg;
using core::VarArrayOf;
using core::Variant;
using Clock = std::chrono::steady_clock;
using appserver::bench::BuildSaveRound;
using appserver::bench::Fetch;
using appserver::bench::FieldIndex;
using appserver::bench::SaveRound;
using appserver::bench::TimeSaves;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

struct Installation {
  appserver::DemoOptions options;
  appserver::ServerConfig config;
  std::string conninfo;

  Installation() {
    std::string items = Setting("ORM_BENCH_ITEMS");
    options.items = items.empty() ? 1000 : std::atoi(items.c_str());
    options.weeks = 12;
    options.folder = (std::filesystem::temp_directory_path() / "orm-postgres-bench").string();
    appserver::PostgresSettings cluster;
    cluster.host = Setting("ORM_PG_HOST");
    cluster.port = Setting("ORM_PG_PORT");
    cluster.user = Setting("ORM_PG_USER");
    cluster.database = "postgres";
    auto maintenance = appserver::OpenPostgresDatabase(cluster);
    maintenance->ExecuteScript("DROP DATABASE IF EXISTS orm_bench");
    maintenance->ExecuteScript("CREATE DATABASE orm_bench");
    cluster.database = "orm_bench";
    options.postgres = config.postgres = cluster;
    appserver::CreateDemoInstallation(options);
    conninfo = "host=" + cluster.host + " port=" + cluster.port + " user=" + cluster.user +
               " dbname=orm_bench";
  }
};

Installation& Demo() {
  static Installation installation;
  return installation;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

core::DispatchPtr InProcess() {
  auto server = std::make_shared<appserver::AppServerObject>(Demo().config);
  Variant args = VarArrayOf({"ORMANDX06", "planner", "DEMO", "ORMDEMO", "True"});
  if (server->Call("Connect", {Arg::ByRef(args)}).AsInteger() != 0)
    throw std::runtime_error("refused");
  return server;
}

int64_t FetchAll(core::Dispatch& server, int packetSize = 100) {
  int recs = 0;
  int64_t lines = 0;
  Variant packet = Fetch(server, packetSize, midas::kReset | midas::kGetMetadata, recs);
  int body = FieldIndex(packet[1], "qryBody");
  for (;;) {
    for (int r = 0; r < recs; ++r) lines += packet[2][r][body].ElementCount();
    if (recs < packetSize) break;
    packet = Fetch(server, packetSize, 0, recs);
  }
  return lines;
}

class Plain {
 public:
  Plain() : conn_(PQconnectdb(Demo().conninfo.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn_));
  }
  ~Plain() { PQfinish(conn_); }
  PGresult* Exec(const std::string& sql, std::vector<std::string> params = {}) {
    std::vector<const char*> values = Values(params);
    return Checked(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                values.data(), nullptr, nullptr, 0));
  }
  void Prepare(const char* name, const std::string& sql) {
    PQclear(Checked(PQprepare(conn_, name, sql.c_str(), 0, nullptr)));
  }
  PGresult* ExecPrepared(const char* name, const std::vector<std::string>& params) {
    std::vector<const char*> values = Values(params);
    return Checked(PQexecPrepared(conn_, name, static_cast<int>(values.size()), values.data(),
                                  nullptr, nullptr, 0));
  }

 private:
  static std::vector<const char*> Values(const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    return values;
  }
  PGresult* Checked(PGresult* r) {
    ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      std::string message = PQerrorMessage(conn_);
      PQclear(r);
      throw std::runtime_error(message);
    }
    return r;
  }

  PGconn* conn_;
};

// Every item, line and split with the provider's own SELECT lists and joins, each level
// ordered by its link, every value read, in one read transaction.
int64_t PlainFetch(Plain& plain) {
  int64_t bytes = 0;
  PQclear(plain.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ"));
  const appserver::DatasetDef* level = appserver::FindProgram("ORMANDX06")->providers[0].top.get();
  for (; level; level = level->children.empty() ? nullptr : level->children[0].get()) {
    std::string order;
    for (const std::string& f : level->link.empty() ? level->key : level->link)
      order += (order.empty() ? "" : ", ") + level->table + "." + f;
    if (!level->order.empty()) order += ", " + level->order;
    PGresult* r = plain.Exec("SELECT " + appserver::SelectList(*level) + " FROM " + level->table +
                             level->joins + " ORDER BY " + order);
    for (int row = 0; row < PQntuples(r); ++row)
      for (int c = 0; c < PQnfields(r); ++c) bytes += PQgetlength(r, row, c);
    PQclear(r);
  }
  PQclear(plain.Exec("COMMIT"));
  return bytes;
}

void BM_PostgresFetchItemsWithLines(benchmark::State& state) {
  core::DispatchPtr server = InProcess();
  Plain plain;
  Clock::duration fetching{}, anchoring{};
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(PlainFetch(plain));
    anchoring += Clock::now() - start;
    start = Clock::now();
    benchmark::DoNotOptimize(FetchAll(*server));
    fetching += Clock::now() - start;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["fetch_ms"] = Seconds(fetching) * 1000 / n;
  state.counters["anchor_ms"] = Seconds(anchoring) * 1000 / n;
  state.counters["x_plain_libpq"] = Seconds(fetching) / Seconds(anchoring);
}

BENCHMARK(BM_PostgresFetchItemsWithLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// The anchor of the saves: what the resolver asks of the database for the same round, through
// libpq with statements prepared once: the master row checked, every line updated with the
// same fields and the same WHERE on key, change counter and compared remark, in one
// transaction that takes the same write lock.
class SaveAnchor {
 public:
  SaveAnchor() {
    plain_.Prepare("master", "SELECT 1 FROM MRPTA WHERE TA001 = $1 AND TA002 = $2");
    plain_.Prepare("line",
                   "UPDATE MRPTB SET TB030 = $1, FLAG = $2 WHERE TB001 = $3 AND TB002 = $4 AND "
                   "TB003 = $5 AND FLAG IS NOT DISTINCT FROM $6 AND TB030 IS NOT DISTINCT FROM "
                   "$7");
  }

  // Saves the round's lines once more over what the apply left; false when a row was missing.
  bool Run(const SaveRound& round) {
    bool ok = true;
    PQclear(plain_.Exec("BEGIN"));
    PQclear(plain_.Exec("SELECT pg_advisory_xact_lock(2140211)"));
    for (const Variant& key : round.itemKeys) {
      PGresult* r = plain_.ExecPrepared("master", {key[0].AsString(), key[1].AsString()});
      ok = PQntuples(r) == 1 && ok;
      PQclear(r);
    }
    for (const SaveRound::Line& line : round.lines) {
      PGresult* r = plain_.ExecPrepared(
          "line",
          {"plain", std::to_string(line.flag + 1), line.tb001.AsString(), line.tb002.AsString(),
           line.tb003.AsString(), std::to_string(line.flag), line.remark.AsString()});
      ok = std::string(PQcmdTuples(r)) == "1" && ok;
      PQclear(r);
    }
    PQclear(plain_.Exec("COMMIT"));
    return ok;
  }

 private:
  Plain plain_;
};

void BM_PostgresSaveLines(benchmark::State& state) {
  core::DispatchPtr server = InProcess();
  SaveAnchor anchor;
  TimeSaves(state, *server, Demo().options.weeks, anchor, "x_plain_libpq");
}

BENCHMARK(BM_PostgresSaveLines)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
