// Switching between saved providers: the sheet on the provider chip, what a switch saves, asks
// for and forgets, and what the new worker pool is sent.
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/kit/sheet.hpp"
#include "app/catalog/intake.hpp"
#include "platform/env.hpp"
#include "store/store.hpp"
#include "support/frames.hpp"
#include "support/temp.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv {
namespace {

// Runs the App's provider switch against a store with two saved accounts and records what the App
// sends in place of real worker pools. The fixture signs both accounts in, replaces spawn_pool
// with one that keeps the request receivers, and starts a first pool. Tests then fill the App with
// state belonging to Home, call switch_provider with an index into store.providers, and check both
// the state left behind and the requests that sent() drains. ProviderSheet reuses the same store
// but reaches the switch through drawn frames and key presses.
struct Switching : ::testing::Test {
  testing::TempDir dir;
  // Members are built in declaration order: the guard needs dir, and the App after it is
  // constructed with this environment already in place.
  testing::EnvGuard guard{testing::home_env(dir)};
  app::App a;
  app::Gui gui;
  const api::Account home_acct{"http://127.0.0.1:1", "anna", "pw1"};
  const api::Account away_acct{"http://127.0.0.1:2", "ben", "pw2"};
  // What every pool started by the App is sent, in order.
  std::vector<api::Receiver<api::Req>> pools;

  // The work sits in setup_store so that ProviderSheet can run it after assigning a new App to a,
  // which would otherwise discard the store and spawn_pool set here.
  void SetUp() override { setup_store(); }
  // Two saved providers, Home signed in; Away parked with its own Watch TV position.
  void setup_store() {
    a.store = store::Store::default_();
    a.store.sign_in(home_acct);
    a.store.sign_in(away_acct);  // parks Home's lists; Away is current for a moment
    // Set while Away is current, so the next sign-in parks 7 and 42 under providers[1], where the
    // switch test expects to find them again.
    a.store.live_group = "7";
    a.store.live_channel = 42;
    a.store.sign_in(home_acct);
    a.store.providers[0].name = "Home";
    a.store.providers[1].name = "Away";
    // No worker runs behind these channels, so requests stay queued until sent() reads them. A
    // copy of the reply sender is held in keep, so the App's receiver still has a sender at its
    // other end.
    a.spawn_pool = [this] {
      auto [tx, rx] = api::channel<api::Req>();
      auto [rtx, rrx] = api::channel<api::Resp>();
      pools.push_back(rx);
      keep.push_back(rtx);
      return std::pair{tx, rrx};
    };
    // Must follow the spawn_pool assignment. This first pool is pools[0], which is why a switch
    // that does nothing leaves the count at 1.
    a.start_pool();
    a.shell.screen = app::Screen::Live;
  }
  // Runs before the members are destroyed, so waiting saves are finished while dir and the guard
  // still exist.
  void TearDown() override { a.flush_saves(); }
  std::vector<api::Sender<api::Resp>> keep;

  // The requests the newest pool got, as short names.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    // Reading empties the queue: a second call returns just what arrived since, and requests left
    // in an older pool are not seen.
    while (auto r = pools.back().try_recv()) {
      std::visit(
          [&](auto&& v) {
            using T = std::decay_t<decltype(v)>;
            // A request of another type still adds an entry, so an unexpected one breaks the exact
            // comparisons instead of passing unnoticed.
            if constexpr (std::is_same_v<T, api::Req::Login>) out.push_back("Login " + v.account.username);
            else if constexpr (std::is_same_v<T, api::Req::Guide>) out.push_back("Guide " + v.account.username);
            else if constexpr (std::is_same_v<T, api::Req::Catalog>)
              out.push_back("Catalog " + std::to_string(static_cast<int>(v.kind)) + " " + v.account.username);
            else out.push_back("other");
          },
          r->v);
    }
    return out;
  }
};

TEST_F(Switching, TheProviderInUseChangesNothing) {
  // Filled beforehand so that a reset would show up in the checks below.
  a.signin.user_info = api::UserInfo{};
  a.watching.current_channel = std::pair<int64_t, int64_t>{5, 1};
  a.switch_provider(gui, 0);
  EXPECT_FALSE(a.signin.toast_slot);
  EXPECT_EQ(pools.size(), 1u) << "no new pool";
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(a.store.account, home_acct);
  EXPECT_TRUE(a.signin.user_info);
  EXPECT_TRUE(a.watching.current_channel);
}

