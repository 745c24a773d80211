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

// The sign-in form filled on a television as the remote fills it: Right to the form at frame 5,
// then for each box OK opens typing and the text comes; once the on-screen keyboard is up (half a
// second after the box opened, however slow the frames), its Enter key ends typing: two rows down
// from "g", where it opens, and three keys right. The last step is at frame 39, the focus then on
// "Sign In".
std::string tv_form(const std::string& server) {
  std::string s = "5:key:ArrowRight";
  int f = 8;
  for (const std::string& text : {server, std::string("user"), std::string("pass")}) {
    auto at = [&](int d) { return " " + std::to_string(f + d) + ":"; };
    s += at(0) + "key:Enter" + at(2) + "type:" + text + at(3) + "until:Clear" + at(4) + "key:ArrowDown" + at(5) +
         "key:ArrowDown" + at(6) + "key:ArrowRight" + at(7) + "key:ArrowRight" + at(8) + "key:ArrowRight" + at(9) +
         "key:Enter";
    f += 11;
  }
  return s;
}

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

// Rows [top, bottom] that hold anything but the background colour of the top-left corner
// between columns `x0` and `x1` (all when not given).
std::pair<int, int> drawn_rows(const Picture& p, int x0 = 0, int x1 = -1) {
  const uint8_t* bg = &p.rgba[0];
  if (x1 < 0) x1 = p.w;
  int top = p.h, bottom = -1;
  for (int y = 0; y < p.h; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* px = &p.rgba[(size_t(y) * p.w + x) * 4];
      if (px[0] != bg[0] || px[1] != bg[1] || px[2] != bg[2]) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  return {top, bottom};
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
  // The desktop column starts a tenth of the window's height down.
  EXPECT_EQ(drawn_rows(pics[0], 100, 1260).first, 82);
}

// The desktop card fits a narrow window: at 390 × 800 the Sign In button stays inside its card
// (an overhanging button shows as pixels right of the card's border).
TEST(SignInWindow, CardFitsANarrowWindow) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  const Shot shots[] = {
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

// The TV layout's two columns stand halfway between the top of the window and its middle line:
// their top lies (410 − height) / 2 below the top of an 820-pixel window.
TEST(SignInWindow, TvColumnsStandHalfwayAboveTheMiddle) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  auto pic = take({"login-tv-placed", {"--size", "1360x820"}, {"KESTO_TV=1"}, false, 1360, 820, 0, 0});
  ASSERT_TRUE(pic);
  const auto [top, bottom] = drawn_rows(*pic);
  ASSERT_GT(bottom, top) << "nothing drawn";
  const float h = float(bottom - top + 1);
  EXPECT_NEAR(top, std::max(8.0f, (410 - h) / 2), 3) << "columns from " << top << " to " << bottom;
}

bool reddish(const Picture& p, int x, int y) {
  const size_t i = (size_t(y) * p.w + x) * 4;
  return std::abs(p.rgba[i] - 229) <= 3 && std::abs(p.rgba[i + 1] - 33) <= 3 && std::abs(p.rgba[i + 2] - 46) <= 3;
}

// A refused sign-in on a 1280 × 720 desktop window: the column keeps its heading (what does not
// fit scrolls), the message is the screen's own words, and the server box gets the red outline:
// the box grown by 9 points across and 7 up and down, a 2-point stroke outside that, with
// rounded corners. The box is the card's content width (440) from x = 420; its black inside
// shows where its 1-point border runs.
TEST(SignInWindow, RefusedSignInOnAShortWindow) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  const auto s = testing::shot(dir, "../signin-artefacts/login-1280x720-error",
                               {"--screen", "login", "--size", "1280x720", "--script",
                                "10:type:http://127.0.0.1:1 20:key:Tab 30:type:user 40:key:Tab 50:type:pass "
                                "60:key:Enter 61:wait:idle"},
                               {.frames = "100"});
  ASSERT_TRUE(s.picture);
  EXPECT_TRUE(s.words.shows("The server at this address didn't answer.")) << s.words.dump();
  EXPECT_TRUE(s.words.shows("Sign in with your TV provider's account")) << "the heading went\n" << s.words.dump();
  const Picture& pic = *s.picture;

  // The outline's left edge: the rows where column 409 (11 points left of the box) is red.
  int red_top = pic.h, red_bottom = -1;
  for (int y = 0; y < pic.h; ++y)
    if (reddish(pic, 409, y)) {
      red_top = std::min(red_top, y);
      red_bottom = std::max(red_bottom, y);
    }
  ASSERT_GT(red_bottom, red_top) << "no outline 11 points left of the server box";
  const int mid = (red_top + red_bottom) / 2;
  EXPECT_FALSE(reddish(pic, 408, mid));
  EXPECT_TRUE(reddish(pic, 410, mid));
  EXPECT_FALSE(reddish(pic, 411, mid));
  EXPECT_TRUE(reddish(pic, 870, mid));
  EXPECT_FALSE(reddish(pic, 871, mid));
  // Across the middle of the box: its black inside, and the two strokes 8 and 9 rows above its
  // top border row and 8 and 9 rows below its bottom one.
  int inside_top = pic.h, inside_bottom = -1;
  for (int y = red_top; y <= red_bottom; ++y) {
    const size_t i = (size_t(y) * pic.w + 640) * 4;
    if (pic.rgba[i] == 0 && pic.rgba[i + 1] == 0 && pic.rgba[i + 2] == 0) {
      inside_top = std::min(inside_top, y);
      inside_bottom = std::max(inside_bottom, y);
    }
  }
  ASSERT_GT(inside_bottom, inside_top) << "no box inside the outline";
  std::vector<int> red_rows;
  for (int y = 0; y < pic.h; ++y)
    if (reddish(pic, 640, y)) red_rows.push_back(y);
  const std::vector<int> want{inside_top - 10, inside_top - 9, inside_bottom + 9, inside_bottom + 10};
  EXPECT_EQ(red_rows, want) << "box inside from " << inside_top << " to " << inside_bottom;
  // Rounded corners: the left edge's straight part stops short of the top and bottom strokes.
  EXPECT_GT(red_top, want[0]) << "the corner is square";
  EXPECT_LT(red_bottom, want[3]) << "the corner is square";
}

