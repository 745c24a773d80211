// The UI thread's share of a big Live catalogue's arrival: the frame that stores a reply of
// 200,000 channels (the Watch TV screen open on "All Channels", a guide held, so that the
// shared-guide lookup falls due) and the frame after it. The reply comes as the pool's workers
// hand it over ("ready": catalogue, logo tables and pictures made on the worker) or as a bare
// list that the UI thread works through itself (`/0`, what a pool without the hook gives).
// Counters: "take_ms" (storing the reply), "next_ms" (the next frame, the shared-guide lookup's
// start among it), both the UI thread's CPU time (median), and "peak_mib" (resident memory above
// the start at its highest). Goal: both under a 60 Hz frame with the ready reply.
// INTAKE_BENCH_EACH=1 prints every iteration's two figures.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "app/catalog/intake.hpp"
#include "app_fixture.hpp"
#include "names/names.hpp"
#include "peak.hpp"

namespace app = tulvitv::app;
namespace api = tulvitv::api;

namespace {

// The provider's shapes (a decorated name in eleven, an empty one in thirteen), tidied as the
// worker tidies them, over 100 groups, each with a logo and a guide id.
std::vector<api::Item> provider_channels(int n) {
  std::vector<api::Item> items = tulvitv::bench::channels(n, 100);
  for (api::Item& it : items) {
    const std::string k = std::to_string(it.id);
    it.name = it.id % 13 == 0 ? std::string() : it.id % 11 == 0 ? "\u25C9 Channel " + k + " HD" : "Channel " + k;
    it.icon = "http://127.0.0.1:1/logos/" + k + ".png";
    it.epg_id = "channel" + k + ".fake";
    it.added = 1'700'000'000 + it.id;
    it.archive_days = it.id % 3 == 0 ? 7 : 0;
  }
  tulvitv::names::tidy(items);
  return items;
}

// CPU time of the calling thread: what the UI thread spends, whatever else the machine runs.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// True while the shared-guide lookup's thread is still making its list.
bool lookup_running(const app::App& a) {
  if (!a.intake.shared_lookup_job) return false;
  std::lock_guard lk(a.intake.shared_lookup_job->m);
  return !a.intake.shared_lookup_job->result;
}

std::vector<api::Category> provider_groups() {
  std::vector<api::Category> cats;
  for (int c = 1; c <= 100; ++c) cats.push_back({std::to_string(c), "Group " + std::to_string(c)});
  return cats;
}

void BM_IntakeFrame(benchmark::State& state) {
  const bool ready = state.range(0) != 0;
  const int n = static_cast<int>(state.range(1));
  tulvitv::bench::BenchApp b;
  b.a.store.account = api::Account{"http://127.0.0.1:1", "u", "p"};
  b.a.shell.screen = app::Screen::Live;
  b.a.catalog.live_group = "__all";
  // A guide of every tenth channel, so that the lookup has channels to ask about.
  api::GuideMap lists;
  for (int k = 10; k <= n; k += 10) lists.emplace("channel" + std::to_string(k) + ".fake", std::vector<api::Programme>(1));
  b.a.catalog.guide = std::make_shared<const app::GuideMap>(api::share_lists(std::move(lists)));
  const std::vector<api::Item> channels = provider_channels(n);
  for (int i = 0; i < 3; ++i) b.frame({});

  std::vector<double> take_ms, next_ms;
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Made on a thread of its own, as a worker reads and readies it: the records then live in
    // that thread's heap, not in the UI thread's, as in the program.
    api::Resp::Catalog r;
    std::thread([&] {
      r = api::Resp::Catalog{api::CatalogLists{provider_groups(), channels}, api::Kind::Live};
      if (ready) app::ready_catalog(r, true);
    }).join();
    b.a.catalog.shared_guide_due = true;
    b.a.catalog.shared_lookup_at.reset();
    const long base = tulvitv::bench::peak_start();
    state.ResumeTiming();

    const double t0 = thread_cpu_ms();
    b.a.take(app::Gui{}, api::Resp{std::move(r)});
    const double t1 = thread_cpu_ms();
    b.frame({});
    const double t2 = thread_cpu_ms();

    state.PauseTiming();
    take_ms.push_back(t1 - t0);
    next_ms.push_back(t2 - t1);
    peak = std::max(peak, tulvitv::bench::peak_mib(base));
    // The lookup's own thread ends before the next reply comes.
    while (lookup_running(b.a)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    b.frame({});
    b.a.catalog.outbox.clear();
    state.ResumeTiming();
  }
  if (std::getenv("INTAKE_BENCH_EACH"))
    for (size_t i = 0; i < take_ms.size(); ++i) std::fprintf(stderr, "take %.2f next %.2f\n", take_ms[i], next_ms[i]);
  state.counters["take_ms"] = tulvitv::bench::quantile(take_ms, 0.5);
  state.counters["next_ms"] = tulvitv::bench::quantile(next_ms, 0.5);
  state.counters["peak_mib"] = peak;
}
BENCHMARK(BM_IntakeFrame)
    ->ArgNames({"ready", "channels"})
    ->Args({0, 200'000})
    ->Args({1, 200'000})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

}  // namespace
