// Screen input of the watching screen: keys, wheel, typed channel numbers, the sleep timer,
// controls, and the picture's clicks and taps, on a scripted clock.
#include <gtest/gtest.h>

#include "support.hpp"

// Inside the tests' namespace: there `live` is the helper, not the program's namespace of that name.
namespace tulvitv::testing {

namespace {

// Feeds screen_input, the click and tap functions and the options list with made-up input and
// checks the acts they return, without carrying those acts out. Screen holds one Watch over a
// scripted player. Its keys and wheel helpers run one input frame at a time chosen by the test, so
// the Watch keeps the state between calls (typed digits, wheel fractions, last activity, menu) and
// the times within a test have to rise. Clicks and taps skip the frame and work on the same Watch
// directly.
struct Screen {
  Rig rig;
  // Declared before w because members are built in this order and w's initializer copies s. The
  // script is shared with the player in the tile, so a test can change what the player reports at
  // any time.
  std::shared_ptr<Script> s = std::make_shared<Script>();
  Watch w;
  bool tv = false;

  // The script reports a playing live channel whatever the request is, also for film().
  explicit Screen(PlayReq r = live(1)) : w(watch_of({{std::move(r), s}})) { s->st = playing_live(); }

  // One frame with these keys pressed. An empty list is a frame in which only time passes, which
  // is how the tests let timers run out.
  std::vector<Act> keys(std::vector<Key> k, double now, Facts f = {}, InputOut* out = nullptr) {
    Host h = rig.host();
    h.tv = tv;
    Input in;
    in.pressed = std::move(k);
    std::vector<Act> acts;
    InputOut o = screen_input(w, h, in, f, now, acts);
    if (out) *out = o;
    return acts;
  }
  std::vector<Act> wheel(float lines, double now) {
    Host h = rig.host();
    Input in;
    in.wheel_lines = lines;
    std::vector<Act> acts;
    screen_input(w, h, in, {}, now, acts);
    return acts;
  }
};

TEST(Keys, TvEscapeDropsFocusThenLeaves) {
  Screen sc;
  sc.tv = true;
  InputOut out;
  Facts focused;
  focused.focus = true;
  // had_focus is what the last frame left behind, while Facts tells of the present one. Here both
  // say that something has the focus, so Escape asks only for its release.
  sc.w.had_focus = true;
  EXPECT_TRUE(sc.keys({Key::Escape}, 1, focused, &out).empty());
  EXPECT_TRUE(out.release_focus);
  sc.w.had_focus = false;  // the focus was released at the end of that frame
  auto acts = sc.keys({Key::Escape}, 2);
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<act::Back>(acts[0]));
}

TEST(Keys, TvEscapeRightAfterFocusWasLostDoesNothing) {
  Screen sc;
  sc.tv = true;
  // Facts reports no focus but the frame before had it, so this Escape belongs to whatever just
  // lost the focus and must not leave the screen as well.
  sc.w.had_focus = true;
  EXPECT_TRUE(sc.keys({Key::Escape}, 1).empty());
}

TEST(Keys, EscapeLeavesFullScreenFirstAndClosesAMenuBeforeThat) {
  Screen sc;
  Facts full;
  full.window_full = true;
  sc.w.menu = Menu::MiniGuide;
  EXPECT_TRUE(sc.keys({Key::Escape}, 10, full).empty());
  EXPECT_FALSE(sc.w.menu);
  // Closing the menu sets the activity back to 10 - 3 = 7. The controls hide three seconds after
  // activity, so they go at once instead of staying up after the menu.
  EXPECT_DOUBLE_EQ(sc.w.last_activity, 7);
  auto acts = sc.keys({Key::Escape}, 11, full);
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<act::FullScreen>(acts[0]));
  acts = sc.keys({Key::Escape}, 12);
  EXPECT_TRUE(std::holds_alternative<act::Back>(acts.at(0)));
}

