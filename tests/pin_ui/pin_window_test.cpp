// The PIN dialog in the program itself (under xvfb-run), signed in to the synthetic provider on
// 127.0.0.1: picking the locked "Adult" group of Watch TV asks for the PIN; four wrong PINs typed
// by the script leave one try; the default PIN then opens the group. Pictures stay in "artefacts"
// beside the test program ("pin-*.png").
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "fake_provider.hpp"
#include "support/shot.hpp"

using namespace tulvitv;
using tulvitv::testing::Shot;
using tulvitv::testing::slurp;
using tulvitv::testing::TempDir;

namespace {

class PinWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fake::Config c;
    c.channels = 40;  // five groups; the last one, "Adult", is locked
    server = new fake::Server(c);
    ASSERT_GT(server->start(), 0);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  // A signed-in profile that has never been asked for the PIN, with `more` keys.
  void fresh(const std::string& more = "") {
    std::ofstream(dir / "data.json", std::ios::trunc)
        << R"({"tour_seen":true,"account":{"server":")" << server->base() << R"(","username":"user","password":"pass"})"
        << more << "}";
  }
  nlohmann::json profile() const { return nlohmann::json::parse(slurp(dir / "data.json"), nullptr, false); }
  Shot shot(const std::string& name, const std::string& script, const std::string& frames,
            const std::vector<std::string>& extra = {}, const std::string& more = "") {
    fresh(more);
    return tulvitv::testing::shot(dir, "pin-" + name, {"--screen", "live", "--size", "1360x820", "--script", script},
                                  {.frames = frames, .extra = extra});
  }
  static inline fake::Server* server = nullptr;
  TempDir dir;
};

// Four wrong PINs, then (optionally) the default one, each followed by Enter.
std::string typing(int from, bool right) {
  std::string s;
  int f = from;
  for (int i = 0; i < 4; ++i, f += 12) s += std::to_string(f) + ":type:0000 " + std::to_string(f + 4) + ":key:Enter ";
  if (right) s += std::to_string(f) + ":type:4826 " + std::to_string(f + 4) + ":key:Enter ";
  return s;
}

}  // namespace

TEST_F(PinWindow, TheAdultGroupAsksForThePin) {
  // The group list's last row, "Adult", at 1360 × 820, once the catalogue is in.
  const std::string pick = "89:wait:idle 90:click:100,529 ";
  const Shot asks = shot("asks", pick, "130");
  EXPECT_TRUE(asks.words.shows("Unlock")) << asks.words.dump();
  const Shot one_left = shot("one-try-left", pick + typing(130, false), "200");
  EXPECT_TRUE(one_left.words.shows("Unlock")) << "four wrong PINs keep the dialog\n" << one_left.words.dump();
  EXPECT_EQ(profile().value("pin_failures", 0), 4);
  const Shot opened = shot("opened", pick + typing(130, true), "260");
  EXPECT_FALSE(opened.words.shows("Unlock")) << opened.words.dump();
  auto p = profile();
  EXPECT_EQ(p.value("pin_failures", -1), 0);
  EXPECT_EQ(p.value("pin_until", int64_t{0}), 0);  // the fifth entry was right: no lock-out
  EXPECT_EQ(p.value("live_group", ""), "__all");     // an adult group is never remembered
}

TEST_F(PinWindow, InTheTvLayoutTheArrowsStayInTheDialog) {
  const std::string script = "89:wait:idle 90:click:100,529 130:key:Up 140:key:Down 150:key:Down 160:key:Left 170:key:Right "
                             "180:key:Up 190:key:Up";
  const Shot s = shot("tv-arrows", script, "210", {"KESTO_TV=1"});
  ASSERT_TRUE(s.words.shows("Unlock")) << "the dialog is still open\n" << s.words.dump();
  ASSERT_TRUE(s.words.focused()) << s.words.dump();
  EXPECT_EQ(s.words.first("focus-layer"), "dialog") << "focus on \"" << s.words.focus() << "\"\n" << s.words.dump();
}

// A lock-out saved an hour "ahead": the clock was set back since it began. It is over, in the
// dialog as in the check of the PIN: the box takes the default PIN and the group opens.
TEST_F(PinWindow, ALockOutFromBeforeTheClockWentBackIsOver) {
  const int64_t ahead = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count() + 3'600'000;
  const std::string saved = R"(,"pin_until":)" + std::to_string(ahead);
  const std::string pick = "89:wait:idle 90:click:100,529 ";
  const Shot asks = shot("clock-back-asks", pick, "130", {}, saved);
  EXPECT_TRUE(asks.words.shows("Unlock")) << asks.words.dump();
  EXPECT_FALSE(asks.words.shows("Too many tries")) << asks.words.dump();
  const Shot opened = shot("clock-back-opened", pick + "130:type:4826 134:key:Enter", "170", {}, saved);
  EXPECT_FALSE(opened.words.shows("Unlock")) << "the dialog took the PIN\n" << opened.words.dump();
  EXPECT_EQ(profile().value("pin_until", int64_t{0}), 0);  // the set-back lock-out is cleared
}
