// The shell without a window: command line, check script and frame counting, the raw-input hook,
// the per-frame event split, zoom and window fit, start-up and the frame's screen bookkeeping.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stb_image.h>

#include <cmath>

#include "app/app.hpp"
#include "app/cmdline.hpp"
#include "app/look/fonts.hpp"
#include "app/kit/layer.hpp"
#include "logos.hpp"
#include "app/look/theme.hpp"
#include "support/firstrun.hpp"
#include "support/frames.hpp"
#include "support/temp.hpp"
#include "app/kit/controls.hpp"

using namespace tulvitv;
using namespace tulvitv::app;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::slurp;
using tulvitv::testing::spit;
using tulvitv::testing::TempDir;

namespace {

std::vector<std::string> argv_of(std::initializer_list<const char*> rest) {
  std::vector<std::string> v{"tulvitv"};
  for (auto* a : rest) v.emplace_back(a);
  return v;
}

KeyEvent key(Key k, bool pressed) { return KeyEvent{k, pressed, false, Mods{}}; }

}  // namespace

TEST(CommandLine, SizeValues) {
  struct Case {
    const char* value;
    std::optional<WindowSize> want;
  } cases[] = {
      {"800x600", WindowSize{800, 600}},
      {"800x600x", WindowSize{800, 600}},  // the empty third piece is dropped
      {"1e3x600", WindowSize{1000, 600}},
      {"800X600", std::nullopt},
      {"800x", std::nullopt},
      {"800", std::nullopt},
      {"800x600x900", std::nullopt},
      {" 800x600", std::nullopt},  // no trimming
      {"infx600", std::nullopt},
      {"nanx600", std::nullopt},
      {"0x600", std::nullopt},
      {"800x16385", std::nullopt},
      {"16384x1", WindowSize{16384, 1}},
      {"-800x600", std::nullopt},
  };
  for (const auto& c : cases) {
    auto cl = parse_command_line(argv_of({"--size", c.value}));
    EXPECT_EQ(cl.size, c.want) << c.value;
  }
  EXPECT_EQ(parse_command_line(argv_of({"--size"})).size, std::nullopt);
  EXPECT_EQ(parse_command_line(argv_of({})).size, std::nullopt);
}

TEST(CommandLine, OptionsTakeTheNextArgument) {
  auto last = parse_command_line(argv_of({"--screen", "live", "--screenshot"}));
  EXPECT_FALSE(last.screenshot);  // the last argument has no value
  EXPECT_EQ(last.screen, "live");

  auto twice = parse_command_line(argv_of({"--screenshot", "a.png", "--screenshot", "b.png"}));
  EXPECT_EQ(twice.screenshot, std::filesystem::path("a.png"));

  auto plays = parse_command_line(argv_of({"--play", "--play", "x"}));
  EXPECT_EQ(plays.plays, (std::vector<std::string>{"--play", "x"}));
  EXPECT_EQ(parse_command_line(argv_of({"--play"})).plays, std::vector<std::string>{});

  // "--demo" counts anywhere, even as another option's value.
  EXPECT_TRUE(parse_command_line(argv_of({"--screen", "--demo"})).demo);
  EXPECT_EQ(parse_command_line(argv_of({"--screen", "--demo"})).screen, "--demo");
  EXPECT_FALSE(parse_command_line(argv_of({"--Demo"})).demo);

  struct Frames {
    const char* value;
    std::optional<uint32_t> want;
  } frames[] = {{"30", 30u}, {"+30", 30u}, {"0", 0u}, {"4294967295", 4294967295u},
                {"4294967296", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt},
                {"+", std::nullopt}, {"3 ", std::nullopt}, {"1e2", std::nullopt}};
  for (const auto& f : frames)
    EXPECT_EQ(parse_command_line(argv_of({"--frames", f.value})).frames, f.want) << f.value;
}

// Which argument is refused as unknown: the first that is neither an option nor the argument
// right after one that takes a value.
TEST(CommandLine, UnknownArguments) {
  struct Case {
    std::initializer_list<const char*> args;
    std::optional<std::string> unknown;
    bool help = false;
  } cases[] = {
      {{}, std::nullopt},
      {{"--demo", "--demo-if-new", "--screen", "live", "--size", "800x600", "--play", "a", "--play", "b",
        "--screenshot", "s.png", "--script", "0:key:Enter", "--frames", "9"},
       std::nullopt},
      {{"--screen", "--bogus"}, std::nullopt},     // a value, whatever it looks like
      {{"--play", "--play", "x"}, std::nullopt},   // "x" follows a "--play" either way
      {{"--screen"}, std::nullopt},                // a value-taking option at the end is absent, not unknown
      {{"--bogus"}, "--bogus"},
      {{"--demo", "-h", "--other"}, "-h"},         // the first one is named
      {{"--screen", "live", "extra"}, "extra"},
      {{"--DEMO"}, "--DEMO"},
      {{""}, ""},                                  // an empty argument is no option either
      {{"--help"}, std::nullopt, true},
      {{"--screen", "--help"}, std::nullopt, true},  // "--help" counts anywhere, as "--demo" does
      {{"--bogus", "--help"}, "--bogus", true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"tulvitv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine cl = parse_command_line(args);
    std::string shown;
    for (const auto& a : args) shown += " [" + a + "]";
    EXPECT_EQ(cl.unknown, c.unknown) << shown;
    EXPECT_EQ(cl.help, c.help) << shown;
  }
}

TEST(CommandLine, PlayRequests) {
  auto q = play_requests({"a", "b", "c", "d", "e"});
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[3].url, "d");
  EXPECT_EQ(title_of("C:\\Videos\\clip.ts"), "clip.ts");
  EXPECT_EQ(title_of("D:\\media\\news.ts"), "news.ts");
  EXPECT_EQ(title_of("http://host/live/1.ts"), "1.ts");
  EXPECT_EQ(title_of("http://host/dir/"), "");
  EXPECT_EQ(title_of("clip"), "clip");
  EXPECT_EQ(q[0].start_secs, 0);
  EXPECT_FALSE(q[0].resume);
  EXPECT_FALSE(q[0].recent);
}

