// The Home page in a real window (under xvfb-run), the demo as a new user finds it: the wide page
// at several sizes, the portrait and short windows, the last-channel prompt after eight days, the
// Kids Home, and the TV layout driven by arrows and Enter. The pictures stay in "artefacts"
// beside the test program ("home-*.png").
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/program.hpp"

using tulvitv::testing::artefacts;
using tulvitv::testing::Child;
using tulvitv::testing::slurp;
using tulvitv::testing::TempDir;

namespace {

class HomeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  static std::filesystem::path picture(const std::string& name) { return artefacts() / ("home-" + name + ".png"); }
  void shot(const std::string& name, std::vector<std::string> args, const std::string& frames = "90",
            std::vector<std::string> extra = {}) {
    args.insert(args.end(), {"--frames", frames, "--screenshot", picture(name).string()});
    Child r = tulvitv::testing::run_program(dir, args, {.extra = std::move(extra)}, std::chrono::seconds(120));
    EXPECT_EQ(r.exit_code(), 0) << r.err();
  }
  std::pair<int, int> size_of(const std::string& name) {
    auto p = tulvitv::testing::load_picture(picture(name));
    return p ? std::pair(p->w, p->h) : std::pair(0, 0);
  }
  nlohmann::json demo_profile() {
    return nlohmann::json::parse(slurp(dir / "tulvitv" / "tulvitv-demo" / "data.json"), nullptr, false);
  }
  TempDir dir;
};

}  // namespace

TEST_F(HomeWindow, DemoAtSeveralSizes) {
  for (const auto& [name, size] : std::vector<std::pair<std::string, std::string>>{
           {"demo", "1360x820"}, {"1920", "1920x1080"}, {"1280", "1280x720"}, {"portrait", "899x1000"},
           {"short", "960x600"}, {"phone", "390x800"}}) {
    shot(name, {"--demo", "--size", size});
    const auto x = size.find('x');
    EXPECT_EQ(size_of(name), std::pair(std::stoi(size.substr(0, x)), std::stoi(size.substr(x + 1)))) << name;
  }
}

TEST_F(HomeWindow, PromptAfterEightDays) {
  shot("prompt", {"--demo", "--size", "1360x820"}, "90", {"KESTO_DAYS_USED=8"});
  EXPECT_EQ(size_of("prompt"), std::pair(1360, 820));
}

TEST_F(HomeWindow, KidsHome) {
  shot("kids", {"--demo", "--size", "1360x820"}, "90", {"KESTO_KIDS=1"});
  shot("kids-portrait", {"--demo", "--size", "899x1000"}, "90", {"KESTO_KIDS=1"});
}

TEST_F(HomeWindow, TvLayoutArrowsAndEnter) {
  // Right twice then Enter: the toolkit's focus moves over the tiles and opens one; Escape comes
  // back. The run must end cleanly on whatever screen it reached.
  shot("tv", {"--demo", "--size", "1920x1080", "--script", "30:key:ArrowDown 40:key:ArrowRight 50:key:ArrowRight"},
       "80", {"KESTO_TV=1"});
  shot("tv-enter", {"--demo", "--size", "1920x1080", "--script",
                    "30:key:ArrowDown 40:key:ArrowRight 50:key:Enter 70:key:Escape"},
       "100", {"KESTO_TV=1"});
  // Keyboard only on the desktop: digit 5 opens Series; a click on the Library tile opens My TV.
  shot("key5", {"--demo", "--size", "1360x820", "--script", "30:key:5"}, "60");
  shot("mouse", {"--demo", "--size", "1360x820", "--script", "30:move:700,500 40:click:700,500"}, "60");
}
