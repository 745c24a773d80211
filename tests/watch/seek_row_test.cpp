// The seek row in headless frames: arrow steps in the TV layout, drags and clicks with the
// pointer, the labels, and a video without a length yet.
#include <gtest/gtest.h>
#include <algorithm>

#include "app/look/time_format.hpp"
#include "app/kit/drawn_text.hpp"
#include "app/kit/focus.hpp"
#include "app/watch/area.hpp"
#include "app_support.hpp"

using namespace tulvitv::testing;
using tulvitv::app::Key;
using tulvitv::app::KeyEvent;

namespace {

class SeekRow : public WatchApp {
 protected:
  std::shared_ptr<Script> p() { return players.front(); }

  // A film 600 s long at 100 s.
  void watch_film() {
    watch({film()});
    p()->st.seekable = true;
    p()->st.dur = 600;
    p()->st.pos = 100;
    frame();
  }
  // A live channel with a rewind range of 600 s on the player's clock, at `pos`.
  void watch_live(double pos) {
    load(numbered(3));
    watch({*app.live_req(item(1001))});
    p()->st.range = std::pair{1000.0, 1600.0};
    p()->st.pos = pos;
    frame();
  }
  // TV layout: OK gives the controls the focus (Play/Pause); Up moves it to the seek bar above.
  void focus_bar() {
    press(Key::Enter);
    frame();
    frame();
    press(Key::ArrowUp);
    frame();
    ASSERT_TRUE(tulvitv::app::kit::has_focus(watch::BAR_ID));
  }
  std::pair<ImVec2, ImVec2> bar_rect() {
    auto r = tulvitv::app::focus::where(watch::BAR_ID);
    EXPECT_TRUE(r);
    return r.value_or(std::pair{ImVec2(0, 0), ImVec2(0, 0)});
  }
  // The pointer x over the track at fraction f.
  float track_x(float f) {
    auto [a, b] = bar_rect();
    return a.x + 7 + f * ((b.x - 7) - (a.x + 7));
  }
  float bar_y() {
    auto [a, b] = bar_rect();
    return (a.y + b.y) / 2;
  }
  tulvitv::app::Event move(float x, float y) { return tulvitv::app::PointerMoved{{x, y}}; }
  // Plays a kept recording with no recorded length, a 33 MB file whose own length is `file_dur`,
  // for `secs` one-second frames at 100 kB a second (`open`: starts it first).
  void play_unended(double file_dur, int secs, bool open = true) {
    if (open) {
      PlayReq r;
      r.url = (dir / "r2.ts").string();
      r.title = "Late Film";
      r.file_bytes = 33'000'000;
      watch({r});
      p()->st.seekable = true;
      p()->st.dur = file_dur;
      p()->st.read_bytes = 50'000;
    }
    for (int i = 0; i < secs; ++i) {
      p()->st.pos = file_dur < 10 ? 0.5 + (i % 2) : i + 1.0;
      frame({}, 1.0);
      p()->st.read_bytes += 100'000;
    }
  }
  tulvitv::app::Event button(float x, float y, bool down) {
    return tulvitv::app::PointerButton{{x, y}, tulvitv::app::Button::Primary, down, {}};
  }
  // Releases every held key and lets `secs` pass in frames of 0.1 s.
  void wait(double secs) {
    keys({});
    for (double t = 0; t < secs; t += 0.1) frame({}, 0.1);
  }
};

TEST_F(SeekRow, HeldRightStepsTenThenSixtyAndSeeksOnceASecondLater) {
  app.shell.tv_layout = true;
  watch_film();
  focus_bar();
  keys({Key::ArrowRight});
  EXPECT_EQ(app.watching.watch->seek_target, 110);
  frame({KeyEvent{Key::ArrowRight, true, true, {}}});
  EXPECT_EQ(app.watching.watch->seek_target, 170);
  frame({KeyEvent{Key::ArrowRight, true, true, {}}});
  EXPECT_EQ(app.watching.watch->seek_target, 230);
  EXPECT_TRUE(tulvitv::app::kit::has_focus(watch::BAR_ID)) << "the arrows moved the focus away";
  keys({});
  frame({}, 0.5);
  EXPECT_TRUE(cmds("seek").empty()) << "seeked before a second passed";
  frame({}, 0.6);
  frame();
  ASSERT_EQ(cmds("seek").size(), 1u);
  EXPECT_EQ(cmds("seek")[0], (std::vector<std::string>{"seek", "230.0", "absolute"}));
  EXPECT_FALSE(app.watching.watch->seek_target);
  wait(1);
  EXPECT_EQ(cmds("seek").size(), 1u);

  // Never past the end, nor before the start.
  p()->st.pos = 590;
  for (int i = 0; i < 3; ++i) frame({KeyEvent{Key::ArrowRight, true, i > 0, {}}});
  EXPECT_EQ(app.watching.watch->seek_target, 600);
  keys({});
  for (int i = 0; i < 20; ++i) frame({KeyEvent{Key::ArrowLeft, true, true, {}}});
  EXPECT_EQ(app.watching.watch->seek_target, 0);
}

TEST_F(SeekRow, LiveWindowStopsAtTheLiveEdge) {
  app.shell.tv_layout = true;
  watch_live(1590);
  focus_bar();
  keys({Key::ArrowRight});
  EXPECT_EQ(app.watching.watch->seek_target, 1600);
  frame({KeyEvent{Key::ArrowRight, true, true, {}}});
  EXPECT_EQ(app.watching.watch->seek_target, 1600);
  wait(1.2);
  ASSERT_EQ(cmds("seek").size(), 1u);
  EXPECT_EQ(cmds("seek")[0], (std::vector<std::string>{"seek", "1599.00", "absolute+exact"}));
}

TEST_F(SeekRow, DragReleasedSeeksOnceAtTheReleasePoint) {
  watch_film();
  const float y = bar_y();
  frame({move(track_x(0.2f), y)});
  frame({button(track_x(0.2f), y, true)});
  frame({move(track_x(0.4f), y)});
  ASSERT_TRUE(app.watching.watch->seek_target);
  EXPECT_NEAR(*app.watching.watch->seek_target, 240, 1);
  EXPECT_TRUE(cmds("seek").empty());
  // Released off the bar, further right: the point under the pointer counts.
  frame({move(track_x(0.75f), y - 200)});
  frame({button(track_x(0.75f), y - 200, false)});
  frame();
  ASSERT_EQ(cmds("seek").size(), 1u);
  EXPECT_NEAR(std::stod(cmds("seek")[0][1]), 450, 1);
  EXPECT_FALSE(app.watching.watch->seek_target);
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(cmds("seek").size(), 1u);
  EXPECT_TRUE(cmds("cycle").empty()) << "the press on the bar paused the picture too";
}

TEST_F(SeekRow, KeyModeClickSeeksButDragDoesNot) {
  app.shell.tv_layout = true;
  watch_film();
  const float y = bar_y();
  // A drag that ends off the bar: nothing.
  frame({move(track_x(0.5f), y)});
  frame({button(track_x(0.5f), y, true)});
  frame({move(track_x(0.9f), y - 200)});
  EXPECT_FALSE(app.watching.watch->seek_target);
  frame({button(track_x(0.9f), y - 200, false)});
  frame();
  EXPECT_TRUE(cmds("seek").empty());
  // A click: one seek to the point clicked.
  frame({move(track_x(0.25f), y)});
  frame({button(track_x(0.25f), y, true)});
  frame({button(track_x(0.25f), y, false)});
  frame();
  ASSERT_EQ(cmds("seek").size(), 1u);
  EXPECT_NEAR(std::stod(cmds("seek")[0][1]), 150, 1);
}

TEST_F(SeekRow, NoLengthYetSetsNoTarget) {
  watch_film();
  p()->st.dur = 0;
  p()->st.seekable = true;
  frame();
  const float y = bar_y();
  frame({move(track_x(0.5f), y)});
  frame({button(track_x(0.5f), y, true)});
  EXPECT_FALSE(app.watching.watch->seek_target);
  frame({button(track_x(0.5f), y, false)});
  frame();
  EXPECT_TRUE(cmds("seek").empty());
}

// A kept recording of five and a half minutes whose file's times loop every 2 s (its stream restarted its
// clock while it was recorded): the row runs over its length by the time played, and a
// click seeks to the same share of the file.
TEST_F(SeekRow, KeptRecordingRunsOverItsRecordedLength) {
  PlayReq r;
  r.url = (dir / "r1.ts").string();
  r.title = "Evening News";
  r.length_s = 330;
  watch({r});
  p()->st.seekable = true;
  p()->st.dur = 2;
  for (int i = 0; i < 60; ++i) {
    p()->st.pos = 0.5 + (i % 2);
    frame({}, 1.0);
  }
  frame({move(300, 300)});  // the pointer brings the controls back
  frame();
  const auto [pos, dur] = timeline(app.watching.watch->current());
  EXPECT_EQ(dur, 330);
  EXPECT_NEAR(pos, 60, 1.5);  // 4:30 left: "5 min left" wherever in that second it stands
  const auto shown = tulvitv::app::kit::drawn_texts(ImGui::GetDrawData());
  auto shows = [&](const std::string& words) {
    return std::any_of(shown.begin(), shown.end(), [&](const auto& t) { return t.text == words; });
  };
  EXPECT_TRUE(shows(seek_label(pos))) << seek_label(pos);
  EXPECT_TRUE(shows("5 min left"));
  EXPECT_FALSE(shows("1 min left"));
  // Paused, the clock stands.
  p()->st.paused = true;
  frame({}, 5.0);
  frame({}, 5.0);
  EXPECT_NEAR(timeline(app.watching.watch->current()).first, pos, 0.1);
  p()->st.paused = false;

  const float y = bar_y();
  frame({move(track_x(0.5f), y)});
  frame({button(track_x(0.5f), y, true)});
  frame({button(track_x(0.5f), y, false)});
  frame();
  ASSERT_EQ(cmds("seek").size(), 1u);
  EXPECT_EQ(cmds("seek")[0][2], "absolute-percent+keyframes");
  EXPECT_NEAR(std::stod(cmds("seek")[0][1]), 50, 0.5);
  EXPECT_NEAR(timeline(app.watching.watch->current()).first, 165, 2);
}

// A kept recording whose end was never written (the program stopped while it recorded): its 33 MB
// file plays 100 kB a second, so it runs about 330 s. Once 5 s have played, the row runs over that
// estimate when the file's own length is wrong (its times loop every 2 s), and a click seeks to
// the same share of the file; a file whose own length agrees keeps the player's.
TEST_F(SeekRow, KeptRecordingWithoutEndRunsOverItsByteRate) {
  play_unended(2, 4);
  EXPECT_EQ(timeline(app.watching.watch->current()).second, 2);  // under 5 s played: no estimate yet
  play_unended(2, 56, false);
  const auto [pos, dur] = timeline(app.watching.watch->current());
  EXPECT_NEAR(dur, 330, 0.5);
  EXPECT_NEAR(pos, 60, 1.5);
  frame({move(300, 300)});  // the pointer brings the controls back
  frame();
  const auto shown = tulvitv::app::kit::drawn_texts(ImGui::GetDrawData());
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const auto& t) { return t.text == "5 min left"; }));

  const float y = bar_y();
  frame({move(track_x(0.5f), y)});
  frame({button(track_x(0.5f), y, true)});
  frame({button(track_x(0.5f), y, false)});
  ASSERT_EQ(cmds("seek").size(), 1u);
  EXPECT_EQ(cmds("seek")[0][2], "absolute-percent+keyframes");
  EXPECT_NEAR(std::stod(cmds("seek")[0][1]), 50, 0.5);
  const auto [at, length] = timeline(app.watching.watch->current());
  EXPECT_NEAR(at, length / 2, 1);
  p()->st.read_bytes = 28'000'000;  // after the jump, a reading off the rate leaves the length be
  frame({}, 1.0);
  EXPECT_EQ(timeline(app.watching.watch->current()).second, length);
}

