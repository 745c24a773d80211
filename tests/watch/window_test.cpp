// The watching screen with the real libmpv (run under xvfb-run): the program playing a live
// address from the command line at true colours and leaving on Escape, a film cut short that
// shows "The connection dropped." and resumes where it stopped on "Try Again", and the picture's
// shape under each picture size with its focus frame. Streams are ffmpeg-made and served from
// 127.0.0.1. Pictures are kept in the build tree.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "app/look/theme.hpp"
#include "app/watch/no_sound.hpp"
#include "app/watch/watch.hpp"
#include "mpv/api.hpp"
#include "mpv/video.hpp"
#include "platform/env.hpp"
#include "store/store.hpp"
#include "fake_provider.hpp"
#include "support.hpp"
#include "support/frame_log.hpp"
#include "support/local_server.hpp"
#include "support/program.hpp"
#include "support/shot.hpp"
#include "support/temp.hpp"
#include "streams.hpp"

using namespace tulvitv::testing;
using Clock = std::chrono::steady_clock;

namespace {

// ---- the program itself

// The seven top bars of the SMPTE pattern at 75 %: grey, yellow, cyan, green, magenta, red, blue.
bool shows_bars(const std::optional<Picture>& p) {
  if (!p || p->w <= 0 || p->h <= 0) return false;
  const std::array<std::array<int, 3>, 7> want{{{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                                {191, 0, 191}, {191, 0, 0}, {0, 0, 191}}};
  for (int i = 0; i < 7; ++i) {
    const float fx = (i + 0.5f) / 7.0f, fy = 0.3f;
    const uint32_t c = p->at(std::clamp(int(fx * p->w), 0, p->w - 1), std::clamp(int(fy * p->h), 0, p->h - 1));
    for (int k = 0; k < 3; ++k)
      if (std::abs(int(c >> (24 - 8 * k) & 0xFF) - want[i][k]) > 30) return false;
  }
  return true;
}

TEST(WatchWindow, LiveAddressPlaysAtTrueColoursAndEscapeLeaves) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Streams s;
  ASSERT_TRUE(s.ok()) << "ffmpeg could not make the test streams";
  // The picture is taken once the player has drawn the stream, however long its first picture
  // takes on a loaded machine.
  TempDir dir;
  const Shot live = shot(dir, "watch-live", {"--play", s.live(), "--script", "1:until:picture="}, {.frames = "3"});
  EXPECT_TRUE(shows_bars(live.picture)) << "the live picture did not show the bars at their own colours";

  // Escape leaves the watching screen: the window behind it no longer shows the bars.
  const Shot left = shot(dir, "watch-escape",
                         {"--play", s.live(), "--script", "1:until:picture= 2:key:Escape 4:gone:screen=Watching"},
                         {.frames = "6"});
  EXPECT_NE(left.words.screen(), "Watching") << left.words.dump();
  EXPECT_FALSE(shows_bars(left.picture));
}

TEST(WatchWindow, VideoUnderTheUiIsRedrawnAsAFullRedrawWould) {
  // The window redraws only what changed; a video frame drawn into the player's texture changes
  // where it shows. With KESTO_REDRAW_CHECK every frame drawn in part is compared with a full
  // redraw and a difference fails the run: once the picture runs, the pointer brings the controls
  // over it and the script rests while the program draws the video's frames under them. The bars
  // must still come through.
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Streams s;
  ASSERT_TRUE(s.ok()) << "ffmpeg could not make the test streams";
  TempDir dir;
  const Shot r = shot(dir, "watch-redraw",
                      {"--play", s.live(), "--script", "1:until:picture= 2:move:300,200 3:rest:2"},
                      {.frames = "5", .extra = {"KESTO_REDRAW_CHECK=1"}});
  EXPECT_TRUE(shows_bars(r.picture)) << "the live picture did not show the bars";
}

TEST(WatchWindow, FilmCutShortPictureIsKept) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Streams s;
  ASSERT_TRUE(s.ok()) << "ffmpeg could not make the test streams";
  // For people to look at: the cut film, once it has stopped, shows "The connection dropped."
  // with "Try Again" (the model test below checks the behaviour).
  TempDir dir;
  const Shot r = shot(dir, "watch-dropped", {"--play", s.film(), "--script", "1:until:watch=The_connection_dropped."},
                      {.frames = "3"});
  EXPECT_TRUE(r.picture);
  EXPECT_TRUE(r.words.shows("Try Again")) << r.words.dump();
}

