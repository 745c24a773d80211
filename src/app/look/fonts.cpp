#include "app/look/fonts.hpp"

#include <imgui_internal.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>

#include "app/look/atlas_build.hpp"
#include "embedded/font_bold.hpp"
#include "embedded/font_semibold.hpp"
#include "platform/env.hpp"
#include "platform/sys.hpp"
#include "text.hpp"

namespace tulvitv::app::look {

namespace {

constexpr std::string_view BOLD = "BarlowCondensed-Bold";
constexpr std::string_view SEMIBOLD = "BarlowCondensed-SemiBold";

// Characters baked into every face from the start: ASCII, Latin-1 (Western European names), the
// typographic punctuation (dashes, quotes, bullet, the ellipsis of `fit`, angle quotes) and a few
// symbols; the replacement mark is added apart (`reserve_mark`). Every glyph costs atlas space
// and build time at every size, and start-up bakes a dozen faces, so other characters (Latin
// Extended-A, Greek or Cyrillic channel names, say) are added when a text that holds them is
// measured or drawn through the kit (`note_text`). Each character is taken from the first font
// of the family that has it; characters no font has are left out.
constexpr ImWchar BASE_RANGES[] = {
    0x0020, 0x007E, 0x00A0, 0x00FF, 0x2013, 0x2014, 0x2018, 0x201E, 0x2022, 0x2022,
    0x2026, 0x2026, 0x2039, 0x203A, 0x20AC, 0x20AC, 0x2122, 0x2122, 0x2190, 0x2193, 0x2713, 0x2713,
};
// At most this many characters are added on demand, so that odd input cannot grow the atlas
// without bound.
constexpr size_t MAX_EXTRA_CHARS = 4096;

bool in_base(char32_t cp) {
  if (cp == kReplacementMark) return true;  // every face has it, under `kMarkSlot`
  for (size_t i = 0; i < std::size(BASE_RANGES); i += 2)
    if (cp >= BASE_RANGES[i] && cp <= BASE_RANGES[i + 1]) return true;
  return false;
}

// Usable by the atlas builder: a font the TrueType reader can open (a bad file would make the
// whole atlas fail to build) and whose tables all lie inside the file. The reader is given no
// length: a file cut short would send it past the end of the bytes.
bool usable_font(std::string_view bytes) {
  if (bytes.size() < 12) return false;
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int offset = stbtt_GetFontOffsetForIndex(data, 0);
  if (offset < 0 || static_cast<size_t>(offset) + 12 > bytes.size()) return false;
  const auto be16 = [&](size_t at) { return size_t(data[at]) << 8 | data[at + 1]; };
  const auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
  const size_t dir = static_cast<size_t>(offset);
  const size_t tables = be16(dir + 4);
  if (dir + 12 + tables * 16 > bytes.size()) return false;
  for (size_t i = 0; i < tables; ++i) {
    const size_t entry = dir + 12 + i * 16;
    const size_t at = be32(entry + 8), length = be32(entry + 12);
    if (at > bytes.size() || length > bytes.size() - at) return false;
  }
  stbtt_fontinfo info;
  return stbtt_InitFont(&info, data, offset) != 0;
}

// The replacement mark of one face. Baked under its own code point, U+FFFD would make the
// toolkit's lookup table of the face 65,534 entries long (six bytes each), built anew at every
// build of the atlas. So the atlas keeps a rectangle free for it, and after each build the glyph
// is drawn there and added to the face under `kMarkSlot`, exactly as the toolkit's builder would
// have placed and drawn it.
struct Mark {
  ImFont* font = nullptr;
  int rect = -1;          // the atlas's rectangle: the glyph with a pixel of padding around it
  stbtt_fontinfo info{};  // the family's first font that has U+FFFD (its bytes outlive the atlas)
  int glyph = 0;
  float scale = 0;               // font units to pixels, as the builder scales the face
  int x0 = 0, y0 = 0, w = 0, h = 0;  // the glyph's box in pixels, from the pen on the baseline
  float advance = 0;             // pixels
};

// Baked faces of the current atlas. Keyed by the atlas so that a new ImGui context starts over.
struct Baker {
  FontDefinitions defs = FontDefinitions::toolkit_default();
  ImFontAtlas* atlas = nullptr;
  std::map<std::pair<Family, int>, ImFont*> faces;
  std::set<std::pair<Family, int>> wanted;
  std::vector<Mark> marks;  // one for each face whose family has the mark, in the atlas's rectangles
  bool texture_stale = false;
  // Characters added on demand, and the glyph ranges every face is built with (base + extra,
  // zero-terminated). The atlas keeps pointers to `ranges` in its configurations.
  std::set<ImWchar> extra;
  std::vector<ImWchar> ranges{std::begin(BASE_RANGES), std::end(BASE_RANGES)};
  bool ranges_stale = false;

