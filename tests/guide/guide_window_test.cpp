// The Full Guide in a real window (under xvfb-run) in demo mode: the wide layout with its preview
// box, a narrower window, a tall phone-sized one, and the TV layout where OK held on a programme
// opens its options and Back closes them, and a click on a programme that shows its options;
// signed in to the synthetic provider, the options of a favourite adult channel while adult
// content is locked. The pictures stay in build/artefacts ("guide-*.png").
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "fake_provider.hpp"
#include "support/program.hpp"
#include "support/shot.hpp"
#include "support/temp.hpp"

using tulvitv::testing::artefacts;
using tulvitv::testing::Child;
using tulvitv::testing::TempDir;

namespace {

class GuideWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  // Runs the demo's guide until `frames` and saves "guide-{name}.png"; gives the picture's size.
  std::pair<int, int> shot(const std::string& name, std::vector<std::string> args, const std::string& frames,
                           const std::vector<std::string>& extra = {}) {
    const auto pic = artefacts() / ("guide-" + name + ".png");
    std::vector<std::string> all = {"--demo", "--screen", "guide", "--frames", frames, "--screenshot", pic.string()};
    all.insert(all.end(), args.begin(), args.end());
    Child r = tulvitv::testing::run_program(dir, all, {.extra = extra});
    EXPECT_EQ(r.exit_code(), 0) << r.err();
    auto p = tulvitv::testing::load_picture(pic);
    return p ? std::pair(p->w, p->h) : std::pair(0, 0);
  }
  TempDir dir;
};

}  // namespace

TEST_F(GuideWindow, WideNarrowAndTall) {
  EXPECT_EQ(shot("wide", {"--size", "1360x820"}, "60"), std::pair(1360, 820));
  EXPECT_EQ(shot("narrow", {"--size", "1000x820"}, "60"), std::pair(1000, 820));
  EXPECT_EQ(shot("tall", {"--size", "800x1000"}, "60"), std::pair(800, 1000));
}

TEST_F(GuideWindow, TvHeldOkOpensOptionsAndBackClosesThem) {
  // Down from the mode switch reaches a channel, Right its programme on now; OK held opens the
  // programme's options (the run fails unless they show).
  const std::string held = "20:key:Down 30:key:Right 40:hold:Return 41:until:Watch_Channel";
  EXPECT_EQ(shot("tv-options", {"--size", "1360x820", "--script", held}, "42", {"KESTO_TV=1"}), std::pair(1360, 820));
  // Back closes them and the focus is on the programme again.
  EXPECT_EQ(shot("tv-back", {"--size", "1360x820", "--script", held + " 50:key:Escape 52:gone:Watch_Channel"}, "53",
                 {"KESTO_TV=1"}),
            std::pair(1360, 820));
}

TEST_F(GuideWindow, ClickOnAProgrammeShowsItsOptions) {
  // A programme in the sixth row, left of the now line's column of labels.
  EXPECT_EQ(shot("click-options", {"--size", "1360x820", "--script", "20:click:600,655"}, "60"),
            std::pair(1360, 820));
}

// Keyboard on the desktop: Down from the Earlier / Now / Later buttons lands on a programme of the
// first row below them, never on the rows' pane as a whole, and the next Down goes on a row.
TEST_F(GuideWindow, DownFromTheStepsLandsOnARow) {
  struct Case {
    const char* name;
    const char* reach;  // from the mode switch: Down to the group box, then Right along the steps
  } cases[] = {{"earlier", "20:key:Down 30:key:Right"}, {"later", "20:key:Down 30:key:Right 33:key:Right 36:key:Right"}};
  for (const Case& c : cases) {
    auto run = [&](const std::string& name, const std::string& downs, const std::string& frames) {
      return tulvitv::testing::shot(dir, std::string("guide-steps-") + c.name + name,
                                    {"--demo", "--screen", "guide", "--size", "1920x1080", "--script",
                                     std::string("1:wait:idle ") + c.reach + downs},
                                    {.frames = frames});
    };
    const auto one = run("-down", " 40:key:Down", "50");
    // A pane is no widget of the focus manager's: the run names no focused words for it.
    ASSERT_TRUE(one.words.focused()) << c.name << ": the focus is on no widget\n" << one.words.dump();
    EXPECT_LT(one.words.focus_at()[3], 100) << c.name << ": the ring is around a pane\n" << one.words.first("focus-at");
    const auto two = run("-down-down", " 40:key:Down 50:key:Down", "60");
    ASSERT_TRUE(two.words.focused()) << c.name << "\n" << two.words.dump();
    EXPECT_GT(two.words.focus_at()[1], one.words.focus_at()[1]) << c.name << ": the second Down moved nothing";
  }
}