TEST(WatchWindow, FilmPlaysOnWhenTheSoundDeviceFails) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Streams s;
  ASSERT_TRUE(s.ok()) << "ffmpeg could not make the test streams";
  // A real sound output that cannot open (ALSA with a device that does not exist) in place of
  // the check mode's null output.
  auto run = [&](const std::string& name, const std::string& script) {
    TempDir dir;
    return shot(dir, name, {"--play", s.film_with_sound(), "--script", script},
                {.frames = "4", .extra = {"KESTO_MPV=ao=alsa audio-device=alsa/tulvitv-no-such-device"}});
  };
  // While the film plays the picture runs and the user is told that there is no sound: the words
  // come a moment after the film starts and stay 3.5 s, and the picture is taken while they show.
  const Shot told = run("watch-no-sound", "1:until:toast=" + step_words(NO_SOUND) + " 2:until:picture=");
  EXPECT_EQ(told.words.first("toast"), NO_SOUND) << told.words.dump();
  EXPECT_TRUE(shows_bars(told.picture)) << "the film's picture did not show beside the word of the missing sound";
  // Played to its end, the film ends as films do and the watching screen closes: no "didn't
  // open" over a film that played.
  const Shot ended = run("watch-no-sound-ended", "1:until:picture= 2:gone:screen=Watching");
  EXPECT_FALSE(ended.words.has("watch")) << ended.words.dump();
  EXPECT_NE(ended.words.screen(), "Watching") << "the film never ended:\n" << ended.words.dump();
}

// TV layout, the remote on a demo channel: OK while watching shows what's on (a live channel's
// banner) or the controls with Play/Pause focused, and never pauses. Each OK waits until the
// picture runs and what the start showed (the banner, the controls) has gone; the picture is
// taken as soon as the last OK's answer shows. The script's last step lies beyond the picture,
// so that the check mode does not show the controls by itself.
TEST(WatchWindow, TvOkShowsWhatsOnAndTheControlsWithoutPausing) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Streams s;
  ASSERT_TRUE(s.ok()) << "ffmpeg could not make the test streams";
  TempDir files;
  ASSERT_FALSE(ffmpeg(files / "clip.ts", "-f lavfi -i smptebars=size=320x180:rate=25 -t 20 -c:v mpeg2video -q:v 2 -f mpegts")
                   .empty());
  struct Case {
    const char* name;
    std::string stream;  // what City News 24 plays
    int oks;
    bool banner, controls;
  };
  const std::string file = "file://" + (files / "clip.ts").string();
  for (const Case& c : std::vector<Case>{{"file-ok", file, 1, false, true},
                                         {"live-ok", s.live(), 1, true, false},
                                         {"live-ok-ok", s.live(), 2, false, true}}) {
    // Home's OK opens Watch TV, the next one watches its first channel; its banner goes 3 s after
    // the picture's tile opened, the controls 3 s after the last key (with nothing focused, the
    // controls show the menu's hint above them).
    std::string script =
        "30:key:Enter 40:key:Enter 41:wait:idle 42:until:picture= 43:gone:Next_ 44:gone:Pause 45:gone:Hold_OK";
    int f = 46;
    for (int i = 0; i < c.oks; ++i, f += 3) {
      const bool last = i + 1 == c.oks;
      script += " " + std::to_string(f) + ":key:Enter " + std::to_string(f + 2) +
                (last && c.controls ? ":until:Pause" : ":until:Next_");
    }
    script += " 500:move:1,1";
    TempDir dir;
    const Shot shot_ = shot(dir, std::string("watch/tv-") + c.name, {"--demo", "--size", "1920x1080", "--script", script},
                            {.frames = std::to_string(f), .extra = {"KESTO_TV=1", "KESTO_STREAM_1000=" + c.stream}});
    const Words& w = shot_.words;
    EXPECT_EQ(w.screen(), "Watching") << c.name << "\n" << w.dump();
    bool banner = false, play = false, pause = false;
    for (const auto& [k, v] : w.lines) {
      banner |= k == "text" && v.starts_with("Next ");
      play |= k == "text" && v == "Play";
      pause |= k == "text" && v == "Pause";
    }
    EXPECT_EQ(banner, c.banner) << c.name << "\n" << w.dump();
    EXPECT_FALSE(play) << c.name << ": paused\n" << w.dump();
    // The controls: Play/Pause, first at the bar's left, holds the focus, its name above it.
    EXPECT_EQ(pause, c.controls) << c.name << "\n" << w.dump();
    EXPECT_EQ(w.focused(), c.controls) << c.name << "\n" << w.dump();
    if (c.controls) {
      EXPECT_EQ(w.focus_at()[0], 24) << c.name << "\n" << w.dump();
    }
  }
}

