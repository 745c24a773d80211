#pragma once
// The application in a toolkit context without a window, watching through scripted players: a
// live catalogue of its own, an injected GUI clock, and frames fed through the window's input path.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/home/fonts.hpp"
#include "app/kit/widgets.hpp"
#include "platform/env.hpp"
#include "support.hpp"
#include "support/app_test.hpp"
#include "support/frames.hpp"
#include "support/temp.hpp"

namespace tulvitv::testing {

// Channel k (1-based): stream id 1000 + k, number k, in "1" News; `adult` ones in "2" Adult Night.
inline std::vector<api::Item> numbered(int n, std::vector<int> adult = {}) {
  std::vector<api::Item> out;
  for (int k = 1; k <= n; ++k) {
    api::Item it;
    it.id = 1000 + k;
    it.num = k;
    it.name = "Channel " + std::to_string(k);
    it.category_id = std::find(adult.begin(), adult.end(), k) != adult.end() ? "2" : "1";
    out.push_back(std::move(it));
  }
  return out;
}

class WatchApp : public AppTest {
 protected:
  std::vector<std::shared_ptr<Script>> players;  // every player opened, in order

  void SetUp() override {
    start_app();
    app.store.account = api::Account{"http://127.0.0.1:1", "u", "p"};
    app.screen = app::Screen::Live;
    app.open_player = [this](const app::PlayReq&, bool) -> std::expected<std::unique_ptr<Player>, std::string> {
      auto s = std::make_shared<Script>();
      s->st = playing_live();
      players.push_back(s);
      return std::make_unique<ScriptedPlayer>(s);
    };
  }
  void TearDown() override {
    app.flush_saves();
    ImGui::DestroyContext();
    app::kit::set_rings_hidden(false);
  }

  void load(std::vector<api::Item> items) {
    app.catalogs[api::Kind::Live].fill({{"1", "News"}, {"2", "Adult Night"}}, std::move(items));
    app.list_memo.clear();
  }
  api::Item item(int64_t id) { return *app.live_item(id); }

  // Opens watching on these requests and draws two frames.
  void watch(std::vector<app::PlayReq> q) {
    app.play_queue = std::move(q);
    frame();
    frame();
    ASSERT_TRUE(app.watch);
  }

  app::Gui frame(std::vector<app::Event> events = {}, double dt = 1.0 / 60) {
    return driver.frame(app, std::move(events), dt);
  }
  app::Gui keys(std::vector<app::Key> held, double dt = 1.0 / 60) { return frame(driver.hold(held), dt); }
  // Every command of every player, in order, that starts with `verb`.
  std::vector<std::vector<std::string>> cmds(const std::string& verb) const {
    std::vector<std::vector<std::string>> out;
    for (auto& p : players)
      for (auto& c : p->cmds)
        if (!c.empty() && c[0] == verb) out.push_back(c);
    return out;
  }
};

}  // namespace tulvitv::testing
