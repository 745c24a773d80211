// Cost of one Home page frame, headless: 1,000 favourite channels, 200 resume points and 500
// listed games over a Live catalogue of 200,000 channels (and, for comparison, 100). Goal: under
// 2 ms, flat in the catalogue's size. Also the Kids Home over the same catalogue with no Kids
// channels at all (the walk that finds none is kept, not repeated every frame).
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
namespace events = tulvitv::events;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::TempDir;

namespace {

// Sets up an app in a temporary folder with its own ImGui context, fills its store, catalogue and
// schedule directly, and draws Home frames without a window. The constructor does all the filling
// and a few warm-up frames, so the benchmarks time only repeated calls of frame(). The environment
// has to be set before the app is created, and the context has to exist before the app attaches to
// it.
struct Home {
  TempDir dir;
  // Made in the constructor, once the folder's path is known. Being declared after dir, it is
  // destroyed before the folder is.
  std::unique_ptr<EnvGuard> env;
  ImGuiContext* ctx = nullptr;
  app::App a;
  double clock = 0;

  Home(int channels, bool kids) {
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
    a.store.first_use = 1;
    a.store.account = api::Account{"http://127.0.0.1:1", "user", "pass"};
    std::vector<api::Item> items;
    items.reserve(channels);
    for (int k = 1; k <= channels; ++k) {
      api::Item it;
      it.id = k;
      it.name = "Channel number " + std::to_string(k);
      // Groups run from 1 to 20, matching the categories below: channel 19 falls in group 20 and
      // channel 20 in group 1.
      it.category_id = std::to_string(1 + k % 20);
      items.push_back(std::move(it));
    }
    std::vector<api::Category> cats;
    for (int c = 1; c <= 20; ++c) cats.push_back({std::to_string(c), "Group " + std::to_string(c)});
    a.catalogs[api::Kind::Live].fill(std::move(cats), std::move(items));
    const int64_t now = store::now_ms() / 1000;
    for (int k = 1; k <= 1000; ++k) {
      store::Fav f;
      f.kind = "Live";
      // Steps of 37 spread the favourites out. With 200,000 channels the ids are 38, 75 and so on
      // up to 37,001, all different; with 100 channels they wrap, and each channel is a favourite
      // ten times.
      f.id = 1 + (k * 37) % channels;
      a.store.favorites.push_back(f);
      if (k <= 50) a.listings[f.id] = {api::Programme{"Programme " + std::to_string(k), "", now - 600, now + 1200}};
      a.listings_asked.insert(f.id);
    }
    for (int k = 0; k < 200; ++k) {
      store::Resume r;
      r.kind = k % 2 ? "Movie" : "Series";
      r.id = k;
      r.name = "Title " + std::to_string(k);
      r.position_ms = 60'000;
      r.duration_ms = 3'600'000;
      a.store.resumes.push_back(r);
    }
    events::Schedule s;
    for (int k = 0; k < 500; ++k) {
      events::Event ev;
      ev.title = "Team " + std::to_string(k) + " at Team " + std::to_string(k + 1);
      ev.league = k % 3 ? "NBA" : "Premier League";
      // Games 0 to 39 are in play, having started between 60 and 21 minutes ago.
      ev.state = k < 40 ? "in" : "pre";
      ev.start = now - 3600 + 60 * k;
      ev.made_up = true;
      events::Broadcast b;
      // With 100 channels each one carries five games; with 200,000 the games use channels 1 to
      // 500.
      b.channel_id = 1 + k % channels;
      ev.broadcasts.push_back(b);
      s.events.push_back(std::move(ev));
    }
    a.schedule = std::move(s);
    if (kids) a.set_kids(true);
    a.screen = app::Screen::Home;
    // Work done only in the first frames is over before timing starts.
    for (int i = 0; i < 5; ++i) frame();
  }
  ~Home() { ImGui::DestroyContext(ctx); }

  // Time moves by a fixed 1/60 second whatever the real frame took, so runs are alike. Fonts are
  // prepared before NewFrame, and the outbox is emptied so that it can't grow from pass to pass.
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

void BM_HomeFrame(benchmark::State& state) {
  Home h(static_cast<int>(state.range(0)), false);
  for (auto _ : state) h.frame();
  state.counters["channels"] = static_cast<double>(state.range(0));
  // Vertices of the last frame drawn, read while h still keeps the ImGui context alive.
  state.counters["vertices"] = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
}
BENCHMARK(BM_HomeFrame)->Arg(100)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_KidsHomeFrame(benchmark::State& state) {
  Home h(200'000, true);
  for (auto _ : state) h.frame();
  state.counters["vertices"] = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
}
BENCHMARK(BM_KidsHomeFrame)->Unit(benchmark::kMillisecond);

}  // namespace
