// The bars and the tour in a real window (under xvfb-run): a wide window, a narrow portrait one,
// a sideways phone and the tour's first step. The pictures stay in "artefacts" beside the test
// program; each run also checks a few pixels that only the right bar can explain.
#include <gtest/gtest.h>

#include "app/look/theme.hpp"
#include "support/program.hpp"
#include "support/shot.hpp"
#include "support/temp.hpp"

using namespace tulvitv;
using tulvitv::testing::artefacts;
using tulvitv::testing::has_display;
using tulvitv::testing::load_picture;
using tulvitv::testing::Picture;
using tulvitv::testing::run_program;
using tulvitv::testing::TempDir;

namespace {

uint32_t rgba(app::look::Color c) { return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | 0xFFu; }

const app::look::Theme& oled() {
  for (const auto& t : app::look::THEMES)
    if (t.key == "OLED") return t;
  return app::look::THEMES[0];
}

std::optional<Picture> shoot(const TempDir& dir, const std::string& name, std::vector<std::string> args,
                             const std::vector<std::string>& env = {}) {
  const auto path = artefacts() / name;
  std::filesystem::remove(path);
  args.insert(args.end(), {"--frames", "30", "--screenshot", path.string()});
  auto r = run_program(dir, args, {.extra = env});
  EXPECT_EQ(r.exit_code(), 0) << r.err();
  return load_picture(path);
}

// The words the program shows after the script (KESTO_CHECK_WORDS), one "where: words" line each.
std::string words_after(const TempDir& dir, const std::string& picture, std::vector<std::string> args,
                        std::vector<std::string> env = {}) {
  env.push_back("KESTO_CHECK_WORDS=" + (dir / "words.txt").string());
  std::filesystem::remove(dir / "words.txt");
  EXPECT_TRUE(shoot(dir, picture, std::move(args), env));
  return tulvitv::testing::slurp(dir / "words.txt");
}

bool has_line(const std::string& words, const std::string& line) {
  return ("\n" + words).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace

TEST(BarsWindow, WideNarrowAndSidewaysWindows) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  const uint32_t gold = rgba(oled().gold), bg = rgba(oled().bg);
  struct Case {
    const char* name;
    std::vector<std::string> args, env;
    int w, h;
    int mark_x, bar_cy;  // a point inside the product mark
    int body_y;          // a point below the bar, on the screen's background
  } cases[] = {
      {"bars-1360x820.png", {"--screen", "movies", "--size", "1360x820"}, {}, 1360, 820, 44, 36, 300},
      {"bars-390x800.png", {"--screen", "movies", "--size", "390x800"}, {}, 390, 800, 20, 30, 300},
      {"bars-phone-800x450.png", {"--screen", "movies", "--size", "800x450"}, {"KESTO_PHONE=1"}, 800, 450, 20, 26, 300},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto pic = shoot(dir, c.name, c.args, c.env);
    ASSERT_TRUE(pic) << c.name;
    EXPECT_EQ(pic->w, c.w) << c.name;
    EXPECT_EQ(pic->h, c.h) << c.name;
    EXPECT_EQ(pic->at(c.mark_x, c.bar_cy), gold) << c.name << ": no product mark in the bar";
    EXPECT_EQ(pic->at(c.mark_x, c.body_y), bg) << c.name;
  }
}

TEST(BarsWindow, TheHomeScreenOfAWideWindowHasNoBar) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  auto pic = shoot(dir, "home-1360x820.png", {"--screen", "mytv", "--script", "3:key:Escape"});
  ASSERT_TRUE(pic);
  // Escape on My TV went Home, where the wide bar is not drawn: Home's own header has nothing
  // under its brand where the bar underlines the selected "Home" tab.
  EXPECT_EQ(pic->at(190, 60), rgba(oled().bg));
}

TEST(BarsWindow, TourFirstStep) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  auto tour = shoot(dir, "tour-step1.png", {"--screen", "tour"});
  auto home = shoot(dir, "tour-none.png", {"--screen", "mytv", "--script", "3:key:Escape"});
  ASSERT_TRUE(tour && home);
  EXPECT_NE(tour->rgba, home->rgba) << "the tour window is missing";
  // The window sits in the middle; the corners still show the Home screen.
  EXPECT_EQ(tour->at(5, 5), home->at(5, 5));
}

TEST(BarsWindow, RemoteKeysInTheTelevisionLayout) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  // A key brings focus to the first widget (the mark); Right moves along the bar; the picture
  // shows the ring on the "Home" tab.
  auto pic = shoot(dir, "bars-tv-focus.png", {"--screen", "movies", "--script", "3:key:ArrowDown 8:key:ArrowRight"},
                   {"KESTO_TV=1"});
  auto plain = shoot(dir, "bars-tv-plain.png", {"--screen", "movies"}, {"KESTO_TV=1"});
  ASSERT_TRUE(pic && plain);
  EXPECT_NE(pic->rgba, plain->rgba) << "no focus ring was drawn";
}

