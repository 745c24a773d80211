// Catalogue lists at provider scale: 200,000 channels in 2,000 categories and 100,000 films.
// Each list is built cold (memo cleared before every build, outside the timing) and then taken
// from the memo, so the two figures show what switching groups costs once and on every later
// frame. Goal: the biggest cold list under 50 ms, a memo hit in microseconds. Cold builds copy
// every listed item, so they are sensitive to the allocator giving memory back to the system
// between builds (a page fault per fresh page on a busy machine).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/catalog/lists.hpp"
#include "store/store.hpp"

namespace {

using namespace tulvitv;
using api::Kind;

struct World {
  app::CatalogState st;
  store::Store s;
  std::string biggest;  // the category with the most channels
};

World& world() {
  static World w = [] {
    World w;
    std::vector<api::Category> cats;
    for (int c = 0; c < 2000; ++c)
      cats.push_back({std::to_string(c), (c % 97 == 5 ? "Adult " : c % 31 == 3 ? "Kids " : "US| Channels ") +
                                             std::to_string(c)});
    std::vector<api::Item> live;
    live.reserve(200'000);
    for (int i = 0; i < 200'000; ++i) {
      api::Item it;
      it.id = i;
      // Category 0 holds a tenth of the channels, the rest spread evenly.
      it.category_id = i % 10 == 0 ? "0" : std::to_string(1 + i % 1999);
      it.name = "US| Channel Number " + std::to_string(i) + " HD";
      it.provider_name = "US| CHANNEL NUMBER " + std::to_string(i);
      it.icon = "http://127.0.0.1/logos/" + std::to_string(i) + ".png";
      it.epg_id = "channel" + std::to_string(i) + ".us";
      it.archive_days = i % 7 == 0 ? 3 : 0;
      it.adult = i % 1000 == 999;
      live.push_back(std::move(it));
    }
    std::vector<api::Item> films;
    films.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) {
      api::Item it;
      it.id = i;
      it.category_id = std::to_string(i % 500);
      it.name = (i % 3 ? "The " : "") + std::string("Film Title ") + std::to_string((int64_t{i} * 7919) % 100'000);
      it.icon = "http://127.0.0.1/posters/" + std::to_string(i) + ".jpg";
      it.released = "20" + std::to_string(10 + i % 14) + "-0" + std::to_string(1 + i % 9) + "-15";
      it.added = 1'600'000'000 + (int64_t{i} * 104729) % 90'000'000;
      films.push_back(std::move(it));
    }
    w.st.catalogs[Kind::Live].fill(cats, std::move(live));
    w.st.catalogs[Kind::Movie].fill(std::vector<api::Category>(cats.begin(), cats.begin() + 500), std::move(films));
    for (int i = 0; i < 50; ++i) {
      store::Fav f;
      f.kind = "Live";
      f.id = i * 3001;
      w.s.favorites.push_back(f);
      store::Recent r;
      r.stream_id = i * 17;
      if (i < 10) w.s.recent.push_back(r);
    }
    w.s.hidden = {"Live:7", "Live:8", "Movie:9"};
    w.biggest = "0";
    return w;
  }();
  return w;
}

void live_list(benchmark::State& state, const std::string& group, bool catchup, bool cold) {
  World& w = world();
  w.st.live_group = group;
  w.st.list_memo.clear();
  size_t n = app::live_channels(w.st, w.s, catchup)->size();
  for (auto _ : state) {
    // Releasing the old lists is the memo clear's cost (a catalogue reply), not the build's.
    if (cold) {
      state.PauseTiming();
      w.st.list_memo.clear();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(app::live_channels(w.st, w.s, catchup));
  }
  state.counters["items"] = static_cast<double>(n);
}

void vod_list(benchmark::State& state, const std::string& choice, int sort, bool cold) {
  World& w = world();
  w.st.vod_sort = sort;
  w.st.list_memo.clear();
  size_t n = app::vod_items(w.st, w.s, Kind::Movie, choice, "")->size();
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      w.st.list_memo.clear();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(app::vod_items(w.st, w.s, Kind::Movie, choice, ""));
  }
  state.counters["items"] = static_cast<double>(n);
}

void BM_LiveGroups(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) benchmark::DoNotOptimize(app::live_groups(w.st, w.s, state.range(0) != 0));
}
BENCHMARK(BM_LiveGroups)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(live_list, all_cold, std::string("__all"), false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(live_list, all_memo_hit, std::string("__all"), false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(live_list, all_catchup_cold, std::string("__all"), true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(live_list, biggest_category_cold, std::string("0"), false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(live_list, biggest_category_memo_hit, std::string("0"), false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(live_list, small_category_cold, std::string("1234"), false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(live_list, favourites_cold, std::string("__fav"), false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(live_list, recents_cold, std::string("__recent"), false, true)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(vod_list, all_provider_order_cold, std::string("__all"), 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vod_list, all_name_order_cold, std::string("__all"), 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vod_list, all_release_order_cold, std::string("__all"), 3, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vod_list, all_memo_hit, std::string("__all"), 1, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(vod_list, newest_cold, std::string("__new"), 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vod_list, category_cold, std::string("42"), 1, true)->Unit(benchmark::kMillisecond);

// Every one of the 2,003 groups built cold once per iteration: a user paging through them all.
void BM_LiveEveryGroupCold(benchmark::State& state) {
  World& w = world();
  auto rows = app::live_groups(w.st, w.s, false);
  for (auto _ : state) {
    for (const auto& r : rows) {
      w.st.live_group = r.id;
      w.st.list_memo.clear();
      benchmark::DoNotOptimize(app::live_channels(w.st, w.s, false));
    }
  }
  state.counters["groups"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_LiveEveryGroupCold)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