  Baker() { ranges.push_back(0); }
};

Baker& baker() {
  static Baker b;
  return b;
}

// The context whose atlas the baker serves is going: its faces, and the characters noted for it,
// go with it. The next context starts as the first did, with the base characters and whatever
// was noted while no context was there.
void forget_atlas(ImGuiContext*, ImGuiContextHook* hook) {
  Baker& b = baker();
  // The toolkit has freed the context's atlas by now; the hook knows which one it was.
  if (b.atlas != hook->UserData) return;
  b.atlas = nullptr;
  b.faces.clear();
  b.wanted.clear();
  b.marks.clear();
  b.texture_stale = false;
  b.extra.clear();
  b.ranges.assign(std::begin(BASE_RANGES), std::end(BASE_RANGES));
  b.ranges.push_back(0);
  b.ranges_stale = false;
}

ImFontAtlas* current_atlas() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx) return nullptr;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  Baker& b = baker();
  // A new context gets a new atlas (possibly at the old address, but then empty).
  if (b.atlas != atlas || (atlas->Fonts.empty() && !b.faces.empty())) {
    if (b.atlas != atlas) {
      ImGuiContextHook hook;
      hook.Type = ImGuiContextHookType_Shutdown;
      hook.Callback = forget_atlas;
      hook.UserData = atlas;
      ImGui::AddContextHook(ctx, &hook);
    }
    b.atlas = atlas;
    // The texture is as tall as its faces need, not rounded up to a power of two.
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    // Every build lays out all faces again; this builder draws only glyphs it has not drawn.
    atlas->FontBuilderIO = kept_glyph_builder();
    b.faces.clear();
    b.wanted.clear();
    b.marks.clear();
    b.ranges_stale = true;  // the first build picks up characters noted before
  }
  return atlas;
}

int pixel_key(float size) { return std::max(1, static_cast<int>(std::lround(size))); }

// Keeps a rectangle of the atlas for the replacement mark of `font`, taken from the first font of
// `names` that has it (as the builder merges a family, character by character).
void reserve_mark(ImFontAtlas* atlas, ImFont* font, const std::vector<std::string>& names, int px) {
  Baker& b = baker();
  for (const std::string& name : names) {
    auto data = b.defs.font_data.find(name);
    if (data == b.defs.font_data.end() || data->second.toolkit_default) continue;
    Mark m;
    auto* bytes = reinterpret_cast<const unsigned char*>(data->second.bytes.data());
    const int offset = stbtt_GetFontOffsetForIndex(bytes, 0);
    if (offset < 0 || !stbtt_InitFont(&m.info, bytes, offset)) continue;
    m.glyph = stbtt_FindGlyphIndex(&m.info, kReplacementMark);
    if (m.glyph == 0) continue;
    m.font = font;
    m.scale = stbtt_ScaleForPixelHeight(&m.info, static_cast<float>(px));
    int x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&m.info, m.glyph, m.scale, m.scale, &m.x0, &m.y0, &x1, &y1);
    m.w = x1 - m.x0;
    m.h = y1 - m.y0;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&m.info, m.glyph, &advance, &bearing);
    m.advance = m.scale * static_cast<float>(advance);
    m.rect = atlas->AddCustomRectRegular(m.w + 2, m.h + 2);
    b.marks.push_back(m);
    return;
  }
}

