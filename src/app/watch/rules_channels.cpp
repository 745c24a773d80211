// The channel lists' plain decisions: the mini guide's cursor, centring a row, and the swipe that
// steps the channel.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/look/time_format.hpp"
#include "app/watch/watch.hpp"

namespace tulvitv::app::watch {

// Moves from the cursor, or from the playing channel when there is no cursor yet. An id that is
// not in the list counts as the first row. The ends stop the move without wrapping, and down wins
// when both are given.
GuideStep guide_step(const std::vector<int64_t>& ids, std::optional<int64_t> cursor,
                     std::optional<int64_t> playing, bool down, bool up) {
  GuideStep s;
  if (ids.empty()) return s;
  const std::optional<int64_t> ref = cursor ? cursor : playing;
  size_t p = 0;
  if (ref)
    if (auto it = std::find(ids.begin(), ids.end(), *ref); it != ids.end()) p = static_cast<size_t>(it - ids.begin());
  size_t to = p;
  if (down) to = std::min(p + 1, ids.size() - 1);
  else if (up) to = p == 0 ? 0 : p - 1;
  s.pos = to;
  // Without a cursor the list scrolls even if nothing moved, which brings the starting row into
  // view.
  s.scroll = to != p || !cursor;
  return s;
}

NowNextText now_next_text(const api::Programme* on, const api::Programme* next, int64_t now_s) {
  NowNextText t;
  if (on) {
    t.title = on->title;
    t.times = fmt::format("{} – {}", fmt_time(on->start), fmt_time(on->stop));
    // A length of at least one second avoids a division by zero for a programme whose stop is not
    // after its start.
    const double len = static_cast<double>(std::max<int64_t>(on->stop - on->start, 1));
    t.frac = static_cast<float>(std::clamp((now_s - on->start) / len, 0.0, 1.0));
  }
  if (next) t.next = fmt::format("Next  {}  {}", fmt_time(next->start), next->title);
  return t;
}

// With pitch 50, row height 40, view 300 and 20 rows, index 10 gives 500 + 20 - 150 = 370; index 1
// would give -80 and stays at 0.
float centred_scroll(size_t index, float pitch, float row_h, float view_h, size_t rows) {
  const float top = pitch * static_cast<float>(index);
  const float most = std::max(pitch * static_cast<float>(rows) - view_h, 0.0f);
  return std::clamp(top + row_h / 2 - view_h / 2, 0.0f, most);
}

// At height 720 a swipe counts from 144 on; below height 200 the limit of 40 applies. Upwards is
// negative and steps forward.
std::optional<int64_t> swipe_step(float swipe, float height) {
  if (!(std::abs(swipe) >= std::max(0.2f * height, 40.0f))) return std::nullopt;
  return swipe < 0 ? 1 : -1;
}

std::string swipe_text(int64_t step, std::string_view name, const std::optional<std::string>& on_now) {
  std::string t = step > 0 ? "\xE2\x96\xB2 " : "\xE2\x96\xBC ";
  t += name;
  if (on_now) t += " \xC2\xB7 " + *on_now;
  return t;
}

// The offset is half the swipe, up to a fifth of the height: at 500, a swipe of 120 gives 60 and
// one of 400 gives 100.
float swipe_offset(float swipe, float height) {
  const float most = 0.2f * height;
  return std::clamp(swipe / 2, -most, most);
}

}  // namespace tulvitv::app::watch