TEST(CheckScript, StepsBecomeTimedEvents) {
  auto ev = parse_script("0:key:ArrowDown 10:click:400,300\n\t20:type:hello_world  3:hold:Enter");
  std::vector<std::pair<uint32_t, Event>> want{
      {0, key(Key::ArrowDown, true)},
      {1, key(Key::ArrowDown, false)},
      {10, PointerMoved{{400, 300}}},
      {11, PointerButton{{400, 300}, Button::Primary, true, {}}},
      {12, PointerButton{{400, 300}, Button::Primary, false, {}}},
      {20, Text{"hello world"}},
      {3, key(Key::Enter, true)},
      {1003, key(Key::Enter, false)},
  };
  EXPECT_EQ(ev, want);

  auto more = parse_script("+5:rclick:1,2 6:press:3.5,4 7:release:5,6 8:move:7,8 9:scroll:-2.5 9:key:/ 9:type:a:b");
  std::vector<std::pair<uint32_t, Event>> want2{
      {5, PointerMoved{{1, 2}}},
      {6, PointerButton{{1, 2}, Button::Secondary, true, {}}},
      {7, PointerButton{{1, 2}, Button::Secondary, false, {}}},
      {6, PointerMoved{{3.5f, 4}}},
      {7, PointerButton{{3.5f, 4}, Button::Primary, true, {}}},
      {7, PointerButton{{5, 6}, Button::Primary, false, {}}},
      {8, PointerMoved{{7, 8}}},
      {9, Wheel{{0, -2.5f}}},
      {9, key(Key::Slash, true)},
      {10, key(Key::Slash, false)},
      {9, Text{"a:b"}},
  };
  EXPECT_EQ(more, want2);
}

TEST(CheckScript, WaitStepsHoldTheClockAndSendNothing) {
  const char* script = "5:wait:idle 6:key:A 9:wait:busy x:wait:idle 12:wait:idle";
  EXPECT_EQ(parse_waits(script), (std::vector<uint32_t>{5, 12}));
  EXPECT_EQ(parse_script(script).size(), 2u);  // the key's press and release only
  // Rests: seconds, whole or decimal, more than none and at most 600; anything else is no step.
  const char* rests =
      "5:rest:3 6:rest:0 7:rest:601 8:rest:x 9:rest:-2 10:rest:600 11:rest:1.5 12:rest:0.0 13:rest:.5 14:rest:1e1";
  EXPECT_EQ(parse_rests(rests), (std::vector<std::pair<uint32_t, double>>{{5, 3.0}, {10, 600.0}, {11, 1.5}}));
  EXPECT_TRUE(parse_script(rests).empty());
  EXPECT_TRUE(parse_waits(rests).empty());
  // A rest in milliseconds: a pointer button held as a person holds it.
  EXPECT_EQ(parse_rests("5:rest:90ms 6:rest:0ms 7:rest:600001ms 8:rest:ms 9:rest:300ms"),
            (std::vector<std::pair<uint32_t, double>>{{5, 0.09}, {9, 0.3}}));
  // Settle steps wait 10 s at most unless they say otherwise (a minute at the very most).
  const char* settles = "5:settle: 6:settle:3 7:settle:61 8:settle:250ms 9:settle:x";
  EXPECT_EQ(parse_settles(settles), (std::vector<std::pair<uint32_t, double>>{{5, 10.0}, {6, 3.0}, {8, 0.25}}));
  EXPECT_TRUE(parse_script(settles).empty());
  EXPECT_TRUE(parse_rests(settles).empty());
}

TEST(CheckScript, UntilAndGoneStepsNameTheWordsTheyWaitFor) {
  const char* script =
      "5:until:Pause 6:until:screen=Watch_TV 7:gone:toast= 8:until: 9:until:=x 10:gone:Next_ 11:until:text= "
      "12:until:focus-label=Sign_In 13:wait:Pause";
  EXPECT_EQ(parse_untils(script), (std::vector<UntilStep>{{5, "text", "Pause", false},
                                                          {6, "screen", "Watch TV", false},
                                                          {7, "toast", "", true},
                                                          {10, "text", "Next ", true},
                                                          {12, "focus-label", "Sign In", false}}));
  EXPECT_TRUE(parse_script(script).empty());
  EXPECT_TRUE(parse_waits(script).empty());
}

TEST(CheckScript, MalformedStepsAreSkipped) {
  for (const char* bad : {"5:click:400", "5:click", "x:key:Enter", "-1:key:Enter", "5:wink:1,2",
                          "5:key:NoSuchKey", "5:key:enter", "5:scroll:abc", "5:scroll:inf",
                          "5:click:nan,3", "5:click:1,2,3", "4294967296:key:A", ":key:A", "5"}) {
    EXPECT_TRUE(parse_script(bad).empty()) << bad;
  }
  // A bad step does not spoil the good ones around it.
  EXPECT_EQ(parse_script("5:click 6:key:A").size(), 2u);
  // A step near the end of the frame counter keeps the events that fit.
  EXPECT_EQ(parse_script("4294967295:key:A").size(), 1u);
}

// Runs frames of the hook and the check tail the way the runner does, without a window.
struct Frames {
  App app;
  std::vector<std::vector<Event>> seen;  // events after the hook, per frame
  Gui last;

  Gui frame(std::vector<Event> input = {}, double time = 0) {
    Gui g;
    g.time = time;
    RawInput raw;
    raw.events = std::move(input);
    raw.time = time;
    app.raw_input_hook(g, raw);
    g.events = raw.events;
    seen.push_back(raw.events);
    app.handle_screenshot(g);
    last = g;
    return g;
  }
};