// TV layout, the demo's channels all playing the test provider's live stream: Up changes the
// channel and an OK 3 s later brings what's on or the controls, and the picture plays on. The
// arrow pressed with nothing focused left the toolkit choosing a first focus of its own, the
// picture, whose OK paused it. The frame log shows the pictures the player drew: some more than a
// second after the OK (a pause comes within the double-click time). The script's last step lies
// beyond the picture, so that the check mode does not show the controls by itself.
TEST(WatchWindow, TvOkAfterAChannelChangeDoesNotPause) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  tulvitv::fake::Server provider{tulvitv::fake::Config{}};
  ASSERT_GT(provider.start(), 0);
  TempDir dir;
  const auto log = dir / "frames.log";
  const Shot shot_ = shot(dir, "watch/tv-up-ok",
                          {"--demo", "--size", "1920x1080", "--script",
                           "30:key:Enter 40:key:Enter 41:wait:idle 42:until:picture= 43:gone:Next_ 44:gone:Hold_OK "
                           "45:key:ArrowUp 46:rest:3 47:key:Enter 48:rest:1500ms 500:move:1,1"},
                          {.frames = "49",
                           .extra = {"KESTO_TV=1", "KESTO_STREAM=" + provider.base() + "/live/user/pass/1.ts",
                                     "KESTO_FRAME_LOG=" + log.string()}});
  const Words& w = shot_.words;
  ASSERT_EQ(w.screen(), "Watching") << w.dump();
  EXPECT_EQ(w.focus().find(" | LIVE | "), std::string::npos) << "the picture holds the focus\n" << w.dump();
  const auto frames = read_frame_log(log);
  const auto ok = std::find_if(frames.begin(), frames.end(), [](const LoggedFrame& f) { return f.script_frame >= 47; });
  ASSERT_NE(ok, frames.end());
  const bool plays_on = std::any_of(ok, frames.end(), [&](const LoggedFrame& f) { return f.at_ms > ok->at_ms + 1000 && f.video > 0; });
  std::string seen;
  for (auto f = ok; f != frames.end(); ++f) seen += std::to_string(int(f->at_ms - ok->at_ms)) + " ms: " + std::to_string(f->video) + "\n";
  EXPECT_TRUE(plays_on) << "no picture drawn a second after the OK: paused\n" << seen << w.dump();
}

