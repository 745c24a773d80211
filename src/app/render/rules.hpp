#pragma once
// Which pixels of the window a frame changes: the damage, found by comparing the frame's drawing
// (its triangles, in draw order) with the last frame's. Plain data, no toolkit: the window runner
// records its draw lists into a `Frame` (render/record.hpp) and redraws only inside the damage.
#include <cstdint>
#include <span>
#include <vector>

namespace tulvitv::app::render {

// Framebuffer pixels [x0, x1) × [y0, y1), y counted from the top. Empty when it holds no pixel.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  int64_t area() const { return empty() ? 0 : int64_t(x1 - x0) * int64_t(y1 - y0); }
  bool operator==(const Box&) const = default;
};
// The smallest box holding both (an empty box adds nothing).
Box unite(const Box& a, const Box& b);
// The pixels in both; empty when they do not meet.
Box intersect(const Box& a, const Box& b);

// One step of a frame's drawing: a triangle, or a change of drawing state (a callback).
struct Piece {
  uint64_t key = 0;      // hashes everything that decides its pixels: vertices, clip, texture
  Box area;              // the pixels it may touch (a state change: the whole frame)
  uint64_t texture = 0;  // the texture it samples (0: none)
};

// A frame's drawing as the damage sees it.
struct Frame {
  int width = 0, height = 0;  // framebuffer pixels
  uint64_t setup = 0;         // hashes what applies to every piece: clear colour, projection, scale
  std::vector<Piece> pieces;  // in draw order
  Box whole() const { return Box{0, 0, width, height}; }
};

// Whether two frames are drawn by the same pieces in the same order (texture contents aside):
// a frame that draws the same as the one before it changed nothing a user could see, unless a
// texture it samples got new pixels (a video frame), which its owner asks a frame for itself.
bool same_drawing(const Frame& a, const Frame& b);

// Damage as a few boxes: the pixels to draw anew. Pieces far apart (a band at the bottom, the
// clock at the top) stay in boxes of their own, at most `MAX_BOXES`; boxes may overlap.
inline constexpr size_t MAX_BOXES = 4;
using Damage = std::vector<Box>;
// Adds `b` to `d`: into a box it meets or nearly meets (growing it by at most `NEAR_PIXELS`
// beyond the two areas), else as a box of its own; past `MAX_BOXES`, the two boxes whose union
// wastes least become one.
inline constexpr int64_t NEAR_PIXELS = 4096;
void add(Damage& d, const Box& b);
// The pixels of `d` (overlaps counted twice).
int64_t area(const Damage& d);

// The pixels that differ between `before` and `now` drawn in full, given that the textures in
// `changed` got new pixels since `before` was drawn. Outside the boxes every pixel is made by the
// same pieces in the same order in both frames. The whole frame when the size or the setup
// changed (the first frame too: `before` is empty); else the areas of the pieces that the frames
// do not share in order (pieces added, removed or changed, in either frame), and of every piece
// of `now` that samples a changed texture; none when nothing changed.
// Pairing is given up past `MAX_PAIRED` pieces between the frames' common head and tail in either
// frame: the damage is then the whole frame, always right, and its cost stays bounded however
// many pieces a drawing holds (every frame pays for the pairing before it draws).
inline constexpr size_t MAX_PAIRED = size_t{1} << 18;
Damage damage(const Frame& before, const Frame& now, std::span<const uint64_t> changed);

}  // namespace tulvitv::app::render
