// The sign-in screen in a real window (under xvfb-run): its layouts on a desktop, on a TV and on a
// narrow portrait TV window, signed in, and the demo bar with a toast. The pictures stay in
// "signin-artefacts" beside the test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "app/app.hpp"
#include "fake_provider.hpp"
#include "support/program.hpp"
#include "support/shot.hpp"
#include "support/temp.hpp"

namespace tulvitv {
namespace {

using testing::Child;
using testing::Picture;
using testing::TempDir;

std::filesystem::path artefacts() {
  auto d = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "signin-artefacts";
  std::filesystem::create_directories(d);
  return d;
}

// The theme's panel and raised-panel colours (the default theme).
constexpr uint8_t PANEL[3] = {0x11, 0x12, 0x14};
constexpr uint8_t PANEL2[3] = {0x1D, 0x1F, 0x23};

bool is(const Picture& p, int x, int y, const uint8_t (&rgb)[3]) {
  const size_t i = (size_t(y) * p.w + x) * 4;
  return p.rgba[i] == rgb[0] && p.rgba[i + 1] == rgb[1] && p.rgba[i + 2] == rgb[2];
}

// Leftmost and rightmost columns that hold a pixel of `rgb`.
std::pair<int, int> span_of(const Picture& p, const uint8_t (&rgb)[3]) {
  int lo = p.w, hi = -1;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (is(p, x, y, rgb)) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
  return {lo, hi};
}

struct Shot {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  bool signed_in = false;
  float w = 1360, h = 820;  // window pixels
  // The sign-in card's (or the right column's) left edge and width in points.
  float card_x, card_w;
};

std::optional<Picture> take(const Shot& s) {
  TempDir dir;
  if (s.signed_in)
    std::ofstream(dir / "data.json") << R"({"account":{"server":"http://127.0.0.1:1","username":"u","password":"p"}})";
  auto path = artefacts() / (s.name + ".png");
  std::vector<std::string> args{"--screen", "login", "--frames", "12", "--screenshot", path.string()};
  args.insert(args.end(), s.args.begin(), s.args.end());
  Child r = testing::run_program(dir, args, {.extra = s.env});
  EXPECT_EQ(r.exit_code(), 0) << r.err();
  return testing::load_picture(path);
}

TEST(SignInWindow, Layouts) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  // Desktop: one card 440 + 2 × 28 wide, centred. TV at 1360: the right column is 700 wide and
  // starts after the left column (330) and the gap (32), the pair centred. A TV window 800 × 1000
  // pixels wide is laid out at the fit's zoom and takes one column.
  const float z = app::fit_window(800, 1000, 1, 1, false).zoom;
  const float pw = 800 / z;
  const Shot shots[] = {
      {"login-desktop", {"--size", "1360x820"}, {}, false, 1360, 820, (1360 - 496) / 2.0f, 496},
      {"login-tv", {"--size", "1360x820"}, {"KESTO_TV=1"}, false, 1360, 820, (1360 - 1062) / 2.0f + 362, 700},
      {"login-tv-portrait", {"--size", "800x1000"}, {"KESTO_TV=1"}, false, 800, 1000, (pw - 496) / 2, 496},
      {"login-signed-in", {"--size", "1360x820"}, {}, true, 1360, 820, (1360 - 496) / 2.0f, 496},
  };
  std::vector<Picture> pics;
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    auto pic = take(s);
    ASSERT_TRUE(pic);
    ASSERT_EQ(pic->w, int(s.w));
    ASSERT_EQ(pic->h, int(s.h));
    const float zoom = s.w == 800 ? z : 1;
    auto [lo, hi] = span_of(*pic, PANEL);
    EXPECT_NEAR(lo, s.card_x * zoom, 2.5);
    EXPECT_NEAR(hi + 1, (s.card_x + s.card_w) * zoom, 2.5);
    pics.push_back(std::move(*pic));
  }
  // Signed in, the card holds Cancel in place of the help row and the hand-off button.
  EXPECT_NE(pics[0].rgba, pics[3].rgba);
}

