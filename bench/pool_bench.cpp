// Provider requests end to end against the synthetic provider on 127.0.0.1: a catalogue of
// 200,000 channels, 100,000 films and 20,000 series, first from the network and then from its
// snapshot, and the guide request. Each run reports its time and the peak memory it added
// ("peak_mib": resident high-water mark above the start of the run).
//
// Goals: the snapshot answers the 200,000-channel catalogue in under half a second on one core;
// the guide request's peak memory follows the programmes kept, not the size of the file.
#include <benchmark/benchmark.h>
#include <fake_provider.hpp>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <fstream>
#include <random>
#include <string>

#include "api/cache.hpp"
#include "api/pool.hpp"
#include "api/requests.hpp"
#include "platform/env.hpp"

namespace {

using namespace tulvitv;

// Heap bytes in use through operator new, and their high-water mark since the last reset. The
// resident size of the process is no measure here: freed memory stays with the allocator.
std::atomic<int64_t> g_in_use{0}, g_peak{0};
void reset_peak() { g_peak = g_in_use.load(); }
double peak_mib() { return static_cast<double>(g_peak.load()) / (1 << 20); }
double rss_mib() { return static_cast<double>(g_in_use.load()) / (1 << 20); }

struct World {
  fake::Config cfg;
  fake::Server server;
  std::filesystem::path dir;
  api::Account account;

  static fake::Config config() {
    fake::Config c;
    c.channels = 200'000;
    c.categories = 400;
    c.films = 100'000;
    c.series = 20'000;
    c.guide_days = 7;
    return c;
  }
  World() : cfg(config()), server(cfg) {
    server.start();
    dir = std::filesystem::temp_directory_path() / ("tulvitv-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    platform::Env e;
    e.set("KESTO_DATA", (dir / "data.json").string());
    platform::set_env(e);
    account = {server.base(), cfg.username, cfg.password};
  }
  ~World() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

World& world() {
  static World w;
  return w;
}

template <typename F>
void measured(benchmark::State& state, F&& run) {
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    api::reset_markers();
    double base = rss_mib();
    reset_peak();
    state.ResumeTiming();
    size_t n = run();
    state.PauseTiming();
    peak = std::max(peak, peak_mib() - base);
    state.counters["items"] = static_cast<double>(n);
    state.ResumeTiming();
  }
  state.counters["peak_mib"] = peak;
}

// The first catalogue request of each kind: provider calls, snapshot written.
void BM_CatalogNetwork(benchmark::State& state) {
  auto kind = static_cast<api::Kind>(state.range(0));
  auto& w = world();
  measured(state, [&] {
    api::clear_snapshots(w.account);
    auto r = api::catalog({w.account, kind});
    return r.result ? r.result->items.size() : 0;
  });
}
BENCHMARK(BM_CatalogNetwork)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same catalogue from its snapshot on disk (the saved copy a worker sends first).
void BM_CatalogSnapshot(benchmark::State& state) {
  auto kind = static_cast<api::Kind>(state.range(0));
  auto& w = world();
  if (!api::read_snapshot(w.account, kind)) {
    api::reset_markers();
    api::catalog({w.account, kind});
  }
  measured(state, [&] {
    // Live: the saved copy sent first; films and series: the fresh snapshot as the answer.
    if (kind == api::Kind::Live) {
      auto r = api::saved_first(api::Req{api::Req::Catalog{w.account, kind}});
      return r ? std::get<api::Resp::Catalog>(r->v).result->items.size() : 0;
    }
    auto r = api::catalog({w.account, kind});
    return r.result ? r.result->items.size() : 0;
  });
}
BENCHMARK(BM_CatalogSnapshot)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

// The guide request: the XMLTV file downloaded, read as it arrives and kept as today's day file.
// Run for a part of the channels and for all of them: memory follows the programmes kept.
void BM_GuideRequest(benchmark::State& state) {
  fake::Config cfg;
  cfg.channels = static_cast<int>(state.range(0));
  cfg.guide_days = 7;
  fake::Server server(cfg);
  server.start();
  api::Account a{server.base(), cfg.username, cfg.password};
  world();  // the cache folder
  size_t programmes = 0;
  measured(state, [&] {
    api::GUIDE_ASKED = true;
    auto r = api::guide({a});
    programmes = 0;
    if (r.result)
      for (const auto& [c, l] : *r.result) programmes += l.size();
    return programmes;
  });
  size_t text = 0;
  fake::xmltv(cfg, [&](std::string_view piece) { text += piece.size(); });
  state.counters["xml_mib"] = static_cast<double>(text) / (1 << 20);
  if (auto p = api::guide_day_path(a, api::utc_day(api::unix_now())))
    state.counters["file_mib"] = static_cast<double>(std::filesystem::file_size(*p)) / (1 << 20);
}
BENCHMARK(BM_GuideRequest)->Arg(2'000)->Arg(8'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  int64_t now = g_in_use += static_cast<int64_t>(malloc_usable_size(p));
  int64_t seen = g_peak.load(std::memory_order_relaxed);
  while (now > seen && !g_peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  g_in_use -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
