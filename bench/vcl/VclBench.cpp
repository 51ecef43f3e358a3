// Costs of the component model's indirections, each beside the direct operation it
// replaces (the anchor, measured in the same run): a property set by name against the
// setter, a posted message against a queue of function calls, a key through the window's
// key chain against a direct handler call.
#include <benchmark/benchmark.h>

#include <deque>
#include <functional>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

struct Window {
  vcl::TApplication app;
  core::Owned<vcl::TForm> form = vcl::CreateOwned<vcl::TForm>(nullptr);
  vcl::TEdit* edit = nullptr;
  int seen = 0;
  Window() {
    edit = new vcl::TEdit(form.get());
    edit->SetName("edTA001");
    edit->SetParent(form.get());
    form->SetKeyPreview(true);
    form->OnKeyDown =
        vcl::TKeyEvent([this](core::TObject*, uint16_t&, vcl::TShiftState) { ++seen; });
    form->Show();
  }
};

void SetterAnchor(benchmark::State& state) {
  Window w;
  int i = 0;
  for (auto _ : state) w.edit->SetHint((++i & 1) ? "a" : "b");
}
BENCHMARK(SetterAnchor);

void SetStringPropByName(benchmark::State& state) {
  Window w;
  int i = 0;
  for (auto _ : state) core::SetStringProp(w.edit, "Hint", (++i & 1) ? "a" : "b");
}
BENCHMARK(SetStringPropByName);

void FontPathByName(benchmark::State& state) {
  Window w;
  for (auto _ : state) benchmark::DoNotOptimize(core::FindPropertyPath(w.edit, "Font.Name"));
}
BENCHMARK(FontPathByName);

void QueuedCallsAnchor(benchmark::State& state) {
  std::deque<std::function<void()>> queue;
  int seen = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) queue.emplace_back([&] { ++seen; });
    while (!queue.empty()) {
      queue.front()();
      queue.pop_front();
    }
  }
  benchmark::DoNotOptimize(seen);
}
BENCHMARK(QueuedCallsAnchor);

void PostedMessagesDrained(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) vcl::PostMessage(w.form.get(), vcl::WM_USER + 10);
    w.app.ProcessMessages();
  }
}
BENCHMARK(PostedMessagesDrained);

void HandlerCallAnchor(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    uint16_t key = vcl::VK_F9;
    w.form->OnKeyDown(w.form.get(), key, 0);
  }
  benchmark::DoNotOptimize(w.seen);
}
BENCHMARK(HandlerCallAnchor);

void KeyThroughTheChain(benchmark::State& state) {
  Window w;
  for (auto _ : state) w.form->IntfKeyDown(vcl::VK_F9, 0);
  benchmark::DoNotOptimize(w.seen);
}
BENCHMARK(KeyThroughTheChain);

}  // namespace

BENCHMARK_MAIN();
