// Application server throughput, each against an anchor measured in the same loop:
//   fetching every item with its lines and splits (in-process, through the socket to a server
//   in the same process and to the server program) against
//   plain sqlite3 reading the same rows with the provider's own joins, run interleaved with
//   the fetch; applying a delta of 1,000 and 10,000 lines of real documents against plain
//   sqlite3 doing the resolver's work (the master check, the same UPDATE with the same WHERE
//   on key, change counter and compared fields); 32 socket clients reading and saving at once,
//   on lines of their own and all on the same line (conflicts and lost updates counted); and
//   the memory the server program keeps after 64 clients fetched and left.
// ORM_BENCH_ITEMS sets the number of planned items (default 10000, 12 weekly lines each).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/appserver/BenchClient.h"
#include "bench/support/Alternate.h"
#include "platform/midas/AppServer.h"
#include "platform/midas/SocketConnection.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/Provider.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SocketServer.h"
#include "services/appserver/SqliteDatabase.h"
#include "tests/services/appserver/ServerProcess.h"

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

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

core::DispatchPtr Connect(core::DispatchPtr server, const std::string& user = "planner") {
  Variant args = VarArrayOf({"ORMANDX06", user, "DEMO", "ORMDEMO", "True"});
  if (server->Call("Connect", {Arg::ByRef(args)}).AsInteger() != 0)
    throw std::runtime_error("refused");
  return server;
}

core::DispatchPtr InProcess() {
  return Connect(std::make_shared<appserver::AppServerObject>(Demo().config));
}

core::DispatchPtr OverSocket(const std::string& user = "planner", int port = 0) {
  midas::SocketOptions options;
  options.address = "127.0.0.1";
  options.port = port ? port : Demo().server->Port();
  options.secret = Demo().secret;
  options.password = midas::ReadSecretFile(appserver::DemoPasswordFile(Demo().files, user));
  return Connect(midas::SocketChannel::Open(options)->AppServer(), user);
}

// Fetches every item in packets of packetSize (at most `packets` of them); returns the number
// of lines that came.
int64_t FetchAll(core::Dispatch& server, int packetSize = 100, int packets = 1 << 30) {
  int recs = 0;
  int64_t lines = 0;
  Variant packet = Fetch(server, packetSize, midas::kReset | midas::kGetMetadata, recs);
  int body = FieldIndex(packet[1], "qryBody");
  for (int n = 1;; ++n) {
    for (int r = 0; r < recs; ++r) lines += packet[2][r][body].ElementCount();
    if (recs < packetSize || n >= packets) break;
    packet = Fetch(server, packetSize, 0, recs);
  }
  return lines;
}

sqlite3* OpenPlain(int flags) {
  sqlite3* db = nullptr;
  // One connection per thread, as the server opens its own.
  if (sqlite3_open_v2(Demo().files.databaseFile.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open the demo database");
  sqlite3_busy_timeout(db, 30000);
  return db;
}

sqlite3_stmt* PreparePlain(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(db));
  return stmt;
}

void ExecPlain(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db));
}

// The anchor of the fetches: plain sqlite3 reading every item, line and split with the
// provider's own SELECT lists and joins, each level ordered by its link, every column read,
// in one read transaction.
class FetchAnchor {
 public:
  FetchAnchor() : db_(OpenPlain(SQLITE_OPEN_READONLY)) {
    const appserver::DatasetDef* level =
        appserver::FindProgram("ORMANDX06")->providers[0].top.get();
    for (; level; level = level->children.empty() ? nullptr : level->children[0].get()) {
      std::string order;
      for (const std::string& f : level->link.empty() ? level->key : level->link)
        order += (order.empty() ? "" : ", ") + level->table + "." + f;
      if (!level->order.empty()) order += ", " + level->order;
      statements_.push_back(PreparePlain(db_, "SELECT " + appserver::SelectList(*level) + " FROM " +
                                                  level->table + level->joins + " ORDER BY " +
                                                  order));
    }
  }
  ~FetchAnchor() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  int64_t Run() {
    int64_t bytes = 0;
    ExecPlain(db_, "BEGIN");
    for (sqlite3_stmt* stmt : statements_) {
      int columns = sqlite3_column_count(stmt);
      while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < columns; ++c) switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER: bytes += sqlite3_column_int64(stmt, c); break;
            case SQLITE_FLOAT: bytes += static_cast<int64_t>(sqlite3_column_double(stmt, c)); break;
            case SQLITE_NULL: break;
            default:
              bytes += sqlite3_column_text(stmt, c)[0];
              bytes += sqlite3_column_bytes(stmt, c);
          }
      sqlite3_reset(stmt);
    }
    ExecPlain(db_, "COMMIT");
    return bytes;
  }

 private:
  sqlite3* db_;
  std::vector<sqlite3_stmt*> statements_;
};

