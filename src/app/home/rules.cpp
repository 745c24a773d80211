/*
 * Turns stored data, listed events, sizes and a clock value into what the Home pages show: labels,
 * rows, boxes, key results and repaint delays. No function keeps state between calls; besides
 * their arguments, some read the environment, for logo hosts, and the system's local time zone.
 * Event lists are filtered with not_over before not_live orders them, because not_live is also
 * true for a game that has ended. For a band, pages splits row widths into ranges, choose_page
 * picks one from the clock or a hold, focused_page can override that pick, and band_repaint turns
 * the result into the wait for the next frame.
 */
#include "app/home/rules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "app/shell.hpp"
#include "app/look/fit.hpp"
#include "app/look/time_format.hpp"
#include "hosts.hpp"
#include "platform/env.hpp"

namespace tulvitv::app::home {

std::string_view action_name(const TickGo& go) {
  // Indexed by the variant's active alternative, so the order here must follow the order of the
  // alternatives in TickGo, and a new alternative needs a name in the same position.
  static constexpr std::array<std::string_view, 4> NAMES{"Watch now", "Open in Live Sports", "Continue", "Open"};
  return NAMES[go.v.index()];
}

// ---------------------------------------------------------------- leagues

std::string league_label(std::string_view league) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> LABELS{{
      {"Tulvi League", "TULVI"},
      {"NCAA Football", "NCAA FB"},
      {"Premier League", "EPL"},
      {"NCAA Basketball", "NCAA BB"},
      {"Champions League", "UCL"},
  }};
  for (const auto& [name, label] : LABELS)
    if (name == league) return std::string(label);
  return std::string(league);
}

LogoHosts logo_hosts() {
  const auto& env = platform::env();
  LogoHosts h;
  h.service = env.get("KESTO_LOGO_BASE").value_or("https://" + std::string(hosts::kSportsLogoHost));
  h.files = env.get("KESTO_FILES_BASE").value_or(std::string(hosts::kFileBase));
  while (!h.service.empty() && h.service.back() == '/') h.service.pop_back();
  while (!h.files.empty() && h.files.back() == '/') h.files.pop_back();
  return h;
}

// Matches are exact and case-sensitive, tried table by table. Names in the first two tables double
// as file names in lower case, so "NFL" ends in "/500-dark/nfl.png"; the other leagues need a path
// of their own.
std::string league_logo(std::string_view league, const LogoHosts& hosts) {
  static constexpr std::array<std::string_view, 7> DARK{"NFL", "UFL", "XFL", "NBA", "WNBA", "NHL", "MLB"};
  static constexpr std::array<std::string_view, 2> PLAIN{"UFC", "PFL"};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> PATHS{{
      {"MLS", "/i/leaguelogos/soccer/500-dark/19.png"},
      {"LaLiga", "/i/leaguelogos/soccer/500-dark/15.png"},
      {"Serie A", "/i/leaguelogos/soccer/500-dark/12.png"},
      {"Ligue 1", "/i/leaguelogos/soccer/500-dark/9.png"},
      {"Liga MX", "/i/leaguelogos/soccer/500-dark/22.png"},
      {"Bundesliga", "/i/leaguelogos/soccer/500-dark/10.png"},
      {"Europa League", "/i/leaguelogos/soccer/500-dark/2310.png"},
      {"Premier League", "/i/leaguelogos/soccer/500-dark/23.png"},
      {"Champions League", "/i/leaguelogos/soccer/500-dark/2.png"},
      {"NCAA Football", "/redesign/assets/img/icons/NCAASports_Football.png"},
      {"NCAA Basketball", "/redesign/assets/img/icons/NCAASports_MensBasketball.png"},
  }};
  // Converts ASCII letters only, so the result does not depend on the process locale.
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  for (auto n : DARK)
    if (n == league) return hosts.service + "/i/teamlogos/leagues/500-dark/" + lower(n) + ".png";
  for (auto n : PLAIN)
    if (n == league) return hosts.service + "/i/teamlogos/leagues/500/" + lower(n) + ".png";
  for (const auto& [n, path] : PATHS)
    if (n == league) return hosts.service + std::string(path);
  if (league == "NCAA Baseball") return hosts.service + std::string(hosts::kBaseballIconPath);
  if (league == "Tulvi League") return hosts.files + "/sports/tulvi-league.png";
  return {};
}

