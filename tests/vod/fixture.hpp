#pragma once
// The application in a toolkit context without a window, on the demo catalogue: one frame of
// `App::update` per call through the window's input path.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/vod/vod.hpp"
#include "platform/env.hpp"
#include "support/app_test.hpp"
#include "support/frames.hpp"
#include "support/temp.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::testing {

class VodApp : public AppTest {
 protected:
  // The recorder and the download queue work in the test's folder, never in the user's.
  void extra_env(platform::Env& e) override { e.set("KESTO_REC_DIR", (dir / "rec").string()); }
  std::vector<std::string> opened;  // trailer addresses handed to the browser
  std::vector<app::PlayReq> played;  // what the watching screen was asked to play
  std::vector<std::string> forgotten;  // picture addresses the loader was told to forget

  void SetUp() override {
    start_app();
    app.fill_demo();
    app.store.tour_seen = true;
    app.shell.screen = app::Screen::Movies;
    // No window, so no player: the attempt is recorded and fails.
    app.watching.open_player = [this](const app::PlayReq& r, bool) -> std::expected<std::unique_ptr<app::watch::Player>, std::string> {
      played.push_back(r);
      return std::unexpected("no player in this test");
    };
    app.vod.open_url = [this](const std::string& u) { opened.push_back(u); };
    app.kit.textures = app::kit::PictureBridge([](std::string_view) { return piccache::Answer{piccache::Pending{}}; },
                                           [this](std::string_view a) { forgotten.emplace_back(a); });
  }
  void TearDown() override {
    ImGui::DestroyContext();
  }

  app::Gui frame(std::vector<app::Key> keys = {}, double dt = 1.0 / 60, app::Rect screen = {{0, 0}, {1360, 820}}) {
    driver.screen = screen;
    return driver.frame(app, driver.hold(keys), dt);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void tap(app::Key k) {
    frame({k});
    frame();
  }
};

}  // namespace tulvitv::testing
