// The match job's costs on the UI thread: copying a run's inputs from a Live catalogue of 50,000
// channels (20 of its 400 categories pay-per-view, a tenth of the names tidied) and a schedule of
// 300 games (goal under 3 ms, as a run starts after every catalogue and guide reply), and adopting
// a result for 300 games with 5 broadcasts each and 50 pay-per-view events (goal under 1 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/app.hpp"
#include "platform/env.hpp"
#include "sportsmatch/job.hpp"
#include "support/temp.hpp"

namespace {

using namespace tulvitv;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::TempDir;

constexpr int64_t kStart = 1'773'100'800;  // 2026-03-10 00:00 UTC

events::Schedule schedule(int games) {
  events::Schedule s;
  for (int k = 0; k < games; ++k) {
    auto g = std::make_shared<sportsmatch::Game>();
    g->id = "g" + std::to_string(k);
    g->league = "NBA";
    g->home.name = "Home Team " + std::to_string(k);
    g->away.name = "Away Team " + std::to_string(k);
    g->broadcasters = {"ZSN", "Arena Sports"};
    g->start = kStart + k * 600;
    events::Event e;
    e.league = g->league;
    e.title = g->away.name + " at " + g->home.name;
    e.teams = {g->away.name, g->home.name};
    e.logos = {"https://pictures.example/a.png", "https://pictures.example/h.png"};
    e.start = g->start;
    e.game = std::move(g);
    s.events.push_back(std::move(e));
  }
  return s;
}

struct Fixture {
  TempDir dir;
  std::unique_ptr<EnvGuard> env;
  app::App a;

  Fixture() {
    platform::Env e;
    e.set("KESTO_DATA", (dir / "data.json").string());
    env = std::make_unique<EnvGuard>(e);
    std::vector<api::Category> cats;
    for (int c = 1; c <= 400; ++c)
      cats.push_back({std::to_string(c), c <= 20 ? "PPV Events " + std::to_string(c) : "Group " + std::to_string(c)});
    std::vector<api::Item> items;
    for (int k = 1; k <= 50'000; ++k) {
      api::Item it;
      it.id = k;
      it.name = "Channel number " + std::to_string(k);
      if (k % 10 == 0) it.provider_name = "US| CHANNEL NUMBER " + std::to_string(k) + " FHD";
      it.epg_id = "channel" + std::to_string(k) + ".us";
      it.category_id = std::to_string(1 + k % 400);
      items.push_back(std::move(it));
    }
    a.catalog.catalogs[api::Kind::Live].fill(std::move(cats), std::move(items));
    a.catalog.guide = std::make_shared<const app::GuideMap>();
    a.sports.schedule = schedule(300);
  }
};

void BM_MatchJobCopy(benchmark::State& state) {
  Fixture f;
  size_t channels = 0;
  for (auto _ : state) {
    auto job = f.a.match_job();
    channels = job.live ? job.live->size() : job.channels.size();
    benchmark::DoNotOptimize(job);
    // The run frees its inputs on its own thread, not the UI thread.
    state.PauseTiming();
    { auto gone = std::move(job); }
    state.ResumeTiming();
  }
  state.counters["channels"] = static_cast<double>(channels);
}
BENCHMARK(BM_MatchJobCopy)->Unit(benchmark::kMillisecond);

void BM_MatchAdopt(benchmark::State& state) {
  Fixture f;
  sportsmatch::MatchResult r;
  for (int k = 0; k < 300; ++k)
    for (int b = 0; b < 5; ++b)
      r.by_game["g" + std::to_string(k)].push_back({"Channel " + std::to_string(b), "", "", b, false});
  for (int k = 0; k < 50; ++k) {
    events::Event e;
    e.league = "PPV";
    e.title = "Fight " + std::to_string(k);
    e.broadcasts = {{"PPV " + std::to_string(k), "", "", 100'000 + k, false}};
    r.ppv.push_back(std::move(e));
  }
  for (auto _ : state) {
    state.PauseTiming();
    r.gen = ++f.a.sports.match_gen;
    f.a.sports.match_slot->put(r);
    state.ResumeTiming();
    f.a.adopt_match();
  }
}
BENCHMARK(BM_MatchAdopt)->Unit(benchmark::kMicrosecond);

}  // namespace
