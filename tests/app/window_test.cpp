// The program itself in a window (under xvfb-run): every start screen, a scripted click, the
// frame limit, a failed screenshot, the picture's format, an idle window that sleeps and slow
// frames the stale-picture guard lets through.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <thread>

#include "app/app.hpp"
#include "app/window.hpp"
#include "platform/env.hpp"
#include "support/program.hpp"
#include "support/temp.hpp"

using namespace tulvitv;
using tulvitv::testing::Child;
using tulvitv::testing::finish;
using tulvitv::testing::has_display;
using tulvitv::testing::load_picture;
using tulvitv::testing::run_program;
using tulvitv::testing::slurp;
using tulvitv::testing::spawn_program;
using tulvitv::testing::TempDir;

class EveryScreen : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryScreen, SavesAPicture) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  auto shot = dir / "out" / (GetParam() + ".png");
  Child r = run_program(dir, {"--screen", GetParam(), "--frames", "30", "--screenshot", shot.string()});
  EXPECT_EQ(r.exit_code(), 0) << r.err();
  auto pic = load_picture(shot);
  ASSERT_TRUE(pic) << r.err();
  EXPECT_EQ(pic->w, 1360);
  EXPECT_EQ(pic->h, 820);
  bool varied = false;
  for (size_t i = 4; i < pic->rgba.size() && !varied; i += 4)
    varied = !std::equal(pic->rgba.begin(), pic->rgba.begin() + 3, pic->rgba.begin() + long(i));
  EXPECT_TRUE(varied) << "the picture is blank";
}

INSTANTIATE_TEST_SUITE_P(Keywords, EveryScreen,
                         ::testing::ValuesIn([] {
                           std::vector<std::string> v;
                           for (auto k : app::screen_keywords()) v.emplace_back(k);
                           return v;
                         }()),
                         [](const auto& info) { return info.param; });

TEST(Window, ScriptedClickReachesTheScreen) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  // The top bar's product mark on the (empty) My TV screen leads Home; Escape there goes Home too.
  Child clicked = run_program(dir, {"--screen", "mytv", "--size", "1360x820", "--script", "5:click:60,36",
                          "--frames", "20", "--screenshot", (dir / "clicked.png").string()});
  Child home = run_program(dir, {"--screen", "mytv", "--script", "5:key:Escape", "--frames", "20",
                       "--screenshot", (dir / "home.png").string()});
  Child untouched = run_program(dir, {"--screen", "mytv", "--frames", "20", "--screenshot",
                            (dir / "settings.png").string()});
  for (auto* r : {&clicked, &home, &untouched}) EXPECT_EQ(r->exit_code(), 0) << r->err();
  auto a = load_picture(dir / "clicked.png"), b = load_picture(dir / "home.png"), c = load_picture(dir / "settings.png");
  ASSERT_TRUE(a && b && c);
  // Below the top bar only: its clock and bell may change between two runs.
  auto body = [](const auto& pic) {
    const size_t skip = size_t(80) * size_t(pic->w) * 4;
    return std::vector<uint8_t>(pic->rgba.begin() + long(std::min(skip, pic->rgba.size())), pic->rgba.end());
  };
  // The two runs reach Home by other paths, which bake other font sizes on the way: the glyph atlas
  // is laid out otherwise, and its sampling may round a text pixel one step apart.
  auto same_screen = [](const std::vector<uint8_t>& x, const std::vector<uint8_t>& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (std::abs(int(x[i]) - int(y[i])) > 2) return false;
    return true;
  };
  EXPECT_TRUE(same_screen(body(a), body(b))) << "the click did not lead Home";
  EXPECT_FALSE(same_screen(body(a), body(c)));

  // A click scheduled after the screenshot frame changes nothing.
  Child late = run_program(dir, {"--screen", "mytv", "--script", "25:click:60,36", "--frames", "20",
                       "--screenshot", (dir / "late.png").string()});
  auto d = load_picture(dir / "late.png");
  ASSERT_TRUE(d);
  EXPECT_EQ(body(d), body(c));
}

TEST(Window, DemoKeepsItsProfileInThePrivateTemporaryFolder) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  // Opening the Full Guide stores the Watch TV mode, which saves the profile.
  Child r = run_program(dir, {"--demo", "--screen", "guide", "--frames", "5", "--screenshot",
                      (dir / "demo.png").string()},
                {.own_data = false});
  EXPECT_EQ(r.exit_code(), 0) << r.err();
  auto demo_profile = dir / "tulvitv" / "tulvitv-demo" / "data.json";
  ASSERT_TRUE(std::filesystem::exists(demo_profile));
  EXPECT_NE(slurp(demo_profile).find("\"guide\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "config" / "TulviTV" / "data.json"));
}

TEST(Window, FramesZeroClosesWithoutAPicture) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  Child r = run_program(dir, {"--screen", "home", "--frames", "0", "--screenshot", (dir / "none.png").string()});
  EXPECT_EQ(r.exit_code(), 0) << r.err();
  EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));
}

