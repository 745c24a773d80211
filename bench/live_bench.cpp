// Costs of the Watch TV screen: one On Now frame (body, panes, visible rows only) with 100 channels
// against 200,000 scrolled to the middle, one selection step with the profile save it triggers in
// a 20-provider profile, and a held Down key. Goal: frame time flat in list size and under 2 ms;
// the held key's slowest frame well inside a 60 Hz frame (the "max_ms" counter).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "app_fixture.hpp"

namespace app = tulvitv::app;
namespace api = tulvitv::api;
namespace store = tulvitv::store;

namespace {

// Watch TV's On Now over `channels` channels (every third with catch-up), scrolled to the middle,
// with `providers` saved providers of 50 favourites each.
struct Screen : tulvitv::bench::BenchApp {
  Screen(int channels, int providers) {
    for (int p = 0; p < providers; ++p) {
      store::Provider pr;
      pr.name = "Provider " + std::to_string(p);
      pr.account = api::Account{"http://127.0.0.1:" + std::to_string(9000 + p), "user", "pass"};
      for (int k = 0; k < 50; ++k) {
        store::Fav f;
        f.kind = "Live";
        f.id = k;
        f.name = "Favourite channel " + std::to_string(k);
        pr.favorites.push_back(f);
      }
      a.store.providers.push_back(std::move(pr));
    }
    std::vector<api::Item> items = tulvitv::bench::channels(channels);
    for (api::Item& it : items) it.archive_days = it.id % 3 == 0 ? 2 : 0;
    a.catalog.catalogs[api::Kind::Live].fill(tulvitv::bench::groups(), std::move(items));
    a.shell.screen = app::Screen::Live;
    a.catalog.live_group = "__all";
    a.catalog.live_channel = channels / 2;  // the middle of the list
    for (int i = 0; i < 5; ++i) frame({});  // the memo, the scroll position, the fonts
  }
};

void BM_OnNowFrame(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)), 1);
  for (auto _ : state) s.frame({});
  state.counters["channels"] = static_cast<double>(state.range(0));
  // What one frame draws: the same visible rows whatever the list's size.
  state.counters["vertices"] = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
}
BENCHMARK(BM_OnNowFrame)->Arg(100)->Arg(200'000)->Unit(benchmark::kMillisecond);

// One Down press: the selection moves and the profile (20 providers) is saved.
void BM_SelectionStepWithSave(benchmark::State& state) {
  Screen s(200'000, 20);
  for (auto _ : state) {
    s.frame({app::Key::ArrowDown});
    state.PauseTiming();
    s.frame({});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SelectionStepWithSave)->Unit(benchmark::kMillisecond);

// Down held: the key repeats every few frames, each repeat moving and saving; the slowest frame
// is what a user would see drop.
void BM_HeldDown(benchmark::State& state) {
  Screen s(200'000, 20);
  double worst = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    s.frame({app::Key::ArrowDown});
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["max_ms"] = worst;
}
BENCHMARK(BM_HeldDown)->Unit(benchmark::kMillisecond);

}  // namespace

// The information pane in both modes with a guide of 300 programmes a channel (the selected
// channel's programmes around now, so the catch-up list holds days of rows): 100 channels against
// 5,000. Goal: flat in the number of channels and under 2 ms.
void BM_InfoPaneFrame(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const bool catchup = state.range(1) != 0;
  Screen s(channels, 1);
  api::GuideMap lists;
  const int64_t now = store::now_ms() / 1000;
  const int64_t first = now - 150 * 1800;  // half the programmes past, half to come
  for (int k = 1; k <= channels; ++k) {
    std::vector<api::Programme> ps(300);
    for (int i = 0; i < 300; ++i) {
      ps[i].title = "Show " + std::to_string(i);
      ps[i].start = first + int64_t(i) * 1800;
      ps[i].stop = ps[i].start + 1800;
    }
    lists["ch" + std::to_string(k)] = std::move(ps);
  }
  std::vector<api::Item> items = s.a.catalog.catalogs[api::Kind::Live].items;
  for (auto& it : items) {
    it.epg_id = "ch" + std::to_string(it.id);
    it.archive_days = 7;
  }
  std::vector<api::Category> cats = s.a.catalog.catalogs[api::Kind::Live].categories;
  s.a.catalog.catalogs[api::Kind::Live].fill(std::move(cats), std::move(items));
  s.a.catalog.list_memo.clear();
  s.a.catalog.guide = std::make_shared<const app::GuideMap>(api::share_lists(std::move(lists)));
  s.a.shell.screen = catchup ? app::Screen::CatchUp : app::Screen::Live;
  for (int i = 0; i < 5; ++i) s.frame({});
  for (auto _ : state) s.frame({});
  state.counters["channels"] = channels;
}
BENCHMARK(BM_InfoPaneFrame)
    ->Args({100, 0})
    ->Args({5'000, 0})
    ->Args({100, 1})
    ->Args({5'000, 1})
    ->ArgNames({"channels", "catchup"})
    ->Unit(benchmark::kMillisecond);
