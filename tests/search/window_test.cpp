// The Search screen in a real window (under xvfb-run), as a new user types: the empty box of the
// demo, a misspelt word, one exact result, a live game, and the remote's Enter. Each run is read
// back through the words its last frame showed; the pictures stay in "artefacts/search" beside
// the test program.
#include <gtest/gtest.h>

#include "support/shot.hpp"

using tulvitv::testing::Shot;
using tulvitv::testing::TempDir;

namespace {

class SearchWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  Shot shot(const std::string& name, std::vector<std::string> args, std::vector<std::string> extra = {}) {
    return tulvitv::testing::shot(dir, "search/" + name, std::move(args), {.frames = "60", .extra = std::move(extra)});
  }
  TempDir dir;
};

}  // namespace

TEST_F(SearchWindow, TypingAsANewUser) {
  for (const auto& [name, size] : std::vector<std::pair<std::string, std::string>>{{"empty", "1360x820"},
                                                                                    {"empty-phone", "390x800"}}) {
    const Shot s = shot(name, {"--demo", "--screen", "search", "--size", size});
    EXPECT_EQ(s.words.screen(), "Search") << name;
  }
  // A misspelt word still finds the series; the right one finds it too; a team finds its game.
  const Shot fuzzy = shot("fuzzy", {"--demo", "--screen", "search", "--script", "5:type:ofice"});
  EXPECT_TRUE(fuzzy.words.shows("Office")) << fuzzy.words.dump();
  const Shot office = shot("office", {"--demo", "--screen", "search", "--script", "5:type:office"});
  EXPECT_TRUE(office.words.shows("Office")) << office.words.dump();
  const Shot arsenal = shot("arsenal", {"--demo", "--screen", "search", "--size", "1920x1080", "--script", "5:type:arsenal"});
  EXPECT_TRUE(arsenal.words.shows("Arsenal")) << arsenal.words.dump();
  // The remote's OK in the box keeps the results of what was typed.
  const Shot tv = shot("tv-enter", {"--demo", "--screen", "search", "--size", "1280x720", "--script",
                                    "5:type:office 20:key:Return"},
                       {"KESTO_TV=1"});
  EXPECT_EQ(tv.words.screen(), "Search");
  EXPECT_TRUE(tv.words.shows("Office")) << tv.words.dump();
}

TEST_F(SearchWindow, TypedLettersShowInTheFrameThatTakesThem) {
  // Letters no face holds yet (Polish, beyond Latin-1) are baked before the frame that takes the
  // typing draws them: that frame shows them, not the replacement mark.
  const Shot s = tulvitv::testing::shot(dir, "search/typed-letters",
                                        {"--demo", "--screen", "search", "--script", "5:type:\xC5\x81\xC3\xB3\x64\xC5\xBA"},
                                        {.frames = "6"});
  EXPECT_TRUE(s.words.shows("\xC5\x81\xC3\xB3\x64\xC5\xBA")) << s.words.dump();  // Łódź
}

TEST_F(SearchWindow, TvLayoutResultsAndBack) {
  // Back puts the on-screen keyboard away (once it has come up, half a second after the box took
  // the focus); Down and Left then land on a result, never on the whole results pane; two Backs
  // from the results leave Search.
  struct Case {
    const char* name;
    const char* keys;
  };
  for (const Case& c : std::vector<Case>{{"tv-down", "20:key:Escape 30:key:Down"},
                                         {"tv-left", "20:key:Escape 30:key:Down 40:key:Left"},
                                         {"tv-down-left", "20:key:Escape 30:key:Down 40:key:Down 50:key:Left"}}) {
    const Shot s = shot(c.name, {"--demo", "--screen", "search", "--size", "1920x1080", "--script",
                                 std::string("1:wait:idle 2:until:Shift ") + c.keys},
                        {"KESTO_TV=1"});
    EXPECT_EQ(s.words.screen(), "Search") << c.name;
    ASSERT_TRUE(s.words.focused()) << c.name << ": the focus is on no widget (a pane)\n" << s.words.dump();
    EXPECT_LT(s.words.focus_at()[3], 300) << c.name << ": the ring is around the results pane";
  }
  const Shot gone = shot("tv-back-back", {"--demo", "--screen", "search", "--size", "1920x1080", "--script",
                                          "1:wait:idle 2:until:Shift 20:key:Escape 30:key:Down 40:key:Escape 50:key:Escape"},
                         {"KESTO_TV=1"});
  EXPECT_NE(gone.words.screen(), "Search") << gone.words.dump();
}
