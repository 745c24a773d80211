#pragma once
// What the top bar and the phone bars decide before they draw: the phone tab and icon lists, and
// how the top bar's tab row narrows to fit (`App::top_tabs` holds the top bar's own list).
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/shell.hpp"

namespace tulvitv::app {

// Heights of the bars, in points.
inline constexpr float TOP_BAR_H = 72;
inline constexpr float PHONE_TOP_H = 60;
inline constexpr float SIDEWAYS_TOP_H = 52;
inline constexpr float PHONE_TAB_BAR_H = 64;

// The phone's bottom tabs ("Sports" is left out in Kids mode).
std::vector<TopTab> phone_tabs(bool kids);

// The phone top bar's icon buttons, from the right edge leftwards.
struct PhoneIcon {
  std::string label;
  Screen screen = Screen::Home;
  uint8_t icon = 0;  // of the icon set
  bool operator==(const PhoneIcon&) const = default;
};
std::vector<PhoneIcon> phone_icons(bool kids);

// The top bar's tab padding and label size, and whether the date still fits.
struct BarFit {
  float pad = 8;
  float size = 15;
  bool date = false;
  bool operator==(const BarFit&) const = default;
};
// `labels_w(size)` is the sum of the tab labels' widths at a label size; `n` the number of tabs;
// `chip` whether the provider chip is among them; `avail` the room between the tabs' left edge
// and the bell, less its gap. The steps (28, 17), (16, 17), (10, 16), (8, 15) are tried with
// clock and date, then again without the date; (8, 15) without the date when nothing fits.
BarFit bar_fit(const std::function<float(float size)>& labels_w, size_t n, bool chip, float w_clock,
               float w_date, float avail);

// The bar's clock and date texts for a local time ("9:05 PM", "SUN DEC 13").
// The local time now, from the wall clock as the frame loop reads it.
std::tm local_now();
std::string bar_clock(const std::tm& local);
std::string bar_date(const std::tm& local);

}  // namespace tulvitv::app
