#pragma once
// The six colour themes, the index of the active one and the colour getters every screen reads
// while drawing. UI thread only: `CURRENT` is a plain value, never locked.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace tulvitv::app::look {

// One RGBA colour, 8 bits per channel, premultiplied (the theme colours are opaque, so for them
// premultiplied and straight are the same bytes). Converts to ImGui's packed colour.
struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;

  constexpr ImU32 u32() const { return IM_COL32(r, g, b, a); }
  constexpr operator ImU32() const { return u32(); }
  ImVec4 vec4() const { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }
  bool operator==(const Color&) const = default;
};

constexpr Color rgb(uint32_t hex) {
  return Color{static_cast<uint8_t>(hex >> 16), static_cast<uint8_t>(hex >> 8),
               static_cast<uint8_t>(hex), 255};
}

struct Theme {
  std::string_view key;          // the value kept in the profile's `theme`
  std::string_view label;        // the theme's name for the user
  std::string_view description;  // one line for the user
  Color bg, panel, panel2, text, dim, faint, gold;
};

inline constexpr std::array<Theme, 6> THEMES{{
    {"OLED", "OLED Black", "True black for OLED screens, with gold highlights (default)",
     rgb(0x000000), rgb(0x111214), rgb(0x1D1F23), rgb(0xF3F5FA), rgb(0xA9ADB5), rgb(0xA0A4AC),
     rgb(0xFFB81C)},
    {"NAVY", "Broadcast Navy", "Broadcast navy with gold highlights", rgb(0x0A1530),
     rgb(0x13234A), rgb(0x1A2D5C), rgb(0xF3F5FA), rgb(0xA9B4CF), rgb(0x9DA9C8), rgb(0xFFB81C)},
    {"BLUE", "TulviTV Blue", "Bright blue with a sky-blue accent", rgb(0x070F4A), rgb(0x0D1C6B),
     rgb(0x1B3196), rgb(0xFFFFFF), rgb(0xC5CDF0), rgb(0x9EA8DC), rgb(0x7CC8FF)},
    {"MODERN", "Modern", "Midnight navy with orange", rgb(0x061326), rgb(0x10243D),
     rgb(0x183657), rgb(0xFFFFFF), rgb(0x9AAEC7), rgb(0x9AA8BA), rgb(0xFF9600)},
    {"CHARCOAL", "Charcoal", "Charcoal grey with orange", rgb(0x121314), rgb(0x202124),
     rgb(0x2D2F33), rgb(0xE8EAED), rgb(0xA9ABB0), rgb(0xA1A4A8), rgb(0xFF9600)},
    {"SLATE", "Slate", "Slate and teal with a bright teal accent", rgb(0x161D28), rgb(0x0B303C),
     rgb(0x14404F), rgb(0xFFFFFF), rgb(0x9CB0C8), rgb(0xA3AFC0), rgb(0x3DD6C8)},
}};

// Index (0..5) of the active row of THEMES. Row 0 until a key is applied.
inline uint8_t CURRENT = 0;

// The seven colours the application keeps and builds the toolkit style from, in this order:
// bg, panel, panel2, gold, text, text again, dim (`faint` is not part of it). The first `text`
// serves strokes and link colours, the second the override text colour.
struct Palette {
  Color bg, panel, panel2, gold, text, override_text, dim;

  // The entry at position i (0..6) of the order above.
  const Color& operator[](size_t i) const;
  bool operator==(const Palette&) const = default;
};

// Selects the row whose key equals `key` exactly (case-sensitive); anything else selects row 0.
void set_variant(std::string_view key);

Palette palette();

// Getters of the active row: an index and a load, called many times per frame.
inline const Theme& theme() { return THEMES[CURRENT < THEMES.size() ? CURRENT : 0]; }
inline Color bg() { return theme().bg; }
inline Color panel() { return theme().panel; }
inline Color panel2() { return theme().panel2; }
inline Color text() { return theme().text; }
inline Color dim() { return theme().dim; }
inline Color faint() { return theme().faint; }
inline Color gold() { return theme().gold; }
// The fixed 1-point outline colour of every theme: white at alpha 36, premultiplied.
inline constexpr Color rule() { return Color{105, 105, 105, 36}; }

}  // namespace tulvitv::app::look