// TV layout, a demo channel with the controls' focus on Play/Pause: a control's tip stands by the
// control it names. Up walks from Play/Pause over the picture to Back in the top bar, whose tip
// then shows under it: above Play/Pause is its own tip or none. The window is 820 points high.
TEST(WatchWindow, TvTipsStandByTheirControls) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Streams s;
  ASSERT_TRUE(s.ok()) << "ffmpeg could not make the test streams";
  struct Case {
    const char* name;
    const char* keys;  // after Play/Pause took the focus
    const char* tip;
    std::array<float, 4> at;  // the focused control, in points
  };
  // White ink (each channel 240 or more) in [x0, x1) × [y0, y1) points of a picture k pixels a
  // point: the picture's bars and the scrims over them stay below that.
  auto inked = [](const Picture& p, float k, float x0, float x1, float y0, float y1) {
    int n = 0;
    for (int y = int(y0 * k); y < int(y1 * k); ++y)
      for (int x = int(x0 * k); x < int(x1 * k); ++x) {
        const uint32_t c = p.at(x, y);
        n += (c >> 24 & 0xFF) >= 240 && (c >> 16 & 0xFF) >= 240 && (c >> 8 & 0xFF) >= 240;
      }
    return n;
  };
  const std::array<float, 4> pause{24, 764, 56, 40};
  for (const Case& c : {Case{"pause", "", "Pause", pause},
                        Case{"back", "49:key:ArrowUp 50:until:focus=City_News 51:key:ArrowUp 52:until:Back ", "Back", {24, 16, 56, 40}}}) {
    TempDir dir;
    const std::string script = "30:key:Enter 40:key:Enter 41:wait:idle 42:until:picture= 43:gone:Next_ 44:gone:Hold_OK "
                               "45:key:Enter 46:until:Next_ 47:key:Enter 48:until:Pause " + std::string(c.keys) + "500:move:1,1";
    const Shot shot_ = shot(dir, std::string("watch/tv-tip-") + c.name, {"--demo", "--size", "1920x1080", "--script", script},
                            {.frames = c.keys[0] ? "53" : "49", .extra = {"KESTO_TV=1", "KESTO_STREAM=" + s.live()}});
    const Words& w = shot_.words;
    ASSERT_TRUE(w.shows_line(c.tip)) << c.name << "\n" << w.dump();
    ASSERT_EQ(w.focus_at(), c.at) << c.name << "\n" << w.dump();
    ASSERT_TRUE(shot_.picture);
    const float k = shot_.picture->h / 820.0f;
    const bool own = c.at == pause;
    // Over Play/Pause: its own tip, and nothing while another control has the focus.
    EXPECT_EQ(inked(*shot_.picture, k, pause[0], pause[0] + pause[2], pause[1] - 20, pause[1]) > 0, own) << c.name;
    // Under Back: its tip while it has the focus.
    EXPECT_EQ(inked(*shot_.picture, k, 24, 80, 56, 76) > 0, !own) << c.name;
  }
}

// TV layout, Watch TV: Back from a channel being watched rings its row again; Down rings the next
// channel, and the selection (its preview in the information pane) goes with the ring, so OK
// plays the channel ringed.
TEST(WatchWindow, TvBackFromWatchingThenDownSelectsAndPlaysTheRingedChannel) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  const std::string path = "1:wait:idle 20:key:Enter 21:wait:idle 40:key:Escape";
  auto run = [&](const std::string& name, const std::string& script, const char* frames) {
    TempDir dir;
    return shot(dir, "watch/tv-back-" + name, {"--demo", "--screen", "live", "--size", "1920x1080", "--script", script},
                {.frames = frames, .extra = {"KESTO_TV=1"}});
  };
  auto count = [](const Words& w, std::string_view t) {
    return std::count_if(w.lines.begin(), w.lines.end(), [&](const auto& l) { return l.first == "text" && l.second == t; });
  };
  const Shot back = run("ring", path, "49");
  EXPECT_NE(back.words.focus().find("City News 24"), std::string::npos) << back.words.dump();
  const Shot down = run("down", path + " 50:key:Down", "70");
  EXPECT_EQ(down.words.screen(), "Watch TV");
  EXPECT_NE(down.words.focus().find("World Report"), std::string::npos) << down.words.dump();
  EXPECT_EQ(count(down.words, "WR"), 2) << "the preview follows the ring\n" << down.words.dump();
  EXPECT_EQ(count(down.words, "CN"), 1) << down.words.dump();
  const Shot ok = run("ok", path + " 50:key:Down 60:key:Enter 61:wait:idle", "80");
  EXPECT_EQ(ok.words.screen(), "Watching");
  EXPECT_TRUE(ok.words.shows("World Report")) << ok.words.dump();
  EXPECT_FALSE(ok.words.shows("City News 24")) << ok.words.dump();
}

