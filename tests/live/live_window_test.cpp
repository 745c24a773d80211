// The Watch TV screen in a real window (under xvfb-run) with the synthetic provider on
// 127.0.0.1: On Now, Catch Up, a tall and a phone-sized window and, in the TV layout, a typed
// channel number. The pictures stay in "artefacts" beside the test program ("live-*.png").
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>

#include "fake_provider.hpp"
#include "support/program.hpp"
#include "support/frame_log.hpp"
#include "support/shot.hpp"

using namespace tulvitv;
using tulvitv::testing::artefacts;
using tulvitv::testing::Child;
using tulvitv::testing::slurp;
using tulvitv::testing::TempDir;

namespace {

class LiveWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fake::Config c;
    c.channels = 150;  // numbers 1 … 150; every fifth channel from 4 on is in the adult group
    server = new fake::Server(c);
    ASSERT_GT(server->start(), 0);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
    fresh_profile();
  }
  // A new user's profile: signed in, nothing remembered (Watch TV opens on the first channel).
  void fresh_profile() {
    std::ofstream(dir / "data.json", std::ios::trunc) << R"({"account":{"server":")" << server->base()
                                                      << R"(","username":"user","password":"pass"}})";
  }
  nlohmann::json profile() const { return nlohmann::json::parse(slurp(dir / "data.json"), nullptr, false); }

  // Runs until `frames` with the picture saved as "live-{name}.png"; gives the run's length.
  // Without a script of its own the run waits for the catalogue after its first frame.
  double shot(const std::string& name, std::vector<std::string> args, const std::string& frames,
              const std::vector<std::string>& extra = {}) {
    if (std::find(args.begin(), args.end(), "--script") == args.end()) args.insert(args.end(), {"--script", "1:wait:idle"});
    args.insert(args.end(), {"--frames", frames, "--screenshot", picture(name).string()});
    const auto t0 = std::chrono::steady_clock::now();
    Child r = tulvitv::testing::run_program(dir, args, {.extra = extra});
    EXPECT_EQ(r.exit_code(), 0) << r.err();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  static std::filesystem::path picture(const std::string& name) { return artefacts() / ("live-" + name + ".png"); }
  static std::pair<int, int> size_of(const std::string& name) {
    auto p = tulvitv::testing::load_picture(picture(name));
    return p ? std::pair(p->w, p->h) : std::pair(0, 0);
  }

  static inline fake::Server* server = nullptr;
  TempDir dir;
};

}  // namespace

TEST_F(LiveWindow, OnNowRemembersTheFirstChannel) {
  shot("on-now", {"--screen", "live", "--size", "1360x820"}, "240");
  EXPECT_EQ(size_of("on-now"), std::pair(1360, 820));
  auto p = profile();
  EXPECT_EQ(p.value("live_group", ""), "__all");
  EXPECT_EQ(p.value("live_channel", int64_t{0}), 1);
  EXPECT_EQ(p.value("live_view", "x"), "");
}

TEST_F(LiveWindow, CatchUpStartsAtTheFirstCatchUpChannel) {
  shot("catch-up", {"--screen", "catchup"}, "240");
  auto p = profile();
  EXPECT_EQ(p.value("live_view", ""), "catchup");
  EXPECT_EQ(p.value("live_channel", int64_t{0}), 3);  // every third channel keeps catch-up
}

TEST_F(LiveWindow, NarrowWindows) {
  // 880 × 1000 pixels fit to 960 points wide: still the wide layout.
  shot("tall", {"--screen", "live", "--size", "880x1000"}, "240");
  EXPECT_EQ(size_of("tall"), std::pair(880, 1000));
  EXPECT_EQ(profile().value("live_channel", int64_t{0}), 1);
  // A phone-sized window: the portrait layout, with the group dropdown above the list.
  shot("portrait", {"--screen", "live", "--size", "480x900"}, "240");
  EXPECT_EQ(size_of("portrait"), std::pair(480, 900));
}

TEST_F(LiveWindow, TypedNumberInTheTvLayout) {
  // The digits go in as close as keys can follow each other once the lists are in, a press in
  // each frame (beside the release of the one before): the entry commits 1.5 s after its last
  // digit, and a loaded machine's frames are slow, so no frame without a press lies between two.
  // Then the script rests 3 s, long past the commit, while the run draws only the frames it asks
  // for itself (the commit's among them).
  shot("tv-number", {"--screen", "live", "--script", "59:wait:idle 60:key:1 61:key:0 62:key:1 64:rest:3"}, "70",
       {"KESTO_TV=1"});
  auto p = profile();
  EXPECT_EQ(p.value("live_channel", int64_t{0}), 101);
  // Nothing played: no channel joined the recently watched.
  EXPECT_TRUE(!p.contains("recent") || p["recent"].empty());
}

