#pragma once
// The toolkit's side of the damage: a frame's draw lists recorded as pieces (render/rules.hpp),
// and the draw lists' clip rectangles narrowed to the damage for a partial redraw.
#include <array>
#include <vector>

#include "app/render/rules.hpp"

struct ImDrawData;
struct ImVec4;

namespace tulvitv::app::render {

// Records `data` drawn over `clear` (premultiplied RGBA) into a framebuffer of `width` × `height`
// pixels. Reuses `out`'s storage.
void record(const ImDrawData& data, const std::array<float, 4>& clear, int width, int height, Frame& out);

// The scissor box (top-down framebuffer pixels) the OpenGL backend sets for a clip rectangle of
// `data`, reproduced with its own arithmetic; empty when the backend skips the command.
Box scissor_of(const ImDrawData& data, const ImVec4& clip);

// Narrows every command's clip rectangle of `data` to `damage`, so that the backend draws inside
// it only and exactly what it draws there in a full redraw; the original rectangles go to
// `saved`. False (and nothing changed) when a narrowed rectangle would not give the backend's
// own scissor pixel for pixel (a zoom whose scale the arithmetic cannot hit exactly).
bool clip_to(ImDrawData& data, const Box& damage, std::vector<ImVec4>& saved);
// Puts back the rectangles `clip_to` saved.
void unclip(ImDrawData& data, const std::vector<ImVec4>& saved);

}  // namespace tulvitv::app::render
