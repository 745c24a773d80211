#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/look/atlas_build.hpp"
#include "embedded/font_bold.hpp"
#include "embedded/font_semibold.hpp"

namespace look = tulvitv::app::look;

namespace {

// Latin, a few typographic marks and Cyrillic (which the embedded cuts lack, so merged faces
// take it from the next font, or leave it out).
constexpr ImWchar RANGES[] = {0x0020, 0x007E, 0x00A0, 0x00FF, 0x2013, 0x2026, 0x0410, 0x044F, 0};

struct Face {
  float size;
  bool merge_default;      // the toolkit's own font merged behind the cut (oversampled 3×)
  float multiply = 1.0f;   // the rasteriser's multiply
};

ImFont* add(ImFontAtlas& atlas, std::string_view bytes, const Face& f) {
  ImFontConfig cfg;
  cfg.FontDataOwnedByAtlas = false;
  cfg.OversampleH = cfg.OversampleV = 1;
  cfg.PixelSnapH = false;
  cfg.RasterizerMultiply = f.multiply;
  ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), f.size,
                                            &cfg, RANGES);
  if (f.merge_default) {
    ImFontConfig more;
    more.MergeMode = true;
    more.SizePixels = f.size;
    more.GlyphRanges = RANGES;
    atlas.AddFontDefault(&more);
  }
  return font;
}

// An atlas as the program fills it: faces of both cuts at several sizes, some with a font merged
// behind, and a rectangle of its own (the replacement mark's).
void fill(ImFontAtlas& atlas, const std::vector<Face>& faces) {
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  for (size_t i = 0; i < faces.size(); ++i)
    add(atlas, i % 2 ? tulvitv::embedded::font_semibold() : tulvitv::embedded::font_bold(), faces[i]);
  atlas.AddCustomRectRegular(13, 17);
}

// Everything a frame reads from a built atlas: the texture, the white pixel and lines, the
// custom rectangles and every face's metrics and glyph table.
void expect_same(const ImFontAtlas& want, const ImFontAtlas& got, const std::string& what) {
  ASSERT_EQ(want.TexWidth, got.TexWidth) << what;
  ASSERT_EQ(want.TexHeight, got.TexHeight) << what;
  ASSERT_TRUE(want.TexPixelsAlpha8 && got.TexPixelsAlpha8) << what;
  EXPECT_EQ(0, std::memcmp(want.TexPixelsAlpha8, got.TexPixelsAlpha8,
                           static_cast<size_t>(want.TexWidth) * static_cast<size_t>(want.TexHeight)))
      << what << ": the pixels differ";
  EXPECT_EQ(want.TexUvWhitePixel.x, got.TexUvWhitePixel.x) << what;
  EXPECT_EQ(want.TexUvWhitePixel.y, got.TexUvWhitePixel.y) << what;
  EXPECT_EQ(0, std::memcmp(want.TexUvLines, got.TexUvLines, sizeof want.TexUvLines)) << what;
  EXPECT_EQ(want.TexReady, got.TexReady) << what;
  ASSERT_EQ(want.CustomRects.Size, got.CustomRects.Size) << what;
  for (int i = 0; i < want.CustomRects.Size; ++i) {
    EXPECT_EQ(want.CustomRects[i].X, got.CustomRects[i].X) << what << " rect " << i;
    EXPECT_EQ(want.CustomRects[i].Y, got.CustomRects[i].Y) << what << " rect " << i;
  }
  ASSERT_EQ(want.Fonts.Size, got.Fonts.Size) << what;
  for (int f = 0; f < want.Fonts.Size; ++f) {
    const ImFont& a = *want.Fonts[f];
    const ImFont& b = *got.Fonts[f];
    const std::string face = what + " face " + std::to_string(f);
    EXPECT_EQ(a.FontSize, b.FontSize) << face;
    EXPECT_EQ(a.Ascent, b.Ascent) << face;
    EXPECT_EQ(a.Descent, b.Descent) << face;
    EXPECT_EQ(a.FallbackAdvanceX, b.FallbackAdvanceX) << face;
    EXPECT_EQ(a.ConfigDataCount, b.ConfigDataCount) << face;
    ASSERT_EQ(a.Glyphs.Size, b.Glyphs.Size) << face;
    for (int g = 0; g < a.Glyphs.Size; ++g) {
      const ImFontGlyph& x = a.Glyphs[g];
      const ImFontGlyph& y = b.Glyphs[g];
      const std::string glyph = face + " glyph U+" + std::to_string(x.Codepoint);
      EXPECT_EQ(x.Codepoint, y.Codepoint) << glyph;
      EXPECT_EQ(x.Visible, y.Visible) << glyph;
      EXPECT_EQ(x.AdvanceX, y.AdvanceX) << glyph;
      EXPECT_EQ(0, std::memcmp(&x.X0, &y.X0, sizeof(float) * 8)) << glyph << ": box or texture coordinates";
    }
    EXPECT_EQ(a.IndexAdvanceX.Size, b.IndexAdvanceX.Size) << face;
  }
}

// The kept-glyph builder lays out the very atlas the toolkit's own builder does, on a first
// build and on rebuilds that find most glyphs kept: one face more, another text size, a
// character range more.
TEST(KeptGlyphBuilder, BuildsTheToolkitsOwnAtlasFromKeptGlyphs) {
  const std::vector<Face> start{{16, false}, {22, true}, {13, false, 1.4f}, {30, false}};
  std::vector<Face> more = start;
  more.push_back({40, true});
  more.push_back({18, false});
  std::vector<Face> other{{17, false}, {24, true}};
  struct Step {
    const char* name;
    std::vector<Face> faces;
  };
  for (const Step& s : std::vector<Step>{{"first", start}, {"one more face", more}, {"again", more}, {"other sizes", other}}) {
    ImFontAtlas stock, kept;
    fill(stock, s.faces);
    fill(kept, s.faces);
    kept.FontBuilderIO = look::kept_glyph_builder();
    ASSERT_TRUE(stock.Build()) << s.name;
    ASSERT_TRUE(kept.Build()) << s.name;
    expect_same(stock, kept, s.name);
  }
}

// Kept pixels follow the atlas: a rebuild with the same faces draws nothing new, and glyphs of
// faces the last build did not hold are let go.
TEST(KeptGlyphBuilder, KeepsOnlyTheLastBuildsGlyphs) {
  auto build = [](const std::vector<Face>& faces) {
    ImFontAtlas atlas;
    fill(atlas, faces);
    atlas.FontBuilderIO = look::kept_glyph_builder();
    EXPECT_TRUE(atlas.Build());
    return look::kept_glyph_count();
  };
  const size_t one = build({{16, false}});
  ASSERT_GT(one, 90u);  // printable ASCII at least
  EXPECT_EQ(build({{16, false}}), one);
  const size_t two = build({{16, false}, {21, false}});
  EXPECT_GT(two, one);
  EXPECT_EQ(build({{16, false}}), one);
}

}  // namespace
