// The demo started from the sign-in screen: the real profile and its path are parked untouched
// and come back exactly.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "platform/env.hpp"
#include "store/store.hpp"
#include "support/temp.hpp"

namespace tulvitv {
namespace {

using testing::slurp;

struct Demo : ::testing::Test {
  testing::TempDir dir;
  app::App a;
  app::Gui gui;
  const api::Account acct{"http://127.0.0.1:1", "real", "secret"};

  static platform::Env env_for(const testing::TempDir& d, bool with_data) {
    platform::Env e;
    e.set("HOME", d.path().string())
        .set("XDG_CONFIG_HOME", (d / "config").string())
        .set("XDG_RUNTIME_DIR", d.path().string());
    if (with_data) e.set("KESTO_DATA", (d / "data.json").string());
    return e;
  }
  // A real profile with an account, a theme and a text size, saved where the path points.
  void real_profile() {
    store::Store s = store::Store::default_();
    s.sign_in(acct);
    s.theme = "SLATE";
    s.text_size = 1.45f;
    s.save();
    a.store = store::Store::load();
    a.shell.screen = app::Screen::Login;
  }
};

TEST_F(Demo, TryThenBackLeavesTheRealProfileAsItWas) {
  testing::EnvGuard g(env_for(dir, true));
  real_profile();
  const std::string before = slurp(dir / "data.json");
  ASSERT_FALSE(before.empty());
  a.signin.login_server = "typed";
  a.signin.login_error = "a problem";

  a.start_demo(gui);
  EXPECT_TRUE(a.signin.demo_parked);
  EXPECT_TRUE(a.shell.demo);
  EXPECT_EQ(a.shell.screen, app::Screen::Home);
  EXPECT_FALSE(a.signin.login_error);
  EXPECT_NE(a.store.account, acct);
  EXPECT_TRUE(a.catalog.catalog(api::Kind::Live)) << "the demo's channels";
  EXPECT_EQ(a.store.theme, "SLATE");
  EXPECT_EQ(a.store.text_size, 1.45f);
  EXPECT_TRUE(a.store.appearance_v2);
  const auto demo_file = dir / "tulvitv" / "tulvitv-demo" / "data.json";
  EXPECT_EQ(store::path(), demo_file);
  // Whatever the demo saves lands in its own folder.
  a.store.tour_seen = true;
  a.store.save();
  EXPECT_TRUE(std::filesystem::exists(demo_file));
  a.flush_saves();
  EXPECT_EQ(slurp(dir / "data.json"), before);

  a.end_demo();
  EXPECT_FALSE(a.signin.demo_parked);
  EXPECT_FALSE(a.shell.demo);
  EXPECT_EQ(a.shell.screen, app::Screen::Login);
  EXPECT_EQ(store::path(), dir / "data.json");
  EXPECT_EQ(a.store.account, acct);
  EXPECT_EQ(a.store.theme, "SLATE");
  EXPECT_EQ(a.signin.login_server, acct.server);
  EXPECT_EQ(a.signin.login_user, acct.username);
  EXPECT_EQ(a.signin.login_pass, acct.password);
  EXPECT_FALSE(a.signin.login_error);
  EXPECT_FALSE(a.signin.user_info);
  EXPECT_FALSE(a.announce.bell.no_fetch);
  const app::Catalog* live = a.catalog.catalog(api::Kind::Live);
  EXPECT_TRUE(!live || live->items.empty()) << "the demo's channels are gone";
  EXPECT_TRUE(live && live->loading) << "the real account's lists are asked for again";
  EXPECT_EQ(slurp(dir / "data.json"), before);
  // Later saves go to the real file again.
  a.store.tour_seen = true;
  a.store.save();
  EXPECT_NE(slurp(dir / "data.json"), before);

  // Without a parked demo there is nothing to end.
  a.shell.screen = app::Screen::Home;
  a.end_demo();
  EXPECT_EQ(a.shell.screen, app::Screen::Home);
}

TEST_F(Demo, UnsetProfileVariableIsUnsetAgainAfterwards) {
  testing::EnvGuard g(env_for(dir, false));
  const auto real = store::path();
  EXPECT_EQ(real, dir / "config" / "TulviTV" / "data.json");
  real_profile();
  a.start_demo(gui);
  EXPECT_NE(store::path(), real);
  a.end_demo();
  EXPECT_EQ(store::path(), real);
  EXPECT_FALSE(store::data_override());
}

// Saves still on their way when the profile path switches land in the file they were made for.
TEST_F(Demo, WaitingSavesLandBeforeThePathSwitches) {
  testing::EnvGuard g(env_for(dir, true));
  real_profile();
  a.store.theme = "ROSE";
  a.saver.save(a.store);
  a.start_demo(gui);
  auto real = store::Store::deserialize(slurp(dir / "data.json"));
  ASSERT_TRUE(real);
  EXPECT_EQ(real->theme, "ROSE");
  const std::string before = slurp(dir / "data.json");

  a.store.tour_seen = true;
  a.saver.save(a.store);
  a.end_demo();
  auto demo = store::Store::deserialize(slurp(dir / "tulvitv" / "tulvitv-demo" / "data.json"));
  ASSERT_TRUE(demo);
  EXPECT_TRUE(demo->tour_seen);
  a.flush_saves();
  EXPECT_EQ(slurp(dir / "data.json"), before);
  EXPECT_FALSE(a.save_error);
}

// Without a real account nothing is reloaded on the way back; the demo's guide data must still go.
TEST_F(Demo, LeavingWithoutAnAccountDropsTheDemosGuideData) {
  testing::EnvGuard g(env_for(dir, true));
  a.store = store::Store::default_();
  a.shell.screen = app::Screen::Login;
  a.start_demo(gui);
  a.catalog.shared_reply = app::share_lists({{"Demo One", {api::Programme{"Demo show", "", 0, 3600}}}});
  a.end_demo();
  EXPECT_FALSE(a.store.account);
  EXPECT_TRUE(a.catalog.shared_reply.empty());
  EXPECT_FALSE(a.catalog.guide);
  EXPECT_FALSE(a.catalog.catalog(api::Kind::Live));
}

TEST_F(Demo, SecondStartKeepsTheRealProfile) {
  testing::EnvGuard g(env_for(dir, true));
  real_profile();
  a.start_demo(gui);
  // The screen cannot start a second demo while one is parked; should it happen, the real profile
  // and its path must survive it.
  a.start_demo(gui);
  a.end_demo();
  EXPECT_EQ(store::path(), dir / "data.json");
  EXPECT_EQ(a.store.account, acct);
  EXPECT_FALSE(a.signin.demo_parked);
}

TEST_F(Demo, StartForNewUsersOpensTheDemoOnlyWithoutProviders) {
  testing::EnvGuard g(env_for(dir, true));
  const app::StartOptions new_user{std::nullopt, false, std::nullopt, {}, true};
  {
    // No profile yet: the demo, parked over the empty real profile, with the way back.
    app::App fresh = app::App::create(new_user);
    EXPECT_TRUE(fresh.shell.demo);
    EXPECT_TRUE(fresh.signin.demo_parked);
    EXPECT_EQ(fresh.shell.screen, app::Screen::Home);
    EXPECT_NE(store::path(), dir / "data.json");
    fresh.end_demo();
    EXPECT_EQ(fresh.shell.screen, app::Screen::Login);
    EXPECT_EQ(store::path(), dir / "data.json");
  }
  {
    // Something to play, or a start screen asked for: no demo.
    app::App playing = app::App::create({std::nullopt, false, std::nullopt, {"http://127.0.0.1:1/a.ts"}, true});
    EXPECT_FALSE(playing.shell.demo);
    app::App login = app::App::create({std::nullopt, false, std::string("login"), {}, true});
    EXPECT_FALSE(login.shell.demo);
  }
  // A profile that knows a provider opens as usual.
  real_profile();
  const std::string before = slurp(dir / "data.json");
  app::App known = app::App::create(new_user);
  EXPECT_FALSE(known.shell.demo);
  EXPECT_FALSE(known.signin.demo_parked);
  EXPECT_EQ(known.store.account, acct);
  EXPECT_EQ(slurp(dir / "data.json"), before);
}

}  // namespace
}  // namespace tulvitv
