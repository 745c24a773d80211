// Time from a play request to the first rendered frame of a live stream served on 127.0.0.1,
// over 20 channel switches (each switch drops the old player and opens a new one, as the opening
// step does), and from the first wish for a channel preview to its first painted frame (the
// 0.5 s pause included), median of 20: goal under 1.5 s. Both report the median and the worst
// and need a display: run under xvfb-run. Also: starting a followed outside VLC on the UI thread
// until `player::play` returns, goal under 20 ms (a fake "vlc" that exits at once).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fake_provider.hpp>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/app.hpp"
#include "fake_provider.hpp"
#include "mpv/api.hpp"
#include "mpv/video.hpp"
#include "player/outside.hpp"
#include "support/frames.hpp"
#include "support/temp.hpp"
#include "platform/env.hpp"
#include "player.hpp"
#include "store/store.hpp"
#include "app/kit/controls.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Has ffmpeg write a ten-second test clip to a temporary file, reads it into memory and removes
// the file. The process id in the name keeps two runs at the same time apart. An empty string
// means ffmpeg failed, and the caller skips the benchmark on it.
std::string make_live_clip() {
  fs::path p = fs::temp_directory_path() / ("tulvitv-bench-" + std::to_string(::getpid()) + ".ts");
  // At 25 frames per second, `-g 12` puts a key frame at least every 0.48 s, and ten seconds at 4
  // Mbit/s come to about 5 MB of video. The single quotes around the path keep a folder name with
  // spaces in one shell argument.
  std::string cmd =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25 "
      "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 10 -c:v mpeg2video -g 12 -b:v 4M "
      "-c:a mp2 -f mpegts '" + p.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  fs::remove(p);
  return ss.str();
}

