// The wording of times, delays and picture facts on the watching screen, and the touch scale.
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "app/app.hpp"
#include "app/look/time_format.hpp"
#include "app/watch/watch.hpp"

namespace tulvitv::app::watch {

std::string shortest(double v) {
  if (v == 0) return "0";  // never "-0"
  return fmt::format("{}", v);
}

// Rounds up to whole minutes, so 61 s reads "2 min" and 3,601 s reads "1 h 1 min"; not-a-number
// and negatives give "0 min".
std::string minutes_words(double s) {
  int64_t m = 0;
  if (!std::isnan(s)) {
    double x = std::ceil(std::max(s, 0.0) / 60.0);
    // Converting a double beyond the int64_t range is undefined, so the limit is tested before the
    // cast.
    m = x >= 9.2e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(x);
  }
  if (m <= 59) return fmt::format("{} min", m);
  if (m % 60 == 0) return fmt::format("{} h", m / 60);
  return fmt::format("{} h {} min", m / 60, m % 60);
}

std::string seek_label(double secs) {
  int64_t ms = 0;
  if (!std::isnan(secs) && secs > 0) {
    const double x = std::floor(secs * 1000.0);
    ms = x >= 9.2e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(x);
  }
  return mmss(ms);
}

std::pair<std::string, std::string> seek_texts(std::optional<std::pair<double, double>> window, double p,
                                               double dur, double now_s) {
  if (window) {
    // The window's end is the live edge: a point 90 s before it was live at now_s − 90 and reads
    // "2 min behind".
    const double at = now_s - (window->second - p);
    return {fmt_time(static_cast<int64_t>(std::floor(at))), behind_words(window->second - p)};
  }
  return {seek_label(p), left_words(dur - p)};
}

std::string left_words(double s) { return minutes_words(s) + " left"; }

std::string behind_words(double s) {
  // Also catches a negative distance, when the point lies past the live edge.
  if (s < 5) return "Live";
  return minutes_words(s) + " behind";
}

std::string delay_words(int64_t ms) {
  if (ms == 0) return "In step with the picture";
  if (ms < 0) return fmt::format("Sound {} ms earlier", -ms);
  return fmt::format("Sound {} ms later", ms);
}

std::optional<std::string> picture_note(uint32_t w, uint32_t h, float fps) {
  // The negated range test also turns away a not-a-number rate, which fails both comparisons.
  if (w == 0 || h == 0 || !(fps >= 10 && fps <= 120)) return std::nullopt;
  // Two decimals hide the float's widening noise: 23.976 shows as 23.98, 25 as 25.
  double r = std::round(double(fps) * 100.0) / 100.0;
  return fmt::format("{}×{} · {} fps", w, h, shortest(r));
}

float touch_scale(float zoom) {
  // Catches zero, negatives and not-a-number before the division.
  if (!(zoom > 0)) return 1.0f;
  return std::max(app::check_scale() / zoom, 1.0f);
}

std::string tap_badge(double total) {
  // The sign is written separately, hence the absolute value.
  return fmt::format("{}{} s", total < 0 ? "\xE2\x88\x92" : "+", shortest(std::abs(total)));
}

}  // namespace tulvitv::app::watch