// Reads the environment again on each call; code that handles many leagues can fetch the hosts
// once and use the other overload, as league_stats does.
std::string league_logo(std::string_view league) { return league_logo(league, logo_hosts()); }

// ---------------------------------------------------------------- time

std::optional<std::pair<int, int>> local_day(int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // localtime_r fills a caller-owned tm, so no shared buffer is involved. It returns null when the
  // year does not fit, which becomes an empty result here.
  if (!localtime_r(&tt, &tm)) return std::nullopt;
  return std::pair(tm.tm_year, tm.tm_yday);
}

bool same_local_day(int64_t a, int64_t b) {
  auto da = local_day(a), db = local_day(b);
  // Both dates must exist: two instants that cannot be represented would otherwise compare equal
  // as empty optionals.
  return da && db && *da == *db;
}

// ---------------------------------------------------------------- figures and rows

std::string catalog_figure(const Catalog* c, bool catchup) {
  if (!c) return std::string(UNKNOWN);
  const size_t n = catchup ? c->catchup : c->items.size();
  // A count above zero wins over loading and error, so a catalogue that is reloading or failed to
  // reload keeps showing the items it still has.
  if (n > 0) return look::thousands(n);
  if (c->loading) return std::string(UNKNOWN);
  if (c->error) return std::string(FAILED);
  return "0";
}

bool not_over(const events::Event& e, int64_t now) {
  // State "in" overrides the scheduled end, so a game that runs late stays listed. An end of 0
  // means unknown, and such a game never counts as over by time alone.
  return e.state == "in" || now < e.start || e.end == 0 || now < e.end;
}

bool not_live(const events::Event& e, int64_t now) {
  if (e.state == "in") return false;
  if (now < e.start) return true;
  // A started game with an unknown end counts as live. One past its end gives true, which would
  // sort it among upcoming games if callers had not dropped it first.
  return e.end != 0 && now >= e.end;
}

std::vector<Stat> league_stats(const std::vector<events::Event>& listed, int64_t now, const LogoHosts& hosts) {
  std::vector<std::pair<std::string, size_t>> counts;  // first-seen order
  const auto today = local_day(now);
  for (const events::Event& e : listed) {
    if (e.league.empty()) continue;
    // The check on today matters: if the current date could not be worked out, an event whose date
    // is also empty would otherwise match it.
    if (!(e.on_now(now) || (today && local_day(e.start) == today))) continue;
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == e.league; });
    if (it == counts.end()) counts.emplace_back(e.league, 1);
    else ++it->second;
  }
  // Ties are ordered by the full league name, not the label shown: "Premier League" sorts under P
  // although its figure reads "EPL".
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  std::vector<Stat> out;
  out.reserve(counts.size());
  for (const auto& [league, n] : counts)
    out.push_back(Stat{std::to_string(n), league_label(league), league_logo(league, hosts), false, false});
  return out;
}

namespace {

std::string game_body(const events::Event& e) {
  std::string body = e.title;
  // Only the first broadcast is looked at; if its channel name is empty, later ones are not tried.
  if (!e.broadcasts.empty() && !e.broadcasts.front().channel_name.empty())
    body += " \xC2\xB7 " + e.broadcasts.front().channel_name;
  return body;
}

}  // namespace

std::string upcoming_head(const events::Event& e, int64_t now, bool phone, bool with_league) {
  std::string head = same_local_day(e.start, now) ? "" : "Tomorrow ";
  head += fmt_time(e.start);
  if (with_league && !phone) head += " \xC2\xB7 " + league_label(e.league);
  return head;
}

