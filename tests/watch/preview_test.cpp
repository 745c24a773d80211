// Channel previews on a headless application with scripted players: the pause before opening,
// what opens and with which options, when a preview is dropped or not retried, the refusals,
// the picture cache's easing and the adoption of the preview's player by a watch.
#include <gtest/gtest.h>

#include <fstream>

#include "live/fixture.hpp"
#include "mpv/api.hpp"
#include "piccache/piccache.hpp"
#include "support.hpp"

namespace tulvitv::testing {
namespace {

TEST(PreviewLeft, StartStaysForTheSameChannelOnly) {
  watch::PreviewWait w;
  struct Step {
    int64_t id;
    double now;
    double left;
  };
  // Due at exactly 0.5 s after the first ask of a channel; another channel starts over.
  const Step steps[] = {{1, 10.0, 0.5}, {1, 10.2, 0.3}, {1, 10.5, 0.0}, {1, 11.0, -0.5},
                        {2, 11.0, 0.5}, {1, 11.1, 0.5}, {1, 11.6, 0.0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(::testing::Message() << "id " << s.id << " at " << s.now);
    EXPECT_NEAR(watch::preview_left(w, s.id, s.now), s.left, 1e-9);
    EXPECT_TRUE(w.set);
    EXPECT_EQ(w.channel, s.id);
  }
}

TEST(PreviewEasing, WatchOrAPreviewWithAPlayer) {
  std::optional<watch::Preview> none;
  std::optional<watch::Preview> empty = watch::Preview{};
  std::optional<watch::Preview> playing = watch::Preview{};
  playing->video = std::make_unique<ScriptedPlayer>(std::make_shared<Script>());
  EXPECT_TRUE(watch::video_playing(true, none));
  EXPECT_TRUE(watch::video_playing(false, playing));
  EXPECT_FALSE(watch::video_playing(false, empty));
  EXPECT_FALSE(watch::video_playing(false, none));
}

class PreviewApp : public LiveApp {
 protected:
  struct Open {
    std::string url;
    bool quiet;
    std::shared_ptr<Script> script;
  };
  std::vector<Open> opens;
  std::optional<std::string> refuse_url;  // an address whose open fails

  void SetUp() override {
    LiveApp::SetUp();
    platform::Env e;
    e.set("KESTO_DATA", (dir / "data.json").string());
    e.set("XDG_RUNTIME_DIR", dir.path().string());
    env.reset();
    env = std::make_unique<EnvGuard>(e);
    load(20, true);
    app.signin.user_info.reset();  // no account information yet: previews are allowed
    // A screen that asks for no preview of its own: the test's asks are the only ones.
    app.shell.screen = app::Screen::Settings;
    app.watching.mpv_available = [] { return std::expected<void, std::string>{}; };
    app.watching.open_player = [this](const app::PlayReq& r, bool quiet)
        -> std::expected<std::unique_ptr<app::watch::Player>, std::string> {
      if (refuse_url && r.url == *refuse_url) return std::unexpected("no such stream");
      auto s = std::make_shared<Script>();
      opens.push_back({r.url, quiet, s});
      return std::make_unique<ScriptedPlayer>(s);
    };
  }

  api::Item chan(int k) const { return channels(20)[k - 1]; }
  // One frame in which the screen asks for `k`'s preview (none: nobody asks). The ask comes
  // before the frame's own steps, as a screen drawn in the previous frame would leave it.
  bool ask_frame(std::optional<int> k, double dt = 1.0 / 60) {
    bool painted = false;
    driver.frame(app, {}, dt, [&] {
      if (k) painted = app.preview_show(app::Gui{}, chan(*k), app::Rect{{0, 0}, {160, 90}});
    });
    return painted;
  }
  std::string live_url(int k) const { return app.live_req(chan(k))->url; }
};

TEST_F(PreviewApp, MovingThroughChannelsOpensNothingAndRestingOpensOne) {
  // Ten channels in two seconds: each rests 0.2 s.
  for (int k = 1; k <= 10; ++k)
    for (int f = 0; f < 4; ++f) ask_frame(k, 0.05);
  EXPECT_TRUE(opens.empty());
  // Resting on channel 11: not before 0.5 s, then exactly one, at its address, with sound.
  ask_frame(11, 0.05);
  for (int f = 0; f < 8; ++f) ask_frame(11, 0.05);
  EXPECT_TRUE(opens.empty());
  for (int f = 0; f < 4; ++f) ask_frame(11, 0.05);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].url, live_url(11));
  EXPECT_FALSE(opens[0].quiet);
  ASSERT_TRUE(app.watching.preview);
  EXPECT_EQ(app.watching.preview->channel, chan(11).id);
  EXPECT_EQ(app.watching.preview->address, live_url(11));
  // It stays while asked; one frame without a wish drops it.
  for (int f = 0; f < 5; ++f) ask_frame(11);
  EXPECT_EQ(opens.size(), 1u);
  EXPECT_TRUE(app.watching.preview);
  ask_frame(std::nullopt);
  EXPECT_FALSE(app.watching.preview);
  EXPECT_FALSE(app.watching.preview_wait.set);
}

TEST_F(PreviewApp, OpeningEmptiesTheRewindFolderAsAFirstTileDoes) {
  auto rewind = app::demo_dir()->parent_path() / "tulvitv-rewind";
  std::filesystem::create_directories(rewind);
  std::ofstream(rewind / "old-buffer") << "bytes";
  for (int f = 0; f < 40; ++f) ask_frame(3);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(rewind / "old-buffer"));
}

