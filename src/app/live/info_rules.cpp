/*
 * Works out the sizes, entries, rows and labels the information pane shows, from plain values and
 * without drawing or keeping state. The panel first tries `side_by_side`, then passes the outcome
 * to `budget` with the fixed height measured earlier, and asks `action_entries` for its buttons.
 * The Catch Up list takes its rows from `catchup_rows` and its page jumps from `catchup_page`.
 */
#include "app/live/info_rules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/play/play.hpp"

namespace tulvitv::app::live {

// At 960 × 600 the preview is 480 × 270 and the text starts at 496; a panel under 480 wide, or no
// wider than high, stays in one column.
std::optional<SideBySide> side_by_side(float w, float h) {
  if (!(w >= 480 && w > h)) return std::nullopt;
  SideBySide s;
  s.left_w = std::round(w * 0.5f);
  s.preview_h = std::min(s.left_w * 9 / 16, h);
  s.text_x = s.left_w + 16;
  return s;
}

// For 640 × 600 with 300 fixed, spacing 8 and three rows of 20, the description needs 72 and the
// preview gets 600 - 300 - 20 - 72 = 208. Then 60 is left, enough for all three rows.
Budget budget(const BudgetIn& in) {
  Budget b;
  const float K = in.fixed.value_or(300);
  const float D = in.desc_rows > 0 ? static_cast<float>(in.desc_rows) * in.row + in.spacing + 4 : 0;
  b.desc_h = in.portrait ? 0 : D;
  if (!in.side) {
    const float d2 = in.tv && !in.portrait ? 0 : D;
    const float p = std::min(in.h - K - (in.spacing + 12) - d2, in.w * 9 / 16);
    const float least = in.tv ? 100 : 124;
    if (p >= least) {
      b.preview_h = p;
      b.full = true;
    } else if (!in.portrait && p >= 40) {
      b.preview_h = 40;
    }
  }
  if (!in.portrait) {
    const float used = b.preview_h > 0 ? b.preview_h + in.spacing + 12 : 0;
    const float room = std::max(0.0f, (in.h - K - used - (in.spacing + 4)) / in.row);
    b.rows = std::min(in.desc_rows, static_cast<size_t>(std::floor(room)));
  }
  return b;
}

std::vector<Entry> action_entries(const RowFacts& f) {
  std::vector<Entry> out;
  if (f.portrait) out.push_back(Entry::Watch);
  if (!f.kids && f.on_now && f.archive_days > 0) out.push_back(Entry::StartOver);
  if (!f.kids) out.push_back(Entry::Favorite);
  if (!f.kids && !f.portrait) out.push_back(Entry::Multiscreen);
  if (!f.kids && f.next) out.push_back(Entry::RemindMe);
  if (f.account && !f.kids && !f.adult_locked) out.push_back(Entry::Record);
  if (f.portrait && f.paired && cast_fits(f.room, f.narrow)) out.push_back(Entry::PlayOnTv);
  return out;
}

bool cast_fits(float room, bool narrow) { return room >= (narrow ? 46 : 40); }

namespace {
size_t count_ok(std::span<const api::Programme> ps, int64_t a, int64_t now) {
  return static_cast<size_t>(std::count_if(ps.begin(), ps.end(), [&](const api::Programme& p) {
    return catchup_ok(a, p.start, p.stop, now);
  }));
}
}  // namespace

std::vector<api::Programme> catchup_rows(std::span<const api::Programme> guide,
                                         const std::vector<api::Programme>* listing, int64_t a, int64_t now) {
  std::span<const api::Programme> src = guide;
  // The listing replaces the guide only when it has more playable shows; a tie keeps the guide.
  if (listing && count_ok(*listing, a, now) > count_ok(guide, a, now)) src = *listing;
  std::vector<api::Programme> out;
  for (auto it = src.rbegin(); it != src.rend(); ++it)
    if (catchup_ok(a, it->start, it->stop, now)) out.push_back(*it);
  return out;
}

size_t catchup_page(size_t i, size_t n, float visible, bool down) {
  if (n == 0) return 0;
  const size_t p = std::max<size_t>(1, static_cast<size_t>(std::max(0.0f, std::floor(visible / CATCHUP_ROW))));
  if (down) return std::min(i + p, n - 1);
  // Stepping back by at most `i` stops at row 0 instead of wrapping the unsigned index.
  return i - std::min(p, i);
}

bool more_below(float content_h, float scroll, float visible) { return content_h - scroll - visible > 2; }

std::string catchup_label(std::string_view title, std::string_view day, std::string_view time) {
  return fmt::format("{}, {} {}", title, day, time);
}

float logo_push(float h) {
  // A box 224 high pushes the logo down by (224 - 24 - 100) × 0.4 = 40.
  const float c = h >= 124 ? 100 : 72, f = h >= 124 ? 0.4f : 0.5f;
  return std::round(std::max(0.0f, (h - 24 - c) * f) * 32) / 32;
}

std::string_view preview_hint(bool pointer_input, bool tv, bool highlighted) {
  if (pointer_input) return "Tap to watch";
  if (tv) return "Press OK to watch";
  if (highlighted) return "Click to watch";
  return "Double-click a channel or press Watch";
}

}  // namespace tulvitv::app::live