TEST_F(Switching, AnEmptySavedPasswordAsksForIt) {
  // Clears the saved copy alone; away_acct keeps "pw2", so the empty login_pass expected below has
  // to come from the store.
  a.store.providers[1].account.password.clear();
  a.signin.login_pending = away_acct;
  a.switch_provider(gui, 1);
  EXPECT_EQ(a.shell.screen, app::Screen::Login);
  EXPECT_EQ(a.signin.login_error, "Enter the password for Away.");
  EXPECT_EQ(a.signin.login_server, away_acct.server);
  EXPECT_EQ(a.signin.login_user, "ben");
  EXPECT_EQ(a.signin.login_pass, "");
  EXPECT_FALSE(a.signin.login_pending);
  EXPECT_EQ(a.store.account, home_acct);
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(a.signin.toast_slot);
}

TEST_F(Switching, SavesWhatPlaysAndReloadsEverythingForTheNewAccount) {
  const int64_t now = store::now_ms();
  app::Playing p;
  p.resume.key = "movie_9";
  p.resume.kind = "Movie";
  p.resume.id = 9;
  p.resume.duration_ms = 3'600'000;
  // Ten minutes of playing from position 0 in a one-hour film. The clock moves on during the test,
  // so the saved position is checked as above zero, not as an exact value.
  p.started_ms = now - 600'000;
  p.start_pos_ms = 0;
  a.playback.playing = p;
  a.watching.shuffle_start = 3;
  a.signin.user_info = api::UserInfo{};
  a.watching.current_channel = std::pair<int64_t, int64_t>{5, 1};
  a.watching.back_to = 6;
  // From here to the unlocked flag, Home's leftovers get values that differ from what is expected
  // after the switch, so anything carried over fails a check.
  a.catalog.catalogs[api::Kind::Live].fill({{"1", "News"}}, {api::Item{.name = "One", .category_id = "1", .id = 1}});
  a.catalog.listings[1] = {};
  a.catalog.vod_category[api::Kind::Movie] = "3";
  a.catalog.details_for = std::pair{api::Kind::Movie, int64_t{9}};
  a.sports.schedule = events::Schedule{};
  a.catalog.events_pending = true;
  a.catalog.unlocked = true;
  const uint64_t gen = a.sports.match_gen;

  a.switch_provider(gui, 1);

  EXPECT_EQ(a.store.account, away_acct);
  EXPECT_FALSE(a.playback.playing);
  // The film's place went with Home's parked lists.
  ASSERT_EQ(a.store.providers[0].resumes.size(), 1u);
  EXPECT_EQ(a.store.providers[0].resumes[0].key, "movie_9");
  EXPECT_GT(a.store.providers[0].resumes[0].position_ms, 0);
  EXPECT_FALSE(a.watching.shuffle_start);
  ASSERT_EQ(pools.size(), 2u) << "a new pool";
  // The order is part of the check: the three catalogs by the number of their kind, then the
  // guide, and the login last.
  EXPECT_EQ(sent(), (std::vector<std::string>{"Catalog 0 ben", "Catalog 1 ben", "Catalog 2 ben", "Guide ben",
                                              "Login ben"}));
  for (auto k : {api::Kind::Live, api::Kind::Movie, api::Kind::Series}) {
    ASSERT_TRUE(a.catalog.catalogs.contains(k));
    // Loading with no items means Home's "One" is gone while Ben's list is still awaited.
    EXPECT_TRUE(a.catalog.catalogs.at(k).loading);
    EXPECT_TRUE(a.catalog.catalogs.at(k).items.empty());
  }
  EXPECT_TRUE(a.catalog.listings.empty());
  EXPECT_EQ(a.catalog.list_memo.size(), 0u);
  EXPECT_TRUE(a.catalog.vod_category.empty());
  EXPECT_FALSE(a.catalog.details_for);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(a.sports.schedule));
  EXPECT_FALSE(a.catalog.events_pending) << "the sports schedule is asked again";
  EXPECT_GT(a.sports.match_gen, gen);
  EXPECT_FALSE(a.catalog.unlocked);
  EXPECT_FALSE(a.signin.user_info);
  EXPECT_FALSE(a.watching.current_channel);
  EXPECT_FALSE(a.watching.back_to);
  EXPECT_EQ(a.catalog.live_group, "7") << "Away's own Watch TV group";
  EXPECT_EQ(a.catalog.live_channel, 42);
  ASSERT_TRUE(a.signin.toast_slot);
  EXPECT_EQ(a.signin.toast_slot->first, "Switched to Away");

  // And back: Home had no group of its own.
  a.switch_provider(gui, 0);
  EXPECT_EQ(a.catalog.live_group, "__all");
  EXPECT_EQ(a.store.providers[1].live_group, "7") << "Away's position parked again";
}

