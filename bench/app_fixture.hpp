#pragma once
// Shared set-up of the benchmarks that drive the whole application headless: a throw-away profile,
// a toolkit context with the program's fonts, and one frame at a time at 1360 × 820; and, for the
// benchmarks that draw one part of a screen by hand, the bare context and a still player.
#include <imgui.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "platform/env.hpp"
#include "support/temp.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::bench {

// `n` channels "Channel number k" (k = 1 … n, numbered k) spread over the first `spread` of the 20
// groups of `groups()`.
inline std::vector<api::Item> channels(int n, int spread = 20) {
  std::vector<api::Item> items;
  items.reserve(n);
  for (int k = 1; k <= n; ++k) {
    api::Item it;
    it.id = k;
    it.num = k;
    it.name = "Channel number " + std::to_string(k);
    it.category_id = std::to_string(1 + k % spread);
    items.push_back(std::move(it));
  }
  return items;
}

// Groups "1" … "20", named "Group k".
inline std::vector<api::Category> groups() {
  std::vector<api::Category> cats;
  for (int c = 1; c <= 20; ++c) cats.push_back({std::to_string(c), "Group " + std::to_string(c)});
  return cats;
}

// `n` resume points of films and series alike, each an hour long and a minute in.
inline void add_resume_points(app::App& a, int n) {
  for (int k = 0; k < n; ++k) {
    store::Resume r;
    r.kind = k % 2 ? "Movie" : "Series";
    r.id = k;
    r.name = "Title " + std::to_string(k);
    r.position_ms = 60'000;
    r.duration_ms = 3'600'000;
    a.store.resumes.push_back(r);
  }
}

struct BenchApp {
  testing::TempDir dir;
  std::unique_ptr<testing::EnvGuard> env;
  ImGuiContext* ctx = nullptr;
  app::App a;
  double clock = 0;
  bool render = true;  // false: a frame ends without building the draw lists

  // A signed-out application on its own profile, its request and reply lines cut, the tour seen.
  BenchApp() {
    platform::Env e;
    e.set("KESTO_DATA", (dir / "data.json").string());
    env = std::make_unique<testing::EnvGuard>(e);
    ctx = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    a = app::App::create({});
    a.attach_gui();
    app::look::prepare_fonts();
    a.requests.reset();
    a.replies.reset();
    a.store.tour_seen = true;
  }
  ~BenchApp() { ImGui::DestroyContext(ctx); }
  BenchApp(const BenchApp&) = delete;
  BenchApp& operator=(const BenchApp&) = delete;

  // One frame with exactly `keys` held.
  void frame(std::initializer_list<app::Key> keys = {}) {
    clock += 1.0 / 60;
    app::Gui g;
    g.time = clock;
    ImGuiIO& io = ImGui::GetIO();
    for (bool& d : io.KeysDown) d = false;
    for (app::Key k : keys) io.KeysDown[int(k)] = true;
    io.DisplaySize = ImVec2(1360, 820);
    io.DeltaTime = 1.0f / 60;
    app::look::prepare_fonts();
    ImGui::NewFrame();
    a.update(g);
    if (render) ImGui::Render();
    else ImGui::EndFrame();
  }
};

// A toolkit context with the program's fonts built and no application: 1360 × 820 at 60 frames a
// second.
struct BenchGui {
  ImGuiContext* ctx = nullptr;

  BenchGui() {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1360, 820);
    io.DeltaTime = 1.0f / 60;
    auto defs = app::look::FontDefinitions::toolkit_default();
    app::look::register_fonts(defs);
    app::look::install_fonts(std::move(defs));
    app::look::prepare_fonts();
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  }
  ~BenchGui() { ImGui::DestroyContext(ctx); }
  BenchGui(const BenchGui&) = delete;
  BenchGui& operator=(const BenchGui&) = delete;
};

// A player that reports the same state every frame.
class StillPlayer final : public app::watch::Player {
 public:
  explicit StillPlayer(app::watch::PlayerState st) : st_(std::move(st)) {}
  mpv::Polled poll() override { return {}; }
  const app::watch::PlayerState& state() const override { return st_; }
  void cmd(const std::vector<std::string>&) override {}
  void set(const std::string&, const std::string&) override {}
  void set_pos(double p) override { st_.pos = p; }

 private:
  app::watch::PlayerState st_;
};

// The `q` quantile (0 … 1) of frame times `ms`; 0 for none.
inline double quantile(std::vector<double> ms, double q) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, size_t(double(ms.size()) * q))];
}

}  // namespace tulvitv::bench
