/*
 * Maps a theme key to the active row index and copies that row's colours into a `Palette`; the
 * header's inline getters read the same index, so both follow the last key set.
 */
#include "app/look/theme.hpp"

namespace tulvitv::app::look {

const Color& Palette::operator[](size_t i) const {
  switch (i) {
    case 0: return bg;
    case 1: return panel;
    case 2: return panel2;
    case 3: return gold;
    case 4: return text;
    case 5: return override_text;
    // Position 6, and any index beyond it.
    default: return dim;
  }
}

void set_variant(std::string_view key) {
  CURRENT = 0;
  for (size_t i = 0; i < THEMES.size(); ++i) {
    if (THEMES[i].key == key) {
      CURRENT = static_cast<uint8_t>(i);
      return;
    }
  }
}

Palette palette() {
  const Theme& t = theme();
  return Palette{t.bg, t.panel, t.panel2, t.gold, t.text, t.text, t.dim};
}

}  // namespace tulvitv::app::look
