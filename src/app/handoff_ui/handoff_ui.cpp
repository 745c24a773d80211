// The Move Settings page's plain helpers: picks, the phone set-up, typed codes, fetch errors and
// the grid's layout rule.
#include "app/handoff_ui/handoff_ui.hpp"

#include <algorithm>
#include <cmath>

namespace tulvitv::app::handoff_ui {

bool Picks::toggle(int n) {
  if (n < 1 || n > handoff::NUMBERS) return false;
  const auto b = static_cast<uint8_t>(n);
  if (set.erase(b)) return true;
  if (set.size() >= handoff::PICKS) return false;
  set.insert(b);
  return true;
}

float qr_side(float avail_h, float avail_w) {
  const float c = std::clamp(avail_h - 20, 160.0f, 300.0f);
  const float side = std::min(c, 0.4f * avail_w);
  return std::isnan(side) ? c : side;
}

Phone Phone::new_() {
  Phone p;
  p.code = handoff::new_code();
  p.picks = handoff::new_picks();
  return p;
}

std::string code_field(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9' && digits.size() < 8) digits += c;
  if (digits.size() <= 4) return digits;
  return digits.substr(0, 4) + "-" + digits.substr(4);
}

std::string get_error(const handoff::GetError& e) {
  using E = handoff::GetError;
  if (std::holds_alternative<E::NotFound>(e.what)) return "No settings waiting under that code.";
  if (auto* w = std::get_if<E::WrongNumbers>(&e.what)) {
    if (w->left == 0) return "Too many wrong tries; the settings were deleted. Send them again from the other device.";
    if (w->left == 1) return "Those numbers don't match. 1 try left.";
    // The count is the relay's: one no person would count down (a broken or hostile relay) is
    // left out rather than shown as a ten-digit number.
    if (w->left > 99) return "Those numbers don't match.";
    return "Those numbers don't match. " + std::to_string(w->left) + " tries left.";
  }
  if (std::holds_alternative<E::Damaged>(e.what))
    return "The settings arrived damaged. Send them again from the other device.";
  return std::get<E::Other>(e.what).text;
}

GridLayout grid_layout(float width, float height, float zoom) {
  const float s = zoom > 0 ? zoom : 1.0f;
  // Fitness in unzoomed points: how far the cells are above 40 × 48 (1 = just fits).
  auto fitness = [&](int c) {
    const int r = 72 / c;
    const float col_w = (s * width - 2.0f * static_cast<float>(c - 1)) / static_cast<float>(c);
    const float row_h = (s * height - 2.0f * static_cast<float>(r - 1)) / static_cast<float>(r);
    return std::min(col_w / 40.0f, row_h / 48.0f);
  };
  static constexpr int order[] = {18, 12, 9, 8, 6};
  int cols = 0;
  for (int c : order)
    if (fitness(c) >= 1.0f) {
      cols = c;
      break;
    }
  if (!cols) {
    float best = -1e30f;
    for (int c : order)
      if (float f = fitness(c); f >= best) {  // the later wins a tie
        best = f;
        cols = c;
      }
  }
  GridLayout g;
  g.cols = cols;
  g.rows = 72 / cols;
  g.gap = 2.0f / s;
  g.cell_w = std::floor((width - static_cast<float>(cols - 1) * g.gap) / static_cast<float>(cols));
  g.cell_h = std::floor(std::min((height - static_cast<float>(g.rows - 1) * g.gap) / static_cast<float>(g.rows),
                                 1.25f * g.cell_w));
  return g;
}

}  // namespace tulvitv::app::handoff_ui
