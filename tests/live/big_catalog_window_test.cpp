// Watch TV on a large catalogue in a real window (under xvfb-run): 40,000 channels in 200 groups,
// films, series and a day of guide from the synthetic provider. From the start until the lists
// and the guide are in, no frame takes more than 50 ms of the UI thread's CPU. The frame log's UI
// column is the update's CPU time on that thread, so a busy machine (other programs, the
// software renderer's own threads) does not lengthen it; the run follows the program's own
// progress (the guide day on disk, then frames after it), never the clock.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>

#include "fake_provider.hpp"
#include "support/frame_log.hpp"
#include "support/program.hpp"

using namespace tulvitv;
using tulvitv::testing::Child;
using tulvitv::testing::LoggedFrame;
using tulvitv::testing::read_frame_log;
using tulvitv::testing::slurp;
using tulvitv::testing::TempDir;

namespace {

// A guide day stored by the program under its folders (`dir`).
bool guide_on_disk(const std::filesystem::path& dir) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().parent_path().filename() == "guide-days-v1" && it->path().extension() == ".gz") return true;
  return false;
}

struct Layout {
  const char* name;
  const char* size;
  std::vector<std::string> env;
};

class BigCatalogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
    fake::Config c;
    c.channels = 40000;
    c.categories = 200;
    c.films = 2000;
    c.series = 500;
    c.guide_days = 1;
    server = std::make_unique<fake::Server>(c);
    ASSERT_GT(server->start(), 0);
  }

  // Runs Watch TV in `layout` until the guide is in and 30 frames more were drawn, stops the
  // program and returns the frames logged before the stop (the stop's own frame saves and lets
  // the lists go: the end of the run, not a frame anyone waits on).
  std::vector<LoggedFrame> run(const Layout& layout) {
    TempDir dir;
    std::ofstream(dir / "data.json") << R"({"account":{"server":")" << server->base()
                                     << R"(","username":"user","password":"pass"},"appearance_v2":true})";
    const auto log = dir / "frames.log";
    std::vector<std::string> env = layout.env;
    env.push_back("KESTO_FRAME_LOG=" + log.string());
    Child r = tulvitv::testing::spawn_program(
        dir, {"--screen", "live", "--size", layout.size, "--script", "1:wait:idle", "--frames", "1000000",
              "--screenshot", (dir / "shot.png").string()},
        {.extra = env});
    EXPECT_GT(r.pid, 0);
    if (r.pid <= 0) return {};
    std::optional<size_t> guide_at;  // frames logged when the guide day was first seen on disk
    std::vector<LoggedFrame> frames;
    bool ended = false;
    const auto until = std::chrono::steady_clock::now() + tulvitv::testing::patience();
    while (std::chrono::steady_clock::now() < until) {
      if (waitpid(r.pid, &r.status, WNOHANG) == r.pid) {
        ended = true;
        break;
      }
      frames = read_frame_log(log);
      if (!guide_at && guide_on_disk(dir.path())) guide_at = frames.size();
      if (guide_at && frames.size() >= *guide_at + 30) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(ended) << "the program ended early: " << r.err();
    EXPECT_TRUE(guide_at) << "the guide did not come in";
    EXPECT_GE(frames.size(), guide_at.value_or(0) + 30) << "the frames stopped";
    if (!ended) {
      ::kill(r.pid, SIGTERM);
      EXPECT_TRUE(tulvitv::testing::finish(r)) << "the program did not end";
    }
    return frames;
  }

  std::unique_ptr<fake::Server> server;
};

TEST_F(BigCatalogWindow, NoFrameOver50MsWhileTheListsAndTheGuideComeIn) {
  const Layout layouts[] = {
      {"1920 x 1080", "1920x1080", {}},
      {"1280 x 720", "1280x720", {}},
      {"TV layout", "1920x1080", {"KESTO_TV=1"}},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const auto frames = run(layout);
    ASSERT_FALSE(frames.empty());
    const auto worst = std::max_element(frames.begin(), frames.end(),
                                        [](const LoggedFrame& a, const LoggedFrame& b) { return a.ui_ms < b.ui_ms; });
    std::printf("[ figures  ] %-12s frames %5zu  longest UI %6.1f ms (frame %zu)\n", layout.name, frames.size(),
                worst->ui_ms, size_t(worst - frames.begin()));
    EXPECT_LE(worst->ui_ms, 50.0) << "frame " << (worst - frames.begin()) << " of " << frames.size();
  }
}

}  // namespace
