#pragma once
// The builder of the program's font atlas. Every new face or character rebuilds the whole atlas
// (the toolkit packs all faces again), and rasterising every glyph of thirty faces again took
// 40–70 ms between two frames: the first visit to a screen with new sizes stalled. This builder
// lays the atlas out exactly as the toolkit's own does (same rectangles, same packing order, so
// the same texture and the same glyph table), but keeps each glyph's pixels from one build to the
// next and rasterises only glyphs it has not seen.
//
// UI thread in the program; the kept pixels are guarded anyway, since tests build atlases of
// their own.
#include <cstddef>

struct ImFontBuilderIO;

namespace tulvitv::app::look {

// The builder to set as an atlas's `FontBuilderIO`.
const ImFontBuilderIO* kept_glyph_builder();

// How many glyphs' pixels are kept: those of the last build's faces (a glyph no face of a build
// used is let go after it).
size_t kept_glyph_count();

}  // namespace tulvitv::app::look
