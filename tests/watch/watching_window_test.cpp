// The watching screen in the program itself (run under xvfb-run): the colours of the option
// list's note and of the screen picker's quiet words, a channel number typed while the controls
// show, and the detail under a live channel that would not play. Streams are ffmpeg-made and
// served from 127.0.0.1; pictures are kept in the build tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/look/theme.hpp"
#include "streams.hpp"
#include "support/net.hpp"
#include "support/program.hpp"
#include "support/shot.hpp"
#include "support/temp.hpp"

using namespace tulvitv::testing;

namespace {

// The fixed grey these words were once drawn in, and the default theme's muted colour, as
// 0xRRGGBB.
constexpr uint32_t FIXED_GREY = 0x858585;
uint32_t muted() {
  const auto c = tulvitv::app::look::THEMES[0].faint;
  return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// Pixels of exactly `rgb` in [x0, x1) × [y0, y1): the full-coverage ink of words drawn in it.
int pixels(const Picture& p, uint32_t rgb, int x0, int x1, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += (p.at(x, y) >> 8) == rgb;
  return n;
}

// A live channel without subtitles at 1360 × 820: a click on the Subtitles button (the third of
// the right group from the right edge) opens its list, whose note says so in the theme's muted
// colour. The list stands at the bottom right, over the bar.
TEST(WatchingWindow, TheListsNoteIsInTheThemesMutedColour) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Streams s;
  ASSERT_TRUE(s.ok()) << "ffmpeg could not make the test streams";
  TempDir dir;
  const Shot shot_ = shot(dir, "watch/no-subtitles",
                          {"--play", s.live(), "--size", "1360x820", "--script", "60:click:1180,784"}, {.frames = "120"});
  ASSERT_TRUE(shot_.words.shows("This video has no subtitles.")) << shot_.words.dump();
  ASSERT_TRUE(shot_.picture);
  EXPECT_EQ(pixels(*shot_.picture, FIXED_GREY, 997, 1335, 600, 755), 0);
  EXPECT_GE(pixels(*shot_.picture, muted(), 997, 1335, 600, 755), 5) << "the note is not in the muted colour";
}

// The screen picker of the demo's multiscreen with City News 24 on screen 1, at 1360 × 820: the
// channel numbers, "On Screen 1" and the footer are in the theme's muted colour; nothing in the
// modal is left in the fixed grey.
TEST(WatchingWindow, ThePickersQuietWordsAreInTheThemesMutedColour) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  const Shot shot_ = shot(dir, "watch/picker-colours",
                          {"--demo", "--screen", "multiscreen", "--size", "1360x820", "--script", "1:wait:idle 30:settle:"},
                          {.frames = "40", .extra = {"KESTO_MULTISCREEN=1000"}});
  ASSERT_TRUE(shot_.words.shows("On Screen 1")) << shot_.words.dump();
  ASSERT_TRUE(shot_.words.shows("Type to find a channel · Enter chooses · Esc closes")) << shot_.words.dump();
  ASSERT_TRUE(shot_.picture);
  const Picture& p = *shot_.picture;
  EXPECT_EQ(pixels(p, FIXED_GREY, 440, 920, 80, 740), 0);
  struct Part {
    const char* name;
    int x0, x1, y0, y1;
  };
  for (const Part& r : {Part{"the numbers", 452, 476, 240, 700}, Part{"On Screen 1", 805, 895, 254, 274},
                        Part{"the footer", 440, 920, 705, 740}})
    EXPECT_GE(pixels(p, muted(), r.x0, r.x1, r.y0, r.y1), 5) << r.name << " not in the muted colour";
}

// The demo's Watch TV at 1360 × 820, its first channel watched (the information pane's Watch
// button), every channel playing the bars. A "2" typed while the controls show is activity like
// any key: the number tunes World Report and the controls stay up, without the banner. Typed over
// the bare picture, the same digit is quiet: the banner answers it and the controls stay away.
// The picture is taken 1.7 s after the digit (the number is due at 1.5 s, the controls hide at
// 3 s); the script's last step lies beyond the picture, so the check mode shows no controls of
// its own.
TEST(WatchingWindow, ATypedChannelNumberLeavesTheControlsAsTheyWere) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Streams s;
  ASSERT_TRUE(s.ok()) << "ffmpeg could not make the test streams";
  struct Case {
    const char* name;
    const char* before;  // the steps between the watching screen's start and the digit
    bool controls;
  };
  for (const Case& c : {Case{"controls", "10:rest:1 20:move:700,400", true}, Case{"bare", "10:rest:4", false}}) {
    TempDir dir;
    const std::string script =
        std::string("1:wait:idle 5:click:1133,616 6:wait:idle ") + c.before + " 21:key:2 23:rest:1700ms 500:move:1,1";
    const Shot shot_ = shot(dir, std::string("watch/number-") + c.name,
                            {"--demo", "--screen", "live", "--size", "1360x820", "--script", script},
                            {.frames = "25", .extra = {"KESTO_STREAM=" + s.live()}});
    const Words& w = shot_.words;
    ASSERT_EQ(w.screen(), "Watching") << c.name << "\n" << w.dump();
    ASSERT_TRUE(w.shows("World Report")) << c.name << ": the number did not tune\n" << w.dump();
    EXPECT_EQ(w.shows("LIVE"), c.controls) << c.name << ": the control bar's tag\n" << w.dump();
    EXPECT_EQ(w.shows("Next "), !c.controls) << c.name << ": the channel banner\n" << w.dump();
  }
}

// A live address that cannot be reached: after its reloads the picture says "This channel isn't
// playing right now." over the player's own failure text. The script rests a while (the reloads
// are 2 s apart), longer on a busy machine until the message shows.
TEST(WatchingWindow, AChannelThatWillNotPlayShowsTheFailureText) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  const std::string address = "http://127.0.0.1:" + std::to_string(closed_port()) + "/live/u/p/1.ts";
  Words w;
  for (int secs : {10, 20, 40}) {
    TempDir dir;
    w = shot(dir, "watch/not-playing", {"--play", address, "--size", "1360x820", "--script", "1:wait:idle 2:rest:" + std::to_string(secs)},
             {.frames = "10"})
            .words;
    if (w.has("watch")) break;
  }
  EXPECT_EQ(w.first("watch"), "This channel isn't playing right now. / loading failed") << w.dump();
  EXPECT_TRUE(w.shows("loading failed")) << w.dump();
}

}  // namespace