std::vector<NowRow> event_rows(const std::vector<events::Event>& listed, int64_t now) {
  // Pointers into the caller's list avoid copying events while sorting; they stay valid because
  // the list is not changed during the call.
  std::vector<const events::Event*> keep;
  for (const events::Event& e : listed)
    if (not_over(e, now)) keep.push_back(&e);
  std::stable_sort(keep.begin(), keep.end(), [now](const events::Event* a, const events::Event* b) {
    const bool la = not_live(*a, now), lb = not_live(*b, now);
    // Live games go before the rest, and within each group the earlier start wins. Stable sorting
    // keeps list order for equal starts.
    if (la != lb) return !la;
    return a->start < b->start;
  });
  // Cut after sorting, so the six kept are the first in display order and not the first in the
  // list.
  if (keep.size() > 6) keep.resize(6);
  std::vector<NowRow> out;
  for (const events::Event* e : keep) {
    NowRow r;
    if (e->on_now(now)) {
      r.head = league_label(e->league);
      r.live = true;
      // Without reported progress, a bar needs an end later than the start. When neither is there
      // the row is still marked live but has no bar; "PPV" rows get no bar in either case.
      const bool unknown = e->end <= e->start && !e->has_progress;
      if (!unknown && e->league != "PPV") {
        r.has_progress = true;
        if (e->has_progress) {
          r.progress = e->progress;
        } else {
          const int64_t span = e->end - e->start;
          // The share of the scheduled time that has passed: start 1000, end 4600 and now 1900
          // give 900 / 3600 = 0.25. The division is done in double because a float cannot hold
          // large second counts exactly.
          r.progress = static_cast<float>(static_cast<double>(now - e->start) / (span < 2 ? 1 : span));
        }
        // Covers both sources: a reported value out of range, and a clock outside the scheduled
        // start and end.
        r.progress = std::clamp(r.progress, 0.0f, 1.0f);
      }
    } else {
      r.head = upcoming_head(*e, now, false);
    }
    r.body = game_body(*e);
    out.push_back(std::move(r));
  }
  return out;
}

int64_t resume_start_secs(const store::Resume& r) { return r.finished() ? 0 : r.position_ms / 1000; }

std::vector<int64_t> home_channel_ids(const std::vector<store::Fav>& favorites,
                                      const std::vector<store::Recent>& recent) {
  std::vector<int64_t> out;
  std::unordered_set<int64_t> seen;
  for (const store::Fav& f : favorites)
    if (f.kind == "Live") {
      out.push_back(f.id);
      seen.insert(f.id);
    }
  // Insertion into the set both tests and records, so a recent is added once even if it repeats.
  // Favourites 5, 5 and recents 5, 7, 7 give 5, 5, 7.
  for (const store::Recent& r : recent)
    if (seen.insert(r.stream_id).second) out.push_back(r.stream_id);
  return out;
}

std::string empty_channels_msg(const std::vector<int64_t>& ids, const std::function<bool(int64_t)>& has_list) {
  if (ids.empty()) return "Star channels in Watch TV and what's on them shows here.";
  // Only the first six channels decide the message; a missing list further down does not keep the
  // loading text up.
  const size_t n = std::min<size_t>(ids.size(), 6);
  for (size_t i = 0; i < n; ++i)
    if (!has_list(ids[i])) return "Loading what's on your channels\xE2\x80\xA6";
  return "No guide information for your favorite channels right now.";
}

std::optional<int64_t> game_channel(const std::vector<events::Broadcast>& matched) {
  for (const events::Broadcast& b : matched)
    if (b.flag) return b.channel_id;
  if (matched.empty()) return std::nullopt;
  return matched.front().channel_id;
}

// ---------------------------------------------------------------- page geometry

Layout layout_class(float screen_w, float screen_h, bool sideways) {
  // Portrait is tested first and so wins over the sideways flag. A tall screen 900 or more wide is
  // not Portrait and falls to one of the other two layouts.
  if (screen_h > screen_w && screen_w < 900) return Layout::Portrait;
  return sideways ? Layout::Sideways : Layout::Wide;
}