TEST_F(SeekRow, KeptRecordingWithoutEndKeepsALengthThatAgrees) {
  play_unended(331, 60);
  EXPECT_EQ(timeline(app.watching.watch->current()), std::pair(60.0, 331.0));
}

TEST(KeptClock, LengthFromTheByteRate) {
  struct Case {
    uint64_t file, read;
    double played, length;
  };
  for (const Case& c : std::vector<Case>{{33'000'000, 1'000'000, 10, 330},
                                          {33'000'000, 500'000, 5, 330},  // from 5 s played
                                          {33'000'000, 400'000, 4.9, 0},
                                          {33'000'000, 0, 30, 0},            // nothing read
                                          {1'000'000, 2'000'000, 30, 0},     // more than the file holds
                                          {1'000'000, 1'000'000, 60, 60},    // all of it
                                          {0, 0, 30, 0},
                                          {1'000'000'000, 1'000, 10, 0}}) {  // far past four hours
    SCOPED_TRACE(c.played);
    EXPECT_NEAR(estimated_length(c.file, c.read, c.played), c.length, 1e-9);
  }
}

TEST(KeptClock, LengthWrongAndTicks) {
  struct Case {
    double file, recorded;
    bool wrong;
  };
  for (const Case& c : std::vector<Case>{{2, 120, true},
                                          {0, 120, true},
                                          {118, 120, false},
                                          {3590, 3600, false},
                                          {3000, 3600, true},
                                          {2, 0, false}}) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(length_wrong(c.file, c.recorded), c.wrong);
  }
  KeptClock k{100, 0, std::nullopt};
  tick(k, 10, true, 1);  // the first playing frame only starts the clock
  tick(k, 12, true, 1.5);
  EXPECT_DOUBLE_EQ(k.pos, 3);
  tick(k, 20, false, 1);  // not playing: the time between does not count
  tick(k, 30, true, 1);
  tick(k, 31, true, 1);
  EXPECT_DOUBLE_EQ(k.pos, 4);
  tick(k, 500, true, 1);  // stops at the end
  EXPECT_DOUBLE_EQ(k.pos, 100);
}

TEST(SeekWords, TimeLabelAndRightText) {
  struct Case {
    double secs;
    const char* want;
  };
  for (const Case& c : std::vector<Case>{{3599.999, "59:59"},
                                          {3600.0, "1:00:00"},
                                          {0, "0:00"},
                                          {65.5, "1:05"},
                                          {std::nan(""), "0:00"},
                                          {-4, "0:00"},
                                          {1e300, "2562047788015:12:55"}}) {
    SCOPED_TRACE(c.secs);
    EXPECT_EQ(seek_label(c.secs), c.want);
  }
  // A live window: a clock time on the left, "Live" at the edge, minutes behind further back.
  const std::pair<double, double> win{1000, 1600};
  const double now = 1'700'000'000;
  EXPECT_EQ(seek_texts(win, 1600, 0, now), std::pair(tulvitv::app::fmt_time(1'700'000'000), std::string("Live")));
  EXPECT_EQ(seek_texts(win, 1480, 0, now),
            std::pair(tulvitv::app::fmt_time(1'700'000'000 - 120), std::string("2 min behind")));
  EXPECT_EQ(seek_texts(std::nullopt, 100, 700, now), std::pair(std::string("1:40"), std::string("10 min left")));
  EXPECT_EQ(seek_step(std::nullopt, 5, true, false, 0, 100), 0);
  EXPECT_EQ(seek_step(50.0, 5, false, true, 0, 100), 100);
}

}  // namespace
