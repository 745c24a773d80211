// The film and series screens' plain decisions: rail, layout, jump entries, grid, keys, menus,
// drawn-poster bookkeeping, durations and the film's play request.
#include "app/vod/rules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/look/fit.hpp"
#include "app/look/time_format.hpp"

namespace tulvitv::app::vod {

// Makes the decisions behind the film and series screens from plain values and returns them,
// drawing nothing. For the grid, the jump entries come first because they decide whether a rail
// takes width; the geometry follows, and the key, scroll and visible-row functions work from its
// columns and pitch. Resume records are matched by a film's key or by kind and id, in the same
// form the play request writes them. Only the jump memo and the poster record keep state between
// calls.
Words words(api::Kind kind) {
  if (kind == api::Kind::Series) return {"Series", "Series", "series"};
  return {"Movie", "Movies", "movies"};
}

// ---------------------------------------------------------------- rail

std::vector<RailRow> rail_rows(api::Kind kind, const std::vector<api::Category>& categories,
                               const std::set<std::string>& hidden, bool kids,
                               const std::function<bool(std::string_view)>& cat_adult) {
  const Words w = words(kind);
  std::vector<RailRow> rows;
  rows.reserve(categories.size() + 4);
  rows.push_back({"__all", fmt::format("All {}", w.plural), false});
  // In kids mode the rail starts with the "All" row alone, followed by the categories that pass
  // the tests below.
  if (!kids) {
    rows.push_back({"__fav", kind == api::Kind::Movie ? "\xE2\x97\xB7 Watch Later" : "\xE2\x98\x85 Favorites", false});
    rows.push_back({"__cw", "\xE2\x96\xB6 Continue Watching", false});
    rows.push_back({"__new", "Recently Added", false});
  }
  for (const api::Category& c : categories) {
    // Hidden categories are stored with the kind's word in front, such as "Movie:12", so equal ids
    // of films and series don't hide each other.
    if (hidden.contains(fmt::format("{}:{}", w.word, c.id))) continue;
    if (kids && cat_adult(c.id)) continue;
    // The flag here comes from the category's name and decides the lock mark, while the kids
    // filter above asks cat_adult about the id.
    rows.push_back({c.id, c.name, store::is_adult_name(c.name)});
  }
  return rows;
}

// Without a stored choice the answer is "__all". In kids mode a stored adult category falls back
// to "__all" too, so a choice made earlier doesn't stay open.
std::string chosen_row(const std::optional<std::string>& stored, bool kids,
                       const std::function<bool(std::string_view)>& cat_adult) {
  std::string id = stored.value_or("__all");
  if (kids && id != "__all" && id != "__new" && cat_adult(id)) return "__all";
  return id;
}

// Returns one label for each row in the same order, so an index into the labels is also an index
// into the rows.
std::vector<std::string> category_labels(const std::vector<RailRow>& rows, bool unlocked) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const RailRow& r : rows)
    out.push_back(r.adult && !unlocked ? "\xF0\x9F\x94\x92 " + r.label : r.label);
  return out;
}

std::optional<size_t> current_row(const std::vector<RailRow>& rows, std::string_view chosen, bool searching) {
  // Search results don't belong to a category, so no row is marked while searching.
  if (searching) return std::nullopt;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == chosen) return i;
  return std::nullopt;
}

// ---------------------------------------------------------------- layout, texts

Layout layout(float screen_w, float screen_h, bool sideways) {
  // Tested before sideways, so a 400 by 800 screen is Narrow whatever that flag says. A screen of
  // 800 by 600 is not, being wider than tall.
  if (screen_w < 900 && screen_w < screen_h) return Layout::Narrow;
  if (sideways) return Layout::Sideways;
  return Layout::Wide;
}

float rail_width(float avail_w) { return avail_w >= 1000 ? 220.0f : 180.0f; }

std::string header_text(size_t titles, std::string_view search) {
  if (!search.empty()) return fmt::format("{} results for \xE2\x80\x9C{}\xE2\x80\x9D", look::thousands(titles), search);
  return fmt::format("{} titles", look::thousands(titles));
}

