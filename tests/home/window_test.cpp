// The Home page in a real window (under xvfb-run), the demo as a new user finds it: the wide page
// at several sizes, the portrait and short windows, the last-channel prompt after eight days, the
// Kids Home, and the TV layout driven by arrows and Enter. The pictures stay in "artefacts"
// beside the test program ("home-*.png").
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "support/frame_log.hpp"
#include "support/shot.hpp"

using tulvitv::testing::Shot;
using tulvitv::testing::slurp;
using tulvitv::testing::TempDir;

namespace {

class HomeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  Shot shot(const std::string& name, std::vector<std::string> args, const std::string& frames = "90",
            std::vector<std::string> extra = {}) {
    return tulvitv::testing::shot(dir, "home-" + name, std::move(args), {.frames = frames, .extra = std::move(extra)});
  }
  static std::pair<int, int> size_of(const Shot& s) {
    return s.picture ? std::pair(s.picture->w, s.picture->h) : std::pair(0, 0);
  }
  nlohmann::json demo_profile() {
    return nlohmann::json::parse(slurp(dir / "tulvitv" / "tulvitv-demo" / "data.json"), nullptr, false);
  }
  TempDir dir;
};

}  // namespace

TEST_F(HomeWindow, DemoAtSeveralSizes) {
  for (const auto& [name, size] : std::vector<std::pair<std::string, std::string>>{
           {"demo", "1360x820"}, {"1920", "1920x1080"}, {"1280", "1280x720"}, {"portrait", "899x1000"},
           {"short", "960x600"}, {"phone", "390x800"}}) {
    const Shot s = shot(name, {"--demo", "--size", size});
    const auto x = size.find('x');
    EXPECT_EQ(size_of(s), std::pair(std::stoi(size.substr(0, x)), std::stoi(size.substr(x + 1)))) << name;
    EXPECT_EQ(s.words.screen(), "Home") << name;
    EXPECT_TRUE(s.words.shows("Watch TV")) << name << "\n" << s.words.dump();
  }
}

// The first frame asks for the big title sizes it is the first to use. It is drawn again with
// them baked before it is shown: no text of it comes from a face of another size, scaled. (Shown
// as first drawn, its titles are a blur until the next frame sets them right.)
TEST_F(HomeWindow, FirstFrameShowsNoStandInFaces) {
  for (const auto& [name, size, tv] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"first-1280", "1280x720", false}, {"first-phone", "390x800", false}, {"first-tv", "1920x1080", true}}) {
    const Shot s = shot(name, {"--demo", "--size", size}, "1", tv ? std::vector<std::string>{"KESTO_TV=1"}
                                                                  : std::vector<std::string>{});
    EXPECT_EQ(s.words.screen(), "Home") << name;
    EXPECT_TRUE(s.words.shows("Watch TV")) << name << "\n" << s.words.dump();
    EXPECT_FALSE(s.words.has("stand-in")) << name << "\n" << s.words.dump();
  }
}

TEST_F(HomeWindow, PromptAfterEightDays) {
  const Shot s = shot("prompt", {"--demo", "--size", "1360x820"}, "90", {"KESTO_DAYS_USED=8"});
  EXPECT_EQ(size_of(s), std::pair(1360, 820));
  EXPECT_EQ(s.words.screen(), "Home");
}

TEST_F(HomeWindow, KidsHome) {
  for (const auto& [name, size] : std::vector<std::pair<std::string, std::string>>{
           {"kids", "1360x820"}, {"kids-portrait", "899x1000"}}) {
    const Shot s = shot(name, {"--demo", "--size", size}, "90", {"KESTO_KIDS=1"});
    EXPECT_EQ(s.words.screen(), "Home") << name;
    EXPECT_TRUE(s.words.shows("Kids")) << name << "\n" << s.words.dump();
  }
}

