// The Search screen's own work per frame, headless, rendering apart: a query that fills every
// shelf (40 channels, 20 programmes on now, 40 films, 40 series; the finders memoised after the
// first frame) and the empty box. Goal: under 2 ms, so that typing never drops a frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>

#include "app_fixture.hpp"
#include "store/store.hpp"

namespace app = tulvitv::app;
namespace api = tulvitv::api;
namespace store = tulvitv::store;

namespace {

struct Page : tulvitv::bench::BenchApp {
  explicit Page(const char* query) {
    render = false;  // the screen's own work: no draw lists
    a.store.account = api::Account{"http://127.0.0.1:1", "user", "pass"};
    a.sports.schedule = tulvitv::events::Schedule{"bench", {}};
    a.catalog.events_asked_at = std::chrono::steady_clock::now();
    const int64_t now = store::now_ms() / 1000;
    for (api::Kind kind : {api::Kind::Live, api::Kind::Movie, api::Kind::Series}) {
      std::vector<api::Item> items;
      for (int k = 1; k <= 5'000; ++k) {
        api::Item it;
        it.id = k;
        it.name = (k % 50 == 0 ? "Match " : "Other ") + std::to_string(k);
        it.category_id = "1";
        it.added = k;
        items.push_back(std::move(it));
        if (kind == api::Kind::Live && k <= 400) {
          a.catalog.listings[k] = {api::Programme{k % 10 == 0 ? "Match Night" : "Show", "", now - 600, now + 3600}};
          a.catalog.listings_asked.insert(k);
        }
      }
      a.catalog.catalogs[kind].fill({{"1", "All"}}, std::move(items));
    }
    a.catalog.search_query = query;
    a.shell.screen = app::Screen::Search;
    for (int i = 0; i < 5; ++i) frame();
  }
  void frame() {
    BenchApp::frame();
    a.catalog.outbox.clear();
  }
};

void BM_SearchScreenFrame(benchmark::State& state) {
  Page p(state.range(0) ? "match" : "");
  for (auto _ : state) p.frame();
}
// Argument: 1 a query filling every shelf, 0 the empty box.
BENCHMARK(BM_SearchScreenFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