TEST_F(PreviewApp, BecomesReadyAndPaintsOnlyOnceAPictureCame) {
  for (int f = 0; f < 40; ++f) EXPECT_FALSE(ask_frame(5));
  ASSERT_EQ(opens.size(), 1u);
  opens[0].script->st.pos = 0.4;  // still buffering
  ask_frame(5);
  EXPECT_FALSE(app.watching.preview->ready);
  opens[0].script->st.buffering = false;
  ask_frame(5);
  EXPECT_TRUE(app.watching.preview->ready);
  EXPECT_TRUE(ask_frame(5));
  // Another channel's ask paints nothing and drops the ready preview at once.
  EXPECT_FALSE(ask_frame(6));
  ask_frame(6);
  EXPECT_FALSE(app.watching.preview);
}

TEST_F(PreviewApp, AnEndedOrFailedPreviewIsNotRetriedWhileAsked) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failed" : "ended");
    opens.clear();
    for (int f = 0; f < 40; ++f) ask_frame(7);
    ASSERT_EQ(opens.size(), 1u);
    opens[0].script->st = playing_live();
    if (fail) opens[0].script->fails("broken");
    else opens[0].script->ends();
    ask_frame(7);
    ASSERT_TRUE(app.watching.preview);
    EXPECT_FALSE(app.watching.preview->video);
    EXPECT_FALSE(app.watching.preview->ready);
    for (int f = 0; f < 60; ++f) EXPECT_FALSE(ask_frame(7));
    EXPECT_EQ(opens.size(), 1u);
    // After another channel, coming back tries again.
    for (int f = 0; f < 40; ++f) ask_frame(8);
    for (int f = 0; f < 40; ++f) ask_frame(7);
    EXPECT_EQ(opens.size(), 3u);
    EXPECT_EQ(opens.back().url, live_url(7));
    ask_frame(std::nullopt);
  }
  // A stream that does not open leaves a preview without a player, tried once.
  opens.clear();
  refuse_url = live_url(9);
  for (int f = 0; f < 80; ++f) EXPECT_FALSE(ask_frame(9));
  ASSERT_TRUE(app.watching.preview);
  EXPECT_FALSE(app.watching.preview->video);
}

