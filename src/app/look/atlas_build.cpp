#include "app/look/atlas_build.hpp"

// The rectangle packer's header first: the TrueType packer then uses its types, as the toolkit's
// builder does, and both hand the same context to the same library.
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tulvitv::app::look {

namespace {

// One glyph of one font file at one size, drawn as the builder draws it.
struct GlyphKey {
  uint64_t font = 0;      // the file's fingerprint (`fingerprint`) and its face index
  uint32_t size = 0;      // the configuration's `SizePixels`, bit for bit
  uint32_t multiply = 0;  // `RasterizerMultiply`, bit for bit
  uint32_t codepoint = 0;
  uint8_t over_h = 0, over_v = 0;
  int16_t padding = 0;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    uint64_t h = k.font;
    for (uint64_t v : {uint64_t{k.size}, uint64_t{k.multiply}, uint64_t{k.codepoint},
                       uint64_t{k.over_h} << 8 | k.over_v, static_cast<uint64_t>(static_cast<uint16_t>(k.padding))})
      h = (h ^ v) * 0x100000001b3ull;
    return static_cast<size_t>(h);
  }
};

// A glyph's rectangle as the packer places it (its padding on the left and top included), and
// the packed-character record the TrueType packer wrote for it at the rectangle's origin.
struct KeptGlyph {
  std::vector<unsigned char> pixels;  // w × h, one byte of coverage a pixel
  int w = 0, h = 0;
  stbtt_packedchar placed{};
  uint64_t build = 0;  // the last build that used it
};

struct Kept {
  std::mutex m;
  std::unordered_map<GlyphKey, KeptGlyph, GlyphKeyHash> glyphs;
  uint64_t builds = 0;
};

Kept& kept() {
  static Kept k;
  return k;
}

// A font file is known by its size, its face index and its table directory: the directory holds
// each table's checksum, so two different files practically never share it. The toolkit's own
// font is unpacked anew for every atlas, at a new address each time, so the address cannot serve.
uint64_t fingerprint(const ImFontConfig& cfg) {
  const auto* data = static_cast<const unsigned char*>(cfg.FontData);
  const size_t size = static_cast<size_t>(std::max(cfg.FontDataSize, 0));
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001b3ull; };
  mix(size);
  mix(static_cast<uint64_t>(cfg.FontNo));
  const int offset = data ? stbtt_GetFontOffsetForIndex(data, cfg.FontNo) : -1;
  if (offset < 0 || static_cast<size_t>(offset) + 12 > size) return h;
  const size_t tables = size_t{data[offset + 4]} << 8 | data[offset + 5];
  const size_t end = std::min(size, static_cast<size_t>(offset) + 12 + tables * 16);
  for (size_t i = 0; i < end; ++i) mix(data[i]);
  return h;
}

// Draws one glyph exactly as the TrueType packer draws it into its packed rectangle (padding,
// oversampling and its filter included), into a buffer of the rectangle's own size.
KeptGlyph draw_glyph(const stbtt_fontinfo& info, const ImFontConfig& cfg, int codepoint, const stbrp_rect& rect,
                     int padding) {
  KeptGlyph g;
  g.w = rect.w;
  g.h = rect.h;
  g.pixels.assign(static_cast<size_t>(g.w) * static_cast<size_t>(g.h), 0);
  if (g.w <= 0 || g.h <= 0) return g;
  stbtt_pack_context spc{};
  // The context's own size serves only packing, which this does not do (the packer divides by
  // the width less the padding, which a space's rectangle would make zero); the pixels are
  // handed over after it, since the context would clear as many as its size.
  stbtt_PackBegin(&spc, nullptr, g.w + padding + 1, g.h + padding + 1, g.w, padding, nullptr);
  spc.pixels = g.pixels.data();
  stbtt_pack_range range{};
  range.font_size = cfg.SizePixels;
  range.array_of_unicode_codepoints = &codepoint;
  range.num_chars = 1;
  range.chardata_for_range = &g.placed;
  range.h_oversample = static_cast<unsigned char>(cfg.OversampleH);
  range.v_oversample = static_cast<unsigned char>(cfg.OversampleV);
  stbrp_rect r{};
  r.w = rect.w;
  r.h = rect.h;
  r.was_packed = 1;
  stbtt_PackFontRangesRenderIntoRects(&spc, &info, &range, 1, &r);
  stbtt_PackEnd(&spc);
  if (cfg.RasterizerMultiply != 1.0f) {
    unsigned char table[256];
    ImFontAtlasBuildMultiplyCalcLookupTable(table, cfg.RasterizerMultiply);
    ImFontAtlasBuildMultiplyRectAlpha8(table, g.pixels.data(), r.x, r.y, r.w, r.h, g.w);
  }
  return g;
}

