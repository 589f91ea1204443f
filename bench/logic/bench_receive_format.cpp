// Formats blocks of mixed received bytes (text with line feeds, zero bytes)
// as the receive views show them, with an empty per-byte hook.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/core/ReceiveFormat.h"

static void FormatBlock(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 61 == 0 ? 0x0A : i * 7);
  std::string hex, text;
  std::int64_t lineFeeds = 0;
  for (auto _ : state) {
    FormatReceived(bytes.data(), bytes.size(), hex, text, lineFeeds, [] {});
    benchmark::DoNotOptimize(hex.data());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// One poll tick's display limit, and a 15 MiB receive log loaded at start.
BENCHMARK(FormatBlock)->Arg(32768)->Arg(15 << 20)->Unit(benchmark::kMicrosecond);
