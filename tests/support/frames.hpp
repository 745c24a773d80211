#pragma once
// The headless frame driver: a toolkit context with the program's fonts and key map and no
// window, whose frames take their input the way the window's do. Each frame's events go through
// the application's raw-input hook (when an application is driven), lose their zoom keys, are
// split so that no key or button changes twice in one frame (the rest waits for the next frame)
// and are applied to the toolkit by the window's own `apply_to_imgui`; then the frame is drawn.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/input.hpp"
#include "app/window.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::testing {

inline app::KeyEvent key_event(app::Key k, bool pressed = true, app::Mods m = {}) {
  return app::KeyEvent{k, pressed, false, m};
}

class FrameDriver {
 public:
  app::Rect screen{{0, 0}, {1360, 820}};
  double clock = 0;  // seconds of the GUI clock, advanced by each frame's `dt`

  // Creates the toolkit context: no memory file, keyboard navigation, the window's key map. A
  // context an earlier test left current goes first, so that nothing it held (focus, input
  // modes, open popups) reaches this test: the toolkit makes a new context current only when
  // none is.
  static void create_context() {
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
    ImGui::SetCurrentContext(ImGui::CreateContext());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    app::map_keys(io);
  }

  // One frame of `app` with `events` as the window would deliver them; `before` draws inside
  // the frame ahead of the application (a floating window, a modal, a text field).
  app::Gui frame(app::App& a, std::vector<app::Event> events = {}, double dt = 1.0 / 60,
                 const std::function<void()>& before = {}) {
    clock += dt;
    app::Gui g;
    g.time = clock;
    g.screen = screen;
    app::RawInput raw;
    raw.events = std::move(events);
    raw.screen_rect = screen;
    raw.time = clock;
    a.raw_input_hook(g, raw);
    g.focused = raw.focused;
    g.zoom_keys = app::take_zoom_keys(raw.events);
    g.events = raw.events;
    feed(raw.events, dt);
    if (before) before();
    a.update(g);
    ImGui::Render();
    return g;
  }

  // A primary click at `at` as a mouse gives it: the press in one frame, the release in the next.
  void click(app::App& a, app::Vec2 at) {
    frame(a, {app::PointerMoved{at}, app::PointerButton{at, app::Button::Primary, true}});
    frame(a, {app::PointerButton{at, app::Button::Primary, false}});
  }

  // One frame of a plain drawing body (no application): the same input path without the hook.
  void frame(const std::function<void()>& body, std::vector<app::Event> events = {}, double dt = 1.0 / 60) {
    clock += dt;
    app::take_zoom_keys(events);
    feed(events, dt);
    body();
    ImGui::Render();
  }

  // Events that build a frame where exactly `keys` are held: presses for the keys not held in the
  // last such frame and releases for the ones no longer in the list.
  std::vector<app::Event> hold(const std::vector<app::Key>& keys) {
    std::vector<app::Event> out;
    for (app::Key k : held_)
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) out.push_back(key_event(k, false));
    for (app::Key k : keys)
      if (std::find(held_.begin(), held_.end(), k) == held_.end()) out.push_back(key_event(k, true));
    held_ = keys;
    return out;
  }

 private:
  std::vector<app::Event> carry_;
  std::vector<app::Key> held_;

  void feed(const std::vector<app::Event>& events, double dt) {
    std::vector<app::Event> all = std::move(carry_);
    for (const app::Event& e : events)
      if (!std::holds_alternative<app::Screenshot>(e)) all.push_back(e);
    auto [now, later] = app::split_frame(std::move(all));
    carry_ = std::move(later);
    app::Mods mods;
    for (const app::Event& e : now)
      if (auto* k = std::get_if<app::KeyEvent>(&e); k && k->pressed) {
        mods.ctrl |= k->mods.ctrl || k->mods.command;
        mods.shift |= k->mods.shift;
        mods.alt |= k->mods.alt;
      }
    app::apply_to_imgui(now, mods);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(screen.width(), screen.height());
    io.DeltaTime = static_cast<float>(dt);
    app::look::prepare_fonts();
    ImGui::NewFrame();
  }
};

}  // namespace tulvitv::testing