void FetchBenchmark(benchmark::State& state, core::DispatchPtr server) {
  FetchAnchor anchor;
  Clock::duration fetching{}, anchoring{};
  int64_t lines = 0;
  bench::AlternateTurns(
      state, [&] { benchmark::DoNotOptimize(anchor.Run()); }, [&] { lines = FetchAll(*server); },
      anchoring, fetching);
  double n = static_cast<double>(state.iterations());
  state.counters["items"] = Demo().options.items;
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["fetch_ms"] = Seconds(fetching) * 1000 / n;
  state.counters["anchor_ms"] = Seconds(anchoring) * 1000 / n;
  state.counters["x_plain_sqlite_joins"] = Seconds(fetching) / Seconds(anchoring);
}

void BM_FetchItemsWithLinesInProcess(benchmark::State& state) {
  FetchBenchmark(state, InProcess());
}
void BM_FetchItemsWithLinesThroughTheSocket(benchmark::State& state) {
  FetchBenchmark(state, OverSocket());
}
// The same through the socket to the server program, a process of its own as in use: the
// client's and the server's allocations and caches do not share one process.
void BM_FetchItemsWithLinesFromTheServerProgram(benchmark::State& state) {
  appserver::testing::ServerProcess program(Demo().files.serverProfile, "/dev/null");
  FetchBenchmark(state, OverSocket("planner", program.Port()));
}

