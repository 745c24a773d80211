#pragma once
// The window's picture kept between frames: the toolkit draws each frame into an offscreen
// target, only inside the pixels that changed (render/rules.hpp), and the target is copied to
// the window. A frame that changes nothing is not drawn nor presented.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/render/rules.hpp"

struct ImDrawData;
struct ImVec4;

namespace tulvitv::app::render {

// A texture got new pixels (an upload, a rebuilt font atlas, a video frame drawn into it): the
// next frame redraws wherever it shows. UI thread only.
void texture_changed(uint64_t id);

// glClearTexSubImage's signature (texture, level, x, y, z, width, height, depth, format, type, data).
using ClearTexture = void (*)(unsigned, int, int, int, int, int, int, int, unsigned, unsigned, const void*);

struct Drawn {
  int64_t redrawn = 0;      // the pixels drawn this frame (0: none)
  bool presented = false;   // the back buffer holds the frame and wants swapping
  std::optional<Box> differs;  // with `verify`: where a full redraw came out otherwise (none: same)
  Damage copied;            // the boxes copied into the back buffer
  bool drawing_changed = true;  // the frame's pieces differ from the last frame's (`same_drawing`)
};

// The kept picture and what it was drawn from. Lives while the window's GL context is current.
class Target {
 public:
  Target() = default;
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target();

  // Draws the frame `data` over `clear` into the kept picture, `width` × `height` framebuffer
  // pixels, redrawing only the damage since the last frame, and copies the picture into the back
  // buffer when anything changed or `present` asks for it (the window was exposed, a picture is
  // read back). With `keep_back` the window shows the back buffer without swapping it, so that
  // it keeps its pixels: only what changed is copied into it (all of it with `present` and after
  // a new size); else all of it, for a swap. `verify` also draws the frame in full elsewhere and
  // compares, and compares the back buffer with the kept picture (check runs).
  Drawn draw(ImDrawData& data, const std::array<float, 4>& clear, int width, int height, bool present,
             bool keep_back, bool verify);
  // Frees the GL objects (the context still current).
  void release();

 private:
  unsigned fbo_ = 0, texture_ = 0;  // the kept picture
  int width_ = 0, height_ = 0;      // its size in pixels
  Frame last_;                      // what the kept picture was drawn from
  Frame now_;                       // this frame's record (storage reused)
  std::vector<ImVec4> saved_clips_;  // the draw data's own clip rectangles during a partial draw
  bool back_whole_ = false;  // the back buffer, kept, holds the whole kept picture of the last present
  ClearTexture clear_texture_ = nullptr;  // the context's glClearTexSubImage, if it has one
};

}  // namespace tulvitv::app::render