// Adds the face of `family` at `px` pixels to the atlas (not yet built).
ImFont* add_face(ImFontAtlas* atlas, Family family, int px) {
  Baker& b = baker();
  auto it = b.defs.families.find(family_name(family));
  std::vector<std::string> names;
  if (it != b.defs.families.end()) names = it->second;
  ImFont* font = nullptr;
  for (const std::string& name : names) {
    auto data = b.defs.font_data.find(name);
    if (data == b.defs.font_data.end()) continue;
    ImFontConfig cfg;
    cfg.SizePixels = static_cast<float>(px);
    cfg.MergeMode = font != nullptr;
    cfg.OversampleH = 1;  // sub-pixel positions matter little at these sizes; halves the work
    cfg.OversampleV = 1;
    cfg.PixelSnapH = false;  // keeps advances linear in the size, so measuring scales exactly
    cfg.GlyphRanges = b.ranges.data();
    snprintf(cfg.Name, sizeof cfg.Name, "%s %dpx", std::string(family_name(family)).c_str(), px);
    ImFont* added = nullptr;
    if (data->second.toolkit_default) {
      added = atlas->AddFontDefault(&cfg);
    } else {
      // The bytes are embedded or kept alive by the definitions. Given as not its own, the atlas
      // would copy the whole file for every face and size (tens of copies of the same fonts);
      // given as its own, it keeps the pointer, and is told right after that it owns nothing,
      // so that clearing the atlas never frees them.
      cfg.FontDataOwnedByAtlas = true;
      const int configs = atlas->ConfigData.Size;
      added = atlas->AddFontFromMemoryTTF(const_cast<char*>(data->second.bytes.data()),
                                          static_cast<int>(data->second.bytes.size()),
                                          cfg.SizePixels, &cfg, b.ranges.data());
      for (int i = configs; i < atlas->ConfigData.Size; ++i) atlas->ConfigData[i].FontDataOwnedByAtlas = false;
    }
    if (!font) font = added;
  }
  if (!font) {
    // A family with no usable font still draws, in the toolkit's built-in font.
    ImFontConfig cfg;
    cfg.SizePixels = static_cast<float>(px);
    font = atlas->AddFontDefault(&cfg);
  }
  reserve_mark(atlas, font, names, px);
  return font;
}

// Builds the atlas: one byte of coverage a pixel. The window's texture reads it as premultiplied
// white (a, a, a, a).
void build(ImFontAtlas* atlas) {
  atlas->Build();
  place_marks(atlas);
  baker().texture_stale = true;
}

// Rebuilds `ranges` from the base and the extra characters and points every configuration of
// the atlas at it.
void refresh_ranges(ImFontAtlas* atlas) {
  Baker& b = baker();
  std::vector<ImWchar> r(std::begin(BASE_RANGES), std::end(BASE_RANGES));
  for (auto it = b.extra.begin(); it != b.extra.end();) {
    ImWchar first = *it, last = *it;
    for (++it; it != b.extra.end() && *it == last + 1; ++it) last = *it;
    r.push_back(first);
    r.push_back(last);
  }
  r.push_back(0);
  b.ranges = std::move(r);
  for (ImFontConfig& cfg : atlas->ConfigData) cfg.GlyphRanges = b.ranges.data();
  b.ranges_stale = false;
}

// Bakes every wanted face and the characters noted since the last build; the atlas must not be
// locked by an open frame.
void bake_wanted(ImFontAtlas* atlas) {
  Baker& b = baker();
  if (b.wanted.empty() && !b.ranges_stale) return;
  if (b.ranges_stale) refresh_ranges(atlas);
  for (const auto& key : b.wanted) {
    if (!b.faces.contains(key)) b.faces[key] = add_face(atlas, key.first, key.second);
  }
  b.wanted.clear();
  build(atlas);
}

}  // namespace

