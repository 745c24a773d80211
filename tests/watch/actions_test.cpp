// The watch actions, the shared word functions and the player operations.
#include <gtest/gtest.h>

#include "support.hpp"
#include "support/temp.hpp"

using namespace tulvitv::testing;

namespace {

// Both scripts stay in the test's hands after a tile takes one, so a test can change what the
// player reports between runs and read back the properties and commands it was sent.
struct Two {
  std::shared_ptr<Script> a = std::make_shared<Script>(), b = std::make_shared<Script>();
};

// Applies the acts as one batch at the clock time `now`, in seconds. The host is made anew each
// time while the rig and the watch carry over, so what one call stores or tunes is still there for
// the next.
Applied run(Watch& w, Rig& rig, std::vector<Act> acts, double now = 10) {
  Host h = rig.host();
  return apply(w, h, now, acts);
}

TEST(Actions, VolumeStepsAddUpWithinZeroToHundred) {
  struct Case {
    int64_t start;
    std::vector<int64_t> steps;
    int64_t want;
  };
  // Steps in one batch build on each other: 50 goes to 55, then 60. The ends hold: 98 + 5 stops at
  // 100 and 3 - 5 at 0.
  const std::vector<Case> cases{{50, {5, 5}, 60}, {98, {5}, 100}, {3, {-5}, 0}, {5, {-4}, 1}, {5, {-3}, 2}};
  for (const auto& c : cases) {
    Rig rig;
    rig.store.volume = c.start;
    Two p;
    Watch w = watch_of({{live(1), p.a}});
    // Starts muted, so that the checks below show a volume step also lifting the mute, in the
    // watch and in the player.
    w.muted = true;
    std::vector<Act> acts;
    for (auto d : c.steps) acts.push_back(act::Volume{d});
    run(w, rig, acts);
    EXPECT_EQ(rig.store.volume, c.want) << c.start;
    EXPECT_FALSE(w.muted);
    EXPECT_EQ(p.a->prop("volume"), std::to_string(c.want));
    EXPECT_EQ(p.a->prop("mute"), "no");
  }
}

TEST(Actions, OnlyTheActiveTileIsAudible) {
  Rig rig;
  Two p;
  Watch w = watch_of({{live(1), p.a}, {live(2), p.b}});
  // There is no tile 7; with two tiles the choice lands on the last one, index 1. The mute flags
  // must move with it, or both channels would sound at once.
  run(w, rig, {act::Select{7}});
  EXPECT_EQ(w.active, 1u);
  EXPECT_EQ(p.a->prop("mute"), "yes");
  EXPECT_EQ(p.b->prop("mute"), "no");
  run(w, rig, {act::Mute{}});
  EXPECT_EQ(p.b->prop("mute"), "yes");
}

// The acts of a batch are applied in turn, each seeing the menu the one before it left. A press on
// the open menu closes it, a press on another replaces it.
TEST(Actions, SameMenuTwiceChangesNothing) {
  Rig rig;
  Two p;
  Watch w = watch_of({{live(1), p.a}});
  run(w, rig, {act::Menu{Menu::Audio}, act::Menu{Menu::Audio}});
  EXPECT_FALSE(w.menu);
  w.menu = Menu::Speed;
  run(w, rig, {act::Menu{Menu::Audio}, act::Menu{Menu::Audio}});
  EXPECT_FALSE(w.menu) << "another menu replaces the open one; the second press closes it";
  // Starting open, the first press closes the menu and the second opens it again, so the pair ends
  // where it began.
  w.menu = Menu::Audio;
  run(w, rig, {act::Menu{Menu::Audio}, act::Menu{Menu::Audio}});
  EXPECT_EQ(w.menu, Menu::Audio);
}

TEST(Actions, CloseScreenWithOneTileAndOnTheLast) {
  Rig rig;
  Two p;
  Watch one = watch_of({{live(1), p.a}});
  // The last remaining tile can't be closed: the act leaves it in place and doesn't ask for the
  // focus to be released.
  EXPECT_FALSE(run(one, rig, {act::CloseScreen{}}).release_focus);
  EXPECT_EQ(one.tiles.size(), 1u);

  auto c = std::make_shared<Script>();
  Watch w = watch_of({{live(1), p.a}, {live(2), p.b}, {live(3), c}});
  // The active tile is the last of three. Once it is gone index 2 would point past the end, so the
  // active index must drop to 1, which is still "Channel 2".
  w.active = 2;
  w.enlarged = true;
  w.menu = Menu::Audio;
  EXPECT_TRUE(run(w, rig, {act::CloseScreen{}}).release_focus);
  ASSERT_EQ(w.tiles.size(), 2u);
  EXPECT_EQ(w.active, 1u);
  EXPECT_EQ(w.tiles[1].req.title, "Channel 2");
  EXPECT_FALSE(w.enlarged);
  EXPECT_FALSE(w.menu);
}

// Back undoes one level at a time: the first only ends the enlarged view, the second asks to leave
// the player.
TEST(Actions, BackInAnEnlargedGridReturnsToTheGrid) {
  Rig rig;
  Two p;
  Watch w = watch_of({{live(1), p.a}, {live(2), p.b}});
  w.enlarged = true;
  EXPECT_FALSE(run(w, rig, {act::Back{}}).leave);
  EXPECT_FALSE(w.enlarged);
  EXPECT_TRUE(run(w, rig, {act::Back{}}).leave);
  // Enlarging needs two tiles.
  Watch one = watch_of({{live(1), p.a}});
  run(one, rig, {act::Enlarge{}});
  EXPECT_FALSE(one.enlarged);
}

TEST(Actions, SeekByOnALiveRewindWindowChainsWithinOneSecond) {
  Rig rig;
  Two p;
  p.a->st = playing_live(100);
  // A live channel is sought by absolute position inside this range, 0 to 110 s here.
  p.a->st.range = std::pair{0.0, 110.0};
  Watch w = watch_of({{live(1), p.a}});
  run(w, rig, {act::SeekBy{-10}}, 10);
  // Within a second the step counts from the last target, 90, and not from the reported 100,
  // giving 80. Otherwise quick presses would all land on 90.
  run(w, rig, {act::SeekBy{-10}}, 10.5);  // the player still reports 100
  ASSERT_EQ(p.a->cmds.size(), 2u);
  EXPECT_EQ(p.a->cmds[0], (std::vector<std::string>{"seek", "90.00", "absolute+exact"}));
  EXPECT_EQ(p.a->cmds[1], (std::vector<std::string>{"seek", "80.00", "absolute+exact"}));
  EXPECT_TRUE(w.tiles[0].behind);
  run(w, rig, {act::SeekBy{-10}}, 12);  // over a second later: from the position again
  EXPECT_EQ(p.a->cmds[2][1], "90.00");
  // A seekable film seeks relative.
  Two f;
  f.a->st.seekable = true;
  Watch fw = watch_of({{film(), f.a}});
  run(fw, rig, {act::SeekBy{-2.5}});
  EXPECT_EQ(f.a->cmds[0], (std::vector<std::string>{"seek", "-2.5", "relative+exact"}));
  run(fw, rig, {act::SeekTo{61.25}});
  // The target goes out with one decimal, and the tie in 61.25 falls to the even digit, 61.2.
  EXPECT_EQ(f.a->cmds[1], (std::vector<std::string>{"seek", "61.2", "absolute"}));
}

TEST(Actions, RetryOnAFilmResumesWhereItStopped) {
  Rig rig;
  Two p;
  p.a->st.pos = 41.6;
  Watch w = watch_of({{film(), p.a}});
  w.tiles[0].error = TileError{"The connection dropped.", ""};
  w.tiles[0].retries = 2;
  // Tile 5 doesn't exist, so its retry is passed over and only one load follows. The film's
  // position of 41.6 s is rounded to a start of 42.
  EXPECT_TRUE(run(w, rig, {act::Retry{0}, act::Retry{5}}).release_focus);
  EXPECT_FALSE(w.tiles[0].error);
  EXPECT_EQ(w.tiles[0].retries, 0u);
  EXPECT_EQ(p.a->prop("start"), "42");
  EXPECT_EQ(p.a->loads(), 1u);
  // A live channel restarts without a start point.
  Two l;
  l.a->st.pos = 30;
  Watch lw = watch_of({{live(1), l.a}});
  run(lw, rig, {act::Retry{0}});
  EXPECT_FALSE(l.a->prop("start"));
}

TEST(Actions, TrackChoicesAreStored) {
  struct Case {
    act::Track t;
    std::string audio, sub;
    int saves;
  };
  // Switching subtitles off is stored as "no", and a track with a language stores that language.
  // The audio track without one still reaches the player, but stores and saves nothing.
  const std::vector<Case> cases{
      {{"sid", "no", std::nullopt}, "", "no", 1},
      {{"sid", "3", "fin"}, "", "fin", 1},
      {{"aid", "2", "jpn"}, "jpn", "", 1},
      {{"aid", "2", std::nullopt}, "", "", 0},
  };
  for (const auto& c : cases) {
    Rig rig;
    Two p;
    Watch w = watch_of({{film(), p.a}});
    w.menu = Menu::Subtitles;
    run(w, rig, {c.t});
    EXPECT_EQ(p.a->prop(c.t.p), c.t.id);
    EXPECT_EQ(rig.store.audio_lang, c.audio);
    EXPECT_EQ(rig.store.sub_lang, c.sub);
    EXPECT_EQ(rig.saves, c.saves);
    EXPECT_FALSE(w.menu);
  }
}

TEST(Actions, AudioDelayClampsAndReachesEveryTile) {
  Rig rig;
  Two p;
  Watch w = watch_of({{live(1), p.a}, {live(2), p.b}});
  // The limit applies after each act, not to the sum: 3000 stops at 2000, then 2000 - 5000 stops
  // at -2000 and + 50 gives -1950. The player gets the value in seconds.
  run(w, rig, {act::AudioDelay{1500}, act::AudioDelay{1500}});
  EXPECT_EQ(rig.store.audio_delay_ms, 2000);
  EXPECT_EQ(p.a->prop("audio-delay"), "2.000");
  EXPECT_EQ(p.b->prop("audio-delay"), "2.000");
  run(w, rig, {act::AudioDelay{-5000}, act::AudioDelay{50}});
  EXPECT_EQ(rig.store.audio_delay_ms, -1950);
  EXPECT_EQ(p.b->prop("audio-delay"), "-1.950");
}

TEST(Actions, PictureSizeTable) {
  struct Case {
    std::string v, keep, pan, aspect;
  };
  // Each choice writes all three properties, so nothing of an earlier choice lingers. An aspect of
  // -1 means no override.
  const std::vector<Case> cases{{"16:9", "yes", "0", "16:9"}, {"4:3", "yes", "0", "4:3"},
                                {"fill", "yes", "1.0", "-1"}, {"stretch", "no", "0", "-1"},
                                {"fit", "yes", "0", "-1"},    {"zoom", "yes", "0", "-1"}};
  for (const auto& c : cases) {
    Rig rig;
    Two p;
    Watch w = watch_of({{live(1), p.a}, {live(2), p.b}});
    run(w, rig, {act::Picture{c.v}});
    EXPECT_EQ(rig.store.picture, c.v);
    for (auto& s : {p.a, p.b}) {
      EXPECT_EQ(s->prop("keepaspect"), c.keep) << c.v;
      EXPECT_EQ(s->prop("panscan"), c.pan) << c.v;
      EXPECT_EQ(s->prop("video-aspect-override"), c.aspect) << c.v;
    }
  }
}

TEST(Actions, SpeedPauseGoLiveAndFullScreen) {
  Rig rig;
  Two p;
  p.a->st = playing_live();
  Watch w = watch_of({{live(1), p.a}});
  run(w, rig, {act::Pause{}});
  EXPECT_TRUE(w.tiles[0].behind) << "pausing live puts it behind";
  // Pause goes by the state the player reports, so the script must say it is paused for the next
  // act to resume.
  p.a->st.paused = true;
  run(w, rig, {act::Pause{}});
  EXPECT_TRUE(w.tiles[0].behind) << "resuming keeps it behind";
  run(w, rig, {act::GoLive{}});
  EXPECT_FALSE(w.tiles[0].behind);
  EXPECT_EQ(p.a->prop("pause"), "no");
  run(w, rig, {act::Speed{1.5f}});
  EXPECT_EQ(p.a->prop("speed"), "1.5");
  EXPECT_FLOAT_EQ(rig.store.speed, 1.5f);
  // Each act flips the state the previous one left, even within a batch.
  run(w, rig, {act::FullScreen{}, act::FullScreen{}});
  EXPECT_EQ(rig.fullscreen_calls, (std::vector<bool>{true, false}));
  w.phone = true;
  run(w, rig, {act::FullScreen{}});
  EXPECT_TRUE(w.full_video);
}

TEST(Actions, ChannelNumberTunesTheActiveTileAndTuneNotesBackTo) {
  Rig rig;
  api::Item twelve;
  twelve.id = 120;
  twelve.num = 12;
  twelve.name = "Twelve";
  rig.channels = {twelve};
  Two p;
  Watch w = watch_of({{live(1), p.a}});
  // The number is matched against the channel's `num`, and the tune carries its id: 12 finds 120.
  // No channel has 13, so it tunes nothing.
  run(w, rig, {act::ChannelNumber{12}, act::ChannelNumber{13}});
  ASSERT_EQ(rig.tunes.size(), 1u);
  EXPECT_EQ(rig.tunes[0].second, 120);
  w.menu = Menu::MiniGuide;
  api::Item five;
  five.id = 5;
  EXPECT_TRUE(run(w, rig, {act::Tune{five}}, 20).release_focus);
  // The channel to go back to is the one tuned by number above, so this part depends on that run.
  EXPECT_EQ(rig.back_to, 120);
  // Tuning at 20 sets the last activity three seconds back, to 17.
  EXPECT_DOUBLE_EQ(w.last_activity, 17);
  EXPECT_FALSE(w.menu);
  run(w, rig, {act::ClearRecent{}});
  EXPECT_FALSE(rig.back_to);
}

// ---- shared functions

TEST(Words, Table) {
  EXPECT_EQ(minutes_words(0), "0 min");
  // Part minutes round up: 61 s is 2 min, and 5401 s is 91 min, so 1 h 31 min. Not-a-number and
  // negative times count as 0.
  EXPECT_EQ(minutes_words(61), "2 min");
  EXPECT_EQ(minutes_words(3600), "1 h");
  EXPECT_EQ(minutes_words(5401), "1 h 31 min");
  EXPECT_EQ(minutes_words(std::nan("")), "0 min");
  EXPECT_EQ(left_words(-3), "0 min left");
  // Less than five seconds behind still reads as live; from five on, the rounded-up minutes show.
  EXPECT_EQ(behind_words(4.9), "Live");
  EXPECT_EQ(behind_words(5), "1 min behind");
  EXPECT_EQ(behind_words(3600), "1 h behind");
  EXPECT_EQ(delay_words(0), "In step with the picture");
  EXPECT_EQ(delay_words(-50), "Sound 50 ms earlier");
  EXPECT_EQ(delay_words(120), "Sound 120 ms later");
  EXPECT_EQ(picture_note(1920, 1080, 29.97002f), "1920×1080 · 29.97 fps");
  EXPECT_EQ(picture_note(1280, 720, 25.0f), "1280×720 · 25 fps");
  // A frame rate too low or too high to be believed, or a zero width, gives no note at all.
  EXPECT_FALSE(picture_note(1920, 1080, 9.9f));
  EXPECT_FALSE(picture_note(0, 1080, 25));
  EXPECT_FALSE(picture_note(1920, 1080, 120.5f));
  EXPECT_EQ(tap_badge(20), "+20 s");
  // The literal is split because a hex escape takes in every hex digit after it: the "10" would
  // otherwise join the last byte.
  EXPECT_EQ(tap_badge(-10), "\xE2\x88\x92" "10 s");
}

TEST(Words, TouchScale) {
  // The check scale is read once per process; without KESTO_CHECK_SCALE it is 1.
  EXPECT_FLOAT_EQ(touch_scale(1.25f), 1.0f);
  EXPECT_FLOAT_EQ(touch_scale(1.0f), 1.0f);
}

TEST(LiveSeek, NearTargetSendsNothingAndPastTheEdgeStopsOneSecondShort) {
  auto s = std::make_shared<Script>();
  s->st = playing_live(50);
  Tile t = Tile::open(std::make_unique<ScriptedPlayer>(s), live(1));
  EXPECT_FALSE(live_seek(t, 70)) << "no range";
  s->st.range = std::pair{10.0, 60.0};
  // Only 0.3 s from the position of 50: no command is sent and the tile isn't marked as behind.
  EXPECT_FALSE(live_seek(t, 50.3));
  EXPECT_TRUE(s->cmds.empty());
  EXPECT_FALSE(t.behind);
  // Targets are held inside the range of 10 to 60: one second short of the end gives 59, half a
  // second after the start gives 10.5.
  EXPECT_EQ(live_seek(t, 500), 59.0);
  EXPECT_EQ(s->cmds.back(), (std::vector<std::string>{"seek", "59.00", "absolute+exact"}));
  EXPECT_TRUE(t.behind);
  EXPECT_EQ(live_seek(t, -5), 10.5);
}

TEST(LoadEpisode, ResetsTheTileAndLoadsWithTrackOptions) {
  auto s = std::make_shared<Script>();
  s->st.pos = 300;
  Tile t = Tile::open(std::make_unique<ScriptedPlayer>(s), film("E1"), ShuffleRun{});
  // These fields are filled with leftovers of the first episode, so that the checks below can tell
  // a reset from a default.
  t.error = TileError{"x", ""};
  t.retries = 2;
  t.started = true;
  t.last_dur = 1000;
  t.retry_due = 4;
  load_episode(t, film("E2"), {{"alang", "fin"}});
  // The start point is cleared before the track options are set; one left over from the previous
  // episode would make the new one begin partway in.
  EXPECT_EQ(s->props[0], (std::pair<std::string, std::string>{"start", "none"}));
  EXPECT_EQ(s->props[1], (std::pair<std::string, std::string>{"alang", "fin"}));
  EXPECT_EQ(s->st.pos, 0);
  EXPECT_EQ(s->loads(), 1u);
  EXPECT_EQ(t.req.title, "E2");
  EXPECT_FALSE(t.error);
  EXPECT_FALSE(t.started);
  EXPECT_FALSE(t.retry_due);
  EXPECT_EQ(t.last_dur, 0);
}

}  // namespace
