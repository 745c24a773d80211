// The multiscreen grid: 16:9 cells of up to four tiles centred in an area, and the arrow step
// from one cell to the nearest in a direction.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/watch/watch.hpp"

namespace tulvitv::app::watch {

std::vector<Rect> cells(Rect area, size_t n) {
  const float w = area.width(), h = area.height();
  if (n < 2) return {area};
  constexpr float gap = 4;
  const size_t cols = (h > w) ? 1 : 2;  // an undefined comparison counts as landscape
  const size_t rows = (n + cols - 1) / cols;
  const float fc = static_cast<float>(cols), fr = static_cast<float>(rows);
  const float by_width = (w - gap * (fc - 1)) / fc;
  const float by_height = (h - gap * (fr - 1)) / fr * 16.0f / 9.0f;
  const float cw = std::isnan(by_height) ? by_width : std::min(by_width, by_height);
  const float ch = cw * 9.0f / 16.0f;
  const float gw = fc * (cw + gap) - gap, gh = fr * (ch + gap) - gap;
  const Vec2 top{area.min.x + (w - gw) / 2, area.min.y + (h - gh) / 2};
  std::vector<Rect> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    float x = static_cast<float>(i % cols) * (cw + gap);
    const float y = static_cast<float>(i / cols) * (ch + gap);
    if (cols == 2 && n % 2 == 1 && i == n - 1) x = (gw - cw) / 2;  // the odd last one is centred
    out.push_back(Rect{{top.x + x, top.y + y}, {top.x + x + cw, top.y + y + ch}});
  }
  return out;
}

size_t step_cell(const std::vector<Rect>& cs, size_t current, float dx, float dy) {
  if (current >= cs.size()) return current;
  auto centre = [](const Rect& r) { return Vec2{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; };
  const Vec2 c = centre(cs[current]);
  float best = std::numeric_limits<float>::max();
  size_t result = current;
  for (size_t k = 0; k < cs.size(); ++k) {
    const Vec2 o = centre(cs[k]);
    const float ddx = o.x - c.x, ddy = o.y - c.y;
    const float along = dx * ddx + dy * ddy;
    const float off = std::hypot(ddx - dx * along, ddy - dy * along);
    if (!(along > off)) continue;  // within 45° of the direction; never the cell itself
    const float dist = std::hypot(ddx, ddy);
    if (dist < best) {
      best = dist;
      result = k;
    }
  }
  return result;
}

}  // namespace tulvitv::app::watch