TEST(Window, UnsavableScreenshotFailsTheRun) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  std::ofstream(dir / "file") << "x";
  Child r = run_program(dir, {"--frames", "5", "--screenshot", (dir / "file" / "under-a-file.png").string()});
  EXPECT_NE(r.exit_code(), 0);
  EXPECT_NE(r.err().find("could not save screenshot: "), std::string::npos) << r.err();
}

// The picture is a PNG whatever its name ends with (another format's extension, none at all).
TEST(Window, ScreenshotIsAPngWhateverItsName) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  for (auto name : {"shot.jpg", "shot.BMP", "shot"}) {
    Child r = run_program(dir, {"--frames", "5", "--screenshot", (dir / name).string()});
    EXPECT_EQ(r.exit_code(), 0) << name << ": " << r.err();
    EXPECT_TRUE(slurp(dir / name).starts_with("\x89PNG\r\n\x1a\n")) << name;
  }
}

TEST(Window, SmallerSizeFromTheCommandLine) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  Child r = run_program(dir, {"--size", "800x600", "--frames", "10", "--screenshot", (dir / "small.png").string()});
  EXPECT_EQ(r.exit_code(), 0) << r.err();
  auto pic = load_picture(dir / "small.png");
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->w, 800);
  EXPECT_EQ(pic->h, 600);
}

namespace {
// CPU seconds (user + system) the process has used so far.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  double ticks = 0;
  // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / double(sysconf(_SC_CLK_TCK));
}
}  // namespace

TEST(Window, IdleWindowSleeps) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  // On the display the suite shares, other tests' windows open over this one and move the pointer
  // out of it, and each such event is rightly drawn: the idle window gets a display of its own.
  const tulvitv::testing::PrivateDisplay own;
  Child r = spawn_program(dir, {}, {.extra = own.env()});
  ASSERT_GT(r.pid, 0);
  // Start-up (fonts, shaders under software OpenGL) takes a while on a busy machine: wait until
  // the window has settled (half a second with next to no CPU), however long that takes.
  double before = cpu_seconds(r.pid);
  tulvitv::testing::eventually([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double now = cpu_seconds(r.pid);
    bool settled = now - before < 0.02;
    before = now;
    return settled;
  });
  std::this_thread::sleep_for(std::chrono::seconds(5));
  double after = cpu_seconds(r.pid);
  // Nobody touched it: the player's library (tens of MiB with its decoders) was never loaded.
  const std::string maps = slurp("/proc/" + std::to_string(r.pid) + "/maps");
  kill(r.pid, SIGTERM);  // SDL turns it into a quit request: the normal exit path
  if (!finish(r)) ADD_FAILURE() << "the program did not end in time";
  EXPECT_EQ(r.exit_code(), 0) << r.err();
  ASSERT_GE(before, 0);
  EXPECT_LT(after - before, 0.5) << "the idle window used CPU between frames";
  EXPECT_FALSE(maps.empty());
  EXPECT_EQ(maps.find("libmpv"), std::string::npos) << "the idle window loaded the player's library";
}

// The stale-picture guard lets through what the clock changes: the demo Home's channel rows
// draw their programme's progress from the second, so a frame whose second turned may draw them
// anew. On a loaded machine a frame's drawing and its end lie apart, and a second that turned
// between the two must count as well; slowed frames make that happen every few frames.
TEST(Window, SlowFramesAcrossTheSecondsTurnAreNoStalePicture) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  Child r = run_program(dir, {"--demo", "--size", "1920x1080", "--frames", "30", "--screenshot", (dir / "home.png").string()},
                        {.extra = {"KESTO_TV=1", "KESTO_CHECK_SLOW_MS=400"}});
  EXPECT_EQ(r.exit_code(), 0) << r.err();
  EXPECT_EQ(r.err().find("would have gone on showing the old picture"), std::string::npos) << r.err();
}

