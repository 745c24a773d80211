#pragma once
// A toolkit context without a window, with the program's fonts, key map and input path, for the
// App & Updates panel, the update window and the layout helpers.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"
#include "app/kit/widgets.hpp"
#include "platform/env.hpp"
#include "support/frames.hpp"
#include "support/temp.hpp"

namespace tulvitv::testing {

class Headless : public ::testing::Test {
 protected:
  FrameDriver driver;
  std::unique_ptr<EnvGuard> env;

  void SetUp() override {
    FrameDriver::create_context();
    auto defs = app::look::FontDefinitions::toolkit_default();
    app::look::register_fonts(defs);
    app::look::install_fonts(std::move(defs));
    app::look::prepare_fonts();
    tv(false);
  }
  void TearDown() override {
    ImGui::DestroyContext();
    env.reset();
  }
  // The TV layout on or off (the switch is read on every call).
  void tv(bool on) {
    env.reset();
    platform::Env e;
    if (on) e.set("KESTO_TV", "");
    env = std::make_unique<EnvGuard>(e);
  }
  // One frame with exactly `keys` held, drawing `body`.
  void frame(const std::function<void()>& body, std::vector<app::Key> keys = {}) {
    driver.frame(body, driver.hold(keys));
  }
  void tap(const std::function<void()>& body, app::Key k) {
    frame(body, {k});
    frame(body);
  }
  // The widget `label` of the window `window` was drawn in the last frame.
  static bool drawn(const char* window, const char* label) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    return w && app::kit::mem().drawn_now.contains(w->GetID(label));
  }
};

}  // namespace tulvitv::testing
