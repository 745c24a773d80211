// The film screens at provider scale: 100,000 films. One frame of the grid takes the list from
// the memo and its jump entries from their memo, and works out the visible rows with their
// progress (per sort mode); a new list builds its jump entries once (one pass over the list); one
// keystroke in the search field builds a new list. Goals: a frame under 2 ms, so that
// scrolling never drops a frame; a keystroke under 50 ms.
// The details window of a series of 40 seasons × 100 episodes with 200 resume points: the work it
// does on every frame without any cache (flattened list, primary button, season choice, the
// chosen season's row states, the buttons). Goal: under 1 ms.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "app/catalog/lists.hpp"
#include "app/vod/rules.hpp"
#include "store/store.hpp"

namespace {

using namespace tulvitv;
namespace vod = tulvitv::app::vod;

struct Films {
  app::CatalogState st;
  store::Store s;
  Films() {
    std::vector<api::Category> cats;
    for (int c = 0; c < 200; ++c) cats.push_back({std::to_string(c), fmt::format("Category {}", c)});
    std::vector<api::Item> items;
    items.reserve(100'000);
    const char* words[] = {"night", "river", "Quiet", "glass", "iron", "Orbit", "paper", "silver", "red", "last"};
    for (int i = 0; i < 100'000; ++i) {
      api::Item it;
      it.id = 10'000 + i;
      it.name = fmt::format("{} {} {}", words[(i * 7) % 10], words[(i * 3) % 10], i);
      it.category_id = std::to_string(i % 200);
      it.released = fmt::format("{:04}-01-01", 1950 + (i * 13) % 75);
      it.rating = (i % 90) / 10.0;
      it.added = i;
      items.push_back(std::move(it));
    }
    st.catalogs[api::Kind::Movie].fill(std::move(cats), std::move(items));
    for (int k = 0; k < 200; ++k) {
      store::Resume r;
      r.kind = "Movie";
      r.id = 10'000 + k * 37;
      r.key = fmt::format("movie_{}", r.id);
      r.position_ms = 60'000;
      r.duration_ms = 5'400'000;
      s.resumes.push_back(r);
    }
  }
};

Films& films() {
  static Films f;
  return f;
}

void BM_GridFrame(benchmark::State& state) {
  Films& f = films();
  f.st.vod_sort = static_cast<int>(state.range(0));
  app::vod_items(f.st, f.s, api::Kind::Movie, "__all", "");  // the memo holds it, as after the first frame
  float offset = 0;
  vod::JumpMemo jumps;
  for (auto _ : state) {
    app::ItemList list = app::vod_items(f.st, f.s, api::Kind::Movie, "__all", "");
    const auto& entries = jumps.get(list, f.st.vod_sort);
    const vod::Grid g = vod::grid_geometry(1100, f.st.vod_sort, !entries.empty(), vod::Layout::Wide, list->size());
    const auto [first, last] = vod::visible_rows(g, offset, 700);
    float sum = 0;
    for (size_t row = first; row < last; ++row)
      for (size_t c = 0; c < g.columns && row * g.columns + c < list->size(); ++c)
        sum += vod::title_progress(f.s.resumes, api::Kind::Movie, (*list)[row * g.columns + c].id).value_or(0);
    benchmark::DoNotOptimize(sum);
    offset += g.pitch * 3;
    if (offset > g.pitch * static_cast<float>(g.rows)) offset = 0;
  }
  state.SetLabel(fmt::format("sort {}", f.st.vod_sort));
}
BENCHMARK(BM_GridFrame)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The jump entries of a new list (a new category, sort mode or query), per sort mode.
void BM_JumpEntries(benchmark::State& state) {
  Films& f = films();
  f.st.vod_sort = static_cast<int>(state.range(0));
  app::ItemList list = app::vod_items(f.st, f.s, api::Kind::Movie, "__all", "");
  for (auto _ : state) benchmark::DoNotOptimize(vod::jump_entries(f.st.vod_sort, *list).size());
}
BENCHMARK(BM_JumpEntries)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

void BM_SearchKeystroke(benchmark::State& state) {
  Films& f = films();
  f.st.vod_sort = 1;
  const std::string queries[] = {"n", "ni", "nig", "nigh", "night", "night r", "night ri", "night riv"};
  size_t k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.st.list_memo.clear();  // a new text is a new list
    state.ResumeTiming();
    app::ItemList list = app::vod_items(f.st, f.s, api::Kind::Movie, "__all", queries[k++ % 8]);
    benchmark::DoNotOptimize(vod::jump_entries(f.st.vod_sort, *list).size());
  }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_DetailsFrame(benchmark::State& state) {
  api::Details d;
  for (int s = 1; s <= 40; ++s) {
    std::vector<api::Episode> eps;
    for (int e = 1; e <= 100; ++e) {
      api::Episode ep;
      ep.id = s * 1000 + e;
      ep.episode_num = e;
      ep.title = fmt::format("Episode {}", e);
      ep.duration = "00:44:00";
      eps.push_back(std::move(ep));
    }
    d.seasons.emplace_back(s, std::move(eps));
  }
  std::vector<store::Resume> resumes;
  for (int k = 0; k < 200; ++k) {
    store::Resume r;
    r.kind = "Series";
    r.id = 7;
    r.episode_id = (40 - k / 5) * 1000 + 100 - k % 5;
    r.season = 40 - k / 5;
    r.key = vod::episode_key(7, r.episode_id);
    r.position_ms = 1'000'000;
    r.duration_ms = 2'640'000;
    resumes.push_back(r);
  }
  int64_t season = INT64_MIN;
  for (auto _ : state) {
    const vod::Flat flat = vod::flatten(d.seasons);
    const store::Resume* latest = vod::latest_series_resume(resumes, 7);
    const auto primary = vod::series_primary(flat, latest);
    season = vod::season_choice(season, d.seasons, latest).value_or(season);
    const std::vector<api::Episode>* eps = nullptr;
    for (const auto& s : d.seasons)
      if (s.first == season) eps = &s.second;
    float sum = 0;
    for (const api::Episode& e : *eps) {
      const std::string key = vod::episode_key(7, e.id);
      const store::Resume* r = nullptr;
      for (const auto& x : resumes)
        if (x.key == key) {
          r = &x;
          break;
        }
      sum += vod::episode_state(r).fraction;
      benchmark::DoNotOptimize(vod::episode_text(e));
      benchmark::DoNotOptimize(vod::human_duration(e.duration));
    }
    vod::ButtonFacts bf;
    bf.kind = api::Kind::Series;
    bf.loaded = true;
    bf.primary = primary;
    benchmark::DoNotOptimize(vod::details_buttons(bf).size());
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DetailsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