// Enter in the desktop form's server and username boxes goes on to typing in the next box, so
// a form filled with Enter alone is sent whole (the refusal is the server's, not the form's).
TEST(SignInWindow, EnterMovesOnFromBoxToBoxOnTheDesktop) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  const auto s = testing::shot(dir, "../signin-artefacts/login-enter-moves-on",
                               {"--screen", "login", "--size", "1360x820", "--script",
                                "10:type:http://127.0.0.1:1 20:key:Enter 30:type:user 40:key:Enter 50:type:pass "
                                "60:key:Enter 61:wait:idle"},
                               {.frames = "100"});
  EXPECT_TRUE(s.words.shows("The server at this address didn't answer.")) << s.words.dump();
}

// While the desktop's request is under way, the greyed Sign In button says so under the pointer
// that pressed it.
TEST(SignInWindow, PendingSignInSaysSoOnTheDesktop) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  fake::Config slow;
  slow.slow_ms = 4000;
  fake::Server server(slow);
  ASSERT_GT(server.start(), 0);
  const std::string fill =
      "10:type:" + server.base() + " 20:key:Tab 30:type:user 40:key:Tab 50:type:pass 60:key:Tab 70:key:Tab";
  TempDir dir;
  const auto where = testing::shot(dir, "../signin-artefacts/login-pending-where",
                                   {"--screen", "login", "--size", "1360x820", "--script", fill}, {.frames = "80"});
  ASSERT_EQ(where.words.focus(), "Sign In") << where.words.dump();
  const auto r = where.words.focus_at();
  const std::string click = std::to_string(int(r[0] + r[2] / 2)) + "," + std::to_string(int(r[1] + r[3] / 2));
  const auto s = testing::shot(dir, "../signin-artefacts/login-pending",
                               {"--screen", "login", "--size", "1360x820", "--script",
                                fill + " 80:click:" + click + " 83:until:Signing_In…"},
                               {.frames = "84"});
  EXPECT_TRUE(s.words.shows("Signing In…")) << s.words.dump();
  EXPECT_TRUE(s.words.shows("Signing in…")) << "no hint under the greyed button\n" << s.words.dump();
}

