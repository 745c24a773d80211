// The Phone Remote page in a real window (under xvfb-run): Find My TV on a computer whose own Phone
// Remote is on. The picture stays in "artefacts" beside the test program ("remote-*.png").
#include <gtest/gtest.h>

#include "support/shot.hpp"

using namespace tulvitv::testing;

namespace {

// The loopback sweep of a check run reaches this device's own listener on every address; none of
// those answers is offered as a TV, so the page finds none. The script waits for the sweep's end
// (its spinner keeps the picture changing until then), which a busy machine makes take seconds. At 1360 × 820 "Phone Remote" stands in
// the Settings list at (106, 391) and "Find My TV" on that page at (406, 369).
TEST(RemoteWindow, FindMyTvLeavesThisDeviceOut) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir dir;
  spit(dir / "data-remote.json", R"({"on": true, "name": "Den TV", "phones": [], "tvs": []})");
  const Shot s = shot(dir, "remote-find-self",
                      {"--demo", "--screen", "settings", "--size", "1360x820", "--script",
                       "20:click:106,391 40:click:406,369 60:settle:30"},
                      {.frames = "200"});
  EXPECT_TRUE(s.words.shows("No TV found.")) << s.words.dump();
  // "Den TV" is the name field's text alone, on no TV button.
  int named = 0;
  for (const auto& [k, v] : s.words.lines) named += k == "text" && v == "Den TV";
  EXPECT_EQ(named, 1) << s.words.dump();
}

}  // namespace