TEST(CheckHarness, ScriptedEventsArriveInTheirFrames) {
  Frames f;
  f.app.check.screenshot = "unused.png";
  f.app.set_check(std::string("0:key:ArrowDown 10:click:400,300 20:type:hello_world"), std::nullopt);
  for (int i = 0; i < 25; ++i) f.frame();
  EXPECT_EQ(f.seen[0], std::vector<Event>{key(Key::ArrowDown, true)});
  EXPECT_EQ(f.seen[1], std::vector<Event>{key(Key::ArrowDown, false)});
  EXPECT_EQ(f.seen[10], (std::vector<Event>{PointerMoved{{400, 300}}}));
  EXPECT_EQ(f.seen[11], (std::vector<Event>{PointerButton{{400, 300}, Button::Primary, true, {}}}));
  EXPECT_EQ(f.seen[12], (std::vector<Event>{PointerButton{{400, 300}, Button::Primary, false, {}}}));
  EXPECT_EQ(f.seen[20], std::vector<Event>{Text{"hello world"}});
  int busy = 0;
  for (const auto& s : f.seen) busy += !s.empty();
  EXPECT_EQ(busy, 6);
}

TEST(CheckHarness, FrameLimitScreenshotAndClose) {
  TempDir dir;
  {
    Frames f;
    f.app.check.screenshot = dir / "sub" / "deeper" / "shot.png";
    f.app.set_check(std::nullopt, 60);
    int asked = -1;
    for (int i = 0; i < 100 && asked < 0; ++i)
      if (f.frame().screenshot) asked = i;
    EXPECT_EQ(asked, 59);  // the 60th frame
    // The picture arrives with the next frame's input; it is saved and the window closes.
    auto px = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{
        255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    Gui g = f.frame({Screenshot{2, 2, px}});
    EXPECT_TRUE(g.close);
    EXPECT_EQ(f.app.exit_status(), 0);
    int w = 0, h = 0, n = 0;
    auto bytes = slurp(*f.app.check.screenshot);
    unsigned char* img = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                               int(bytes.size()), &w, &h, &n, 4);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(img, img + 16), *px);
    stbi_image_free(img);
  }
  {
    // No picture ever arrives: the window closes in frame 120 + 481 and the check fails.
    Frames f;
    f.app.check.screenshot = dir / "never.png";
    int closed = -1;
    for (int i = 0; i < 700 && closed < 0; ++i)
      if (f.frame().close) closed = i + 1;
    EXPECT_EQ(closed, 601);
    EXPECT_NE(f.app.exit_status(), 0);
  }
  {
    // "--frames 0": no screenshot is asked for; the run ends after 481 frames, successfully.
    Frames f;
    f.app.check.screenshot = dir / "zero.png";
    f.app.set_check(std::nullopt, 0);
    int closed = -1;
    bool asked = false;
    for (int i = 0; i < 700 && closed < 0; ++i) {
      Gui g = f.frame();
      asked |= g.screenshot;
      if (g.close) closed = i + 1;
    }
    EXPECT_EQ(closed, 481);
    EXPECT_FALSE(asked);
    EXPECT_EQ(f.app.exit_status(), 0);
  }
  {
    // An extension of no picture format: the picture is a PNG all the same, and the check passes.
    Frames f;
    f.app.check.screenshot = dir / "shot.xyz";
    auto px = std::make_shared<std::vector<uint8_t>>(4, 0);
    Gui g = f.frame({Screenshot{1, 1, px}});
    EXPECT_TRUE(g.close);
    EXPECT_EQ(f.app.exit_status(), 0);
    EXPECT_EQ(slurp(dir / "shot.xyz").substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  }
  {
    // Too few bytes for the stated size: nothing is written.
    Frames f;
    f.app.check.screenshot = dir / "short.png";
    ::testing::internal::CaptureStderr();
    Gui g = f.frame({Screenshot{4, 4, std::make_shared<std::vector<uint8_t>>(8, 0)}});
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(g.close);
    EXPECT_FALSE(std::filesystem::exists(dir / "short.png"));
    EXPECT_NE(f.app.exit_status(), 0);
  }
}

// An "until" step holds the script after its frame's input until a frame drawn since shows the
// words; a "gone" step until none does. Words read before the input do not count. Neither waits
// for the program to be idle unless a "wait:idle" stands at the same frame.
TEST(CheckHarness, UntilAndGoneStepsHoldTheScriptForTheWords) {
  Frames f;
  f.app.check.screenshot = "unused.png";
  f.app.set_check(std::string("2:key:Enter 2:until:Pause 3:key:A 4:gone:Loading"), std::nullopt);
  // The window reads a frame it drew.
  auto drawn = [&](std::vector<std::string> texts) {
    f.app.check.check_texts.clear();
    for (auto& t : texts) f.app.check.check_texts.push_back({std::move(t)});
  };
  f.frame();
  f.frame();
  f.app.signin.login_pending = api::Account{};  // busy: no "wait:idle" here, so it holds nothing
  drawn({"Pause"});                   // drawn before the step's input
  f.frame();                          // frame 2: Enter goes down, then the step holds
  EXPECT_EQ(f.seen[2], std::vector<Event>{key(Key::Enter, true)});
  EXPECT_EQ(f.app.check.check_frame, 2u);
  EXPECT_TRUE(f.app.check.reads_words()) << "the window reads every frame's words while the step holds";
  EXPECT_TRUE(f.last.check_at.has_value()) << "a held script keeps asking for frames";
  drawn({"Pause"});  // drawn before the rest of the step's input
  f.frame();         // the step's Enter comes up while it holds; the frame's own input is not sent again
  EXPECT_EQ(f.seen[3], std::vector<Event>{key(Key::Enter, false)});
  EXPECT_EQ(f.app.check.check_frame, 2u);
  drawn({"Loading", "Pause"});
  f.frame();
  EXPECT_EQ(f.app.check.check_frame, 3u);
  EXPECT_FALSE(f.app.check.reads_words());
  f.frame();  // frame 3: A down
  EXPECT_EQ(f.seen[5], std::vector<Event>{key(Key::A, true)});
  f.frame();  // frame 4: A up; "Loading" still shows
  f.frame();
  EXPECT_EQ(f.app.check.check_frame, 4u);
  drawn({"Pause"});
  f.frame();
  EXPECT_EQ(f.app.check.check_frame, 5u);
  EXPECT_EQ(f.app.exit_status(), 0);
}