// TV layout, the group box of the wide layout: OK opens its list with the focus on the chosen
// group; Down and OK pick the next group, which closes the list and (a new group) moves the focus
// to a channel's row. A list a pointer opened closes on the remote's Back with the focus on the
// box, and the guide stays.
TEST_F(GuideWindow, TvGroupBoxOpensPicksAndCloses) {
  const std::vector<std::string> tv{"KESTO_TV=1"};
  auto run = [&](const std::string& name, const std::string& script, const std::string& frames) {
    return tulvitv::testing::shot(dir, "guide-group-" + name,
                                  {"--demo", "--screen", "guide", "--size", "1360x820", "--script",
                                   "1:wait:idle 5:settle: " + script},
                                  {.frames = frames, .extra = tv});
  };
  // Up from the current channel's row reaches the box.
  const auto box = run("box", "10:key:ArrowUp 12:settle:", "20");
  ASSERT_EQ(box.words.focus(), "All Channels") << box.words.dump();
  const auto at = box.words.focus_at();
  auto below_box = [&](const tulvitv::testing::Words& w) { return w.focus_at()[1] >= at[1] + at[3]; };

  const auto open = run("open", "10:key:ArrowUp 12:settle: 20:key:Enter 21:settle:", "30");
  EXPECT_EQ(open.words.screen(), "Full Guide") << open.words.dump();
  EXPECT_TRUE(open.words.shows("Favorites")) << "the list is not open\n" << open.words.dump();
  EXPECT_EQ(open.words.focus(), "All Channels") << "the focus is not on the chosen group\n" << open.words.dump();
  EXPECT_TRUE(below_box(open.words)) << "the focus is not in the list\n" << open.words.dump();

  const auto picked =
      run("pick", "10:key:ArrowUp 12:settle: 20:key:Enter 21:settle: 30:key:ArrowDown 31:settle: 40:key:Enter 41:settle:",
          "50");
  EXPECT_FALSE(picked.words.shows("Favorites")) << "the list stayed open\n" << picked.words.dump();
  EXPECT_FALSE(picked.words.shows("All Channels")) << "no other group was picked\n" << picked.words.dump();
  EXPECT_TRUE(below_box(picked.words)) << "the focus is not on a row\n" << picked.words.dump();

  const std::string middle = std::to_string(int(at[0] + at[2] / 2)) + "," + std::to_string(int(at[1] + at[3] / 2));
  const std::string click = "10:press:" + middle + " 11:rest:90ms 12:release:" + middle + " 13:settle:";
  const auto clicked = run("click", click, "20");
  EXPECT_TRUE(clicked.words.shows("Favorites")) << "the click opened no list\n" << clicked.words.dump();
  const auto back = run("click-back", click + " 20:key:Escape 21:settle:", "30");
  EXPECT_EQ(back.words.screen(), "Full Guide") << back.words.dump();
  EXPECT_FALSE(back.words.shows("Favorites")) << "the list stayed open\n" << back.words.dump();
  EXPECT_EQ(back.words.focus_at(), at) << "the focus is not on the box\n" << back.words.dump();
}

// Signed in to the synthetic provider, the Full Guide shows the Favorites group: the remote's OK
// held on the programme on now opens its options. A favourite adult channel, while adult content
// is locked, offers no recording (Watch Channel still goes through the PIN); the same for a
// channel that is not adult offers it.
TEST_F(GuideWindow, ALockedAdultChannelOffersNoRecording) {
  tulvitv::fake::Config config;
  config.channels = 10;  // the fifth category, "Adult", holds channels 4 and 9
  tulvitv::fake::Server provider(config);
  ASSERT_GT(provider.start(), 0);
  constexpr const char* RECORD = "Record the Rest of This Show on This Device";
  struct Case {
    int64_t channel;
    bool record;
  } cases[] = {{4, false}, {3, true}};
  for (const Case& c : cases) {
    TempDir run;
    nlohmann::json fav{{"kind", "Live"}, {"id", c.channel}, {"name", "Channel " + std::to_string(c.channel)},
                       {"image", ""}, {"ext", "ts"}, {"num", c.channel}, {"archive_days", 0}, {"vod_id", ""}};
    nlohmann::json profile{{"tour_seen", true},
                           {"live_group", "__fav"},
                           {"favorites", nlohmann::json::array({fav})},
                           {"account", {{"server", provider.base()}, {"username", "user"}, {"password", "pass"}}}};
    std::ofstream(run / "data.json") << profile.dump();
    const std::string name = "guide-adult-" + std::to_string(c.channel);
    const auto s = tulvitv::testing::shot(
        run, name,
        {"--screen", "guide", "--size", "1360x820", "--script",
         "1:wait:idle 2:settle: 3:key:Down 6:key:Right 9:hold:Return 10:rest:1 11:settle:"},
        {.frames = "14", .extra = {"KESTO_TV=1"}});
    ASSERT_TRUE(s.words.shows("Watch Channel")) << name << ": no options\n" << s.words.dump();
    EXPECT_EQ(s.words.shows(RECORD), c.record) << name << "\n" << s.words.dump();
  }
}
