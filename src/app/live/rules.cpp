/*
 * Turns values handed in by the screen into layouts, texts, row choices and focus targets. Nothing
 * here is kept between calls, so whatever must last beyond a frame, such as a typed number or the
 * row hint, goes back to the caller to store. In a frame, the current channel is first resolved to
 * a row, keys then move that row, and the result becomes a scroll offset. The layout class is
 * likewise worked out before the pane sizes that depend on it.
 */
#include "app/live/rules.hpp"

#include <algorithm>

namespace tulvitv::app::live {

// The portrait test comes first and so beats the flag: 800 × 1200 is Portrait even with `sideways`
// set, while 1000 × 1400 is not.
Geometry geometry(float screen_w, float screen_h, bool sideways) {
  if (screen_h > screen_w && screen_w < 900) return Geometry::Portrait;
  return sideways ? Geometry::Sideways : Geometry::Wide;
}

Panes pane_sizes(Geometry g, float W, float H, bool catchup, float row, std::optional<float> fixed,
                 std::optional<float> desc) {
  Panes p;
  const bool roomy = W >= 1100;
  if (g != Geometry::Portrait) {
    p.group_w = g == Geometry::Wide ? (roomy ? 220 : 170) : 0;
    p.info_w = roomy ? 380 : 310;
    p.list_h = H;
    return p;
  }
  // Cancels the 16-point gap that `list_width` subtracts, so the list gets the full available
  // width.
  p.info_w = -16;
  float b;
  if (catchup) {
    b = round_half_out(0.45f * H);
  } else {
    const float P = fixed.value_or(PANEL_FIXED_DEFAULT), E = desc.value_or(PANEL_DESC_DEFAULT);
    // A description counts for at most 46 points, and the second bound keeps 2 × row + 30 points
    // for the list. With H = 300, row = 60 and the defaults, min(260, 134) gives b = 134 and a
    // list of 150.
    b = round_half_out(std::min(P + std::min(E, 46.0f) + 30, H - 2 * row - 46));
  }
  p.info_h = b;
  p.list_h = H - b - 16;
  return p;
}

// The floor wins even over the space available: 500 − 310 − 16 = 174 becomes 300.
float list_width(float avail_w, float info_w) { return std::max(avail_w - info_w - 16, 300.0f); }

std::vector<std::string> channel_tags(int64_t num, int64_t archive_days, bool show_numbers) {
  std::vector<std::string> out;
  if (show_numbers && num > 0) out.push_back("Channel " + std::to_string(num));
  if (archive_days > 0)
    out.push_back("Catch-up " + std::to_string(archive_days) + " day" + (archive_days == 1 ? "" : "s"));
  return out;
}

std::string channel_line_label(std::string_view name, const std::vector<std::string>& tags) {
  std::string out(name);
  out += ", ";
  for (size_t i = 0; i < tags.size(); ++i) {
    if (i) out += ", ";
    out += tags[i];
  }
  return out;
}

std::string joined_tags(const std::vector<std::string>& tags) {
  std::string out;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (i) out += "  \xC2\xB7  ";
    out += tags[i];
  }
  return out;
}

std::string_view empty_text(std::string_view group, bool catchup, bool tv_layout) {
  if (group == "__recent")
    return catchup ? "None of the channels you watched lately has catch-up." : "Channels you watch appear here.";
  if (group == "__fav") {
    if (catchup) return "None of your favorite channels has catch-up.";
    return tv_layout ? "No favorite channels yet. Pick a channel and choose Add to Favorites."
                     : "No favorite channels yet. Right-click a channel to add it.";
  }
  return catchup ? "No channels with catch-up in this category" : "No channels in this category";
}

// Labels stay index for index with `groups`: the choosers use a picked label's position to look up
// its group, so no group may be skipped here.
std::vector<std::string> group_labels(const std::vector<GroupRow>& groups, bool unlocked) {
  std::vector<std::string> out;
  out.reserve(groups.size());
  for (const auto& g : groups) out.push_back(g.adult && !unlocked ? "\xF0\x9F\x94\x92 " + g.label : g.label);
  return out;
}

std::string_view row_tooltip(int64_t archive_days) {
  return archive_days >= 1 ? "Double-click to watch \xC2\xB7 catch-up available" : "Double-click to watch";
}

std::string number_text(int64_t num, bool show_numbers) {
  return show_numbers && num >= 1 ? std::to_string(num) : std::string();
}

// Without numbers both offsets move 36 points left, to 26 and 52, which keeps the 10-point gap
// between logo and name.
RowGeometry row_geometry(bool show_numbers) {
  const float n = show_numbers ? 0 : 36;
  return {62 - n, 88 - n};
}

Selection select_current(const ItemView& list, std::optional<int64_t> current, bool catchup,
                         size_t hint) {
  Selection s;
  // The hint may be out of date after the list changes, so both its range and the id are checked
  // before it is used.
  if (current && hint < list.size() && list[hint].id == *current) {
    s.row = hint;
    return s;
  }
  if (current) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].id == *current) {
        s.row = i;
        return s;
      }
  }
  // On Now keeps a current channel from another group current, with no row selected.
  if (current && !catchup) return s;
  if (!list.empty()) {
    s.row = 0;
    s.make_current = list.front().id;
  }
  return s;
}

