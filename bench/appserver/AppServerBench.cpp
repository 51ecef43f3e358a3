// Application server throughput, each against an anchor measured in the same run:
//   fetching every item with its lines and splits (in-process and through the socket) against
//   a plain SELECT of the same rows; applying a 1,000-line delta against plain UPDATEs of the
//   same rows; 32 socket clients reading and saving at once against the same clients one
//   after the other (saves per second, and a check that every save is stored).
// ORM_BENCH_ITEMS sets the number of planned items (default 10000, 12 weekly lines each).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/midas/AppServer.h"
#include "platform/midas/SocketConnection.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SocketServer.h"
#include "services/appserver/SqliteDatabase.h"

namespace {

using appserver::Row;
using core::Arg;
using core::VarArrayOf;
using core::Variant;
using Clock = std::chrono::steady_clock;

struct Installation {
  appserver::DemoOptions options;
  appserver::DemoInstallation files;
  appserver::ServerConfig config;
  std::string secret;
  std::unique_ptr<appserver::SocketServer> server;

  Installation() {
    const char* items = std::getenv("ORM_BENCH_ITEMS");
    options.items = items && *items ? std::atoi(items) : 10000;
    options.weeks = 12;
    options.seed = 1;
    options.folder = (std::filesystem::temp_directory_path() /
                      ("orm-appserver-bench-" + std::to_string(options.items)))
                         .string();
    files = appserver::CreateDemoInstallation(options);
    config.dataFolder = std::filesystem::path(files.databaseFile).parent_path().string();
    secret = midas::ReadSecretFile(files.secretFile);
    appserver::ListenSettings listen;
    listen.port = 0;
    listen.secret = secret;
    server = std::make_unique<appserver::SocketServer>(listen, config, [](const std::string&) {});
    server->Start();
  }
};

Installation& Demo() {
  static Installation installation;
  return installation;
}

core::DispatchPtr Connect(core::DispatchPtr server, const std::string& user = "planner") {
  Variant args = VarArrayOf({"ORMANDX06", user, "DEMO", "ORMDEMO", "True"});
  if (server->Call("Connect", {Arg::ByRef(args)}).AsInteger() != 0)
    throw std::runtime_error("refused");
  return server;
}

core::DispatchPtr InProcess() {
  return Connect(std::make_shared<appserver::AppServerObject>(Demo().config));
}

core::DispatchPtr OverSocket(const std::string& user = "planner") {
  midas::SocketOptions options;
  options.address = "127.0.0.1";
  options.port = Demo().server->Port();
  options.secret = Demo().secret;
  options.password = midas::ReadSecretFile(appserver::DemoPasswordFile(Demo().files, user));
  return Connect(midas::SocketChannel::Open(options)->AppServer(), user);
}

Variant Fetch(core::Dispatch& server, int count, int options, int& recs) {
  Variant out, params, owner;
  Variant packet = server.Call("AS_GetRecords", {"pvdMain", count, Arg::ByRef(out), options, "",
                                                 Arg::ByRef(params), Arg::ByRef(owner)});
  recs = out.AsInteger();
  return packet;
}

// Fetches every item in packets of 100; returns the number of lines that came.
int64_t FetchAll(core::Dispatch& server) {
  int recs = 0;
  int64_t lines = 0;
  Variant packet = Fetch(server, 100, midas::kReset | midas::kGetMetadata, recs);
  int body = 0;
  for (int i = 0; i < packet[1].ElementCount(); ++i)
    if (packet[1][i][0].AsString() == "qryBody") body = i;
  for (;;) {
    for (int r = 0; r < recs; ++r) lines += packet[2][r][body].ElementCount();
    if (recs < 100) break;
    packet = Fetch(server, 100, 0, recs);
  }
  return lines;
}

// The anchor of the fetches: every row of the three plan tables read with one SELECT each.
double PlainSelectSeconds() {
  static double seconds = [] {
    auto db = appserver::OpenSqliteDatabase(Demo().files.databaseFile, false);
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
      auto start = Clock::now();
      for (const char* sql : {"SELECT * FROM MRPTA ORDER BY TA001, TA002",
                              "SELECT * FROM MRPTB ORDER BY TB001, TB002, TB003",
                              "SELECT * FROM MRPXC ORDER BY XC001, XC002, XC003, XC004"}) {
        auto stmt = db->Prepare(sql);
        stmt->Bind({});
        Row row;
        int64_t n = 0;
        while (stmt->Next(row)) ++n;
        benchmark::DoNotOptimize(n);
      }
      best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
  }();
  return seconds;
}

void ReportAgainst(benchmark::State& state, double anchorSeconds, Clock::duration elapsed,
                   const char* name) {
  double perIteration =
      std::chrono::duration<double>(elapsed).count() / static_cast<double>(state.iterations());
  state.counters[name] = perIteration / anchorSeconds;
}

void BM_PlainSelectOfTheSameRows(benchmark::State& state) {
  Demo();
  for (auto _ : state) benchmark::DoNotOptimize(PlainSelectSeconds());
  state.counters["seconds"] = PlainSelectSeconds();
}

void FetchBenchmark(benchmark::State& state, core::DispatchPtr server) {
  double anchor = PlainSelectSeconds();
  Clock::duration elapsed{};
  int64_t lines = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    lines = FetchAll(*server);
    elapsed += Clock::now() - start;
  }
  state.counters["items"] = Demo().options.items;
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
  ReportAgainst(state, anchor, elapsed, "x_plain_select");
}

