// STAND-IN until the drawing kit (branch drawkit) lands.
#include "app/kit_standin.hpp"

#include <array>
#include <cmath>

#include "app/cmdline.hpp"
#include "embedded/font_semibold.hpp"
#include "platform/env.hpp"

namespace tulvitv::app::home {

namespace {
// One theme's colours under its name. The key views a string literal, so it stays valid for the
// whole run.
struct Row {
  std::string_view key;
  Color bg, panel, panel2, text, dim, gold;
};
// Unpacks 0xRRGGBB into an opaque colour; each cast keeps the low eight bits, so 0xFFB81C gives
// 255, 184, 28.
constexpr Color c(uint32_t h) {
  return Color{uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h), 255};
}
// CURRENT is an index into this table, and the first row doubles as the fallback for an unknown
// key or an index out of range.
constexpr std::array<Row, 6> ROWS{{
    {"OLED", c(0x000000), c(0x111214), c(0x1D1F23), c(0xF3F5FA), c(0xA9ADB5), c(0xFFB81C)},
    {"NAVY", c(0x0A1530), c(0x13234A), c(0x1A2D5C), c(0xF3F5FA), c(0xA9B4CF), c(0xFFB81C)},
    {"BLUE", c(0x070F4A), c(0x0D1C6B), c(0x1B3196), c(0xFFFFFF), c(0xC5CDF0), c(0x7CC8FF)},
    {"MODERN", c(0x061326), c(0x10243D), c(0x183657), c(0xFFFFFF), c(0x9AAEC7), c(0xFF9600)},
    {"CHARCOAL", c(0x121314), c(0x202124), c(0x2D2F33), c(0xE8EAED), c(0xA9ABB0), c(0xFF9600)},
    {"SLATE", c(0x161D28), c(0x0B303C), c(0x14404F), c(0xFFFFFF), c(0x9CB0C8), c(0x3DD6C8)},
}};
const Row& row() { return ROWS[CURRENT < ROWS.size() ? CURRENT : 0]; }
ImVec4 v4(Color x) { return ImVec4(x.r / 255.f, x.g / 255.f, x.b / 255.f, x.a / 255.f); }
}  // namespace

// Matches the key exactly, case included; a key that no row has selects row 0, not the theme set
// before.
void set_variant(std::string_view key) {
  CURRENT = 0;
  for (size_t i = 0; i < ROWS.size(); ++i)
    if (ROWS[i].key == key) CURRENT = static_cast<uint8_t>(i);
}
Palette palette() {
  const Row& r = row();
  return Palette{r.bg, r.panel, r.panel2, r.gold, r.text, r.text, r.dim};
}
Color bg() { return row().bg; }
Color panel() { return row().panel; }
Color text() { return row().text; }
Color dim() { return row().dim; }
Color gold() { return row().gold; }

// NaN needs its own test: it compares false with both bounds, so the clamp would let it through.
void set_text_size(float s) { TEXT_SIZE = std::isnan(s) ? 1.0f : std::clamp(s, 1.0f, 1.5f); }

// A value in the environment wins over the profile's, unless it does not parse as a number. The
// result is only returned, not stored; 2.0 comes back as 1.5.
float startup_text_size(const platform::Env& env, float profile_text_size) {
  float s = profile_text_size;
  if (auto v = env.get("KESTO_TEXT_SIZE"))
    if (auto n = parse_number(*v)) s = static_cast<float>(*n);
  return std::isnan(s) ? 1.0f : std::clamp(s, 1.0f, 1.5f);
}

// The order of the two sizes matters: the 18-pixel font lands at index 0, ImGui's default, and the
// 30-pixel one at index 1, where `push_heading_font` looks for it.
void install_standin_fonts() {
  ImGuiIO& io = ImGui::GetIO();
  auto bytes = embedded::font_semibold();
  ImFontConfig cfg;
  // Otherwise the atlas would try to free memory it never allocated.
  cfg.FontDataOwnedByAtlas = false;  // the bytes live in the program image
  io.Fonts->Clear();
  io.Fonts->AddFontFromMemoryTTF(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()),
                                 18.0f, &cfg);
  io.Fonts->AddFontFromMemoryTTF(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()),
                                 30.0f, &cfg);
  io.Fonts->Build();
}

void apply_standin_style(const Palette& p) {
  ImGuiStyle& s = ImGui::GetStyle();
  // Starts from the defaults, so style changes made earlier are lost.
  s = ImGuiStyle();
  ImGui::StyleColorsDark(&s);
  s.ItemSpacing = ImVec2(10, 8);
  s.FramePadding = ImVec2(14, 8);
  s.WindowRounding = 6;
  s.FrameRounding = 4;
  s.Colors[ImGuiCol_WindowBg] = v4(p.bg);
  s.Colors[ImGuiCol_ChildBg] = v4(p.bg);
  s.Colors[ImGuiCol_PopupBg] = v4(p.panel);
  s.Colors[ImGuiCol_Text] = v4(p.text);
  s.Colors[ImGuiCol_TextDisabled] = v4(p.dim);
  s.Colors[ImGuiCol_Button] = v4(p.panel2);
  s.Colors[ImGuiCol_ButtonHovered] = v4(p.panel);
  s.Colors[ImGuiCol_ButtonActive] = v4(p.gold);
  s.Colors[ImGuiCol_Border] = ImVec4(105 / 255.f, 105 / 255.f, 105 / 255.f, 36 / 255.f);
}

}  // namespace tulvitv::app::home

namespace tulvitv::app::home {
// The caller must balance this with `ImGui::PopFont`. With a single font loaded, headings use that
// one; an empty atlas is not handled.
void push_heading_font() {
  ImGuiIO& io = ImGui::GetIO();
  ImGui::PushFont(io.Fonts->Fonts.Size > 1 ? io.Fonts->Fonts[1] : io.Fonts->Fonts[0]);
}
}  // namespace tulvitv::app::home