// A provider that answers only after 3 s: once OK or Enter on Sign In has sent the request,
// "Signing In…" shows with no further input. The script rests a second after the key, so only the
// frames the program asks for itself are drawn, as in an ordinary run, and the picture is the
// next frame's.
TEST(SignInWindow, PendingSignInShowsWithoutMoreInput) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  fake::Config slow;
  slow.slow_ms = 3000;
  fake::Server server(slow);
  ASSERT_GT(server.start(), 0);
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> env;
  } cases[] = {
      {"login-pending-rest",
       "10:type:" + server.base() + " 20:key:Tab 30:type:user 40:key:Tab 50:type:pass 60:key:Tab 70:key:Tab "
       "80:key:Enter 81:rest:1",
       {}},
      {"login-tv-pending-rest",
       tv_form(server.base()) + " 80:key:Enter 81:rest:1",
       {"KESTO_TV=1"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto s = testing::shot(dir, std::string("../signin-artefacts/") + c.name,
                                 {"--screen", "login", "--size", "1360x820", "--script", c.script},
                                 {.frames = "82", .extra = c.env});
    EXPECT_EQ(s.words.screen(), "Sign In") << c.name << "\n" << s.words.dump();
    EXPECT_TRUE(s.words.shows("Signing In…")) << c.name << "\n" << s.words.dump();
  }
}

TEST(SignInWindow, DemoBarAndToastOnANarrowWindow) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  // Kids mode refuses the address to play with a toast; "Try the Demo" (at its place in points
  // on this window) opens the demo.
  const std::string profile = R"({"kids":true,"appearance_v2":true})";
  std::ofstream(dir / "data.json") << profile;
  const float z = app::fit_window(800, 1000, 1, 1, false).zoom;
  // The bar's bottom-right corner and the toast's bottom edge sit 84 points above the bottom.
  const float bottom = (1000 / z - 84) * z;
  const int right = int((800 / z - 16) * z);
  const std::vector<std::string> args = {"--screen", "login", "--size", "800x1000", "--play", "http://127.0.0.1:1/x.ts"};
  // The toast was raised at start-up and lasts 3.5 s of the window's clock: its picture is taken
  // once the window has taken its size (the first frames are drawn before it has). How long the
  // demo then takes to open is the machine's, so the bar has a picture of its own; the toast's
  // place is the same on every screen.
  auto with = [&](std::vector<std::string> more) {
    auto all = args;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const auto toast = testing::shot(dir, "demo-bar-toast-refused", with({"--script", "2:settle: 3:until:toast="}), {.frames = "4"});
  EXPECT_TRUE(toast.words.shows(app::NOT_IN_KIDS)) << toast.words.dump();
  ASSERT_TRUE(toast.picture);
  EXPECT_TRUE(is(*toast.picture, 400, int(bottom) - 4, PANEL2)) << "no toast";
  EXPECT_FALSE(is(*toast.picture, 400, int(bottom) + 6, PANEL2));

  const auto s = testing::shot(dir, "demo-bar-toast", with({"--script", "3:click:470,405 6:until:Back_to_Sign_In"}),
                               {.frames = "7"});
  const auto& pic = s.picture;
  ASSERT_TRUE(pic);
  EXPECT_TRUE(is(*pic, right - 10, int(bottom) - 6, PANEL2)) << "no demo bar";
  EXPECT_FALSE(is(*pic, right - 10, int(bottom) + 6, PANEL2));
  EXPECT_FALSE(is(*pic, 400, int(bottom) + 6, PANEL2));
  // The real profile was not touched by the demo.
  EXPECT_EQ(testing::slurp(dir / "data.json"), profile);
}

}  // namespace
}  // namespace tulvitv

