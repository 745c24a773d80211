// The screen picker's plain decisions: titles, the first focus, key movement, the plan warning,
// the cleaning of the saved set and the footer.
#include <fmt/format.h>

#include <algorithm>

#include "app/multi/multi.hpp"

namespace tulvitv::app::multi {

// Small decision functions that take their inputs as arguments and keep no state between calls.
// Screens are handled as zero-based slots inside but shown from one, so slot 1 gives "Screen 2",
// and adding to 2 screens gives "Screen 3". Focus numbers follow one row scheme that first_focus
// and moved must both keep: search, category, then channels from 2. The saved set and the plan
// limit are judged from plain values, which leaves saving, toasts and playback to the caller.
std::string title(const Pick& p, size_t screens) {
  if (p.slot) return fmt::format("Change Channel · Screen {}", *p.slot + 1);
  return fmt::format("Add a Channel · Screen {}", screens + 1);
}

// Picks the first shown channel that is not already on a screen. With no channel on any screen, or
// with all shown ones in use, the focus falls back to the first channel row.
size_t first_focus(const std::vector<int64_t>& shown, const std::vector<std::optional<int64_t>>& screens) {
  const bool any = std::any_of(screens.begin(), screens.end(), [](auto& s) { return s.has_value(); });
  if (!any) return 2;
  for (size_t i = 0; i < shown.size(); ++i)
    if (!screen_of(screens, shown[i])) return 2 + i;
  return 2;
}

// The last channel row is 2 + (shown - 1), so 5 channels give a top of 6. Off the TV layout the
// lowest row is 1, which keeps the search row out of key movement. Signed arithmetic lets a
// negative delta stop at the low end instead of wrapping.
size_t moved(size_t focus, int64_t delta, bool category_list, size_t categories, size_t shown, bool tv) {
  int64_t low = 0, high = 0;
  if (category_list) {
    high = std::max<int64_t>(static_cast<int64_t>(categories) - 1, 0);
  } else {
    high = static_cast<int64_t>(shown) + 1;
    low = tv ? 0 : 1;
  }
  return static_cast<size_t>(std::clamp<int64_t>(static_cast<int64_t>(focus) + delta, low, high));
}

// Returns a number counted from one; an empty tile equals no id.
std::optional<size_t> screen_of(const std::vector<std::optional<int64_t>>& screens, int64_t id) {
  for (size_t i = 0; i < screens.size(); ++i)
    if (screens[i] == id) return i + 1;
  return std::nullopt;
}

std::string_view unstarred(std::string_view label) {
  constexpr std::string_view star = "★ ";
  while (label.starts_with(star)) label.remove_prefix(star.size());
  return label;
}

// When adding, count excludes the new screen: limit 2 with 2 screens warns, while merely opening
// those 2 does not. An absent or non-positive limit means no warning.
std::optional<std::string> plan_warning(std::optional<int64_t> limit, size_t count, bool adding) {
  if (!limit || *limit <= 0) return std::nullopt;
  const auto n = static_cast<int64_t>(count);
  if (adding ? n < *limit : *limit >= n) return std::nullopt;
  return fmt::format("Your TV plan allows {} screen{} at once, so {} may not start.", *limit,
                     *limit == 1 ? "" : "s", adding ? "this screen" : "some screens");
}

// Keeps the saved order and filters before cutting, so unknown ids do not use up places.
std::vector<int64_t> cleaned(const std::vector<int64_t>& set, const std::function<bool(int64_t)>& known) {
  std::vector<int64_t> out;
  for (int64_t id : set)
    if (known(id)) out.push_back(id);
  if (out.size() > SCREENS) out.resize(SCREENS);
  return out;
}

std::string category_label(std::string_view query, const std::vector<std::pair<std::string, std::string>>& cats,
                           std::string_view group) {
  std::string name = "All Channels";
  if (!query.empty()) {
    name = "All Channels (Search)";
  } else {
    for (const auto& [id, label] : cats)
      if (id == group) name = std::string(unstarred(label));
  }
  return "Category: " + name;
}

// A 600 point screen with a 300 point keyboard leaves 40, which is raised to 104.
float list_height(float screen_h, float keyboard) { return std::clamp(screen_h - 260 - keyboard, 104.0f, 468.0f); }

std::string footer(bool touch, bool tv, bool category_list) {
  if (touch) return "Tap a channel to choose it · Back closes";
  if (tv) return "Up and Down move · OK chooses · Back closes";
  if (category_list) return "Up and Down move · Enter chooses · Esc goes back";
  return "Type to find a channel · Enter chooses · Esc closes";
}

}  // namespace tulvitv::app::multi
