// The Live Sports & Events screen in the program itself (under xvfb-run), as a new user finds it:
// the demo at several sizes, a click on the first row and Escape, the remote's keys, the Follow
// Teams dialog from the header, a game alert, and a schedule that cannot be reached while signed
// in to the synthetic provider. The pictures stay in "artefacts" beside the test program
// ("events-*.png").
#include <fstream>

#include "fake_provider.hpp"
#include "support/program.hpp"

using tulvitv::testing::artefacts;
using tulvitv::testing::Child;
using tulvitv::testing::TempDir;

namespace {

class EventsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  static std::filesystem::path picture(const std::string& name) { return artefacts() / ("events-" + name + ".png"); }
  void shot(const std::string& name, std::vector<std::string> args, const std::string& frames = "60",
            std::vector<std::string> extra = {}) {
    args.insert(args.end(), {"--frames", frames, "--screenshot", picture(name).string()});
    Child r = tulvitv::testing::run_program(dir, args, {.extra = std::move(extra)}, std::chrono::seconds(120));
    EXPECT_EQ(r.exit_code(), 0) << r.err();
    auto p = tulvitv::testing::load_picture(picture(name));
    EXPECT_TRUE(p) << name;
  }
  TempDir dir;
};

TEST_F(EventsWindow, DemoAtSeveralSizes) {
  for (const auto& [name, size] : std::vector<std::pair<std::string, std::string>>{
           {"demo", "1360x820"}, {"1920", "1920x1080"}, {"1280", "1280x720"}, {"compact", "800x1000"},
           {"phone", "390x800"}}) {
    shot(name, {"--demo", "--screen", "events", "--size", size});
  }
}

TEST_F(EventsWindow, MouseOpensAndEscapeClosesTheDetails) {
  // The first row of the list (a live game on Sport One, the local station) at the design size.
  shot("details", {"--demo", "--screen", "events", "--size", "1360x820", "--script", "30:move:500,277 34:click:500,277"},
       "60");
  shot("details-closed", {"--demo", "--screen", "events", "--size", "1360x820", "--script",
                          "30:move:500,277 34:click:500,277 45:key:Escape"},
       "60");
  // The header's follow button opens Follow Teams.
  shot("follow", {"--demo", "--screen", "events", "--size", "1360x820", "--script", "30:move:814,120 34:click:814,120"},
       "60");
}

TEST_F(EventsWindow, RemoteKeysReachRowsAndDialog) {
  shot("tv", {"--demo", "--screen", "events", "--size", "1920x1080", "--script", "30:key:ArrowDown 40:key:Enter"},
       "70", {"KESTO_TV=1"});
  shot("tv-dialog", {"--demo", "--screen", "events", "--size", "1920x1080", "--script",
                     "30:key:Enter 45:key:ArrowDown 55:key:ArrowDown"},
       "70", {"KESTO_TV=1"});
}

TEST_F(EventsWindow, DemoAlertOnceAndEscape) {
  shot("alert", {"--demo", "--size", "1360x820"}, "40", {"KESTO_ALERT=Big Match"});
  shot("alert-gone", {"--demo", "--size", "1360x820", "--script", "30:key:Escape"}, "90", {"KESTO_ALERT=Big Match"});
}

TEST_F(EventsWindow, UnreachableScheduleWhileSignedIn) {
  tulvitv::fake::Config c;
  c.channels = 20;
  tulvitv::fake::Server server(c);
  ASSERT_GT(server.start(), 0);
  std::ofstream(dir / "data.json", std::ios::trunc)
      << R"({"tour_seen":true,"account":{"server":")" << server.base() << R"(","username":"user","password":"pass"}})";
  shot("unavailable", {"--screen", "events", "--size", "1360x820"}, "90",
       {"KESTO_SCHEDULE_URL=http://127.0.0.1:" + std::to_string(tulvitv::testing::closed_port()) + "/x"});
}

}  // namespace