TEST(Keys, DesktopAndTvTables) {
  // Only the up and down arrows are tried in both layouts, where their meaning differs. Every
  // other key is tried in one layout.
  struct Case {
    const char* name;
    bool tv;
    Key key;
    Act want;
  };
  const std::vector<Case> cases{
      {"desktop up", false, Key::ArrowUp, act::Volume{5}},
      {"desktop down", false, Key::ArrowDown, act::Volume{-5}},
      {"tv up on live", true, Key::ArrowUp, act::NextChannel{-1}},
      {"tv down on live", true, Key::ArrowDown, act::Menu{Menu::Recent}},
      {"page up", true, Key::PageUp, act::NextChannel{1}},
      {"page down", false, Key::PageDown, act::NextChannel{-1}},
      {"left seeks back", false, Key::ArrowLeft, act::SeekBy{-10}},
      {"right seeks on", true, Key::ArrowRight, act::SeekBy{10}},
      {"space", false, Key::Space, act::Pause{}},
      {"backspace", true, Key::Backspace, act::Back{}},
      {"f", false, Key::F, act::FullScreen{}},
      {"m", false, Key::M, act::Mute{}},
      {"i", false, Key::I, act::Corner{}},
      {"r", false, Key::R, act::Menu{Menu::Recent}},
  };
  for (const auto& c : cases) {
    // A new screen for each case, so that a menu or time left by one key cannot change the next.
    Screen sc;
    sc.tv = c.tv;
    auto acts = sc.keys({c.key}, 1);
    ASSERT_EQ(acts.size(), 1u) << c.name;
    EXPECT_EQ(acts[0], c.want) << c.name;
  }
}

TEST(Keys, GridSelectsByNumberAndSheetsSwallowKeys) {
  Screen sc;
  auto b = std::make_shared<Script>();
  // A second tile turns the single view into the grid, where a number picks a tile: Num2 gives
  // index 1, counted from 0. ArrowLeft adds no seek there.
  sc.w.tiles.push_back(Tile::open(std::make_unique<ScriptedPlayer>(b), live(2)));
  auto acts = sc.keys({Key::Num2, Key::ArrowLeft}, 1);
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0], Act(act::Select{1}));
  EXPECT_TRUE(sc.w.digits.empty()) << "digits type a channel only in the single view";
  Facts sheet;
  sheet.sheet_open = true;
  EXPECT_TRUE(sc.keys({Key::Backspace, Key::M}, 2, sheet).empty());
}

TEST(Keys, TypedChannelNumberAfterOneAndAHalfSeconds) {
  Screen sc;
  // Sent at 1.0, 1.2 and so on up to 2.0. Five digits fit, so the 9 is dropped, and the leading
  // zeros vanish when "00012" becomes channel 12.
  std::vector<Key> digits{Key::Num0, Key::Num0, Key::Num0, Key::Num1, Key::Num2, Key::Num9};
  double t = 1;
  for (Key k : digits) {
    EXPECT_TRUE(sc.keys({k}, t).empty());
    t += 0.2;
  }
  EXPECT_EQ(sc.w.digits, "00012") << "a sixth digit is ignored";
  double last = t - 0.2;
  // Counted from the sixth digit at 2.0, although that digit was ignored. Were the wait counted
  // from the fifth at 1.8, the number would already have come by 3.49.
  EXPECT_TRUE(sc.keys({}, last + 1.49).empty());
  auto acts = sc.keys({}, last + 1.5);
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0], Act(act::ChannelNumber{12}));
  EXPECT_TRUE(sc.w.digits.empty());
}

// A digit is quiet only over the bare picture of a live channel (the banner answers it); while
// the controls show it is activity like any key and keeps them up. The number it makes only tunes:
// the controls stay as they were, before and after.
TEST(Keys, DigitsAreQuietOnlyOverTheBarePictureAndTheNumberOnlyTunes) {
  struct Case {
    const char* name;
    double start;  // the first digit's time; the controls showed from 0 and hide at 3
    bool controls;
  };
  for (const Case& c : {Case{"controls shown", 0.5, true}, Case{"bare picture", 5, false}}) {
    Screen sc;
    // With the controls up from 0, the frame at 0.4 still shows them, while the one at 4.9 is past
    // the three seconds and hides them. The first digit then meets the state the case names.
    sc.keys({}, 0);
    sc.keys({}, c.start - 0.1);
    ASSERT_EQ(sc.w.controls_shown, c.controls) << c.name;
    EXPECT_TRUE(sc.keys({Key::Num1}, c.start).empty()) << c.name;
    EXPECT_TRUE(sc.keys({Key::Num2}, c.start + 0.5).empty()) << c.name;
    // With controls, the second digit at 1.0 is the last activity, which keeps them up until 4.0,
    // beyond the last check at 2.6. Over the bare picture the value stays 0.
    EXPECT_EQ(sc.w.last_activity, c.controls ? c.start + 0.5 : 0) << c.name;
    EXPECT_EQ(sc.w.controls_shown, c.controls) << c.name;
    // The second digit came at start + 0.5, so this is exactly the 1.5 s after which the number is
    // complete.
    const auto acts = sc.keys({}, c.start + 2);
    ASSERT_EQ(acts.size(), 1u) << c.name;
    EXPECT_EQ(acts[0], Act(act::ChannelNumber{12})) << c.name;
    EXPECT_EQ(sc.w.controls_shown, c.controls) << c.name << ": the number hid or showed the controls";
    InputOut out;
    sc.keys({}, c.start + 2.1, {}, &out);
    EXPECT_EQ(sc.w.controls_shown, c.controls) << c.name;
    EXPECT_EQ(out.show_banner, !c.controls) << c.name;
  }
}

