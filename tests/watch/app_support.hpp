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
#include "app/look/fonts.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "platform/env.hpp"
#include "support.hpp"
#include "support/app_test.hpp"
#include "support/frames.hpp"
#include "support/temp.hpp"
#include "app/kit/controls.hpp"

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
  std::unique_ptr<EnvGuard> phone_env;            // while the phone layout is on

  void SetUp() override {
    start_app();
    app.store.account = api::Account{"http://127.0.0.1:1", "u", "p"};
    app.shell.screen = app::Screen::Live;
    app.watching.open_player = [this](const app::PlayReq&, bool) -> std::expected<std::unique_ptr<Player>, std::string> {
      auto s = std::make_shared<Script>();
      s->st = playing_live();
      players.push_back(s);
      return std::make_unique<ScriptedPlayer>(s);
    };
  }
  void TearDown() override {
    phone_env.reset();
    app.flush_saves();
    ImGui::DestroyContext();
  }

  void load(std::vector<api::Item> items) {
    app.catalog.catalogs[api::Kind::Live].fill({{"1", "News"}, {"2", "Adult Night"}}, std::move(items));
    app.catalog.list_memo.clear();
  }
  api::Item item(int64_t id) { return *app.live_item(id); }

  // Opens watching on these requests and draws two frames.
  void watch(std::vector<app::PlayReq> q) {
    app.playback.play_queue = std::move(q);
    frame();
    frame();
    ASSERT_TRUE(app.watching.watch);
  }

  app::Gui frame(std::vector<app::Event> events = {}, double dt = 1.0 / 60) {
    return driver.frame(app, std::move(events), dt);
  }
  app::Gui keys(std::vector<app::Key> held, double dt = 1.0 / 60) { return frame(driver.hold(held), dt); }
  // A press and its release, a frame each.
  void press(app::Key k) {
    keys({k});
    keys({});
  }
  // A click or touch at `at`: the pointer moves there, goes down and up, and a frame follows.
  void tap(ImVec2 at) {
    frame({app::PointerMoved{{at.x, at.y}}});
    frame({app::PointerButton{{at.x, at.y}, app::Button::Primary, true}});
    frame({app::PointerButton{{at.x, at.y}, app::Button::Primary, false}});
    frame();
  }
  // The widget labelled `label` this frame (rows, cards and buttons label themselves).
  std::optional<ImGuiID> labelled(const std::string& label) const {
    for (const auto& [id, l] : app.kit.access_labels)
      if (l == label && app::focus::known(id)) return id;
    return std::nullopt;
  }
  // The label of the widget with keyboard focus: "" for none, "?" for one without a label.
  std::string focused_label() const {
    auto f = app::focus::focused();
    if (!f) return "";
    auto it = app.kit.access_labels.find(*f);
    return it == app.kit.access_labels.end() ? "?" : it->second;
  }
  // The phone layout from now on, in a 400 × 800 portrait window without a touch first.
  void as_phone() {
    platform::Env e = platform::env();
    e.set("KESTO_PHONE", "1");
    phone_env = std::make_unique<EnvGuard>(e);
    driver.screen = app::Rect{{0, 0}, {400, 800}};
  }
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