TEST_F(PreviewApp, RefusalsOpenNothing) {
  struct Case {
    const char* name;
    std::function<void(app::App&)> set;
    int channel;
    bool opens;
  };
  auto info = [](int64_t n) {
    api::UserInfo u;
    u.max_connections = n;
    return u;
  };
  const Case cases[] = {
      {"a plain channel", [](app::App&) {}, 3, true},
      {"adult while locked", [](app::App&) {}, 10, false},
      {"adult unlocked", [](app::App& a) { a.catalog.unlocked = true; }, 10, true},
      {"player vlc", [](app::App& a) { a.store.player = "vlc"; }, 3, false},
      {"player app", [](app::App& a) { a.store.player = "app"; }, 3, true},
      {"without libmpv", [](app::App& a) {
         a.watching.mpv_available = [] { return std::expected<void, std::string>(std::unexpected("no")); };
       }, 3, false},
      {"one connection", [&](app::App& a) { a.signin.user_info = info(1); }, 3, false},
      {"two connections", [&](app::App& a) { a.signin.user_info = info(2); }, 3, true},
      {"nobody signed in", [](app::App& a) { a.store.account.reset(); }, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opens.clear();
    app.store.player = "auto";
    app.catalog.unlocked = false;
    app.signin.user_info.reset();
    app.store.account = api::Account{"http://127.0.0.1:1", "u", "p"};
    app.watching.mpv_available = [] { return std::expected<void, std::string>{}; };
    c.set(app);
    for (int f = 0; f < 40; ++f) ask_frame(c.channel);
    EXPECT_EQ(opens.size(), c.opens ? 1u : 0u);
    ask_frame(std::nullopt);
  }
}

TEST_F(PreviewApp, NoneWhileWatchingAndPlayingThePreviewedChannelTakesItsPlayer) {
  for (int f = 0; f < 40; ++f) ask_frame(4);
  ASSERT_EQ(opens.size(), 1u);
  opens[0].script->st = playing_live();
  ask_frame(4);
  ASSERT_TRUE(app.watching.preview && app.watching.preview->ready);
  EXPECT_TRUE(piccache::eased());

  // Playing the previewed channel: the watch gets the preview's player, unmuted.
  app.play_channel(app::Gui{}, chan(4));
  ask_frame(4);
  ASSERT_TRUE(app.watching.watch);
  EXPECT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].script->prop("mute"), "no");
  EXPECT_FALSE(app.watching.preview);
  EXPECT_TRUE(piccache::eased());
  // While watching, asks are refused and nothing opens.
  for (int f = 0; f < 40; ++f) EXPECT_FALSE(ask_frame(5));
  EXPECT_EQ(opens.size(), 1u);
  EXPECT_FALSE(app.watching.preview);

  // Another channel than the preview's: the preview stops and the watch opens its own player.
  app.end_watch();
  for (int f = 0; f < 40; ++f) ask_frame(6);
  ASSERT_EQ(opens.size(), 2u);
  app.play_channel(app::Gui{}, chan(2));
  ask_frame(2);
  EXPECT_EQ(opens.size(), 3u);
  EXPECT_EQ(opens[2].url, live_url(2));
  EXPECT_FALSE(app.watching.preview);
  app.end_watch();
  ask_frame(std::nullopt);
  ask_frame(std::nullopt);
  EXPECT_FALSE(piccache::eased());
}

TEST_F(PreviewApp, DemoWithoutAPreviewAddressNeverHasAPlayer) {
  for (const char* address : {"", "http://127.0.0.1:1/preview.ts"}) {
    SCOPED_TRACE(address);
    opens.clear();
    platform::Env e = platform::env();
    if (*address) e.set("KESTO_PREVIEW", address);
    else e.unset("KESTO_PREVIEW");
    EnvGuard g(e);
    app.shell.demo = true;
    for (int f = 0; f < 40; ++f) ask_frame(3);
    ASSERT_TRUE(app.watching.preview);
    if (*address) {
      ASSERT_EQ(opens.size(), 1u);
      EXPECT_EQ(opens[0].url, address);
      EXPECT_TRUE(app.watching.preview->video);
    } else {
      EXPECT_TRUE(opens.empty());
      EXPECT_FALSE(app.watching.preview->video);
    }
    ask_frame(std::nullopt);
    app.shell.demo = false;
  }
}

}  // namespace
}  // namespace tulvitv::testing