TEST_F(Switching, DemoModeRebuildsTheDemoListsWithoutSigningIn) {
  a.fill_demo();
  // Appended last, so its index is size() - 1 however many providers the demo store holds.
  a.store.providers.push_back({.name = "Backup", .account = away_acct});
  sent();
  const size_t before = pools.size();
  a.switch_provider(gui, a.store.providers.size() - 1);
  EXPECT_EQ(a.store.account, away_acct);
  EXPECT_EQ(pools.size(), before + 1);
  EXPECT_TRUE(sent().empty()) << "the demo asks no provider";
  ASSERT_TRUE(a.catalog.catalog(api::Kind::Live));
  EXPECT_FALSE(a.catalog.catalog(api::Kind::Live)->items.empty());
  EXPECT_EQ(a.signin.toast_slot->first, "Switched to Backup");
}

// Logos are queued before posters: the Live favourites and recent channels show first.
TEST(AccountAhead, LogosThenPostersEachFavouritesThenHistory) {
  store::Store s = store::Store::default_();
  s.favorites = {{.kind = "Movie", .id = 1, .image = "m1"}, {.kind = "Live", .id = 2, .image = "l2"},
                 {.kind = "Series", .id = 3, .image = "s3"}, {.kind = "Live", .id = 4, .image = "l4"}};
  s.resumes = {{.key = "movie_5", .image = "r5"}};
  s.recent = {{.stream_id = 6, .icon = "c6"}};
  auto [logos, posters] = app::account_ahead(s);
  // Favourites m1, l2, s3, l4 are split by kind with their order kept; the resume picture r5 then
  // follows the posters and the recent channel's c6 the logos.
  EXPECT_EQ(posters.addresses, (std::vector<std::string>{"m1", "s3", "r5"}));
  EXPECT_EQ(posters.fit, piccache::Fit::Portrait);
  EXPECT_EQ(logos.addresses, (std::vector<std::string>{"l2", "l4", "c6"}));
  EXPECT_EQ(logos.fit, piccache::Fit::Landscape);
}

// The sheet on the provider chip, driven through the program's own input path.
struct ProviderSheet : Switching {
  testing::FrameDriver driver;
  void SetUp() override {
    testing::FrameDriver::create_context();
    a = app::App::create({});
    a.attach_gui();
    app::look::prepare_fonts();
    // Drops the channels made by App::create; start_pool in setup_store then supplies the recorded
    // ones.
    a.requests.reset();
    a.replies.reset();
    setup_store();
    // Comes after setup_store, which replaces the whole store.
    a.store.tour_seen = true;
    a.shell.screen = app::Screen::Settings;
  }
  void TearDown() override {
    Switching::TearDown();
    ImGui::DestroyContext();
  }
  // One frame with the chip's response (`clicked` on request) handed to the menu.
  void frame(bool click, std::vector<app::Key> keys = {}) {
    driver.frame(a, driver.hold(keys), 1.0 / 60, [&] {
      ImGui::Begin("chip");
      app::kit::Response r;
      // The id is hashed within the "chip" window, so it stays the same from frame to frame.
      r.id = ImGui::GetID("provider-chip");
      r.clicked = click;
      a.provider_menu(gui, r);
      ImGui::End();
    });
  }
};

TEST_F(ProviderSheet, ListsTheProvidersAndSwitchesOnAPick) {
  frame(true);
  frame(false);
  const app::menu::Sheet* s = app::menu::current();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->title, "Switch provider");
  EXPECT_EQ(s->labels, (std::vector<std::string>{"Home (in use)", "Away", "Manage Providers\xE2\x80\xA6"}));
  // The sheet opens on its first row; Down to "Away", OK.
  frame(false);
  // Frames without keys separate the presses. Down moves from row 0 to row 1, which is
  // providers[1].
  frame(false, {app::Key::ArrowDown});
  frame(false);
  frame(false, {app::Key::Enter});
  frame(false);
  frame(false);
  EXPECT_EQ(a.store.account, away_acct);
  ASSERT_TRUE(a.signin.toast_slot);
  EXPECT_EQ(a.signin.toast_slot->first, "Switched to Away");
}

}  // namespace
}  // namespace tulvitv