std::string empty_text(api::Kind kind, std::string_view chosen, std::string_view search, bool tv) {
  const Words w = words(kind);
  // The search comes first: a search without results gets its own text whichever row is chosen.
  if (!search.empty()) return fmt::format("Nothing found for \xE2\x80\x9C{}\xE2\x80\x9D. Try a shorter word.", search);
  if (chosen == "__cw") return fmt::format("{} you start watching show up here.", w.plural);
  if (chosen == "__fav") {
    if (kind == api::Kind::Movie)
      return tv ? "Nothing in Watch Later yet. Open a movie and choose Add to Watch Later."
                : "Nothing in Watch Later yet. Right-click a poster to add it.";
    return tv ? fmt::format("No favorite {} yet. Open a title and choose Add to Favorites.", w.lower_plural)
              : fmt::format("No favorite {} yet. Right-click a poster to add it.", w.lower_plural);
  }
  return fmt::format("No {} in this category.", w.lower_plural);
}

// ---------------------------------------------------------------- jump entries

std::vector<RailEntry> letter_slots(const ItemView& list) {
  // There are always 27 slots, "#" and then A to Z, and a letter that starts no title keeps an
  // empty target.
  std::vector<RailEntry> out(27);
  out[0].label = "#";
  for (int i = 0; i < 26; ++i) out[1 + i].label = std::string(1, static_cast<char>('A' + i));
  size_t filled = 0;
  // Stops as soon as each slot has its first title, so a long list is seldom read to its end.
  for (size_t pos = 0; pos < list.size() && filled < 27; ++pos) {
    std::string_view n = list[pos].name;
    while (!n.empty() && (n.front() == ' ' || (n.front() >= '\t' && n.front() <= '\r'))) n.remove_prefix(1);
    char c = n.empty() ? '\0' : n.front();
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Digits, accented letters and empty names go to slot 0. "the" becomes 'T', which is 19 after
    // 'A', so slot 20.
    const size_t slot = (c >= 'A' && c <= 'Z') ? static_cast<size_t>(1 + (c - 'A')) : 0;
    if (!out[slot].target) {
      out[slot].target = pos;
      ++filled;
    }
  }
  return out;
}

namespace {

// "2024" → "2021", "+123" → "0120", "-005" → "-008"; "" for anything else.
std::string year_threshold(std::string_view p) {
  // An empty string passes this test and std::stoll would then throw, so p must not be empty;
  // year_slots passes exactly four bytes.
  auto digits = [](std::string_view s) { return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }); };
  int64_t n = 0;
  if (digits(p)) {
    n = std::stoll(std::string(p));
  } else if ((p[0] == '+' || p[0] == '-') && digits(p.substr(1))) {
    n = std::stoll(std::string(p.substr(1)));
    if (p[0] == '-') n = -n;
  } else {
    return "";
  }
  // Padded to four characters because the caller compares it with four-byte prefixes as text,
  // where "120" would sort after "1200".
  return fmt::format("{:04}", n - 3);
}

}  // namespace

// Meant for a list with the newest first: each entry is at least three years older than the one
// before. After 2024 the threshold is "2021", so 2023 and 2022 are passed over and 2021 gets the
// next entry.
std::vector<RailEntry> year_slots(const ItemView& list) {
  std::vector<RailEntry> out;
  std::string threshold;
  for (size_t pos = 0; pos < list.size(); ++pos) {
    const std::string& r = list[pos].released;
    if (r.size() < 4) continue;
    // A continuation byte in fifth place means that four bytes would cut a UTF-8 character in
    // half, so such a date is skipped.
    if (r.size() > 4 && (static_cast<unsigned char>(r[4]) & 0xC0) == 0x80) continue;
    const std::string_view prefix(r.data(), 4);
    if (!out.empty() && prefix > std::string_view(threshold)) continue;
    // At most 25 entries, so a list reaching far back ends its rail early.
    if (out.size() >= 25) break;
    out.push_back({std::string(prefix), pos});
    threshold = year_threshold(prefix);
  }
  return out;
}

