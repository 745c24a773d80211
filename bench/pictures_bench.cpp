// The texture bridge with the window's own GL upload (a hidden window: run under xvfb-run).
//
// Posters arrive as the picture cache keeps them: 300 × 450 JPEGs shrunk to the portrait size
// class (220 × 330). "PostersArriveAtOnce": 200 new posters ready in the same frame and drawn
// every frame until all show; a frame's time is the bridge's work (decode, premultiply, upload)
// with the driver's copy finished (glFinish). Reports the worst frame (wall clock, and CPU time of
// the UI thread, which a busy machine does not inflate) and the frames until every poster shows. "ScrollFiveThousandPosters": a grid of 6 × 4 posters scrolled one row per frame
// through 5,000 addresses; reports the texture bytes held at the most and at the end, and the
// largest texture, against the bridge's cap.
#include <SDL.h>
#include <SDL_opengl.h>
#include <time.h>
#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "app/kit/pictures.hpp"
#include "app/window.hpp"
#include "piccache/piccache.hpp"

namespace {

using tulvitv::app::kit::Picture;
using tulvitv::app::kit::PictureBridge;
namespace piccache = tulvitv::piccache;
using Clock = std::chrono::steady_clock;

// CPU milliseconds of the calling thread: a frame's own work, whatever else the machine runs.
double thread_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A 300 × 450 poster: a gradient with a per-poster tint (so no two encode alike), as the cache
// stores it after shrinking to the portrait class.
piccache::Bytes poster(int n) {
  constexpr int w = 300, h = 450;
  std::vector<uint8_t> px(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(x * 255 / w);
      p[1] = uint8_t(y * 255 / h);
      p[2] = uint8_t(n * 37);
    }
  std::vector<uint8_t> jpg;
  stbi_write_jpg_to_func(
      [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx);
        v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &jpg, w, h, 3, px.data(), 88);
  auto shrunk = piccache::shrink(jpg, piccache::Fit::Portrait);
  return std::make_shared<const std::vector<uint8_t>>(shrunk ? std::move(*shrunk) : std::move(jpg));
}

// A hidden window's GL context for the uploads; none without a display.
struct Gl {
  SDL_Window* win = nullptr;
  SDL_GLContext ctx = nullptr;
  Gl() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    win = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (win) ctx = SDL_GL_CreateContext(win);
    if (ctx) SDL_GL_MakeCurrent(win, ctx);
  }
  ~Gl() {
    if (ctx) SDL_GL_DeleteContext(ctx);
    if (win) SDL_DestroyWindow(win);
    SDL_Quit();
  }
  bool ok() const { return ctx != nullptr; }
};

// The bridge over a table of ready answers, uploading through the window's GL functions.
struct Rig {
  std::map<std::string, piccache::Answer, std::less<>> answers;
  PictureBridge bridge{[this](std::string_view a) -> piccache::Answer {
                         auto it = answers.find(a);
                         return it == answers.end() ? piccache::Answer{piccache::Pending{}} : it->second;
                       },
                       [](std::string_view) {}};
  Rig() { bridge.set_gpu(tulvitv::app::upload_texture, tulvitv::app::release_texture); }
};

std::vector<piccache::Bytes>& posters() {
  static std::vector<piccache::Bytes> p = [] {
    std::vector<piccache::Bytes> v;
    for (int i = 0; i < 200; ++i) v.push_back(poster(i));
    return v;
  }();
  return p;
}

void BM_PostersArriveAtOnce(benchmark::State& state) {
  Gl gl;
  if (!gl.ok()) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  const auto& bytes = posters();
  {
    // The driver's one-time set-up (its first texture) is not a frame's work.
    Rig warm;
    warm.answers["http://127.0.0.1/warm.jpg"] = piccache::Ready{bytes[0]};
    warm.bridge.begin_frame();
    warm.bridge.picture("http://127.0.0.1/warm.jpg");
    glFinish();
  }
  double worst_ms = 0, worst_cpu_ms = 0;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Rig r;
    std::vector<std::string> addrs;
    for (size_t i = 0; i < bytes.size(); ++i) {
      addrs.push_back("http://127.0.0.1/poster/" + std::to_string(i) + ".jpg");
      r.answers[addrs.back()] = piccache::Ready{bytes[i]};
    }
    state.ResumeTiming();
    frames = 0;
    size_t shown = 0;
    while (shown < addrs.size() && frames < 1000) {
      const auto t0 = Clock::now();
      const double c0 = thread_ms();
      r.bridge.begin_frame();
      shown = 0;
      for (const auto& a : addrs) shown += r.bridge.picture(a).state == Picture::State::Shown;
      glFinish();
      worst_ms = std::max(worst_ms, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      worst_cpu_ms = std::max(worst_cpu_ms, thread_ms() - c0);
      ++frames;
    }
    state.PauseTiming();
    r.bridge.clear();
    state.ResumeTiming();
  }
  state.counters["worst_frame_ms"] = worst_ms;
  state.counters["worst_frame_cpu_ms"] = worst_cpu_ms;
  state.counters["frames_until_shown"] = frames;
  state.counters["texture_bytes_each"] = 220.0 * 330 * 4;
}
BENCHMARK(BM_PostersArriveAtOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollFiveThousandPosters(benchmark::State& state) {
  Gl gl;
  if (!gl.ok()) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  const auto& bytes = posters();
  constexpr int kPosters = 5000, kColumns = 6, kRows = 4;
  size_t peak = 0, at_end = 0, held = 0, largest = 0;
  for (auto _ : state) {
    Rig r;
    std::vector<std::string> addrs;
    for (int i = 0; i < kPosters; ++i) {
      addrs.push_back("http://127.0.0.1/poster/" + std::to_string(i) + ".jpg");
      r.answers[addrs.back()] = piccache::Ready{bytes[size_t(i) % bytes.size()]};
    }
    // One row further each frame; a row stays until every poster of the view shows.
    int top = 0;
    while (top + kColumns * kRows <= kPosters) {
      r.bridge.begin_frame();
      bool all = true;
      for (int i = top; i < top + kColumns * kRows; ++i) {
        const Picture p = r.bridge.picture(addrs[size_t(i)]);
        all = all && p.state == Picture::State::Shown;
        if (p.state == Picture::State::Shown) largest = std::max<size_t>(largest, size_t(p.texture.w) * p.texture.h * 4);
      }
      peak = std::max(peak, r.bridge.texture_bytes());
      if (all) top += kColumns;
    }
    glFinish();
    at_end = r.bridge.texture_bytes();
    held = r.bridge.textures();
  }
  state.counters["peak_texture_mib"] = double(peak) / (1 << 20);
  state.counters["end_texture_mib"] = double(at_end) / (1 << 20);
  state.counters["textures_held"] = double(held);
  state.counters["largest_texture_bytes"] = double(largest);
  state.counters["cap_mib"] = double(PictureBridge::MEMORY_CAP) / (1 << 20);
}
BENCHMARK(BM_ScrollFiveThousandPosters)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
