#pragma once
// The toolkit style built from the theme palette and the text scale. The style has no state of
// its own: it is rebuilt at start-up, on a theme change, on a text-size change and when the
// sideways layout flag flips.
#include <imgui.h>

#include <array>
#include <string_view>

#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"

namespace tulvitv::store {
struct Store;
}

namespace tulvitv::app::look {

// A stroke: width in points and colour.
struct Stroke {
  float width = 1.0f;
  Color color;
  bool operator==(const Stroke&) const = default;
};

// How one state of an interactive widget looks.
struct WidgetLook {
  Color bg_fill;
  Color weak_bg_fill;
  Stroke bg_stroke;
  Stroke fg_stroke;
  float rounding = 2.0f;
  bool operator==(const WidgetLook&) const = default;
};

// The visuals the screens and the widget kit draw with: the dark defaults with the theme's
// colours written into the fields below. ImGui has no slot for some of them (per-state strokes,
// the selection stroke, the hyperlink colour); those are read from here by our own widgets.
struct Visuals {
  Color override_text;
  Color hyperlink;
  Color selection_fill;
  Stroke selection_stroke;
  Color faint_bg;    // striped rows
  Color extreme_bg;  // text fields and other sunken areas
  Color window_fill;
  Stroke window_stroke;
  float window_rounding = 6.0f;
  float menu_rounding = 6.0f;
  Color panel_fill;
  WidgetLook noninteractive, inactive, hovered, active, open;
  bool operator==(const Visuals&) const = default;
};

// The stock dark visuals, before any theme colour is written.
Visuals dark_visuals();
// The dark visuals with the palette's colours (the style of every theme).
Visuals themed_visuals(const Palette& p);

// The visuals last applied, for widgets that draw themselves.
const Visuals& visuals();

// Applies the visuals to the current ImGui context's style (ImGui keeps one style, so the light
// and dark styles are the same by construction), with item spacing (10, 8), button padding
// (14, 8) and the text styles small/body/button "tv-semi" at sized 13/16/17 and heading "tv-cond"
// at sized 28. `App::apply_style` is this.
void apply_style(const Visuals& v);

// The colour the window is cleared with before each frame: RGB 12 at alpha 180, premultiplied,
// in 0..1; the same for every theme.
std::array<float, 4> clear_color();


}  // namespace tulvitv::app::look