// Works from the bottom edge upwards: the bands and divider are placed first, then the tiles share
// what lies between the header and the divider. Sizes are not clamped, so an area too small for
// the fixed parts gives tiles of zero or negative height.
PageGeometry page_geometry(float screen_w, float screen_h, bool sideways, Box area, bool second_band,
                           float band_h, size_t n) {
  PageGeometry g;
  g.layout = layout_class(screen_w, screen_h, sideways);
  const bool side = g.layout == Layout::Sideways;
  const bool portrait = g.layout == Layout::Portrait;
  g.header = g.layout == Layout::Wide;
  g.margin = side ? 16 : 36;
  const float m = g.margin;
  const float h = g.header ? area.y0 + 72 : area.y0;
  const float c = area.y1 - h;
  // Judged on the height left under the header: a Wide area 720 high leaves 648 and is narrow. The
  // flag tightens the spacing here only when there is a second band.
  g.narrow = c < 650;
  const float bottom = area.y1;
  float gap_b, gap_t;
  if (second_band) {
    const float cy = bottom - (g.narrow ? 33 : 44);
    g.on_now = Box{area.x0 + m, cy - 21, area.x1 - m, cy + 21};
    const float up_bottom = g.on_now.y0 - (g.narrow ? 6 : 8);
    // Stacked on top of ON NOW, so a taller band pushes the divider and the tiles up. With band_h
    // 42 and normal spacing, ON NOW spans 65 to 23 above the bottom, this band 115 to 73, and the
    // divider sits at 127.
    g.up_next = Box{area.x0 + m, up_bottom - band_h, area.x1 - m, up_bottom};
    g.divider = g.up_next->y0 - (g.narrow ? 8 : 12);
    gap_b = g.narrow ? 12 : 22;
    gap_t = g.narrow ? 12 : 24;
  } else if (!side) {
    const float cy = bottom - 44;
    g.on_now = Box{area.x0 + m, cy - 21, area.x1 - m, cy + 21};
    g.divider = bottom - 88;
    gap_b = 22;
    gap_t = 24;
  } else {
    g.on_now = Box{area.x0 + 16, bottom - 50, area.x1 - 16, bottom - 8};
    g.divider = bottom - 58;
    gap_b = 8;
    gap_t = 10;
  }
  const float L = area.x0 + m, R = area.x1 - m, T = h + gap_t, B = g.divider - gap_b;
  g.gap = portrait || side ? 12 : 16;
  const float s = g.gap;
  if (portrait) {
    // The n tiles share the height left after n − 1 gaps. With n of 0 the loop does not run, so
    // the quotient is never used.
    const float th = (B - T - (static_cast<float>(n) - 1) * s) / static_cast<float>(n);
    for (size_t i = 0; i < n; ++i) {
      const float y = T + static_cast<float>(i) * (th + s);
      g.tiles.push_back(Box{L, y, R, y + th});
    }
    return g;
  }
  struct Place {
    int col, row, cs, rs;
  };
  // A four-column, two-row grid given as column, row, column span and row span: one tall tile on
  // the left, a wide one at the top right and three small ones below it. Tiles past the fifth are
  // not placed.
  static constexpr std::array<Place, 5> PLACES{{{0, 0, 1, 2}, {1, 0, 3, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}, {3, 1, 1, 1}}};
  // The tall tile is 1.5 units wide and the other three columns 1 unit each, with three gaps: 4.5
  // units in all. A width of 1848 with gaps of 16 gives u = 400, so the tall tile is 600 wide and
  // the next column starts 616 from the left.
  const float u = (R - L - 3 * s) / 4.5f;
  const float r = (B - T - s) / 2;
  for (size_t i = 0; i < std::min<size_t>(n, PLACES.size()); ++i) {
    const Place& p = PLACES[i];
    float x, w;
    if (i == 0) {
      x = L;
      w = 1.5f * u;
    } else {
      x = L + 1.5f * u + s + (u + s) * static_cast<float>(p.col - 1);
      // A spanning tile also covers the gaps inside its span, which keeps its edges in line with
      // the small tiles below; the height does the same with rows.
      w = u * static_cast<float>(p.cs) + s * static_cast<float>(p.cs - 1);
    }
    const float y = T + (s + r) * static_cast<float>(p.row);
    const float th = r * static_cast<float>(p.rs) + s * static_cast<float>(p.rs - 1);
    g.tiles.push_back(Box{x, y, x + w, y + th});
  }
  return g;
}