// A film played over its details window (the demo's Movies) runs to its end: the grid shows
// without the window, and a click held a moment on another poster right after opens that poster's
// details. Check runs rest, so only the frames the program asks for are drawn.
TEST(WatchWindow, FilmEndLeavesTheGridAndTheNextPosterOpens) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  TempDir files;
  // Five seconds: long enough that a loaded machine, drawing a few frames a second, draws the
  // film's picture before it ends.
  ASSERT_FALSE(ffmpeg(files / "short.ts", "-f lavfi -i smptebars=size=320x180:rate=25 -t 5 -c:v mpeg2video -q:v 2 -f mpegts")
                   .empty());
  const std::vector<std::string> args{"--demo", "--size", "1360x820", "--screen", "details", "--play",
                                      "file://" + (files / "short.ts").string(), "--script"};
  // The film has played when its picture showed, and ended when the watching screen closed.
  const std::string ended = "5:until:picture= 6:gone:screen=Watching 7:settle:";
  struct Case {
    const char* name;
    std::string script;
    bool details;
  };
  // Echo Valley: the last poster of the first row.
  for (const Case& c : std::vector<Case>{{"film-ended", ended, false},
                                         {"film-ended-click",
                                          ended + " 10:press:1215,280 11:rest:90ms 12:release:1215,280 13:rest:1", true}}) {
    TempDir dir;
    std::vector<std::string> a = args;
    a.push_back(c.script);
    const Shot s = shot(dir, std::string("watch/") + c.name, a, {.frames = "30"});
    EXPECT_EQ(s.words.screen(), "Movies") << c.name << "\n" << s.words.dump();
    EXPECT_EQ(s.words.shows("Close"), c.details) << c.name << "\n" << s.words.dump();
    if (c.details) {
      EXPECT_EQ(s.words.first("focus-layer"), "dialog") << c.name << "\n" << s.words.dump();
      // Its title twice, under the poster and atop the window; the ended film's only once.
      auto lines = [&](std::string_view t) {
        return std::count_if(s.words.lines.begin(), s.words.lines.end(),
                             [&](const auto& l) { return l.first == "text" && l.second == t; });
      };
      EXPECT_EQ(lines("Echo Valley"), 2) << c.name << "\n" << s.words.dump();
      EXPECT_EQ(lines("Red Horizon"), 1) << "the ended film's details\n" << s.words.dump();
    }
  }
}

