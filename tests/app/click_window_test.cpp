// A click as a person gives it: a press, a hold of some frames or milliseconds, a release on the
// same widget. Each widget kind that opens something (a Home tile, a poster, a channel row, a
// plain button) must take it however long the button stayed down, in check runs and in a run
// driven by real X events on a display of its own.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/frame_log.hpp"
#include "support/program.hpp"
#include "support/shot.hpp"
#include "support/temp.hpp"

using namespace tulvitv::testing;

namespace {

// What a click on one widget kind should do, at 1360 × 820 in the demo.
struct Target {
  const char* name;
  std::vector<std::string> args;  // the start screen
  int x, y;                       // a point inside the widget, in points
  // True when the run's words show what the click opens.
  bool (*opened)(const Words& w);
};

bool library_opened(const Words& w) { return w.screen() == "Library"; }
bool details_opened(const Words& w) { return w.shows_line("The Last Signal") && w.shows_line("Add to Watch Later"); }
// The information pane names the chosen channel by its number.
bool second_channel_chosen(const Words& w) { return w.shows_line("Channel 2") && !w.shows_line("Channel 1"); }
bool guide_opened(const Words& w) { return w.screen() == "Full Guide"; }

const Target TARGETS[] = {
    {"home-tile", {"--demo", "--size", "1360x820"}, 700, 500, library_opened},
    {"poster", {"--demo", "--screen", "movies", "--size", "1360x820"}, 560, 300, details_opened},
    {"channel-row", {"--demo", "--screen", "live", "--size", "1360x820"}, 520, 277, second_channel_chosen},
    {"button", {"--demo", "--screen", "live", "--size", "1360x820"}, 264, 115, guide_opened},
};

// A press at frame 31 (the pointer arrives at 30), the button held `hold`, the release.
struct Hold {
  const char* name;
  std::string script;
};

std::vector<Hold> holds(int x, int y) {
  const std::string at = std::to_string(x) + "," + std::to_string(y);
  auto frames = [&](int n) { return "30:press:" + at + " " + std::to_string(31 + n) + ":release:" + at; };
  return {
      {"together", "30:click:" + at},
      {"1-frame", frames(1)},
      {"2-frames", frames(2)},
      {"5-frames", frames(5)},
      {"20-frames", frames(20)},
      // Held in time while the program draws only the frames it asks for, as in an ordinary run.
      {"90ms", "30:press:" + at + " 31:rest:90ms 32:release:" + at},
      {"300ms", "30:press:" + at + " 31:rest:300ms 32:release:" + at},
  };
}

class Click : public ::testing::TestWithParam<Target> {};

}  // namespace

TEST_P(Click, OpensWhateverTheHold) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  const Target& t = GetParam();
  for (const Hold& h : holds(t.x, t.y)) {
    TempDir dir;
    std::vector<std::string> args = t.args;
    args.insert(args.end(), {"--script", h.script + " 60:settle:"});
    const Shot s = shot(dir, std::string("click/") + t.name + "-" + h.name, args, {.frames = "90"});
    EXPECT_TRUE(t.opened(s.words)) << t.name << ", held " << h.name << "\n" << s.words.dump();
  }
}

// Runs an xdotool command on `display` (":N"; empty: the shared one). The command ends by itself
// in a second; the time-out only stops one that hangs.
int xdotool(const std::string& display, const std::string& args) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(patience()).count();
  const std::string env = display.empty() ? "" : "DISPLAY=" + display + " ";
  return std::system(("timeout " + std::to_string(secs) + " env " + env + "xdotool " + args + " >/dev/null 2>&1").c_str());
}

// The same click from the X server: the window in a check run whose script waits, once it has
// drawn its first frames, while xdotool moves the pointer, presses, holds 90 or 300 ms and
// releases, as a hand does, until the window has seen the release; then the picture settles.
TEST_P(Click, OpensFromRealPointerEvents) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  const Target& t = GetParam();
  for (const char* hold : {"0.09", "0.3"}) {
    TempDir dir;
    const PrivateDisplay own;
    std::vector<std::string> extra = own.env();
    const auto words = dir / "words";
    const auto log = dir / "frames.log";
    extra.push_back("KESTO_CHECK_WORDS=" + words.string());
    extra.push_back("KESTO_FRAME_LOG=" + log.string());
    extra.push_back("KESTO_CHECK_POINTER=1");  // the display's pointer is the input here
    std::vector<std::string> args = t.args;
    args.insert(args.end(), {"--script", "10:until:display-clicks=1 11:settle:", "--frames", "30", "--screenshot",
                             (artefacts() / (std::string("click/x-") + t.name + "-" + hold + ".png")).string()});
    Child r = spawn_program(dir, args, {.extra = extra});
    ASSERT_GT(r.pid, 0);
    ASSERT_TRUE(wait_for_script_frame(r, log, 10));
    const std::string cmd = "search --sync --name TulviTV mousemove --window %1 " + std::to_string(t.x) + " " +
                            std::to_string(t.y) + " sleep 0.4 mousedown 1 sleep " + hold + " mouseup 1";
    EXPECT_EQ(xdotool(own.name(), cmd), 0) << cmd;
    ASSERT_TRUE(finish(r)) << "the run did not end";
    EXPECT_EQ(r.exit_code(), 0) << r.err();
    const Words w = Words::read(words);
    EXPECT_TRUE(t.opened(w)) << t.name << ", held " << hold << " s\n" << w.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Widgets, Click, ::testing::ValuesIn(TARGETS),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// A check run's pointer is its script's: on a display shared by many runs, the display's own
// pointer crosses a window in the background whenever others open over it. Here it moves across
// the window while the script's pointer rests on the bell, whose hover label must stay.
TEST(ScriptedPointer, KeepsItsHoverWhileTheDisplaysPointerMoves) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  TempDir dir;
  const PrivateDisplay own;
  std::vector<std::string> extra = own.env();
  const auto words = dir / "words";
  const auto log = dir / "frames.log";
  extra.push_back("KESTO_CHECK_WORDS=" + words.string());
  extra.push_back("KESTO_FRAME_LOG=" + log.string());
  // Once the bell shows its hover label, the script waits until the window has seen the
  // display's pointer arrive at 900,700; then the picture settles.
  Child r = spawn_program(dir, {"--demo", "--size", "1920x1080", "--script", "5:move:1400,36 6:until:display-pointer=900,700 7:settle:",
                                "--frames", "12", "--screenshot", (artefacts() / "click/scripted-hover.png").string()},
                          {.extra = extra});
  ASSERT_GT(r.pid, 0);
  ASSERT_TRUE(wait_for_script_frame(r, log, 6));
  const std::string cmd = "search --sync --name TulviTV mousemove --window %1 400 400 sleep 0.3 mousemove --window %1 900 700";
  EXPECT_EQ(xdotool(own.name(), cmd), 0) << cmd;
  ASSERT_TRUE(finish(r)) << "the run did not end";
  EXPECT_EQ(r.exit_code(), 0) << r.err();
  const Words w = Words::read(words);
  EXPECT_EQ(w.first("display-pointer"), "900,700") << "the display's pointer never crossed the window\n" << w.dump();
  EXPECT_TRUE(w.shows_line("Announcements")) << w.dump();
}
