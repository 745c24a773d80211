/*
 * Turns the clock, the layout class and programme times into plain values that the drawing code
 * can use. Window comes first: its start, end and scale feed cell_span, which drawn uses to choose
 * a row's entries, and those indexes then feed focus_target. The remaining functions settle cell
 * layout, title wrapping, the result of a click or OK, and the popup's rows. Nothing is kept
 * between calls, so each result follows from the arguments and the helpers called.
 */
#include "app/guide/rules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/look/programmes.hpp"
#include "app/look/time_format.hpp"
#include "app/play/play.hpp"
#include "text.hpp"

namespace tulvitv::app::guide {

int64_t floor_slot(int64_t t) {
  int64_t q = t / SLOT;
  // Integer division truncates toward zero, so a negative time that is not on a boundary needs one
  // more step down: -1 gives q = 0, then -1, and the result is -1800. Exactly -1800 has no
  // remainder and stays put.
  if (t % SLOT != 0 && t < 0) --q;
  return q * SLOT;
}

Window window(live::Geometry g, int64_t now, int64_t offset, float avail_w, float header_left) {
  Window w;
  const bool portrait = g == live::Geometry::Portrait;
  w.now = now;
  // The default window starts one slot before the current half hour, except in the portrait
  // layout, which has room for fewer slots.
  w.start = floor_slot(now) + offset * SLOT - (portrait ? 0 : SLOT);
  w.column = portrait ? 136.0f : g == live::Geometry::Sideways ? 186.0f : 240.0f;
  // The lower bounds keep the width from going negative in a narrow area, so the end computed from
  // it cannot fall before the start.
  w.grid_w = portrait ? std::max(avail_w - w.column - 8, 0.0f) : std::max(avail_w - w.column - 8, 300.0f);
  // A slot is 120 points wide in portrait (1800 / 15) and 180 points otherwise (1800 × 0.1).
  w.pps = portrait ? 1.0 / 15.0 : 0.1;
  w.end = w.start + static_cast<int64_t>(static_cast<double>(w.grid_w) / w.pps);
  w.grid_left = header_left + w.column;
  // x_of reads start, pps and grid_left, so all three must be set before this call.
  w.now_x = w.x_of(now);
  w.now_visible = w.start <= now && now < w.end;
  return w;
}

std::optional<Span> cell_span(const Window& w, int64_t start, int64_t stop) {
  // An entry that only touches the window is out: one stopping exactly at w.start or starting
  // exactly at w.end gives no cell.
  if (!(w.start < stop && start < w.end)) return std::nullopt;
  const int64_t a = std::max(start, w.start), b = std::min(stop, w.end);
  const double x0 = static_cast<double>(a - w.start) * w.pps;
  const double x1 = static_cast<double>(b - w.start) * w.pps - 3;
  // The 3-point gap is already taken off here. At 0.1 points per second, 40 seconds make 4 points,
  // leaving 1, so nothing is drawn; 60 seconds leave 3 and are kept.
  if (x1 - x0 < 2) return std::nullopt;
  return Span{static_cast<float>(x0), static_cast<float>(x1)};
}

std::vector<size_t> drawn(std::span<const api::Programme> ps, const Window& w) {
  std::vector<size_t> out;
  // Sorted by start: everything from the first programme starting at or after the end is out.
  const auto stop_at = std::partition_point(ps.begin(), ps.end(), [&](const api::Programme& p) { return p.start < w.end; });
  // Entries that ended before the window are still visited, since only the starts are sorted;
  // cell_span filters them out.
  for (auto it = ps.begin(); it != stop_at; ++it)
    if (cell_span(w, it->start, it->stop)) out.push_back(static_cast<size_t>(it - ps.begin()));
  return out;
}

std::optional<size_t> focus_target(std::span<const api::Programme> ps, std::span<const size_t> shown, int64_t t) {
  struct Cell {
    int64_t start, stop;
  };
  // The cells keep the order of shown, so a position among them is a position in shown, not an
  // index into ps.
  std::vector<Cell> cells;
  cells.reserve(shown.size());
  for (size_t i : shown) cells.push_back({ps[i].start, ps[i].stop});
  return live::cell_at(std::span<const Cell>(cells), t);
}

// The pointer refers into ps and lasts only as long as that storage; a gap between programmes
// gives null.
const api::Programme* on_now(std::span<const api::Programme> ps, int64_t now) {
  for (const api::Programme& p : ps)
    if (p.start <= now && now < p.stop) return &p;
  return nullptr;
}

ChannelCell channel_cell(bool portrait, bool show_numbers, bool numbered) {
  ChannelCell c;
  if (portrait) {
    c.logo_x = 8;
    c.name_x = 48;
    c.number_size = 14;
    // With a number, two lines share the left edge at 48: the name moves 9 above the middle and
    // the number sits 11 below it.
    if (show_numbers && numbered) {
      c.number_at = std::pair{48.0f, 11.0f};
      c.name_dy = -9;
    }
    return c;
  }
  // The logo and the name keep their places whether or not this channel has a number, so the
  // names of a list line up.
  c.logo_x = show_numbers ? 44 : 8;
  c.name_x = show_numbers ? 86 : 50;
  if (show_numbers && numbered) c.number_at = std::pair{10.0f, 0.0f};
  return c;
}

float name_room(float cell_w, float name_x, bool favourite, bool catchup_mark) {
  // For example, a 240-point cell with the name at 86, a star and a catch-up mark leaves 240 - 86
  // - 28 - 6 = 120. The result is not clamped and can be negative in a narrow cell.
  return cell_w - name_x - (favourite ? 28.0f : 8.0f) - (catchup_mark ? 6.0f : 0.0f);
}

Placement placement(float title_w, float widest_word, float w) {
  if (title_w <= w) return Placement::OneLine;
  if (widest_word <= w) return Placement::Wrapped;
  return Placement::Fitted;
}

// The views point into text, so its storage must outlive the result.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0, start = 0;
  bool in_word = false;
  while (i < text.size()) {
    // next_cp moves i past the character, so its first byte is remembered here: a word ends before
    // the space and starts on its own first byte.
    const size_t at = i;
    const char32_t cp = text::next_cp(text, i);
    const bool space = text::is_space(cp);
    if (space && in_word) out.push_back(text.substr(start, at - start));
    if (!space && !in_word) start = at;
    in_word = !space;
  }
  if (in_word) out.push_back(text.substr(start));
  return out;
}