void place_marks(ImFontAtlas* atlas) {
  if (!atlas->TexPixelsAlpha8) return;
  std::set<ImFont*> touched;
  for (const Mark& m : baker().marks) {
    if (m.rect < 0 || m.rect >= atlas->CustomRects.Size) continue;
    const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(m.rect);
    if (!r->IsPacked() || m.font->FindGlyphNoFallback(kMarkSlot)) continue;
    // Drawn as the builder draws a glyph: one byte of coverage, no oversampling, inside the padding.
    const int x = r->X + 1, y = r->Y + 1;
    if (m.w > 0 && m.h > 0)
      stbtt_MakeGlyphBitmap(&m.info, atlas->TexPixelsAlpha8 + static_cast<size_t>(y) * atlas->TexWidth + x, m.w,
                            m.h, atlas->TexWidth, m.scale, m.scale, m.glyph);
    // Placed as the builder places a glyph: from the pen, the baseline at the face's rounded ascent.
    const float gx = static_cast<float>(m.x0), gy = static_cast<float>(m.y0) + IM_ROUND(m.font->Ascent);
    const ImVec2 uv = atlas->TexUvScale;
    m.font->AddGlyph(m.font->ConfigData, kMarkSlot, gx, gy, gx + static_cast<float>(m.w), gy + static_cast<float>(m.h),
                     static_cast<float>(x) * uv.x, static_cast<float>(y) * uv.y, static_cast<float>(x + m.w) * uv.x,
                     static_cast<float>(y + m.h) * uv.y, m.advance);
    // The builder's tab glyph stays last, where the lookup expects it.
    ImVector<ImFontGlyph>& g = m.font->Glyphs;
    if (g.Size >= 2 && g[g.Size - 2].Codepoint == '\t') std::swap(g[g.Size - 2], g[g.Size - 1]);
    m.font->FallbackChar = kMarkSlot;
    touched.insert(m.font);
  }
  for (ImFont* font : touched) font->BuildLookupTable();
}

void set_text_size(float scale) {
  if (std::isnan(scale)) scale = 1.0f;
  TEXT_SIZE = std::clamp(scale, 1.0f, 1.5f);
}

float startup_text_size(const platform::Env& env, float profile_text_size) {
  float value = profile_text_size;
  if (auto v = env.get("KESTO_TEXT_SIZE")) {
    std::string_view s = *v;
    // A leading "+" is allowed, but not "+-".
    if (!s.empty() && s.front() == '+' && !(s.size() > 1 && s[1] == '-')) s.remove_prefix(1);
    float parsed = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed);
    // Only finite numbers read: a NaN would pass the clamp unchanged and poison every size, and
    // "inf" is no size either.
    if (!s.empty() && ec == std::errc() && end == s.data() + s.size() && std::isfinite(parsed))
      value = parsed;
  }
  if (std::isnan(value)) value = 1.0f;
  return std::clamp(value, 1.0f, 1.5f);
}

float sized(float design) {
  float s = TEXT_SIZE;
  if (PHONE || SIDEWAYS) s = (s - 1.0f) * 0.5f + 0.85f;
  return std::round((s - 1.0f) * std::min(design, 20.0f) + design);
}

std::string_view family_name(Family f) {
  switch (f) {
    case Family::Proportional: return "proportional";
    case Family::Monospace: return "monospace";
    case Family::Cond: return "tv-cond";
    case Family::Semi: return "tv-semi";
  }
  return "proportional";
}

FontDefinitions FontDefinitions::toolkit_default() {
  FontDefinitions d;
  d.font_data[std::string(TOOLKIT_FONT)] = FontData{nullptr, {}, true};
  d.families["proportional"] = {std::string(TOOLKIT_FONT)};
  d.families["monospace"] = {std::string(TOOLKIT_FONT)};
  return d;
}

