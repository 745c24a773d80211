#pragma once
// The application in a toolkit context without a window, with a live catalogue of its own: one
// frame of `App::update` per call, an injected clock and the frame's keys.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "platform/env.hpp"
#include "support/app_test.hpp"
#include "support/frames.hpp"
#include "support/temp.hpp"

namespace tulvitv::testing {

// The stream id of channel k.
inline int64_t id_of(int k) { return 1000 + k; }

// Channel k (1-based) has stream id 1000 + k and number k; every tenth is in "2" Adult Night (adult
// by name), the other odd ones in "1" News and the other even ones in "3" Sports; every third
// channel keeps 3 days of catch-up.
inline std::vector<api::Item> channels(int n) {
  std::vector<api::Item> out;
  out.reserve(n);
  for (int k = 1; k <= n; ++k) {
    api::Item it;
    it.id = id_of(k);
    it.num = k;
    it.name = "Channel " + std::to_string(k);
    it.category_id = k % 10 == 0 ? "2" : k % 2 ? "1" : "3";
    it.archive_days = k % 3 == 0 ? 3 : 0;
    out.push_back(std::move(it));
  }
  return out;
}

class LiveApp : public AppTest {
 protected:
  std::vector<std::string> opened;   // addresses the watching screen was asked to play
  std::vector<std::string> outside;  // addresses handed to an outside player

  void SetUp() override {
    start_app();
    app.shell.screen = app::Screen::Live;
    // No window, so no player: the attempt is recorded and fails.
    app.watching.open_player = [this](const app::PlayReq& r, bool) -> std::expected<std::unique_ptr<app::watch::Player>, std::string> {
      opened.push_back(r.url);
      return std::unexpected("no player in this test");
    };
    // The built-in player's library counts as loaded (the scripted player above stands in for it).
    app.watching.mpv_available = [] { return std::expected<void, std::string>{}; };
    // No program of this computer is ever started: an outside player is recorded and refused.
    app.playback.launch_outside = [this](const std::string&, const std::string& url, const std::string&, int64_t, bool,
                                player::Buffer) -> std::expected<app::Started, std::string> {
      outside.push_back(url);
      return std::unexpected("no outside player in this test");
    };
    // An account limited to one connection gets no channel previews: `opened` counts only what
    // the watching screen opens.
    api::UserInfo one;
    one.max_connections = 1;
    app.signin.user_info = one;
  }
  void TearDown() override {
    ImGui::DestroyContext();
    app::look::TEXT_SIZE = 1.0f;
  }

  void load(int n, bool signed_in = false) {
    if (signed_in) app.store.account = api::Account{"http://127.0.0.1:1", "u", "p"};
    app.catalog.catalogs[api::Kind::Live].fill({{"1", "News"}, {"2", "Adult Night"}, {"3", "Sports"}}, channels(n));
    app.catalog.list_memo.clear();
  }

  // One frame with exactly these keys held down, `dt` seconds after the last, through the
  // window's input path.
  app::Gui frame(std::vector<app::Key> keys = {}, double dt = 1.0 / 60, app::Rect screen = {{0, 0}, {1360, 820}}) {
    driver.screen = screen;
    return driver.frame(app, driver.hold(keys), dt);
  }
  // A key pressed for one frame and released in the next.
  app::Gui tap(app::Key k, double dt = 1.0 / 60) {
    app::Gui g = frame({k}, dt);
    frame({}, 1.0 / 60);
    return g;
  }

  size_t listing_asks() const {
    size_t n = 0;
    for (const auto& a : app.catalog.outbox) n += std::holds_alternative<app::ListingAsk>(a);
    return n;
  }
};

}  // namespace tulvitv::testing
