// The master-detail data module's work on the lines of one document, per line, for 1,000 and
// 10,000 lines, each against an anchor measured beside it in the same loop:
//   typing new lines (numbering from the line copy, head keys, carried values, the head put
//   into edit, the copy following each post) against appending and posting the same values
//   to the same nested datasets without the data module;
//   editing every line (stamped, the copy following each post) against the same edits on the
//   plain datasets;
//   the walks before saving (head keys into every line, the head-to-line map on every line,
//   a whole copy of the lines) against editing and posting every plain line twice;
//   and, for comparison, typing and editing with a whole copy of the lines after every post.
// The summary after the Google Benchmark table gives the ratios, and how the cost of a line
// grows from 1,000 to 10,000 lines (1.0 is linear).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "bench/support/SummaryReporter.h"
#include "data/DoubleCD.h"
#include "platform/db/ClientDataSet.h"
#include "platform/vcl/Forms.h"

namespace {

using Clock = std::chrono::steady_clock;

// A plan item with its lines nested, laid out as the plan tables are.
void DefinePlan(db::TFieldDefs& head) {
  head.Add("TA001", db::TFieldType::String, 10);
  head.Add("TA002", db::TFieldType::String, 20);
  head.Add("TA004", db::TFieldType::String, 6);
  db::TFieldDefs& lines = head.Add("qryBody", db::TFieldType::DataSet).ChildDefs();
  for (auto [name, size] : {std::pair{"TB001", 10},
                            {"TB002", 20},
                            {"TB003", 8},
                            {"TB021", 10},
                            {"TB023", 4},
                            {"TB025", 10},
                            {"TB026", 20},
                            {"TB027", 4},
                            {"TB030", 255}})
    lines.Add(name, db::TFieldType::String, size);
  for (int i = 6; i <= 20; ++i)
    lines.Add((i < 10 ? "TB00" : "TB0") + std::to_string(i), db::TFieldType::Float);
  lines.Add("TB022", db::TFieldType::Float);
  lines.Add("TB028", db::TFieldType::Float);
  for (db::TFieldDefs* audit : {&head, &lines}) {
    for (const char* name : {"COMPANY", "CREATOR", "USR_GROUP", "MODIFIER"})
      audit->Add(name, db::TFieldType::String, 10);
    audit->Add("CREATE_DATE", db::TFieldType::String, 8);
    audit->Add("MODI_DATE", db::TFieldType::String, 8);
    audit->Add("FLAG", db::TFieldType::Integer);
  }
}

db::TDataSetField* Nested(db::TDataSet& head) {
  return dynamic_cast<db::TDataSetField*>(head.FieldByName("qryBody"));
}

struct Phases {
  double typing = 0, editing = 0, walks = 0;  // seconds
};

// The data module over an empty document of its own (no server: head and lines are made
// from their definitions).
Phases RunModule(int lines, bool wholeCopyAfterEachPost = false) {
  core::Owned<TdmDouble> dm(vcl::Create<TdmDouble>(nullptr));
  DefinePlan(dm->cdsMain->FieldDefs());
  dm->cdsMain->CreateDataSet();
  dm->cdsBody1->SetDataSetField(Nested(*dm->cdsMain));
  dm->cdsBody1->Open();
  dm->SetMasterKeys("TA001,TA002");
  dm->SetDetailKeys("TB001,TB002,TB003");
  dm->KeyMap = "TA004->TB021";
  dm->Today = "20240131";
  db::TClientDataSet& head = *dm->cdsMain;
  db::TClientDataSet& body = *dm->cdsBody1;
  head.Append();
  head.FieldByName("TA001")->SetAsString("B2501");
  head.FieldByName("TA002")->SetAsString("ITEM");
  head.FieldByName("TA004")->SetAsString("F01");
  head.Post();
  db::TField* supplier = body.FieldByName("TB025");
  db::TField* quantity = body.FieldByName("TB022");

  Phases p;
  Clock::time_point start = Clock::now();
  head.Edit();
  dm->SyncBodyClone();
  for (int i = 0; i < lines; ++i) {
    body.Append();
    supplier->SetAsString("S001");
    quantity->SetAsFloat(i);
    body.Post();
    if (wholeCopyAfterEachPost) dm->SyncBodyClone();
  }
  Clock::time_point typed = Clock::now();
  for (body.First(); !body.Eof(); body.Next()) {
    body.Edit();
    quantity->SetAsFloat(quantity->AsFloat() + 1);
    body.Post();
    if (wholeCopyAfterEachPost) dm->SyncBodyClone();
  }
  Clock::time_point edited = Clock::now();
  dm->PropagateKeys();
  body.DisableControls();
  for (body.First(); !body.Eof(); body.Next()) {
    dm->CopyMappedFields();
    if (body.State() != db::TDataSetState::Browse) body.Post();
  }
  body.EnableControls();
  dm->SyncBodyClone();
  Clock::time_point walked = Clock::now();
  if (dm->BodyClone->RecordCount() != lines) std::abort();
  p.typing = std::chrono::duration<double>(typed - start).count();
  p.editing = std::chrono::duration<double>(edited - typed).count();
  p.walks = std::chrono::duration<double>(walked - edited).count();
  return p;
}

// The same values into the same nested datasets, without the data module.
Phases RunPlain(int lines) {
  auto head = core::MakeOwned<db::TClientDataSet>(nullptr);
  auto body = core::MakeOwned<db::TClientDataSet>(nullptr);
  DefinePlan(head->FieldDefs());
  head->CreateDataSet();
  body->SetDataSetField(Nested(*head));
  body->Open();
  head->Append();
  head->FieldByName("TA001")->SetAsString("B2501");
  head->FieldByName("TA002")->SetAsString("ITEM");
  head->Post();
  db::TField* key = body->FieldByName("TB001");
  db::TField* number = body->FieldByName("TB003");
  db::TField* supplier = body->FieldByName("TB025");
  db::TField* quantity = body->FieldByName("TB022");
  db::TField* warehouse = body->FieldByName("TB021");
  char text[16];

  Phases p;
  Clock::time_point start = Clock::now();
  head->Edit();
  for (int i = 0; i < lines; ++i) {
    body->Append();
    std::snprintf(text, sizeof text, "%08d", i + 1);
    number->SetAsString(text);
    key->SetAsString("B2501");
    supplier->SetAsString("S001");
    quantity->SetAsFloat(i);
    body->Post();
  }
  Clock::time_point typed = Clock::now();
  for (body->First(); !body->Eof(); body->Next()) {
    body->Edit();
    quantity->SetAsFloat(quantity->AsFloat() + 1);
    body->Post();
  }
  Clock::time_point edited = Clock::now();
  for (int pass = 0; pass < 2; ++pass)
    for (body->First(); !body->Eof(); body->Next()) {
      body->Edit();
      (pass == 0 ? key : warehouse)->SetAsString(pass == 0 ? "B2501" : "F01");
      body->Post();
    }
  Clock::time_point walked = Clock::now();
  p.typing = std::chrono::duration<double>(typed - start).count();
  p.editing = std::chrono::duration<double>(edited - typed).count();
  p.walks = std::chrono::duration<double>(walked - edited).count();
  return p;
}

void BM_DocumentLines(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  vcl::TApplication app;
  Phases module, plain;
  for (auto _ : state) {
    Phases m = RunModule(lines);
    Phases a = RunPlain(lines);
    module.typing += m.typing, module.editing += m.editing, module.walks += m.walks;
    plain.typing += a.typing, plain.editing += a.editing, plain.walks += a.walks;
    state.SetIterationTime(m.typing + m.editing + m.walks);
  }
  const double perLine = 1e9 / (double(lines) * double(state.iterations()));
  state.counters["typing_ns"] = module.typing * perLine;
  state.counters["typing_anchor_ns"] = plain.typing * perLine;
  state.counters["editing_ns"] = module.editing * perLine;
  state.counters["editing_anchor_ns"] = plain.editing * perLine;
  state.counters["walks_ns"] = module.walks * perLine;
  state.counters["walks_anchor_ns"] = plain.walks * perLine;
}
BENCHMARK(BM_DocumentLines)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// For comparison: the whole copy of the lines after every post, as a copy that cannot follow
// one line at a time would need (typing and editing only).
void BM_WholeCopyAfterEachPost(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  vcl::TApplication app;
  Phases module;
  for (auto _ : state) {
    Phases m = RunModule(lines, true);
    module.typing += m.typing, module.editing += m.editing;
    state.SetIterationTime(m.typing + m.editing);
  }
  const double perLine = 1e9 / (double(lines) * double(state.iterations()));
  state.counters["typing_ns"] = module.typing * perLine;
  state.counters["editing_ns"] = module.editing * perLine;
}
BENCHMARK(BM_WholeCopyAfterEachPost)
    ->Arg(1000)
    ->Arg(3000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void PrintSummary(const bench::SummaryReporter& r) {
  std::printf("\nSummary (ratios within this run; ns per line)\n");
  for (const char* phase : {"typing", "editing", "walks"}) {
    for (int lines : {1000, 10000}) {
      const std::string run = "BM_DocumentLines/" + std::to_string(lines) + "." + phase;
      const double ours = r.Counter(run + "_ns"), anchor = r.Counter(run + "_anchor_ns");
      if (ours > 0 && anchor > 0)
        std::printf("  %-8s %6d lines: %9.0f ns/line, plain datasets %8.0f ns/line, ratio %.2f\n",
                    phase, lines, ours, anchor, ours / anchor);
    }
    const std::string small = std::string("BM_DocumentLines/1000.") + phase;
    const std::string large = std::string("BM_DocumentLines/10000.") + phase;
    if (r.Counter(small + "_ns") > 0 && r.Counter(small + "_anchor_ns") > 0)
      std::printf(
          "  %-8s cost per line at 10,000 against 1,000 lines: %.2f (plain datasets %.2f)\n", phase,
          r.Counter(large + "_ns") / r.Counter(small + "_ns"),
          r.Counter(large + "_anchor_ns") / r.Counter(small + "_anchor_ns"));
  }
  for (const char* phase : {"typing", "editing"}) {
    const std::string prefix = "BM_WholeCopyAfterEachPost/";
    const double small = r.Counter(prefix + "1000." + phase + "_ns");
    const double large = r.Counter(prefix + "3000." + phase + "_ns");
    const double ours = r.Counter(std::string("BM_DocumentLines/1000.") + phase + "_ns");
    if (small > 0 && large > 0 && ours > 0)
      std::printf(
          "  %-8s with a whole copy after each post: %.0f ns/line at 1,000 lines (%.1f "
          "times the copy that follows), cost per line at 3,000 against 1,000: %.2f\n",
          phase, small, small / ours, large / small);
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::RunWithSummary(argc, argv, PrintSummary); }
