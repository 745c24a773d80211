// The Phone Remote page in a real window (under xvfb-run): Find My TV on a computer whose own Phone
// Remote is on, and on a phone that finds a TV with an unruly name. The pictures stay in
// "artefacts" beside the test program ("remote-*.png").
#include <gtest/gtest.h>

#include <algorithm>

#include "remote/remote_support.hpp"
#include "support/shot.hpp"

using namespace tulvitv::testing;

namespace {

// The loopback sweep of a check run reaches this device's own listener on every address; none of
// those answers is offered as a TV, so the page finds none. At 1360 × 820 "Phone Remote" stands in
// the Settings list at (106, 391) and "Find My TV" on that page at (406, 369).
TEST(RemoteWindow, FindMyTvLeavesThisDeviceOut) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  spit(dir / "data-remote.json", R"({"on": true, "name": "Den TV", "phones": [], "tvs": [],
                                      "guard": {"at": 0, "lockouts": 0, "misses": 0, "holds": 0, "runouts": 0}})");
  const Shot s = shot(dir, "remote-find-self",
                      {"--demo", "--screen", "settings", "--size", "1360x820", "--script",
                       "20:click:106,391 40:click:406,369 43:until:No_TV_found."},
                      {.frames = "45"});
  EXPECT_TRUE(s.words.shows("No TV found.")) << s.words.dump();
  // "Den TV" is the name field's text alone, on no TV button.
  int named = 0;
  for (const auto& [k, v] : s.words.lines) named += k == "text" && v == "Den TV";
  EXPECT_EQ(named, 1) << s.words.dump();
}

// A TV's name is its own text, up to 4,096 bytes: the phone's list shows it as the TV shows a
// phone's name, control characters as spaces and cut to 32 characters with "…". Found through
// the page's own scan of loopback, on the port of a stand-in TV at 127.0.0.7. At 1360 × 820 on a
// phone "Find My TV" stands at (406, 221).
TEST(RemoteWindow, AFoundTvsNameIsShownCleanedAndCut) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  const std::string name = "Den\x07TV\x1b[2J" + std::string(300, 'y');
  LineHost tv("127.0.0.7", 0, "OK\t" + name + "\n");
  ASSERT_TRUE(tv.ok());
  const Shot s = shot(dir, "remote-find-named",
                      {"--demo", "--screen", "settings", "--size", "1360x820", "--script",
                       "20:click:106,391 40:click:406,221 60:rest:8"},
                      {.frames = "200",
                       .extra = {"KESTO_PHONE=1", "KESTO_REMOTE_SWEEP=127.0.0:" + std::to_string(tv.port())}});
  EXPECT_TRUE(s.words.shows("Choose your TV.")) << s.words.dump();
  EXPECT_TRUE(s.words.shows("Den TV [2J" + std::string(22, 'y') + "\u2026")) << s.words.dump();
  for (const auto& [k, v] : s.words.lines) {
    EXPECT_TRUE(std::ranges::none_of(v, [](unsigned char c) { return c < 0x20; })) << k << ": " << v;
    EXPECT_EQ(v.find(std::string(23, 'y')), std::string::npos) << k << ": " << v;
  }
}

}  // namespace