// A step whose words never show gives up after a minute, says so and fails the run; the script
// goes on.
TEST(CheckHarness, AnUntilStepNeverMetFailsTheRun) {
  Frames f;
  f.app.check.screenshot = "unused.png";
  f.app.set_check(std::string("0:until:screen=Watching"), std::nullopt);
  f.frame();
  f.frame();
  EXPECT_EQ(f.app.check.check_frame, 0u);
  // A minute of a loaded machine that drew only a few frames: the program had no time yet.
  f.app.check.check_held_since -= std::chrono::seconds(61);
  f.frame();
  EXPECT_EQ(f.app.check.check_frame, 0u) << "gave up after " << f.app.check.check_held_frames << " frames";
  while (f.app.check.check_held_frames < 239) f.frame();
  EXPECT_EQ(f.app.check.check_frame, 0u);
  ::testing::internal::CaptureStderr();
  f.frame();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(f.app.check.check_frame, 1u);
  EXPECT_NE(err.find("screen \"Watching\" never showed"), std::string::npos) << err;
  EXPECT_NE(f.app.exit_status(), 0);
}

// A waiting step written at or after a click's frame waits for what the whole click does: the
// press and release still to come are sent while it holds, a frame each, and only the frames
// drawn after them count. Words that already show then end the step at once. (Held at the
// click's first frame, the release never came, and the step failed after a minute although the
// run's picture showed its words.)
TEST(CheckHarness, AWaitingStepLetsTheInputBeforeItPlayOut) {
  const PointerMoved move{{10, 20}};
  const PointerButton down{{10, 20}, Button::Primary, true, {}};
  const PointerButton up{{10, 20}, Button::Primary, false, {}};
  struct Case {
    const char* script;
    uint32_t held_at;
    std::vector<std::vector<Event>> sent;  // what each frame sends, from frame 0
  };
  const Case cases[] = {
      {"1:click:10,20 1:until:Guide 2:key:A", 1, {{}, {move}, {down}, {up}, {}, {key(Key::A, true)}}},
      {"1:click:10,20 2:until:Guide 2:key:A", 2, {{}, {move}, {down, key(Key::A, true)}, {up, key(Key::A, false)}, {}, {}}},
      {"0:key:Enter 0:wait:idle 1:key:A", 0, {{key(Key::Enter, true)}, {key(Key::Enter, false)}, {key(Key::A, true)}}},
  };
  for (const Case& c : cases) {
    Frames f;
    f.app.check.screenshot = "unused.png";
    f.app.set_check(std::string(c.script), std::nullopt);
    f.app.check.check_texts = {{"Guide"}};  // the words show all along
    for (size_t i = 0; i < c.sent.size(); ++i) f.frame();
    for (size_t i = 0; i < c.sent.size(); ++i) EXPECT_EQ(f.seen[i], c.sent[i]) << c.script << ", frame " << i;
    EXPECT_GT(f.app.check.check_frame, c.held_at) << c.script << ": still held";
  }
  // A key held for a thousand frames stays down across a wait.
  Frames f;
  f.app.check.screenshot = "unused.png";
  f.app.set_check(std::string("0:hold:Enter 1:until:Guide"), std::nullopt);
  f.app.check.check_texts = {{"Guide"}};
  for (int i = 0; i < 4; ++i) f.frame();
  EXPECT_EQ(f.app.check.check_frame, 3u);
  for (const auto& s : f.seen) EXPECT_EQ(std::count(s.begin(), s.end(), Event{key(Key::Enter, false)}), 0);
}

// A waiting step at the picture's frame does not hold back the picture taken before it.
TEST(CheckHarness, AWaitAtThePicturesFrameKeepsThePicture) {
  TempDir dir;
  Frames f;
  f.app.check.screenshot = dir / "shot.png";
  f.app.set_check(std::string("3:until:Never 3:settle:"), 3);
  bool asked = false;
  for (int i = 0; i < 3; ++i) asked |= f.frame().screenshot;
  ASSERT_TRUE(asked);
  Gui g = f.frame({Screenshot{1, 1, std::make_shared<std::vector<uint8_t>>(4, 0)}});
  EXPECT_TRUE(g.close);
  EXPECT_EQ(f.app.exit_status(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "shot.png"));
}

TEST(RawInput, PointerGoneWaitsForTheNextFrame) {
  Frames f;
  PointerButton up{{5, 5}, Button::Primary, false, {}};
  Gui g = f.frame({PointerGone{}, up});
  EXPECT_EQ(f.seen[0], std::vector<Event>{up});
  EXPECT_TRUE(g.repaint_at.has_value());
  f.frame({PointerMoved{{1, 1}}});
  EXPECT_EQ(f.seen[1], (std::vector<Event>{PointerGone{}, PointerMoved{{1, 1}}}));
  // Without a release in the frame a pointer-gone passes at once.
  f.frame({PointerGone{}});
  EXPECT_EQ(f.seen[2], std::vector<Event>{PointerGone{}});
}

TEST(RawInput, FocusStepsAndTabRequestsBecomeTabs) {
  Frames f;
  f.app.hook.focus_step = FocusStep::Previous;
  f.app.hook.tab_request = true;
  f.frame();
  KeyEvent shift_tab = key(Key::Tab, true);
  shift_tab.mods.shift = true;
  KeyEvent shift_tab_up = shift_tab;
  shift_tab_up.pressed = false;
  // Each press comes with its release, so that the toolkit never sees a held Tab.
  EXPECT_EQ(f.seen[0], (std::vector<Event>{shift_tab, shift_tab_up, key(Key::Tab, true), key(Key::Tab, false)}));
  f.frame();
  EXPECT_TRUE(f.seen[1].empty());
}

