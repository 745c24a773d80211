// The Providers and Troubleshooting pages in the program itself (under xvfb-run) with the demo:
// the fresh-installation confirmation, and the Providers page with two more providers, its rename
// editor and its removal dialog opened by scripted clicks. Each run is read back through the
// words its last frame showed; pictures stay in "artefacts" beside the test program
// ("repair-*.png").
#include <fstream>

#include "app/look/theme.hpp"
#include "fake_provider.hpp"
#include "support/shot.hpp"

using tulvitv::testing::Shot;
using tulvitv::testing::TempDir;

namespace {

class RepairWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  Shot shot(const std::string& name, const std::string& screen, const std::string& script, const std::string& frames) {
    Shot s = tulvitv::testing::shot(dir, "repair-" + name,
                                    {"--demo", "--screen", screen, "--size", "1360x820", "--script", script},
                                    {.frames = frames, .extra = {"KESTO_PROVIDERS=Alpha,Beta"}});
    EXPECT_EQ(s.picture ? std::pair(s.picture->w, s.picture->h) : std::pair(0, 0), std::pair(1360, 820));
    return s;
  }
  TempDir dir;
};

}  // namespace

TEST_F(RepairWindow, ConfirmationCardsRenameAndRemove) {
  // "Reset App to Fresh Installation" at (470, 613).
  const Shot fresh = shot("fresh-confirm", "troubleshooting", "20:click:470,613", "40");
  EXPECT_TRUE(fresh.words.shows("Cancel")) << fresh.words.dump();
  // The list's "Providers" at (100, 259); then Alpha's "Rename" (845, 325) or Beta's "Remove" (941, 407).
  const Shot providers = shot("providers", "settings", "20:click:100,259", "50");
  EXPECT_TRUE(providers.words.shows("Alpha") && providers.words.shows("Beta")) << providers.words.dump();
  EXPECT_TRUE(providers.words.shows("Add Provider")) << providers.words.dump();
  const Shot rename = shot("rename", "settings", "20:click:100,259 35:click:845,325", "60");
  EXPECT_TRUE(rename.words.shows("Save")) << rename.words.dump();
  const Shot remove = shot("remove", "settings", "20:click:100,259 35:click:941,407", "60");
  EXPECT_TRUE(remove.words.shows("Remove Beta?")) << remove.words.dump();
  EXPECT_TRUE(remove.words.shows("Keep It")) << remove.words.dump();
}

// Signed in to the synthetic provider in the "Broadcast Navy" theme: "Erase and Sign Out" on the
// fresh-installation confirmation ("Reset App to Fresh Installation" at (470, 613), then the
// button at (432, 727)) shows the sign-in form empty, in the fresh profile's theme at once.
TEST_F(RepairWindow, EraseLeavesAnEmptyFormInTheFreshTheme) {
  tulvitv::fake::Server provider{tulvitv::fake::Config{}};
  ASSERT_GT(provider.start(), 0);
  std::ofstream(dir / "data.json") << R"({"tour_seen":true,"appearance_v2":true,"theme":"NAVY","account":{"server":")"
                                   << provider.base() << R"(","username":"user","password":"pass"}})";
  const Shot s = tulvitv::testing::shot(dir, "repair-erased",
                                        {"--screen", "troubleshooting", "--size", "1360x820", "--script",
                                         "1:wait:idle 2:settle: 20:click:470,613 25:until:Erase_and_Sign_Out "
                                         "30:click:432,727 35:until:Sign_in 36:settle:"},
                                        {.frames = "38"});
  EXPECT_EQ(s.words.screen(), "Sign In") << s.words.dump();
  EXPECT_FALSE(s.words.shows(provider.base())) << "the erased server address\n" << s.words.dump();
  EXPECT_FALSE(s.words.shows_line("user")) << "the erased username\n" << s.words.dump();
  ASSERT_TRUE(s.picture);
  const auto bg = tulvitv::app::look::THEMES[0].bg;
  EXPECT_EQ(s.picture->at(8, 8) >> 8, uint32_t(bg.r) << 16 | uint32_t(bg.g) << 8 | bg.b) << "the erased theme stays";
}