// ---------------------------------------------------------------- keys and upkeep

size_t clamp_focus(size_t focus, const std::vector<bool>& off) {
  if (off.empty()) return 0;
  focus = std::min(focus, off.size() - 1);
  // Tile 0 is the fallback even if it is off itself, which is why home_keys tests the off flag
  // again before Enter opens anything.
  return off[focus] ? 0 : focus;
}

// Needs one entry in `off` for each screen, since it is indexed by tile. Keys are applied in
// sequence and later ones win: arrows move the focus before Enter reads it, then slash and finally
// a digit replace the screen to open.
KeyOutcome home_keys(const HomeKeys& k, size_t focus, const std::vector<Screen>& screens,
                     const std::vector<bool>& off, bool tv_layout, bool blocked) {
  KeyOutcome out;
  out.focus = clamp_focus(focus, off);
  if (blocked) return out;
  const size_t n = screens.size();
  auto arrow = [&](bool pressed, int dir) {
    // In the TV layout arrows and Enter have no effect here, while slash and digits still work.
    if (!pressed || tv_layout) return;
    out.focus = look::neighbour(out.focus, dir, n, off);
    out.clear_focus = true;
  };
  arrow(k.left, 1);
  arrow(k.right, 2);
  arrow(k.up, 3);
  arrow(k.down, 0);
  if (k.enter && !tv_layout && out.focus < n && !off[out.focus]) out.open = screens[out.focus];
  if (k.slash) out.open = Screen::Search;
  if (k.digit >= 1 && static_cast<size_t>(k.digit) <= n && !off[static_cast<size_t>(k.digit) - 1])
    out.open = screens[static_cast<size_t>(k.digit) - 1];
  return out;
}

std::optional<size_t> tile_above(const std::vector<std::optional<Box>>& tiles, const Box& row) {
  const float x = row.x0 + 1;
  std::optional<size_t> best;
  for (size_t i = 0; i < tiles.size(); ++i) {
    const auto& t = tiles[i];
    if (!t || t->y1 > row.y0 || x < t->x0 || x > t->x1) continue;
    // The strict comparison keeps the first tile in the list when two end at the same height.
    if (!best || t->y1 > tiles[*best]->y1) best = i;
  }
  return best;
}

SportsAsk sports_upkeep(ScheduleState s, bool pending, bool demo, double secs_since_asked) {
  if (pending) return SportsAsk::None;
  // Tested before the demo flag, so the first request is made in demo mode too; only refreshes are
  // held back there. A failed schedule is not asked for again from here.
  if (s == ScheduleState::Never) return SportsAsk::First;
  if (s == ScheduleState::Failed || demo) return SportsAsk::None;
  return secs_since_asked > 300 ? SportsAsk::Refresh : SportsAsk::None;
}

