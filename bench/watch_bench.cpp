// The watching screen's own work in one frame, rendering apart: supervision of every tile, the
// input step, every tile's channel menu, laying out and drawing the picture area into the toolkit's lists, the actions and
// the end of the frame, for one and for four 320 × 180 tiles, with the control bar and an open
// option list (picture size) drawn over them. Goal: p99 under 4 ms (reported as the counter
// "p99_ms").
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "app_fixture.hpp"
#include "app/watch/area.hpp"
#include "app/watch/watch.hpp"
#include "store/store.hpp"

namespace watch = tulvitv::app::watch;
namespace bench = tulvitv::bench;
using tulvitv::app::PlayReq;

namespace {

void BM_WatchFrame(benchmark::State& state) {
  bench::BenchGui gui_context;
  // A playing 320 × 180 live picture that reports the same state every frame.
  watch::PlayerState still;
  still.pos = 12.5;
  still.buffering = false;
  still.size = {320, 180};
  still.fps = 25;

  tulvitv::store::Store store = tulvitv::store::Store::default_();
  std::optional<int64_t> sleep_at, back_to;
  std::optional<std::pair<int64_t, int64_t>> current;
  std::optional<tulvitv::app::Playing> playing;
  watch::Host host{store, sleep_at, back_to, current, playing};
  host.now_ms = [] { return int64_t(1'700'000'000'000); };

  std::vector<watch::Tile> tiles;
  for (int64_t i = 0; i < state.range(0); ++i) {
    PlayReq r;
    r.url = "http://127.0.0.1:1/live/u/p/" + std::to_string(i) + ".ts";
    r.title = "Channel " + std::to_string(i + 1);
    tulvitv::store::Recent rec;
    rec.stream_id = i + 1;
    r.recent = rec;
    tiles.push_back(watch::Tile::open(std::make_unique<bench::StillPlayer>(still), r));
  }
  watch::Watch wt = watch::Watch::start(std::move(tiles), 0, false, false);
  wt.menu = watch::Menu::PictureSize;  // an open list keeps the bar up
  tulvitv::app::App app;  // no profile; the tiles' channels in the catalogue, so their menus fill
  {
    std::vector<tulvitv::api::Item> items;
    for (int64_t i = 1; i <= 4; ++i) {
      tulvitv::api::Item it;
      it.id = i;
      it.num = i;
      it.name = "Channel " + std::to_string(i);
      it.category_id = "1";
      it.archive_days = 2;
      items.push_back(std::move(it));
    }
    app.catalog.catalogs[tulvitv::api::Kind::Live].fill({{"1", "News"}}, std::move(items));
  }
  tulvitv::app::Gui gui;
  gui.screen = tulvitv::app::Rect{{0, 0}, {1360, 820}};

  std::vector<double> ms;
  double now = 1;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ImGui::NewFrame();
    std::vector<watch::Act> acts;
    watch::supervise(wt, host, now, acts);
    watch::Input in;
    watch::InputOut out = watch::screen_input(wt, host, in, {}, now, acts);
    watch::AreaIn a;
    for (size_t i = 0; i < wt.tiles.size(); ++i) {
      watch::TileMenu m;
      m.title = watch::screen_menu_title(wt, i);
      for (auto& [label, act] : app.screen_menu(gui, wt, i)) {
        m.labels.push_back(std::move(label));
        m.acts.push_back(std::move(act));
      }
      a.menus.push_back(std::move(m));
    }
    a.min = ImVec2(0, 0);
    a.max = ImVec2(1360, 820);
    a.now = now;
    a.controls_shown = wt.controls_shown;
    a.show_banner = out.show_banner;
    gui.time = now;
    a.controls = [&](ImVec2 pmin, ImVec2 pmax) { app.watch_controls(gui, wt, pmin, pmax, false, false, acts); };
    ImGui::SetNextWindowPos(a.min);
    ImGui::SetNextWindowSize(a.max);
    ImGui::Begin("##watch", nullptr, ImGuiWindowFlags_NoDecoration);
    watch::draw_area(wt, host, a, acts);
    ImGui::End();
    watch::apply(wt, host, now, acts);
    benchmark::DoNotOptimize(watch::end_frame(wt, host, false));
    ImGui::EndFrame();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    now += 1.0 / 60;
  }
  if (!ms.empty()) state.counters["p99_ms"] = bench::quantile(ms, 0.99);
}
BENCHMARK(BM_WatchFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