std::vector<std::string> wrap(std::string_view text, float w, size_t max_lines,
                              const std::function<float(std::string_view)>& measure) {
  std::vector<std::string> lines;
  if (max_lines == 0) return lines;
  const std::vector<std::string_view> ws = words(text);
  std::string line;
  for (size_t k = 0; k < ws.size(); ++k) {
    // The first word of a line is taken without measuring, so a word wider than w still gets a
    // line, and no empty line is produced.
    if (line.empty()) {
      line = ws[k];
      continue;
    }
    std::string longer = line + " " + std::string(ws[k]);
    // On the last permitted line the first test is true, so the remaining words are joined on
    // without being measured.
    if (lines.size() + 1 == max_lines || measure(longer) <= w) {
      line = std::move(longer);
    } else {
      lines.push_back(std::move(line));
      line = ws[k];
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

Outcome activate(bool clicked, bool held, bool tv, bool pointer, bool on_now, bool ended, bool catchup) {
  // The direct actions belong to the remote alone. Pointer clicks, held presses without a click,
  // and programmes that are upcoming or cannot be replayed all end in the options.
  const bool remote = clicked && tv && !pointer;
  if (remote && on_now) return Outcome::Watch;
  if (remote && ended && catchup) return Outcome::CatchUp;
  if (clicked || held) return Outcome::Options;
  return Outcome::None;
}

std::string_view hint(bool tv, bool pointer, const api::Programme& p, int64_t now, bool channel_known,
                      int64_t catchup_days) {
  if (!tv) return "Click a show for more";
  if (pointer) return "Tap a show for more";
  const bool on_now = p.start <= now && now < p.stop;
  if (on_now) return "OK to watch \xC2\xB7 Hold OK for more";
  // The running case has already returned, so now < p.stop here means the programme has not
  // started.
  if (now < p.stop || !channel_known) return "OK for more";
  return catchup_ok(catchup_days, p.start, p.stop, now) ? "OK to watch \xC2\xB7 Hold OK for more" : "OK for more";
}

bool label_dropped(float x, float w, std::optional<std::pair<float, float>> badge,
                   std::optional<std::pair<float, float>> day) {
  // With a badge from 100 to 150, a label at 60 that is 37 wide reaches 101 once widened and is
  // dropped; at 36 wide it only touches 100 and stays.
  if (badge && x - 4 < badge->second && x + w + 4 > badge->first) return true;
  if (day && x < day->second && x + w > day->first) return true;
  return false;
}

// A 3000-second window has 2 marks, at 0 and 1800. When the length is a whole number of slots, the
// last mark falls on the end itself.
int64_t slot_count(const Window& w) { return (w.end - w.start) / SLOT + 1; }

int64_t stepped(int64_t offset, Step s) {
  switch (s) {
    // Four slots are two hours.
    case Step::Earlier: return offset - 4;
    case Step::Now: return 0;
    case Step::Later: return offset + 4;
  }
  return offset;
}

std::string_view combo_label(std::string_view label) {
  constexpr std::string_view STAR = "\xE2\x98\x85 ";
  // The pattern includes the space, so a star directly followed by text stays, and only one prefix
  // is removed.
  if (label.starts_with(STAR)) label.remove_prefix(STAR.size());
  return label;
}

std::string combo_line(std::string_view label, bool locked_adult) {
  std::string out = locked_adult ? "     " : "";
  out += combo_label(label);
  return out;
}

TimeState time_state(const api::Programme& p, int64_t now) {
  // The stop is exclusive: at now == p.stop the programme already counts as Earlier.
  if (p.start <= now && now < p.stop) return TimeState::OnNow;
  if (now < p.start) return TimeState::Upcoming;
  return TimeState::Earlier;
}

std::string_view tag(TimeState s) {
  switch (s) {
    case TimeState::OnNow: return "ON NOW";
    case TimeState::Upcoming: return "UPCOMING";
    case TimeState::Earlier: return "EARLIER";
  }
  return "";
}

std::string time_line(const api::Programme& p) {
  // A length that does not fit the count (a corrupt guide entry) still gives a number, never a
  // fault: the difference is taken in 128 bits.
  const __int128 secs = static_cast<__int128>(p.stop) - static_cast<__int128>(p.start);
  // Two 64-bit times differ by less than 2^64, so after dividing by 60 the value fits a long long.
  // 5399 seconds give 89 minutes.
  const auto minutes = static_cast<long long>(secs / 60);
  return fmt::format("{} {} \xE2\x80\x93 {}  \xC2\xB7  {} min", fmt_date(p.start), fmt_time(p.start),
                     fmt_time(p.stop), minutes);
}

std::vector<Row> option_rows(const api::Programme& p, int64_t now, int64_t now_again, const OptionFacts& f) {
  const TimeState s = time_state(p, now);
  std::vector<Row> rows;
  auto add = [&](Act act, std::string_view label, uint8_t icon, bool primary = false, bool button = true) {
    Row& r = rows.emplace_back();
    r.act = act;
    r.label = std::string(label);
    r.icon = icon;
    r.primary = primary;
    r.button = button;
  };
  add(Act::Watch, "Watch Channel", 8, true);
  if (s == TimeState::OnNow && f.catchup_days > 0) add(Act::StartOver, "Start Over", 7);
  if (s == TimeState::Earlier) {
    // The time state was settled with now, but availability is tested against now_again. The
    // refusal row is a plain label, not a button.
    if (catchup_ok(f.catchup_days, p.start, p.stop, now_again)) add(Act::CatchUp, "Play Catch-Up", 7);
    else add(Act::NoCatchUp, "Not available in catch-up", 255, false, false);
  }
  if (s == TimeState::Upcoming) add(Act::Remind, "Remind Me", 30);
  // The label must be present before it is dereferenced; adult channels also need the unlock.
  if (f.signed_in && f.record_label && (f.unlocked || !f.adult)) add(Act::Record, *f.record_label, 1);
  if (!f.kids && f.favourite) add(Act::Favourite, "Remove from Favorites", 4);
  else add(Act::Favourite, "Add to Favorites", 5);
  add(Act::Multiscreen, "Watch in Multiscreen", 2);
  add(Act::Close, "Close", 255);
  return rows;
}

float options_width(float screen_w, bool sideways) { return std::min(screen_w - 68, sideways ? 640.0f : 420.0f); }

// At 640 points, two buttons of 316 leave 8 between them.
float option_button_w(float content_w, bool sideways) { return sideways ? (content_w - 8) / 2 : content_w; }

size_t option_focus(size_t focused, size_t n, bool up, bool down) {
  // Without this return, n - 1 would wrap round to a huge unsigned value.
  if (n == 0) return 0;
  if (down) return std::min(focused + 1, n - 1);
  if (up) return focused > 0 ? focused - 1 : 0;
  return std::min(focused, n - 1);
}

}  // namespace tulvitv::app::guide
