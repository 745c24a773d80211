// Tuning a tile in place, the back-to memory, channel stepping and the "Back to" channel.
#include <gtest/gtest.h>

#include "app_support.hpp"

using namespace tulvitv::testing;

namespace {

PlayReq ch(int64_t id) { return tulvitv::testing::live(id); }

// ---- tuning, on scripted players and an injected wall clock

struct Tuned {
  Rig rig;
  std::shared_ptr<Script> s = std::make_shared<Script>();
  Watch w = watch_of({{ch(1), s}});
  Tile& t() { return w.tiles.front(); }
  // Tunes the tile to channel `id` at `at_ms` after the rig's start.
  void tune(int64_t id, int64_t at_ms) {
    tune_tile(t(), ch(id), {{"alang", "fi"}}, rig.current_channel, rig.back_to, rig.wall_ms + at_ms);
  }
};

TEST(Tune, BackToFollowsTheTenSecondRule) {
  Tuned x;
  x.tune(1, 0);
  x.tune(2, 20'000);  // 1 was watched for 20 s
  ASSERT_EQ(x.rig.back_to, 1);
  x.tune(3, 29'000);  // 2 for 9 s: the earlier target stays
  EXPECT_EQ(x.rig.back_to, 1);
  x.tune(4, 39'000);  // 3 for 10 s: it becomes the target
  EXPECT_EQ(x.rig.back_to, 3);
  x.tune(3, 40'000);  // tuning to the target clears it
  EXPECT_FALSE(x.rig.back_to);
  // Tuning the playing channel keeps its start time.
  x.tune(3, 45'000);
  ASSERT_TRUE(x.rig.current_channel);
  EXPECT_EQ(*x.rig.current_channel, std::make_pair(int64_t{3}, x.rig.wall_ms + 40'000));
}

TEST(Tune, StartsTheTileOverInTheSamePlayer) {
  Tuned x;
  Tile& t = x.t();
  t.error = TileError{STOPPED, ""};
  t.retries = 2;
  t.started = t.behind = t.recent_added = true;
  t.last_dur = 30;
  t.retry_due = 4.0;
  t.stall_since = t.first_play = 1.0;
  t.tried = {7, 8};
  x.tune(5, 0);
  EXPECT_FALSE(t.error);
  EXPECT_EQ(t.retries, 0u);
  EXPECT_FALSE(t.started || t.behind || t.recent_added);
  EXPECT_EQ(t.last_dur, 0);
  EXPECT_FALSE(t.retry_due || t.stall_since || t.first_play);
  EXPECT_TRUE(t.tried.empty());
  EXPECT_EQ(x.s->prop("alang"), "fi");
  ASSERT_EQ(x.s->cmds.size(), 1u);
  EXPECT_EQ(x.s->cmds[0], (std::vector<std::string>{"loadfile", ch(5).url}));
  EXPECT_EQ(t.live_id(), 5);
  EXPECT_EQ(x.w.tiles.size(), 1u);
}

// ---- the application's tune, stepping and "Back to"

class Channels : public WatchApp {};

TEST_F(Channels, TuneRefusedInKidsModeLeavesTheTile) {
  load(numbered(5, {3}));
  watch({*app.live_req(item(1001))});
  app.store.kids = true;
  watch::Tile& t = app.watching.watch->tiles.front();
  t.retries = 1;
  app.tune(t, item(1003));
  EXPECT_EQ(t.live_id(), 1001);
  EXPECT_EQ(t.retries, 1u);
  EXPECT_TRUE(cmds("loadfile").empty());
  EXPECT_FALSE(app.signin.toast_slot);
}

TEST_F(Channels, TuneInAGridRunsTheBackToRules) {
  load(numbered(5));
  watch({*app.live_req(item(1001)), *app.live_req(item(1002))});
  app.watching.current_channel = std::pair{int64_t{1001}, tulvitv::store::now_ms() - 60'000};
  app.watching.back_to.reset();
  app.tune(app.watching.watch->tiles[1], item(1004));
  EXPECT_EQ(app.watching.watch->tiles[1].live_id(), 1004);
  EXPECT_EQ(app.watching.back_to, 1001);
  ASSERT_TRUE(app.watching.current_channel);
  EXPECT_EQ(app.watching.current_channel->first, 1004);
  // The same player loaded it.
  EXPECT_EQ(players.size(), 2u);
  ASSERT_EQ(players[1]->loads(), 1u);
}

TEST(Stepping, StepChannelTable) {
  const std::vector<int64_t> five{1, 2, 3, 4, 5};
  struct Case {
    const char* name;
    std::vector<int64_t> ids;
    std::optional<int64_t> cur;
    int64_t step;
    std::vector<int64_t> skip;
    std::vector<size_t> blocked;
    std::optional<size_t> want;
  };
  const std::vector<Case> cases{
      {"one channel, next", {7}, 7, 1, {}, {}, 0},
      {"one channel, previous", {7}, 7, -1, {}, {}, 0},
      {"others on tiles, next", five, 1, 1, {2, 3, 4}, {}, 4},
      {"others on tiles, previous", five, 1, -1, {2, 3, 4}, {}, 4},
      {"previous wraps", five, 1, -1, {}, {}, 4},
      {"next wraps", five, 5, 1, {}, {}, 0},
      {"adult skipped while locked", {1, 2, 3}, 1, 1, {}, {1}, 2},
      {"adult given once unlocked", {1, 2, 3}, 1, 1, {}, {}, 1},
      {"all blocked: itself", {1, 2, 3}, 1, 1, {}, {1, 2}, 0},
      {"no current channel", five, std::nullopt, 1, {}, {}, std::nullopt},
      {"current not in the group", five, 9, 1, {}, {}, std::nullopt},
      {"empty group", {}, 1, 1, {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto blocked = [&](size_t i) { return std::find(c.blocked.begin(), c.blocked.end(), i) != c.blocked.end(); };
    EXPECT_EQ(step_channel(c.ids, c.cur, c.step, c.skip, blocked), c.want);
  }
}

TEST_F(Channels, NextChannelOverTheCatalogue) {
  // Five channels, the third adult.
  load(numbered(5, {3}));
  watch({*app.live_req(item(1002))});
  auto next = [&](int64_t d) {
    auto c = app.next_channel(*app.watching.watch, d);
    return c ? c->id : 0;
  };
  EXPECT_EQ(next(1), 1004);  // the adult one skipped while locked
  EXPECT_EQ(next(-1), 1001);
  app.catalog.unlocked = true;
  EXPECT_EQ(next(1), 1003);

  // Grid: tiles on 2, 3 and 4, the active one on 1 (no adult channel here: an adult tile carries
  // no channel id).
  app.end_watch();
  load(numbered(5));
  watch({*app.live_req(item(1001)), *app.live_req(item(1002)), *app.live_req(item(1003)),
         *app.live_req(item(1004))});
  app.watching.watch->active = 0;
  EXPECT_EQ(next(1), 1005);
  EXPECT_EQ(next(-1), 1005);

  // A film, or a channel the chosen group does not hold: nothing.
  app.end_watch();
  watch({film()});
  EXPECT_EQ(next(1), 0);
  app.end_watch();
  watch({tulvitv::testing::live(2002, "Elsewhere")});
  EXPECT_EQ(next(1), 0);
}

TEST_F(Channels, BackToTable) {
  load(numbered(5, {3}));
  watch({*app.live_req(item(1001))});
  auto back = [&] {
    auto c = app.previous_item(*app.watching.watch);
    return c ? c->id : 0;
  };
  app.watching.back_to = 1002;
  EXPECT_EQ(back(), 1002);
  app.watching.back_to = 1001;  // the channel playing
  EXPECT_EQ(back(), 0);
  app.watching.back_to = 1003;  // adult while locked
  EXPECT_EQ(back(), 0);
  app.catalog.unlocked = true;
  EXPECT_EQ(back(), 1003);
  app.watching.back_to = 1009;  // not in the catalogue
  EXPECT_EQ(back(), 0);
  app.watching.back_to.reset();
  EXPECT_EQ(back(), 0);
  // Two tiles: none.
  app.watching.back_to = 1002;
  app.end_watch();
  watch({*app.live_req(item(1001)), *app.live_req(item(1004))});
  EXPECT_EQ(back(), 0);
  // A film: none.
  app.end_watch();
  watch({film()});
  EXPECT_EQ(back(), 0);
}

// The key path: PageUp tunes the next channel in the same player, and after 10 s "L" goes back.
TEST_F(Channels, PageUpThenBackToOverKeys) {
  load(numbered(5));
  watch({*app.live_req(item(1001))});
  app.watching.current_channel = std::pair{int64_t{1001}, tulvitv::store::now_ms() - 12'000};
  keys({tulvitv::app::Key::PageUp});
  keys({});
  ASSERT_EQ(app.watching.watch->current().live_id(), 1002);
  EXPECT_EQ(app.watching.back_to, 1001);
  EXPECT_EQ(players.size(), 1u);
  keys({tulvitv::app::Key::L});
  keys({});
  EXPECT_EQ(app.watching.watch->current().live_id(), 1001);
  EXPECT_EQ(players.size(), 1u);
}

}  // namespace