// Orders other than 1, 2 and 3 give no entries, and the grid then draws no rail and keeps the full
// width.
std::vector<RailEntry> jump_entries(int sort, const ItemView& list) {
  if (sort == 1 || sort == 2) return letter_slots(list);
  if (sort == 3) return year_slots(list);
  return {};
}

// Rebuilds only when the list or the order differs from the last call; a null list gives no
// entries. The reference returned is to the memo's own vector, so a later call with another list
// changes what it shows.
const std::vector<RailEntry>& JumpMemo::get(const ItemList& list, int sort) {
  if (list != list_ || sort != sort_) {
    list_ = list;
    sort_ = sort;
    entries_ = list ? jump_entries(sort, *list) : std::vector<RailEntry>{};
  }
  return entries_;
}

// ---------------------------------------------------------------- grid

Grid grid_geometry(float avail_w, int sort, bool has_entries, Layout layout, size_t titles) {
  Grid g;
  // Years need a wider rail than single letters.
  if (has_entries) g.rail_w = sort == 3 ? 44.0f : 28.0f;
  g.grid_w = has_entries ? avail_w - 12 - g.rail_w : avail_w;
  if (layout == Layout::Narrow) {
    g.list = true;
    g.columns = 1;
    g.cell_w = std::floor(g.grid_w);
    g.row_h = 96;
  } else {
    const float P = layout == Layout::Sideways ? 116.0f : 170.0f;
    // Each column needs P points with its gap, and there is at least one column. If grid_w plus
    // CELL_GAP is 900 in the wide layout, 900 / 170 gives 5 columns, and the cell below takes 180
    // less the gap, so the leftover width is shared out.
    g.columns = static_cast<size_t>(std::max(1.0f, std::floor((g.grid_w + CELL_GAP) / P)));
    g.cell_w = std::max(std::floor((g.grid_w + CELL_GAP) / static_cast<float>(g.columns) - CELL_GAP), 1.0f);
    g.poster_h = 1.5f * g.cell_w;
    // Artwork has a 2:3 shape, and the 72 points under it hold the 48-point title strip and some
    // air.
    g.row_h = g.poster_h + 72;
  }
  g.pitch = g.row_h + ROW_GAP;
  // Rounds up so a part-filled last row counts: 11 titles in 5 columns make 3 rows.
  g.rows = (titles + g.columns - 1) / g.columns;
  return g;
}

// Gives the range from the first row up to but not including the last, with partly visible rows
// included. At a pitch of 300, an offset of 450 and a view of 600 it is {1, 4}, so rows 1 to 3.
std::pair<size_t, size_t> visible_rows(const Grid& g, float offset, float view_h) {
  if (g.rows == 0 || g.pitch <= 0) return {0, 0};
  const size_t first = std::min(static_cast<size_t>(std::max(offset, 0.0f) / g.pitch), g.rows);
  const size_t last = std::min(static_cast<size_t>(std::ceil((std::max(offset, 0.0f) + view_h) / g.pitch)), g.rows);
  return {first, std::max(first, last)};
}

// Scrolls as little as possible to show the whole row. With pitch 300, row height 280, offset 300
// and view 600, row 2 ends at 880 and nothing moves; row 3 ends at 1180 and gives 580; row 0 gives
// 0.
float keep_row(const Grid& g, float offset, float view_h, size_t row) {
  const float top = static_cast<float>(row) * g.pitch;
  if (top < offset) return top;
  if (top + g.row_h > offset + view_h) return top + g.row_h - view_h;
  return offset;
}

TvKeys tv_keys(size_t position, size_t titles, size_t columns, bool up, bool down, bool list_layout,
               bool search_drawn) {
  TvKeys t;
  if (titles == 0 || columns == 0) return t;
  position = std::min(position, titles - 1);
  const size_t rows = (titles + columns - 1) / columns;
  if (down) {
    // Down from a full row onto a shorter last row lands on the last title: with 12 titles in 5
    // columns, 8 goes to 11. In the last row Down changes nothing.
    if (position / columns + 1 < rows) t.position = std::min(position + columns, titles - 1);
    return t;
  }
  if (!up) return t;
  if (position < columns) {
    // From the first row, Up goes to the control above that half: in 5 columns, 0 to 2 lead to the
    // search and 3 and 4 to the sort button. A list has one column and leads to the sort button.
    if (list_layout || 2 * (position % columns) >= columns) t.up = TvKeys::Up::Sort;
    else if (search_drawn) t.up = TvKeys::Up::Search;
  } else {
    t.position = position - columns;
  }
  return t;
}