bool prompt_due(const store::Store& s, int64_t now, bool demo, const std::function<bool()>& available) {
  if (s.last_channel_asked || s.start_last_channel) return false;
  // Waits until seven days after the first use: 7 × 86,400 = 604,800 seconds. A first use below 1
  // counts as not recorded and keeps the prompt away.
  if (s.first_use < 1 || now - s.first_use < 604'800) return false;
  if (s.recent.empty()) return false;
  if (!s.tour_seen && !demo) return false;
  if (s.player != "app" && s.player != "auto") return false;
  // Called last, so the check of the player runs only once all the stored conditions hold.
  return available();
}

// ---------------------------------------------------------------- tile

std::pair<size_t, bool> figures_fit(const std::vector<float>& widths, float x0, float x1, bool events_tile,
                                    const std::function<float(size_t hidden)>& more_w) {
  const size_t k = widths.size();
  if (k <= 1) return {k, false};
  // Tries the largest count first. Each figure adds its width, with 26 between columns and 24 of
  // padding at both ends. For a sports tile from 0 to 300 with three figures of 80, three need 316
  // against a limit of 276; two need 210, plus 26 and a "+1" column of 20, which is 256 and fits.
  for (size_t n = k; n >= 2; --n) {
    float need = x0 + 24;
    for (size_t i = 0; i < n; ++i) need += widths[i];
    need += 26 * static_cast<float>(n - 1);
    if (events_tile && n < k) need += 26 + more_w(k - n);
    if (need <= x1 - 24) return {n, false};
  }
  return {1, true};
}

bool strip_shown(Layout l, float h, bool has_stats, bool off) {
  if (!has_stats && !off) return false;
  switch (l) {
    case Layout::Wide: return true;
    case Layout::Sideways: return h >= 128;
    case Layout::Portrait: return h >= 146;
  }
  return false;
}

// The complement of the band from 146 up to 166: strip_shown lets the portrait strip in from 146,
// and the line comes back only once there are 20 more.
bool portrait_line(float h) { return h < 146 || h >= 166; }

int row_columns(float w) { return w - 48 >= 420 ? 2 : 1; }

size_t rows_that_fit(size_t count, int cols, float area_top, float title_top) {
  // Rows fill line by line, so n / per_line is the line of the next row. With area_top 100,
  // title_top 300 and two columns the limit is 288: lines end at 152, 212 and 272, the next would
  // end at 332, so six rows fit.
  const size_t per_line = cols > 1 ? static_cast<size_t>(cols) : 1;
  size_t n = 0;
  while (n < count && area_top + 60 * static_cast<float>(n / per_line) + 52 <= title_top - 12) ++n;
  return n;
}

// ---------------------------------------------------------------- header

HeaderPlan header_plan(float labelled_w, float icons_w, float clock_left, float brand_right, float account_w) {
  // Room for the buttons with the account line kept. With the clock at 1600, the brand ending at
  // 300 and an account line of 240, it is 1584 − 600 = 984. Labels are given up first, and the
  // account line only if the icons do not fit either.
  const float room = (clock_left - 16) - (brand_right + account_w + 44 + 16);
  HeaderPlan p;
  if (labelled_w <= room) return p;
  p.labelled = false;
  p.account = icons_w <= room;
  return p;
}

std::string account_line(const std::optional<api::Account>& a, const std::optional<api::UserInfo>& info) {
  if (!a) return {};
  auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };
  std::string line = upper(a->username);
  // An expiry below 1 is shown as no expiry. Without user info the line is the name alone, so
  // missing data is not presented as an account that never expires.
  if (info)
    line = fmt::format("{}  \xC2\xB7  {}", line,
                       info->exp_date >= 1 ? "EXPIRES " + upper(fmt_date(info->exp_date)) : std::string("NO EXPIRY"));
  return line;
}

std::optional<std::string> provider_button(const store::Store& s) {
  if (s.providers.size() < 2 || !s.account) return std::nullopt;
  for (const store::Provider& p : s.providers)
    if (store::same_login(p.account, *s.account)) return p.name;
  return std::nullopt;
}

// ---------------------------------------------------------------- bands

std::vector<std::pair<size_t, size_t>> pages(const std::vector<float>& widths, float space) {
  std::vector<std::pair<size_t, size_t>> out;
  size_t begin = 0;
  float sum = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    // A page is closed only if it already holds a row, so a row wider than the space gets a page
    // to itself instead of leaving an empty one. Widths 100, 100, 100 in a space of 250 give [0,
    // 2) and [2, 3).
    if (sum + widths[i] > space && i > begin) {
      out.emplace_back(begin, i);
      begin = i;
      sum = 0;
    }
    sum += widths[i];
  }
  if (begin < widths.size()) out.emplace_back(begin, widths.size());
  return out;
}