// No selection counts as row 0 but still yields a result: Down gives row 1, and Up, or Down in a
// one-row list, gives row 0.
std::optional<size_t> arrow_step(std::optional<size_t> selection, size_t rows, bool up, bool down) {
  if (rows == 0 || (!up && !down)) return std::nullopt;
  const size_t base = selection.value_or(0);
  const size_t next = down ? std::min(base + 1, rows - 1) : (base == 0 ? 0 : base - 1);
  if (selection && next == *selection) return std::nullopt;
  return next;
}

size_t page_rows(float visible_h, float pitch) {
  if (pitch <= 0) return 1;
  // Negative heights are raised to 0 before the cast, since converting a negative float to an
  // unsigned type is undefined.
  return std::max<size_t>(static_cast<size_t>(std::max(std::floor(visible_h / pitch), 0.0f)), 1);
}

size_t page_target(std::optional<size_t> selection, size_t page, size_t rows, bool down) {
  if (rows == 0) return 0;
  const size_t start = std::min(selection.value_or(0), rows - 1);
  if (down) return std::min(start + page, rows - 1);
  // Comparing first keeps the unsigned subtraction from wrapping: from row 2 with a page of 4 the
  // target is 0.
  return start < page ? 0 : start - page;
}

std::optional<float> keep_in_view(float offset, float view_h, float pitch, size_t k) {
  const float top = pitch * static_cast<float>(k);
  if (offset > top) return top;
  // Scrolls just far enough to show the row's bottom edge: pitch 60, view 300, offset 0 and k = 6
  // give 420 − 300 = 120.
  if (offset + view_h < top + pitch) return top + pitch - view_h;
  return std::nullopt;
}

NumberTick number_tick(std::optional<NumberEntry> stored, double now, int frame, const std::array<bool, 10>& pressed,
                       bool keys_open) {
  NumberEntry e;
  if (stored && (stored->seen_frame == frame - 1 || now - stored->last_key < NUMBER_STALE)) e = std::move(*stored);
  // Stamped on every tick, because the next frame's test for an unbroken entry compares against
  // it.
  e.seen_frame = frame;
  // Closed keys only stop new digits; a pending entry still runs on to its commit. A sixth digit
  // is dropped without restarting the wait.
  if (keys_open)
    for (size_t d = 0; d < pressed.size(); ++d)
      if (pressed[d] && e.digits.size() < NUMBER_DIGITS) {
        e.digits.push_back(static_cast<char>('0' + d));
        e.last_key = now;
      }
  NumberTick t;
  if (e.digits.empty()) return t;
  if (now - e.last_key < NUMBER_COMMIT) {
    t.repaint_in = e.last_key + NUMBER_COMMIT - now;
    t.keep = std::move(e);
    return t;
  }
  int64_t n = 0;
  for (char c : e.digits) n = n * 10 + (c - '0');  // five digits always fit
  // `keep` stays empty here, so the caller clears its stored entry and the number is reported
  // once. Leading zeros vanish: "007" commits 7.
  t.commit = n;
  return t;
}

std::optional<size_t> find_number(const ItemView& list, int64_t number) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].num == number) return i;
  return std::nullopt;
}

SwitchLayout switch_layout(float avail_w, float screen_w, float screen_h, bool sideways) {
  SwitchLayout l;
  l.short_labels = sideways || (screen_w < 900 && screen_h > screen_w);
  const float base = avail_w * (sideways ? 0.55f : 1.0f);
  // The 8 points are a 4-point margin at each end. Unless sideways, 400 available gives segments
  // of 98 and a control of 400, while 1000 is capped at 150 and 608.
  l.seg_w = std::max(std::min((base - 8) / 4, sideways ? 120.0f : 150.0f), 0.0f);
  l.seg_h = l.short_labels ? 44 : 36;
  l.w = 4 * l.seg_w + 8;
  l.h = l.seg_h + 8;
  l.space_after = sideways ? 8 : 14;
  if (l.short_labels) l.labels = {"On Now", "Guide", "Catch Up", "Recordings"};
  else l.labels = {"On Now", "Full Guide", "Catch Up", "My Recordings"};
  return l;
}

Rect segment_rect(const SwitchLayout& l, Vec2 at, size_t i) {
  const float x = at.x + 4 + static_cast<float>(i) * l.seg_w, y = at.y + 4;
  return Rect{{x, y}, {x + l.seg_w, y + l.seg_h}};
}

namespace {
// Shared edges count as inside, so a rectangle lies inside itself.
bool inside(const Rect& a, const Rect& b) {
  return a.min.x >= b.min.x && a.min.y >= b.min.y && a.max.x <= b.max.x && a.max.y <= b.max.y;
}
}  // namespace

// `live_back` dereferences the stored switch or guide box according to this result, so each target
// may be returned only when its rectangle is set. From outside the guide box Back goes there
// first, and from within it to the switch.
BackTarget back_target(const BackFacts& f) {
  if (f.kids || f.pointer_input || !f.focused || !f.segment) return BackTarget::None;
  const Rect& F = *f.focused;
  if (F.max.y <= f.segment->min.y) return BackTarget::None;  // above the switch
  if (inside(F, *f.segment)) return BackTarget::None;        // already on it
  if (f.guide && !inside(F, *f.guide)) return BackTarget::GuideBox;
  return BackTarget::Switch;
}

// A category must wait for the catalogue because the caller's adult flag is merely false until one
// exists; ids starting with "__" need no such check.
bool group_worth(std::string_view group, bool catalogue_loaded, bool adult_category) {
  return group.starts_with("__") || (catalogue_loaded && !adult_category);
}

}  // namespace tulvitv::app::live
