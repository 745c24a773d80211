// The Settings screen in the program itself (under xvfb-run) with the demo provider: the side list
// at 1360 × 820, the drop-down at 800 × 1000, the TV layout moving into Parental Control with the
// remote's keys, and Parental Control and Account opened by scripted clicks. Pictures stay in
// "artefacts" beside the test program ("settings-*.png").
#include "support/program.hpp"
#include "support/shot.hpp"

using tulvitv::testing::artefacts;
using tulvitv::testing::Child;
using tulvitv::testing::TempDir;

namespace {

class SettingsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  // Runs the demo on the Settings screen (or the start keyword `screen`) until `frames` and keeps
  // the picture as "settings-{name}.png"; gives its size.
  std::pair<int, int> shot(const std::string& name, std::vector<std::string> args, const std::string& frames,
                           const std::vector<std::string>& extra = {}, const std::string& screen = "settings") {
    const auto p = picture(name, args, frames, extra, screen);
    return p ? std::pair(p->w, p->h) : std::pair(0, 0);
  }
  std::optional<tulvitv::testing::Picture> picture(const std::string& name, std::vector<std::string> args,
                                                   const std::string& frames, const std::vector<std::string>& extra,
                                                   const std::string& screen) {
    const auto out = artefacts() / ("settings-" + name + ".png");
    std::vector<std::string> all{"--demo", "--screen", screen};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--frames", frames, "--screenshot", out.string()});
    Child r = tulvitv::testing::run_program(dir, all, {.extra = extra});
    EXPECT_EQ(r.exit_code(), 0) << r.err();
    return tulvitv::testing::load_picture(out);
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

// The pages of the side list at the three window sizes, each opened by its start keyword or a click
// on its row at 1280 × 720, and the Appearance page walked with the remote's keys.
TEST_F(SettingsWindow, PagesAtThreeSizesAndByTheRemote) {
  for (const char* page : {"appearance", "playback", "updates"})
    for (const char* size : {"1920x1080", "1280x720", "390x800"}) {
      const std::string s = size;
      const auto want = std::pair(std::stoi(s.substr(0, s.find('x'))), std::stoi(s.substr(s.find('x') + 1)));
      EXPECT_EQ(shot(std::string(page) + "-" + s, {"--size", s}, "60", {}, page), want) << page << " " << s;
    }
  // Rows of the list at 1280 × 720: "Categories & History", "Phone Remote", "What's New".
  for (const auto& [name, at] : {std::pair("categories", "125,303"), std::pair("phone-remote", "106,391"),
                                 std::pair("whats-new", "97,567")})
    EXPECT_EQ(shot(name, {"--size", "1280x720", "--script", std::string("20:click:") + at}, "60"),
              std::pair(1280, 720));
  // Playback scrolled to its end: the recording margins and the folder rows.
  shot("recording", {"--size", "1280x720", "--script", "20:move:700,400 25:scroll:-30"}, "60", {}, "playback");

  // The remote: Right onto the page, Down through the choices to the second theme card, OK. The
  // window's background turns from black to the navy theme's blue.
  std::string keys = "40:key:Right";
  int f = 40;
  for (int i = 0; i < 10; ++i) keys += " " + std::to_string(f += 8) + ":key:Down";
  keys += " " + std::to_string(f += 8) + ":key:Return";
  const auto p = picture("tv-theme", {"--size", "1920x1080", "--script", keys}, std::to_string(f + 30), {"KESTO_TV=1"},
                         "appearance");
  ASSERT_TRUE(p);
  const uint32_t corner = p->at(4, p->h - 4);
  const int r = int(corner >> 24), b = int((corner >> 8) & 0xff);
  EXPECT_GT(b, r + 16) << std::hex << corner;
}

// Typing goes where the page says it will: "Add Provider" opens the sign-in form with its first
// box taking the keys, and Enter in Parental Control's last PIN box saves like "Save PIN".
TEST_F(SettingsWindow, AddProviderTypesIntoTheFirstBoxAndEnterSavesThePin) {
  // The list's "Providers" at (100, 259), then the page's "Add Provider" under the three
  // providers at (413, 501).
  const auto added = tulvitv::testing::shot(
      dir, "settings-add-provider",
      {"--demo", "--screen", "settings", "--size", "1360x820", "--script",
       "20:click:100,259 40:click:413,501 60:type:127.0.0.1"},
      {.frames = "80", .extra = {"KESTO_PROVIDERS=Alpha,Beta"}});
  EXPECT_EQ(added.words.screen(), "Sign In");
  EXPECT_TRUE(added.words.shows("127.0.0.1")) << added.words.dump();
  // "Parental Control" at (112, 215): the new PIN's box at (433, 425), the box that repeats it at
  // (433, 500), then Enter. The picture is taken while the toast that says so shows.
  const auto saved = tulvitv::testing::shot(
      dir, "settings-pin-enter",
      {"--demo", "--screen", "settings", "--size", "1360x820", "--script",
       "30:click:112,215 45:click:433,425 50:type:2468 60:click:433,500 65:type:2468 70:key:Enter 72:until:PIN_changed."},
      {.frames = "73"});
  EXPECT_TRUE(saved.words.shows("PIN changed.")) << saved.words.dump();
}
