// The application object's gate and dispatcher: toasts, the parked PIN action, Kids mode left
// through the dispatcher, and the play queue.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "fixture.hpp"
#include "support/temp.hpp"

namespace tulvitv {
namespace {

using api::Kind;
using app::Action;
using testing::item;

struct AppGate : ::testing::Test {
  testing::TempDir dir;
  testing::EnvGuard guard{platform::Env()
                              .set("KESTO_DATA", (dir / "data.json").string())
                              .set("HOME", dir.path().string())
                              .set("XDG_RUNTIME_DIR", dir.path().string())};
  app::App a;
  app::Gui gui;

  void SetUp() override {
    a.store.account = api::Account{"http://127.0.0.1:1", "u", "p"};
    a.catalog.catalogs[Kind::Live].fill(testing::three_cats(), {item(10, "news", "1"), item(20, "night", "2"),
                                                        item(30, "toons", "3")});
  }
  static app::PlayReq live(int64_t id) {
    app::PlayReq r;
    r.url = "http://127.0.0.1/" + std::to_string(id);
    r.recent = testing::recent(id);
    return r;
  }
};

TEST_F(AppGate, KidsModeRefusesWithAToastAndChangesNothing) {
  a.store.kids = true;
  a.catalog.live_group = "3";
  a.run(gui, {Action::OpenGroup{"1"}});
  ASSERT_TRUE(a.signin.toast_slot);
  EXPECT_EQ(a.signin.toast_slot->first, "Not in Kids.");
  EXPECT_EQ(a.catalog.live_group, "3");

  a.signin.toast_slot.reset();
  a.run(gui, {Action::PlayQueue{{live(30), live(20)}}});
  EXPECT_EQ(a.signin.toast_slot->first, "Not in Kids.");
  EXPECT_FALSE(a.playback.play_queue);

  // The gate refuses an adult target in Kids mode before the dispatcher sees it.
  a.signin.toast_slot.reset();
  a.guarded(gui, true, {Action::OpenGroup{"__all"}});
  EXPECT_EQ(a.signin.toast_slot->first, "Not in Kids.");
  EXPECT_FALSE(a.pin.pin_prompt);

  // The built-in player (its library answered as loaded) gets the request.
  a.watching.mpv_available = [] { return std::expected<void, std::string>{}; };
  a.run(gui, {Action::Play{live(30)}});
  ASSERT_TRUE(a.playback.play_queue);
  EXPECT_EQ(a.playback.play_queue->size(), 1u);
}

TEST_F(AppGate, TwoToastsInOneFrameShowTheLater) {
  a.store.kids = true;
  gui.time = 10;
  a.run(gui, {Action::OpenGroup{"2"}});
  a.toast(gui, "Added to Favorites");
  ASSERT_TRUE(a.signin.toast_slot);
  EXPECT_EQ(a.signin.toast_slot->first, "Added to Favorites");
  EXPECT_DOUBLE_EQ(a.signin.toast_slot->second, 13.5);
}

TEST_F(AppGate, LockedAdultContentWaitsForThePin) {
  a.guarded(gui, true, {Action::OpenGroup{"2"}});
  ASSERT_TRUE(a.pin.pin_prompt);
  EXPECT_EQ(a.pin.pin_prompt->action, (Action{Action::OpenGroup{"2"}}));
  EXPECT_EQ(a.pin.pin_prompt->digits, "");
  EXPECT_EQ(a.catalog.live_group, "__all");
  EXPECT_FALSE(a.signin.toast_slot);
  a.catalog.unlocked = true;
  a.catalog.live_channel = 10;
  a.guarded(gui, true, {Action::OpenGroup{"2"}});
  EXPECT_EQ(a.catalog.live_group, "2");
  EXPECT_FALSE(a.catalog.live_channel);
}

TEST_F(AppGate, LeavingKidsGoesHomeAndSaves) {
  a.store.kids = true;
  a.store.live_group = "1";
  a.store.live_channel = 10;
  a.shell.screen = app::Screen::Live;
  a.run(gui, {Action::LeaveKids{}});
  EXPECT_FALSE(a.signin.toast_slot);
  EXPECT_FALSE(a.store.kids);
  EXPECT_EQ(a.shell.screen, app::Screen::Home);
  EXPECT_EQ(a.catalog.live_group, "1");
  EXPECT_EQ(a.catalog.live_channel, 10);
  a.flush_saves();
  EXPECT_NE(testing::slurp(dir / "data.json").find("\"kids\": false"), std::string::npos);
}

TEST_F(AppGate, OpenDetailsAsksOnce) {
  a.catalog.catalogs[Kind::Movie].fill(testing::three_cats(), {item(5, "film", "1")});
  a.run(gui, {Action::OpenDetails{Kind::Movie, 5}});
  a.run(gui, {Action::OpenDetails{Kind::Movie, 5}});
  EXPECT_EQ(a.catalog.details_for, std::make_pair(Kind::Movie, int64_t{5}));
  EXPECT_EQ(a.catalog.outbox.size(), 1u);
}

// A listing counts as in flight only once the pool took it: a refused send (the pool has
// stopped) gives its place back, so a dead pool cannot use up the 24 places for good.
TEST_F(AppGate, OnlyListingsThePoolTookCountAsInFlight) {
  std::optional<api::Receiver<api::Req>> pool;
  api::Sender<api::Resp> keep;
  a.spawn_pool = [&] {
    auto [tx, rx] = api::channel<api::Req>();
    auto [rtx, rrx] = api::channel<api::Resp>();
    pool.emplace(std::move(rx));
    keep = rtx;
    return std::pair{tx, rrx};
  };
  a.start_pool();
  a.want_epg(10);
  a.want_epg(20);
  EXPECT_EQ(a.catalog.listings_pending, 2u);
  a.flush_requests();
  EXPECT_EQ(a.catalog.listings_pending, 2u);
  EXPECT_TRUE(pool->try_recv());

  pool.reset();  // the workers are gone: every later send is refused
  a.want_epg(30);
  a.want_details(Kind::Movie, 10);  // other requests leave the count alone
  a.flush_requests();
  EXPECT_EQ(a.catalog.listings_pending, 2u);
  EXPECT_TRUE(a.catalog.outbox.empty());
  EXPECT_TRUE(a.catalog.listings_asked.contains(30));  // asked once, not again
}

}  // namespace
}  // namespace tulvitv
