// The Movies and Series screens and the details window in a real window (under xvfb-run), on the
// demo: the pictures stay in "artefacts/vod" and "artefacts/details" beside the test program.
#include <filesystem>
#include <fstream>

#include "fake_provider.hpp"
#include "support/program.hpp"
#include "support/shot.hpp"

using tulvitv::testing::artefacts;
using tulvitv::testing::Child;
using tulvitv::testing::TempDir;

namespace {

class VodWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  // Runs the demo until `frames` with the picture saved as "{folder}/{name}.png"; its size.
  std::pair<int, int> shot(const std::string& folder, const std::string& name, std::vector<std::string> args,
                           const std::string& frames, const std::vector<std::string>& extra = {}) {
    std::filesystem::create_directories(artefacts() / folder);
    const auto path = artefacts() / folder / (name + ".png");
    std::filesystem::remove(path);
    args.insert(args.begin(), "--demo");
    args.insert(args.end(), {"--frames", frames, "--screenshot", path.string()});
    Child r = tulvitv::testing::run_program(dir, args, {.extra = extra});
    EXPECT_EQ(r.exit_code(), 0) << r.err();
    auto p = tulvitv::testing::load_picture(path);
    return p ? std::pair(p->w, p->h) : std::pair(0, 0);
  }
  TempDir dir;
};

}  // namespace

TEST_F(VodWindow, FilmsAndSeriesScreens) {
  const std::pair<std::string, std::vector<std::string>> runs[] = {
      {"movies", {"--screen", "movies", "--size", "1920x1080"}},
      {"movies-720", {"--screen", "movies", "--size", "1280x720"}},
      {"movies-narrow", {"--screen", "movies", "--size", "899x1000"}},
      {"movies-phone", {"--screen", "movies", "--size", "390x800"}},
      {"series", {"--screen", "series", "--size", "1360x820"}},
  };
  for (const auto& [name, args] : runs) EXPECT_NE(shot("vod", name, args, "90"), std::pair(0, 0)) << name;
  EXPECT_EQ(shot("vod", "movies-tv", {"--screen", "movies", "--size", "1920x1080"}, "90", {"KESTO_TV=1"}),
            std::pair(1920, 1080));
  EXPECT_NE(shot("vod", "series-tv-phone", {"--screen", "series", "--size", "390x800"}, "90", {"KESTO_TV=1"}),
            std::pair(0, 0));
}

TEST_F(VodWindow, ScriptsChooseContinueWatchingAndMoveTheCursor) {
  // The rail's third row at 1360 × 820, then the arrows of the desktop cursor.
  EXPECT_EQ(shot("vod", "continue-watching",
                 {"--screen", "movies", "--size", "1360x820", "--script",
                  "20:click:130,262 40:key:ArrowRight 50:key:ArrowRight"},
                 "90"),
            std::pair(1360, 820));
  // TV layout: arrows and OK only; down into the grid and open the second poster.
  EXPECT_EQ(shot("vod", "tv-keys",
                 {"--screen", "movies", "--size", "1280x720", "--script",
                  "20:key:ArrowDown 30:key:ArrowRight 40:key:ArrowRight 50:key:ArrowDown 60:key:ArrowDown"},
                 "90", {"KESTO_TV=1"}),
            std::pair(1280, 720));
}

TEST_F(VodWindow, DetailsWindow) {
  const std::pair<std::string, std::vector<std::string>> runs[] = {
      {"film", {"--screen", "details", "--size", "1920x1080"}},
      {"film-720", {"--screen", "details", "--size", "1280x720"}},
      {"series", {"--screen", "series_details", "--size", "1360x820"}},
      {"portrait", {"--screen", "details", "--size", "390x800"}},
      {"series-portrait", {"--screen", "series_details", "--size", "390x800"}},
      {"escape", {"--screen", "details", "--size", "1360x820", "--script", "40:key:Escape"}},
  };
  for (const auto& [name, args] : runs) EXPECT_NE(shot("details", name, args, "90"), std::pair(0, 0)) << name;
  EXPECT_NE(shot("details", "series-tv", {"--screen", "series_details", "--size", "1920x1080"}, "90", {"KESTO_TV=1"}),
            std::pair(0, 0));
  // TV layout, keys only: into the episode list, then Escape closes the window over the grid.
  EXPECT_NE(shot("details", "tv-escape",
                 {"--screen", "series_details", "--size", "1280x720", "--script",
                  "30:key:ArrowDown 40:key:ArrowDown 50:key:ArrowDown 70:key:Escape"},
                 "100", {"KESTO_TV=1"}),
            std::pair(0, 0));
}

// The desktop, keyboard only: Enter on the grid's poster opens the film's details with the focus on
// the window's first widget, "Close" in the title row, and Tab walks on to the buttons row in its
// order.
TEST_F(VodWindow, DetailsOpenedByKeyboardFocusInTheirOrder) {
  const std::string open = "1:wait:idle 2:settle: 20:key:ArrowRight 25:key:ArrowLeft 30:key:Enter 31:until:Close 32:settle:";
  const std::pair<const char*, const char*> cases[] = {
      {"", "Close"}, {" 40:key:Tab 41:settle:", "Play"}, {" 40:key:Tab 41:settle: 45:key:Tab 46:settle:", "Add to Watch Later"}};
  for (const auto& [tabs, focus] : cases) {
    TempDir run;
    const auto s = tulvitv::testing::shot(run, std::string("details/keys-") + focus,
                                          {"--demo", "--screen", "movies", "--size", "1360x820", "--script", open + tabs},
                                          {.frames = "50"});
    EXPECT_EQ(s.words.first("focus-layer"), "dialog") << focus << "\n" << s.words.dump();
    EXPECT_EQ(s.words.focus(), focus) << s.words.dump();
  }
}

// Signed in to the synthetic provider, whose catalogues arrive after start-up: the details
// keywords open the Movies or Series grid only, and the catalogue's reply opens no details window.
TEST_F(VodWindow, DetailsKeywordsOpenNothingOnALaterCatalogue) {
  tulvitv::fake::Server provider{tulvitv::fake::Config{}};
  ASSERT_GT(provider.start(), 0);
  struct Case {
    const char* keyword;
    const char* screen;
    const char* where;  // the catalogue's line of the words
  } cases[] = {{"details", "Movies", "movies"}, {"series_details", "Series", "series"}};
  for (const Case& c : cases) {
    TempDir run;
    std::ofstream(run / "data.json") << R"({"tour_seen":true,"account":{"server":")" << provider.base()
                                     << R"(","username":"user","password":"pass"}})";
    const auto s = tulvitv::testing::shot(run, std::string("vod/keyword-") + c.keyword,
                                          {"--screen", c.keyword, "--size", "1360x820", "--script", "1:wait:idle 2:settle:"},
                                          {.frames = "6"});
    EXPECT_EQ(s.words.screen(), c.screen) << c.keyword << "\n" << s.words.dump();
    EXPECT_TRUE(s.words.first(c.where).ends_with(" items")) << c.keyword << "\n" << s.words.dump();
    EXPECT_FALSE(s.words.shows("Close")) << c.keyword << ": a details window opened\n" << s.words.dump();
    EXPECT_FALSE(s.words.has("focus-layer")) << c.keyword << "\n" << s.words.dump();
  }
}