// The desktop card fits short and narrow windows: at 1280 × 720 there is no scroll bar, at 390 × 800
// the Sign In button stays inside its card. Both show as pixels right of the card's border.
TEST(SignInWindow, CardFitsSmallWindows) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  const Shot shots[] = {
      {"login-1280x720", {"--size", "1280x720"}, {}, false, 1280, 720, 0, 0},
      {"login-390x800", {"--size", "390x800"}, {}, false, 390, 800, 0, 0},
  };
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    auto pic = take(s);
    ASSERT_TRUE(pic);
    auto [lo, hi] = span_of(*pic, PANEL);
    ASSERT_GT(hi, lo) << "no card";
    const uint8_t* bg = &pic->rgba[(size_t(pic->w) - 1) * 4];  // top-right corner: plain background
    int stray = 0;
    for (int y = 0; y < pic->h; ++y)
      for (int x = hi + 4; x < pic->w; ++x) {
        const uint8_t* px = &pic->rgba[(size_t(y) * pic->w + x) * 4];
        if (px[0] != bg[0] || px[1] != bg[1] || px[2] != bg[2]) ++stray;
      }
    EXPECT_EQ(stray, 0) << "something is drawn right of the card (a scroll bar or an overhanging button)";
  }
}

// The TV layout's form stands in the middle of the window's height, not in its top half.
TEST(SignInWindow, TvFormIsCentredVertically) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  auto pic = take({"login-tv-centred", {"--size", "1360x820"}, {"KESTO_TV=1"}, false, 1360, 820, 0, 0});
  ASSERT_TRUE(pic);
  int top = pic->h, bottom = -1;
  for (int y = 0; y < pic->h; ++y)
    for (int x = 0; x < pic->w; ++x)
      if (is(*pic, x, y, PANEL)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GT(bottom, top) << "no form card";
  EXPECT_NEAR((top + bottom) / 2.0, pic->h / 2.0, 40) << "card from " << top << " to " << bottom;
}

// A refused sign-in at 1280 × 720: the card with its error line still fits the window (nothing
// right of it, no scroll bar) and the line is the screen's own words.
TEST(SignInWindow, CardWithAnErrorLineFits1280x720) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  const auto s = testing::shot(dir, "../signin-artefacts/login-1280x720-error",
                               {"--screen", "login", "--size", "1280x720", "--script",
                                "10:type:http://127.0.0.1:1 20:key:Tab 30:type:user 40:key:Tab 50:type:pass "
                                "60:key:Enter 61:wait:idle"},
                               {.frames = "100"});
  ASSERT_TRUE(s.picture);
  EXPECT_TRUE(s.words.shows("The server at this address didn't answer.")) << s.words.dump();
  const Picture& pic = *s.picture;
  auto [lo, hi] = span_of(pic, PANEL);
  ASSERT_GT(hi, lo) << "no card";
  const uint8_t* bg = &pic.rgba[(size_t(pic.w) - 1) * 4];
  int stray = 0;
  for (int y = 0; y < pic.h; ++y)
    for (int x = hi + 4; x < pic.w; ++x) {
      const uint8_t* px = &pic.rgba[(size_t(y) * pic.w + x) * 4];
      if (px[0] != bg[0] || px[1] != bg[1] || px[2] != bg[2]) ++stray;
    }
  EXPECT_EQ(stray, 0) << "a scroll bar: the card outgrew the window";
}