TEST(Wheel, FractionsAddUpToVolumeSteps) {
  Screen sc;
  EXPECT_TRUE(sc.wheel(0.4f, 1).empty());
  EXPECT_TRUE(sc.wheel(0.4f, 2).empty());
  // Three times 0.4 makes 1.2 lines: one whole step of 5, with less than a line left over.
  auto acts = sc.wheel(0.4f, 3);
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0], Act(act::Volume{5}));
  // The sum is cut towards zero: -2.3, or -2.1 with the 0.2 left from before, gives two steps and
  // so -10, not -15.
  acts = sc.wheel(-2.3f, 4);
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0], Act(act::Volume{-10}));
  sc.w.menu = Menu::Audio;
  EXPECT_TRUE(sc.wheel(5, 5).empty()) << "no wheel volume while a menu is open";
}

TEST(Controls, HideThreeSecondsAfterActivityUnlessPausedOrInAMenu) {
  Screen sc;
  sc.keys({}, 2.9);
  EXPECT_TRUE(sc.w.controls_shown);
  sc.keys({}, 3.0);
  EXPECT_FALSE(sc.w.controls_shown);
  // The last activity is long past at 10, so only the pause can bring the controls back here, as
  // only the menu can at 11.
  sc.s->st.paused = true;
  sc.keys({}, 10);
  EXPECT_TRUE(sc.w.controls_shown);
  sc.s->st.paused = false;
  sc.w.menu = Menu::Speed;
  sc.keys({}, 11);
  EXPECT_TRUE(sc.w.controls_shown);
  sc.w.menu.reset();
  sc.keys({Key::F}, 12);
  EXPECT_TRUE(sc.w.controls_shown);
}

TEST(SleepTimer, LastMinuteShowsAndTheEndLeaves) {
  Screen sc;
  InputOut out;
  // The timer runs on the wall clock in milliseconds, not on the `now` given to keys. The wall
  // clock stands still here and the deadline is moved towards it.
  sc.rig.sleep_at = sc.rig.wall_ms + 61'000;
  sc.keys({}, 1, {}, &out);
  EXPECT_FALSE(out.sleep_left_ms);
  sc.rig.sleep_at = sc.rig.wall_ms + 59'500;
  sc.keys({}, 2, {}, &out);
  EXPECT_EQ(out.sleep_left_ms, 59'500);
  sc.rig.sleep_at = sc.rig.wall_ms;
  sc.keys({}, 3, {}, &out);
  EXPECT_TRUE(out.leave);
}

TEST(Clicks, ADoubleClickNeverPauses) {
  Screen sc;
  Host h = sc.rig.host();
  std::vector<Act> acts;
  click(sc.w, 1.0);
  double_click(sc.w, acts);
  // Long after the 0.3 s delay of the first click there is still no pause, so the double click has
  // disarmed it and not just delayed it.
  armed_pause(sc.w, 5.0, 0.3, h, acts);
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0], Act(act::FullScreen{}));
  // A single click pauses once the double-click delay passed.
  acts.clear();
  click(sc.w, 6.0);
  armed_pause(sc.w, 6.2, 0.3, h, acts);
  EXPECT_TRUE(acts.empty());
  // Slightly over 0.3 s after the click, so the result does not hang on rounding at the limit
  // itself.
  armed_pause(sc.w, 6.31, 0.3, h, acts);
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0], Act(act::Pause{}));
}

