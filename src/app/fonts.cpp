#include "app/fonts.hpp"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "embedded/font_bold.hpp"
#include "embedded/font_semibold.hpp"
#include "platform/env.hpp"

namespace tulvitv::app::home {

namespace {

constexpr std::string_view BOLD = "BarlowCondensed-Bold";
constexpr std::string_view SEMIBOLD = "BarlowCondensed-SemiBold";

// Characters baked into every face: the Latin, Greek and Cyrillic letters, punctuation (the
// ellipsis of `fit`), currency, arrows, shapes and common symbols. Each is taken from the first
// font of the family that has it; characters no font has are left out.
const ImWchar GLYPH_RANGES[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x1E00, 0x1EFF, 0x2000, 0x206F,
    0x20A0, 0x20CF, 0x2100, 0x2122, 0x2190, 0x2199, 0x25A0, 0x25FF, 0x2600, 0x266F,
    0x2713, 0x2718, 0xFFFD, 0xFFFD, 0,
};

// Usable by the atlas builder: a font the TrueType reader can open (a bad file would make the
// whole atlas fail to build).
bool usable_font(std::string_view bytes) {
  if (bytes.size() < 12) return false;
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int offset = stbtt_GetFontOffsetForIndex(data, 0);
  if (offset < 0 || static_cast<size_t>(offset) >= bytes.size()) return false;
  stbtt_fontinfo info;
  return stbtt_InitFont(&info, data, offset) != 0;
}

// Baked faces of the current atlas. Keyed by the atlas so that a new ImGui context starts over.
struct Baker {
  FontDefinitions defs = FontDefinitions::toolkit_default();
  ImFontAtlas* atlas = nullptr;
  std::map<std::pair<Family, int>, ImFont*> faces;
  std::set<std::pair<Family, int>> wanted;
  bool texture_stale = false;
};

Baker& baker() {
  static Baker b;
  return b;
}

ImFontAtlas* current_atlas() {
  if (!ImGui::GetCurrentContext()) return nullptr;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  Baker& b = baker();
  // A new context gets a new atlas (possibly at the old address, but then empty).
  if (b.atlas != atlas || (atlas->Fonts.empty() && !b.faces.empty())) {
    b.atlas = atlas;
    b.faces.clear();
    b.wanted.clear();
  }
  return atlas;
}

int pixel_key(float size) { return std::max(1, static_cast<int>(std::lround(size))); }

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
    cfg.OversampleH = px < 24 ? 2 : 1;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = false;  // keeps advances linear in the size, so measuring scales exactly
    cfg.GlyphRanges = GLYPH_RANGES;
    snprintf(cfg.Name, sizeof cfg.Name, "%s %dpx", std::string(family_name(family)).c_str(), px);
    ImFont* added = nullptr;
    if (data->second.toolkit_default) {
      added = atlas->AddFontDefault(&cfg);
    } else {
      cfg.FontDataOwnedByAtlas = false;  // embedded or kept alive by the definitions
      added = atlas->AddFontFromMemoryTTF(const_cast<char*>(data->second.bytes.data()),
                                          static_cast<int>(data->second.bytes.size()),
                                          cfg.SizePixels, &cfg, GLYPH_RANGES);
    }
    if (!font) font = added;
  }
  if (!font) {
    // A family with no usable font still draws, in the toolkit's built-in font.
    ImFontConfig cfg;
    cfg.SizePixels = static_cast<float>(px);
    font = atlas->AddFontDefault(&cfg);
  }
  return font;
}

// Builds the atlas and premultiplies its pixels (white text coverage becomes (a, a, a, a)).
void build(ImFontAtlas* atlas) {
  atlas->Build();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
  if (pixels) {
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
      unsigned char a = pixels[i * 4 + 3];
      pixels[i * 4 + 0] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = a;
    }
  }
  baker().texture_stale = true;
}

// Bakes every wanted face; the atlas must not be locked by an open frame.
void bake_wanted(ImFontAtlas* atlas) {
  Baker& b = baker();
  if (b.wanted.empty()) return;
  for (const auto& key : b.wanted) {
    if (!b.faces.contains(key)) b.faces[key] = add_face(atlas, key.first, key.second);
  }
  b.wanted.clear();
  build(atlas);
}

}  // namespace

void set_text_size(float scale) {
  if (std::isnan(scale)) scale = 1.0f;
  TEXT_SIZE = std::clamp(scale, 1.0f, 1.5f);
}

float startup_text_size(const platform::Env& env, float profile_text_size) {
  float value = profile_text_size;
  if (auto v = env.get("KESTO_TEXT_SIZE")) {
    std::string_view s = *v;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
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
    std::ifstream in{std::string(path), std::ios::binary};
    if (!in) continue;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) continue;
    auto bytes = std::make_shared<const std::string>(std::move(ss).str());
    if (!usable_font(*bytes)) continue;
    std::string name(path);
    defs.font_data[name] = FontData{bytes, *bytes, false};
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
  if (ImFont* font = nearest(f.family, pixel_key(f.size))) return font;
  return face(f);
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
  // Every family gets a face before the first frame, so that a size first asked for inside a
  // frame is measured exactly (scaled from its own family) while it waits to be baked.
  ImFont* body = face(TEXT_STYLES.body);  // bakes at once: no frame is open
  for (const Font& f : {TEXT_STYLES.small, TEXT_STYLES.button, TEXT_STYLES.heading,
                        Font{13, Family::Proportional}, Font{13, Family::Monospace}})
    face(f);
  bake_wanted(atlas);
  if (!atlas->IsBuilt()) build(atlas);
  ImGui::GetIO().FontDefault = body;
  bool stale = b.texture_stale;
  b.texture_stale = false;
  return stale;
}

ImVec2 text_extent(std::string_view text, const Font& f) {
  ImFont* font = measuring_face(f);
  if (!font || text.empty()) return ImVec2(0, font ? f.size : 0);
  return font->CalcTextSizeA(f.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

void draw_text(ImDrawList* dl, const Font& f, ImVec2 pos, ImU32 col, std::string_view text) {
  ImFont* font = face(f);
  if (!font || text.empty()) return;
  dl->AddText(font, f.size, pos, col, text.data(), text.data() + text.size());
}

void push_font(const Font& f) {
  ImFont* font = face(f);
  ImGui::PushFont(font ? font : ImGui::GetFont());
}

}  // namespace tulvitv::app::home
