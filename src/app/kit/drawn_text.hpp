#pragma once
// Reads back the words a rendered frame shows, from the toolkit's draw data: every glyph is a
// textured quad whose corners carry its place in the font atlas, so a run of such quads on one
// line is a text as the user sees it, whatever drew it (a kit widget, a plain toolkit label or a
// draw-list call). The check mode lists them with its picture (KESTO_CHECK_WORDS). UI thread only.
#include <string>
#include <vector>

struct ImDrawData;

namespace tulvitv::app::kit {

// One line of text as drawn: its words (a gap of a space's width between glyphs becomes one
// space) and the rectangle of its glyphs, in the toolkit's coordinates (points).
struct DrawnText {
  std::string text;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Some glyph of it was drawn from a face of another pixel size, scaled: a stand-in for a face
  // not baked yet.
  bool stand_in = false;
  bool operator==(const DrawnText&) const = default;
};

// The texts of `data` in drawing order (back to front). Glyphs cut by a clip rectangle are left
// out; texts drawn under an opaque window are still listed.
std::vector<DrawnText> drawn_texts(const ImDrawData* data);

}  // namespace tulvitv::app::kit
