// The logo matcher's table of the Live channels: what it holds per channel and what a lookup of
// a drawn row costs, for 200,000 channels in 1,000 groups.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "logos.hpp"

namespace logos = tulvitv::logos;

namespace {

constexpr size_t kChannels = 200'000;

const logos::Pairs& pairs() {
  static const logos::Pairs p = [] {
    logos::Pairs out;
    out.reserve(kChannels);
    for (size_t i = 0; i < kChannels; ++i)
      out.emplace_back("Channel " + std::to_string(i) + " HD", "Group " + std::to_string(i / 200));
    return out;
  }();
  return p;
}

size_t heap_bytes() { return mallinfo2().uordblks; }

// Made as a catalogue reply makes it (on a worker); `bytes_per_channel` is the heap it holds
// while kept, names included.
void BM_ChannelTableMade(benchmark::State& state) {
  const logos::Pairs& p = pairs();
  double held = 0;
  for (auto _ : state) {
    const size_t before = heap_bytes();
    logos::ChannelMaps maps = logos::channel_maps(p, {});
    held = static_cast<double>(heap_bytes() - before);
    benchmark::DoNotOptimize(maps);
  }
  state.counters["channels"] = static_cast<double>(p.size());
  state.counters["bytes_per_channel"] = held / static_cast<double>(p.size());
}
BENCHMARK(BM_ChannelTableMade)->Unit(benchmark::kMillisecond)->Iterations(3);

// One lookup, as every drawn Live row makes one per frame.
void BM_ChannelTableLookup(benchmark::State& state) {
  const logos::ChannelTable table(pairs());
  size_t i = 0;
  for (auto _ : state) {
    const std::string& name = pairs()[(i += 7919) % kChannels].first;
    benchmark::DoNotOptimize(table.group(name));
  }
}
BENCHMARK(BM_ChannelTableLookup);

}  // namespace