// A button whose option list is open keeps its tip, and the list, a window in front of the
// bar, lies over it where the two meet: the list's foot (its bottom margin, 756 points down in a
// 1360 × 820 window) covers the top of the tip's words, whose lower part shows beneath it. The
// right group's 56-point buttons, 8 apart on the row 56 points above the bottom, run from Full
// Screen at the right edge leftwards through Picture size and Subtitles to Audio and the sleep
// timer.
TEST(WatchWindow, AnOpenListLiesOverItsButtonsTip) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Streams s;
  ASSERT_TRUE(s.ok()) << "ffmpeg could not make the test streams";
  struct Case {
    const char* name;
    const char* tip;  // the tip, and the list's title
    const char* row;  // a row of the open list
    int x;
  };
  // White ink of the tip's words (the list's own words keep clear of its margin).
  auto inked = [](const Picture& p, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += (p.at(x, y) >> 8) == 0xFFFFFF;
    return n;
  };
  for (const Case c : {Case{"sleep", "Sleep timer", "15 min", 1052}, Case{"audio", "Audio", "Sound timing", 1116}}) {
    const std::string at = std::to_string(c.x) + ",784";
    auto named = [&](const Words& w) {
      int n = 0;
      for (const auto& [k, v] : w.lines) n += k == "text" && v == c.tip;
      return n;
    };
    TempDir dir;
    const std::vector<std::string> args{"--play", s.live(), "--size", "1360x820", "--script"};
    auto with = [&](const std::string& script) {
      auto a = args;
      a.push_back(script);
      return a;
    };
    // Once the picture runs, the pointer comes to the button, or clicks it and the list opens.
    const Shot hover = shot(dir, std::string("watch-tip-") + c.name,
                            with("1:until:picture= 2:move:" + at + " 3:until:" + step_words(c.tip)), {.frames = "5"});
    EXPECT_EQ(named(hover.words), 1) << c.name << ": the hovered button is named\n" << hover.words.dump();
    EXPECT_FALSE(hover.words.shows(c.row)) << c.name;
    const Shot open = shot(dir, std::string("watch-tip-open-") + c.name,
                           with("1:until:picture= 2:click:" + at + " 5:until:" + step_words(c.row)), {.frames = "7"});
    ASSERT_TRUE(open.words.shows(c.row)) << c.name << ": the list did not open\n" << open.words.dump();
    EXPECT_EQ(named(open.words), 2) << c.name << ": the list's title and the tip\n" << open.words.dump();
    ASSERT_TRUE(open.picture);
    EXPECT_GT(inked(*open.picture, c.x - 40, c.x + 40, 757, 766), 0) << c.name << ": no tip below the list";
    EXPECT_EQ(inked(*open.picture, c.x - 40, c.x + 40, 744, 755), 0) << c.name << ": the tip lies over the list";
  }
}

// ---- the real player under the watching model

class RealPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
    if (!tulvitv::mpv::available()) GTEST_SKIP() << "no libmpv";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window_ = SDL_CreateWindow("t", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    gl_ = SDL_GL_CreateContext(window_);
    ASSERT_NE(gl_, nullptr) << SDL_GetError();
    SDL_GL_MakeCurrent(window_, gl_);
    tulvitv::mpv::set_gl_lookup([](const char* name) { return SDL_GL_GetProcAddress(name); });
  }
  void TearDown() override {
    if (gl_) {
      tulvitv::mpv::drop_pool();
      SDL_GL_DeleteContext(gl_);
    }
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
};