// The first packet after a reset, and a packet deep into the query (continuing after 90% of
// the items), against plain sqlite3 reading one packet's items.
void BM_PacketAfterResetAndDeepPacket(benchmark::State& state) {
  core::DispatchPtr server = InProcess();
  int items = Demo().options.items, packet = 100, deep = items * 9 / 10 / packet;
  Clock::duration first{}, later{};
  for (auto _ : state) {
    int recs = 0;
    auto start = Clock::now();
    Fetch(*server, packet, midas::kReset | midas::kGetMetadata, recs);
    first += Clock::now() - start;
    for (int i = 1; i < deep; ++i) Fetch(*server, packet, 0, recs);
    start = Clock::now();
    Fetch(*server, packet, 0, recs);
    later += Clock::now() - start;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["first_packet_ms"] = Seconds(first) * 1000 / n;
  state.counters["deep_packet_ms"] = Seconds(later) * 1000 / n;
}

void BindText(sqlite3_stmt* stmt, int index, const Variant& v) {
  const std::string& text = v.StringRef();
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The anchor of the saves: what the resolver asks of the database for the same round, through
// plain sqlite3 with statements prepared once: the master row checked, every line updated
// with the same fields and the same WHERE on key, change counter and compared remark.
class SaveAnchor {
 public:
  SaveAnchor()
      : db_(OpenPlain(SQLITE_OPEN_READWRITE)),
        master_(PreparePlain(db_, "SELECT 1 FROM MRPTA WHERE TA001 = ?1 AND TA002 = ?2")),
        update_(PreparePlain(db_,
                             "UPDATE MRPTB SET TB030 = ?1, FLAG = ?2 WHERE TB001 = ?3 AND TB002 = "
                             "?4 AND TB003 = ?5 AND FLAG IS ?6 AND TB030 IS ?7")) {}
  ~SaveAnchor() {
    sqlite3_finalize(master_);
    sqlite3_finalize(update_);
    sqlite3_close(db_);
  }

  // Saves the round's lines once more over what the apply left; false when a row was missing.
  bool Run(const SaveRound& round) {
    bool ok = true;
    ExecPlain(db_, "BEGIN IMMEDIATE");
    for (const Variant& key : round.itemKeys) {
      sqlite3_reset(master_);
      BindText(master_, 1, key[0]);
      BindText(master_, 2, key[1]);
      ok = sqlite3_step(master_) == SQLITE_ROW && ok;
    }
    sqlite3_reset(master_);
    static const std::string text = "plain";
    for (const SaveRound::Line& line : round.lines) {
      sqlite3_reset(update_);
      sqlite3_bind_text(update_, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(update_, 2, line.flag + 1);
      BindText(update_, 3, line.tb001);
      BindText(update_, 4, line.tb002);
      BindText(update_, 5, line.tb003);
      sqlite3_bind_int64(update_, 6, line.flag);
      BindText(update_, 7, line.remark);
      ok = sqlite3_step(update_) == SQLITE_DONE && sqlite3_changes(db_) == 1 && ok;
    }
    ExecPlain(db_, "COMMIT");
    return ok;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* master_;
  sqlite3_stmt* update_;
};

void BM_ApplyDeltaOfLines(benchmark::State& state) {
  core::DispatchPtr server = InProcess();
  SaveAnchor anchor;
  TimeSaves(state, *server, Demo().options.weeks, anchor, "x_plain_sqlite_updates");
  state.counters["lines/s"] =
      benchmark::Counter(state.range(0), benchmark::Counter::kIsIterationInvariantRate);
}

// One line of an item as a delta: its remark set and its change counter counted on.
Variant LineDelta(const Variant& packet, int line, const std::string& remarkText) {
  const Variant& items = packet[1];
  int body = FieldIndex(items, "qryBody");
  Variant lineMeta = items[body][4];
  int flag = FieldIndex(lineMeta, "FLAG"), remark = FieldIndex(lineMeta, "TB030"),
      foot = FieldIndex(lineMeta, "qryFoot");
  const Variant& item = packet[2][0];
  Variant original = item[body][line % item[body].ElementCount()];
  original[foot] = Variant();
  Variant current = core::VarArrayCreate({0, lineMeta.ElementCount() - 1});
  current[remark] = remarkText;
  current[flag] = original[flag].AsInteger() + 1;
  Variant head = item;
  head[body] = Variant();
  Variant headCurrent = core::VarArrayCreate({0, items.ElementCount() - 1});
  headCurrent[body] = VarArrayOf({VarArrayOf({midas::kRowModified, original, current})});
  return VarArrayOf({midas::kPacketTag, items,
                     VarArrayOf({VarArrayOf({midas::kRowDetailsOnly, head, headCurrent})})});
}

struct SaveCounts {
  std::atomic<int64_t> saved{0}, conflicts{0}, failed{0};
};

// One client over its own socket: reads a packet of the items from `first` on and saves one
// of the first item's lines (the round's, or always the first), `rounds` times.
void ClientRounds(int client, const std::string& first, bool sameLine, const std::string& marker,
                  int rounds, SaveCounts& counts) {
  core::DispatchPtr server = OverSocket(client % 2 ? "planner" : "buyer");
  server->Call("AS_DataRequest",
               {"pvdMain", VarArrayOf({"MRPTA.TA002 >= '" + first + "'", "TA002"})});
  for (int r = 0; r < rounds; ++r) {
    int recs = 0;
    Variant packet = Fetch(*server, 20, midas::kReset | midas::kGetMetadata, recs);
    if (recs == 0) break;
    Variant delta = LineDelta(packet, sameLine ? 0 : r,
                              marker + std::to_string(client) + "-" + std::to_string(r));
    try {
      Variant count, owner;
      Variant errors = server->Call("AS_ApplyUpdates",
                                    {"pvdMain", delta, 0, Arg::ByRef(count), Arg::ByRef(owner)});
      if (count.AsInteger() == 0)
        ++counts.saved;
      else if (errors[0][2].AsInteger() == appserver::kChangedByOthers)
        ++counts.conflicts;
      else
        ++counts.failed;
    } catch (const std::exception&) {
      ++counts.failed;
    }
  }
}

std::string ItemOfClient(int client) {
  return "MAT" + std::to_string(100000 + client * 10).substr(1);
}

int64_t StoredWith(const std::string& marker) {
  auto db = appserver::OpenSqliteDatabase(Demo().files.databaseFile, false);
  return appserver::QueryValue(*db, "SELECT COUNT(*) FROM MRPTB WHERE TB030 LIKE ?1",
                               {marker + "%"})
      .AsInt64();
}

// The change counter of the first line of the first item from `first` on.
int64_t FirstLineFlag(const std::string& first) {
  auto db = appserver::OpenSqliteDatabase(Demo().files.databaseFile, false);
  return appserver::QueryValue(*db,
                               "SELECT FLAG FROM MRPTB WHERE TB002 = (SELECT MIN(TA002) FROM MRPTA "
                               "WHERE TA002 >= ?1) ORDER BY TB001, TB003 LIMIT 1",
                               {first})
      .AsInt64();
}

// 32 clients at once, against the same work done by the clients one after the other. With
// sameLine every client saves the first line of the same item: one save of a round wins, the
// others are conflicts, and no accepted save may be lost (the line's change counter counts on
// exactly once per accepted save).
void ConcurrentSaves(benchmark::State& state, bool sameLine) {
  const int clients = 32, rounds = 10;
  Demo();
  auto item = [&](int c) { return ItemOfClient(sameLine ? 0 : c); };
  SaveCounts serialCounts;
  auto serialStart = Clock::now();
  for (int c = 0; c < clients; ++c)
    ClientRounds(c, item(c), sameLine, "serial ", rounds, serialCounts);
  double serial = Seconds(Clock::now() - serialStart);
  SaveCounts counts;
  int64_t lost = 0;
  Clock::duration elapsed{};
  int generation = 0;
  for (auto _ : state) {
    std::string marker = (sameLine ? "同行 " : "并发 ") + std::to_string(++generation) + " ";
    int64_t savedBefore = counts.saved, flagBefore = FirstLineFlag(item(0));
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&, c] { ClientRounds(c, item(c), sameLine, marker, rounds, counts); });
    for (auto& t : threads) t.join();
    elapsed += Clock::now() - start;
    int64_t saved = counts.saved - savedBefore;
    lost += sameLine ? saved - (FirstLineFlag(item(0)) - flagBefore) : saved - StoredWith(marker);
  }
  state.counters["clients"] = clients;
  state.counters["saves/s"] =
      benchmark::Counter(static_cast<double>(counts.saved), benchmark::Counter::kIsRate);
  state.counters["saves"] = static_cast<double>(counts.saved);
  state.counters["conflicts"] = static_cast<double>(counts.conflicts);
  state.counters["failed"] = static_cast<double>(counts.failed);
  state.counters["lost"] = static_cast<double>(lost);
  state.counters["x_one_after_another"] =
      Seconds(elapsed) / static_cast<double>(state.iterations()) / serial;
}

void BM_ThirtyTwoClientsReadingAndSaving(benchmark::State& state) { ConcurrentSaves(state, false); }
void BM_ThirtyTwoClientsSavingTheSameLine(benchmark::State& state) { ConcurrentSaves(state, true); }

// A line of /proc/<pid>/status in MB ("VmRSS", "VmHWM").
double StatusMB(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  double kb = 0;
  while (in >> key) {
    if (key == name + ":") {
      in >> kb;
      return kb / 1024;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

// 64 clients fetch three packets of 500 items each at once and leave; the counters give the
// server program's resident memory before, at its peak, and after they left.
void BM_MemoryKeptAfterSixtyFourClientsLeave(benchmark::State& state) {
  appserver::testing::ServerProcess program(Demo().files.serverProfile, "/dev/null");
  double before = 0, peak = 0, after = 0;
  for (auto _ : state) {
    OverSocket("planner", program.Port());  // the first client opens the shared caches
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    before = StatusMB(program.Pid(), "VmRSS");
    std::vector<std::thread> threads;
    for (int c = 0; c < 64; ++c)
      threads.emplace_back([&] { FetchAll(*OverSocket("planner", program.Port()), 500, 3); });
    for (auto& t : threads) t.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    after = StatusMB(program.Pid(), "VmRSS");
    peak = StatusMB(program.Pid(), "VmHWM");
  }
  state.counters["MB_before"] = before;
  state.counters["MB_peak"] = peak;
  state.counters["MB_kept"] = after - before;
}

BENCHMARK(BM_FetchItemsWithLinesInProcess)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FetchItemsWithLinesThroughTheSocket)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FetchItemsWithLinesFromTheServerProgram)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PacketAfterResetAndDeepPacket)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ApplyDeltaOfLines)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ThirtyTwoClientsReadingAndSaving)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ThirtyTwoClientsSavingTheSameLine)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MemoryKeptAfterSixtyFourClientsLeave)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
