// The Search screen's own work per frame, headless, rendering apart: a query that fills every
// shelf (40 channels, 20 programmes on now, 40 films, 40 series; the finders memoised after the
// first frame) and the empty box. Goal: under 2 ms, so that typing never drops a frame.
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

  explicit Page(const char* query) {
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
    a.store.tour_seen = true;
    a.store.account = api::Account{"http://127.0.0.1:1", "user", "pass"};
    a.schedule = tulvitv::events::Schedule{"bench", {}};
    a.events_asked_at = std::chrono::steady_clock::now();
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
          a.listings[k] = {api::Programme{k % 10 == 0 ? "Match Night" : "Show", "", now - 600, now + 3600}};
          a.listings_asked.insert(k);
        }
      }
      a.catalogs[kind].fill({{"1", "All"}}, std::move(items));
    }
    a.search_query = query;
    a.screen = app::Screen::Search;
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
    ImGui::EndFrame();
    a.outbox.clear();
  }
};

void BM_SearchScreenFrame(benchmark::State& state) {
  Page p(state.range(0) ? "match" : "");
  for (auto _ : state) p.frame();
}
// Argument: 1 a query filling every shelf, 0 the empty box.
BENCHMARK(BM_SearchScreenFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
