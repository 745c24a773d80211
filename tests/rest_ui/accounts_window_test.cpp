// Switching providers in the program itself (under xvfb-run): the demo with a second provider,
// the provider chip's sheet opened by a click and "Backup" picked. Each run is read back through
// the words its last frame showed; pictures stay in "artefacts" beside the test program
// ("accounts-*.png").
#include <ctime>

#include "support/shot.hpp"

using tulvitv::testing::Shot;
using tulvitv::testing::TempDir;

namespace {

class AccountsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  Shot shot(const std::string& name, const std::string& script, const std::string& frames) {
    Shot s = tulvitv::testing::shot(dir, "accounts-" + name,
                                    {"--demo", "--screen", "home", "--size", "1280x720", "--script", script},
                                    {.frames = frames, .extra = {"KESTO_PROVIDERS=Backup", clock_zone()}});
    EXPECT_EQ(s.picture ? std::pair(s.picture->w, s.picture->h) : std::pair(0, 0), std::pair(1280, 720));
    return s;
  }
  // The top bar's clock sets where the chip stands: "1:19 AM" is narrower than "10:47 AM". The
  // program runs in a zone where it is now ten o'clock in the morning, so the clicks meet the chip
  // whatever the time of day.
  static std::string clock_zone() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const int ahead = (10 - utc.tm_hour + 24) % 24;  // hours from UTC to the zone
    return ahead <= 12 ? "TZ=XXX-" + std::to_string(ahead) : "TZ=XXX+" + std::to_string(24 - ahead);
  }
  TempDir dir;
};

}  // namespace

TEST_F(AccountsWindow, ChipSheetThenSwitch) {
  // The chip ("demo.tulvitv.invalid") at (708, 36); the sheet's "Backup" row at (639, 355).
  const Shot sheet = shot("sheet", "20:click:708,36", "40");
  EXPECT_TRUE(sheet.words.shows("Backup")) << sheet.words.dump();
  const Shot switched = shot("switched", "20:click:708,36 40:click:639,355", "60");
  EXPECT_EQ(switched.words.screen(), "Home");
  // The sheet is gone and the chip names the provider picked.
  EXPECT_TRUE(switched.words.shows("Backup")) << switched.words.dump();
  EXPECT_FALSE(switched.words.shows("demo.tulvitv.invalid")) << switched.words.dump();
}
