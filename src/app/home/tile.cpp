// One Home tile, painted in order: shadow, base, number tag, figures strip, title, content, the
// watermark under everything but the base, the dim layer and the outline. Keeps nothing.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/home/draw.hpp"
#include "app/home/rules.hpp"
#include "app/home/watermark.hpp"
#include "piccache/piccache.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

using home::Box;
using look::Color;

namespace {

constexpr Color LIVE_RED{229, 33, 46, 255};
constexpr Color PENDING_BLUE{90, 176, 255, 255};
constexpr Color ROW_LINE{66, 66, 66, 14};

ImVec2 v(float x, float y) { return ImVec2(x, y); }

// The soft shadow under a lifted tile: a pre-blurred corner texture drawn as nine slices. Made
// once per run; without the GL side, layered rectangles stand in.
std::optional<kit::Texture> shadow_texture(App& app) {
  // The mask is built once and kept in app.home. A failed upload is not stored, so the next call
  // builds the mask and tries again.
  if (app.home.tile_shadow) return app.home.tile_shadow;
  if (!app.kit.textures.has_gpu()) return std::nullopt;
  // 96 × 96: a rounded box inset by the blur width 36 (corner radius 4), blurred by a smooth step
  // over the blur width; a mask, drawn black.
  constexpr int N = 96;
  constexpr float B = 36;
  kit::Mask px;
  px.w = px.h = N;
  px.coverage.resize(N * N);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      auto axis = [&](float p) {
        // Distances are measured from pixel centres, which keeps the mask symmetric: pixels 0 and
        // 95 both give 0.5, pixels 47 and 48 both give 47.5. From pixel 36 to 59 the distance
        // exceeds B, so the axis is at full strength.
        const float d = std::min(p + 0.5f, N - p - 0.5f);  // distance from the nearer edge
        const float s = std::clamp(d / B, 0.0f, 1.0f);
        return s * s * (3 - 2 * s);
      };
      // Multiplying the two axes lets the corners fade faster than the sides, which rounds the
      // shadow.
      const float a = axis(static_cast<float>(x)) * axis(static_cast<float>(y));
      px.coverage[y * N + x] = static_cast<uint8_t>(std::lround(255 * a));
    }
  auto t = app.kit.textures.upload_mask(std::move(px));
  if (t) app.home.tile_shadow = t;
  return t;
}

void shadow(App& app, ImDrawList* dl, Box r, float alpha) {
  const float B = 36;
  const ImU32 col = IM_COL32(0, 0, 0, static_cast<int>(alpha));
  if (auto t = shadow_texture(app)) {
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t->id));
    // The outer slices are 72 points wide and centred on the tile's edges, and each shows half the
    // texture. The middle slice has equal coordinates at both ends, so it stretches the solid
    // centre at any tile size.
    const float xs[4] = {r.x0 - B, r.x0 + B, r.x1 - B, r.x1 + B};
    const float ys[4] = {r.y0 - B, r.y0 + B, r.y1 - B, r.y1 + B};
    const float us[4] = {0, 0.5f * t->u1, 0.5f * t->u1, t->u1};
    const float vs[4] = {0, 0.5f * t->v1, 0.5f * t->v1, t->v1};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        // A tile 72 points wide or less has no middle slice. Skipping it avoids an empty or
        // reversed image.
        if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
        dl->AddImage(id, v(xs[i], ys[j]), v(xs[i + 1], ys[j + 1]), v(us[i], vs[j]), v(us[i + 1], vs[j + 1]), col);
      }
    return;
  }
  // Six rectangles, largest first, reach from 18 down to 3 points beyond the tile. Each carries a
  // sixth of the alpha, so they build up towards the tile: an alpha of 120 gives layers of 20.
  for (int k = 6; k >= 1; --k) {
    const float grow = B * static_cast<float>(k) / 6;
    dl->AddRectFilled(v(r.x0 - grow / 2, r.y0 - grow / 2), v(r.x1 + grow / 2, r.y1 + grow / 2),
                      IM_COL32(0, 0, 0, static_cast<int>(alpha / 6)), 4 + grow / 2);
  }
}