TEST(SignInWindow, DemoBarAndToastOnANarrowWindow) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  // Kids mode refuses the address to play with a toast; "Try the Demo" (at its place in points
  // on this window) opens the demo.
  const std::string profile = R"({"kids":true,"appearance_v2":true})";
  std::ofstream(dir / "data.json") << profile;
  auto path = artefacts() / "demo-bar-toast.png";
  const float z = app::fit_window(800, 1000, 1, 1, false).zoom;
  const auto began = std::chrono::steady_clock::now();
  Child r = testing::run_program(dir, {"--screen", "login", "--size", "800x1000", "--play", "http://127.0.0.1:1/x.ts",
                               "--script", "3:click:470,405", "--frames", "12", "--screenshot", path.string()});
  EXPECT_EQ(r.exit_code(), 0) << r.err();
  auto pic = testing::load_picture(path);
  ASSERT_TRUE(pic);
  // The bar's bottom-right corner and the toast's bottom edge sit 84 points above the bottom.
  const float bottom = (1000 / z - 84) * z;
  const int right = int((800 / z - 16) * z);
  EXPECT_TRUE(is(*pic, right - 10, int(bottom) - 6, PANEL2)) << "no demo bar";
  EXPECT_FALSE(is(*pic, right - 10, int(bottom) + 6, PANEL2));
  EXPECT_FALSE(is(*pic, 400, int(bottom) + 6, PANEL2));
  // The toast was raised at start-up and lasts 3.5 s of the window's clock, which starts after
  // start-up: a run that ended sooner than that must show it. A slower run (a loaded machine)
  // may have outlived it.
  if (std::chrono::steady_clock::now() - began < std::chrono::milliseconds(3400)) {
    EXPECT_TRUE(is(*pic, 400, int(bottom) - 4, PANEL2)) << "no toast";
  }
  // The real profile was not touched by the demo.
  EXPECT_EQ(testing::slurp(dir / "data.json"), profile);
}

}  // namespace
}  // namespace tulvitv

namespace tulvitv {
namespace {

// The words the TV layout's sign-in screen shows after a script of remote keys.
std::string tv_words(const TempDir& dir, const std::string& name, const std::string& script, const std::string& frames) {
  auto path = artefacts() / (name + ".png");
  Child r = testing::run_program(dir, {"--screen", "login", "--size", "1360x820", "--script", script, "--frames", frames,
                                       "--screenshot", path.string()},
                                 {.extra = {"KESTO_TV=1", "KESTO_CHECK_WORDS=" + (dir / "words.txt").string()}},
                                 std::chrono::seconds(90));
  EXPECT_EQ(r.exit_code(), 0) << r.err();
  return testing::slurp(dir / "words.txt");
}

TEST(SignInWindow, RemoteKeysInTheTvLayout) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  // The remote starts on the phone offer in the left column; the form is the right column.
  struct Case {
    const char* name;
    std::string script;
    std::string focus;
  } cases[] = {
      {"login-tv-start", "", "focus-label: Set Up from Your Phone or Computer"},
      {"login-tv-right", "5:key:ArrowRight", "focus-label: Server address"},
      {"login-tv-help-up", "5:key:ArrowDown 10:key:ArrowUp", "focus-label: Set Up from Your Phone or Computer"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string words = tv_words(dir, c.name, c.script, "30");
    EXPECT_NE(words.find(c.focus + "\n"), std::string::npos) << c.name << ":\n" << words;
  }
}

TEST(SignInWindow, OkOnThePasswordSignsInInTheTvLayout) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  fake::Server server(fake::Config{});
  ASSERT_GT(server.start(), 0);
  // Each box: OK opens typing, the text, OK (the on-screen keyboard's Enter) ends it.
  const std::string script = "5:key:ArrowRight 8:key:Enter 11:type:" + server.base() +
                             " 14:key:Enter 17:key:Enter 20:type:user 23:key:Enter 26:key:Enter 29:type:pass "
                             "32:key:Enter 33:wait:idle";
  TempDir dir;
  const std::string words = tv_words(dir, "login-tv-signed-in", script, "60");
  EXPECT_NE(words.find("screen: Home\n"), std::string::npos) << words;
  EXPECT_EQ(words.find("sign-in: "), std::string::npos) << words;
}

}  // namespace
}  // namespace tulvitv