// Serves the clip from a listener thread, then opens twenty players one after another on a hidden
// window's GL context and times each up to its first picture. The handler refers to `clip` by
// reference, so the server has to be stopped and its thread joined before this function returns.
void BM_PlayToFirstFrame(benchmark::State& state) {
  const std::string clip = make_live_clip();
  if (clip.empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  // A live channel: an endless chunked answer without a length, the clip sent again and again.
  httplib::Server server;
  server.Get(R"(/live/u/p/(\d+)\.ts)", [&](const httplib::Request&, httplib::Response& res) {
    // One call sends the clip six times, about a minute of stream, and then ends the answer. A
    // write fails once the player has hung up; returning false then drops the transfer instead of
    // sending to nobody.
    res.set_chunked_content_provider("video/mp2t", [&](size_t, httplib::DataSink& sink) {
      for (int i = 0; i < 6; ++i)
        if (!sink.write(clip.data(), clip.size())) return false;
      sink.done();
      return true;
    });
  });
  // The system picks a free port. Binding here, before the listener thread starts, makes the
  // number known for the addresses below.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display");
    // The listener already runs at this point, so even this early return must stop and join it:
    // destroying a joinable `std::thread` ends the program.
    server.stop();
    listener.join();
    return;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* win = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext gl = SDL_GL_CreateContext(win);
  SDL_GL_MakeCurrent(win, gl);
  // Set once the GL context is current and before the first player opens, because the players find
  // their GL functions through it.
  tulvitv::mpv::set_gl_lookup([](const char* name) { return SDL_GL_GetProcAddress(name); });

  auto store = tulvitv::store::Store::default_();
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    // Held in an optional so that a switch can drop the old player before it opens the next one.
    std::optional<tulvitv::mpv::Video> v;
    for (int sw = 0; sw < 20; ++sw) {
      // Taken before the old player is dropped, so its teardown and the building of the options
      // count towards the switch.
      const auto t0 = Clock::now();
      v.reset();  // the previous channel goes, as the opening step ends the old watch
      auto opts = tulvitv::player::video_options(store, false, 0, false, true,
                                                 [](uint32_t) { return tulvitv::player::Options{}; });
      // The ids run from 100 to 119, so no two switches ask for the same address, though the
      // handler answers each with the same clip.
      auto url = "http://127.0.0.1:" + std::to_string(port) + "/live/u/p/" + std::to_string(100 + sw) + ".ts";
      auto opened = tulvitv::mpv::Video::open(tulvitv::mpv::Host{{}, true}, url, opts);
      if (!opened) {
        state.SkipWithError(opened.error().c_str());
        break;
      }
      v.emplace(std::move(*opened));
      // Frames until the first one that carries a decoded picture is rendered.
      const auto deadline = t0 + std::chrono::seconds(15);
      uint64_t rendered_with_picture = 0;
      while (Clock::now() < deadline) {
        v->poll();
        const auto before = v->frames_rendered();
        v->paint(640, 360);
        // A render counts only when the video size is known and `paint` raised the frame counter;
        // a paint before the stream is decoded does not end the wait.
        if (v->size.first > 0 && v->frames_rendered() > before) ++rendered_with_picture;
        if (rendered_with_picture > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      // A switch that shows nothing within its 15 s is entered too, at about 15,000 ms, and so
      // shows up as the worst.
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // The last player must go while the GL context it renders with still exists.
    v.reset();
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    // With twenty times this is `ms[10]`, the upper of the two middle values.
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
    std::printf("play request to first frame over %zu switches: median %.0f ms, worst %.0f ms\n", ms.size(),
                ms[ms.size() / 2], ms.back());
  }
  // Runs before the context, window and SDL are taken down, and gives player shutdowns at most
  // three seconds.
  tulvitv::mpv::wait_shutdowns(std::chrono::seconds(3));
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(win);
  SDL_Quit();
  // `stop` makes `listen_after_bind` return; without it the join would wait forever.
  server.stop();
  listener.join();
}
BENCHMARK(BM_PlayToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// Tuning: 20 switches between two live channels of the fake provider in one player ("loadfile"
// into the same instance, as tuning a tile does), from the command to the first rendered frame of
// the new channel. Reports the median and the worst switch. Needs a display: run under xvfb-run.
void BM_TuneToFirstFrame(benchmark::State& state) {
  tulvitv::fake::Config cfg;
  cfg.channels = 2;
  tulvitv::fake::Server provider(cfg);
  if (provider.start() < 0) {
    state.SkipWithError("the fake provider did not start");
    return;
  }
  auto url = [&](int64_t id) {
    return provider.base() + "/live/" + cfg.username + "/" + cfg.password + "/" + std::to_string(id) + ".ts";
  };
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display");
    return;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* win = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext gl = SDL_GL_CreateContext(win);
  SDL_GL_MakeCurrent(win, gl);
  tulvitv::mpv::set_gl_lookup([](const char* name) { return SDL_GL_GetProcAddress(name); });

  auto store = tulvitv::store::Store::default_();
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    auto opts = tulvitv::player::video_options(store, false, 0, false, true,
                                               [](uint32_t) { return tulvitv::player::Options{}; });
    auto opened = tulvitv::mpv::Video::open(tulvitv::mpv::Host{{}, true}, url(1), opts);
    if (!opened) {
      state.SkipWithError(opened.error().c_str());
      break;
    }
    // Lives inside the iteration, so the player is gone before the GL context is deleted and the
    // provider stopped.
    tulvitv::mpv::Video v = std::move(*opened);
    // The first frame of the new address: the player names it as its path, reports a position in
    // it, and renders a picture after that.
    auto first_frame = [&](const std::string& to, Clock::time_point t0) {
      const auto deadline = t0 + std::chrono::seconds(15);
      bool switched = false;
      while (Clock::now() < deadline) {
        v.poll();
        // Frames of the old channel can still be rendered after the command, so renders are
        // ignored until this turns true. It then stays true for the rest of the wait.
        if (!switched) switched = v.text("path") == to && v.num("time-pos").has_value();
        const auto before = v.frames_rendered();
        v.paint(640, 360);
        if (switched && v.size.first > 0 && v.frames_rendered() > before) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return false;
    };
    // The opening of the first channel is not entered in `ms`; it only makes sure that the first
    // timed switch leaves a channel that is already playing.
    if (!first_frame(url(1), Clock::now())) {
      state.SkipWithError("the first channel showed no picture");
      break;
    }
    for (int sw = 0; sw < 20; ++sw) {
      // The player starts on channel 1, so the switches go 2, 1, 2, 1 and so on. Each one changes
      // the address, which the path check in `first_frame` relies on.
      const std::string to = url(sw % 2 == 0 ? 2 : 1);
      const auto t0 = Clock::now();
      v.cmd({"loadfile", to});
      if (!first_frame(to, t0)) {
        state.SkipWithError("a tuned channel showed no picture");
        break;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
    std::printf("tune to first frame over %zu switches in one player: median %.0f ms, worst %.0f ms\n",
                ms.size(), ms[ms.size() / 2], ms.back());
  }
  tulvitv::mpv::wait_shutdowns(std::chrono::seconds(3));
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(win);
  SDL_Quit();
  provider.stop();
}
BENCHMARK(BM_TuneToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void BM_OutsidePlayFollowedVlc(benchmark::State& state) {
  tulvitv::testing::TempDir dir;
  {
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is run; Linux refuses to execute a file that is still open for writing.
    std::ofstream(dir / "vlc") << "#!/bin/sh\nexit 0\n";
    // A newly written file has no execute permission, and the script could not be started without
    // it.
    fs::permissions(dir / "vlc", fs::perms::owner_all);
  }
  tulvitv::player::Launch l;
  // Both search paths are the temporary folder, so the fake `vlc` is the one to be found there.
  l.search = tulvitv::player::Search{dir.path().string(), dir.path().string(), {}};
  for (auto _ : state) {
    auto r = tulvitv::player::play("vlc", "http://127.0.0.1:1/movie/u/p/1.mp4", "Film", 754, true,
                                   tulvitv::player::STANDARD, l);
    // A start without progress is a failure here as well, since the benchmark is about a followed
    // player. `error()` is read only when `r` holds no value.
    if (!r || !r->progress) {
      state.SkipWithError(r ? "no progress" : r.error().c_str());
      break;
    }
  }
}
BENCHMARK(BM_OutsidePlayFollowedVlc)->Iterations(50)->Unit(benchmark::kMillisecond);

// Drives a whole `App` frame by frame against the fake provider and asks for the preview of twenty
// channels in turn. The inner scope destroys the app, the frame driver and the temporary folder
// before the GL context, window and SDL go.
void BM_PreviewToFirstPaint(benchmark::State& state) {
  tulvitv::fake::Config cfg;
  cfg.max_connections = 2;
  cfg.channels = 30;
  tulvitv::fake::Server srv(cfg);
  if (srv.start() <= 0 || tulvitv::fake::media_file("ts").empty()) {
    state.SkipWithError("no fake provider");
    return;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || !tulvitv::mpv::available()) {
    state.SkipWithError("no display or no libmpv");
    return;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* win = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext gl = SDL_GL_CreateContext(win);
  SDL_GL_MakeCurrent(win, gl);
  tulvitv::mpv::set_gl_lookup([](const char* name) { return SDL_GL_GetProcAddress(name); });
  std::vector<double> ms;
  {
    tulvitv::testing::TempDir dir;
    tulvitv::platform::Env e;
    // The data file and the runtime folder are placed in the temporary folder, away from the
    // user's own.
    e.set("KESTO_DATA", (dir / "data.json").string());
    e.set("XDG_RUNTIME_DIR", dir.path().string());
    tulvitv::testing::EnvGuard guard(e);
    tulvitv::testing::FrameDriver::create_context();
    auto a = tulvitv::app::App::create({});
    a.attach_gui();
    // With requests and replies reset, the catalogue is not fetched but filled by hand below.
    a.requests.reset();
    a.replies.reset();
    a.store.tour_seen = true;
    a.store.account = tulvitv::api::Account{srv.base(), cfg.username, cfg.password};
    std::vector<tulvitv::api::Item> items;
    // Ids 1 to 20 stay within the 30 channels the fake provider is set up with, and all share the
    // one category that `fill` receives.
    for (int k = 1; k <= 20; ++k) {
      tulvitv::api::Item it;
      it.id = k;
      it.name = "Channel " + std::to_string(k);
      it.category_id = "1";
      items.push_back(it);
    }
    a.catalog.catalogs[tulvitv::api::Kind::Live].fill({{"1", "News"}}, items);
    tulvitv::testing::FrameDriver d;
    for (auto _ : state) {
      for (const auto& ch : items) {
        const auto t0 = Clock::now();
        double prev = 0;
        bool painted = false;
        while (!painted && Clock::now() - t0 < std::chrono::seconds(20)) {
          const double now = std::chrono::duration<double>(Clock::now() - t0).count();
          // The frame is told the real time since the previous one: frames at 0.100 s and 0.118 s
          // give a step of 0.018 s. The floor of 1 ms keeps the step above zero on the first
          // frame, where `now` is almost 0.
          d.frame(a, {}, std::max(now - prev, 1e-3), [&] {
            ImGui::Begin("##bench-preview");
            // The wish is repeated in every frame until the preview reports that it painted; a
            // frame without this call ends it, as after each channel below.
            painted = a.preview_show(tulvitv::app::Gui{}, ch, tulvitv::app::Rect{{0, 0}, {320, 180}});
            ImGui::End();
          });
          prev = now;
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        d.frame(a);  // nobody asks: the preview stops
      }
    }
    // The preview is dropped by hand while the ImGui context and the GL context both still exist.
    a.watching.preview.reset();
    ImGui::DestroyContext();
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
    std::printf("first preview wish to first painted frame over %zu channels: median %.0f ms, worst %.0f ms\n",
                ms.size(), ms[ms.size() / 2], ms.back());
  }
  tulvitv::mpv::wait_shutdowns(std::chrono::seconds(3));
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(win);
  SDL_Quit();
}
BENCHMARK(BM_PreviewToFirstPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
