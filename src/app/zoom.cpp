// Zoom keys and the fit of the 1,360 × 820 design to the window.
#include <cmath>

#include "app/app.hpp"
#include "app/cmdline.hpp"
#include "app/look/fonts.hpp"
#include "app/look/style.hpp"
#include "platform/env.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

float check_scale() {
  static const float scale = [] {
    if (auto v = platform::env().get("KESTO_CHECK_SCALE"))
      if (auto n = parse_number(*v); n && *n >= 1.0) return static_cast<float>(*n);
    return 1.0f;
  }();
  return scale;
}

std::optional<float> zoomed(float ui_zoom, ZoomKeys keys) {
  if (!keys.any()) return std::nullopt;
  float z;
  if (keys.reset) z = 1.0f;
  else if (keys.in) z = std::round((ui_zoom + 0.1f) * 10.0f) / 10.0f;
  else z = std::round((ui_zoom - 0.1f) * 10.0f) / 10.0f;
  // fmax/fmin: a NaN stored zoom comes out as the nearest limit rather than NaN.
  return std::fmin(std::fmax(z, 0.7f), 1.5f);
}

Fit fit_window(float w, float h, float ui_zoom, float scale, bool phone_device) {
  Fit f;
  f.phone = w < h && w < 600;
  f.sideways = phone_device && w >= h && h < 500;
  // fmin/fmax return the other operand when one is not a number.
  float base = std::fmin(std::fmax(std::fmin(w / 1360.0f, h / 820.0f), 1.0f), 2.0f);
  float floor;
  if (f.phone) floor = std::fmin(w / 360.0f, 1.0f);
  else if (f.sideways) floor = std::fmin(h / 360.0f, 1.0f);
  else if (w < h) floor = std::fmin(w / 600.0f, 0.6f);
  else floor = 0.6f;
  float cap = std::fmax(floor, std::fmin(w / 960.0f, h / 600.0f));
  float user = std::fmin(std::fmax(ui_zoom, 0.7f), 1.5f);
  f.zoom = scale * std::fmin(base * user, cap);
  return f;
}

// Zoom keys and window fit; the new zoom factor goes to `gui.zoom`.
void App::fit_zoom(Gui& gui) {
  // Zoom keys (taken from the frame's events before any widget saw them).
  if (auto z = zoomed(store.ui_zoom, gui.zoom_keys)) {
    store.ui_zoom = *z;
    save_store();
  }
  // Measure in design units, freed from the zoom applied last frame.
  float scale = check_scale();
  float w = gui.screen.width() * gui.zoom / scale;
  float h = gui.screen.height() * gui.zoom / scale;
  if (!(w >= 1) || !(h >= 1)) return;
  // Fit the design size to the window; the sideways layout and text styles follow the fit.
  Fit f = fit_window(w, h, store.ui_zoom, scale, platform::env().get("KESTO_PHONE").has_value());
  if (f.sideways != look::SIDEWAYS) {
    look::set_sideways(f.sideways);
    // The text styles follow the sideways text rule.
    look::apply_style(look::themed_visuals(look.palette));
  }
  look::set_phone(f.phone);
  // Hand the new zoom factor to the window.
  if (std::fabs(f.zoom - gui.zoom) > 0.001f) gui.zoom = f.zoom;
}

}  // namespace tulvitv::app
