// The mini guide over a 200,000-channel group, its cursor moved end to end (a thousand rows a
// frame, so every part of the list is shown): the UI time of one frame of the guide, reported as
// the counters "p50_ms" and "p99_ms" (goal: under 4 ms), and the most listing requests that were
// in flight at once ("max_in_flight", never above 24) while replies come back three a frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "app_fixture.hpp"

namespace watch = tulvitv::app::watch;
namespace bench = tulvitv::bench;

namespace {

void BM_MiniGuideLongGroup(benchmark::State& state) {
  bench::BenchGui gui_context;
  ImGuiIO& io = ImGui::GetIO();

  const int n = static_cast<int>(state.range(0));
  tulvitv::app::App app;
  app.store.account = tulvitv::api::Account{"http://127.0.0.1:1", "u", "p"};
  app.catalog.catalogs[tulvitv::api::Kind::Live].fill({{"1", "Everything"}}, bench::channels(n, 1));

  tulvitv::app::PlayReq r;
  r.url = "http://127.0.0.1:1/live/u/p/1.ts";
  r.title = "Channel 1";
  tulvitv::store::Recent rec;
  rec.stream_id = 1;
  r.recent = rec;
  std::vector<watch::Tile> tiles;
  watch::PlayerState still;
  still.buffering = false;
  tiles.push_back(watch::Tile::open(std::make_unique<bench::StillPlayer>(still), r));
  watch::Watch wt = watch::Watch::start(std::move(tiles), 0, false, false);
  wt.menu = watch::Menu::MiniGuide;
  wt.focus_menu = true;
  tulvitv::app::Gui gui;
  gui.screen = tulvitv::app::Rect{{0, 0}, {1360, 820}};

  auto frame = [&] {
    ImGui::NewFrame();
    std::vector<watch::Act> acts;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##watch", nullptr, ImGuiWindowFlags_NoDecoration);
    app.watch_controls(gui, wt, ImVec2(0, 0), io.DisplaySize, false, false, acts);
    ImGui::End();
    ImGui::EndFrame();
    benchmark::DoNotOptimize(acts.size());
  };
  // The group's list and its adult-free rows are built once, when the guide first opens (and
  // again only when the group or the lock changes); the frames after are what is measured.
  const auto b0 = std::chrono::steady_clock::now();
  frame();
  state.counters["first_open_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - b0).count();

  std::vector<double> ms;
  int pos = 0;
  size_t most = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    frame();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    most = std::max(most, app.catalog.listings_pending);
    // Replies come back; the cursor jumps on down the list.
    app.catalog.listings_pending -= std::min<size_t>(app.catalog.listings_pending, 3);
    app.catalog.outbox.clear();
    pos = (pos + 997) % n;
    wt.guide_channel = static_cast<int64_t>(pos + 1);
  }
  if (!ms.empty()) {
    state.counters["p50_ms"] = bench::quantile(ms, 0.5);
    state.counters["p99_ms"] = bench::quantile(ms, 0.99);
    state.counters["max_in_flight"] = static_cast<double>(most);
  }
}
BENCHMARK(BM_MiniGuideLongGroup)->Arg(200'000)->Unit(benchmark::kMicrosecond);

}  // namespace