PageChoice choose_page(const std::optional<Hold>& hold, bool held, double t, size_t count) {
  PageChoice c;
  if (count == 0) return c;
  if (hold && (held || t - hold->at < 6)) {
    // The number of pages may have shrunk since the hold began, so the stored page is wrapped into
    // range. A held page keeps the default fade of 1.
    c.page = hold->page % count;
    // Stops just short of the six-second turn, as a hold can last longer than that while `held` is
    // true.
    c.elapsed = std::min(t - hold->at, 5.98);
    return c;
  }
  c.elapsed = std::fmod(t, 6.0);
  if (count == 1) return c;
  // The page follows from the clock alone, with no stored position: t = 20 with three pages is the
  // fourth turn, so it wraps to page 0 with 2 seconds elapsed.
  c.page = static_cast<size_t>(std::floor(t / 6)) % count;
  c.fade = page_fade(c.elapsed);
  return c;
}

PageChoice focused_page(PageChoice chosen, const std::vector<std::pair<size_t, size_t>>& pages, size_t row) {
  for (size_t p = 0; p < pages.size(); ++p) {
    // If the row is already on the chosen page the choice is left untouched, including a fade in
    // progress.
    if (row < pages[p].first || row >= pages[p].second || p == chosen.page) continue;
    chosen.page = p;
    chosen.fade = 1;
    chosen.elapsed = 0;
  }
  return chosen;
}

float page_fade(double elapsed) {
  // Written as a negated comparison so that a NaN also gives 0 and does not reach the division.
  if (!(elapsed > 0)) return 0;
  return static_cast<float>(std::min(elapsed / PAGE_FADE, 1.0));
}

std::optional<double> band_repaint(size_t count, const PageChoice& c) {
  if (count < 2) return std::nullopt;
  if (c.fade < 1) {
    // The step boundary after this frame's; a frame that came a little early still waits a few
    // milliseconds, so a late clock cannot turn the fade into a busy loop.
    constexpr double step = PAGE_FADE / PAGE_FADE_STEPS;
    // Steps are 0.03125 seconds long. At 0.1 elapsed three have passed, so the next boundary is
    // 0.125 and the wait 0.025. A negative elapsed time counts as the start of the fade.
    const double next = std::min(PAGE_FADE, (std::floor(std::max(c.elapsed, 0.0) / step) + 1) * step);
    return std::max(next - c.elapsed, 0.005);
  }
  return std::max(6 - c.elapsed, 0.02);
}

std::pair<size_t, size_t> dots(size_t page, size_t count) {
  const size_t n = std::min<size_t>(count, 8);
  // At most eight dots are drawn; with more pages the lit dot wraps, so page 9 lights dot 1.
  return {n, n ? page % n : 0};
}

std::optional<int64_t> usual_channel(const std::vector<store::Recent>& recent, int64_t now) {
  const std::time_t tn = static_cast<std::time_t>(now);
  std::tm today{};
  if (!localtime_r(&tn, &today)) return std::nullopt;
  const std::pair<int, int> day(today.tm_year, today.tm_yday);
  std::optional<int64_t> best;
  size_t best_n = 0;
  for (const store::Recent& r : recent) {
    size_t n = 0;
    std::optional<std::pair<int, int>> last;
    for (int64_t s : r.seen) {
      const std::time_t ts = static_cast<std::time_t>(s);
      std::tm tm{};
      if (!localtime_r(&ts, &tm)) continue;
      const std::pair<int, int> d(tm.tm_year, tm.tm_yday);
      // Keeps sightings in the same clock hour on an earlier local date. Year and day of year
      // compare in calendar order, so this also holds across New Year.
      if (tm.tm_hour != today.tm_hour || !(d < day)) continue;
      // Counts days, not sightings, by comparing with the last counted date only; entries of one
      // day must therefore sit next to each other in `seen`. At 20:15 on Wednesday, sightings on
      // Monday at 20:05 and 20:40 and Tuesday at 20:10 count as 2.
      if (last != d) ++n;
      last = d;
    }
    // The strict comparison lets the channel listed earlier in the recents win a tie.
    if (n >= 2 && n > best_n) {
      best_n = n;
      best = r.stream_id;
    }
  }
  return best;
}