TEST_F(RealPlayer, FilmCutShortShowsTheDropAndTryAgainResumesThere) {
  Streams s;
  ASSERT_TRUE(s.ok()) << "ffmpeg could not make the test streams";
  auto v = tulvitv::mpv::Video::open(tulvitv::mpv::Host{[] {}, true}, s.film(),
                                     {{"ao", "null"}, {"mute", "yes"}, {"hwdec", "no"}});
  ASSERT_TRUE(v) << v.error();
  PlayReq req;
  req.url = s.film();
  req.title = "Film";
  std::vector<Tile> ts;
  ts.push_back(Tile::open(wrap(std::move(*v)), req));
  Watch w = Watch::start(std::move(ts), 0, false, false);
  Rig rig;
  Host h = rig.host();
  auto t0 = Clock::now();
  auto secs = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
  std::vector<Act> acts;
  double last_pos = 0;
  while (secs() < 60 && !w.tiles[0].error && acts.empty()) {
    supervise(w, h, secs(), acts);
    w.tiles[0].video->draw_unseen();
    last_pos = std::max(last_pos, w.tiles[0].video->state().pos);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(w.tiles[0].error) << "no error after " << secs() << " s at " << last_pos << " s";
  EXPECT_EQ(w.tiles[0].error->message, "The connection dropped.");
  EXPECT_GT(last_pos, 1.0);
  EXPECT_TRUE(acts.empty());

  // "Try Again": the reload starts where it stopped. The player keeps reporting its last
  // position until the new load reports one of its own: every new one stays near the stop.
  apply(w, h, secs(), {act::Retry{0}});
  EXPECT_FALSE(w.tiles[0].error);
  const double stop = w.tiles[0].video->state().pos;
  std::optional<double> lowest;
  const double until = secs() + 30;
  while (secs() < until && !w.tiles[0].error) {
    std::vector<Act> more;
    supervise(w, h, secs(), more);
    w.tiles[0].video->draw_unseen();
    double p = w.tiles[0].video->state().pos;
    if (p != stop) lowest = std::min(lowest.value_or(p), p);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Resumed at the stop, the reload either plays on from there or runs out of bytes at once and
  // drops again; started over, it would report positions from 0 for seconds.
  ASSERT_TRUE(lowest || w.tiles[0].error) << "the reload never played";
  if (lowest) {
    EXPECT_GT(*lowest, stop - 1.5) << "the retry started over instead of resuming at " << stop << " s";
  }
}

// ---- the picture's shape: 4:3, 16:9 and anamorphic 720 × 576 clips (stored narrow, shown 16:9),
// played at 1280 × 720 under each picture size and measured in the window's picture. The clips are
// blue with a green band over their top eighth, so that a cropped top shows.

constexpr int W = 1280, H = 720;

// A 30-second clip `size` large with the sample aspect `sar`; empty when ffmpeg failed.
std::string make_clip(const TempDir& dir, const std::string& name, const std::string& size, const std::string& sar) {
  const auto out = dir / (name + ".mp4");
  const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=0x3060d0:size=" + size +
                          ":rate=25 -t 30 -vf 'drawbox=x=0:y=0:w=iw:h=ih/8:color=0x30d060:t=fill,setsar=" + sar +
                          "' -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -movflags +faststart '" +
                          out.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return slurp(out);
}

enum class Ink { Black, Blue, Green, Other };

Ink ink(const Picture& p, int x, int y) {
  const uint32_t c = p.at(x, y);
  const int r = c >> 24 & 0xFF, g = c >> 16 & 0xFF, b = c >> 8 & 0xFF;
  if (std::max({r, g, b}) < 24) return Ink::Black;
  if (b > g + 40 && b > r + 40) return Ink::Blue;
  if (g > b + 40 && g > r + 40) return Ink::Green;
  return Ink::Other;
}

// The columns of row `y` that show the clip (blue or green): first and one past the last.
std::pair<int, int> span(const Picture& p, int y) {
  int a = -1, b = -1;
  for (int x = 0; x < p.w; ++x) {
    const Ink i = ink(p, x, y);
    if (i != Ink::Blue && i != Ink::Green) continue;
    if (a < 0) a = x;
    b = x + 1;
  }
  return {a, b};
}

class PictureSize : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
    for (auto [name, size, sar] : {std::tuple{"four3", "640x480", "1"}, std::tuple{"wide", "640x360", "1"},
                                   std::tuple{"anamorphic", "720x576", "64/45"}}) {
      clips_[name] = make_clip(dir_, name, size, sar);
      ASSERT_FALSE(clips_[name].empty()) << "ffmpeg could not make the " << name << " clip";
    }
    for (const auto& [name, bytes] : clips_)
      srv_.http().Get("/movie/u/p/" + name + ".mp4", [&bytes = bytes](const httplib::Request&, httplib::Response& res) {
        res.set_content(bytes, "video/mp4");
      });
    srv_.start();
  }

  // The window's picture while `name` plays under the picture size `picture`, taken once the
  // player has drawn the clip.
  Picture play(const std::string& name, const std::string& picture) {
    TempDir dir;
    std::ofstream(dir / "data.json") << R"({"tour_seen":true,"picture":")" << picture << R"("})";
    Shot s = shot(dir, "picture-" + name + "-" + picture,
                  {"--play", srv_.url("/movie/u/p/" + name + ".mp4"), "--size", std::to_string(W) + "x" +
                   std::to_string(H), "--script", "1:until:picture="},
                  {.frames = "3"});
    last_words_ = s.words;
    if (!s.picture) return {};
    if (ink(*s.picture, W / 2, H * 2 / 5) == Ink::Blue) return *s.picture;
    ADD_FAILURE() << name << " under " << picture << " did not show\n" << s.words.dump();
    return {};
  }

  TempDir dir_;
  std::map<std::string, std::string> clips_;
  LocalServer srv_;
  Words last_words_;
};

