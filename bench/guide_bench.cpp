// Cost of one Full Guide frame (controls, detail strip, time header, the visible rows and their
// cells) with 300 programmes a channel, 100 channels against 5,000 and 200,000, at the top of the
// list and with row 4,000 on top. Goal: flat in the number of channels and under 4 ms.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>

#include "app_fixture.hpp"

namespace app = tulvitv::app;
namespace api = tulvitv::api;
namespace store = tulvitv::store;

namespace {

struct GuideScreen : tulvitv::bench::BenchApp {
  GuideScreen(int channels, int top_row) {
    a.store.account = api::Account{"http://127.0.0.1:9", "user", "pass"};

    // 300 half-hour programmes around now. Every channel holds the same list (laid over an empty
    // guide as a shared-guide reply's lists are), so the bench measures the frame, not the memory
    // of 60 million guide entries.
    const int64_t now = store::now_ms() / 1000;
    const int64_t first = now - now % 1800 - 150 * 1800;
    std::vector<api::Programme> ps(300);
    for (int i = 0; i < 300; ++i) {
      ps[i].title = i % 7 == 0 ? "The Late Evening News With A Long Name" : "Show " + std::to_string(i);
      ps[i].start = first + int64_t(i) * 1800;
      ps[i].stop = ps[i].start + 1800;
    }
    const app::GuideMap source = api::share_lists({{"list", std::move(ps)}});
    std::vector<std::pair<std::string, api::ProgSpan>> lists;
    std::vector<api::Item> items = tulvitv::bench::channels(channels);
    for (api::Item& it : items) {
      it.archive_days = it.id % 3 == 0 ? 2 : 0;
      it.epg_id = "ch" + std::to_string(it.id);
      lists.emplace_back(it.epg_id, source.find("list"));
    }
    auto guide = std::make_shared<const app::GuideMap>(app::GuideMap{}.with(std::move(lists), source));
    a.catalog.catalogs[api::Kind::Live].fill(tulvitv::bench::groups(), std::move(items));
    a.catalog.list_memo.clear();
    a.catalog.guide = guide;
    // Every channel counts as asked: the rows send nothing.
    for (int k = 1; k <= channels; ++k) a.catalog.listings_asked.insert(k);
    a.shell.screen = app::Screen::Guide;
    a.catalog.live_group = "__all";
    a.catalog.live_channel = top_row + 1;  // entering puts the current channel's row on top
    for (int i = 0; i < 5; ++i) frame();
  }
};

void BM_GuideFrame(benchmark::State& state) {
  GuideScreen s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) s.frame();
  state.counters["vertices"] = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
}
BENCHMARK(BM_GuideFrame)
    ->Args({100, 0})
    ->Args({5'000, 0})
    ->Args({5'000, 4'000})
    ->Args({200'000, 150'000})
    ->ArgNames({"channels", "top_row"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
