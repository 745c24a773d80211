#pragma once
// Drawing helpers the Home page's painters share: ids of (key, index) pairs, text placed by its
// centre line, wrapped text, colour blends, the common title size and the prompt's question.
#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"
#include "app/home/home.hpp"
#include "app/home/rules.hpp"

namespace tulvitv::app {
class App;
}

namespace tulvitv::app::home {

// The toolkit id of the pair (key, i) in the current id stack.
ImGuiID pair_id(std::string_view key, size_t i);

// Text with its left edge at x, vertically centred on cy; gives its width.
float text_left(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t);
// Text centred on a point.
void text_centred(ImDrawList* dl, const look::Font& f, ImVec2 c, ImU32 col, std::string_view t);
// Text right-aligned at x, vertically centred on cy.
void text_right(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t);

// A text laid out with wrapping at `wrap` points in `f`.
struct Galley {
  std::string text;
  look::Font font;
  float wrap = 0;
  int lines = 1;
  ImVec2 size{0, 0};
};
Galley layout_text(std::string_view text, const look::Font& f, float wrap);
void draw_galley(ImDrawList* dl, const Galley& g, ImVec2 top_left, ImU32 col);

// a blended towards b by t (gamma-space bytes).
look::Color mix(look::Color a, look::Color b, float t);
// All four channels scaled by k (a premultiplied colour made fainter).
look::Color scaled(look::Color c, float k);

// The title size every tile but the big first one uses (a design size).
float common_title_size(const std::vector<Section>& sections, const PageGeometry& g);

// The prompt's question laid out for a strip `w` wide, and its number of lines.
Galley ask_galley(float w);
inline int ask_lines(float w) { return ask_galley(w).lines; }

}  // namespace tulvitv::app::home
