#pragma once
// One picture played by the built-in player: a libmpv core and an OpenGL render context drawing
// into the instance's own framebuffer texture, which the GUI paints like any image. Used on the
// UI thread only, with the window's OpenGL context current.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mpv/api.hpp"
#include "player.hpp"

namespace tulvitv::mpv {

// The GUI's texture id for a native texture. With the toolkit's OpenGL backend this is the GL
// texture name itself (ImTextureID = (void*)(intptr_t)name).
using TextureId = std::uintptr_t;

// What an instance needs of the window: the window's repaint request (a window-system event, allowed
// from any thread) and whether the window renders through OpenGL.
struct Host {
  std::function<void()> repaint;
  bool gl = true;
};

// One audio or subtitle track.
struct Track {
  std::string id;
  std::string label;
  std::optional<std::string> lang;
  bool selected = false;

  bool operator==(const Track&) const = default;
};

// The readable label of a track: language names from a small table, unknown codes upper-cased.
std::string track_label(const std::optional<std::string>& title,
                        const std::optional<std::string>& lang, const std::string& id);

// What one poll saw: nothing of note, the file played to its end, or libmpv's failure text.
struct Polled {
  enum class Kind { Nothing, Ended, Failed };
  Kind kind = Kind::Nothing;
  std::string text;
};

// The pixel size of a rectangle of w × h points at `ppp` pixels per point, rounded; NaN gives 0
// and too large values the largest 32-bit value.
std::pair<uint32_t, uint32_t> pixel_size(float w, float h, float ppp);

class Video {
 public:
  // Opens the player and starts playing `url`. `extra` are the caller's options (normally the
  // per-video option list).
  static std::expected<Video, std::string> open(const Host& host, const std::string& url,
                                                const player::Options& extra);

  Video(Video&& o) noexcept;
  Video& operator=(Video&& o) noexcept;
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;
  // Stops playback at once: the texture goes back to the pool and libmpv shuts down on a
  // short-lived thread, so dropping a Video never blocks the frame.
  ~Video();

  // Drains libmpv's events and refreshes the cached values and `progress`. Never waits.
  Polled poll();
  // Renders the newest frame at width × height pixels (each at least 16) when there is one, or
  // when the size changed; returns the texture id.
  TextureId paint(int32_t w, int32_t h);
  // Renders at the current texture size.
  void draw_unseen();
  // Renders at the pixel size of a w × h point rectangle (`ppp` pixels per point) and hands the
  // texture id to `draw`, which paints it over the rectangle with texture coordinates (0, 0) to
  // (1, 1) and a white tint: the watching screen passes the toolkit's image painter.
  void show(float w, float h, float ppp, const std::function<void(TextureId)>& draw);

  int32_t cmd(const std::vector<std::string>& args);
  void load(const std::string& url);
  void set(const std::string& name, const std::string& value);
  std::optional<double> num(const std::string& name) const;
  std::optional<std::string> text(const std::string& name) const;
  std::vector<Track> tracks(const std::string& kind) const;

  // Readable state, refreshed by `poll`.
  TextureId texture_id = 0;
  std::optional<std::pair<double, double>> held;
  double pos = 0;
  double dur = 0;
  uint64_t read_bytes = 0;  // byte position of the newest packet handed to a decoder; 0 unknown
  std::pair<uint32_t, uint32_t> size{0, 0};
  float fps = 0;
  bool paused = false;
  bool buffering = true;
  bool seekable = false;
  std::shared_ptr<player::Progress> progress;

  // The GL texture name behind `texture_id` and its current size, for tests and screens that
  // read the picture back.
  unsigned gl_texture() const { return texture_; }
  std::pair<int32_t, int32_t> tex_size() const { return tex_size_; }
  // Frames rendered since the instance opened.
  uint64_t frames_rendered() const { return rendered_total_; }

  struct Wake {
    std::function<void()> repaint;
    std::atomic<bool> dirty{true};
  };

 private:
  Video() = default;
  void release();
  void render_now();

  std::chrono::steady_clock::time_point stats_since_{};
  uint32_t polls_ = 0;
  uint32_t drawn_ = 0;
  const Api* api_ = nullptr;
  mpv_handle* handle_ = nullptr;
  mpv_render_context* render_ = nullptr;
  std::unique_ptr<Wake> wake_;
  std::pair<int32_t, int32_t> tex_size_{0, 0};
  unsigned fbo_ = 0;
  unsigned texture_ = 0;
  bool started_ = false;
  uint64_t rendered_total_ = 0;
};

// Shutdown threads still running.
int pending_shutdowns();
// Waits until every shutdown thread has finished, at most `max`; true when none is left. Called
// by the exit path (`desktop_main`) so that the process never ends in the middle of a libmpv
// teardown. The shutdown threads are the process's threads (`platform::start_thread`).
bool wait_shutdowns(std::chrono::milliseconds max);
// GL textures created for players since the window's OpenGL context began (textures are reused,
// and deleted only by `drop_pool`).
int textures_made();
// Readies the first instance's texture while the window is quiet. Until an instance opens, the
// pool holds one texture with storage of w × h pixels: the window's size, at which a picture
// watched full-window is painted. A software OpenGL driver touches every page of new storage
// (about 25 ms for a 1920 × 1080 window here), which the frame that first showed a picture used to
// pay; the first paint at the same size now keeps the storage. A later call with another size
// resizes it; once an instance has opened, calls do nothing. The UI thread, with the window's
// context current.
void warm_pool(int32_t w, int32_t h);
// The GL textures libmpv drew a frame into since the last call (the GL context's thread only):
// whatever shows them changed.
std::vector<unsigned> take_drawn_textures();
// The pool belongs to the OpenGL context its textures were made in: whoever deletes that context
// calls this first, with it still current and every instance destroyed. The pool's textures are
// deleted, and the pool, the readied texture (`warm_pool` works again) and `textures_made` start
// anew for the next context, which would not know the old texture names.
void drop_pool();

}  // namespace tulvitv::mpv
