#pragma once
// The application in a toolkit context without a window, for the Home page: a Live catalogue,
// film and series catalogues, a made-up schedule and one frame of `App::update` per call.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/kit/widgets.hpp"
#include "platform/env.hpp"
#include "support/app_test.hpp"
#include "support/frames.hpp"
#include "support/temp.hpp"
#include "support/tz.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::testing {

// Seconds since 1970 of a UTC wall time in December 2026 (the tests run with TZ=UTC).
inline int64_t at(int day, int hour, int minute = 0) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return static_cast<int64_t>(timegm(&tm));
}

inline api::Item chan(int64_t id, std::string name, std::string cat = "1", bool adult = false) {
  api::Item it;
  it.id = id;
  it.name = std::move(name);
  it.category_id = std::move(cat);
  it.adult = adult;
  return it;
}

inline events::Broadcast cast(int64_t id, std::string name = {}, bool flag = false) {
  events::Broadcast b;
  b.channel_id = id;
  b.channel_name = std::move(name);
  b.flag = flag;
  return b;
}

inline events::Event game(std::string title, int64_t start, int64_t end, std::string league = "NFL",
                          std::string state = "pre") {
  events::Event e;
  e.title = std::move(title);
  e.start = start;
  e.end = end;
  e.league = std::move(league);
  e.state = std::move(state);
  e.made_up = true;  // listed whatever the channels
  return e;
}

inline store::Resume resume(std::string kind, int64_t id, int64_t pos_ms, int64_t dur_ms) {
  store::Resume r;
  r.kind = std::move(kind);
  r.id = id;
  r.name = "Title " + std::to_string(id);
  r.position_ms = pos_ms;
  r.duration_ms = dur_ms;
  r.episode_id = id * 10;
  r.season = 2;
  r.episode_num = 5;
  r.episode_title = "Pilot";
  r.ext = "mkv";
  return r;
}

class HomeApp : public AppTest {
 protected:

  // The league logos' hosts point at a closed loopback port; a test adds its own settings.
  void extra_env(platform::Env& e) override {
    e.set("KESTO_LOGO_BASE", "http://127.0.0.1:9");
    e.set("KESTO_FILES_BASE", "http://127.0.0.1:9");
    more_env(e);
  }
  virtual void more_env(platform::Env&) {}

  void SetUp() override {
    start_app();
    app.shell.screen = app::Screen::Home;
  }
  void TearDown() override {
    ImGui::DestroyContext();
    app::look::TEXT_SIZE = 1.0f;
  }

  void sign_in() { app.store.account = api::Account{"http://127.0.0.1:1", "u", "p"}; }
  // Live channels 1 … n ("Channel k", category "1"), catch-up on every third.
  void live(int n, std::vector<api::Item> more = {}) {
    std::vector<api::Item> items;
    for (int k = 1; k <= n; ++k) {
      auto it = chan(k, "Channel " + std::to_string(k));
      it.archive_days = k % 3 == 0 ? 2 : 0;
      items.push_back(std::move(it));
    }
    for (auto& m : more) items.push_back(std::move(m));
    app.catalog.catalogs[api::Kind::Live].fill({{"1", "News"}, {"2", "Adult Night"}, {"3", "Kids Zone"}}, std::move(items));
    app.catalog.list_memo.clear();
  }
  void schedule(std::vector<events::Event> games) { app.sports.schedule = events::Schedule{"test", std::move(games)}; }

  app::Gui frame(std::vector<app::Key> keys = {}, double dt = 1.0 / 60, app::Rect screen = {{0, 0}, {1360, 820}}) {
    driver.screen = screen;
    return driver.frame(app, driver.hold(keys), dt);
  }
  app::Gui tap(app::Key k, app::Rect screen = {{0, 0}, {1360, 820}}) {
    app::Gui g = frame({k}, 1.0 / 60, screen);
    frame({}, 1.0 / 60, screen);
    return g;
  }
  size_t listing_asks() const {
    size_t n = 0;
    for (const auto& a : app.catalog.outbox) n += std::holds_alternative<app::ListingAsk>(a);
    return n;
  }
};

}  // namespace tulvitv::testing
