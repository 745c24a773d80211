// The search screen's plain decisions.
#include "app/search/rules_page.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/look/time_format.hpp"
#include "app/home/rules.hpp"

namespace tulvitv::app::search {

// The comparison relies on the exact text `day_label` gives for the current day; any other label
// is put before the time.
std::string starts(const events::Event& e, int64_t now) {
  const std::string day = day_label(e.start, now);
  const std::string time = fmt_time(e.start);
  if (day == "Today") return time;
  return day + " " + time;
}

// Replaces only the pick of the matching kind and leaves the other as it was; a recent search
// changes neither.
void Picks::take(const Go& go) {
  if (auto* i = std::get_if<Go::Item>(&go.v)) item = std::pair{i->kind, i->item};
  else if (auto* e = std::get_if<Go::Event>(&go.v)) game = e->event;
}

// A live game gets the league alone, because the card draws its own "LIVE" badge beside this text.
GameLine game_line(const events::Event& e, int64_t now) {
  GameLine g;
  g.live = e.on_now(now);
  g.text = (g.live ? std::string() : starts(e, now) + " · ") + home::league_label(e.league);
  return g;
}

// Counts the bytes that are not UTF-8 continuation bytes, so a two-byte letter counts once.
size_t chars(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

Caption caption(size_t total, bool fuzzy, std::string_view raw, std::array<size_t, 3> kinds, bool tv, bool loading) {
  Caption c;
  // The typed text goes in as an argument, here and in the lines built from it, so braces in it
  // are not read as format fields.
  const std::string q = fmt::format("\u201C{}\u201D", raw);
  if (total > 0 && fuzzy) {
    c.kind = Caption::Kind::DidYouMean;
    c.head = "Did you mean";
    c.body = fmt::format("Nothing matches {}; these titles are close.", q);
  } else if (total > 0) {
    c.kind = Caption::Kind::Count;
    // A list that reached the limit may have been cut, so an exact total would mislead: 40, 5 and
    // 2 give "Showing up to 40 of each".
    const bool capped = std::any_of(kinds.begin(), kinds.end(), [](size_t n) { return n >= kFindLimit; });
    std::string line = capped ? fmt::format("Showing up to {} of each for {}", kFindLimit, q)
                              : fmt::format("{} result{} for {}", total, total == 1 ? "" : "s", q);
    if (!tv) line = fmt::format("{} · Enter opens the first · Down arrow moves to the results", line);
    c.head = std::move(line);
  } else {
    c.kind = Caption::Kind::Nothing;
    c.head = fmt::format("Nothing found for {}", q);
    c.body = loading ? "Your lists are still loading. Try again in a moment."
                     : "Check the spelling or try a shorter word. Search matches titles only; adult titles stay "
                       "hidden while parental control is locked.";
  }
  return c;
}

// Takes the first entry in the same order as `result_rows`, so the two have to change together.
// Fuzzy results give no target, so Enter does not open a mere guess.
std::optional<Go> enter_target(const Lists& l, bool fuzzy, bool tv) {
  if (fuzzy || tv) return std::nullopt;
  if (!l.live.empty()) return Go{Go::Item{l.live.front(), api::Kind::Live}};
  if (!l.on_now.empty()) return Go{Go::Item{l.on_now.front(), api::Kind::Live}};
  if (!l.games.empty()) return Go{Go::Event{l.games.front()}};
  if (!l.movies.empty()) return Go{Go::Item{l.movies.front(), api::Kind::Movie}};
  if (!l.series.empty()) return Go{Go::Item{l.series.front(), api::Kind::Series}};
  return std::nullopt;
}

// The row limit is shared by all the lists and checked before each row, so a long early list can
// crowd out the later ones.
std::vector<Row> result_rows(const Lists& l, int64_t now, const NowTitle& now_title) {
  std::vector<Row> rows;
  auto full = [&] { return rows.size() >= kStripRows; };
  for (const api::Item& it : l.live) {
    if (full()) return rows;
    rows.push_back(Row{it.name, now_title(it.id).value_or("Channel"), Go{Go::Item{it, api::Kind::Live}}});
  }
  for (const api::Item& it : l.on_now) {
    if (full()) return rows;
    // Title and subtitle trade places compared with the channel rows above: the programme is what
    // matched here, so it leads.
    rows.push_back(Row{now_title(it.id).value_or(""), it.name, Go{Go::Item{it, api::Kind::Live}}});
  }
  for (const events::Event& e : l.games) {
    if (full()) return rows;
    const std::string when = e.on_now(now) ? "Live" : starts(e, now);
    rows.push_back(Row{e.title, fmt::format("{} · {}", when, home::league_label(e.league)), Go{Go::Event{e}}});
  }
  for (const api::Item& it : l.movies) {
    if (full()) return rows;
    rows.push_back(Row{it.name, "Movie", Go{Go::Item{it, api::Kind::Movie}}});
  }
  for (const api::Item& it : l.series) {
    if (full()) return rows;
    rows.push_back(Row{it.name, "Series", Go{Go::Item{it, api::Kind::Series}}});
  }
  return rows;
}

// The recent searches come first and are not limited here; the other lists add at most 8 + 6 + 6 =
// 20 rows. Kids mode leaves the recent searches out.
std::vector<Row> start_rows(std::span<const std::string> recents, bool kids, const ItemView& live_now,
                            const ItemView& movies, const ItemView& series,
                            const NowTitle& now_title) {
  std::vector<Row> rows;
  if (!kids)
    for (const std::string& q : recents) rows.push_back(Row{q, "Recent search", Go{Go::Query{q}}});
  for (size_t i = 0; i < std::min<size_t>(live_now.size(), 8); ++i)
    rows.push_back(Row{live_now[i].name, now_title(live_now[i].id).value_or(""), Go{Go::Item{live_now[i], api::Kind::Live}}});
  for (size_t i = 0; i < std::min<size_t>(movies.size(), 6); ++i)
    rows.push_back(Row{movies[i].name, "New movie", Go{Go::Item{movies[i], api::Kind::Movie}}});
  for (size_t i = 0; i < std::min<size_t>(series.size(), 6); ++i)
    rows.push_back(Row{series[i].name, "New series", Go{Go::Item{series[i], api::Kind::Series}}});
  return rows;
}

// Keeps the highlight on a row when the list shrinks: 7 with 5 rows becomes 4. Zero rows must be
// ruled out first, or `rows - 1` would wrap to a huge number.
std::optional<size_t> strip_clamp(std::optional<size_t> highlight, size_t rows) {
  if (!rows || !highlight) return std::nullopt;
  return std::min(*highlight, rows - 1);
}

// Otherwise the width is held between 280 and 720 before 56 comes off: 1000 available gives 664,
// and 300 gives 224. On the first branch, 400 with a query typed gives 238.
float box_width(bool phone_or_sideways, float avail, bool query_empty) {
  if (phone_or_sideways) return avail - 56 - (query_empty ? 0.0f : 106.0f);
  return std::min(720.0f, std::max(280.0f, avail - 110)) - 56;
}

// The count off the phone is even and at least 2: 1000 available gives floor(1016 / 256) = 3, so 6
// are shown, while 200 gives 0, raised to 1, so 2.
size_t live_now_shown(bool phone, float avail) {
  if (phone) return 3;
  return 2 * std::max<size_t>(1, static_cast<size_t>(std::floor((avail + 16) / 256)));
}

}  // namespace tulvitv::app::search
