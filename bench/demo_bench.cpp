// The demo start inside one frame: `App::fill_demo` seeds the profile and builds the demo lists
// (58 channels with about 750 guide entries, 20 films, 12 series) and the memo is cleared.
// Goal: under one 16 ms frame. A second figure shows `demo_lists` alone, which a provider switch
// in demo mode runs.
#include <benchmark/benchmark.h>

#include "app/app.hpp"
#include "platform/env.hpp"

namespace {

using namespace tulvitv;

void use_plain_environment() {
  static bool done = [] {
    platform::set_env(platform::Env{});
    return true;
  }();
  (void)done;
}

void BM_FillDemo(benchmark::State& state) {
  use_plain_environment();
  size_t guide = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto a = std::make_unique<app::App>();
    state.ResumeTiming();
    a->fill_demo();
    benchmark::DoNotOptimize(a->catalog.listings.size());
    state.PauseTiming();
    guide = 0;
    for (const auto& [id, list] : a->catalog.listings) guide += list.size();
    a.reset();
    state.ResumeTiming();
  }
  state.counters["guide_entries"] = static_cast<double>(guide);
}
BENCHMARK(BM_FillDemo)->Unit(benchmark::kMillisecond);

void BM_DemoLists(benchmark::State& state) {
  use_plain_environment();
  app::App a;
  a.fill_demo();
  for (auto _ : state) {
    a.demo_lists();
    benchmark::DoNotOptimize(a.catalog.listings.size());
  }
}
BENCHMARK(BM_DemoLists)->Unit(benchmark::kMillisecond);

}  // namespace
