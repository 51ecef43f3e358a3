#pragma once
// What the application server benchmarks ask of a server object: packets of "pvdMain" and
// deltas that change lines of them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/midas/AppServer.h"

namespace appserver::bench {

// AS_GetRecords on "pvdMain"; recs receives the number of rows in the packet.
inline core::Variant Fetch(core::Dispatch& server, int count, int options, int& recs) {
  core::Variant out, params, owner;
  core::Variant packet =
      server.Call("AS_GetRecords", {"pvdMain", count, core::Arg::ByRef(out), options, "",
                                    core::Arg::ByRef(params), core::Arg::ByRef(owner)});
  recs = out.AsInteger();
  return packet;
}

// The position of a field in a metadata array, -1 when absent.
inline int FieldIndex(const core::Variant& meta, const char* name) {
  for (int i = 0; i < meta.ElementCount(); ++i)
    if (meta[i][0].AsString() == name) return i;
  return -1;
}

// A delta of real documents: every item of the first ones with lineCount of its lines (all
// of them but in the last item; weeks lines an item) changed in remark and change counter,
// the item unchanged.
struct SaveRound {
  core::Variant delta;
  std::vector<core::Variant> itemKeys;  // [TA001, TA002] per item
  struct Line {
    core::Variant tb001, tb002, tb003, remark;
    int flag;
  };
  std::vector<Line> lines;  // as the apply leaves them
};

inline SaveRound BuildSaveRound(core::Dispatch& server, int lineCount, int weeks, int round) {
  int recs = 0;
  core::Variant packet =
      Fetch(server, lineCount / weeks + 1, midas::kReset | midas::kGetMetadata, recs);
  const core::Variant& items = packet[1];
  int body = FieldIndex(items, "qryBody"), ta001 = FieldIndex(items, "TA001"),
      ta002 = FieldIndex(items, "TA002");
  core::Variant lineMeta = items[body][4];
  int flag = FieldIndex(lineMeta, "FLAG"), remark = FieldIndex(lineMeta, "TB030"),
      foot = FieldIndex(lineMeta, "qryFoot"), tb001 = FieldIndex(lineMeta, "TB001"),
      tb002 = FieldIndex(lineMeta, "TB002"), tb003 = FieldIndex(lineMeta, "TB003");
  SaveRound out;
  std::vector<core::Variant> rows;
  int count = 0;
  std::string text = "批量修改 " + std::to_string(round);
  for (int r = 0; r < recs && count < lineCount; ++r) {
    const core::Variant& item = packet[2][r];
    std::vector<core::Variant> changed;
    for (int l = 0; l < item[body].ElementCount() && count < lineCount; ++l, ++count) {
      core::Variant original = item[body][l];
      original[foot] = core::Variant();
      core::Variant current = core::VarArrayCreate({0, lineMeta.ElementCount() - 1});
      current[remark] = text;
      current[flag] = original[flag].AsInteger() + 1;
      out.lines.push_back({original[tb001], original[tb002], original[tb003], text,
                           original[flag].AsInteger() + 1});
      changed.push_back(core::VarArrayOf({midas::kRowModified, original, current}));
    }
    core::Variant original = item;
    original[body] = core::Variant();
    core::Variant current = core::VarArrayCreate({0, items.ElementCount() - 1});
    current[body] = core::VarArrayOf(changed);
    rows.push_back(core::VarArrayOf({midas::kRowDetailsOnly, original, current}));
    out.itemKeys.push_back(core::VarArrayOf({item[ta001], item[ta002]}));
  }
  out.delta = core::VarArrayOf({midas::kPacketTag, items, core::VarArrayOf(rows)});
  return out;
}

// Saves state.range(0) lines a round through AS_ApplyUpdates, then the same lines through
// anchor.Run(round) (false when it missed a row); reports both times a round and their ratio
// under ratioName. Building the round is not timed.
template <class Anchor>
void TimeSaves(benchmark::State& state, core::Dispatch& server, int weeks, Anchor& anchor,
               const char* ratioName) {
  using Clock = std::chrono::steady_clock;
  int lineCount = static_cast<int>(state.range(0));
  Clock::duration applying{}, anchoring{};
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SaveRound work = BuildSaveRound(server, lineCount, weeks, ++round);
    state.ResumeTiming();
    auto start = Clock::now();
    core::Variant count, owner;
    server.Call("AS_ApplyUpdates",
                {"pvdMain", work.delta, 0, core::Arg::ByRef(count), core::Arg::ByRef(owner)});
    applying += Clock::now() - start;
    if (count.AsInteger() != 0) state.SkipWithError("the delta was refused");
    start = Clock::now();
    if (!anchor.Run(work)) state.SkipWithError("the anchor missed a row");
    anchoring += Clock::now() - start;
  }
  auto ms = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() /
           static_cast<double>(state.iterations());
  };
  state.counters["apply_ms"] = ms(applying);
  state.counters["anchor_ms"] = ms(anchoring);
  state.counters[ratioName] = ms(applying) / ms(anchoring);
}

}  // namespace appserver::bench