void add_fallback_fonts(FontDefinitions& defs, std::span<const std::string_view> paths) {
  for (std::string_view path : paths) {
    auto file = platform::MappedFile::open(std::filesystem::path(path));
    if (!file || !usable_font(file->bytes())) continue;
    std::string name(path);
    defs.font_data[name] = FontData{file, file->bytes(), false};
    defs.families["proportional"].push_back(name);
    defs.families["monospace"].push_back(name);
  }
}

void register_fonts(FontDefinitions& defs) {
  std::vector<std::string> proportional;
  if (auto it = defs.families.find("proportional"); it != defs.families.end())
    proportional = it->second;

  defs.font_data[std::string(BOLD)] = FontData{nullptr, embedded::font_bold(), false};
  std::vector<std::string> cond{std::string(BOLD)};
  cond.insert(cond.end(), proportional.begin(), proportional.end());
  defs.families["tv-cond"] = std::move(cond);

  defs.font_data[std::string(SEMIBOLD)] = FontData{nullptr, embedded::font_semibold(), false};
  std::vector<std::string> semi{std::string(SEMIBOLD)};
  semi.insert(semi.end(), proportional.begin(), proportional.end());
  defs.families["tv-semi"] = std::move(semi);

  const std::string semibold(SEMIBOLD);
  for (const char* family : {"proportional", "monospace"}) {
    auto& list = defs.families[family];
    list.insert(list.begin(), semibold);
  }
}

void install_fonts(FontDefinitions defs) {
  Baker& b = baker();
  b.defs = std::move(defs);
  if (ImFontAtlas* atlas = current_atlas()) {
    // Faces already in the atlas were built from the old definitions: start the atlas over.
    if (!b.faces.empty() && !atlas->Locked) {
      atlas->Clear();
      b.marks.clear();
      ImGui::GetIO().FontDefault = nullptr;
      b.texture_stale = true;
    }
  }
  b.faces.clear();
  b.wanted.clear();
}

const FontDefinitions& installed_fonts() { return baker().defs; }

namespace {

// The baked face of the family nearest to `px`, if any.
ImFont* nearest(Family family, int px) {
  ImFont* best = nullptr;
  int best_d = 0;
  for (const auto& [k, font] : baker().faces) {
    if (k.first != family) continue;
    int d = std::abs(k.second - px);
    if (!best || d < best_d) best = font, best_d = d;
  }
  return best;
}

// A face to measure `f` with: any face of the family serves, as widths scale linearly with the
// size. Only when the family has none yet is the exact face baked (or asked for, in a frame).
ImFont* measuring_face(const Font& f) {
  ImFontAtlas* atlas = current_atlas();
  if (!atlas) return nullptr;
  const std::pair<Family, int> key{f.family, pixel_key(f.size)};
  const auto& faces = baker().faces;
  if (auto it = faces.find(key); it != faces.end()) return it->second;
  if (ImFont* font = nearest(f.family, key.second)) return font;
  return face(f);
}

}  // namespace

namespace {

// Every family gets a face before the first frame, so that a size first asked for inside a frame
// is measured exactly (scaled from its own family) while it waits to be baked.
void want_text_styles(Baker& b) {
  for (const Font& f : {TEXT_STYLES.body, TEXT_STYLES.small, TEXT_STYLES.button, TEXT_STYLES.heading,
                        Font{13, Family::Proportional}, Font{13, Family::Monospace}}) {
    const std::pair<Family, int> key{f.family, pixel_key(f.size)};
    if (!b.faces.contains(key)) b.wanted.insert(key);
  }
}

}  // namespace

