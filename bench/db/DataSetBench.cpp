// Client dataset costs, each against an anchor measured in the same run:
//   append + post of rows of 12 fields against prepared SQLite in-memory inserts of the same
//   rows in one transaction, per row from 1,000 to 1,000,000 rows;
//   editing rows of a 100,000-row dataset and building the delta, per change;
//   building an index, moving through all rows and cloning 100,000 rows;
//   encoding and decoding a 10 MB packet against memcpy of the same bytes;
//   memory per row against the raw size of its values.
// The summary after the Google Benchmark table gives the ratios.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/support/SummaryReporter.h"
#include "platform/core/VariantStream.h"
#include "platform/db/ClientDataSet.h"

namespace {

// Twelve fields: four integers, four strings, three floats and a date.
core::Owned<db::TClientDataSet> MakeDataSet() {
  auto data = core::MakeOwned<db::TClientDataSet>(nullptr);
  db::TFieldDefs& d = data->FieldDefs();
  // The order of the Add calls fixes the field positions that Appender relies on: integers 0 to 3,
  // strings 4 to 7, floats 8 to 10, the date 11.
  for (const char* name : {"I1", "I2", "I3", "I4"}) d.Add(name, db::TFieldType::Integer);
  for (const char* name : {"S1", "S2", "S3", "S4"}) d.Add(name, db::TFieldType::String, 20);
  for (const char* name : {"F1", "F2", "F3"}) d.Add(name, db::TFieldType::Float);
  d.Add("D1", db::TFieldType::Date);
  data->CreateDataSet();
  return data;
}

// The texts of row i, "Tk-" and nine digits: twelve characters each. Written by hand so that
// making them costs next to nothing in either measurement.
struct RowTexts {
  // Holds no terminating zero, so a reader must pass the length along with the pointer.
  char s[4][12];
  size_t length[4];
  explicit RowTexts(int64_t i) {
    for (int k = 0; k < 4; ++k) {
      s[k][0] = 'T', s[k][1] = char('0' + k), s[k][2] = '-';
      // Row 5 with k = 2 gives 5 * 7 + 2 = 37, hence "T2-000000037". The largest run, 1,000,000
      // rows, reaches 6,999,996, well within nine digits.
      uint64_t n = uint64_t(i * 7 + k);
      // Digits are written from the last place backwards, which pads with zeros on the left.
      for (int d = 11; d >= 3; --d, n /= 10) s[k][d] = char('0' + n % 10);
      length[k] = 12;
    }
  }
};
// Four 4-byte integers, three 8-byte floats and an 8-byte date: 48 bytes a row before the texts.
constexpr size_t kFixedRawBytes = 4 * 4 + 3 * 8 + 8;

class Appender {
 public:
  // Looks the fields up once, so that adding a row costs no lookup. It keeps a reference and field
  // pointers, so the dataset must outlive the use of this object and keep its fields.
  explicit Appender(db::TClientDataSet& data) : data_(data) {
    for (int i = 0; i < data.FieldCount(); ++i) fields_.push_back(data.Fields(i));
  }
  void Add(int64_t i) {
    RowTexts t(i);
    // Append opens a new row for the field values, and Post at the end stores it; values set
    // outside this pair would not belong to the row.
    data_.Append();
    for (int k = 0; k < 4; ++k) fields_[size_t(k)]->SetAsInteger(int32_t(i + k));
    for (int k = 0; k < 4; ++k)
      fields_[size_t(4 + k)]->SetAsString(std::string(t.s[k], t.length[k]));
    for (int k = 0; k < 3; ++k) fields_[size_t(8 + k)]->SetAsFloat(double(i) * 0.5 + k);
    fields_[11]->SetAsDateTime(core::TDateTime(double(45000 + i % 365)));
    data_.Post();
  }