// What one configuration (a font file merged into a face) brings to the build.
struct Source {
  stbtt_fontinfo info{};
  int dst = -1;                 // index of its face in the atlas's fonts
  std::vector<int> codepoints;  // the characters it draws, ascending
  std::vector<stbrp_rect> rects;
  std::vector<stbtt_packedchar> placed;
  uint64_t font = 0;
};

bool build(ImFontAtlas* atlas) {
  IM_ASSERT(atlas->ConfigData.Size > 0);
  ImFontAtlasBuildInit(atlas);
  atlas->TexID = nullptr;
  atlas->TexWidth = atlas->TexHeight = 0;
  atlas->TexUvScale = ImVec2(0.0f, 0.0f);
  atlas->TexUvWhitePixel = ImVec2(0.0f, 0.0f);
  atlas->ClearTexData();

  // 1. Each configuration's font and face, and the highest character each face asks for.
  std::vector<Source> src(static_cast<size_t>(atlas->ConfigData.Size));
  std::vector<int> highest(static_cast<size_t>(atlas->Fonts.Size), 0);
  for (int i = 0; i < atlas->ConfigData.Size; ++i) {
    const ImFontConfig& cfg = atlas->ConfigData[i];
    Source& s = src[static_cast<size_t>(i)];
    for (int f = 0; f < atlas->Fonts.Size && s.dst < 0; ++f)
      if (cfg.DstFont == atlas->Fonts[f]) s.dst = f;
    if (s.dst < 0) return false;
    const auto* data = static_cast<const unsigned char*>(cfg.FontData);
    const int offset = stbtt_GetFontOffsetForIndex(data, cfg.FontNo);
    if (offset < 0 || !stbtt_InitFont(&s.info, data, offset)) return false;
    s.font = fingerprint(cfg);
    const ImWchar* ranges = cfg.GlyphRanges ? cfg.GlyphRanges : atlas->GetGlyphRangesDefault();
    for (const ImWchar* r = ranges; r[0] && r[1]; r += 2)
      highest[static_cast<size_t>(s.dst)] = std::max(highest[static_cast<size_t>(s.dst)], static_cast<int>(r[1]));
  }

  // 2. Each character of a face comes from the first of its configurations whose font has it.
  std::vector<std::vector<bool>> taken(highest.size());
  for (size_t f = 0; f < highest.size(); ++f) taken[f].assign(static_cast<size_t>(highest[f]) + 1, false);
  for (int i = 0; i < atlas->ConfigData.Size; ++i) {
    const ImFontConfig& cfg = atlas->ConfigData[i];
    Source& s = src[static_cast<size_t>(i)];
    std::vector<bool>& face = taken[static_cast<size_t>(s.dst)];
    std::vector<bool> mine(face.size(), false);
    const ImWchar* ranges = cfg.GlyphRanges ? cfg.GlyphRanges : atlas->GetGlyphRangesDefault();
    for (const ImWchar* r = ranges; r[0] && r[1]; r += 2)
      for (unsigned cp = r[0]; cp <= r[1]; ++cp) {
        if (face[cp] || !stbtt_FindGlyphIndex(&s.info, static_cast<int>(cp))) continue;
        face[cp] = mine[cp] = true;
      }
    for (size_t cp = 0; cp < mine.size(); ++cp)
      if (mine[cp]) s.codepoints.push_back(static_cast<int>(cp));
  }

  // 3. Every glyph's rectangle: its box at the configuration's scale, with the padding and the
  // oversampling's extra columns and rows.
  const int padding = atlas->TexGlyphPadding;
  int surface = 0;
  for (int i = 0; i < atlas->ConfigData.Size; ++i) {
    const ImFontConfig& cfg = atlas->ConfigData[i];
    Source& s = src[static_cast<size_t>(i)];
    s.rects.assign(s.codepoints.size(), stbrp_rect{});
    s.placed.assign(s.codepoints.size(), stbtt_packedchar{});
    const float scale = cfg.SizePixels > 0 ? stbtt_ScaleForPixelHeight(&s.info, cfg.SizePixels)
                                           : stbtt_ScaleForMappingEmToPixels(&s.info, -cfg.SizePixels);
    for (size_t g = 0; g < s.codepoints.size(); ++g) {
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      const int glyph = stbtt_FindGlyphIndex(&s.info, s.codepoints[g]);
      stbtt_GetGlyphBitmapBoxSubpixel(&s.info, glyph, scale * cfg.OversampleH, scale * cfg.OversampleV, 0, 0, &x0, &y0,
                                      &x1, &y1);
      s.rects[g].w = static_cast<stbrp_coord>(x1 - x0 + padding + cfg.OversampleH - 1);
      s.rects[g].h = static_cast<stbrp_coord>(y1 - y0 + padding + cfg.OversampleV - 1);
      surface += s.rects[g].w * s.rects[g].h;
    }
  }

  // 4. The width from the surface, as the toolkit picks it; then the toolkit's own rectangles
  // (mouse cursors, lines, the program's custom ones) first, each face's glyphs after them.
  const int side = static_cast<int>(std::sqrt(static_cast<float>(surface))) + 1;
  atlas->TexHeight = 0;
  if (atlas->TexDesiredWidth > 0)
    atlas->TexWidth = atlas->TexDesiredWidth;
  else
    atlas->TexWidth = side >= 4096 * 0.7f ? 4096 : side >= 2048 * 0.7f ? 2048 : side >= 1024 * 0.7f ? 1024 : 512;
  constexpr int TALLEST = 1024 * 32;
  stbtt_pack_context spc{};
  stbtt_PackBegin(&spc, nullptr, atlas->TexWidth, TALLEST, 0, padding, nullptr);
  ImFontAtlasBuildPackCustomRects(atlas, spc.pack_info);
  for (Source& s : src) {
    if (s.rects.empty()) continue;
    stbrp_pack_rects(static_cast<stbrp_context*>(spc.pack_info), s.rects.data(), static_cast<int>(s.rects.size()));
    for (const stbrp_rect& r : s.rects)
      if (r.was_packed) atlas->TexHeight = std::max(atlas->TexHeight, r.y + r.h);
  }
  stbtt_PackEnd(&spc);

  // 5. The pixels: each glyph's kept pixels copied to its rectangle; a glyph not kept yet is
  // drawn once and kept.
  atlas->TexHeight = (atlas->Flags & ImFontAtlasFlags_NoPowerOfTwoHeight)
                         ? atlas->TexHeight + 1
                         : static_cast<int>(std::bit_ceil(static_cast<unsigned>(atlas->TexHeight)));
  atlas->TexUvScale = ImVec2(1.0f / static_cast<float>(atlas->TexWidth), 1.0f / static_cast<float>(atlas->TexHeight));
  const size_t bytes = static_cast<size_t>(atlas->TexWidth) * static_cast<size_t>(atlas->TexHeight);
  atlas->TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(bytes));
  std::memset(atlas->TexPixelsAlpha8, 0, bytes);
  {
    Kept& k = kept();
    std::lock_guard lk(k.m);
    const uint64_t now = ++k.builds;
    for (int i = 0; i < atlas->ConfigData.Size; ++i) {
      const ImFontConfig& cfg = atlas->ConfigData[i];
      Source& s = src[static_cast<size_t>(i)];
      for (size_t g = 0; g < s.codepoints.size(); ++g) {
        const stbrp_rect& r = s.rects[g];
        if (!r.was_packed || r.w == 0 || r.h == 0) continue;
        const GlyphKey key{s.font,
                           std::bit_cast<uint32_t>(cfg.SizePixels),
                           std::bit_cast<uint32_t>(cfg.RasterizerMultiply),
                           static_cast<uint32_t>(s.codepoints[g]),
                           static_cast<uint8_t>(cfg.OversampleH),
                           static_cast<uint8_t>(cfg.OversampleV),
                           static_cast<int16_t>(padding)};
        auto it = k.glyphs.find(key);
        if (it == k.glyphs.end() || it->second.w != r.w || it->second.h != r.h)
          it = k.glyphs.insert_or_assign(key, draw_glyph(s.info, cfg, s.codepoints[g], r, padding)).first;
        KeptGlyph& kg = it->second;
        kg.build = now;
        for (int y = 0; y < kg.h; ++y)
          std::memcpy(atlas->TexPixelsAlpha8 + static_cast<size_t>(r.y + y) * static_cast<size_t>(atlas->TexWidth) + r.x,
                      kg.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(kg.w), static_cast<size_t>(kg.w));
        stbtt_packedchar pc = kg.placed;
        pc.x0 = static_cast<unsigned short>(pc.x0 + r.x);
        pc.x1 = static_cast<unsigned short>(pc.x1 + r.x);
        pc.y0 = static_cast<unsigned short>(pc.y0 + r.y);
        pc.y1 = static_cast<unsigned short>(pc.y1 + r.y);
        s.placed[g] = pc;
      }
    }
    // Glyphs of faces no longer in the atlas (another text size, say) are let go.
    std::erase_if(k.glyphs, [now](const auto& e) { return e.second.build != now; });
  }

  // 6. The faces and their glyph tables, as the toolkit sets them up.
  for (int i = 0; i < atlas->ConfigData.Size; ++i) {
    ImFontConfig& cfg = atlas->ConfigData[i];
    Source& s = src[static_cast<size_t>(i)];
    if (s.codepoints.empty()) continue;
    ImFont* font = cfg.DstFont;
    const float scale = stbtt_ScaleForPixelHeight(&s.info, cfg.SizePixels);
    int up = 0, down = 0, gap = 0;
    stbtt_GetFontVMetrics(&s.info, &up, &down, &gap);
    // Rounded away from the baseline by a pixel, then cut toward zero, as the toolkit does.
    const float ascent = std::trunc(static_cast<float>(up) * scale + (up > 0 ? 1.0f : -1.0f));
    const float descent = std::trunc(static_cast<float>(down) * scale + (down > 0 ? 1.0f : -1.0f));
    ImFontAtlasBuildSetupFont(atlas, font, &cfg, ascent, descent);
    const float off_x = cfg.GlyphOffset.x;
    const float off_y = cfg.GlyphOffset.y + IM_ROUND(font->Ascent);
    for (size_t g = 0; g < s.codepoints.size(); ++g) {
      stbtt_aligned_quad q{};
      float x = 0, y = 0;
      stbtt_GetPackedQuad(s.placed.data(), atlas->TexWidth, atlas->TexHeight, static_cast<int>(g), &x, &y, &q, 0);
      font->AddGlyph(&cfg, static_cast<ImWchar>(s.codepoints[g]), q.x0 + off_x, q.y0 + off_y, q.x1 + off_x,
                     q.y1 + off_y, q.s0, q.t0, q.s1, q.t1, s.placed[g].xadvance);
    }
  }
  ImFontAtlasBuildFinish(atlas);
  return true;
}

const ImFontBuilderIO BUILDER{&build};

}  // namespace

const ImFontBuilderIO* kept_glyph_builder() { return &BUILDER; }

size_t kept_glyph_count() {
  Kept& k = kept();
  std::lock_guard lk(k.m);
  return k.glyphs.size();
}

}  // namespace tulvitv::app::look
