#pragma once
// A measured piece of work and its anchor timed in the same benchmark loop.

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

// Runs the anchor and the measured work once each per turn and adds up the time each took.
// Alternating which runs first gives neither the warmer cache.
template <class Anchor, class Measured>
void AlternateTurns(benchmark::State& state, Anchor anchor, Measured measured,
                    std::chrono::steady_clock::duration& anchoring,
                    std::chrono::steady_clock::duration& measuring) {
  using Clock = std::chrono::steady_clock;
  bool anchorFirst = true;
  for (auto _ : state) {
    for (int part = 0; part < 2; ++part) {
      const auto start = Clock::now();
      if ((part == 0) == anchorFirst) {
        anchor();
        anchoring += Clock::now() - start;
      } else {
        measured();
        measuring += Clock::now() - start;
      }
    }
    anchorFirst = !anchorFirst;
  }
}

}  // namespace bench