 private:
  db::TClientDataSet& data_;
  std::vector<db::TField*> fields_;
};

void BM_AppendPost(benchmark::State& state) {
  const int64_t rows = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    // Every iteration starts from an empty dataset, created off the clock.
    auto data = MakeDataSet();
    Appender appender(*data);
    state.ResumeTiming();
    for (int64_t i = 0; i < rows; ++i) appender.Add(i);
    benchmark::DoNotOptimize(data->RecordCount());
    state.PauseTiming();
    // Released while the clock is stopped; left to the end of the scope, the release would fall
    // after ResumeTiming and be counted.
    data.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_AppendPost)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void Check(int rc, sqlite3* db) {
  // A finished INSERT step returns SQLITE_DONE rather than SQLITE_OK, so both count as success.
  // Anything else aborts, since timings after a failed call would mean nothing.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

void BM_SqliteInsert(benchmark::State& state) {
  const int64_t rows = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = nullptr;
    // Each open of ":memory:" makes a separate empty database, so the iterations do not add to one
    // another's table.
    Check(sqlite3_open(":memory:", &db), db);
    Check(sqlite3_exec(db,
                       "CREATE TABLE t (I1 INTEGER, I2 INTEGER, I3 INTEGER, I4 INTEGER, S1 TEXT, "
                       "S2 TEXT, S3 TEXT, S4 TEXT, F1 REAL, F2 REAL, F3 REAL, D1 REAL)",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                             nullptr),
          db);
    state.ResumeTiming();
    // Without an explicit transaction, SQLite would commit after each insert, and the anchor would
    // measure commits.
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (int64_t i = 0; i < rows; ++i) {
      RowTexts t(i);
      // SQLite numbers parameters from 1: integers take 1 to 4, texts 5 to 8, floats 9 to 11 and
      // the date 12.
      for (int k = 0; k < 4; ++k) sqlite3_bind_int(insert, k + 1, int(i + k));
      // The length is passed because the texts have no terminator. SQLITE_TRANSIENT makes SQLite
      // take its own copy, as the buffer lives only for this row.
      for (int k = 0; k < 4; ++k)
        sqlite3_bind_text(insert, 5 + k, t.s[k], int(t.length[k]), SQLITE_TRANSIENT);
      for (int k = 0; k < 3; ++k) sqlite3_bind_double(insert, 9 + k, double(i) * 0.5 + k);
      sqlite3_bind_double(insert, 12, double(45000 + i % 365));
      Check(sqlite3_step(insert), db);
      // A stepped statement must be reset before it can take new values; the old bindings survive
      // the reset, but the next row overwrites all twelve.
      sqlite3_reset(insert);
    }
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    state.PauseTiming();
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_SqliteInsert)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// 100,000 rows as read from a server: appended, their change log merged.
core::Owned<db::TClientDataSet> MakeLoaded(int64_t rows) {
  auto data = MakeDataSet();
  Appender appender(*data);
  for (int64_t i = 0; i < rows; ++i) appender.Add(i);
  // Turns the appended rows into the unchanged baseline, so that a later Delta holds only the
  // edits and CancelUpdates does not take the rows away.
  data->MergeChangeLog();
  data->First();
  return data;
}

void BM_EditAndDelta(benchmark::State& state) {
  // Spreads the edits evenly: 1,000 changes give a step of 100 and touch records 1, 101 and so on
  // to 99,901. The count must lie between 1 and 100,000: zero would divide by zero, and a larger
  // one gives a step of 0, which edits record 1 every time.
  const int64_t changes = state.range(0), rows = 100000, step = rows / changes;
  auto data = MakeLoaded(rows);
  db::TField* name = data->FieldByName("S2");
  db::TField* qty = data->FieldByName("F1");
  for (auto _ : state) {
    for (int64_t c = 0; c < changes; ++c) {
      // Record numbers start at 1, hence the added one.
      data->SetRecNo(int(c * step + 1));
      data->Edit();
      name->SetAsString("changed");
      qty->SetAsFloat(double(c));
      data->Post();
    }
    // Building the delta is inside the timed part, so the time per change includes its share of
    // it.
    benchmark::DoNotOptimize(data->Delta());
    state.PauseTiming();
    // Undoes the edits off the clock, so that each iteration starts with the same rows and no
    // logged changes.
    data->CancelUpdates();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * changes);
}
BENCHMARK(BM_EditAndDelta)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BuildIndex(benchmark::State& state) {
  auto data = MakeLoaded(100000);
  for (auto _ : state) {
    // S3 is different in every row, so I1 never has to decide the order. Its zero-padded digits
    // grow with the row number, so the rows already stand in index order when the build starts.
    data->SetIndexFieldNames("S3;I1");
    state.PauseTiming();
    data->SetIndexFieldNames("");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

void BM_MoveThroughAllRows(benchmark::State& state) {
  auto data = MakeLoaded(100000);
  db::TField* field = data->FieldByName("I1");
  for (auto _ : state) {
    int64_t sum = 0;
    // First brings the cursor back from the end, where the previous iteration left it.
    for (data->First(); !data->Eof(); data->Next()) sum += field->AsInteger();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_MoveThroughAllRows)->Unit(benchmark::kMillisecond);

void BM_Clone(benchmark::State& state) {
  auto data = MakeLoaded(100000);
  for (auto _ : state) {
    // The clone is created and destroyed within the iteration, so the time covers both attaching
    // to the rows and letting go of them.
    db::TClientDataSet clone(nullptr);
    clone.CloneCursor(data.get(), false);
    benchmark::DoNotOptimize(clone.RecordCount());
  }
}
BENCHMARK(BM_Clone)->Unit(benchmark::kMillisecond);

// A data packet of about 10 MB on the wire.
const std::string& TenMegabytePacket() {
  static const std::string bytes = [] {
    int64_t rows = 0;
    std::string encoded;
    auto big = MakeDataSet();
    Appender appender(*big);
    // The whole dataset is encoded again after each batch of 10,000 rows until the result reaches
    // 10,000,000 bytes, so the packet can exceed that by up to one batch. This slow growth runs
    // once, on the first call.
    while (encoded.size() < 10'000'000) {
      for (int i = 0; i < 10000; ++i) appender.Add(rows++);
      encoded = core::EncodeVariant(big->Data());
    }
    return encoded;
  }();
  return bytes;
}

void BM_PacketEncodeDecode(benchmark::State& state) {
  // Fetching the packet here builds it, if need be, before the loop starts.
  core::Variant packet = core::DecodeVariant(TenMegabytePacket());
  for (auto _ : state) {
    std::string bytes = core::EncodeVariant(packet);
    benchmark::DoNotOptimize(core::DecodeVariant(bytes));
  }
  state.SetBytesProcessed(state.iterations() * int64_t(TenMegabytePacket().size()));
}
BENCHMARK(BM_PacketEncodeDecode)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  const std::string& source = TenMegabytePacket();
  // Sized and filled beforehand, so that allocation stays out of the timing.
  std::string target(source.size(), '\0');
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(source.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_MemoryPerRow(benchmark::State& state) {
  const int64_t rows = 100000;
  double used = 0, raw = 0;
  for (auto _ : state) {
    auto data = MakeLoaded(rows);
    used = double(data->MemoryUsed());
    // Starts again in each iteration, so the sum covers one dataset's rows only.
    raw = 0;
    for (int64_t i = 0; i < rows; ++i) {
      RowTexts t(i);
      // 48 fixed bytes and four texts of 12 make 96 bytes for each row.
      raw += double(kFixedRawBytes + t.length[0] + t.length[1] + t.length[2] + t.length[3]);
    }
  }
  state.counters["bytes_per_row"] = used / double(rows);
  state.counters["raw_bytes_per_row"] = raw / double(rows);
}
// One iteration is enough, because the result is a size and not a time.
BENCHMARK(BM_MemoryPerRow)->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintSummary(const bench::SummaryReporter& r) {
  std::printf("\nSummary (ratios within this run)\n");
  for (long rows : {1000L, 10000L, 100000L, 1000000L}) {
    // Run names are the benchmark's name with its argument, so they must change together with the
    // registrations above. Times are taken as milliseconds, the unit set there: 250 ms for 100,000
    // rows is 250 * 1e6 / 100,000 = 2,500 ns a row.
    double ours = r.Time("BM_AppendPost/" + std::to_string(rows));
    double sqlite = r.Time("BM_SqliteInsert/" + std::to_string(rows));
    // Both times must be positive, which also keeps the ratio from dividing by zero.
    if (ours > 0 && sqlite > 0)
      std::printf("  append+post %7ld rows: %8.1f ns/row, SQLite %8.1f ns/row, ratio %.2f\n", rows,
                  ours * 1e6 / double(rows), sqlite * 1e6 / double(rows), ours / sqlite);
  }
  // The growth figure compares costs per row, so 1.0 means linear: 2 ms for 1,000 rows and 3,000
  // ms for 1,000,000 give 0.003 / 0.002 = 1.5.
  double small = r.Time("BM_AppendPost/1000"), large = r.Time("BM_AppendPost/1000000");
  if (small > 0 && large > 0)
    std::printf("  cost per row at 1,000,000 rows against 1,000 rows: %.2f\n",
                (large / 1000000.0) / (small / 1000.0));
  double edits1 = r.Time("BM_EditAndDelta/1000"), edits10 = r.Time("BM_EditAndDelta/10000");
  if (edits1 > 0 && edits10 > 0)
    std::printf("  edit+delta: %.0f ns/change at 1,000 changes, %.0f at 10,000, ratio %.2f\n",
                edits1 * 1e6 / 1000, edits10 * 1e6 / 10000, (edits10 / 10000) / (edits1 / 1000));
  double codec = r.Time("BM_PacketEncodeDecode"), copy = r.Time("BM_Memcpy");
  if (codec > 0 && copy > 0)
    std::printf("  encode+decode of a %.1f MB packet: %.1f ms, memcpy %.2f ms, ratio %.1f\n",
                double(TenMegabytePacket().size()) / 1e6, codec, copy, codec / copy);
  // Counters are looked up as the benchmark's name, a dot and the counter's name.
  const double used = r.Counter("BM_MemoryPerRow.bytes_per_row");
  const double raw = r.Counter("BM_MemoryPerRow.raw_bytes_per_row");
  if (used > 0 && raw > 0)
    std::printf("  memory per row: %.1f bytes for %.1f bytes of values, ratio %.2f\n", used, raw,
                used / raw);
  std::printf("  index on 100,000 rows %.1f ms; moving through them %.1f ms; clone %.2f ms\n",
              r.Time("BM_BuildIndex"), r.Time("BM_MoveThroughAllRows"), r.Time("BM_Clone"));
}

}  // namespace

int main(int argc, char** argv) { return bench::RunWithSummary(argc, argv, PrintSummary); }