namespace tulvitv {
namespace {

// The words the TV layout's sign-in screen shows after a script of remote keys.
std::string tv_words(const TempDir& dir, const std::string& name, const std::string& script, const std::string& frames,
                     std::vector<std::string> env = {}) {
  auto path = artefacts() / (name + ".png");
  env.push_back("KESTO_TV=1");
  env.push_back("KESTO_CHECK_WORDS=" + (dir / "words.txt").string());
  Child r = testing::run_program(dir, {"--screen", "login", "--size", "1360x820", "--script", script, "--frames", frames,
                                       "--screenshot", path.string()},
                                 {.extra = env});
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
      // Back into the left column from the form: Left from its server or password box (the
      // phone offer is the nearest in height to both), and Back.
      {"login-tv-left", "5:key:ArrowRight 10:key:ArrowLeft", "focus-label: Set Up from Your Phone or Computer"},
      {"login-tv-password-left", "5:key:ArrowRight 10:key:ArrowDown 15:key:ArrowDown 20:key:ArrowLeft",
       "focus-label: Set Up from Your Phone or Computer"},
      {"login-tv-back", "5:key:ArrowRight 10:key:Escape", "focus-label: Set Up from Your Phone or Computer"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string words = tv_words(dir, c.name, c.script, "30");
    EXPECT_NE(words.find(c.focus + "\n"), std::string::npos) << c.name << ":\n" << words;
  }
}

// The on-screen keyboard on the server box: "Clear" empties the box (select-all with the command
// modifier, then Backspace), "Delete" takes one letter. From the "g" where it opens, Down twice
// lands on the space key, then Right on "Clear" and once more on "Delete".
TEST(SignInWindow, OnScreenKeyboardClearsTheBox) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  const std::string typed = "5:key:ArrowRight 8:key:Enter 11:type:abcdef 12:rest:1 20:key:ArrowDown 23:key:ArrowDown "
                            "26:key:ArrowRight";
  struct Case {
    const char* name;
    std::string script;
    const char* left;  // what the box shows: its text, or its hint when empty
  } cases[] = {
      {"login-tv-osk-clear", typed + " 29:key:Enter 32:settle:", "Server address"},
      {"login-tv-osk-delete", typed + " 29:key:ArrowRight 32:key:Enter 35:settle:", "abcde"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string words = tv_words(dir, c.name, c.script, "45");
    EXPECT_NE(words.find("focus-label: Server address\n"), std::string::npos) << c.name << ":\n" << words;
    EXPECT_NE(words.find(std::string("focus: ") + c.left + "\n"), std::string::npos) << c.name << ":\n" << words;
    EXPECT_EQ(words.find("abcdef"), std::string::npos) << c.name << ": the typed text is still there\n" << words;
  }
}

// A television signs in from the button only: OK that ends typing the password moves the focus
// to Sign In and sends nothing; OK there signs in.
TEST(SignInWindow, TvSignsInFromTheButton) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  fake::Server server(fake::Config{});
  ASSERT_GT(server.start(), 0);
  // Each box: OK opens typing, the text, OK (the on-screen keyboard's Enter) ends it.
  const std::string fill = tv_form(server.base());
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> lines;
  } cases[] = {
      {"login-tv-password-ok", fill + " 45:wait:idle", {"screen: Sign In", "focus-label: Sign In"}},
      {"login-tv-button-ok", fill + " 45:key:Enter 46:wait:idle", {"screen: Home"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string words = tv_words(dir, c.name, c.script, "60");
    for (const auto& l : c.lines) EXPECT_NE(words.find(l + "\n"), std::string::npos) << c.name << ":\n" << words;
    EXPECT_EQ(words.find("sign-in: "), std::string::npos) << c.name << ":\n" << words;
  }
}

// The first-login tour follows a sign-in on the television without another key: the script rests
// after OK, so only frames the program asks for itself are drawn (the run's stale-picture guard
// fails a tour that waits for input), then waits for the tour, and OK then turns to the next step.
TEST(SignInWindow, TvTourFollowsTheSignInUnasked) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  fake::Server server(fake::Config{});
  ASSERT_GT(server.start(), 0);
  const std::string fill = tv_form(server.base()) + " 45:key:Enter 46:wait:idle 47:rest:2 48:until:tour=1_of";
  struct Case {
    const char* name;
    std::string script;
    const char* title;  // the tour step the picture shows
  } cases[] = {
      {"login-tv-tour", fill, "Welcome to TulviTV"},
      {"login-tv-tour-next", fill + " 50:key:Enter 51:rest:1", "Your home screen"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string words = tv_words(dir, c.name, c.script, "55", {"KESTO_CHECK_TOUR=1"});
    EXPECT_NE(words.find("screen: Home\n"), std::string::npos) << c.name << ":\n" << words;
    EXPECT_NE(words.find(std::string("text: ") + c.title + "\n"), std::string::npos) << c.name << ":\n" << words;
    EXPECT_NE(words.find("text: Skip Tour\n"), std::string::npos) << c.name << ":\n" << words;
  }
}

}  // namespace
}  // namespace tulvitv