DeskStep desk_keys(size_t position, size_t titles, size_t columns, bool cursor, DeskKeys k, bool widget_had_focus) {
  DeskStep s;
  s.position = position;
  s.cursor = cursor;
  if (titles == 0) return s;
  const size_t p = std::min(position, titles - 1);
  s.position = p;
  // The first arrow only shows the cursor at the remembered position; later ones move it. moved is
  // set in both cases, so the caller scrolls the title into view.
  if (k.any_arrow()) {
    size_t next = p;
    if (k.right) next = std::min(p + 1, titles - 1);
    else if (k.left) next = p == 0 ? 0 : p - 1;
    else if (k.down) next = std::min(p + columns, titles - 1);
    else if (k.up) next = p < columns ? 0 : p - columns;
    if (cursor) s.position = next;
    s.cursor = true;
    s.moved = true;
  }
  // Opens the title at the position before this frame's arrow, and only if the cursor shows and no
  // widget held the focus to take the Enter itself.
  if (k.enter && !widget_had_focus && s.cursor) s.open = p;
  return s;
}

// ---------------------------------------------------------------- posters

const store::Resume* title_resume(const std::vector<store::Resume>& resumes, api::Kind kind, int64_t id) {
  // The first match wins, so the order of resumes decides when several records fit.
  const std::string_view word = words(kind).word;
  for (const store::Resume& r : resumes)
    if (r.kind == word && r.id == id) return &r;
  return nullptr;
}

std::optional<float> title_progress(const std::vector<store::Resume>& resumes, api::Kind kind, int64_t id) {
  if (kind == api::Kind::Movie) {
    // Films are found by key, in the same "movie_" form that movie_request writes; changing one
    // means changing the other.
    const std::string key = fmt::format("movie_{}", id);
    for (const store::Resume& r : resumes)
      if (r.key == key) return r.progress();
    return std::nullopt;
  }
  for (const store::Resume& r : resumes)
    if (r.kind == "Series" && r.id == id) {
      // A finished series record ends the search without a bar, while a film reports its progress
      // even when finished.
      if (r.finished()) return std::nullopt;
      return r.progress();
    }
  return std::nullopt;
}

std::string continue_label(int64_t position_ms) { return "Continue at " + mmss(std::max<int64_t>(position_ms, 0)); }

std::vector<std::pair<std::string, Poster>> poster_menu(api::Kind kind, bool playable, const store::Resume* resume,
                                                        bool favourite, bool kids) {
  std::vector<std::pair<std::string, Poster>> out;
  const bool film = kind == api::Kind::Movie;
  // A title that isn't playable loses only the entry that starts it; the list and progress entries
  // stay.
  if (playable) {
    if (film) {
      if (resume) out.emplace_back(continue_label(resume->position_ms), Poster::ContinueAt);
      else out.emplace_back("Play", Poster::FromStart);
    } else {
      out.emplace_back("Shuffle", Poster::ShuffleSeries);
    }
  }
  const std::string_view list = film ? "Watch Later" : "Favorites";
  // In kids mode the entry reads "Add to" even for a favourite.
  out.emplace_back(fmt::format("{} {}", favourite && !kids ? "Remove from" : "Add to", list), Poster::ToggleList);
  if (resume) out.emplace_back("Remove from Continue Watching", Poster::ForgetProgress);
  return out;
}

// When the last title leaves the list it is shown in, focus goes to the one before it: position 5
// of 6 gives 4. Elsewhere the next title moves into the same place and keeps its id, so nothing
// needs refocusing.
std::optional<size_t> refocus_after(Poster pick, std::string_view chosen, size_t position, size_t titles, bool tv) {
  const bool leaves = (pick == Poster::ForgetProgress && chosen == "__cw") ||
                      (pick == Poster::ToggleList && chosen == "__fav");
  if (!leaves || !tv || position == 0 || position + 1 != titles) return std::nullopt;
  return position - 1;
}