// The frame loop in this process: it sleeps until a repaint request from another thread or the
// repaint the last frame scheduled, and draws one frame for each.
TEST(Window, WakesForRepaintRequestsAndScheduledRepaints) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  // The frames are counted: on the display the suite shares, other tests' windows open over this
  // one and the pointer crosses it, and each such event is rightly drawn (with the frames that
  // settle its hover). The window gets a display of its own.
  const tulvitv::testing::PrivateDisplay own;
  std::optional<tulvitv::testing::ProcessVar> on_own;
  if (!own.name().empty()) on_own.emplace("DISPLAY", own.name());
  platform::Env e;
  e.set("KESTO_DATA", (dir / "data.json").string());
  e.set("XDG_RUNTIME_DIR", dir.path().string());
  tulvitv::testing::EnvGuard guard(e);

  std::vector<double> frames;  // GUI-clock times of the frames
  std::atomic<bool> started{false};
  std::atomic<int> asked{0};
  std::atomic<bool> done{false};
  double scheduled_at = -1;  // GUI-clock time at which the repaint was scheduled
  std::thread poker;
  app::WindowOptions o;
  o.on_frame = [&](app::Gui& g) {
    frames.push_back(g.time);
    if (frames.size() == 1) {
      started = true;
      // Four requests from another thread, 150 ms apart, after the start has settled.
      poker = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        for (int i = 0; i < 4; ++i) {
          ++asked;  // counted before the frame it causes can look
          app::request_repaint();
          std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        // Should the window fail to close, keep it waking so that the test ends.
        tulvitv::testing::eventually([&] { return done.load(); });
        while (!done) {
          app::request_repaint();
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      });
    }
    if (asked == 4 && !g.close) {
      if (scheduled_at < 0) {
        scheduled_at = g.time;
        g.repaint_after(0.4);  // one frame 0.4 s from now, with no other cause
      } else if (g.time >= scheduled_at + 0.39) {
        // Frames of the last request may still come in between; this is the scheduled one.
        g.close = true;
      } else {
        // A frame drawn for another cause (a window-system event, the clock's minute) ends the
        // wait it interrupted: the wish for the scheduled frame stands, so it is made again.
        g.repaint_after(scheduled_at + 0.4 - g.time);
      }
    }
  };
  auto start = std::chrono::steady_clock::now();
  int status = app::run_window(o, [] { return app::App::create({}); });
  auto took = std::chrono::steady_clock::now() - start;
  done = true;
  if (poker.joinable()) poker.join();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(started);
  // A few frames at start (input settling), one per request (requests made while one is still
  // waiting share its frame), the scheduled one: a sleeping loop draws a handful of frames in
  // these seconds, a spinning one hundreds.
  std::string times;  // for the report: each frame's time from the first, in ms
  for (double t : frames) times += " " + std::to_string(std::lround((t - frames.front()) * 1000));
  EXPECT_GE(frames.size(), 3u) << times;
  EXPECT_LE(frames.size(), 16u) << "the loop drew frames nobody asked for:" << times;
  // The scheduled repaint came on time and no earlier.
  ASSERT_GE(frames.size(), 2u);
  ASSERT_GE(scheduled_at, 0);
  double waited = frames.back() - scheduled_at;
  EXPECT_GE(waited, 0.39) << times;
  EXPECT_LT(waited, 2.0) << times;
  EXPECT_LT(took, std::chrono::seconds(30));
}

// The catalogue status gate in a real window: a provider that never answers keeps the live
// screen on "Loading lists…"; one that refuses every connection ends on the failure text and
// "Try Again". The two pictures stay in "intake-artefacts" beside the test program.
TEST(Window, LiveScreenBehindTheStatusGate) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  // A listening socket that never accepts: connections open, requests wait unanswered.
  int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(silent, 64), 0);
  socklen_t len = sizeof addr;
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);

  auto artefacts = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "intake-artefacts";
  std::filesystem::create_directories(artefacts);
  auto shot_with = [&](const std::string& server, const std::string& name, const std::string& script) {
    TempDir dir;
    std::ofstream(dir / "data.json") << R"({"account":{"server":")" << server
                                     << R"(","username":"u","password":"p"}})";
    Child r = run_program(dir, {"--screen", "live", "--script", script, "--frames", "10", "--screenshot",
                                (artefacts / name).string()});
    EXPECT_EQ(r.exit_code(), 0) << r.err();
    return load_picture(artefacts / name);
  };
  auto loading = shot_with("http://127.0.0.1:" + std::to_string(port), "loading.png", "");
  // Port 1 on the loopback refuses at once: the picture once the catalogue is no longer loading.
  auto failed = shot_with("http://127.0.0.1:1", "failed.png", "1:wait:idle");
  ::close(silent);
  ASSERT_TRUE(loading && failed);
  EXPECT_NE(loading->rgba, failed->rgba);
}