void BM_FetchItemsWithLinesInProcess(benchmark::State& state) {
  FetchBenchmark(state, InProcess());
}
void BM_FetchItemsWithLinesThroughTheSocket(benchmark::State& state) {
  FetchBenchmark(state, OverSocket());
}

// A delta that changes the remark and change counter of the first 1,000 lines.
Variant ThousandLineDelta(core::Dispatch& server, int round) {
  int recs = 0;
  Variant packet = Fetch(server, 90, midas::kReset | midas::kGetMetadata, recs);
  const Variant& items = packet[1];
  auto index = [](const Variant& meta, const char* name) {
    for (int i = 0; i < meta.ElementCount(); ++i)
      if (meta[i][0].AsString() == name) return i;
    return -1;
  };
  int body = index(items, "qryBody");
  Variant lineMeta = items[body][4];
  int flag = index(lineMeta, "FLAG"), remark = index(lineMeta, "TB030"),
      foot = index(lineMeta, "qryFoot");
  std::vector<Variant> rows;
  int count = 0;
  for (int r = 0; r < recs && count < 1000; ++r) {
    const Variant& item = packet[2][r];
    std::vector<Variant> changed;
    for (int l = 0; l < item[body].ElementCount() && count < 1000; ++l, ++count) {
      Variant original = item[body][l];
      original[foot] = Variant();
      Variant current = core::VarArrayCreate({0, lineMeta.ElementCount() - 1});
      current[remark] = "批量修改 " + std::to_string(round);
      current[flag] = original[flag].AsInteger() + 1;
      changed.push_back(VarArrayOf({midas::kRowModified, original, current}));
    }
    Variant original = item;
    original[body] = Variant();
    Variant current = core::VarArrayCreate({0, items.ElementCount() - 1});
    current[body] = VarArrayOf(changed);
    rows.push_back(VarArrayOf({midas::kRowDetailsOnly, original, current}));
  }
  return VarArrayOf({midas::kPacketTag, items, VarArrayOf(rows)});
}