// Watch TV opens on the remembered channel with its row in view, however far down the list it is,
// and at each size.
TEST_F(LiveWindow, OpensWithTheRememberedChannelInView) {
  for (const auto& [name, size] : std::vector<std::pair<std::string, std::string>>{{"remembered", "1360x820"},
                                                                                    {"remembered-1280", "1280x720"}}) {
    std::ofstream(dir / "data.json", std::ios::trunc)
        << R"({"tour_seen":true,"live_group":"__all","live_channel":140,"account":{"server":")" << server->base()
        << R"(","username":"user","password":"pass"}})";
    const auto s = tulvitv::testing::shot(dir, "live-" + name, {"--screen", "live", "--size", size, "--script", "1:wait:idle"},
                                          {.frames = "60"});
    // Its neighbours are list rows only (the info pane names the selected channel alone).
    EXPECT_TRUE(s.words.shows("Channel 138") || s.words.shows("Channel 142")) << name << "\n" << s.words.dump();
    EXPECT_FALSE(s.words.shows("Channel 2")) << name << ": the list still stands at its top";
  }
}

// The info pane's "Record…" button at 1280 × 720 (points are pixels); it opens a menu above it.
constexpr const char* RECORD_BUTTON = "1041,626";

TEST_F(LiveWindow, EscapeWithTheRecordMenuOpenClosesOnlyTheMenu) {
  const std::string words = (dir / "words.txt").string();
  const std::string open = std::string("1:wait:idle 5:click:") + RECORD_BUTTON;
  struct Case {
    const char* name;
    std::string script;
    const char* screen;
  } cases[] = {
      {"menu-escape", open + " 15:key:Escape", "screen: Watch TV"},
      {"menu-escape-twice", open + " 15:key:Escape 20:key:Escape", "screen: Home"},
  };
  for (const auto& c : cases) {
    shot(c.name, {"--screen", "live", "--size", "1280x720", "--script", c.script}, "30", {"KESTO_CHECK_WORDS=" + words});
    const std::string said = slurp(words);
    EXPECT_NE(said.find(std::string(c.screen) + "\n"), std::string::npos) << c.name << ":\n" << said;
  }
}

