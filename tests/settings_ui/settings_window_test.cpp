// The Settings screen in the program itself (under xvfb-run) with the demo provider: the side list
// at 1360 × 820, the drop-down at 800 × 1000, the TV layout moving into Parental Control with the
// remote's keys, and Parental Control and Account opened by scripted clicks. Pictures stay in
// "artefacts" beside the test program ("settings-*.png").
#include "support/program.hpp"

using tulvitv::testing::artefacts;
using tulvitv::testing::Child;
using tulvitv::testing::TempDir;

namespace {

class SettingsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  // Runs the demo on the Settings screen until `frames` and keeps the picture as
  // "settings-{name}.png"; gives its size.
  std::pair<int, int> shot(const std::string& name, std::vector<std::string> args, const std::string& frames,
                           const std::vector<std::string>& extra = {}) {
    const auto out = artefacts() / ("settings-" + name + ".png");
    std::vector<std::string> all{"--demo", "--screen", "settings"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--frames", frames, "--screenshot", out.string()});
    Child r = tulvitv::testing::run_program(dir, all, {.extra = extra}, std::chrono::seconds(120));
    EXPECT_EQ(r.exit_code(), 0) << r.err();
    auto p = tulvitv::testing::load_picture(out);
    return p ? std::pair(p->w, p->h) : std::pair(0, 0);
  }
  TempDir dir;
};

}  // namespace

TEST_F(SettingsWindow, ListDropDownTvAndClicks) {
  EXPECT_EQ(shot("wide", {"--size", "1360x820"}, "60"), std::pair(1360, 820));
  EXPECT_EQ(shot("narrow", {"--size", "800x1000"}, "60"), std::pair(800, 1000));
  // The remote: Down twice to "Parental Control", OK, then Right onto the page's first field.
  shot("tv-right", {"--size", "1360x820", "--script", "40:key:Down 50:key:Down 60:key:Enter 80:key:Right"}, "120",
       {"KESTO_TV=1"});
  // The list's rows at 1360 × 820: "Parental Control" at (112, 215), "Account" at (87, 611).
  shot("parental", {"--size", "1360x820", "--script", "30:click:112,215"}, "80");
  shot("account", {"--size", "1360x820", "--script", "30:click:87,611"}, "80");
}