// The slanted number tag: its right edge.
float number_tag(ImDrawList* dl, Box r, size_t index, float t) {
  const std::string n = std::to_string(index + 1);
  const look::Font f = look::cond(17);
  const float tw = look::text_w(n, f);
  // The width is the text plus 24 points before it and 22 after. The bottom right corner sits 9.6
  // points further left than the top one, so the returned x1 is the tag's widest point.
  const float x0 = r.x0, x1 = r.x0 + tw + 46, y0 = r.y0 + 18, y1 = r.y0 + 48;
  const ImVec2 pts[4] = {v(x0, y0), v(x1, y0), v(x1 - 0.32f * 30, y1), v(x0, y1)};
  dl->AddConvexPolyFilled(pts, 4, home::mix(look::panel2(), look::gold(), t));
  home::text_left(dl, f, x0 + 24, (y0 + y1) / 2, home::mix(look::dim(), look::bg(), t), n);
  return x1;
}

// The red "LIVE" badge with its left edge at x, centred on cy; its width.
float live_badge(ImDrawList* dl, float x, float cy) {
  const look::Font f = look::med(13);
  const float w = look::text_w("LIVE", f) + 12;
  dl->AddRectFilled(v(x, cy - 10), v(x + w, cy + 10), LIVE_RED, 2);
  home::text_centred(dl, f, v(x + w / 2, cy), IM_COL32_WHITE, "LIVE");
  return w;
}

}  // namespace