TEST(RawInput, HeldOkInTheTelevisionLayout) {
  {
    // A short press becomes one press and release in the frame of the release.
    Frames f;
    f.app.shell.tv_layout = true;
    f.frame({key(Key::Enter, true)}, 0.0);
    EXPECT_TRUE(f.seen[0].empty());
    EXPECT_TRUE(f.last.repaint_at.has_value());
    EXPECT_NEAR(*f.last.repaint_at, 0.5, 1e-9);
    f.frame({key(Key::Enter, false)}, 0.3);
    EXPECT_EQ(f.seen[1], (std::vector<Event>{key(Key::Enter, true), key(Key::Enter, false)}));
    EXPECT_FALSE(f.app.kit.menu_held);
  }
  {
    // A hold of 0.5 s raises the menu with no other input; its release clicks nothing.
    Frames f;
    f.app.shell.tv_layout = true;
    f.frame({key(Key::Enter, true)}, 0.0);
    f.frame({}, 0.5);
    EXPECT_TRUE(f.app.kit.menu_held);
    EXPECT_TRUE(f.app.hook.ok_held);
    f.app.kit.menu_held = false;
    f.frame({KeyEvent{Key::Enter, true, true, {}}}, 0.7);  // a repeat changes nothing
    f.frame({key(Key::Enter, false)}, 0.9);
    EXPECT_TRUE(f.seen[2].empty());
    EXPECT_TRUE(f.seen[3].empty());
    // A hold no menu took asks for one OK click, delivered in the next frame.
    f.app.hook.ok_click = true;
    f.frame({}, 1.0);
    EXPECT_EQ(f.seen[4], (std::vector<Event>{key(Key::Enter, true), key(Key::Enter, false)}));
  }
  {
    // Outside the television layout Enter passes untouched.
    Frames f;
    f.frame({key(Key::Enter, true), key(Key::Enter, false)}, 0.0);
    EXPECT_EQ(f.seen[0], (std::vector<Event>{key(Key::Enter, true), key(Key::Enter, false)}));
  }
}

TEST(RawInput, TapGuardAndSwallowedEnter) {
  Frames f;
  f.app.hook.tap_guard = Rect{{0, 0}, {10, 10}};
  PointerButton in_down{{10, 10}, Button::Primary, true, {}}, in_up{{3, 3}, Button::Primary, false, {}};
  PointerButton out_down{{11, 5}, Button::Primary, true, {}}, out_up{{11, 5}, Button::Primary, false, {}};
  f.frame({in_down});
  f.frame({PointerMoved{{2, 2}}, in_up});
  f.frame({out_down, out_up});
  EXPECT_TRUE(f.seen[0].empty());
  EXPECT_EQ(f.seen[1], (std::vector<Event>{PointerMoved{{2, 2}}}));
  EXPECT_EQ(f.seen[2], (std::vector<Event>{out_down, out_up}));
  EXPECT_FALSE(f.app.hook.tap_armed);

  // After Back closed the keyboard, the OK that brings it back reaches no widget.
  f.app.keyboard.osk.dismissed = true;
  f.frame({key(Key::A, true), key(Key::Enter, true), key(Key::Enter, false)});
  EXPECT_EQ(f.seen[3], std::vector<Event>{key(Key::A, true)});
  EXPECT_FALSE(f.app.keyboard.osk.dismissed);
}

TEST(RawInput, ScriptMarksTheWindowFocused) {
  App a;
  a.set_check(std::string("50:key:A"), std::nullopt);
  Gui g;
  RawInput raw;
  raw.focused = false;
  a.raw_input_hook(g, raw);
  EXPECT_TRUE(raw.focused);
}

TEST(InputList, OneStateChangePerFrame) {
  auto [now, later] = split_frame({key(Key::Enter, true), Text{"x"}, key(Key::Enter, false), key(Key::A, true)});
  EXPECT_EQ(now, (std::vector<Event>{key(Key::Enter, true), Text{"x"}}));
  EXPECT_EQ(later, (std::vector<Event>{key(Key::Enter, false), key(Key::A, true)}));
  auto [now2, later2] = split_frame(later);
  EXPECT_EQ(now2.size(), 2u);
  EXPECT_TRUE(later2.empty());

  // Repeats change no state; different keys and buttons may change together.
  KeyEvent rep{Key::Enter, true, true, {}};
  EXPECT_TRUE(split_frame({key(Key::Enter, true), rep, rep, key(Key::Tab, true)}).second.empty());
  PointerButton down{{1, 1}, Button::Primary, true, {}}, up{{1, 1}, Button::Primary, false, {}};
  auto [n3, l3] = split_frame({PointerMoved{{1, 1}}, down, up});
  EXPECT_EQ(n3.size(), 2u);
  EXPECT_EQ(l3, std::vector<Event>{up});
}

TEST(InputList, ZoomKeysAreTakenBeforeWidgets) {
  KeyEvent ctrl_plus{Key::Plus, true, false, {true, false, false, true}};
  KeyEvent plus_up{Key::Plus, false, false, {true, false, false, true}};
  KeyEvent ctrl_zero{Key::Num0, true, false, {true, false, false, true}};
  std::vector<Event> ev{ctrl_plus, key(Key::Minus, true), plus_up, ctrl_zero};
  ZoomKeys z = take_zoom_keys(ev);
  EXPECT_TRUE(z.in);
  EXPECT_TRUE(z.reset);
  EXPECT_FALSE(z.out);
  EXPECT_EQ(ev, std::vector<Event>{key(Key::Minus, true)});  // no command modifier: a plain key
}

