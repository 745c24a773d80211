// Cost of one My TV frame, headless: 500 favourite channels (50 with a programme on now), 200
// resume points, 10 recents, a few films and series, over a Live catalogue of 20,000 channels.
// Goal: under 3 ms.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app_fixture.hpp"
#include "store/store.hpp"

namespace app = tulvitv::app;
namespace api = tulvitv::api;
namespace store = tulvitv::store;

namespace {

// Fills the store and catalogue first, then opens the page and draws five frames, so first-time
// work is done before the timing starts.
struct Page : tulvitv::bench::BenchApp {
  explicit Page(bool tv) {
    a.shell.tv_layout = tv;
    a.store.first_use = 1;
    a.store.account = api::Account{"http://127.0.0.1:1", "user", "pass"};
    constexpr int channels = 20'000;
    a.catalog.catalogs[api::Kind::Live].fill(tulvitv::bench::groups(), tulvitv::bench::channels(channels));
    const int64_t now = store::now_ms() / 1000;
    for (int k = 1; k <= 500; ++k) {
      store::Fav f;
      f.kind = "Live";
      // The step of 37 spreads the favourites over the catalogue: the first is channel 38, the
      // last 18,501. As 500 times 37 stays below 20,000, nothing wraps and no id comes twice.
      f.id = 1 + (k * 37) % channels;
      f.name = "Channel number " + std::to_string(f.id);
      f.num = f.id;
      a.store.favorites.push_back(f);
      // On air since ten minutes before setup and for twenty minutes after it.
      if (k <= 50) a.catalog.listings[f.id] = {api::Programme{"Programme " + std::to_string(k), "", now - 600, now + 1200}};
      // Entered for all 500, including the 450 that have no listing.
      a.catalog.listings_asked.insert(f.id);
    }
    for (int k = 0; k < 20; ++k) {
      store::Fav f;
      f.kind = k % 2 ? "Movie" : "Series";
      f.id = 100 + k;
      f.name = "Title " + std::to_string(k);
      a.store.favorites.push_back(f);
    }
    tulvitv::bench::add_resume_points(a, 200);
    // Gives the resume points distinct film keys, "movie_0" onwards.
    for (size_t k = 0; k < a.store.resumes.size(); ++k) a.store.resumes[k].key = "movie_" + std::to_string(k);
    for (int k = 1; k <= 10; ++k) {
      store::Recent r;
      r.stream_id = k;
      r.name = "Channel number " + std::to_string(k);
      a.store.recent.push_back(r);
      a.catalog.listings_asked.insert(k);
    }
    a.shell.screen = app::Screen::MyTv;
    for (int i = 0; i < 5; ++i) frame();
  }
  // Hides the base's `frame` to empty the outbox after each one; requests would otherwise pile up
  // over the rounds and make later frames differ from earlier ones.
  void frame() {
    BenchApp::frame();
    a.catalog.outbox.clear();
  }
};

void BM_MyTvFrame(benchmark::State& state) {
  Page p(state.range(0) != 0);
  for (auto _ : state) p.frame();
  // ImGui returns null when there is no finished frame to draw, hence the test. A count near zero
  // would show that the page drew almost nothing.
  state.counters["vertices"] = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
}
// Argument: 0 desktop, 1 TV layout.
BENCHMARK(BM_MyTvFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
