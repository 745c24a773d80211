// Opening and supervision of the watching state over scripted players and a scripted clock.
#include <gtest/gtest.h>

#include "support.hpp"

// Inside the tests' namespace: there `live` is the helper, not the program's namespace of that name.
namespace tulvitv::testing {

namespace {

// Runs one supervision frame at `now` and returns the actions it queued.
std::vector<Act> frame(Watch& w, Rig& rig, double now) {
  // A new Host and a new action list are built for each call, so whatever lasts from one frame to
  // the next lives in the watch or the rig, and the result holds this frame's actions alone.
  Host h = rig.host();
  std::vector<Act> acts;
  supervise(w, h, now, acts);
  return acts;
}

// The rounds start at 1, 4 and 7. In the first, the end seen at 1 sets the reload for 3, so
// nothing loads at 2.9 and one load happens at 3. The fourth end, at 10, finds the reloads used up
// and sets the error in that same frame.
TEST(Supervise, LiveEndReloadsThreeTimesAtTwoSecondsThenStops) {
  Rig rig;
  auto s = std::make_shared<Script>();
  s->st = playing_live();
  Watch w = watch_of({{live(1), s}});
  frame(w, rig, 0);
  ASSERT_TRUE(w.tiles[0].started);
  // The stream ends and never plays again (the player sits idle at 0).
  s->st = PlayerState{};
  double t = 1;
  for (int reload = 1; reload <= 3; ++reload) {
    // Each round reports its own end. The two later frames of a round must not count that end
    // again, or the retry count would run ahead of the round number.
    s->ends();
    frame(w, rig, t);
    EXPECT_EQ(w.tiles[0].retries, uint32_t(reload));
    ASSERT_TRUE(w.tiles[0].retry_due);
    EXPECT_DOUBLE_EQ(*w.tiles[0].retry_due, t + 2);
    frame(w, rig, t + 1.9);
    EXPECT_EQ(s->loads(), size_t(reload - 1)) << "reload " << reload << " came early";
    frame(w, rig, t + 2);
    EXPECT_EQ(s->loads(), size_t(reload));
    EXPECT_FALSE(w.tiles[0].error);
    t += 3;
  }
  s->ends();
  frame(w, rig, t);
  ASSERT_TRUE(w.tiles[0].error);
  // The second field is the detail text; it stays empty here because the stream ended without a
  // failure text.
  EXPECT_EQ(*w.tiles[0].error, (TileError{"This channel stopped.", ""}));
  EXPECT_EQ(s->loads(), 3u);
}

// The end at 1 leads to the reload at 3, and the count still stands at 1 after it: loading alone
// does not clear it. Only the frame that sees the player playing again sets it back to 0, which
// gives a later end the full set of reloads.
TEST(Supervise, PlayingAgainRestartsTheReloadCount) {
  Rig rig;
  auto s = std::make_shared<Script>();
  s->st = playing_live();
  Watch w = watch_of({{live(1), s}});
  frame(w, rig, 0);
  s->st = PlayerState{};
  s->ends();
  frame(w, rig, 1);
  frame(w, rig, 3);
  EXPECT_EQ(w.tiles[0].retries, 1u);
  s->st = playing_live(1);
  frame(w, rig, 4);
  EXPECT_EQ(w.tiles[0].retries, 0u);
}

// Each case runs a single frame on a new rig and looks at tile 0. A null error with `back` true
// means that the end leaves the screen, and an error means that the tile stays and shows its
// message.
TEST(Supervise, OutcomeTable) {
  struct Case {
    const char* name;
    PlayReq req;
    PlayerState st;
    bool fail;
    size_t tiles;
    std::optional<TileError> error;
    bool back;
  };
  PlayerState at89;
  // The two states differ only in position. At 89 of 100 s an end counts as a lost connection, at
  // 91 as the real end, so the cutoff lies between them.
  at89.pos = 89, at89.dur = 100, at89.seekable = true, at89.buffering = false;
  PlayerState at91 = at89;
  at91.pos = 91;
  PlayerState failing_live;  // never played
  const std::vector<Case> cases{
      {"clip cut at 89 of 100 s", film(), at89, false, 1, TileError{"The connection dropped.", ""}, false},
      {"clip ending at 91 of 100 s leaves", film(), at91, false, 1, std::nullopt, true},
      {"film end in a grid", film(), at91, false, 2, TileError{"This one has ended.", ""}, false},
      {"film that fails", film(), at91, true, 1, TileError{"This video didn't open.", "bad file"}, false},
  };
  for (const auto& c : cases) {
    Rig rig;
    auto s = std::make_shared<Script>();
    s->st = c.st;
    std::vector<std::pair<PlayReq, std::shared_ptr<Script>>> ts{{c.req, s}};
    // The second tile is a playing live channel. With it there, the film's end may not leave the
    // screen, as that would take the channel away too, so the film's tile gets a message instead.
    if (c.tiles == 2) {
      auto o = std::make_shared<Script>();
      o->st = playing_live();
      ts.emplace_back(live(5), o);
    }
    Watch w = watch_of(ts);
    if (c.fail) s->fails("bad file");
    else s->ends();
    auto acts = frame(w, rig, 1);
    EXPECT_EQ(w.tiles[0].error, c.error) << c.name;
    // The emptiness check has to come first, since the cases that stay on the screen may queue no
    // action at all and acts[0] would then be out of range.
    EXPECT_EQ(!acts.empty() && std::holds_alternative<act::Back>(acts[0]), c.back) << c.name;
    EXPECT_EQ(s->loads(), 0u) << c.name << ": seekable tiles are never reloaded";
  }
}

// Failures go through the same three delayed reloads as ends: they come at 0, 3 and 6 with loads
// at 2, 5 and 8, and the one at 9 sets the error. Its message is not the one for a stream that
// ended.
TEST(Supervise, LiveFailureShowsThePlayersFailureTextAfterTheReloads) {
  // The detail under the message is the failure text itself, as the player gave it.
  for (const std::string said : {"loading failed", "no audio or video data played", "HTTP 404"}) {
    Rig rig;
    auto s = std::make_shared<Script>();
    Watch w = watch_of({{live(1), s}});
    double t = 0;
    for (int i = 0; i < 3; ++i) {
      s->fails(said);
      frame(w, rig, t);
      EXPECT_FALSE(w.tiles[0].error) << said << ": an error before the reloads ran out";
      frame(w, rig, t + 2);
      t += 3;
    }
    s->fails(said);
    frame(w, rig, t);
    ASSERT_TRUE(w.tiles[0].error) << said;
    EXPECT_EQ(*w.tiles[0].error, (TileError{"This channel isn't playing right now.", said}));
  }
}

// The stall is first seen at 1, so the checks fall at 16 and 31. The frames at 15.9 and 30.9 are
// 14.9 s into each interval and must not ask. A stall that finds no other feed leaves the tile as
// it is, with neither an error nor a reload.
TEST(Supervise, StallWithoutAnotherFeedIsCheckedEveryFifteenSeconds) {
  Rig rig;
  auto s = std::make_shared<Script>();
  s->st = playing_live();
  Watch w = watch_of({{live(1), s}});
  frame(w, rig, 0);
  s->st.buffering = true;
  frame(w, rig, 1);  // the stall starts
  frame(w, rig, 15.9);
  EXPECT_EQ(rig.feed_asks, 0);
  frame(w, rig, 16);
  EXPECT_EQ(rig.feed_asks, 1);
  frame(w, rig, 30.9);
  EXPECT_EQ(rig.feed_asks, 1);
  frame(w, rig, 31);
  EXPECT_EQ(rig.feed_asks, 2);
  EXPECT_FALSE(w.tiles[0].error);
  EXPECT_EQ(s->loads(), 0u);
}

TEST(Supervise, StallSwitchesToAnotherFeedKeepingTheTriedList) {
  Rig rig;
  api::Item other;
  other.id = 2;
  other.name = "Sports Two";
  rig.feeds = {other};
  auto s = std::make_shared<Script>();
  s->st = playing_live();
  Watch w = watch_of({{live(1, "Sports One"), s}});
  frame(w, rig, 0);
  s->st.buffering = true;
  frame(w, rig, 1);
  // This is 15 s after the stall was first seen, the moment of the first feed check, and the
  // switch happens in the same frame.
  frame(w, rig, 16);
  ASSERT_EQ(rig.tunes.size(), 1u);
  EXPECT_EQ(rig.tunes[0].second, 2);
  ASSERT_EQ(rig.toasts.size(), 1u);
  EXPECT_EQ(rig.toasts[0], "Sports One stopped. Switched to Sports Two.");
  // The channel just left goes on the tried list, while the one switched to does not.
  EXPECT_EQ(w.tiles[0].tried, std::vector<int64_t>{1});
}

// With another feed on offer, the first end still gets its reload, due at 2. The second end, at 3,
// tunes away at once instead of using the second and third reloads a channel without an
// alternative would get.
TEST(Supervise, AnotherFeedAllowsOneReloadBeforeTheSwitch) {
  Rig rig;
  api::Item other;
  other.id = 2;
  other.name = "B";
  rig.feeds = {other};
  auto s = std::make_shared<Script>();
  Watch w = watch_of({{live(1, "A"), s}});
  s->ends();
  frame(w, rig, 0);
  EXPECT_TRUE(rig.tunes.empty());
  frame(w, rig, 2);
  EXPECT_EQ(s->loads(), 1u);
  s->ends();
  frame(w, rig, 3);
  EXPECT_EQ(rig.tunes.size(), 1u);
}

// The minute counts from the first playing frame at 10: 69.9 is 59.9 s in and adds nothing, 70 is
// exactly 60 s and adds the channel.
TEST(Supervise, RecentsJoinedOnceAfterAMinute) {
  Rig rig;
  auto s = std::make_shared<Script>();
  s->st = playing_live();
  Watch w = watch_of({{live(7), s}});
  frame(w, rig, 10);
  frame(w, rig, 69.9);
  EXPECT_TRUE(rig.store.recent.empty());
  // A repaint has to be asked for ahead of time, or a screen without input might draw no frame
  // when the minute is up.
  EXPECT_FALSE(rig.repaints.empty());
  rig.wall_ms = 1'700'000'060'000;
  frame(w, rig, 70);
  ASSERT_EQ(rig.store.recent.size(), 1u);
  EXPECT_EQ(rig.store.recent[0].stream_id, 7);
  // The entry's time comes from the wall clock in milliseconds, not from the frame time passed to
  // supervise.
  EXPECT_EQ(rig.store.recent[0].updated, 1'700'000'060'000);
  // The count is taken after the channel was added, so the frame at 200 shows that a channel
  // already noted causes no further save.
  int saves = rig.saves;
  frame(w, rig, 200);
  EXPECT_EQ(rig.store.recent.size(), 1u);
  EXPECT_EQ(rig.saves, saves);
}

// The first two failures each fetch a new film and the third does not, so there are two picks for
// three failures and the error shows on the last film. No film plays in between, which is what
// makes the failures a row.
TEST(Supervise, ShuffleStopsOnTheThirdFailureInARow) {
  Rig rig;
  auto s = std::make_shared<Script>();
  std::vector<Tile> ts;
  ts.push_back(Tile::open(std::make_unique<ScriptedPlayer>(s), film("E1"), ShuffleRun{}));
  Watch w = Watch::start(std::move(ts), 0, false, false);
  int picks = 0;
  Host h = rig.host();
  // The picks are numbered from E2, because E1 is the film the tile was opened with.
  h.shuffle_next = [&](ShuffleRun&) -> std::optional<PlayReq> { return film("E" + std::to_string(++picks + 1)); };
  std::vector<Act> acts;
  for (int i = 0; i < 3; ++i) {
    s->fails("gone");
    supervise(w, h, i, acts);
  }
  EXPECT_EQ(picks, 2);
  ASSERT_TRUE(w.tiles[0].error);
  EXPECT_EQ(w.tiles[0].error->message, "This video didn't open.");
}

// The flag passed to request_events is its quiet flag. The first frame, with nothing loaded, asks
// with false; while a request is pending nothing is asked; the schedule set for the third frame
// leads to a request with true.
TEST(Supervise, ScheduleAskedOnceForLiveTiles) {
  Rig rig;
  std::vector<bool> asked;
  auto s = std::make_shared<Script>();
  Watch w = watch_of({{live(1), s}});
  Host h = rig.host();
  Schedule sch;
  // The schedule is captured by reference, so changing `sch` between frames changes what the same
  // Host reports.
  h.schedule = [&] { return sch; };
  h.request_events = [&](bool quiet) { asked.push_back(quiet); };
  std::vector<Act> acts;
  supervise(w, h, 0, acts);
  EXPECT_EQ(asked, std::vector<bool>{false});
  sch.pending = true;
  supervise(w, h, 1, acts);
  sch = Schedule{true, false, false, 301};
  supervise(w, h, 2, acts);
  EXPECT_EQ(asked, (std::vector<bool>{false, true}));
  sch = Schedule{false, true, false, 1000};  // a failed load is not retried from here
  supervise(w, h, 3, acts);
  EXPECT_EQ(asked.size(), 2u);
}

// ---- opening

TEST(Open, QueueBecomesTilesFirstWithSoundAndStopsAtTheFirstFailure) {
  // The third address fails to open, yet the two tiles opened before it stay. The first opens with
  // sound and the second quiet.
  Rig rig;
  std::optional<Watch> w;
  Host h = rig.host();
  auto q = std::vector<PlayReq>{live(1), live(2), live(3)};
  rig.open_fails_at = q[2].url;
  open_queue(w, h, q, std::nullopt, 5, false);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->tiles.size(), 2u);
  EXPECT_EQ(rig.quiet, (std::vector<bool>{false, true}));
  EXPECT_EQ(rig.toasts, std::vector<std::string>{"could not open Channel 3"});
  EXPECT_EQ(rig.opened[0]->prop("audio-spdif"), "");
  EXPECT_EQ(rig.saves, 1);
  EXPECT_DOUBLE_EQ(w->last_activity, 5);
  EXPECT_TRUE(w->controls_shown);
  // Two tiles are open but only one hold is counted: it belongs to the watch, not to a tile, and
  // goes when the watch is destroyed.
  EXPECT_EQ(Awake::held(), 1);
  w.reset();
  EXPECT_EQ(Awake::held(), 0);
}

// With the player set to "auto", a single video that fails to open is handed to the outside
// player, so there is no watch and no toast either.
TEST(Open, SingleAutoFailureGoesOutsideAndFilmKeepsPlaying) {
  Rig rig;
  std::optional<Watch> w;
  Host h = rig.host();
  rig.store.player = "auto";
  rig.open_fails_at = film().url;
  open_queue(w, h, {film()}, std::nullopt, 0, false);
  EXPECT_FALSE(w);
  EXPECT_EQ(rig.outside, std::vector<std::string>{film().url});
  EXPECT_TRUE(rig.toasts.empty());
  rig.open_fails_at.reset();
  open_queue(w, h, {film()}, std::nullopt, 0, false);
  ASSERT_TRUE(w);
  ASSERT_TRUE(rig.playing);
  EXPECT_EQ(rig.playing->resume.key, "movie:9");
  // This is true before any supervision frame has run, so it is set on opening and does not wait
  // for the player's state.
  EXPECT_TRUE(w->tiles[0].was_seekable);
}

// Whether `w` already holds a watch decides what happens to the timer: the first call finds none
// and clears the 5, the second replaces a running watch and leaves the 99 alone.
TEST(Open, NewQueueKeepsFullScreenAndSleepTimerFirstWatchClearsIt) {
  Rig rig;
  std::optional<Watch> w;
  Host h = rig.host();
  rig.sleep_at = 5;
  open_queue(w, h, {live(1)}, std::nullopt, 0, false);
  EXPECT_FALSE(rig.sleep_at);
  w->full_screen = true;
  rig.sleep_at = 99;
  open_queue(w, h, {live(2)}, std::nullopt, 1, false);
  EXPECT_EQ(rig.end_watches, 1);
  EXPECT_TRUE(w->full_screen);
  EXPECT_EQ(rig.sleep_at, 99);
  // Demo mode with KESTO_SLEEP_SECS starts the timer with the first watch.
  std::optional<Watch> d;
  // `d` is empty, so this counts as a first watch again: the old timer value is replaced by the
  // wall clock plus 30 s in milliseconds.
  h.demo = true;
  h.demo_sleep_secs = 30;
  open_queue(d, h, {live(1)}, std::nullopt, 0, false);
  EXPECT_EQ(rig.sleep_at, rig.wall_ms + 30'000);
}

// Four tiles are the limit. A fifth is turned down before a player is opened for it, and without a
// toast.
TEST(Open, FifthTileIgnoredAndAddingLeavesTheEnlargedView) {
  Rig rig;
  std::optional<Watch> w;
  Host h = rig.host();
  open_queue(w, h, {live(1), live(2)}, std::nullopt, 0, false);
  w->enlarged = true;
  add_tile(w, h, live(3));
  EXPECT_FALSE(w->enlarged);
  add_tile(w, h, live(4));
  ASSERT_EQ(w->tiles.size(), 4u);
  size_t opened = rig.opened.size();
  add_tile(w, h, live(5));
  EXPECT_EQ(w->tiles.size(), 4u);
  EXPECT_EQ(rig.opened.size(), opened);
  EXPECT_TRUE(rig.toasts.empty());
  // Adding needs a running watch; without one the call does nothing and does not start one.
  std::optional<Watch> none;
  add_tile(none, h, live(6));
  EXPECT_FALSE(none);
}

TEST(BackTo, AChannelBecomesTheTargetOnlyAfterTenSeconds) {
  struct Step {
    int64_t id, t_ms;
    std::optional<int64_t> back_to;
  };
  const std::vector<Step> steps{
      {1, 0, std::nullopt},
      {2, 9'999, std::nullopt},  // 1 played less than 10 s
      {3, 20'000, 2},            // 2 played 10 s or more
      {3, 25'000, 2},            // same channel keeps its start
      {2, 31'000, 3},            // 3 started at 20 s: 11 s
      {3, 32'000, std::nullopt},  // back to the target within 10 s: it is cleared
  };
  // Both values carry over from step to step, so the order of the table matters. For example,
  // channel 2 runs from 9,999 to 20,000 ms, which is 10,001 ms, and so becomes the target when
  // channel 3 starts.
  std::optional<std::pair<int64_t, int64_t>> cur;
  std::optional<int64_t> back;
  for (const auto& s : steps) {
    note_channel(cur, back, s.id, s.t_ms);
    EXPECT_EQ(back, s.back_to) << "channel " << s.id << " at " << s.t_ms;
  }
}

// ---- end of the frame

TEST(EndFrame, MultiscreenSetOnlyWhenAllTilesAreLiveWithoutAdultOnes) {
  // An adult channel is left out of the saved set but does not stop the others from being saved:
  // 1, 2 and 3 with 2 marked give 1 and 3. A film among the tiles, as in the second half, keeps
  // the whole set from being saved.
  Rig rig;
  rig.adult = {2};
  Host h = rig.host();
  auto a = std::make_shared<Script>(), b = std::make_shared<Script>(), c = std::make_shared<Script>();
  Watch w = watch_of({{live(1), a}, {live(2), b}, {live(3), c}});
  std::vector<Act> acts;
  supervise(w, h, 0, acts);
  EXPECT_FALSE(end_frame(w, h, false));
  EXPECT_EQ(rig.store.multiscreen, (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(rig.saves, 1);
  end_frame(w, h, false);
  EXPECT_EQ(rig.saves, 1) << "an equal set is not saved again";

  Rig mixed;
  Host hm = mixed.host();
  Watch m = watch_of({{live(1), a}, {film(), b}});
  supervise(m, hm, 0, acts);
  end_frame(m, hm, false);
  EXPECT_TRUE(mixed.store.multiscreen.empty());
}

// A true result means that the watch is to be left. The timer is compared with the wall clock and
// is due at the exact millisecond: one later is still running, an equal one leaves and is cleared,
// so it can't end the next watch too.
TEST(EndFrame, BackAndAnExpiredSleepTimerLeaveAndLeaveFullScreen) {
  Rig rig;
  Host h = rig.host();
  auto s = std::make_shared<Script>();
  Watch w = watch_of({{live(1), s}});
  EXPECT_FALSE(end_frame(w, h, false));
  w.full_screen = true;
  EXPECT_TRUE(end_frame(w, h, true));
  EXPECT_EQ(rig.fullscreen_calls, std::vector<bool>{false});
  rig.sleep_at = rig.wall_ms + 1;
  EXPECT_FALSE(end_frame(w, h, false));
  rig.sleep_at = rig.wall_ms;
  EXPECT_TRUE(end_frame(w, h, false));
  EXPECT_FALSE(rig.sleep_at);
}

}  // namespace

}  // namespace tulvitv::testing
