// Cost of one My TV frame, headless: 500 favourite channels (50 with a programme on now), 200
// resume points, 10 recents, a few films and series, over a Live catalogue of 20,000 channels.
// Goal: under 3 ms.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>

#include "app/app.hpp"
#include "app/home/fonts.hpp"
#include "platform/env.hpp"
#include "store/store.hpp"
#include "support/temp.hpp"

namespace app = tulvitv::app;
namespace api = tulvitv::api;
namespace store = tulvitv::store;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::TempDir;

namespace {

struct Page {
  TempDir dir;
  std::unique_ptr<EnvGuard> env;
  ImGuiContext* ctx = nullptr;
  app::App a;
  double clock = 0;

  explicit Page(bool tv) {
    tulvitv::platform::Env e;
    e.set("KESTO_DATA", (dir / "data.json").string());
    env = std::make_unique<EnvGuard>(e);
    ctx = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    a = app::App::create({});
    a.attach_gui();
    app::home::prepare_fonts();
    a.requests.reset();
    a.replies.reset();
    a.tv_layout = tv;
    a.store.tour_seen = true;
    a.store.first_use = 1;
    a.store.account = api::Account{"http://127.0.0.1:1", "user", "pass"};
    constexpr int channels = 20'000;
    std::vector<api::Item> items;
    for (int k = 1; k <= channels; ++k) {
      api::Item it;
      it.id = k;
      it.num = k;
      it.name = "Channel number " + std::to_string(k);
      it.category_id = std::to_string(1 + k % 20);
      items.push_back(std::move(it));
    }
    std::vector<api::Category> cats;
    for (int c = 1; c <= 20; ++c) cats.push_back({std::to_string(c), "Group " + std::to_string(c)});
    a.catalogs[api::Kind::Live].fill(std::move(cats), std::move(items));
    const int64_t now = store::now_ms() / 1000;
    for (int k = 1; k <= 500; ++k) {
      store::Fav f;
      f.kind = "Live";
      f.id = 1 + (k * 37) % channels;
      f.name = "Channel number " + std::to_string(f.id);
      f.num = f.id;
      a.store.favorites.push_back(f);
      if (k <= 50) a.listings[f.id] = {api::Programme{"Programme " + std::to_string(k), "", now - 600, now + 1200}};
      a.listings_asked.insert(f.id);
    }
    for (int k = 0; k < 20; ++k) {
      store::Fav f;
      f.kind = k % 2 ? "Movie" : "Series";
      f.id = 100 + k;
      f.name = "Title " + std::to_string(k);
      a.store.favorites.push_back(f);
    }
    for (int k = 0; k < 200; ++k) {
      store::Resume r;
      r.key = "movie_" + std::to_string(k);
      r.kind = k % 2 ? "Movie" : "Series";
      r.id = k;
      r.name = "Title " + std::to_string(k);
      r.position_ms = 60'000;
      r.duration_ms = 3'600'000;
      a.store.resumes.push_back(r);
    }
    for (int k = 1; k <= 10; ++k) {
      store::Recent r;
      r.stream_id = k;
      r.name = "Channel number " + std::to_string(k);
      a.store.recent.push_back(r);
      a.listings_asked.insert(k);
    }
    a.screen = app::Screen::MyTv;
    for (int i = 0; i < 5; ++i) frame();
  }
  ~Page() { ImGui::DestroyContext(ctx); }

  void frame() {
    clock += 1.0 / 60;
    app::Gui g;
    g.time = clock;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1360, 820);
    io.DeltaTime = 1.0f / 60;
    app::home::prepare_fonts();
    ImGui::NewFrame();
    a.update(g);
    ImGui::Render();
    a.outbox.clear();
  }
};

void BM_MyTvFrame(benchmark::State& state) {
  Page p(state.range(0) != 0);
  for (auto _ : state) p.frame();
  state.counters["vertices"] = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
}
// Argument: 0 desktop, 1 TV layout.
BENCHMARK(BM_MyTvFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