TEST(WindowFit, Zoom) {
  struct Case {
    float w, h, ui_zoom, scale;
    bool phone_device;
    float zoom;
    bool phone, sideways;
  } cases[] = {
      {1360, 820, 1.0f, 1, false, 1.0f, false, false},
      {1360, 820, 1.5f, 1, false, 820.0f / 600.0f, false, false},
      {2720, 1640, 1.0f, 1, false, 2.0f, false, false},
      {1000, 700, 1.0f, 1, false, 1.0f, false, false},
      {1000, 700, 1.2f, 1, false, 1000.0f / 960.0f, false, false},
      {800, 500, 1.0f, 1, false, 800.0f / 960.0f, false, false},
      {390, 800, 1.0f, 1, false, 1.0f, true, false},
      {400, 800, 0.8f, 1, false, 0.8f, true, false},
      {800, 450, 1.0f, 1, true, 1.0f, false, true},  // the sideways floor
      {800, 450, 1.0f, 1, false, 0.75f, false, false},
      {1360, 820, 1.0f, 2, false, 2.0f, false, false},  // 2720 × 1640 pixels at check scale 2
      {700, 900, 1.0f, 1, false, 0.7291667f, false, false},
  };
  for (const auto& c : cases) {
    Fit f = fit_window(c.w, c.h, c.ui_zoom, c.scale, c.phone_device);
    EXPECT_NEAR(f.zoom, c.zoom, 1e-4) << c.w << "x" << c.h << " at " << c.ui_zoom;
    EXPECT_EQ(f.phone, c.phone) << c.w << "x" << c.h;
    EXPECT_EQ(f.sideways, c.sideways) << c.w << "x" << c.h;
  }
  EXPECT_FALSE(std::isnan(fit_window(1360, 820, NAN, 1, false).zoom));
}

TEST(WindowFit, ZoomKeys) {
  ZoomKeys in{true, false, false}, out{false, true, false}, reset{false, false, true};
  EXPECT_EQ(zoomed(1.0f, {}), std::nullopt);
  EXPECT_FLOAT_EQ(*zoomed(1.0f, in), 1.1f);
  EXPECT_FLOAT_EQ(*zoomed(1.5f, in), 1.5f);
  EXPECT_FLOAT_EQ(*zoomed(0.7f, out), 0.7f);
  EXPECT_FLOAT_EQ(*zoomed(1.3f, reset), 1.0f);
  EXPECT_FLOAT_EQ(*zoomed(1.3f, ZoomKeys{true, false, true}), 1.0f);
  EXPECT_FLOAT_EQ(*zoomed(1.0f, ZoomKeys{true, true, false}), 1.1f);  // in wins over out
  float z = 1.0f;
  for (int i = 0; i < 6; ++i) z = *zoomed(z, in);
  EXPECT_FLOAT_EQ(z, 1.5f);
}

// Start-up and one frame with a toolkit context but no window.
class Startup : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path data = dir / "data.json";
  platform::Env env() const {
    platform::Env e;
    e.set("KESTO_DATA", data.string());
    e.set("XDG_RUNTIME_DIR", dir.path().string());
    e.set("HOME", dir.path().string());
    return e;
  }
};

TEST_F(Startup, ThemeUpgradeSavedOnce) {
  EnvGuard g(env());
  spit(data, R"({"theme": "NAVY"})");
  App a = App::create({});
  EXPECT_EQ(a.store.theme, "OLED");
  EXPECT_TRUE(a.store.appearance_v2);
  EXPECT_EQ(a.shell.startup_saves, 1);
  a.flush_saves();
  auto saved = store::Store::load();
  EXPECT_TRUE(saved.appearance_v2);
  EXPECT_EQ(saved.theme, "OLED");

  // A profile that has the marker keeps its theme and is not written.
  auto s = store::Store::default_();
  s.appearance_v2 = true;
  s.theme = "SLATE";
  spit(data, s.pretty());
  auto before = std::filesystem::last_write_time(data);
  App b = App::create({});
  EXPECT_EQ(b.store.theme, "SLATE");
  EXPECT_EQ(b.shell.startup_saves, 0);
  EXPECT_EQ(std::filesystem::last_write_time(data), before);
  EXPECT_EQ(look::CURRENT, 5);
}

TEST_F(Startup, TextSizeFromTheEnvironment) {
  struct Case {
    const char* value;
    float want;
  } cases[] = {{"2", 1.5f}, {"0.5", 1.0f}, {"1.2", 1.2f}, {"abc", 1.3f}, {"nan", 1.3f}, {"inf", 1.3f}};
  for (const auto& c : cases) {
    EnvGuard g(env().set("KESTO_TEXT_SIZE", c.value));
    App a = App::create({});
    EXPECT_FLOAT_EQ(look::TEXT_SIZE, c.want) << c.value;
  }
}

TEST_F(Startup, PlayQueueAndStartScreen) {
  {
    EnvGuard g(env());
    App a = App::create(StartOptions{std::nullopt, false, std::string("settings"), {"a/1.ts", "b", "c", "d", "e"}});
    EXPECT_EQ(a.shell.screen, Screen::Settings);
    EXPECT_EQ(a.shell.settings_page.tag, SettingsPage::Appearance);
    ASSERT_TRUE(a.playback.play_queue);
    ASSERT_EQ(a.playback.play_queue->size(), 4u);
    EXPECT_EQ((*a.playback.play_queue)[0].title, "1.ts");
    EXPECT_FALSE(a.shell.tv_layout);
    EXPECT_EQ(a.shell.plus, 2);
  }
  {
    EnvGuard g(env().set("KESTO_TV", "").set("KESTO_PLUS", "0"));
    App a = App::create(StartOptions{std::nullopt, false, std::string("Settings"), {}});
    EXPECT_EQ(a.shell.screen, Screen::Login);  // keywords are lower case
    EXPECT_TRUE(a.shell.tv_layout);
    EXPECT_EQ(a.shell.plus, 2);  // read in demo mode only
  }
  {
    EnvGuard g(env().set("KESTO_PLUS", "0"));
    App a = App::create(StartOptions{std::nullopt, true, std::string("troubleshooting"), {}});
    EXPECT_EQ(a.shell.plus, 0);
    EXPECT_EQ(a.shell.screen, Screen::Settings);
    EXPECT_EQ(a.shell.settings_page, (SettingsPage{SettingsPage::Named, "Troubleshooting"}));
  }
  {
    // Kids mode refuses the command line's addresses like any other play, with a message of the
    // start: it outlasts the time a loaded machine's window takes to appear (not a toast's 3.5 s).
    EnvGuard g(env());
    auto s = store::Store::default_();
    s.kids = true;
    spit(data, s.pretty());
    App a = App::create(StartOptions{std::nullopt, false, std::nullopt, {"http://x/1.ts"}});
    EXPECT_FALSE(a.playback.play_queue);
    ASSERT_TRUE(a.signin.toast_slot);
    EXPECT_EQ(a.signin.toast_slot->first, "Not in Kids.");
    EXPECT_EQ(a.signin.toast_slot->second, START_NOTICE_SECS);
  }
  for (auto kw : screen_keywords()) EXPECT_TRUE(screen_keyword(kw)) << kw;
  EXPECT_EQ(screen_keywords().size(), 23u);
  EXPECT_EQ(screen_keyword("recordings")->screen, Screen::Recordings);
  EXPECT_EQ(screen_keyword("myrecordings")->screen, Screen::LiveRecordings);
  EXPECT_EQ(screen_keyword("announcements")->screen, Screen::Live);
}

