/*
 * Places text for the Home page's painters, wraps it and blends colours. The three single-line
 * helpers measure a string, derive its corner from the requested anchor and draw it at whole
 * coordinates. Wrapped text takes two steps: a Galley is laid out first, so a caller can read its
 * size and line count, and is then drawn with the font and wrap it stores. The last two functions
 * choose sizes and wording by trying candidates against the room available.
 */
#include "app/home/draw.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/look/fit.hpp"

namespace tulvitv::app::home {

// Only the drawing position is rounded; the returned width is not. With cy 36 and text 17 high,
// the top is 27.5 and lands on 28.
float text_left(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(std::round(x), std::round(cy - sz.y / 2)), col, t);
  return sz.x;
}

void text_centred(ImDrawList* dl, const look::Font& f, ImVec2 c, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(std::round(c.x - sz.x / 2), std::round(c.y - sz.y / 2)), col, t);
}

void text_right(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(std::round(x - sz.x), std::round(cy - sz.y / 2)), col, t);
}

Galley layout_text(std::string_view text, const look::Font& f, float wrap) {
  Galley g;
  g.text = std::string(text);
  g.font = f;
  // ImGui reads a wrap width of zero as no wrapping, so a narrow or negative room is raised to 1.
  g.wrap = std::max(wrap, 1.0f);
  look::note_text(text);
  ImFont* face = look::face(f);
  const char* b = g.text.c_str();
  const char* e = b + g.text.size();
  const float line_h = f.size;
  int lines = 0;
  float widest = 0;
  const char* s = b;
  // Each pass measures one line at the break ImGui picks, then skips the blanks at the break so
  // that the next line starts on a word.
  while (s < e) {
    const char* end = face->CalcWordWrapPositionA(f.size / face->FontSize, s, e, g.wrap);
    if (end == s) ++end;  // a word wider than the wrap still takes its own line
    widest = std::max(widest, face->CalcTextSizeA(f.size, FLT_MAX, 0, s, end).x);
    ++lines;
    s = end;
    while (s < e && (*s == ' ' || *s == '\n')) ++s;
  }
  // Empty text still counts as one line, so its height is never zero.
  g.lines = std::max(lines, 1);
  g.size = ImVec2(widest, line_h * static_cast<float>(g.lines));
  return g;
}

void draw_galley(ImDrawList* dl, const Galley& g, ImVec2 top_left, ImU32 col) {
  ImFont* face = look::face(g.font);
  dl->AddText(face, g.font.size, ImVec2(std::round(top_left.x), std::round(top_left.y)), col, g.text.c_str(),
              g.text.c_str() + g.text.size(), g.wrap);
}

look::Color mix(look::Color a, look::Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // The bytes widen to int before subtracting, so blending downwards works: 200 towards 100 by
  // 0.25 gives 175.
  auto m = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
  return look::Color{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

look::Color scaled(look::Color c, float k) {
  k = std::clamp(k, 0.0f, 1.0f);
  auto m = [k](uint8_t x) { return static_cast<uint8_t>(std::lround(x * k)); };
  return look::Color{m(c.r), m(c.g), m(c.b), m(c.a)};
}

// Each title is fitted to its own tile and the smallest result wins. Portrait includes the first
// tile; the other layouts start from the second.
float common_title_size(const std::vector<Section>& sections, const PageGeometry& g) {
  const size_t n = std::min(sections.size(), g.tiles.size());
  float best = 1e9f;
  if (g.layout == Layout::Portrait) {
    for (size_t i = 0; i < n; ++i) {
      const float w = (g.tiles[i].x1 - g.tiles[i].x0) - 260;
      best = std::min(best, look::fit_size(sections[i].title, 38, w));
    }
    return n ? best : 38;
  }
  // The third tile's height stands for the whole row; with fewer than three tiles 100 is used.
  const float r = n > 2 ? g.tiles[2].h() : 100;
  for (size_t i = 1; i < n; ++i) {
    const std::string& title = sections[i].title;
    const float w = g.tiles[i].w() - 48;
    float size;
    if (g.layout == Layout::Sideways) {
      const float k = r < 128 ? 34 : 74;
      // A row 100 high starts at (100 - 12 - 34) / 1.2 = 45; one 128 high uses 74 instead of 34
      // and starts at 35.
      const float start = std::clamp((r - 12 - k) / 1.2f, 28.0f, 56.0f);
      size = look::fit_size(title, start, w);
    } else {
      const float start = std::clamp(0.24f * r, 40.0f, 68.0f);
      size = look::fit_size(title, start, w);
      // A title with a space may break over two lines, so its widest word is fitted too, capped by
      // height: a row of 290 allows 50. The larger size is kept, and in rows of 170 or less the
      // cap is not positive, so the one-line size stands.
      if (title.find(' ') != std::string::npos) {
        std::string_view widest;
        float ww = -1;
        std::string_view rest = title;
        while (!rest.empty()) {
          const size_t sp = rest.find(' ');
          const std::string_view word = rest.substr(0, sp);
          const float x = look::text_w(word, look::cond(start));
          if (x > ww) {
            ww = x;
            widest = word;
          }
          // Leaving here matters: npos + 1 wraps to 0, which would remove nothing and loop
          // forever.
          if (sp == std::string_view::npos) break;
          rest.remove_prefix(sp + 1);
        }
        const float s2 = std::min(look::fit_size(widest, start, w), (r - 170) / 2.4f);
        size = std::max(size, s2);
      }
    }
    best = std::min(best, size);
  }
  return n > 1 ? best : 40;
}

Galley ask_galley(float w) {
  const look::Font button = look::med(17), q = look::med(16);
  // Room left of the two buttons: with "Yes" 26 wide and "No" 20, they take 70 and 64, so a strip
  // of 400 leaves 238.
  const float room = w - 28 - ((look::text_w("Yes", button) + 36 + 8) + (look::text_w("No", button) + 36 + 8));
  for (std::string_view text : {std::string_view("Start TulviTV on your last channel?"),
                                std::string_view("Start on your last channel?")}) {
    Galley g = layout_text(text, q, room);
    // The longer wording is preferred, and either is accepted at up to two lines. If both need
    // more, the short one is fitted to a single line's room.
    if (g.lines < 3) return g;
  }
  return layout_text(look::fit("Start on your last channel?", q, room), q, room);
}

}  // namespace tulvitv::app::home
