// Encoding and decoding a data packet of the size the application server sends (40,000
// rows of 12 short fields, about 10 MB encoded), measured against copying the encoded bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "platform/core/VariantStream.h"

namespace {

// Builds a one-dimensional array whose elements are arrays of 12 values, one per row. Adding
// 100000 keeps the number in the texts at six digits (r = 0 gives "100000", r = 39999 gives
// "139999"), so every row's texts have the same length and the encoded size grows evenly with the
// row count.
core::Variant PacketShapedRows(int rows) {
  core::Variant packet = core::VarArrayCreate({0, rows - 1});
  for (int r = 0; r < rows; ++r) {
    std::string n = std::to_string(100000 + r);
    packet[r] = core::VarArrayOf(
        {"MRP-" + n + "-0001", "20240305", "ITEM-" + n + "-A", "贴片电阻 0603 10K 1% 采购件 " + n,
         "规格型号 SMD-0603-" + n + " 无铅 RoHS 编带包装", "WH01", r, r * 1.5, 12.25 * (r % 13),
         core::Variant::Null(), "Y", "深圳市某某供应商电子元件有限公司 " + n});
  }
  return packet;
}

// Built on the first call and then shared. Each benchmark calls it once before its timing loop, so
// making the rows is not measured.
const core::Variant& Packet() {
  static const core::Variant packet = PacketShapedRows(40000);
  return packet;
}

double SecondsOf(const auto& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The anchor: copying the encoded bytes once.
double MemcpySeconds(const std::string& encoded) {
  // Filling the target with zeros touches its memory before the first timed copy.
  std::string copy(encoded.size(), '\0');
  double best = 1e9;
  for (int i = 0; i < 20; ++i) {
    // The smallest of 20 runs is kept, so a run disturbed by other work on the machine does not
    // inflate the anchor.
    best = std::min(best, SecondsOf([&] {
                      std::memcpy(copy.data(), encoded.data(), encoded.size());
                      // Makes the compiler treat memory as read here, so that it keeps a copy
                      // whose result nobody uses.
                      benchmark::ClobberMemory();
                    }));
  }
  benchmark::DoNotOptimize(copy.data());
  return best;
}

void BM_PacketMemcpy(benchmark::State& state) {
  std::string encoded = core::EncodeVariant(Packet());
  std::string copy(encoded.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), encoded.data(), encoded.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_PacketMemcpy)->Unit(benchmark::kMillisecond);

void BM_PacketEncode(benchmark::State& state) {
  std::string encoded = core::EncodeVariant(Packet());
  double anchor = MemcpySeconds(encoded);
  double total = 0;
  for (auto _ : state) {
    // The encoded string is a temporary inside the timed lambda, so releasing it is part of the
    // cost.
    total += SecondsOf([&] { benchmark::DoNotOptimize(core::EncodeVariant(Packet())); });
  }
  state.counters["bytes"] = static_cast<double>(encoded.size());
  // Mean time per iteration over the best memcpy time: 0.6 s in 20 iterations is 0.03 s, and
  // against an anchor of 0.002 s that gives 15.
  state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / anchor;
}
BENCHMARK(BM_PacketEncode)->Unit(benchmark::kMillisecond);

void BM_PacketDecode(benchmark::State& state) {
  std::string encoded = core::EncodeVariant(Packet());
  double anchor = MemcpySeconds(encoded);
  double total = 0;
  for (auto _ : state) {
    total += SecondsOf([&] { benchmark::DoNotOptimize(core::DecodeVariant(encoded)); });
  }
  state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / anchor;
}
BENCHMARK(BM_PacketDecode)->Unit(benchmark::kMillisecond);

void BM_PacketEncodeDecode(benchmark::State& state) {
  // Serves only the anchor and the byte count; the loop encodes the packet anew each time.
  std::string encoded = core::EncodeVariant(Packet());
  double anchor = MemcpySeconds(encoded);
  double total = 0;
  for (auto _ : state) {
    total += SecondsOf(
        [&] { benchmark::DoNotOptimize(core::DecodeVariant(core::EncodeVariant(Packet()))); });
  }
  state.counters["bytes"] = static_cast<double>(encoded.size());
  state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / anchor;
}
BENCHMARK(BM_PacketEncodeDecode)->Unit(benchmark::kMillisecond);

}  // namespace
