#include "mpv/video.hpp"
#include "mpv/warm.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <mpv/render_gl.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

#include "embedded/font_semibold.hpp"
#include "platform/dirs.hpp"
#include "platform/env.hpp"
#include "platform/threads.hpp"
#include "text.hpp"

namespace tulvitv::mpv {
namespace fs = std::filesystem;

namespace {

bool engine_log() { return platform::env().unicode("KESTO_ENGINE_LOG").has_value(); }

void log_line(const std::string& s) {
  std::string line = "engine: " + s + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Texts handed to libmpv: one with a NUL inside becomes empty.
std::string c_text(const std::string& s) { return s.find('\0') == std::string::npos ? s : std::string(); }

// The pool of textures given back by destroyed instances; the last one given back is taken first.
std::mutex spare_m;
std::vector<std::pair<GLuint, TextureId>> spare;
std::atomic<int> made{0};
// The texture `warm_pool` readied and its storage size, until the first instance opens (the UI
// thread's; after the first open it is never looked at again, until `drop_pool`).
struct Warm {
  GLuint tex = 0;
  std::pair<int32_t, int32_t> size{0, 0};
  bool opened = false;  // an instance has opened: the pool is the instances' own from now on
};
Warm warm;
// The throw-away player of `warm_up` while it plays (the UI thread's). Held by pointer: the
// process's exit runs no teardown of it, which needs the window's GL context (`end_warm_up`).
struct WarmUp {
  Video* video = nullptr;
  std::chrono::steady_clock::time_point since{};
  uint32_t pictures = 0;  // renders of its decoded picture
  bool done = false;      // readied, failed or given up: never tried again in this process
};
WarmUp warm_up_state;
// A warm-up whose picture has not been drawn by then is given up.
constexpr std::chrono::seconds WARM_UP_LIMIT{10};
// GL textures libmpv drew into since `take_drawn_textures` last ran (the GL context's thread).
std::vector<unsigned> drawn_textures;
// Renders of a decoded picture since `take_pictures_drawn` last ran (the GL context's thread).
uint32_t pictures_drawn = 0;
// The next `Video::open` is `warm_up`'s (the UI thread's).
bool opening_warm_up = false;

// Shutdown threads in flight.
// The count of shutdown threads, and its lock and signal. Never destroyed: a shutdown thread that
// ends while the process exits still finds them whole.
struct Down {
  std::mutex m;
  std::condition_variable cv;
  int count = 0;
};
Down& down() {
  static Down* d = new Down();
  return *d;
}

// The subtitle font folder, written once per process; nothing when it could not be written.
const std::optional<std::string>& sub_fonts_dir() {
  static const std::optional<std::string> dir = []() -> std::optional<std::string> {
    auto tmp = platform::temp_dir();
    if (!tmp) return std::nullopt;
    fs::path d = *tmp / "tulvitv-fonts";
    std::error_code ec;
    fs::create_directories(d, ec);
    if (ec && !fs::is_directory(d)) return std::nullopt;
    const fs::path file = d / "BarlowCondensed-SemiBold.ttf";
    const fs::path part = d / "BarlowCondensed-SemiBold.ttf.part";
    auto font = embedded::font_semibold();
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      out.write(font.data(), static_cast<std::streamsize>(font.size()));
      out.close();
      if (!out) return std::nullopt;
    }
    fs::rename(part, file, ec);
    if (ec) return std::nullopt;
    return d.string();
  }();
  return dir;
}

extern "C" void on_update(void* ctx) {
  auto* w = static_cast<Video::Wake*>(ctx);
  w->dirty.store(true);
  if (w->repaint) w->repaint();
}

std::string gl_error_text(GLenum e) {
  switch (e) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default: return fmt::format("GL error {:#x}", e);
  }
}

std::string gl_version() {
  const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return v ? v : "";
}

bool gles() { return gl_version().starts_with("OpenGL ES"); }

// Shuts a libmpv core down on a thread of its own; the UI never waits for it.
void shut_down(const Api* api, mpv_handle* h) {
  Down& d = down();
  {
    std::lock_guard lk(d.m);
    ++d.count;
  }
  auto body = [api, h] {
    api->terminate_destroy(h);
    Down& dd = down();
    std::lock_guard lk(dd.m);
    --dd.count;
    dd.cv.notify_all();
  };
  try {
    platform::start_thread(body);
  } catch (...) {
    // No thread could be started: the core must still go, so this once the frame pays for it.
    body();
  }
}

// Splits at Unicode white space, dropping empty pieces.
std::vector<std::string> split_ws(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    const char32_t cp = text::next_cp(s, i);
    if (text::is_space(cp)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.append(s.substr(at, i - at));
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::string lower_ascii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::pair<uint32_t, uint32_t> pixel_size(float w, float h, float ppp) {
  auto one = [](double v) -> uint32_t {
    v = std::round(v);
    if (std::isnan(v) || v <= 0) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
  };
  return {one(static_cast<double>(w) * ppp), one(static_cast<double>(h) * ppp)};
}

std::string track_label(const std::optional<std::string>& title,
                        const std::optional<std::string>& lang, const std::string& id) {
  static constexpr std::pair<std::string_view, std::string_view> names[] = {
      {"en", "English"},    {"es", "Spanish"},    {"spa", "Spanish"}, {"fr", "French"},
      {"fre", "French"},    {"de", "German"},     {"ger", "German"},  {"deu", "German"},
      {"it", "Italian"},    {"pt", "Portuguese"}, {"por", "Portuguese"}, {"ar", "Arabic"},
      {"ara", "Arabic"},    {"hi", "Hindi"},      {"hin", "Hindi"}};
  std::optional<std::string> name;
  if (lang) {
    const std::string code = lower_ascii(*lang);
    const bool three_letters =
        code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    for (const auto& [c, n] : names) {
      if (c == code || (three_letters && c.size() == 2 && code.compare(0, 2, c) == 0)) {
        name = std::string(n);
        break;
      }
    }
    if (!name) {
      std::string up = *lang;
      for (auto& ch : up)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      name = up;
    }
  }
  if (!title && !name) return "Track " + id;
  if (!title) return *name;
  if (!name) return *title;
  if (lower_ascii(*title) == lower_ascii(*name)) return *title;
  return *title + " (" + *name + ")";
}

std::expected<Video, std::string> Video::open(const Host& host, const std::string& url,
                                              const player::Options& extra) {
  const bool warming = std::exchange(opening_warm_up, false);
  auto a = api();
  if (!a) return std::unexpected(a.error());
  const Api& m = **a;
  const bool log = engine_log() && !warming;
  if (log) log_line("open");
  if (!host.gl) return std::unexpected(std::string("The built-in player needs the OpenGL renderer."));

  if (!warming) {
    // The first real player takes the readied texture: a warm-up still under way gives it back.
    end_warm_up();
    warm.opened = true;
  }
  mpv_handle* h = m.create();
  if (!h) return std::unexpected(std::string("The built-in player could not start."));

  auto opt = [&](const std::string& n, const std::string& v) {
    m.set_option_string(h, c_text(n).c_str(), c_text(v).c_str());
  };
  opt("vo", "libmpv");
  opt("hwdec", "auto-copy-safe");
  opt("ytdl", "no");
  opt("osc", "no");
  opt("input-default-bindings", "no");
  opt("input-vo-keyboard", "no");
  opt("video-timing-offset", "0");
  opt("network-timeout", "20");
  // A sound device that cannot open never stops the picture: the null output takes over.
  opt("audio-fallback-to-null", "yes");
  opt("stream-lavf-o", "reconnect=1,reconnect_streamed=1,reconnect_delay_max=4");
  opt("sub-font", "Barlow Condensed SemiBold");
  opt("sub-ass-style-overrides", "FontName=Barlow Condensed SemiBold");
  // libmpv before 0.36 knows the same setting only by its older name.
  opt("sub-ass-force-style", "FontName=Barlow Condensed SemiBold");
  if (const auto& fonts = sub_fonts_dir()) opt("sub-fonts-dir", *fonts);
  for (const auto& [n, v] : extra) opt(n, v);
  const auto& env = platform::env();
  if (auto hw = env.unicode("KESTO_HWDEC")) opt("hwdec", *hw);
  if (auto extra_env = env.unicode("KESTO_MPV")) {
    for (const auto& tok : split_ws(*extra_env)) {
      auto eq = tok.find('=');
      if (eq == std::string::npos) continue;
      opt(tok.substr(0, eq), tok.substr(eq + 1));
    }
  }

  if (int rc = m.initialize(h); rc < 0) {
    m.terminate_destroy(h);
    return std::unexpected(fmt::format("The built-in player could not start ({}).", m.error_string(rc)));
  }

  mpv_opengl_init_params gl_init{&gl_proc, nullptr};
  char api_type[] = MPV_RENDER_API_TYPE_OPENGL;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api_type},
                               {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl_init},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  mpv_render_context* rc_ctx = nullptr;
  if (int rc = m.render_context_create(&rc_ctx, h, params); rc < 0) {
    m.terminate_destroy(h);
    return std::unexpected(fmt::format("The built-in player could not start ({}).", m.error_string(rc)));
  }

  auto wake = std::make_unique<Wake>();
  wake->repaint = host.repaint;
  m.render_context_set_update_callback(rc_ctx, &on_update, wake.get());

  GLuint tex = 0;
  TextureId tex_id = 0;
  {
    std::lock_guard lk(spare_m);
    if (!spare.empty()) {
      std::tie(tex, tex_id) = spare.back();
      spare.pop_back();
    }
  }
  if (!tex) {
    glGenTextures(1, &tex);
    tex_id = static_cast<TextureId>(tex);
    ++made;
  }

  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  if (GLenum e = glGetError(); fbo == 0 || e != GL_NO_ERROR) {
    m.render_context_set_update_callback(rc_ctx, nullptr, nullptr);
    m.render_context_free(rc_ctx);
    wake.reset();
    {
      std::lock_guard lk(spare_m);
      spare.emplace_back(tex, tex_id);
    }
    shut_down(&m, h);
    return std::unexpected(fmt::format("The built-in player could not start ({}).",
                                       gl_error_text(e == GL_NO_ERROR ? GL_OUT_OF_MEMORY : e)));
  }

  Video v;
  v.texture_id = tex_id;
  v.progress = std::make_shared<player::Progress>();
  v.stats_since_ = std::chrono::steady_clock::now();
  v.api_ = &m;
  v.handle_ = h;
  v.render_ = rc_ctx;
  v.wake_ = std::move(wake);
  v.fbo_ = fbo;
  v.texture_ = tex;
  v.load(url);
  return v;
}

Video::Video(Video&& o) noexcept { *this = std::move(o); }

Video& Video::operator=(Video&& o) noexcept {
  if (this == &o) return *this;
  release();
  texture_id = o.texture_id;
  held = o.held;
  pos = o.pos;
  dur = o.dur;
  size = o.size;
  fps = o.fps;
  paused = o.paused;
  buffering = o.buffering;
  seekable = o.seekable;
  progress = std::move(o.progress);
  stats_since_ = o.stats_since_;
  polls_ = o.polls_;
  drawn_ = o.drawn_;
  api_ = o.api_;
  handle_ = std::exchange(o.handle_, nullptr);
  render_ = std::exchange(o.render_, nullptr);
  wake_ = std::move(o.wake_);
  tex_size_ = o.tex_size_;
  fbo_ = std::exchange(o.fbo_, 0);
  texture_ = std::exchange(o.texture_, 0);
  started_ = o.started_;
  rendered_total_ = o.rendered_total_;
  o.texture_id = 0;
  return *this;
}

Video::~Video() { release(); }

void Video::release() {
  if (!handle_) return;
  // The callback goes before the render context, and the wake record only after both, so that
  // no libmpv thread can touch a freed record.
  api_->render_context_set_update_callback(render_, nullptr, nullptr);
  api_->render_context_free(render_);
  render_ = nullptr;
  wake_.reset();
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  fbo_ = 0;
  {
    std::lock_guard lk(spare_m);
    spare.emplace_back(texture_, texture_id);
  }
  texture_ = 0;
  texture_id = 0;
  shut_down(api_, std::exchange(handle_, nullptr));
  progress.reset();
}

int32_t Video::cmd(const std::vector<std::string>& args) {
  std::vector<std::string> owned;
  owned.reserve(args.size());
  for (const auto& a : args) owned.push_back(c_text(a));
  std::vector<const char*> ptrs;
  for (const auto& a : owned) ptrs.push_back(a.c_str());
  ptrs.push_back(nullptr);
  return api_->command(handle_, ptrs.data());
}

void Video::load(const std::string& url) { cmd({"loadfile", url}); }

void Video::set(const std::string& name, const std::string& value) {
  api_->set_property_string(handle_, c_text(name).c_str(), c_text(value).c_str());
}

std::optional<double> Video::num(const std::string& name) const {
  if (name.find('\0') != std::string::npos) return std::nullopt;
  double d = 0;
  if (api_->get_property(handle_, name.c_str(), MPV_FORMAT_DOUBLE, &d) < 0) return std::nullopt;
  return d;
}

std::optional<std::string> Video::text(const std::string& name) const {
  if (name.find('\0') != std::string::npos) return std::nullopt;
  char* s = api_->get_property_string(handle_, name.c_str());
  if (!s) return std::nullopt;
  std::string out = text::valid_or_replaced(s);
  api_->free(s);
  return out;
}

namespace {

std::optional<bool> flag(const Api* api, mpv_handle* h, const char* name) {
  int f = 0;
  if (api->get_property(h, name, MPV_FORMAT_FLAG, &f) < 0) return std::nullopt;
  return f != 0;
}

uint32_t dim(std::optional<double> v) {
  if (!v || std::isnan(*v) || *v <= 0) return 0;
  if (*v >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(*v);
}

// The cached range holding `p` (else the last one) from libmpv's "demuxer-cache-state" JSON.
std::optional<std::pair<double, double>> held_range(const std::optional<std::string>& state, double p) {
  if (!state) return std::nullopt;
  auto j = nlohmann::json::parse(*state, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto it = j.find("seekable-ranges");
  if (it == j.end() || !it->is_array()) return std::nullopt;
  std::vector<std::pair<double, double>> ranges;
  for (const auto& r : *it) {
    if (!r.is_object()) continue;
    auto s = r.find("start");
    auto e = r.find("end");
    if (s == r.end() || e == r.end() || !s->is_number() || !e->is_number()) continue;
    ranges.emplace_back(s->get<double>(), e->get<double>());
  }
  if (ranges.empty()) return std::nullopt;
  for (const auto& r : ranges)
    if (r.first <= p && p <= r.second) return r;
  return ranges.back();
}

std::string or_empty(const std::optional<std::string>& s) { return s ? *s : std::string(); }

}  // namespace

Polled Video::poll() {
  Polled out;
  for (;;) {
    mpv_event* ev = api_->wait_event(handle_, 0);
    if (!ev || ev->event_id == MPV_EVENT_NONE) break;
    if (ev->event_id != MPV_EVENT_END_FILE || !ev->data) continue;
    const auto* ef = static_cast<const mpv_event_end_file*>(ev->data);
    if (ef->reason == MPV_END_FILE_REASON_EOF) {
      out = Polled{Polled::Kind::Ended, {}};
    } else if (ef->reason == MPV_END_FILE_REASON_ERROR) {
      out = Polled{Polled::Kind::Failed, api_->error_string(ef->error)};
    }
  }

  const bool log = engine_log();
  auto tp = num("time-pos");
  if (tp && *tp > 0.5 && !started_) {
    started_ = true;
    if (log)
      log_line(fmt::format("hwdec={} ao={} codec={} gl={}", or_empty(text("hwdec-current")),
                           or_empty(text("current-ao")), or_empty(text("video-format")), gl_version()));
  }

  ++polls_;
  const auto now = std::chrono::steady_clock::now();
  const double period = std::chrono::duration<double>(now - stats_since_).count();
  if (period >= 2.0) {
    if (started_ && log) {
      log_line(fmt::format("app {:.0f}/s drawn {:.0f}/s video {} out {}x{} late {} decoder-dropped {} delayed {}",
                           polls_ / period, drawn_ / period, or_empty(text("container-fps")),
                           tex_size_.first, tex_size_.second, or_empty(text("frame-drop-count")),
                           or_empty(text("decoder-frame-drop-count")),
                           or_empty(text("vo-delayed-frame-count"))));
      auto again = num("time-pos");
      log_line(fmt::format("pos {} buffered {}", again ? fmt::format("{}", *again) : std::string("none"),
                           held ? fmt::format("{}-{}", held->first, held->second) : std::string("none")));
    }
    stats_since_ = now;
    polls_ = 0;
    drawn_ = 0;
  }

  const bool partial = flag(api_, handle_, "partially-seekable").value_or(false);
  const double d = partial ? 0.0 : num("duration").value_or(0.0);
  auto pz = flag(api_, handle_, "pause");
  const float f = static_cast<float>(num("container-fps").value_or(0.0));
  const uint32_t w = dim(num("video-params/w"));
  const uint32_t hgt = dim(num("video-params/h"));
  std::optional<std::pair<double, double>> range;
  if (partial) range = held_range(text("demuxer-cache-state"), tp.value_or(0.0));

  pos = tp.value_or(pos);
  dur = d;
  // "stream-pos" follows the decoders, not the read-ahead: bytes played, whatever the file's times.
  const double sp = num("stream-pos").value_or(0.0);
  read_bytes = sp > 0 && sp < 1.8e19 ? static_cast<uint64_t>(sp) : 0;
  fps = f;
  size = {w, hgt};
  held = range;
  paused = pz.value_or(false);
  buffering = !paused && flag(api_, handle_, "core-idle").value_or(false);
  seekable = dur > 0 && flag(api_, handle_, "seekable").value_or(false);

  if (tp) {
    std::lock_guard lk(progress->m);
    progress->pos_ms = player::ms_from_secs(*tp);
    if (dur > 0) progress->len_ms = player::ms_from_secs(dur);
  }
  return out;
}

void Video::render_now() {
  // A render draws a decoded picture once the player knows its size (libmpv reports the
  // picture's parameters with its first frame); before that it only clears the target.
  const bool picture = size.first > 0;
  mpv_opengl_fbo target{static_cast<int>(fbo_), tex_size_.first, tex_size_.second, 0};
  int flip = 0;
  int block = 0;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                               {MPV_RENDER_PARAM_FLIP_Y, &flip},
                               {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  if (!gles()) glDisable(GL_FRAMEBUFFER_SRGB);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  api_->render_context_render(render_, params);
  ++drawn_;
  ++rendered_total_;
  // A warm-up's picture is nobody's to show.
  if (this == warm_up_state.video) {
    if (picture) ++warm_up_state.pictures;
    return;
  }
  if (std::find(drawn_textures.begin(), drawn_textures.end(), texture_) == drawn_textures.end())
    drawn_textures.push_back(texture_);
  if (picture) ++pictures_drawn;
}

TextureId Video::paint(int32_t w, int32_t h) {
  if (w < 17) w = 16;
  if (h < 17) h = 16;
  GLint prev = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prev);
  if (std::pair{w, h} == tex_size_) {
    const uint64_t flags = api_->render_context_update(render_);
    const bool was_dirty = wake_->dirty.exchange(false);
    if (was_dirty || (flags & MPV_RENDER_UPDATE_FRAME)) render_now();
  } else {
    tex_size_ = {w, h};
    glBindTexture(GL_TEXTURE_2D, texture_);
    // A plain RGBA8 texture: libmpv writes display-referred values, and an sRGB texture would
    // have the GUI decode them a second time and wash the picture out.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    api_->render_context_update(render_);
    wake_->dirty.store(false);
    render_now();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(prev));
  return texture_id;
}

void Video::draw_unseen() { paint(tex_size_.first, tex_size_.second); }

void Video::show(float w, float h, float ppp, const std::function<void(TextureId)>& draw) {
  auto [pw, ph] = pixel_size(w, h, ppp);
  auto clamp = [](uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX)); };
  const TextureId id = paint(clamp(pw), clamp(ph));
  if (draw) draw(id);
}

std::vector<Track> Video::tracks(const std::string& kind) const {
  std::vector<Track> out;
  uint64_t count = 0;
  if (auto c = text("track-list/count")) {
    std::string_view s = *c;
    if (s.starts_with('+')) s.remove_prefix(1);
    uint64_t n = 0;
    bool ok = !s.empty();
    for (char ch : s) {
      if (ch < '0' || ch > '9' || n > (std::numeric_limits<uint64_t>::max() - 9) / 10) {
        ok = false;
        break;
      }
      n = n * 10 + static_cast<uint64_t>(ch - '0');
    }
    if (ok) count = n;
  }
  auto nonempty = [](std::optional<std::string> s) -> std::optional<std::string> {
    if (s && s->empty()) return std::nullopt;
    return s;
  };
  for (uint64_t i = 0; i < count; ++i) {
    if (text(fmt::format("track-list/{}/type", i)) != kind) continue;
    Track t;
    t.id = text(fmt::format("track-list/{}/{}", i, "id")).value_or("");
    t.lang = nonempty(text(fmt::format("track-list/{}/{}", i, "lang")));
    auto title = nonempty(text(fmt::format("track-list/{}/{}", i, "title")));
    t.selected = text(fmt::format("track-list/{}/{}", i, "selected")) == "yes";
    t.label = track_label(title, t.lang, t.id);
    out.push_back(std::move(t));
  }
  return out;
}

int pending_shutdowns() {
  std::lock_guard lk(down().m);
  return down().count;
}

bool wait_shutdowns(std::chrono::milliseconds max) {
  Down& d = down();
  std::unique_lock lk(d.m);
  return d.cv.wait_for(lk, max, [&] { return d.count == 0; });
}

int textures_made() { return made.load(); }

void warm_pool(int32_t w, int32_t h) {
  if (warm.opened || w < 16 || h < 16 || warm.size == std::pair{w, h}) return;
  if (!warm.tex) {
    glGenTextures(1, &warm.tex);
    ++made;
    std::lock_guard lk(spare_m);
    spare.emplace_back(warm.tex, static_cast<TextureId>(warm.tex));
  }
  GLint prev = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
  glBindTexture(GL_TEXTURE_2D, warm.tex);
  // The same storage `paint` gives it, so that the first paint at this size keeps it.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prev));
  warm.size = {w, h};
  // Written once per process: the first open would otherwise write it in its frame.
  (void)sub_fonts_dir();
}

namespace {

std::string warm_up_address() {
  // One frame of 8-bit 4:2:0 video as YUV4MPEG2, carried in the address itself (libmpv's
  // "memory://" stream), so that nothing is read from disk or the network. Its sides, like a
  // stream's, are no powers of two (nor are its chroma planes'): the software driver builds its
  // sampling code apart for such sizes. A plain grey, and no NUL in the text: every luma sample
  // is 120 ('x'), every chroma sample 127 (next to neutral).
  constexpr int w = 96, h = 54;
  return fmt::format("memory://YUV4MPEG2 W{} H{} F25:1 Ip A1:1 C420mpeg2\nFRAME\n", w, h) +
         std::string(static_cast<size_t>(w * h), 'x') + std::string(static_cast<size_t>(w * h / 2), '\x7f');
}

}  // namespace

bool warm_up(const Host& host, int32_t w, int32_t h) {
  WarmUp& s = warm_up_state;
  if (warm.opened || s.done || w < 16 || h < 16) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!s.video) {
    // Not looked at by anyone and silent: the picture stays once shown, no track is chosen
    // beyond the video's.
    // Its opening writes no engine log and leaves the readied texture's state alone.
    opening_warm_up = true;
    auto v = Video::open(host, warm_up_address(), {{"keep-open", "yes"}, {"aid", "no"}, {"sid", "no"}});
    opening_warm_up = false;
    if (!v) {
      s.done = true;
      return false;
    }
    s.video = new Video(std::move(*v));
    s.since = now;
    return true;
  }
  Video& v = *s.video;
  const Polled p = v.poll();
  // Painted only once decoded: the first paint sizes the texture and draws what is due. The
  // frame itself may reach the renderer only during that render or after it (libmpv hands it
  // over as its renderer takes the new picture's settings), so the warm-up ends once a second
  // render drew, or once the clip stands paused at its end after one: its picture was drawn.
  if (v.size.first > 0) v.paint(w, h);
  const bool drawn = s.pictures >= 2 || (s.pictures >= 1 && v.paused);
  if (!drawn && p.kind == Polled::Kind::Nothing && now - s.since < WARM_UP_LIMIT) return true;
  end_warm_up();
  s.done = true;
  return false;
}

void end_warm_up() {
  delete std::exchange(warm_up_state.video, nullptr);
}

std::vector<unsigned> take_drawn_textures() { return std::exchange(drawn_textures, {}); }

uint32_t take_pictures_drawn() { return std::exchange(pictures_drawn, 0u); }

void drop_pool() {
  // A warm-up player still playing holds the pool's texture: it goes first.
  end_warm_up();
  warm_up_state = WarmUp{};
  std::vector<std::pair<GLuint, TextureId>> gone;
  {
    std::lock_guard lk(spare_m);
    gone.swap(spare);
  }
  for (auto& [tex, id] : gone) glDeleteTextures(1, &tex);
  warm = Warm{};
  made = 0;
  drawn_textures.clear();
}

}  // namespace tulvitv::mpv
