#include "app/kit/drawn_text.hpp"

#include <imgui.h>

#include <cmath>
#include <map>
#include <utility>

#include "text.hpp"

namespace tulvitv::app::kit {

namespace {

// Atlas texture coordinates are exact copies of the glyph's own floats, so they key the table.
using UvKey = std::pair<float, float>;

}  // namespace

std::vector<DrawnText> drawn_texts(const ImDrawData* data) {
  std::vector<DrawnText> out;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (!data || !data->Valid || !atlas) return out;
  std::map<UvKey, std::pair<const ImFontGlyph*, float>> glyphs;  // glyph, its font's size
  for (const ImFont* font : atlas->Fonts)
    for (const ImFontGlyph& g : font->Glyphs)
      if (g.Visible && g.U1 > g.U0 && g.V1 > g.V0) glyphs.emplace(UvKey{g.U0, g.V0}, std::pair{&g, font->FontSize});

  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    const ImVector<ImDrawVert>& v = list->VtxBuffer;
    bool open = false;  // `out.back()` is the run being read
    float pen = 0, top = 0, height = 0;
    for (int i = 0; i + 3 < v.Size;) {
      auto found = glyphs.find(UvKey{v[i].uv.x, v[i].uv.y});
      const ImFontGlyph* g = found == glyphs.end() ? nullptr : found->second.first;
      // A glyph quad: corners a, b, c, d with the glyph's corners in the atlas.
      if (!g || v[i + 1].uv.x != g->U1 || v[i + 2].uv.x != g->U1 || v[i + 2].uv.y != g->V1 ||
          v[i + 3].uv.x != g->U0) {
        open = false;
        ++i;
        continue;
      }
      const float scale = (v[i + 2].pos.x - v[i].pos.x) / (g->X1 - g->X0);
      const float gx = v[i].pos.x - g->X0 * scale;  // the pen position before this glyph
      const float gtop = v[i].pos.y - g->Y0 * scale;
      const float size = found->second.second * scale;  // the font's size as drawn
      // A gap wider than a few spaces parts two texts that merely stand on one line (a row of tabs).
      const bool same_line = open && std::abs(gtop - top) < 0.5f * std::max(height, 1.0f) && gx > pen - 2 &&
                             gx - pen < 0.6f * size;
      if (!same_line) {
        out.push_back({{}, v[i].pos.x, v[i].pos.y, v[i + 2].pos.x, v[i + 2].pos.y});
        open = true;
        top = gtop;
        height = 0;
      } else if (gx - pen > 1.0f) {
        // Glyphs of one word touch (the toolkit has no kerning); spaces are drawn as nothing.
        out.back().text += ' ';
      }
      DrawnText& run = out.back();
      run.stand_in |= std::lround(size) != std::lround(found->second.second);
      text::append_utf8(run.text, g->Codepoint);
      run.x0 = std::min(run.x0, v[i].pos.x);
      run.y0 = std::min(run.y0, v[i].pos.y);
      run.x1 = std::max(run.x1, v[i + 2].pos.x);
      run.y1 = std::max(run.y1, v[i + 2].pos.y);
      height = std::max(height, size);
      pen = gx + g->AdvanceX * scale;
      i += 4;
    }
  }
  return out;
}

}  // namespace tulvitv::app::kit