TEST_F(HomeWindow, TvLayoutArrowsAndEnter) {
  // The remote's Down moves the focus on from where it stands; OK opens what it stands on and
  // Back comes home again.
  const Shot one = shot("tv-down", {"--demo", "--size", "1920x1080", "--script", "30:key:ArrowDown"}, "60",
                        {"KESTO_TV=1"});
  const Shot two = shot("tv", {"--demo", "--size", "1920x1080", "--script", "30:key:ArrowDown 40:key:ArrowDown"}, "70",
                        {"KESTO_TV=1"});
  ASSERT_TRUE(one.words.focused()) << one.words.dump();
  ASSERT_TRUE(two.words.focused()) << two.words.dump();
  EXPECT_NE(one.words.first("focus-at"), two.words.first("focus-at")) << "Down moved nothing";
  const Shot entered = shot("tv-enter", {"--demo", "--size", "1920x1080", "--script",
                                         "30:key:ArrowDown 40:key:ArrowDown 50:key:Enter 51:gone:screen=Home"},
                            "80", {"KESTO_TV=1"});
  EXPECT_NE(entered.words.screen(), "Home") << "OK opened nothing\n" << entered.words.dump();
  // Down from the Watch TV tile reaches the bands, where OK plays a channel; back from watching
  // (two Backs here), the tile has the focus again.
  const Shot back = shot("tv-back", {"--demo", "--size", "1920x1080", "--script",
                                     "30:key:ArrowDown 40:key:ArrowDown 50:key:Enter 51:wait:idle 70:key:Escape 80:key:Escape"},
                         "110", {"KESTO_TV=1"});
  EXPECT_EQ(back.words.screen(), "Home") << back.words.dump();
  EXPECT_NE(back.words.focus().find("Watch TV"), std::string::npos) << back.words.dump();
  // Up from the band row below the Watch TV tile goes back to that tile, the one straight above,
  // not to the shorter Library tile beside it.
  const Shot up = shot("tv-up", {"--demo", "--size", "1920x1080", "--script", "30:key:ArrowDown 40:key:ArrowUp"}, "60",
                       {"KESTO_TV=1"});
  EXPECT_NE(up.words.focus().find("Watch TV"), std::string::npos) << up.words.dump();
  // Keyboard only on the desktop: digit 5 opens Series; a click on the Library tile opens My TV.
  EXPECT_EQ(shot("key5", {"--demo", "--size", "1360x820", "--script", "30:key:5"}, "60").words.screen(), "Series");
  EXPECT_EQ(shot("mouse", {"--demo", "--size", "1360x820", "--script", "30:move:700,500 40:click:700,500"}, "60")
                .words.screen(),
            "Library");
}

namespace {

// The frames the run drew while its script rested at `frame` (the frame log's fourth column holds
// the script's frame; a "rest" step keeps it there and the run asks for no frames of its own):
// each one's clock time (ms) and the pixels it drew anew.
std::vector<std::pair<double, int64_t>> rest_frames(const std::filesystem::path& log, uint32_t frame) {
  std::vector<std::pair<double, int64_t>> out;
  for (const auto& f : tulvitv::testing::read_frame_log(log))
    if (f.script_frame == frame) out.emplace_back(f.at_ms, f.redrawn);
  return out;
}

std::vector<double> frame_times(const std::filesystem::path& log, uint32_t frame) {
  std::vector<double> out;
  for (const auto& [at, redrawn] : rest_frames(log, frame)) out.push_back(at);
  return out;
}

}  // namespace

TEST_F(HomeWindow, IdleHomeDrawsOnlyAtPageTurns) {
  // Twenty idle seconds with the pointer over the page, after a first rest that lets late pictures
  // and answers arrive (on a busy machine they come during the idle stretch, each rightly drawn).
  // The bands turn a page every 6 s (at most four turns in the stretch); each turn is a burst: its
  // own frame and the new page's 0.25 s fade in eight steps, nine frames (a frame redraws only the
  // band, so every step is drawn on time). Pictures the new page shows may arrive late on a busy
  // machine, two frames each (the upload, then the next the budget held back), within the burst.
  // With the rest's first and last frames, the clock's minute and a spare few for a loaded machine
  // that is at most 60 frames (a fade or a hover timer drawing on gives hundreds). No burst
  // outlasts its fade by much or draws at the screen's full rate, and the fades are drawn: a turn
  // is more than its own frame.
  const auto log = dir / "frames.log";
  const tulvitv::testing::PrivateDisplay own;
  std::vector<std::string> extra = own.env();
  extra.push_back("KESTO_FRAME_LOG=" + log.string());
  const Shot s = shot("idle", {"--demo", "--size", "1920x1080", "--script", "1:wait:idle 10:move:400,300 30:rest:12 31:rest:20"},
                      "40", extra);
  EXPECT_EQ(s.words.screen(), "Home");
  const std::vector<double> at = frame_times(log, 31);
  std::string times;
  for (double ms : at) times += std::to_string(static_cast<int64_t>(ms - at.front())) + " ";
  SCOPED_TRACE("idle frames at (ms): " + times);
  EXPECT_LE(at.size(), 60u);
  size_t fading = 0;  // bursts of more than one frame
  for (size_t i = 0; i < at.size();) {
    size_t j = i + 1;
    while (j < at.size() && at[j] - at[j - 1] < 500) ++j;
    // Slowed frames (KESTO_CHECK_SLOW_MS) stretch a burst by their wait, frame by frame.
    const double slowed = std::chrono::duration<double, std::milli>(tulvitv::testing::slowed_by(int(j - i))).count();
    EXPECT_LE(at[j - 1] - at[i], 1000 + slowed) << "a burst from " << at[i] - at.front() << " ms";
    EXPECT_LE(j - i, 16u) << "a burst from " << at[i] - at.front() << " ms";
    fading += j - i > 1;
    i = j;
  }
  // Twenty seconds hold at least three turns, and a turn's own frame comes before its fade ends.
  EXPECT_GE(fading, 3u) << "the page turns did not draw their fades";
}

