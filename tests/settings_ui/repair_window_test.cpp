// The Providers and Troubleshooting pages in the program itself (under xvfb-run) with the demo:
// the fresh-installation confirmation, and the Providers page with two more providers, its rename
// editor and its removal dialog opened by scripted clicks. Pictures stay in "artefacts" beside the
// test program ("repair-*.png").
#include "support/program.hpp"

using tulvitv::testing::artefacts;
using tulvitv::testing::Child;
using tulvitv::testing::TempDir;

namespace {

class RepairWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  void shot(const std::string& name, const std::string& screen, const std::string& script,
            const std::string& frames) {
    const auto out = artefacts() / ("repair-" + name + ".png");
    Child r = tulvitv::testing::run_program(
        dir, {"--demo", "--screen", screen, "--size", "1360x820", "--script", script, "--frames", frames,
              "--screenshot", out.string()},
        {.extra = {"KESTO_PROVIDERS=Alpha,Beta"}}, std::chrono::seconds(120));
    EXPECT_EQ(r.exit_code(), 0) << r.err();
    auto p = tulvitv::testing::load_picture(out);
    ASSERT_TRUE(p);
    EXPECT_EQ(std::pair(p->w, p->h), std::pair(1360, 820));
  }
  TempDir dir;
};

}  // namespace

TEST_F(RepairWindow, ConfirmationCardsRenameAndRemove) {
  // "Reset App to Fresh Installation" at (470, 613).
  shot("fresh-confirm", "troubleshooting", "20:click:470,613", "40");
  // The list's "Providers" at (100, 259); then Alpha's "Rename" (845, 325) or Beta's "Remove" (941, 407).
  shot("providers", "settings", "20:click:100,259", "50");
  shot("rename", "settings", "20:click:100,259 35:click:845,325", "60");
  shot("remove", "settings", "20:click:100,259 35:click:941,407", "60");
}
