// Every change a user could see gets drawn, and every key does one thing: check runs in which the
// script rests after its input, so that the program draws only the frames it asks for itself, as
// in an ordinary run. A run fails by itself when the first frame after the program went quiet
// changes the picture (the window would have kept the old one); the words say what was shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/shot.hpp"
#include "support/temp.hpp"

using namespace tulvitv::testing;

namespace {

Shot run(const std::string& name, std::vector<std::string> args, const std::string& script,
         std::vector<std::string> extra = {}, const std::string& frames = "60") {
  TempDir dir;
  args.insert(args.begin(), "--demo");
  args.insert(args.end(), {"--script", script});
  return shot(dir, "drawn/" + name, args, {.frames = frames, .extra = std::move(extra)});
}

}  // namespace

// A click that opens a dialog (the tour) or marks another settings page is drawn at once, not at
// the next pointer move.
TEST(Drawn, ChangesMadeByAClickShowWithoutMoreInput) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  const Shot tour = run("tour-again", {"--screen", "updates", "--size", "1360x820"}, "30:click:475,343 33:rest:2");
  EXPECT_EQ(tour.words.first("tour"), "1 of 10") << tour.words.dump();
  const Shot page = run("settings-page", {"--screen", "updates", "--size", "1360x820"}, "30:click:110,215 33:rest:2");
  EXPECT_TRUE(page.words.shows_line("Parental Control")) << page.words.dump();
  EXPECT_FALSE(page.words.shows_line("Show the First-Login Tour Again")) << page.words.dump();
}

// One Enter on a fresh Home opens the marked tile only: a focus the toolkit gave the bell as the
// bar appeared, with no ring to show it, takes no key.
TEST(Drawn, EnterOnAFreshHomeOpensOnlyTheMarkedTile) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  const Shot s = run("home-enter", {"--size", "1360x820"}, "30:key:Enter 33:rest:1");
  EXPECT_EQ(s.words.screen(), "Watch TV") << s.words.dump();
  EXPECT_FALSE(s.words.shows_line("New in TulviTV: Live Sports")) << "the announcements opened too\n" << s.words.dump();
}

// TV layout: a screen opened with OK has the remote's focus on its own first choice (the current
// channel, the first poster), never on the top bar's mark with its "Home" tooltip.
TEST(Drawn, TvScreensOpenWithTheirOwnFocus) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  const Shot live = run("tv-open-live", {"--size", "1920x1080"}, "30:key:Enter 33:rest:1", {"KESTO_TV=1"});
  EXPECT_EQ(live.words.screen(), "Watch TV") << live.words.dump();
  EXPECT_EQ(live.words.first("focus-label"), "City News 24") << live.words.dump();
  EXPECT_FALSE(live.words.shows_line("Home") && live.words.focus() == "TulviTV") << live.words.dump();
  const Shot movies = run("tv-open-movies", {"--size", "1920x1080"}, "30:key:Right 40:key:Right 50:key:Enter 53:rest:1",
                          {"KESTO_TV=1"}, "80");
  EXPECT_EQ(movies.words.screen(), "Movies") << movies.words.dump();
  EXPECT_NE(movies.words.focus().find("Red Horizon"), std::string::npos) << movies.words.dump();
}

// The demo an ordinary run starts on an empty profile shows its bar ("Back to Sign In") over
// every screen. That bar is no window Escape waits for: from the screens Home's tiles open (by a
// click held as a hand holds it, or by Enter), Escape goes Home, as it does once signed in.
TEST(Drawn, EscapeGoesHomePastTheDemoBar) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  struct Case {
    const char* name;
    std::string open;  // the script that opens the screen from Home
    const char* screen;
  } cases[] = {
      {"live-click", "10:press:240,470 11:rest:90ms 12:release:240,470", "Watch TV"},
      {"movies-click", "10:press:845,480 11:rest:90ms 12:release:845,480", "Movies"},
      {"live-enter", "10:key:Enter", "Watch TV"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string open = "1:wait:idle 5:settle: " + c.open + " 13:wait:idle 14:settle:";
    const std::vector<std::string> args{"--demo-if-new", "--size", "1360x820", "--script"};
    auto with = [&](const std::string& script) {
      std::vector<std::string> a = args;
      a.push_back(script);
      return a;
    };
    const Shot opened = shot(dir, std::string("drawn/demo-bar-") + c.name, with(open), {.frames = "20"});
    ASSERT_EQ(opened.words.screen(), c.screen) << c.name << "\n" << opened.words.dump();
    ASSERT_TRUE(opened.words.shows_line("Back to Sign In")) << c.name << ": no demo bar\n" << opened.words.dump();
    const Shot back = shot(dir, std::string("drawn/demo-bar-") + c.name + "-escape",
                           with(open + " 20:key:Escape 21:rest:1"), {.frames = "30"});
    EXPECT_EQ(back.words.screen(), "Home") << c.name << "\n" << back.words.dump();
  }
}