TEST_F(HomeWindow, PageTurnRedrawsTheBandAsAFullRedrawWould) {
  // With KESTO_REDRAW_CHECK every frame drawn in part is also drawn whole beside it and the two
  // compared pixel for pixel; a difference fails the run. Eight idle seconds hold a page turn of
  // the bands (every 6 s) with its fade: those frames redraw the band strip at the bottom, a
  // small part of the window, and nothing else is drawn anew.
  const auto log = dir / "frames-turn.log";
  const tulvitv::testing::PrivateDisplay own;
  std::vector<std::string> extra = own.env();
  extra.insert(extra.end(), {"KESTO_FRAME_LOG=" + log.string(), "KESTO_REDRAW_CHECK=1"});
  const Shot s = shot("turn", {"--demo", "--size", "1920x1080", "--script", "1:wait:idle 10:move:400,300 30:rest:8"},
                      "40", extra);
  EXPECT_EQ(s.words.screen(), "Home");
  EXPECT_EQ(s.run.err().find("differs from a full redraw"), std::string::npos) << s.run.err();
  size_t partial = 0;
  std::string drawn;
  for (const auto& [at, redrawn] : rest_frames(log, 30)) {
    drawn += std::to_string(redrawn) + " ";
    EXPECT_LT(redrawn, 1920 * 1080 / 4) << "an idle frame redrew most of the window";
    partial += redrawn > 0;
  }
  EXPECT_GE(partial, 2u) << "no page turn was drawn (pixels redrawn per frame: " << drawn << ")";
  // The TV layout's focus moving down and into a screen and back, checked the same way.
  const Shot tv = shot("turn-tv", {"--demo", "--size", "1920x1080", "--script",
                                   "30:key:ArrowDown 40:key:ArrowDown 50:key:Enter 51:wait:idle 70:key:Escape 80:key:Escape"},
                       "100", {"KESTO_TV=1", "KESTO_REDRAW_CHECK=1"});
  EXPECT_EQ(tv.words.screen(), "Home") << tv.words.dump();
  EXPECT_EQ(tv.run.err().find("differs from a full redraw"), std::string::npos) << tv.run.err();
}

// The sports tile of the demo has games listed but no room for a row of them at the usual window
// sizes: it says its subtitle above its title, as the tiles without rows do.
TEST_F(HomeWindow, SportsTileWithoutRoomForRowsShowsItsSubtitle) {
  for (const char* size : {"1360x820", "1920x1080", "2560x1440"}) {
    const Shot s = shot(std::string("sports-subtitle-") + size, {"--demo", "--size", size}, "40");
    bool next = false;
    for (const auto& [k, v] : s.words.lines) next |= k == "text" && v.starts_with("Next: ") && v.find(" \xC2\xB7 ") != std::string::npos;
    EXPECT_TRUE(next) << size << "\n" << s.words.dump();
  }
}

TEST_F(HomeWindow, TvLayoutTileHoldsTheFocus) {
  // Home opens with the remote's focus on the Watch TV tile (not the top bar's bell), and coming
  // back from Watch TV it lands on that tile again.
  const Shot start = shot("tv-start", {"--demo", "--size", "1920x1080"}, "30", {"KESTO_TV=1"});
  EXPECT_NE(start.words.focus().find("Watch TV"), std::string::npos) << start.words.dump();
  // (Digit 1 opens Watch TV: OK on a slow frame would count as a held OK.) Watch TV opens with
  // the focus on the current channel: the first Back climbs to the mode switch, the second goes Home.
  const Shot back = shot("tv-return", {"--demo", "--size", "1920x1080", "--script", "20:key:1 40:key:Escape 50:key:Escape"},
                         "70", {"KESTO_TV=1"});
  EXPECT_EQ(back.words.screen(), "Home");
  EXPECT_NE(back.words.focus().find("Watch TV"), std::string::npos) << back.words.dump();
}

// The demo started from the sign-in screen puts its bar in the bottom-right corner; Home, whose
// bands run the whole width along the bottom, ends above the bar so that it covers no band. At
// 1280 × 720 the sign-in screen's "Try the Demo" sits at (630, 342).
TEST_F(HomeWindow, DemoBarLeavesTheBandsUncovered) {
  const Shot s = shot("demo-bar-1280", {"--size", "1280x720", "--script", "20:click:630,342"}, "120");
  ASSERT_EQ(s.words.screen(), "Home") << s.words.dump();
  ASSERT_TRUE(s.words.shows("Back to Sign In")) << s.words.dump();
  ASSERT_TRUE(s.picture);
  const auto& p = *s.picture;
  auto rgb = [&](int x, int y) { return p.at(x, y) >> 8; };
  // The bar's top edge: up its right margin from near the bottom while the bar's fill lasts.
  const int bx = p.w - 16 - 7;
  int bar_top = p.h - 20;
  while (bar_top > 0 && rgb(bx, bar_top - 1) == rgb(bx, p.h - 20)) --bar_top;
  // The bands' bottom: the lowest pixel of the "ON NOW" label's light plate, left of its text.
  int band_bottom = -1;
  for (int y = p.h - 1; y > p.h / 2 && band_bottom < 0; --y) {
    const uint32_t c = rgb(45, y);
    if ((c >> 16) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 200) band_bottom = y;
  }
  ASSERT_GT(band_bottom, 0) << "no ON NOW band";
  EXPECT_LT(band_bottom, bar_top) << "the demo bar lies on the bands";
}
