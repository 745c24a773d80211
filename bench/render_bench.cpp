// The damage of a frame on a Home-sized drawing: recording the draw lists of a real Home frame
// (1360 × 820, 100 channels, 200 favourites with programmes, 100 resume points) into pieces, and
// comparing two records — unchanged, and with a band's page turned (a run of pieces in the middle
// changed). Every frame the window draws pays one record and one comparison; goal: well under a
// millisecond together, small beside the frame's own update.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/render/record.hpp"
#include "app_fixture.hpp"
#include "store/store.hpp"

namespace app = tulvitv::app;
namespace api = tulvitv::api;
namespace store = tulvitv::store;
namespace render = tulvitv::app::render;

namespace {

struct HomeDrawing : tulvitv::bench::BenchApp {
  HomeDrawing() {
    a.store.first_use = 1;
    a.store.account = api::Account{"http://127.0.0.1:1", "user", "pass"};
    a.catalog.catalogs[api::Kind::Live].fill(tulvitv::bench::groups(), tulvitv::bench::channels(100));
    const int64_t now = store::now_ms() / 1000;
    for (int k = 1; k <= 200; ++k) {
      store::Fav f;
      f.kind = "Live";
      f.id = 1 + k % 100;
      a.store.favorites.push_back(f);
      a.catalog.listings[f.id] = {api::Programme{"Programme " + std::to_string(k), "", now - 600, now + 1200}};
      a.catalog.listings_asked.insert(f.id);
    }
    tulvitv::bench::add_resume_points(a, 100);
    a.shell.screen = app::Screen::Home;
    for (int i = 0; i < 5; ++i) {
      frame();
      a.catalog.outbox.clear();
    }
  }
  render::Frame take() {
    render::Frame f;
    render::record(*ImGui::GetDrawData(), {0, 0, 0, 1}, 1360, 820, f);
    return f;
  }
};

void BM_DamageRecordHome(benchmark::State& state) {
  HomeDrawing h;
  render::Frame f;
  for (auto _ : state) {
    render::record(*ImGui::GetDrawData(), {0, 0, 0, 1}, 1360, 820, f);
    benchmark::DoNotOptimize(f.pieces.data());
  }
  state.counters["pieces"] = static_cast<double>(f.pieces.size());
}
BENCHMARK(BM_DamageRecordHome)->Unit(benchmark::kMicrosecond);

void BM_DamageCompareHome(benchmark::State& state) {
  HomeDrawing h;
  const render::Frame before = h.take();
  render::Frame now = before;
  // Arg 1: a band's page turned, a tenth of the pieces from 80 % of the way on drawn anew.
  if (state.range(0) == 1)
    for (size_t i = now.pieces.size() * 8 / 10; i < now.pieces.size() * 9 / 10; ++i) now.pieces[i].key ^= 1;
  const uint64_t changed[] = {12345};  // a picture that is not on the page
  render::Damage d;
  for (auto _ : state) {
    d = render::damage(before, now, changed);
    benchmark::DoNotOptimize(d);
  }
  state.counters["pieces"] = static_cast<double>(now.pieces.size());
  state.counters["damaged"] = static_cast<double>(render::area(d)) / (1360.0 * 820.0);
}
BENCHMARK(BM_DamageCompareHome)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