TEST_F(Startup, MissingRecordingsFolderIsToasted) {
  EnvGuard g(env());
  auto s = store::Store::default_();
  s.rec_dir = (dir / "unplugged").string();
  spit(data, s.pretty());
  App a = App::create({});
  ASSERT_TRUE(a.signin.toast_slot);
  EXPECT_EQ(a.signin.toast_slot->first, s.rec_dir + " isn't connected, so recordings go to the default folder for now.");
  EnvGuard g2(env().set("KESTO_REC_DIR", dir.path().string()));
  EXPECT_FALSE(App::create({}).signin.toast_slot);
}

TEST(ScreenOff, OnlyEmptyLoadedFilmAndSeriesCatalogues) {
  App a;
  EXPECT_FALSE(a.screen_off(Screen::Movies));  // no catalogue
  a.catalog.catalogs[api::Kind::Movie].loading = true;
  EXPECT_FALSE(a.screen_off(Screen::Movies));
  a.catalog.catalogs[api::Kind::Movie].loading = false;
  EXPECT_TRUE(a.screen_off(Screen::Movies));
  a.catalog.catalogs[api::Kind::Movie].error = "down";
  EXPECT_FALSE(a.screen_off(Screen::Movies));
  a.catalog.catalogs[api::Kind::Live] = {};
  a.catalog.catalogs[api::Kind::Series] = {};
  EXPECT_TRUE(a.screen_off(Screen::Series));
  EXPECT_FALSE(a.screen_off(Screen::Live));
  EXPECT_FALSE(a.screen_off(Screen::Home));
}

// One frame of `App::update` in a toolkit context without a window.
class OneFrame : public ::testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<EnvGuard> env;
  App app;
  tulvitv::testing::FrameDriver driver;

  void SetUp() override {
    platform::Env e;
    e.set("KESTO_DATA", (dir / "data.json").string());
    env = std::make_unique<EnvGuard>(e);
    tulvitv::testing::FrameDriver::create_context();
    app = App::create({});
    app.attach_gui();
    look::prepare_fonts();
  }
  void TearDown() override { ImGui::DestroyContext(); }

  Gui frame(double dt = 1.0 / 60) { return driver.frame(app, {}, dt); }
};

TEST_F(OneFrame, ScreenBookkeeping) {
  app.shell.screen = Screen::Movies;
  frame();
  app.shell.screen = Screen::Multiscreen;
  frame();
  EXPECT_EQ(app.shell.screen, Screen::Movies);  // back to the screen it came from

  app.shell.screen = Screen::Recordings;
  frame();
  EXPECT_EQ(app.shell.screen, Screen::LiveRecordings);  // rewritten within the frame
  frame();
  EXPECT_EQ(app.store.live_view, "recordings");
  app.flush_saves();
  EXPECT_EQ(store::Store::load().live_view, "recordings");

  // Opening Watch TV returns to the last Watch TV mode in the same frame.
  app.shell.screen = Screen::Home;
  frame();
  app.store.live_view = "guide";
  app.shell.screen = Screen::Live;
  frame();
  EXPECT_EQ(app.shell.screen, Screen::Guide);

  // Kids mode narrows the screen before anything is drawn, and stores no Watch TV mode.
  app.store.kids = true;
  app.store.live_view = "";
  for (auto [from, to] : std::vector<std::pair<Screen, Screen>>{
           {Screen::Settings, Screen::Home}, {Screen::MyTv, Screen::Home},
           {Screen::Guide, Screen::Live}, {Screen::Search, Screen::Search},
           {Screen::Login, Screen::Login}}) {
    app.shell.screen = from;
    frame();
    EXPECT_EQ(app.shell.screen, to) << int(from);
  }
  app.store.account = api::Account{"http://h", "u", "p"};
  app.shell.screen = Screen::Login;
  frame();
  EXPECT_EQ(app.shell.screen, Screen::Home);
  EXPECT_EQ(app.store.live_view, "");
}

TEST_F(OneFrame, ToastLastsThreeAndAHalfSeconds) {
  app.shell.screen = Screen::Home;
  tulvitv::testing::show_first_run(app);  // a screen without the clock, whose minute repaint would mix in
  Gui g = frame();
  app.toast(g, "first");
  app.toast(g, "second");
  EXPECT_EQ(app.signin.toast_slot->first, "second");
  Gui shown = frame(1.0);
  ASSERT_TRUE(app.signin.toast_slot);
  ASSERT_TRUE(shown.repaint_at);
  EXPECT_NEAR(*shown.repaint_at - shown.time, 0.3, 1e-9);
  frame(2.4);
  EXPECT_TRUE(app.signin.toast_slot);
  Gui after = frame(0.2);
  EXPECT_FALSE(app.signin.toast_slot);
  EXPECT_FALSE(after.repaint_at);  // an idle frame asks for no further frame
}

TEST_F(OneFrame, AWaitingScheduleKeepsAFrameEverySecond) {
  app.shell.screen = Screen::Home;
  tulvitv::testing::show_first_run(app);  // a screen without the clock
  ASSERT_TRUE(app.recs.recorder);
  EXPECT_FALSE(frame(2.0).repaint_at);  // nothing to start: the window may sleep
  app.recs.recorder->add_schedule({"s", "o", 1, "Show", "Ch", 4'000'000'000'000, 4'000'001'000'000, false, "Scheduled"});
  Gui g = frame(2.0);
  ASSERT_TRUE(g.repaint_at);
  EXPECT_LE(*g.repaint_at - g.time, 1.0);
}

