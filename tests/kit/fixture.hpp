#pragma once
// A headless ImGui context with the real fonts and the shell's key map, and a frame runner that
// applies the program's own input events the way the window does.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <vector>

#include "app/look/fonts.hpp"
#include "app/input.hpp"
#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/window.hpp"
#include "look/kit_fixture.hpp"

namespace tulvitv::testing {


// Applies one frame's events to ImGui's input state, as the window runner does.
inline void apply(const std::vector<app::Event>& events) {
  ImGuiIO& io = ImGui::GetIO();
  for (const app::Event& e : events) {
    if (auto* k = std::get_if<app::KeyEvent>(&e)) {
      io.KeysDown[int(k->key)] = k->pressed;
      io.KeyCtrl = k->mods.command || k->mods.ctrl;
    } else if (auto* m = std::get_if<app::PointerMoved>(&e)) {
      io.MousePos = ImVec2(m->pos.x, m->pos.y);
    } else if (auto* b = std::get_if<app::PointerButton>(&e)) {
      io.MousePos = ImVec2(b->pos.x, b->pos.y);
      io.MouseDown[int(b->button)] = b->pressed;
    } else if (auto* t = std::get_if<app::Text>(&e)) {
      io.AddInputCharactersUTF8(t->text.c_str());
    }
  }
}

inline app::KeyEvent press(app::Key k) { return app::KeyEvent{k, true, false, {}}; }
inline app::KeyEvent release(app::Key k) { return app::KeyEvent{k, false, false, {}}; }

// The drawing kit's headless context, with the shell's key map. Each test has a context of its
// own, and with it the widget kit's own memory (the ring and touch modes) starts anew.
class WidgetTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    app::map_keys(io);
  }
  // One frame: the events of this frame are applied, then `body` draws inside a full-screen
  // window; `after` runs after the window (where the shell draws the sheet). Keys pressed in a
  // frame are released before the next one unless `hold` keeps them.
  void frame(const std::function<void()>& body, std::vector<app::Event> events = {},
             const std::function<void()>& after = {}) {
    ImGuiIO& io = ImGui::GetIO();
    for (bool& down : io.KeysDown) down = false;
    io.KeyCtrl = false;
    apply(events);
    app::look::prepare_fonts();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
    if (after) after();
    ImGui::EndFrame();
    ImGui::Render();
  }
};

}  // namespace tulvitv::testing
