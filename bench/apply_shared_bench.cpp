// Merging a shared-guide reply into the guide: 200,000 channels, 20,000 shared lists, while
// another handle (a matching job's snapshot) holds the map; moving a worker's guide into shared
// lists (on the worker), and what is left for the UI thread when the shared guide arrives.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include "app/catalog/intake.hpp"
#include "app/catalog/lookups.hpp"
#include "peak.hpp"

namespace tulvitv {
namespace {

constexpr int kChannels = 200'000;

// 24 programmes with titles and descriptions long enough to live on the heap, as real ones do.
std::vector<api::Programme> day(std::string_view what) {
  std::vector<api::Programme> out;
  for (int h = 0; h < 24; ++h)
    out.push_back({fmt::format("{} show at {:02}:00", what, h),
                   fmt::format("A longer description of the {} programme at hour {}.", what, h),
                   1'700'000'000 + h * 3600, 1'700'000'000 + (h + 1) * 3600});
  return out;
}

struct World {
  std::vector<api::Item> items;
  api::GuideMap guide;  // as the worker sends it
  api::GuideMap reply;
};

const World& world() {
  static const World w = [] {
    World w;
    auto provider = day("Provider");
    auto shared = day("Shared");
    for (int i = 0; i < kChannels; ++i) {
      api::Item it;
      it.id = i;
      it.name = fmt::format("Channel {}", i);
      it.category_id = "1";
      // Every tenth channel lacks provider data and has a shared list.
      if (i % 10 == 0) {
        w.reply[it.name] = shared;
      } else {
        it.epg_id = fmt::format("ch{}.tv", i);
        w.guide[it.epg_id] = provider;
      }
      w.items.push_back(std::move(it));
    }
    return w;
  }();
  return w;
}

void BM_ApplySharedGuide(benchmark::State& state) {
  const World& w = world();
  auto base = std::make_shared<const app::GuideMap>(app::share_lists(w.guide));
  auto reply = app::share_lists(w.reply);
  size_t entries = 0;
  double grown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    app::CatalogState st;
    st.catalogs[api::Kind::Live].fill({{"1", "News"}}, w.items);
    st.guide = base;  // `base` stays the other holder
    st.shared_reply = reply;
    const size_t before = bench::heap_in_use();
    state.ResumeTiming();
    benchmark::DoNotOptimize(app::apply_shared_guide(st));
    state.PauseTiming();
    // What the new guide costs while the old one is held (the overlay's index and keys), and
    // the Live records the apply copies to give channels their shared keys.
    grown = static_cast<double>(bench::heap_in_use() - before);
    entries = st.guide->size();
    st = {};
    state.ResumeTiming();
  }
  state.counters["guide_entries"] = static_cast<double>(entries);
  state.counters["new_map_MiB"] = grown / (1024.0 * 1024.0);
}
BENCHMARK(BM_ApplySharedGuide)->Unit(benchmark::kMillisecond)->Iterations(5);

// The worker's cost of turning its guide of 180,000 channels into the kept table, with the
// memory that form holds against the grown lists it replaces.
void BM_ShareGuideLists(benchmark::State& state) {
  const World& w = world();
  double held = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Grown programme by programme, as the guide reader grows them.
    api::GuideMap guide;
    for (const auto& [key, list] : w.guide) {
      auto& grown = guide[key];
      for (const auto& p : list) grown.push_back(p);
    }
    const size_t before = bench::heap_in_use();
    state.ResumeTiming();
    auto shared = api::share_lists(std::move(guide));
    state.PauseTiming();
    held = static_cast<double>(bench::heap_in_use()) - static_cast<double>(before);
    benchmark::DoNotOptimize(shared);
    shared = {};
    state.ResumeTiming();
  }
  // Negative when the trimmed lists hold less than the grown ones they replace.
  state.counters["change_MiB"] = held / (1024.0 * 1024.0);
}
BENCHMARK(BM_ShareGuideLists)->Unit(benchmark::kMillisecond)->Iterations(5);

// The UI thread's cost of taking a worker's guide of 180,000 channels, shared on the worker:
// a swap, the guide it replaces let go aside.
void BM_TakeGuideShares(benchmark::State& state) {
  const World& w = world();
  const api::SharedLists shared = api::share_lists(w.guide);
  for (auto _ : state) {
    state.PauseTiming();
    app::CatalogState st;
    st.guide = std::make_shared<const app::GuideMap>(shared);
    api::Resp::Guide r{shared};
    state.ResumeTiming();
    benchmark::DoNotOptimize(app::take_guide(st, std::move(r)));
    state.PauseTiming();
    st = {};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TakeGuideShares)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tulvitv