TEST_F(OneFrame, ZoomKeysSaveTheProfile) {
  app.shell.screen = Screen::Home;
  Mods command;
  command.ctrl = command.command = true;
  Gui g = driver.frame(app, {tulvitv::testing::key_event(Key::Plus, true, command)}, 0.1);
  EXPECT_TRUE(g.zoom_keys.in);
  EXPECT_FLOAT_EQ(app.store.ui_zoom, 1.1f);
  app.flush_saves();
  EXPECT_FLOAT_EQ(store::Store::load().ui_zoom, 1.1f);
  EXPECT_NEAR(g.zoom, 1.1f, 1e-6);
}

// A change whose save fails (the profile's folder is a file, which stops root too): the frame
// after the write toasts the failure once, the note stays in the toast's place once the toast has
// gone and through the next change's failure, and the document goes to the disk again on its own:
// once the folder is there, every change made meanwhile is in the file and the note goes.
TEST_F(OneFrame, AFailedSaveIsSaidUntilATryOfItsOwnSucceeds) {
  const std::filesystem::path blocked = dir / "blocked";
  const std::filesystem::path profile = blocked / "data.json";
  spit(blocked, "a file where the profile's folder should be");
  store::set_data_override(store::DataVar(std::optional<std::string>(profile.string())));
  struct Restore {
    ~Restore() { store::set_data_override(std::nullopt); }
  } restore;
  auto note_shown = [] {
    ImGuiWindow* w = ImGui::FindWindowByName("save-failed");
    return w && w->Active;
  };
  const std::string said = "Your changes couldn't be saved to " + profile.string() + ": Not a directory.";

  app.shell.screen = Screen::Home;
  Mods command;
  command.ctrl = command.command = true;
  driver.frame(app, {tulvitv::testing::key_event(Key::Plus, true, command)}, 0.1);
  driver.frame(app, {tulvitv::testing::key_event(Key::Plus, false, command)}, 0.1);
  app.saver.flush();
  frame();
  ASSERT_TRUE(app.signin.toast_slot);
  EXPECT_EQ(app.signin.toast_slot->first, said);
  EXPECT_FALSE(note_shown()) << "the toast says it while it shows";

  frame(4.0);
  EXPECT_FALSE(app.signin.toast_slot);
  EXPECT_TRUE(note_shown());
  // The next change fails alike: no second toast, the note stays.
  driver.frame(app, {tulvitv::testing::key_event(Key::Plus, true, command)}, 0.1);
  driver.frame(app, {tulvitv::testing::key_event(Key::Plus, false, command)}, 0.1);
  app.saver.flush();
  Gui g = frame();
  EXPECT_FALSE(app.signin.toast_slot);
  EXPECT_TRUE(note_shown());
  ASSERT_TRUE(g.repaint_at) << "the next try needs a frame of its own at rest";
  EXPECT_LE(*g.repaint_at - g.time, 15.0);
  const float zoom = app.store.ui_zoom;

  // Settings says it in the toast's place too: its page's own line may have scrolled away.
  app.shell.screen = Screen::Settings;
  frame();
  EXPECT_TRUE(note_shown());
  app.shell.screen = Screen::Home;

  std::filesystem::remove(blocked);
  std::filesystem::create_directory(blocked);
  frame(15.0);  // the program's clock reaches the next try
  app.saver.flush();
  frame();
  EXPECT_FALSE(app.save_error);
  EXPECT_FALSE(note_shown());
  EXPECT_FLOAT_EQ(store::Store::load().ui_zoom, zoom);
}

TEST(TempMemory, KeepsValuesByKeyAndType) {
  App a;
  EXPECT_EQ(a.kit.remember<std::string>("vodsort", "Provider's Order"), "Provider's Order");
  a.kit.remember<std::string>("vodsort") = "A-Z";
  EXPECT_EQ(a.kit.remember<std::string>("vodsort", "ignored"), "A-Z");
  // Asked for as another type, the key starts over rather than reading the wrong bytes.
  EXPECT_EQ(a.kit.remember<int>("vodsort", 7), 7);
  a.kit.forget("vodsort");
  EXPECT_EQ(a.kit.remember<std::string>("vodsort"), "");
}

TEST(Layer, TransformsOnlyWhatWasDrawnSinceTheMark) {
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().DisplaySize = ImVec2(100, 100);
  unsigned char* px;
  int w, h;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  ImGui::NewFrame();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled(ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
  int mark = app::layer_mark(dl);
  dl->AddRectFilled(ImVec2(10, 10), ImVec2(20, 20), IM_COL32_WHITE);
  app::transform_layer(dl, mark, 2.0f, ImVec2(10, 10), ImVec2(5, 0));
  EXPECT_EQ(dl->VtxBuffer[0].pos.x, 0);  // before the mark: untouched
  float min_x = 1e9, max_x = -1e9, max_y = -1e9;
  for (int i = mark; i < dl->VtxBuffer.Size; ++i) {
    min_x = std::min(min_x, dl->VtxBuffer[i].pos.x);
    max_x = std::max(max_x, dl->VtxBuffer[i].pos.x);
    max_y = std::max(max_y, dl->VtxBuffer[i].pos.y);
  }
  EXPECT_FLOAT_EQ(min_x, 15);
  EXPECT_FLOAT_EQ(max_x, 35);
  EXPECT_FLOAT_EQ(max_y, 30);
  ImGui::EndFrame();
  ImGui::DestroyContext();
}

TEST_F(OneFrame, LogoModeFollowsTheSetting) {
  app.shell.screen = Screen::Home;
  struct Case {
    uint8_t plus;
    bool logos;
    uint8_t mode;
  } cases[] = {{2, false, 1}, {2, true, 2}, {1, true, 2}, {0, true, 0}};
  for (const auto& c : cases) {
    app.shell.plus = c.plus;
    app.store.tulvi_logos = c.logos;
    frame();
    EXPECT_EQ(logos::mode(), c.mode) << int(c.plus) << c.logos;
  }
}