std::vector<std::string> PosterSeen::note(std::string_view address, uint64_t pass) {
  // Counts only passes in which a poster was noted, so time spent on other screens doesn't age the
  // record.
  if (pass != last_pass) {
    last_pass = pass;
    ++count;
  }
  if (auto it = last_seen.find(std::string(address)); it != last_seen.end()) it->second = count;
  else last_seen.emplace(std::string(address), count);
  std::vector<std::string> out;
  // Up to LIMIT addresses are kept however old they are.
  if (last_seen.size() <= LIMIT) return out;
  for (auto it = last_seen.begin(); it != last_seen.end();) {
    // Adding IDLE on the left avoids count - IDLE, which would wrap round in unsigned numbers
    // while count is still small.
    if (it->second + IDLE < count) {
      out.push_back(it->first);
      it = last_seen.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

// ---------------------------------------------------------------- title row, backdrop, durations

float hero_height(float width, float screen_h) {
  // The width sets the height between 150 and 210, and a low screen can bring it lower still:
  // width 800 gives 192, but a screen 700 high allows only 168.
  return std::min(std::clamp(0.24f * width, 150.0f, 210.0f), (screen_h - 100) * 0.28f);
}

Crop backdrop_crop(float pic_w, float pic_h, float rect_w, float rect_h) {
  Crop c;
  if (rect_w <= 0 || rect_h <= 0) return c;
  const float p = pic_w / std::max(pic_h, 1.0f);
  const float r = rect_w / rect_h;
  // A picture wider than the space loses the same amount on both sides: with p = 2 and r = 1, u
  // runs from 0.25 to 0.75.
  if (p > r) {
    c.u0 = (1 - r / p) / 2;
    c.u1 = (1 + r / p) / 2;
  } else if (r > 0) {
    // A taller picture loses 30% of the cut at the top and the rest at the bottom: with p = 1 and
    // r = 2, v runs from 0.15 to 0.65.
    c.v0 = 0.3f * (1 - p / r);
    c.v1 = c.v0 + p / r;
  }
  return c;
}

std::string human_duration(std::string_view text) {
  const int64_t d = duration_ms(text);
  // Seconds are dropped: 6,330,000 ms gives h = 1 and m = 105 - 60 = 45, shown as "1 h 45 min".
  // Under one minute both are zero and the text comes back as it was.
  const int64_t h = d / 3'600'000, m = d / 60'000 - 60 * h;
  if (h != 0 && m != 0) return fmt::format("{} h {} min", h, m);
  if (h != 0) return fmt::format("{} h", h);
  if (m != 0) return fmt::format("{} min", m);
  return std::string(text);
}

// ---------------------------------------------------------------- playing a film

std::optional<PlayReq> movie_request(const std::optional<api::Account>& account, const api::Item& film,
                                     const api::Details* details, const std::vector<store::Resume>& resumes,
                                     bool resume_play) {
  if (!account) return std::nullopt;
  // The ending from the details outranks the one from the list, and the same ext goes into both
  // the address and the resume record.
  const std::string ext = details && !details->ext.empty() ? details->ext : film.ext.str();
  const std::string key = fmt::format("movie_{}", film.id);
  int64_t start = 0;
  if (resume_play)
    for (const store::Resume& r : resumes)
      if (r.key == key) {
        // Milliseconds become whole seconds, rounded down: 95,500 gives 95. A negative position
        // starts at zero.
        start = std::max<int64_t>(r.position_ms, 0) / 1000;
        break;
      }
  PlayReq req;
  req.url = account->movie_url(film.id, ext);
  req.title = film.name;
  store::Resume r;
  r.key = key;
  r.kind = "Movie";
  r.name = film.name;
  // The poster comes first, then the cover from the details, else nothing.
  r.image = !film.icon.empty() ? film.icon.str() : details ? details->cover : std::string();
  r.ext = ext;
  r.id = film.id;
  r.duration_ms = details ? duration_ms(details->duration) : 0;
  req.resume = std::move(r);
  req.start_secs = start;
  return req;
}

}  // namespace tulvitv::app::vod