// The remote's focus on the bell shows as on the tabs: a 2-point outline in the text colour
// inside its square, its ink turning gold besides. Right runs along the bar to its last widget,
// the bell, and stays there.
TEST(BarsWindow, TheBellShowsTheRemotesFocusWithAnOutline) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  std::string keys = "3:key:ArrowDown";
  for (int f = 8; f < 8 + 12 * 4; f += 4) keys += " " + std::to_string(f) + ":key:ArrowRight";
  TempDir dir;
  const auto s = tulvitv::testing::shot(dir, "bars-tv-bell", {"--screen", "movies", "--size", "1360x820", "--script", keys},
                                        {.frames = "70", .extra = {"KESTO_TV=1"}});
  ASSERT_EQ(s.words.first("focus-label"), "Announcements") << s.words.dump();
  ASSERT_TRUE(s.picture);
  const auto [x, y, w, h] = s.words.focus_at();
  const uint32_t fill = rgba(oled().panel2), gold = rgba(oled().gold);
  const app::look::Color text = oled().text;
  auto is_text = [&](int px, int py) {
    const uint32_t v = s.picture->at(px, py);
    return std::abs(int(v >> 24) - text.r) < 16 && std::abs(int(v >> 16 & 0xFF) - text.g) < 16 &&
           std::abs(int(v >> 8 & 0xFF) - text.b) < 16;
  };
  // The stroke's core one pixel in from the left and the top edge; the fill just inside it.
  EXPECT_TRUE(is_text(int(x) + 1, int(y + h / 2))) << "left edge";
  EXPECT_TRUE(is_text(int(x + w / 2), int(y) + 1)) << "top edge";
  EXPECT_EQ(s.picture->at(int(x) + 4, int(y + h / 2)), fill);
  // The bell's bar across its middle (3 points under the centre) in the accent.
  EXPECT_EQ(s.picture->at(int(x + w / 2), int(y + h / 2) + 3), gold);
}

// The tour's buttons stand in one row, left to right: "Back", "Next", "Skip Tour" (seen on the
// second step, where all three show, through the focused button's place).
TEST(BarsWindow, TourButtonsStandBackNextSkip) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  struct Case {
    const char* name;
    std::string script;
    const char* focus;
  } cases[] = {
      {"back", "3:key:Enter 8:key:ArrowLeft", "Back"},
      {"next", "3:key:Enter", "Next"},
      {"skip", "3:key:Enter 8:key:Tab", "Skip Tour"},
  };
  std::vector<std::array<float, 4>> at;
  for (const auto& c : cases) {
    TempDir dir;
    const auto s = tulvitv::testing::shot(dir, std::string("tour-row-") + c.name, {"--screen", "tour", "--script", c.script},
                                          {.frames = "20"});
    ASSERT_EQ(s.words.first("focus-label"), c.focus) << c.name << "\n" << s.words.dump();
    ASSERT_TRUE(s.words.shows("2 of 10")) << c.name << "\n" << s.words.dump();
    at.push_back(s.words.focus_at());
  }
  EXPECT_LT(at[0][0] + at[0][2], at[1][0]) << "Back is not left of Next";
  EXPECT_LT(at[1][0] + at[1][2], at[2][0]) << "Skip Tour is not right of Next";
  for (const auto& r : at) EXPECT_EQ(r[1], at[0][1]) << "the buttons are not in one row";
}

// The TV wording of step 7 names the "⋯" button: the faces' fallback font draws it, not the
// replacement mark.
TEST(BarsWindow, TourStepSevenDrawsTheMoreMarkOnTheTelevision) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  // The tour opens with the focus on "Next": six OK presses walk on to step 7.
  std::string enters;
  for (int i = 0; i < 6; ++i) enters += std::to_string(5 + 5 * i) + ":key:Enter ";
  const auto s = tulvitv::testing::shot(dir, "tour-tv-step7", {"--screen", "tour", "--script", enters},
                                        {.frames = "50", .extra = {"KESTO_TV=1"}});
  ASSERT_TRUE(s.words.shows("7 of 10")) << s.words.dump();
  EXPECT_TRUE(s.words.shows("the controls; \xE2\x8B\xAF holds audio")) << s.words.dump();
}

TEST(BarsWindow, TheTourHasTheKeyboardWhileItIsUp) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  // Home lies beneath: its header (the bell first) and its tiles would take these keys if the
  // tour let them through.
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> lines;  // lines the words must hold
    bool tour_up;
  } cases[] = {
      {"start", "", {"tour: 1 of 10", "focus-label: Next", "screen: Home"}, true},
      {"enter", "3:key:Enter", {"tour: 2 of 10", "focus-label: Next", "screen: Home"}, true},
      {"tab", "3:key:Tab", {"tour: 1 of 10", "focus-label: Skip Tour"}, true},
      {"tab-round", "3:key:Tab 6:key:Tab", {"tour: 1 of 10", "focus-label: Next"}, true},
      {"arrows", "3:key:Enter 6:key:ArrowLeft", {"tour: 2 of 10", "focus-label: Back"}, true},
      {"arrow-down", "3:key:ArrowDown 6:key:ArrowDown 9:key:Enter", {"tour: 2 of 10", "screen: Home"}, true},
      // On a desktop Escape leaves the tour up (the remote's Back ends it: the focus tests).
      {"escape", "3:key:Escape", {"tour: 1 of 10", "focus-label: Next", "screen: Home"}, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<std::string> args{"--screen", "tour"};
    if (!c.script.empty()) args.insert(args.end(), {"--script", c.script});
    const std::string words = words_after(dir, std::string("tour-keys-") + c.name + ".png", args);
    for (const auto& l : c.lines) EXPECT_TRUE(has_line(words, l)) << c.name << ": no \"" << l << "\" in\n" << words;
    EXPECT_EQ(words.find("tour: ") != std::string::npos, c.tour_up) << c.name << "\n" << words;
  }
}
