// My TV in a real window (under xvfb-run), as a new user finds it: the demo's shelves at three
// sizes, remove mode in the TV layout, and "Clear History" reached with the remote's keys. The
// pictures stay in "artefacts" beside the test program ("mytv-*.png").
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "support/shot.hpp"

using tulvitv::testing::Shot;
using tulvitv::testing::slurp;
using tulvitv::testing::TempDir;

namespace {

class MyTvWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  Shot shot(const std::string& name, std::vector<std::string> args, std::vector<std::string> extra = {},
            const std::string& frames = "90") {
    return tulvitv::testing::shot(dir, "mytv-" + name, std::move(args), {.frames = frames, .extra = std::move(extra)});
  }
  TempDir dir;
};

}  // namespace

TEST_F(MyTvWindow, DemoShelvesAtThreeSizes) {
  for (const auto& [name, size] : std::vector<std::pair<std::string, std::string>>{
           {"1920", "1920x1080"}, {"1280", "1280x720"}, {"phone", "390x800"}}) {
    const Shot s = shot(name, {"--demo", "--screen", "mytv", "--size", size});
    EXPECT_EQ(s.words.screen(), "Library") << name;
    EXPECT_TRUE(s.words.shows("Continue watching")) << name << "\n" << s.words.dump();
  }
}

TEST_F(MyTvWindow, RemoveModeInTheTvLayout) {
  // The anchor is the first poster; Up reaches "Remove Items"; OK turns the mode on.
  const Shot s = shot("tv-remove", {"--demo", "--screen", "mytv", "--size", "1920x1080", "--script",
                                    "20:key:Up 30:key:Return"},
                      {"KESTO_TV=1"});
  EXPECT_TRUE(s.words.shows("Done Removing")) << "remove mode offers its way out\n" << s.words.dump();
  EXPECT_FALSE(s.words.shows("Remove Items")) << s.words.dump();
}

TEST_F(MyTvWindow, ClearHistoryWithTheRemote) {
  // A profile with two recent channels; no account is needed to see them.
  nlohmann::json doc = {
      {"recent", {{{"stream_id", 11}, {"name", "News One"}}, {{"stream_id", 12}, {"name", "Sports Two"}}}},
      {"tour_seen", true},
  };
  std::ofstream(dir / "data.json") << doc.dump(2);
  // The focus enters the page on its first entry, "Clear"; OK opens the question; Right, OK
  // answers "Clear History".
  const Shot s = shot("clear-history", {"--screen", "mytv", "--size", "1280x720", "--script",
                                        "20:key:Return 40:key:Right 50:key:Return"},
                      {"KESTO_TV=1"}, "90");
  EXPECT_FALSE(s.words.shows("News One")) << s.words.dump();
  const auto saved = nlohmann::json::parse(slurp(dir / "data.json"), nullptr, false);
  ASSERT_TRUE(saved.is_object());
  EXPECT_TRUE(saved.value("recent", nlohmann::json::array()).empty()) << saved.dump();
}

// A new user's empty page on a phone-sized window: the title wraps onto a second line instead of
// running off the right edge, so every word of it is drawn.
TEST_F(MyTvWindow, EmptyPageTitleWrapsOnAPhone) {
  const Shot s = shot("empty-phone", {"--screen", "mytv", "--size", "390x800"});
  EXPECT_EQ(s.words.screen(), "Library");
  std::string all;
  for (const auto& [k, v] : s.words.lines)
    if (k == "text") all += v + " ";
  EXPECT_NE(all.find("Your favorites and what you're watching live here"), std::string::npos) << s.words.dump();
}