// The player shapes the picture inside the whole cell: bars for Fit and for a forced shape
// narrower than the window, none for Fill, Stretch or a forced 16:9, the top cut off by Fill
// only; an anamorphic clip is shown at its display shape, not its stored one.
TEST_F(PictureSize, TheSettingAndTheDisplayShapeDecideTheDrawnPicture) {
  struct Case {
    const char* clip;
    const char* picture;
    int left, right;  // the columns the picture spans across its middle
    bool band;        // the green top band shows
  };
  for (const Case& c : std::vector<Case>{{"four3", "fit", 160, 1120, true},
                                         {"four3", "fill", 0, W, false},
                                         {"four3", "stretch", 0, W, true},
                                         {"four3", "16:9", 0, W, true},
                                         {"wide", "4:3", 160, 1120, true},
                                         {"anamorphic", "fit", 0, W, true}}) {
    const std::string what = std::string(c.clip) + " under " + c.picture;
    const Picture p = play(c.clip, c.picture);
    if (p.w == 0) continue;
    ASSERT_EQ(p.w, W) << what;
    const auto [a, b] = span(p, H * 2 / 5);
    EXPECT_NEAR(a, c.left, 3) << what;
    EXPECT_NEAR(b, c.right, 3) << what;
    // The band is the top eighth of the clip: 90 rows of the window when its height is whole.
    EXPECT_EQ(ink(p, W / 2, 40) == Ink::Green, c.band) << what;
  }
}

// On a desktop as on a television the focused picture is framed: the picture holds the focus when
// watching starts, and a 2-point frame in the text colour runs along the window's edges over it.
TEST_F(PictureSize, TheFocusedPictureIsFramedOnTheDesktop) {
  const Picture p = play("wide", "fit");
  ASSERT_EQ(p.w, W);
  const auto at = last_words_.focus_at();
  ASSERT_EQ(at, (std::array<float, 4>{0, 0, float(W), float(H)})) << "the picture has not the focus\n"
                                                                 << last_words_.dump();
  // The stroke's core on the outermost pixels; its soft inner edge is left alone.
  const tulvitv::app::look::Color c = tulvitv::app::look::THEMES[0].text;
  auto is_text = [&](int x, int y) {
    const uint32_t v = p.at(x, y);
    return std::abs(int(v >> 24) - c.r) < 16 && std::abs(int(v >> 16 & 0xFF) - c.g) < 16 &&
           std::abs(int(v >> 8 & 0xFF) - c.b) < 16;
  };
  EXPECT_TRUE(is_text(0, H * 2 / 5)) << "left edge";
  EXPECT_TRUE(is_text(W - 1, H * 2 / 5)) << "right edge";
  EXPECT_EQ(ink(p, 4, H * 2 / 5), Ink::Blue);
}

}  // namespace