void BM_ApplyThousandLineDelta(benchmark::State& state) {
  core::DispatchPtr server = InProcess();
  // The anchor: the same 1,000 rows updated by plain statements in one transaction.
  double anchor = 1e9;
  {
    auto db = appserver::OpenSqliteDatabase(Demo().files.databaseFile, false);
    auto keys = db->Prepare(
        "SELECT TB001, TB002, TB003 FROM MRPTB ORDER BY TB001, TB002, TB003 LIMIT 1000");
    std::vector<Row> rows;
    keys->Bind({});
    Row row;
    while (keys->Next(row)) rows.push_back(row);
    for (int run = 0; run < 3; ++run) {
      auto start = Clock::now();
      appserver::Transaction tx(*db);
      auto update =
          db->Prepare("UPDATE MRPTB SET TB030 = ?4 WHERE TB001 = ?1 AND TB002 = ?2 AND TB003 = ?3");
      for (Row& r : rows) {
        update->Bind({r[0], r[1], r[2], "plain"});
        Row ignored;
        while (update->Next(ignored)) {
        }
      }
      tx.Commit();
      anchor = std::min(anchor, std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
  Clock::duration elapsed{};
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Variant delta = ThousandLineDelta(*server, ++round);
    state.ResumeTiming();
    auto start = Clock::now();
    Variant count, owner;
    server->Call("AS_ApplyUpdates", {"pvdMain", delta, 0, Arg::ByRef(count), Arg::ByRef(owner)});
    elapsed += Clock::now() - start;
    if (count.AsInteger() != 0) state.SkipWithError("the delta was refused");
  }
  state.counters["lines/s"] =
      benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate);
  ReportAgainst(state, anchor, elapsed, "x_plain_update");
}

// One client over its own socket: reads a packet of its items and saves one line, `rounds`
// times; returns the saves the server accepted.
int64_t ClientRounds(int client, const std::string& marker, int rounds) {
  core::DispatchPtr server = OverSocket(client % 2 ? "planner" : "buyer");
  std::string first = "MAT" + std::to_string(100000 + client * 10).substr(1);
  server->Call("AS_DataRequest",
               {"pvdMain", VarArrayOf({"MRPTA.TA002 >= '" + first + "'", "TA002"})});
  int64_t saved = 0;
  for (int r = 0; r < rounds; ++r) {
    int recs = 0;
    Variant packet = Fetch(*server, 20, midas::kReset | midas::kGetMetadata, recs);
    if (recs == 0) break;
    const Variant& items = packet[1];
    int body = 0, flag = 0, remark = 0, foot = 0;
    for (int i = 0; i < items.ElementCount(); ++i)
      if (items[i][0].AsString() == "qryBody") body = i;
    Variant lineMeta = items[body][4];
    for (int i = 0; i < lineMeta.ElementCount(); ++i) {
      std::string name = lineMeta[i][0].AsString();
      if (name == "FLAG") flag = i;
      if (name == "TB030") remark = i;
      if (name == "qryFoot") foot = i;
    }
    const Variant& item = packet[2][0];
    Variant original = item[body][r % item[body].ElementCount()];
    original[foot] = Variant();
    Variant current = core::VarArrayCreate({0, lineMeta.ElementCount() - 1});
    current[remark] = marker + std::to_string(client) + "-" + std::to_string(r);
    current[flag] = original[flag].AsInteger() + 1;
    Variant head = item;
    head[body] = Variant();
    Variant headCurrent = core::VarArrayCreate({0, items.ElementCount() - 1});
    headCurrent[body] = VarArrayOf({VarArrayOf({midas::kRowModified, original, current})});
    Variant delta =
        VarArrayOf({midas::kPacketTag, items,
                    VarArrayOf({VarArrayOf({midas::kRowDetailsOnly, head, headCurrent})})});
    Variant count, owner;
    server->Call("AS_ApplyUpdates", {"pvdMain", delta, 0, Arg::ByRef(count), Arg::ByRef(owner)});
    if (count.AsInteger() == 0) ++saved;
  }
  return saved;
}

int64_t StoredWith(const std::string& marker) {
  auto db = appserver::OpenSqliteDatabase(Demo().files.databaseFile, false);
  return appserver::QueryValue(*db, "SELECT COUNT(*) FROM MRPTB WHERE TB030 LIKE ?1",
                               {marker + "%"})
      .AsInt64();
}

// 32 clients at once, against the same work done by the clients one after the other.
void BM_ThirtyTwoClientsReadingAndSaving(benchmark::State& state) {
  const int clients = 32, rounds = 10;
  Demo();
  auto serialStart = Clock::now();
  for (int c = 0; c < clients; ++c) ClientRounds(c, "serial ", rounds);
  double serial = std::chrono::duration<double>(Clock::now() - serialStart).count();
  int64_t saves = 0, lost = 0;
  Clock::duration elapsed{};
  int generation = 0;
  for (auto _ : state) {
    std::string marker = "并发 " + std::to_string(++generation) + " ";
    std::atomic<int64_t> done{0};
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&, c] { done += ClientRounds(c, marker, rounds); });
    for (auto& t : threads) t.join();
    elapsed += Clock::now() - start;
    saves += done;
    lost += done - StoredWith(marker);
  }
  state.counters["clients"] = clients;
  state.counters["saves/s"] =
      benchmark::Counter(static_cast<double>(saves), benchmark::Counter::kIsRate);
  state.counters["saves"] = static_cast<double>(saves);
  state.counters["lost"] = static_cast<double>(lost);
  ReportAgainst(state, serial, elapsed, "x_one_after_another");
}

BENCHMARK(BM_PlainSelectOfTheSameRows)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchItemsWithLinesInProcess)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FetchItemsWithLinesThroughTheSocket)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ApplyThousandLineDelta)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThirtyTwoClientsReadingAndSaving)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