ImFont* face(const Font& f) {
  ImFontAtlas* atlas = current_atlas();
  if (!atlas) return nullptr;
  Baker& b = baker();
  const std::pair<Family, int> key{f.family, pixel_key(f.size)};
  if (auto it = b.faces.find(key); it != b.faces.end()) return it->second;
  b.wanted.insert(key);
  if (!atlas->Locked) {
    // The first face of an atlas comes with the text styles' faces, which the first frame bakes
    // anyway: every build rasterises all the atlas's faces again.
    if (b.faces.empty()) want_text_styles(b);
    bake_wanted(atlas);
    return b.faces[key];
  }
  // Inside a frame: the nearest baked face of the family stands in until the next frame.
  ImFont* best = nearest(f.family, key.second);
  return best ? best : ImGui::GetFont();
}

bool prepare_fonts() {
  ImFontAtlas* atlas = current_atlas();
  if (!atlas || atlas->Locked) return false;
  Baker& b = baker();
  // Baked together: every build of the atlas rasterises all its faces again.
  want_text_styles(b);
  bake_wanted(atlas);
  ImFont* body = face(TEXT_STYLES.body);
  if (!atlas->IsBuilt()) build(atlas);
  ImGui::GetIO().FontDefault = body;
  bool stale = b.texture_stale;
  b.texture_stale = false;
  return stale;
}

bool faces_pending() {
  const Baker& b = baker();
  return !b.wanted.empty() || (b.ranges_stale && !b.faces.empty());
}

void note_text(std::string_view text) {
  // Plain ASCII (nearly every text) needs nothing.
  bool ascii = true;
  for (char c : text) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (ascii) return;
  Baker& b = baker();
  bool added = false;
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = text::next_cp(text, i);
    // ImGui keeps 16-bit characters; the rest cannot be baked.
    if (cp < 0x20 || cp > 0xFFFF || in_base(cp) || b.extra.size() >= MAX_EXTRA_CHARS) continue;
    added |= b.extra.insert(static_cast<ImWchar>(cp)).second;
  }
  if (!added) return;
  b.ranges_stale = true;
  ImFontAtlas* atlas = current_atlas();
  if (atlas && !atlas->Locked && !b.faces.empty()) bake_wanted(atlas);
}

ImVec2 text_extent(std::string_view text, const Font& f) {
  note_text(text);
  ImFont* font = measuring_face(f);
  if (!font || text.empty()) return ImVec2(0, font ? f.size : 0);
  return font->CalcTextSizeA(f.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

size_t fitting_prefix(std::string_view text, const Font& f, float max_w) {
  ImFont* font = measuring_face(f);
  if (!font) {
    note_text(text.substr(0, 256));
    return text.size();  // nothing to measure with: everything is zero wide, as `text_extent` says
  }
  // The toolkit's own measure, one character at a time and stopped at the first that overflows.
  const float scale = f.size / font->FontSize;
  const char* s = text.data();
  const char* end = s + text.size();
  float line = 0;
  size_t fits = 0;
  while (s < end) {
    unsigned int c = static_cast<unsigned char>(*s);
    const char* next = s + 1;
    if (c >= 0x80) {
      next = s + ImTextCharFromUtf8(&c, s, end);
      if (c == 0) break;
    }
    if (c == '\n') {
      line = 0;
    } else if (c != '\r') {
      const float adv = (static_cast<int>(c) < font->IndexAdvanceX.Size ? font->IndexAdvanceX.Data[c]
                                                                         : font->FallbackAdvanceX) * scale;
      if (line + adv > max_w) break;
      line += adv;
    }
    s = next;
    fits = static_cast<size_t>(s - text.data());
  }
  // Only what can show is baked: the start that fits and the character that did not.
  note_text(text.substr(0, std::min(text.size(), fits + 4)));
  return fits;
}

void draw_text(ImDrawList* dl, const Font& f, ImVec2 pos, ImU32 col, std::string_view text) {
  note_text(text);
  ImFont* font = face(f);
  if (!font || text.empty()) return;
  dl->AddText(font, f.size, pos, col, text.data(), text.data() + text.size());
}

void push_font(const Font& f) {
  ImFont* font = face(f);
  ImGui::PushFont(font ? font : ImGui::GetFont());
}

}  // namespace tulvitv::app::look