TEST(Taps, DoubleTapsSeekAndChainTheirTotal) {
  Screen sc(film());
  Host h = sc.rig.host();
  std::vector<Act> acts;
  auto tap_at = [&](int side, double t) {
    sc.w.pointer_at = t;
    tap(sc.w, side, t, 10, acts);
  };
  tap_at(+1, 0.0);
  EXPECT_TRUE(acts.empty());
  // The second tap on the same side makes the pair, which seeks at once. The first one had to
  // wait, as it could still have been a lone tap.
  tap_at(+1, 0.2);
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0], Act(act::SeekBy{10}));
  EXPECT_EQ(tap_badge(sc.w.tap_seek->second), "+10 s");
  // 0.7 s after the tap at 0.2. In a running chain a single tap is enough for another seek, and
  // the badge shows the total, not the last step.
  tap_at(+1, 0.9);  // within 0.8 s of the last tap in the chain
  ASSERT_EQ(acts.size(), 2u);
  EXPECT_EQ(tap_badge(sc.w.tap_seek->second), "+20 s");
  // The chain ends; a lone tap later toggles the controls once its window has passed.
  tap_timer(sc.w, 1.8, false, h, acts);
  // tap_state reads 2 in all three checks here, each at a point where no tap is left waiting for
  // its partner.
  EXPECT_EQ(sc.w.tap_state, 2);
  tap_at(0, 3.0);
  tap_timer(sc.w, 3.2, false, h, acts);
  EXPECT_EQ(acts.size(), 2u);
  tap_timer(sc.w, 3.31, false, h, acts);
  ASSERT_EQ(acts.size(), 3u);
  EXPECT_EQ(acts[2], Act(act::ToggleControls{}));
  // Two middle taps cancel each other.
  tap_at(0, 5.0);
  tap_at(0, 5.1);
  EXPECT_EQ(sc.w.tap_state, 2);
  // A tap first closes an open menu.
  sc.w.menu = Menu::Audio;
  // This tap is spent on closing the menu, so it does not count as the first of a pair.
  tap_at(+1, 7.0);
  EXPECT_FALSE(sc.w.menu);
  EXPECT_EQ(sc.w.tap_state, 2);
}

TEST(Options, EntriesByLayout) {
  auto labels = [](const std::vector<std::pair<std::string, Act>>& e) {
    std::vector<std::string> l;
    for (auto& [t, a] : e) l.push_back(t);
    return l;
  };
  Screen desk;
  EXPECT_EQ(labels(options_entries(desk.w, false, std::string("News"))),
            (std::vector<std::string>{"Sleep Timer", "Audio", "Subtitles", "Picture Size", "Back to News",
                                      "Recent Channels", "Keep Watching in a Corner"}));
  // A film on an upright phone gets Speed, Full Screen and Unmute. The name "News" is passed here
  // too, but a film has neither Back to News nor Recent Channels.
  Screen phone(film());
  phone.s->st.seekable = true;
  phone.w.phone = phone.w.portrait = true;
  phone.w.muted = true;
  EXPECT_EQ(labels(options_entries(phone.w, true, std::string("News"))),
            (std::vector<std::string>{"Sleep Timer", "Audio", "Subtitles", "Picture Size", "Speed",
                                      "Full Screen", "Unmute"}));
  auto b = std::make_shared<Script>();
  desk.w.tiles.push_back(Tile::open(std::make_unique<ScriptedPlayer>(b), live(2)));
  EXPECT_TRUE(options_entries(desk.w, false, std::nullopt).empty()) << "no entries in the grid";
  // One enlarged tile has options again although two are open. Recent Channels is now last, so the
  // corner entry that ended the single view's list is gone.
  desk.w.enlarged = true;
  EXPECT_EQ(labels(options_entries(desk.w, false, std::nullopt)).back(), "Recent Channels");
  // The title: the picture note when the player reports one.
  EXPECT_EQ(options_title(phone.w), "Film");
  phone.s->st.size = {1920, 1080};
  phone.s->st.fps = 25;
  EXPECT_EQ(options_title(phone.w), "1920×1080 · 25 fps");
}

}  // namespace

}  // namespace tulvitv::testing
