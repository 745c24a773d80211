#include "app/render/target.hpp"

#define GL_GLEXT_PROTOTYPES
#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/render/record.hpp"

namespace tulvitv::app::render {

namespace {

std::vector<uint64_t> changed_textures;  // since the last frame drawn

// Creates an RGBA8 texture of `w` × `h` and a framebuffer drawing into it; false when GL gives
// an incomplete one.
bool make_target(unsigned& fbo, unsigned& tex, int w, int h) {
  GLint last_tex = 0, last_fbo = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_tex);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &last_fbo);
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(last_fbo));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_tex));
  if (!ok) {
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    fbo = tex = 0;
  }
  return ok;
}

void free_target(unsigned& fbo, unsigned& tex) {
  if (fbo) glDeleteFramebuffers(1, &fbo);
  if (tex) glDeleteTextures(1, &tex);
  fbo = tex = 0;
}

// glClearTexSubImage where the context has it (GL 4.4 or GL_ARB_clear_texture), else null.
ClearTexture clear_texture_entry() {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major > 4 || (major == 4 && minor >= 4) || SDL_GL_ExtensionSupported("GL_ARB_clear_texture"))
    return reinterpret_cast<ClearTexture>(SDL_GL_GetProcAddress("glClearTexSubImage"));
  return nullptr;
}

// Clears `box` (all of the bound framebuffer when none) and draws `data` with its clip
// rectangles as they stand. With `clear_texture`, a box is cleared in `texture`, the bound
// framebuffer's picture, directly: a software renderer draws a scissored clear as a quad whose
// shaders it compiles at the first partial frame (tens of milliseconds of CPU), where a texture
// clear only fills the pixels.
void paint(ImDrawData& data, const std::array<float, 4>& clear, int w, int h, const std::optional<Box>& box,
           ClearTexture clear_texture = nullptr, unsigned texture = 0) {
  glViewport(0, 0, w, h);
  if (box && clear_texture && texture) {
    // GL counts rows from the bottom.
    clear_texture(texture, 0, box->x0, h - box->y1, 0, box->x1 - box->x0, box->y1 - box->y0, 1, GL_RGBA, GL_FLOAT,
                  clear.data());
  } else {
    if (box) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(box->x0, h - box->y1, box->x1 - box->x0, box->y1 - box->y0);
    }
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
  ImGui_ImplOpenGL3_RenderDrawData(&data);
  glDisable(GL_SCISSOR_TEST);
}

std::vector<uint8_t> read_back(unsigned fbo, int w, int h) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

// The box (top-down) of the pixels where two read-backs differ; none when they are the same.
// `colour_only` leaves alpha out (a window's back buffer may have none).
std::optional<Box> difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h,
                              bool colour_only = false) {
  Box out;
  for (int y = 0; y < h; ++y) {
    const size_t row = size_t(y) * size_t(w) * 4;
    if (std::memcmp(a.data() + row, b.data() + row, size_t(w) * 4) == 0) continue;
    for (int x = 0; x < w; ++x)
      if (std::memcmp(a.data() + row + size_t(x) * 4, b.data() + row + size_t(x) * 4, colour_only ? 3 : 4) != 0)
        out = unite(out, Box{x, h - 1 - y, x + 1, h - y});
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

void texture_changed(uint64_t id) {
  if (id && std::find(changed_textures.begin(), changed_textures.end(), id) == changed_textures.end())
    changed_textures.push_back(id);
}

Target::~Target() { release(); }

void Target::release() {
  free_target(fbo_, texture_);
  width_ = height_ = 0;
  last_ = Frame{};
  back_whole_ = false;
}

Drawn Target::draw(ImDrawData& data, const std::array<float, 4>& clear, int width, int height, bool present,
                   bool keep_back, bool verify) {
  Drawn out;
  if (width <= 0 || height <= 0) return out;
  if (width != width_ || height != height_) {
    free_target(fbo_, texture_);
    last_ = Frame{};
    back_whole_ = false;
    if (!make_target(fbo_, texture_, width, height)) {
      // No offscreen target: the frame is drawn straight into the back buffer, in full.
      width_ = height_ = 0;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      paint(data, clear, width, height, std::nullopt);
      out.redrawn = int64_t(width) * height;
      changed_textures.clear();
      out.presented = true;
      out.copied = {Box{0, 0, width, height}};
      return out;
    }
    width_ = width;
    height_ = height;
    clear_texture_ = clear_texture_entry();
  }
  record(data, clear, width, height, now_);
  out.drawing_changed = !same_drawing(last_, now_);
  Damage damage = render::damage(last_, now_, changed_textures);
  changed_textures.clear();
  // The backend draws into a viewport of its own size; where that is not the window's pixel for
  // pixel (a zoom the float arithmetic misses by one), every frame is drawn in full.
  const bool exact = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x) == width &&
                     static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y) == height;
  const Box whole = now_.whole();
  bool full = !exact || std::find(damage.begin(), damage.end(), whole) != damage.end();

  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  for (size_t i = 0; i < damage.size() && !full; ++i) {
    if (!clip_to(data, damage[i], saved_clips_)) {
      full = true;
      break;
    }
    paint(data, clear, width, height, damage[i], clear_texture_, texture_);
    unclip(data, saved_clips_);
  }
  if (full) {
    damage = {whole};
    paint(data, clear, width, height, std::nullopt);
  }
  if (verify && !damage.empty()) {
    // The same frame drawn in full, beside the kept picture, must match it pixel for pixel.
    unsigned fbo = 0, tex = 0;
    if (make_target(fbo, tex, width, height)) {
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      paint(data, clear, width, height, std::nullopt);
      out.differs = difference(read_back(fbo_, width, height), read_back(fbo, width, height), width, height);
      free_target(fbo, tex);
    }
  }
  std::swap(last_, now_);
  out.redrawn = area(damage);
  out.presented = present || !damage.empty();
  if (out.presented) {
    // The copy is most of a small frame's cost on a software renderer: where the back buffer
    // keeps its pixels, only what changed is copied.
    const bool whole_copy = present || !keep_back || !back_whole_;
    out.copied = whole_copy ? Damage{whole} : damage;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    for (const Box& b : out.copied)
      glBlitFramebuffer(b.x0, height - b.y1, b.x1, height - b.y0, b.x0, height - b.y1, b.x1, height - b.y0,
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
    back_whole_ = keep_back;
    if (verify && !out.differs) {
      // The window's back buffer must now hold the kept picture.
      std::vector<uint8_t> back(size_t(width) * size_t(height) * 4);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
      out.differs = difference(read_back(fbo_, width, height), back, width, height, true);
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return out;
}

}  // namespace tulvitv::app::render
