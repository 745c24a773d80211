// The Live Sports & Events screen in the program itself (under xvfb-run), as a new user finds it:
// the demo at several sizes, a click on the first row and Escape, the remote's keys, the Follow
// Teams dialog from the header, a game alert, and a schedule that cannot be reached while signed
// in to the synthetic provider. Each run is read back through the words its last frame showed;
// the pictures stay in "artefacts" beside the test program ("events-*.png").
#include <fstream>

#include "fake_provider.hpp"
#include "support/shot.hpp"

using tulvitv::testing::Shot;
using tulvitv::testing::TempDir;

namespace {

class EventsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  Shot shot(const std::string& name, std::vector<std::string> args, const std::string& frames = "60",
            std::vector<std::string> extra = {}) {
    return tulvitv::testing::shot(dir, "events-" + name, std::move(args), {.frames = frames, .extra = std::move(extra)});
  }
  TempDir dir;
};

TEST_F(EventsWindow, DemoAtSeveralSizes) {
  for (const auto& [name, size] : std::vector<std::pair<std::string, std::string>>{
           {"demo", "1360x820"}, {"1920", "1920x1080"}, {"1280", "1280x720"}, {"compact", "800x1000"},
           {"phone", "390x800"}}) {
    const Shot s = shot(name, {"--demo", "--screen", "events", "--size", size});
    EXPECT_EQ(s.words.screen(), "Live Sports & Events") << name;
  }
}

TEST_F(EventsWindow, MouseOpensAndEscapeClosesTheDetails) {
  // The first row of the list (a live game on Sport One, the local station) at the design size.
  const Shot open = shot("details", {"--demo", "--screen", "events", "--size", "1360x820", "--script",
                                     "30:move:500,277 34:click:500,277"});
  EXPECT_TRUE(open.words.shows("Remind Me") || open.words.shows("Watch")) << open.words.dump();
  EXPECT_TRUE(open.words.shows("Close")) << open.words.dump();
  const Shot closed = shot("details-closed", {"--demo", "--screen", "events", "--size", "1360x820", "--script",
                                              "30:move:500,277 34:click:500,277 45:key:Escape"});
  EXPECT_FALSE(closed.words.shows("Close")) << closed.words.dump();
  EXPECT_EQ(closed.words.screen(), "Live Sports & Events") << "Escape closed the details only";
  // The header's follow button opens Follow Teams.
  const Shot follow = shot("follow", {"--demo", "--screen", "events", "--size", "1360x820", "--script",
                                      "30:move:814,120 34:click:814,120"});
  EXPECT_TRUE(follow.words.shows("Follow Teams")) << follow.words.dump();
  EXPECT_TRUE(follow.words.shows("Done")) << follow.words.dump();
}

TEST_F(EventsWindow, RemoteKeysReachRowsAndDialog) {
  const Shot row = shot("tv", {"--demo", "--screen", "events", "--size", "1920x1080", "--script",
                               "30:key:ArrowDown 40:key:Enter"},
                        "70", {"KESTO_TV=1"});
  EXPECT_TRUE(row.words.shows("Close")) << "OK on a row opens its details\n" << row.words.dump();
  // The screen opens with the first game focused; Up twice reaches the header's "Edit My Teams".
  const Shot dialog = shot("tv-dialog", {"--demo", "--screen", "events", "--size", "1920x1080", "--script",
                                         "20:key:ArrowUp 25:key:ArrowUp 30:key:Enter 45:key:ArrowDown 55:key:ArrowDown"},
                           "70", {"KESTO_TV=1"});
  EXPECT_TRUE(dialog.words.shows("Follow Teams")) << dialog.words.dump();
  EXPECT_EQ(dialog.words.first("focus-layer"), "dialog") << "the arrows keep the focus inside the dialog\n"
                                                        << dialog.words.dump();
}

// TV layout: the details open with the focus on their first widget in drawing order, the first
// "Watch on …" of the channel list (a scroll area inside the dialog), or "Close" when no channel
// carries the game; OK then watches the game. The demo's first game is on Sport One and Sport Two,
// its second on none of the channels.
TEST_F(EventsWindow, RemoteDetailsOpenOnTheirFirstButton) {
  struct Case {
    const char* name;
    const char* to_row;  // the steps that ring the game's row
    const char* focus;
  };
  for (const Case& c : {Case{"tv-first-watch", "", "Watch on Sport One"}, Case{"tv-first-close", "20:key:ArrowDown 21:settle: ", "Close"}}) {
    const std::string open = std::string("1:wait:idle 2:settle: ") + c.to_row + "30:key:Enter 31:until:Close 32:settle:";
    const Shot s = shot(c.name, {"--demo", "--screen", "events", "--size", "1920x1080", "--script", open}, "40", {"KESTO_TV=1"});
    EXPECT_EQ(s.words.shows("None of your channels carries this event yet."), std::string_view(c.focus) == "Close")
        << c.name << "\n" << s.words.dump();
    EXPECT_EQ(s.words.first("focus-layer"), "dialog") << c.name << "\n" << s.words.dump();
    EXPECT_TRUE(s.words.focus().starts_with(c.focus)) << c.name << "\n" << s.words.dump();
  }
  const Shot ok = shot("tv-first-ok", {"--demo", "--screen", "events", "--size", "1920x1080", "--script",
                                       "1:wait:idle 2:settle: 30:key:Enter 31:until:Close 32:settle: 40:key:Enter "
                                       "41:until:screen=Watching"},
                       "45", {"KESTO_TV=1"});
  EXPECT_EQ(ok.words.screen(), "Watching") << "the second OK watches the game\n" << ok.words.dump();
}

TEST_F(EventsWindow, DemoAlertOnceAndEscape) {
  const Shot alert = shot("alert", {"--demo", "--size", "1360x820"}, "40", {"KESTO_ALERT=Big Match"});
  EXPECT_TRUE(alert.words.shows("Big Match")) << alert.words.dump();
  EXPECT_TRUE(alert.words.shows("Dismiss")) << alert.words.dump();
  const Shot gone = shot("alert-gone", {"--demo", "--size", "1360x820", "--script", "30:key:Escape"}, "90",
                         {"KESTO_ALERT=Big Match"});
  EXPECT_FALSE(gone.words.shows("Dismiss")) << "Escape dismissed the alert, and it did not come back\n"
                                            << gone.words.dump();
  EXPECT_EQ(gone.words.screen(), "Home");
}

TEST_F(EventsWindow, UnreachableScheduleWhileSignedIn) {
  tulvitv::fake::Config c;
  c.channels = 20;
  tulvitv::fake::Server server(c);
  ASSERT_GT(server.start(), 0);
  std::ofstream(dir / "data.json", std::ios::trunc)
      << R"({"tour_seen":true,"account":{"server":")" << server.base() << R"(","username":"user","password":"pass"}})";
  // The schedule's download fails once the lists are in: the script waits for what it says.
  const Shot s = shot("unavailable", {"--screen", "events", "--size", "1360x820", "--script", "1:until:Try_Again"}, "3",
                      {"KESTO_SCHEDULE_URL=http://127.0.0.1:" + std::to_string(tulvitv::testing::closed_port()) + "/x"});
  EXPECT_EQ(s.words.screen(), "Live Sports & Events");
  EXPECT_TRUE(s.words.shows("Try Again")) << s.words.dump();
}

}  // namespace