std::optional<TickItem> series_row(const std::vector<store::Resume>& resumes) {
  for (const store::Resume& r : resumes) {
    if (r.kind != "Series") continue;
    TickItem t;
    // A finished episode leads to its series by id, since there is nothing left to resume; an
    // unfinished one carries its whole resume entry.
    if (r.finished()) {
      t.head = "Next episode";
      t.go.v = TickGo::Series{r.id};
    } else {
      t.head = fmt::format("S{} E{}", r.season, r.episode_num);
      t.go.v = TickGo::Resume{r};
    }
    t.body = r.name;
    return t;
  }
  return std::nullopt;
}

std::optional<events::Event> pick_followed(const std::vector<events::Event>& listed, int64_t now,
                                           const std::function<bool(const events::Event&)>& followed) {
  const events::Event* best = nullptr;
  for (const events::Event& e : listed) {
    if (!not_over(e, now) || !followed(e)) continue;
    if (!best) {
      best = &e;
      continue;
    }
    const std::pair<bool, int64_t> a(not_live(e, now), e.start), b(not_live(*best, now), best->start);
    // False sorts before true, so a live game beats an upcoming one whatever their starts; among
    // equals the earlier start wins.
    if (a < b) best = &e;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::string band_empty_text(const Catalog* live, const std::string& empty_msg) {
  return live && live->loading ? "Loading channels\xE2\x80\xA6" : empty_msg;
}

// ---------------------------------------------------------------- Kids Home

std::string_view kids_empty_text(const Catalog* live, bool any_kids_channels) {
  // A missing catalogue counts as loading here, while band_empty_text gives its ordinary empty
  // text in that case.
  if (!live || live->loading) return "Loading what's on\xE2\x80\xA6";
  if (!any_kids_channels) return "No Kids channels yet. A grown-up can pick them in Settings \xE2\x80\xBA Parental Control.";
  return "No guide information for the Kids channels right now.";
}

KidsGeometry kids_geometry(bool portrait, Box area, size_t c) {
  KidsGeometry g;
  g.max_cards = portrait ? 3 : 4;
  c = std::min(c, g.max_cards);
  const float L = area.x0 + (portrait ? 14 : 36), R = area.x1 - (portrait ? 14 : 36);
  const float T = area.y0 + (portrait ? 14 : 20), B = area.y1 - (portrait ? 14 : 20);
  const float gap = portrait ? 12 : 16;
  const float W = R - L;
  float end;
  if (c > 0 && portrait) {
    // Cards are 64 high on a pitch of 72, so c of them take 72c − 8 and the last ends exactly at
    // B. With B = 800 and two cards the heading is at 612 and the cards start at 664 and 736.
    g.heading = B - (72 * static_cast<float>(c) - 8) - 8 - 44;
    end = g.heading - 12;
  } else if (c > 0) {
    g.heading = B - 84 - 8 - 44;
    end = g.heading - 16;
  } else {
    g.heading = B - 30 - 8 - 44;
    end = g.heading - gap;
  }
  for (size_t i = 0; i < 3; ++i) {
    const float fi = static_cast<float>(i);
    if (portrait) {
      const float h = (end - T - 24) / 3;
      g.tiles.push_back(Box{L, T + fi * (h + 12), R, T + fi * (h + 12) + h});
    } else {
      const float w = (W - 32) / 3;
      g.tiles.push_back(Box{L + fi * (w + 16), T, L + fi * (w + 16) + w, end});
    }
  }
  for (size_t i = 0; i < c; ++i) {
    const float fi = static_cast<float>(i);
    if (portrait) {
      const float y = g.heading + 52 + 72 * fi;
      g.cards.push_back(Box{L, y, R, y + 64});
    } else {
      // The width is always a quarter of the row less its three gaps, so fewer than four cards
      // keep their size and leave the right side empty.
      const float v = (W - 36) / 4;
      const float x = L + fi * (v + 12);
      g.cards.push_back(Box{x, g.heading + 52, x + v, g.heading + 52 + 84});
    }
  }
  return g;
}

}  // namespace tulvitv::app::home
