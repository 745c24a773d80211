// Cost of one Home page frame, headless: 1,000 favourite channels, 200 resume points and 500
// listed games over a Live catalogue of 200,000 channels (and, for comparison, 100). Goal: under
// 2 ms, flat in the catalogue's size. Also the Kids Home over the same catalogue with no Kids
// channels at all (the walk that finds none is kept, not repeated every frame).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>

#include "app_fixture.hpp"
#include "store/store.hpp"

namespace app = tulvitv::app;
namespace api = tulvitv::api;
namespace store = tulvitv::store;
namespace events = tulvitv::events;

namespace {

// The Home page over a Live catalogue of `channels`, with 1,000 favourites (50 with a programme on
// now), 200 resume points and 500 games.
struct Home : tulvitv::bench::BenchApp {
  Home(int channels, bool kids) {
    a.store.first_use = 1;
    a.store.account = api::Account{"http://127.0.0.1:1", "user", "pass"};
    a.catalog.catalogs[api::Kind::Live].fill(tulvitv::bench::groups(), tulvitv::bench::channels(channels));
    const int64_t now = store::now_ms() / 1000;
    for (int k = 1; k <= 1000; ++k) {
      store::Fav f;
      f.kind = "Live";
      f.id = 1 + (k * 37) % channels;
      a.store.favorites.push_back(f);
      if (k <= 50) a.catalog.listings[f.id] = {api::Programme{"Programme " + std::to_string(k), "", now - 600, now + 1200}};
      a.catalog.listings_asked.insert(f.id);
    }
    tulvitv::bench::add_resume_points(a, 200);
    events::Schedule s;
    for (int k = 0; k < 500; ++k) {
      events::Event ev;
      ev.title = "Team " + std::to_string(k) + " at Team " + std::to_string(k + 1);
      ev.league = k % 3 ? "NBA" : "Premier League";
      ev.state = k < 40 ? "in" : "pre";
      ev.start = now - 3600 + 60 * k;
      ev.made_up = true;
      events::Broadcast b;
      b.channel_id = 1 + k % channels;
      ev.broadcasts.push_back(b);
      s.events.push_back(std::move(ev));
    }
    a.sports.schedule = std::move(s);
    if (kids) a.set_kids(true);
    a.shell.screen = app::Screen::Home;
    for (int i = 0; i < 5; ++i) frame();
  }
  void frame() {
    BenchApp::frame();
    a.catalog.outbox.clear();
  }
};

void BM_HomeFrame(benchmark::State& state) {
  Home h(static_cast<int>(state.range(0)), false);
  for (auto _ : state) h.frame();
  state.counters["channels"] = static_cast<double>(state.range(0));
  state.counters["vertices"] = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
}
BENCHMARK(BM_HomeFrame)->Arg(100)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_KidsHomeFrame(benchmark::State& state) {
  Home h(200'000, true);
  for (auto _ : state) h.frame();
  state.counters["vertices"] = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
}
BENCHMARK(BM_KidsHomeFrame)->Unit(benchmark::kMillisecond);

}  // namespace