namespace tulvitv {
namespace {

// The sign-in form filled with keys until the focus is on "Sign In", on a desktop and on a
// television (each box: OK opens typing, the text, OK ends it).
std::string desktop_fill(const std::string& server) {
  return "10:type:" + server + " 20:key:Tab 30:type:user 40:key:Tab 50:type:pass 60:key:Tab 70:key:Tab";
}
std::string tv_fill(const std::string& server) { return tv_form(server) + " 40:settle:"; }

// The point in the middle of the focused widget, as a script's "x,y".
std::string middle_of(const testing::Words& w) {
  const auto r = w.focus_at();
  return std::to_string(int(r[0] + r[2] / 2)) + "," + std::to_string(int(r[1] + r[3] / 2));
}

// Signed in by a click on "Sign In" (pressed, held 90 ms, released), the first-login tour opens
// with its own focus on "Next" and no ring (the last input was the pointer's). That focus is the
// tour's, not a stray one: Enter steps the tour, and the ring shows again with the key.
TEST(SignInWindow, TourAfterAMouseSignInTakesEnter) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  fake::Server server(fake::Config{});
  ASSERT_GT(server.start(), 0);
  struct Case {
    const char* name;
    const char* size;
    std::string fill;
    std::vector<std::string> env;
  } cases[] = {
      {"1280x720", "1280x720", desktop_fill(server.base()), {}},
      {"390x800", "390x800", desktop_fill(server.base()), {}},
      {"tv", "1360x820", tv_fill(server.base()), {"KESTO_TV=1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run starts from an empty profile: one signed in before would open "Add another TV
    // provider" instead of the first sign-in.
    TempDir dir, tour_dir, enter_dir;
    const std::string name = std::string("../signin-artefacts/mouse-tour-") + c.name;
    const auto where = testing::shot(dir, name + "-where", {"--screen", "login", "--size", c.size, "--script", c.fill},
                                     {.frames = "80", .extra = c.env});
    ASSERT_EQ(where.words.first("focus-label"), "Sign In") << where.words.dump();
    const std::string at = middle_of(where.words);
    const std::string signed_in =
        c.fill + " 80:press:" + at + " 81:rest:90ms 82:release:" + at + " 83:wait:idle 84:settle:";
    std::vector<std::string> env = c.env;
    env.push_back("KESTO_CHECK_TOUR=1");
    const auto tour = testing::shot(tour_dir, name, {"--screen", "login", "--size", c.size, "--script", signed_in},
                                    {.frames = "90", .extra = env});
    ASSERT_EQ(tour.words.first("tour"), "1 of 10") << tour.words.dump();
    EXPECT_EQ(tour.words.first("focus-label unseen"), "Next") << tour.words.dump();
    const auto next = testing::shot(enter_dir, name + "-enter",
                                    {"--screen", "login", "--size", c.size, "--script",
                                     signed_in + " 90:key:Enter 91:settle:"},
                                    {.frames = "100", .extra = env});
    EXPECT_EQ(next.words.first("tour"), "2 of 10") << "Enter did not step the tour\n" << next.words.dump();
    EXPECT_EQ(next.words.first("focus-label"), "Next") << "no ring after the key\n" << next.words.dump();
  }
}

// The tour ended with Enter on "Start Watching": Home shows, and the next Enter does one thing.
// Home's own cursor (its tile) and the widget whose ring shows (the bell) both saw that Enter,
// and Watch TV opened under the announcements panel; the ringed widget takes it alone.
TEST(SignInWindow, AfterTheTourOneEnterDoesOneThing) {
  if (!testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  fake::Server server(fake::Config{});
  ASSERT_GT(server.start(), 0);
  std::string script = desktop_fill(server.base()) + " 80:key:Enter 81:wait:idle 82:settle:";
  for (int i = 0; i < 10; ++i) script += " " + std::to_string(90 + 3 * i) + ":key:Enter";
  script += " 125:settle:";
  TempDir dir, after_dir;  // the second run signs in afresh, as the first did
  const std::vector<std::string> env{"KESTO_CHECK_TOUR=1"};
  const auto home = testing::shot(dir, "../signin-artefacts/tour-ended",
                                  {"--screen", "login", "--size", "1280x720", "--script", script},
                                  {.frames = "130", .extra = env});
  ASSERT_EQ(home.words.screen(), "Home") << home.words.dump();
  ASSERT_FALSE(home.words.has("tour")) << "the tour is still up\n" << home.words.dump();
  const std::string ringed = home.words.first("focus-label");
  const auto after = testing::shot(after_dir, "../signin-artefacts/tour-ended-enter",
                                   {"--screen", "login", "--size", "1280x720", "--script",
                                    script + " 130:key:Enter 131:settle:"},
                                   {.frames = "140", .extra = env});
  const bool watch_tv = after.words.screen() == "Watch TV";
  const bool panel = after.words.shows("No announcements right now.");
  EXPECT_NE(watch_tv, panel) << "one Enter opened " << (watch_tv ? "both" : "nothing") << "\n" << after.words.dump();
  // The Enter went where the ring showed.
  if (ringed == "Announcements") {
    EXPECT_TRUE(panel) << after.words.dump();
  }
  if (ringed.empty()) {
    EXPECT_TRUE(watch_tv) << after.words.dump();
  }
}

}  // namespace
}  // namespace tulvitv
