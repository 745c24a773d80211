#pragma once
// STAND-IN until the drawing kit (branch drawkit) lands: the few theme, text-scale, font and
// style calls the shell makes, under the kit's own names, so that the merge only swaps includes.
#include <imgui.h>

#include <cstdint>
#include <string_view>

namespace tulvitv::platform {
struct Env;
}

namespace tulvitv::app::home {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr ImU32 u32() const { return IM_COL32(r, g, b, a); }
  constexpr operator ImU32() const { return u32(); }
};

inline uint8_t CURRENT = 0;
inline float TEXT_SIZE = 1.0f;
inline bool PHONE = false;
inline bool SIDEWAYS = false;

void set_variant(std::string_view key);
struct Palette {
  Color bg, panel, panel2, gold, text, override_text, dim;
};
Palette palette();
Color bg();
Color panel();
Color text();
Color dim();
Color gold();

void set_text_size(float scale);
float startup_text_size(const platform::Env& env, float profile_text_size);
inline void set_phone(bool on) { PHONE = on; }
inline void set_sideways(bool on) { SIDEWAYS = on; }

// The embedded semibold cut at body size as the toolkit's default font.
void install_standin_fonts();
// The toolkit style in the palette's colours.
void apply_standin_style(const Palette& p);

}  // namespace tulvitv::app::home

namespace tulvitv::app::home {
// The heading face (the kit's `cond(28)`), pushed as the toolkit's current font.
void push_heading_font();
}  // namespace tulvitv::app::home