// The info pane's Record… menu records as the watching screen's does: "30 Minutes" picked by the
// pointer or by the keys (Down from "This Show", then Enter) starts the capture, says so in a
// toast, and My Recordings lists it.
TEST_F(LiveWindow, RecordMenuOfTheInfoPaneRecords) {
  const std::string open = std::string("1:wait:idle 5:click:") + RECORD_BUTTON;
  const std::string my_recordings = " 40:click:564,115";  // the mode switch's last segment
  struct Case {
    const char* name;
    std::string pick;
  } cases[] = {
      {"record-menu-mouse", " 15:click:1063,502"},  // "30 Minutes", the menu's second row
      {"record-menu-keys", " 15:key:ArrowDown 20:key:Enter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / "data.json", std::ios::trunc)
        << R"({"tour_seen":true,"account":{"server":")" << server->base() << R"(","username":"user","password":"pass"}})";
    // The picture is taken while the toast shows; it may have timed out by the time My
    // Recordings is drawn, so the list is read in a run of its own.
    const auto told = tulvitv::testing::shot(dir, std::string("live-") + c.name + "-toast",
                                             {"--screen", "live", "--size", "1280x720", "--script",
                                              open + c.pick + " 25:until:toast=Recording_Channel_1"},
                                             {.frames = "26"});
    EXPECT_EQ(told.words.first("toast").rfind("Recording Channel 1 for 30 min on this device", 0), 0u)
        << told.words.dump();
    std::ofstream(dir / "data.json", std::ios::trunc)
        << R"({"tour_seen":true,"account":{"server":")" << server->base() << R"(","username":"user","password":"pass"}})";
    const auto s = tulvitv::testing::shot(dir, std::string("live-") + c.name,
                                          {"--screen", "live", "--size", "1280x720", "--script",
                                           open + c.pick + my_recordings + " 45:until:screen=My_Recordings"},
                                          {.frames = "46"});
    EXPECT_EQ(s.words.screen(), "My Recordings") << s.words.dump();
    EXPECT_TRUE(s.words.shows("Channel 1 \xC2\xB7 This computer \xC2\xB7 Recording")) << s.words.dump();
  }
}

// In the TV layout with the remote's focus on a channel row, an idle window draws nothing: a first
// rest lets late answers (logos, the guide) settle; over the twenty idle seconds after it only that
// rest's first and last frames, the clock's minute and a spare few for a loaded machine are drawn
// (at most 20) — a row waiting on a hover timer drew a frame every half second (about 40).
TEST_F(LiveWindow, TvLayoutIdleRowDrawsNoFrames) {
  const auto log = dir / "frames.log";
  const tulvitv::testing::PrivateDisplay own;
  std::vector<std::string> extra = own.env();
  extra.insert(extra.end(), {"KESTO_TV=1", "KESTO_FRAME_LOG=" + log.string()});
  const auto s = tulvitv::testing::shot(dir, "live-tv-idle",
                                        {"--screen", "live", "--size", "1920x1080", "--script",
                                         "1:wait:idle 20:key:Down 40:rest:12 41:rest:20"},
                                        {.frames = "50", .extra = extra});
  ASSERT_TRUE(s.words.focus().find("Channel") != std::string::npos) << "no channel row holds the focus\n"
                                                                     << s.words.dump();
  size_t idle = 0;
  std::string times;
  for (const auto& f : tulvitv::testing::read_frame_log(log))
    if (f.script_frame == 41) ++idle, times += std::to_string(static_cast<int64_t>(f.at_ms)) + " ";
  EXPECT_LE(idle, 20u) << "frames at (ms): " << times;
}

// The remote's arrows on Watch TV land on rows and buttons, never on a whole pane: Right from a
// row reaches the preview and Down from there Watch, Up from the first row the current mode
// segment, and Down from the mode switch a widget inside the pane beneath it.
TEST_F(LiveWindow, TvLayoutArrowsLandOnRowsAndButtons) {
  struct Case {
    const char* name;
    const char* keys;
    const char* focus;  // words inside the focused widget; empty: any widget but a pane
  };
  for (const Case& c : std::vector<Case>{{"tv-right", "20:key:Down 30:key:Right 40:key:Down", "Watch"},
                                         {"tv-up", "20:key:Up", "On Now"},
                                         {"tv-back-down", "20:key:Down 30:key:Escape 40:key:Down", ""},
                                         {"tv-bar-down", "20:key:Up 30:key:Down 40:key:Down", ""},
                                         {"tv-group-back-down", "20:key:Down 30:key:Left 40:key:Escape 50:key:Down", ""}}) {
    // Each case from the first channel: a Down in the case before would be remembered, and Watch
    // TV would open on Channel 2 with Channel 1 scrolled out above it.
    fresh_profile();
    const auto s = tulvitv::testing::shot(dir, std::string("live-") + c.name,
                                          {"--screen", "live", "--size", "1920x1080", "--script",
                                           std::string("1:wait:idle ") + c.keys},
                                          {.frames = "70", .extra = {"KESTO_TV=1"}});
    // A pane is no widget of the focus manager's: the run names no focused words for it.
    ASSERT_TRUE(s.words.focused()) << c.name << ": the focus is on no widget\n" << s.words.dump();
    EXPECT_LT(s.words.focus_at()[3], 100) << c.name << ": the ring is around a pane\n" << s.words.first("focus-at");
    if (*c.focus) {
      EXPECT_EQ(s.words.focus(), c.focus) << c.name;
    }
  }
}

// In the TV layout the channel preview is one of the pane's widgets: Right from a channel row
// reaches it, its outline lights up with the focus (in the text colour, brighter than with the
// focus on Watch beneath it), and OK on it plays the channel.
TEST_F(LiveWindow, TvLayoutPreviewTakesTheFocusAndPlaysOnOk) {
  const std::string reach = "1:wait:idle 20:key:Down 30:key:Right";
  auto run = [&](const std::string& name, const std::string& script, const std::string& frames) {
    return tulvitv::testing::shot(dir, "live-" + name, {"--screen", "live", "--size", "1360x820", "--script", script},
                                  {.frames = frames, .extra = {"KESTO_TV=1"}});
  };
  const auto on = run("tv-preview", reach, "50");
  ASSERT_NE(on.words.focus().find("Press OK to watch"), std::string::npos) << on.words.dump();
  const auto off = run("tv-preview-unlit", reach + " 40:key:Down", "55");
  ASSERT_EQ(off.words.focus(), "Watch") << off.words.dump();
  ASSERT_TRUE(on.picture && off.picture);
  // The 1-point outline on the box's left edge, at mid height.
  const auto [x, y, w, h] = on.words.focus_at();
  const uint32_t lit = on.picture->at(int(x), int(y + h / 2)), unlit = off.picture->at(int(x), int(y + h / 2));
  for (int shift : {24, 16, 8})
    EXPECT_GT(int(lit >> shift & 0xFF), int(unlit >> shift & 0xFF) + 40) << "the outline is not lit";

  const auto ok = run("tv-preview-ok", reach + " 40:key:Enter 41:wait:idle", "60");
  EXPECT_EQ(ok.words.screen(), "Watching") << ok.words.dump();
}
