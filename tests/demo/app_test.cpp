// Demo mode on the application object: the demo start, the demo lists under the switches and
// the channel-name setting, and the demo branches of details, guide, schedule and streams.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/kit/bytes.hpp"
#include "demo/demo.hpp"
#include "support/frames.hpp"
#include "support/temp.hpp"
#include "watch/support.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv {
namespace {

using api::Kind;

struct DemoApp : ::testing::Test {
  testing::TempDir dir;
  platform::Env base() const {
    return platform::Env()
        .set("KESTO_DATA", (dir / "data.json").string())
        .set("HOME", dir.path().string())
        .set("XDG_RUNTIME_DIR", dir.path().string());
  }
  static const api::Item* item(const app::App& a, int64_t id) {
    const app::Catalog* c = a.catalog.catalog(Kind::Live);
    return c ? c->item(id) : nullptr;
  }
};

TEST_F(DemoApp, FillDemoOpensHomeOnTheDemoLists) {
  testing::EnvGuard g(base());
  app::App a;
  a.fill_demo();
  EXPECT_TRUE(a.shell.demo);
  EXPECT_EQ(a.shell.screen, app::Screen::Home);
  EXPECT_TRUE(a.announce.bell.no_fetch);
  ASSERT_TRUE(a.signin.user_info);
  EXPECT_EQ(a.store.resumes.size(), 3u);
  EXPECT_TRUE(a.store.providers.empty());
  EXPECT_TRUE(a.store.multiscreen.empty());
  EXPECT_EQ(a.catalog.catalog(Kind::Live)->items.size(), 58u);
  EXPECT_EQ(a.catalog.catalog(Kind::Movie)->items.size(), 20u);
  EXPECT_EQ(a.catalog.catalog(Kind::Series)->items.size(), 12u);
  for (Kind k : {Kind::Live, Kind::Movie, Kind::Series}) EXPECT_FALSE(a.catalog.catalog(k)->loading);
  EXPECT_EQ(item(a, 1000)->name, "City News 24");
  EXPECT_TRUE(a.catalog.outbox.empty());
  EXPECT_EQ(app::registered_bytes(demo::BACKDROP).value_or("").substr(0, 3), "\xff\xd8\xff");

  // The guide: every channel has its programmes, one is on now, and none is asked for.
  const int64_t now = store::now_ms() / 1000;
  auto nn = a.now_next(1005);
  ASSERT_TRUE(nn.now);
  EXPECT_LE(nn.now->start, now);
  ASSERT_FALSE(a.progs(1133).empty());
  a.want_epg(1000);
  a.want_epg(99);
  EXPECT_TRUE(a.catalog.outbox.empty());
  // Loading the account's lists again asks nobody either.
  a.load_all();
  EXPECT_TRUE(a.catalog.outbox.empty());
  EXPECT_EQ(a.catalog.catalog(Kind::Live)->items.size(), 58u);

  // A real account after the demo: the demo guide is gone and its channels are asked again.
  a.shell.demo = false;
  a.store.account = api::Account{"http://127.0.0.1:1", "u", "p"};
  a.load_all();
  EXPECT_FALSE(a.progs_known(1005));
  a.want_epg(1005);
  ASSERT_EQ(a.catalog.outbox.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<app::ListingAsk>(a.catalog.outbox[0]));
}

TEST_F(DemoApp, MultiscreenAndProviders) {
  struct Case {
    std::optional<std::string> multiscreen;
    std::vector<int64_t> ids;
  };
  for (const auto& c : std::vector<Case>{{"1004,1006,x,1008", {1004, 1006, 1008}},
                                         {"1004, 1006", {1004}},
                                         {"", {}},
                                         {std::nullopt, {}}}) {
    auto e = base();
    if (c.multiscreen) e.set("KESTO_MULTISCREEN", *c.multiscreen);
    testing::EnvGuard g(e);
    app::App a;
    a.store.multiscreen = {1, 2};  // replaced whenever the switch is set
    a.fill_demo();
    const std::vector<int64_t> kept{1, 2};
    EXPECT_EQ(a.store.multiscreen, c.multiscreen ? c.ids : kept);
  }
  {
    testing::EnvGuard g(base().set("KESTO_PROVIDERS", "Alpha,Beta"));
    app::App a;
    a.fill_demo();
    ASSERT_EQ(a.store.providers.size(), 3u);
    EXPECT_TRUE(store::same_login(a.store.providers[0].account, *a.store.account));
    EXPECT_EQ(a.store.providers[1].name, "Alpha");
    EXPECT_EQ(a.store.providers[2].name, "Beta");
    EXPECT_NE(a.store.providers[1].account.server, a.store.providers[2].account.server);
    EXPECT_NE(a.store.providers[1].account.server, a.store.account->server);
    EXPECT_TRUE(a.store.providers[2].favorites.empty());
    EXPECT_EQ(a.store.providers[2].account.username, "demo");
  }
  {
    testing::EnvGuard g(base().set("KESTO_PROVIDERS", "Alpha,"));
    app::App a;
    a.fill_demo();
    ASSERT_EQ(a.store.providers.size(), 3u);
    EXPECT_EQ(a.store.providers[2].name, "");
  }
}

TEST_F(DemoApp, NoVodSwitch) {
  struct Case {
    std::optional<std::string> value;
    size_t films, series;
  };
  for (const auto& c : std::vector<Case>{{std::nullopt, 20, 12}, {"series", 20, 0}, {"movies", 0, 12}, {"1", 0, 0}}) {
    auto e = base();
    if (c.value) e.set("KESTO_NO_VOD", *c.value);
    testing::EnvGuard g(e);
    app::App a;
    a.fill_demo();
    ASSERT_TRUE(a.catalog.catalog(Kind::Movie));
    ASSERT_TRUE(a.catalog.catalog(Kind::Series));
    EXPECT_EQ(a.catalog.catalog(Kind::Movie)->items.size(), c.films);
    EXPECT_EQ(a.catalog.catalog(Kind::Series)->items.size(), c.series);
    // An empty list that loaded without an error switches its screen off.
    EXPECT_EQ(a.screen_off(app::Screen::Series), c.series == 0);
  }
}

TEST_F(DemoApp, ChannelNamesFollowTheSetting) {
  {
    // US networks arrive tidied (they hold provider names), so the rest stays as cleaned.
    testing::EnvGuard g(base());
    app::App a;
    a.fill_demo();
    EXPECT_NE(item(a, 1100)->name, "US: CBS 2 NEW YORK (WCBS)");
    EXPECT_TRUE(item(a, 1000)->provider_name.empty());
    // The setting off gives the provider names back.
    a.store.tulvi_names = false;
    a.demo_lists();
    EXPECT_EQ(item(a, 1100)->name, "US: CBS 2 NEW YORK (WCBS)");
    EXPECT_TRUE(item(a, 1100)->provider_name.empty());
  }
  {
    // Without the US networks nothing is tidied yet, so the whole list is.
    testing::EnvGuard g(base().set("KESTO_MADE_UP", ""));
    app::App a;
    a.fill_demo();
    for (int64_t id = 1000; id < 1024; ++id) EXPECT_FALSE(item(a, id)->provider_name.empty()) << id;
  }
}

TEST_F(DemoApp, DetailsScheduleAndStreams) {
  testing::EnvGuard g(base().set("KESTO_STREAM_1004", "http://127.0.0.1/one").set("KESTO_STREAM", "http://127.0.0.1/all"));
  app::App a;
  // Outside demo mode nothing is read.
  EXPECT_EQ(a.demo_stream(1004, "u"), "u");
  a.fill_demo();
  EXPECT_EQ(a.demo_stream(1004, "u"), "http://127.0.0.1/one");
  EXPECT_EQ(a.demo_stream(1000, "u"), "http://127.0.0.1/all");
  auto req = a.play_ctx();
  ASSERT_TRUE(req.demo);

  a.want_details(Kind::Series, 1001);
  auto d = a.catalog.details.find({Kind::Series, 1001});
  ASSERT_NE(d, a.catalog.details.end());
  ASSERT_TRUE(d->second);
  EXPECT_EQ(*d->second, demo::details(Kind::Series, 1001));
  EXPECT_TRUE(a.catalog.outbox.empty());

  a.request_events(false);
  ASSERT_TRUE(a.loaded_schedule());
  EXPECT_EQ(a.loaded_schedule()->label, "Week 13");
  EXPECT_EQ(a.loaded_schedule()->events.size(), 16u);
  EXPECT_TRUE(a.catalog.outbox.empty());
}

TEST_F(DemoApp, StartWithTheDemoSwitch) {
  struct Case {
    std::string keyword;
    app::Screen screen;
    std::optional<std::pair<Kind, int64_t>> details_for;
  };
  const std::vector<Case> cases{{"details", app::Screen::Movies, std::pair{Kind::Movie, int64_t{1003}}},
                                {"series_details", app::Screen::Series, std::pair{Kind::Series, int64_t{1001}}},
                                {"live", app::Screen::Live, std::nullopt}};
  for (const auto& c : cases) {
    testing::EnvGuard g(base());
    app::App a = app::App::create(app::StartOptions{std::nullopt, true, c.keyword, {}});
    EXPECT_TRUE(a.shell.demo);
    EXPECT_EQ(a.shell.screen, c.screen);
    EXPECT_EQ(a.catalog.details_for, c.details_for);
    if (c.details_for) { EXPECT_TRUE(a.catalog.details.contains(*c.details_for)); }
    // The fresh profile was written once, with the "OLED" theme, to the demo's profile path.
    EXPECT_EQ(a.shell.startup_saves, 1);
    a.flush_saves();
    auto saved = store::Store::load();
    EXPECT_EQ(saved.theme, "OLED");
    EXPECT_FALSE(saved.account);  // seeded after the save; the demo start itself saves nothing
  }
  {
    // The keyword goes through the dispatcher's Kids check: no demo category is for kids.
    testing::EnvGuard g(base().set("KESTO_KIDS", ""));
    app::App a = app::App::create(app::StartOptions{std::nullopt, true, std::string("details"), {}});
    EXPECT_TRUE(a.store.kids);
    EXPECT_EQ(a.shell.screen, app::Screen::Movies);
    EXPECT_FALSE(a.catalog.details_for);
    ASSERT_TRUE(a.signin.toast_slot);
    EXPECT_EQ(a.signin.toast_slot->first, "Not in Kids.");
  }
}


// While a demo channel plays, the watching screen's schedule rule asks for the made-up schedule
// once, not in every frame.
TEST_F(DemoApp, PlayingBuildsTheDemoScheduleOnce) {
  testing::EnvGuard g(base());
  testing::FrameDriver::create_context();
  {
    app::App a = app::App::create(app::StartOptions{std::nullopt, true, std::nullopt, {}});
    a.attach_gui();
    a.store.tour_seen = true;
    auto script = std::make_shared<testing::Script>();
    script->st = testing::playing_live();
    a.watching.open_player = [&](const app::PlayReq&, bool) -> std::expected<std::unique_ptr<app::watch::Player>, std::string> {
      return std::make_unique<testing::ScriptedPlayer>(script);
    };
    testing::FrameDriver d;
    d.frame(a);
    const api::Item* channel = item(a, 1000);
    ASSERT_TRUE(channel);
    a.play_channel(app::Gui{}, *channel);
    d.frame(a);
    ASSERT_TRUE(a.watching.watch);
    const auto asked = a.catalog.events_asked_at;
    ASSERT_NE(asked, std::chrono::steady_clock::time_point{});
    for (int i = 0; i < 300; ++i) d.frame(a);
    EXPECT_TRUE(a.watching.watch);
    EXPECT_EQ(a.catalog.events_asked_at, asked);
    EXPECT_TRUE(a.loaded_schedule());
  }
  ImGui::DestroyContext();
}

}  // namespace
}  // namespace tulvitv