// Draws the tile and reports its title band and clickable rectangles to the caller; no input is
// handled here. t runs from 0 at rest to 1 fully lifted and drives the shadow, colours, dim layer
// and outline. title_size is ignored for the first tile outside portrait, which works out its own.
home::TileOut App::home_tile(ImDrawList* dl, Box r, size_t index, const home::Section& s, float t, float title_size,
                            std::vector<home::NowRow> rows, bool portrait) {
  home::TileOut out;
  const home::Layout layout = portrait ? home::Layout::Portrait
                              : look::SIDEWAYS ? home::Layout::Sideways
                                               : home::Layout::Wide;
  const bool side = layout == home::Layout::Sideways;
  const float W = r.w(), H = r.h();
  const float band_top = side ? r.y0 + 12 : r.y0 + 18, band_bottom = side ? r.y0 + 52 : r.y0 + 48;
  const float content_top = side ? r.y0 + 12 : r.y0 + 62;

  // Shadow, base; the watermark goes into channel 0 above the base, the rest into 1.
  if (t > 0.01f) shadow(*this, dl, Box{r.x0, r.y0 + 16, r.x1, r.y1 + 16}, std::min(255.0f, t * 120));
  dl->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y1), home::mix(look::panel(), look::panel2(), t), 4);
  // The watermark's fade depends on where the content ends, so it is painted after the text but
  // must lie beneath it. The two channels allow that order. No return may come between this split
  // and the merge at the end.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);

  // Number tag.
  float tag_right = r.x0;
  if (!side && !s.off) tag_right = number_tag(dl, r, index, t);

  // Base line and figures strip.
  const float base = side ? r.y1 - 12 : r.y1 - 20;
  const bool strip = home::strip_shown(layout, H, !s.stats.empty(), s.off);
  // L is the floor the title stands on: the strip's top rule, or the base line when there is no
  // strip. In a wide tile ending at 300 the base is 280 and L is 218.
  const float L = strip ? base - 62 : base;
  if (strip && !s.stats.empty()) {
    dl->AddLine(v(r.x0 + 24, L), v(r.x1 - 24, L), look::rule(), 1);
    const look::Font value_f = look::cond(30), label_f = look::med(12), pending_f = look::cond(22);
    struct Fig {
      float v = 0, l = 0, w = 0;
      std::string label;
      std::optional<kit::Texture> logo;
    };
    // All figures are measured before the first is drawn, because figures_fit needs the full list
    // of widths. figs, widths and s.stats share the same index.
    std::vector<Fig> figs;
    std::vector<float> widths;
    for (const home::Stat& st : s.stats) {
      Fig f;
      f.label = st.label;
      // Only ASCII letters are raised; the bytes of other UTF-8 characters pass through unchanged.
      for (char& c : f.label)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      // The extra 20 points hold the pending icon before the value; the extra 18 are the red box's
      // margins, 9 on each side.
      f.v = st.pending ? look::text_w(st.value, pending_f) + 20 : look::text_w(st.value, value_f) + (st.live ? 18 : 0);
      f.l = look::text_w(f.label, label_f);
      if (!st.logo.empty()) {
        piccache::mark(st.logo, piccache::Fit::Landscape);
        const kit::Picture p = kit.textures.picture(st.logo);
        // Until the picture is shown the figure is measured and drawn as text only, so its width
        // can change once the logo arrives.
        if (p.state == kit::Picture::State::Shown) f.logo = p.texture;
      }
      // The logo is centred over the label in a column at least 30 wide, and the value starts 6
      // points after the logo. A label of 50 and a value of 40 give 40 + 40 + 6 = 86. The drawing
      // below places the value by the same sum, so change both together.
      f.w = f.logo ? std::max(f.v + (std::max(f.l, 30.0f) + 30) / 2 + 6, std::max(f.l, 30.0f)) : std::max(f.v, f.l);
      widths.push_back(f.w);
      figs.push_back(std::move(f));
    }
    const bool events_tile = s.screen == Screen::Events;
    auto more_w = [&](size_t hidden) {
      return std::max(look::text_w("+" + std::to_string(hidden), value_f),
                      look::text_w(hidden == 1 ? "LEAGUE" : "LEAGUES", label_f));
    };
    // n must not exceed the number of stats: it bounds the indexing below, and the unsigned
    // subtraction for hidden would wrap.
    const auto [n, forced] = home::figures_fit(widths, r.x0, r.x1, events_tile, more_w);
    float x = r.x0 + 24;
    const float T = L + 12;
    for (size_t i = 0; i < n; ++i) {
      const home::Stat& st = s.stats[i];
      const Fig& f = figs[i];
      float vx = x;
      if (f.logo) {
        const float lw = std::max(f.l, 30.0f);
        dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(f.logo->id)), v(x + (lw - 30) / 2, T),
                     v(x + (lw - 30) / 2 + 30, T + 30));
        look::draw_text(dl, label_f, v(x + (lw - f.l) / 2, T + 36), look::faint(), f.label);
        vx = x + (lw + 30) / 2 + 6;
      } else {
        look::draw_text(dl, label_f, v(x, T + 36), look::faint(), f.label);
      }
      if (st.live) {
        const float vw = look::text_w(st.value, value_f);
        dl->AddRectFilled(v(vx, T), v(vx + vw + 18, T + 32), LIVE_RED, 2);
        home::text_centred(dl, value_f, v(vx + (vw + 18) / 2, T + 16), IM_COL32_WHITE, st.value);
      } else if (st.pending) {
        look::icon(dl, v(vx + 8, T + 15), static_cast<look::Icon>(7), PENDING_BLUE);
        home::text_left(dl, pending_f, vx + 20, T + 15, look::text(), st.value);
      } else {
        look::draw_text(dl, value_f, v(vx, T - 1), look::text(), st.value);
      }
      x += f.w + 26;
    }
    const size_t hidden = s.stats.size() - n;
    // Only the Events tile says how many figures were left out; other tiles drop them silently.
    if (events_tile && hidden > 0) {
      look::draw_text(dl, value_f, v(x, T - 1), look::dim(), "+" + std::to_string(hidden));
      look::draw_text(dl, label_f, v(x, T + 36), look::faint(), forced ? "MORE" : hidden == 1 ? "LEAGUE" : "LEAGUES");
    }
  }

  // Title size, title.
  float size = title_size;
  if (index == 0 && !portrait) {
    // The starting size is 17% of the height, held between 64 (44 sideways) and 120. A wide tile
    // 500 high starts at 85, one 300 high at 64. fit_size then takes the title's width into
    // account.
    const float start = std::min(std::max(0.17f * H, side ? 44.0f : 64.0f), 120.0f);
    size = look::fit_size(s.title, start, W - 48);
  }
  const look::Font title_f = look::cond(size);
  // The title is drawn 4% of its size further left than the other text. The wrap width grows by
  // the same amount, so its right limit stays 24 points inside the tile.
  const home::Galley title = home::layout_text(s.title, title_f, W - 48 + 0.04f * size);
  const Color title_col = s.off ? look::faint() : look::text();
  float title_top;
  if (portrait) {
    title_top = r.y0 + 18;
    const float ty = (band_top + band_bottom) / 2 - title_f.size / 2;
    look::draw_text(dl, title_f, v(tag_right + 10, ty), title_col, s.title);
    out.band = Box{r.x0, r.y0, r.x1, r.y0 + 48};
  } else {
    const float gap = (!s.stats.empty() || s.off) ? 6 : 0;
    // The title grows upwards from L, so a title with more lines leaves less height for the rows
    // or subtitle above it.
    title_top = L - gap - title.size.y;
    home::draw_galley(dl, title, v(r.x0 + 24 - 0.04f * size, title_top), title_col);
    out.band = Box{r.x0, title_top, r.x1, r.y1};
  }

  // Content.
  float fade_from = content_top;  // the bottom of the last drawn content
  const look::Font line_f = look::med(15);
  if (portrait) {
    fade_from = r.y0 - 40;
    if (home::portrait_line(H)) {
      const float cy = r.y0 + 68;
      float x = r.x0 + 24;
      std::string text;
      std::optional<home::TickGo> target;
      // One line is chosen in this order: the first tile's subtitle if it leads somewhere, then
      // the first row, then the first tile's empty message, then the subtitle.
      if (index == 0 && s.go) {
        look::icon(dl, v(r.x0 + 31, cy), static_cast<look::Icon>(17), look::dim());
        x = r.x0 + 46;
        text = s.subtitle;
        target = s.go;
      } else if (!rows.empty()) {
        const home::NowRow& row = rows.front();
        if (row.live) x += live_badge(dl, x, cy) + 8;
        text = row.head + "  \xC2\xB7  " + row.body;
        target = row.go;
      } else if (index == 0) {
        text = home_empty_channels_msg();
      } else {
        text = s.subtitle;
        target = s.go;
      }
      // x has already moved past the icon or badge, so the text is cut to the room that is really
      // left.
      const std::string shown = look::fit(text, line_f, r.x1 - 24 - x);
      const float w = home::text_left(dl, line_f, x, cy, look::dim(), shown);
      if (target) out.targets.emplace_back(Box{r.x0 + 16, r.y0 + 48, x + w + 8, r.y0 + 88}, *target);
    }
  } else {
    if (index == 0 && s.go) {
      // The 56 points are 40 for the pill's icon and padding plus a gap of 16, which keeps the
      // longest fitted text clear of the number tag.
      const float avail = r.x1 - 24 - (side ? r.x0 : tag_right) - 56;
      const std::string text = look::fit(s.subtitle, line_f, avail);
      const float tw = look::text_w(text, line_f);
      const float px1 = r.x1 - 24, px0 = px1 - tw - 40;
      kit::inner_rect(dl, v(px0, band_top), v(px1, band_bottom), look::rule(), 4, 1);
      const float cy = (band_top + band_bottom) / 2;
      look::icon(dl, v(px0 + 17, cy), static_cast<look::Icon>(17), look::text());
      home::text_left(dl, line_f, px0 + 30, cy, look::text(), text);
      out.targets.emplace_back(Box{px0, band_top, px1, band_bottom}, *s.go);
    }
    const float area_top = band_bottom + 22;
    const int cols = home::row_columns(W);
    // Rows may use only the height between the band and the title, so the title must be laid out
    // first.
    const size_t fit = home::rows_that_fit(rows.size(), cols, area_top, title_top);
    if (index == 0 && rows.empty()) {
      const home::Galley g = home::layout_text(home_empty_channels_msg(), look::med(16), W - 48);
      home::draw_galley(dl, g, v(r.x0 + 24, area_top), look::dim());
      fade_from = area_top + g.size.y;
    } else if (fit > 0 || index == 0) {
      // A later tile whose rows have no room (games listed, the tile short) says its subtitle
      // instead; the first tile's subtitle is its pill.
      const float c = cols == 2 ? (W - 48 - 28) / 2 : W - 48;
      const look::Font head_f = look::med(19), body_f = look::med(15);
      for (size_t j = 0; j < fit; ++j) {
        // Rows fill left to right, then down. With two columns, row 3 lands in the second column
        // of the second line. A tile 600 wide gives columns of (600 - 48 - 28) / 2 = 262.
        const float x = r.x0 + 24 + static_cast<float>(j % cols) * (c + 28);
        const float y = area_top + 60 * static_cast<float>(j / cols);
        const home::NowRow& row = rows[j];
        const float re = x + c;
        float hx = x;
        if (row.live) hx += live_badge(dl, x, y + 11) + 8;
        float head_room = re - hx;
        if (row.has_progress) {
          // The progress bar takes 64 points at the right end and 16 more keep the heading away
          // from it.
          head_room -= 80;
          dl->AddRectFilled(v(re - 64, y + 10), v(re, y + 13), look::rule());
          dl->AddRectFilled(v(re - 64, y + 10), v(re - 64 + std::clamp(row.progress, 0.0f, 1.0f) * 64, y + 13),
                            look::text());
        }
        home::text_left(dl, head_f, hx, y + 11, look::text(), look::fit(row.head, head_f, head_room));
        home::text_left(dl, body_f, x, y + 33, look::dim(), look::fit(row.body, body_f, c));
        dl->AddLine(v(x, y + 50), v(re, y + 50), ROW_LINE, 1);
        // The target is 52 points high against a row pitch of 60, and reaches 8 points into a
        // gutter of 28, so neighbouring targets never overlap.
        if (row.go) out.targets.emplace_back(Box{x - 8, y - 4, re + 8, y + 48}, *row.go);
        fade_from = y + 52;
      }
    } else if (!s.subtitle.empty()) {
      const float room = title_top - content_top;
      // With 18 points or less the subtitle is left out along with its target, and the watermark
      // fades from content_top.
      if (room > 18) {
        home::Galley g = home::layout_text(s.subtitle, line_f, W - 48);
        // A subtitle of three or more lines, or one taller than the room, becomes a single
        // shortened line. The huge wrap width stops it from breaking again.
        if (g.lines >= 3 || g.size.y > room) g = home::layout_text(look::fit(s.subtitle, line_f, W - 48), line_f, 1e6f);
        home::draw_galley(dl, g, v(r.x0 + 24, content_top), look::dim());
        fade_from = content_top + g.size.y;
        if (s.go)
          out.targets.emplace_back(Box{r.x0 + 16, content_top - 6, r.x0 + 24 + g.size.x + 8, content_top + g.size.y + 6},
                                   *s.go);
      }
    }
  }

  // Watermark, into the place kept above the base.
  if (auto tex = home::watermark(*this, s.screen); tex && tex->w && tex->h) {
    dl->ChannelsSetCurrent(0);
    float h = 0.72f * H, w = h * static_cast<float>(tex->w) / static_cast<float>(tex->h);
    if (w > 0.85f * W) {
      // The height must be scaled before w is overwritten, or the proportions are lost. A square
      // picture in a tile 300 wide and 400 high goes from 288 to 255 on both sides.
      h *= 0.85f * W / w;
      w = 0.85f * W;
    }
    // The centre lies 38% of the width inside the right edge, so 12% of the picture hangs over and
    // is clipped.
    const float cx = r.x1 - 0.38f * w, cy = (r.y0 + r.y1) / 2 + 0.04f * H;
    const float top = cy - h / 2;
    float clip_bottom = r.y1 - 1;
    if (!portrait && strip) clip_bottom = std::min(clip_bottom, L - 1);
    dl->PushClipRect(v(r.x0 + 1, r.y0 + 1), v(r.x1 - 1, clip_bottom), true);
    // The raw vertices below carry no texture of their own, so it has to be set before space is
    // reserved for them.
    dl->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(tex->id)));
    // 32 quads take six indices each, and their 33 edges two vertices each. The loops must write
    // exactly these counts.
    dl->PrimReserve(32 * 6, 33 * 2);
    // Read this after PrimReserve, which can restart the vertex numbering, and before the first
    // PrimWriteVtx, which advances it.
    const ImDrawIdx base_idx = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
    const float F = portrait ? r.y0 - 40 : fade_from;
    for (int k = 0; k <= 32; ++k) {
      const float f = static_cast<float>(k) / 32;
      const float y = top + f * h;
      // The fade runs over 40 points below F, up to an alpha of 10 at rest and 16 when lifted. At
      // rest, 20 points below F gives 5. In portrait F is 40 above the tile, so the whole picture
      // has full strength.
      const float a = std::round(std::clamp((y - F) / 40, 0.0f, 1.0f) * (10 + 6 * t));
      // The grey follows the alpha through a 1/2.2 power instead of staying white: an alpha of 16
      // gives 72, and 0 gives 0.
      const auto enc = static_cast<int>(std::lround(255 * std::pow(a / 255.0f, 1 / 2.2f)));
      const ImU32 col = IM_COL32(enc, enc, enc, static_cast<int>(a));
      dl->PrimWriteVtx(v(cx - w / 2, y), v(0, f * tex->v1), col);
      dl->PrimWriteVtx(v(cx + w / 2, y), v(tex->u1, f * tex->v1), col);
    }
    for (int k = 0; k < 32; ++k) {
      // Each edge wrote its left vertex, then its right, so i0 and i0 + 1 are a strip's top and
      // the next two its bottom. The two triangles share the diagonal from i0 to i0 + 3.
      const ImDrawIdx i0 = static_cast<ImDrawIdx>(base_idx + 2 * k);
      dl->PrimWriteIdx(i0);
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(i0 + 1));
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(i0 + 3));
      dl->PrimWriteIdx(i0);
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(i0 + 3));
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(i0 + 2));
    }
    dl->PopTextureID();
    dl->PopClipRect();
    // Back to the upper channel, or the dim layer and outline would end up beneath the text.
    dl->ChannelsSetCurrent(1);
  }

  // Dim, outline.
  if (t < 0.99f) dl->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y1), home::scaled(look::bg(), (1 - t) * 0.2f), 4);
  // The outline starts at 30% strength as soon as the lift begins, so it is visible early in the
  // change, and is twice as thick as the resting one.
  if (t > 0.01f) kit::inner_rect(dl, v(r.x0, r.y0), v(r.x1, r.y1), home::scaled(look::text(), std::max(t, 0.3f)), 4, 2);
  else kit::inner_rect(dl, v(r.x0, r.y0), v(r.x1, r.y1), look::rule(), 4, 1);
  dl->ChannelsMerge();
  return out;
}

}  // namespace tulvitv::app
