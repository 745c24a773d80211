// The first-run step in a real window (under xvfb-run), as a new user meets it after the demo's
// sign-in: New York's stations at three sizes and in the TV layout, a star committed with "Done",
// and the made-up lineup that knows no channel. The pictures stay in "artefacts" beside the test
// program ("firstrun-*.png").
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/shot.hpp"

using tulvitv::testing::Shot;
using tulvitv::testing::slurp;
using tulvitv::testing::TempDir;

namespace {

constexpr const char* NEW_YORK = R"(KESTO_GEO={"metroCode":501})";

class FirstRunWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  Shot shot(const std::string& name, std::vector<std::string> args, std::vector<std::string> extra = {},
            const std::string& frames = "60") {
    return tulvitv::testing::shot(dir, "firstrun-" + name, std::move(args), {.frames = frames, .extra = std::move(extra)});
  }
  nlohmann::json demo_profile() {
    // With its own KESTO_DATA the demo keeps its profile there.
    return nlohmann::json::parse(slurp(dir / "data.json"), nullptr, false);
  }
  TempDir dir;
};

}  // namespace

TEST_F(FirstRunWindow, NewYorkAtThreeSizes) {
  for (const auto& [name, size] : std::vector<std::pair<std::string, std::string>>{
           {"1920", "1920x1080"}, {"1280", "1280x720"}, {"phone", "390x800"}}) {
    const Shot s = shot(name, {"--demo", "--screen", "firstrun", "--size", size}, {NEW_YORK});
    EXPECT_TRUE(s.words.shows("Done")) << name << "\n" << s.words.dump();
  }
}

// The remote alone: Right and OK star New York's NBC station (the second tile), four Downs leave
// the grid for "Done" below it, and OK ends the step. The demo's own favourites (1000, 1004,
// 1008), none of them proposed, stay.
TEST_F(FirstRunWindow, StarAndDoneWithTheRemote) {
  const std::string keys = "10:key:Right 15:key:Return 20:key:Down 25:key:Down 30:key:Down 35:key:Down";
  shot("tv", {"--demo", "--screen", "firstrun", "--size", "1920x1080", "--script", keys},
       {NEW_YORK, "KESTO_TV=1"}, "45");
  shot("tv-done", {"--demo", "--screen", "firstrun", "--size", "1920x1080", "--script", keys + " 45:key:Return"},
       {NEW_YORK, "KESTO_TV=1"}, "60");
  const auto saved = demo_profile();
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved.value("favorites_offered", false), true);
  std::vector<int64_t> live;
  for (const auto& f : saved.value("favorites", nlohmann::json::array()))
    if (f.value("kind", "") == "Live") live.push_back(f.value("id", int64_t{0}));
  std::sort(live.begin(), live.end());
  EXPECT_EQ(live, (std::vector<int64_t>{1000, 1004, 1008, 1101})) << saved.dump();
}

// Escape is Skip: the step ends and Home shows.
TEST_F(FirstRunWindow, EscapeSkips) {
  const Shot s = shot("escape", {"--demo", "--screen", "firstrun", "--size", "1280x720", "--script", "10:key:Escape"},
                      {NEW_YORK, "KESTO_TV=1"}, "30");
  EXPECT_EQ(s.words.screen(), "Home");
  EXPECT_FALSE(s.words.shows("Done")) << s.words.dump();
  EXPECT_EQ(demo_profile().value("favorites_offered", false), true);
}

// The made-up demo lineup names no known channel: the step ends at once.
TEST_F(FirstRunWindow, MadeUpLineupEndsAtOnce) {
  const Shot s = shot("made-up", {"--demo", "--screen", "firstrun", "--size", "1280x720"}, {NEW_YORK, "KESTO_MADE_UP=1"},
                      "10");
  EXPECT_EQ(s.words.screen(), "Home");
  EXPECT_EQ(demo_profile().value("favorites_offered", false), true);
}
