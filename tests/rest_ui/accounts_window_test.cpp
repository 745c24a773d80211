// Switching providers in the program itself (under xvfb-run): the demo with a second provider,
// the provider chip's sheet opened by a click and "Backup" picked. Pictures stay in "artefacts"
// beside the test program ("accounts-*.png").
#include "support/program.hpp"

using tulvitv::testing::artefacts;
using tulvitv::testing::Child;
using tulvitv::testing::TempDir;

namespace {

class AccountsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  void shot(const std::string& name, const std::string& script, const std::string& frames) {
    const auto out = artefacts() / ("accounts-" + name + ".png");
    Child r = tulvitv::testing::run_program(
        dir, {"--demo", "--screen", "home", "--size", "1280x720", "--script", script, "--frames", frames,
              "--screenshot", out.string()},
        {.extra = {"KESTO_PROVIDERS=Backup"}}, std::chrono::seconds(120));
    EXPECT_EQ(r.exit_code(), 0) << r.err();
    auto p = tulvitv::testing::load_picture(out);
    ASSERT_TRUE(p);
    EXPECT_EQ(std::pair(p->w, p->h), std::pair(1280, 720));
  }
  TempDir dir;
};

}  // namespace

TEST_F(AccountsWindow, ChipSheetThenSwitch) {
  // The chip ("demo.tulvitv.invalid") at (708, 36); the sheet's "Backup" row at (639, 355).
  shot("sheet", "20:click:708,36", "40");
  shot("switched", "20:click:708,36 40:click:639,355", "60");
}
