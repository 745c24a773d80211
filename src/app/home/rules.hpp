#pragma once
// What the Home page and the Kids Home decide, as plain functions with the clock passed in:
// figures, league labels and logos, sports rows, the resume start, the home channels, the page
// geometry, keys, the schedule upkeep, the last-channel prompt, the tile's figure fit, the header's
// plan, the band's pages and holds, the usual channel and the Kids page geometry. The App methods
// in app/home/screen*.cpp feed them the frame's state; nothing here needs a window.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/types.hpp"
#include "app/catalog/catalog.hpp"
#include "app/home/home.hpp"
#include "app/home/state.hpp"
#include "app/input.hpp"
#include "events/event.hpp"
#include "store/store.hpp"

namespace tulvitv::app::home {

// ---- leagues

// The short label of a league for narrow places; any other name comes back unchanged.
std::string league_label(std::string_view league);

// Where league logos come from: the outside sports-logo picture service and the maker's file
// host, each "scheme://host[:port]" without a trailing "/".
struct LogoHosts {
  std::string service;
  std::string files;
};
// The hosts in force: `KESTO_LOGO_BASE` and `KESTO_FILES_BASE` when set (tests point them at
// 127.0.0.1), else the built-in hosts over HTTPS.
LogoHosts logo_hosts();
// The logo address of a known league, or empty.
std::string league_logo(std::string_view league, const LogoHosts& hosts);
std::string league_logo(std::string_view league);

// ---- time

// The local calendar date of an instant as (year, day of year); nothing when it cannot be
// represented.
std::optional<std::pair<int, int>> local_day(int64_t t);
bool same_local_day(int64_t a, int64_t b);

// ---- figures and rows

// A catalogue kind's figure: "…" without a catalogue, the count (thousands form) with items, "…"
// while an empty one loads, "—" for an empty one with an error, else "0". `catchup` counts the
// catch-up channels instead of the items.
std::string catalog_figure(const Catalog* c, bool catchup);

// The game is not over at `now`: state "in", not started, end unknown, or not ended.
bool not_over(const events::Event& e, int64_t now);
// The sort flag of upcoming games: false for a game being played.
bool not_live(const events::Event& e, int64_t now);

// The league figures of the sports tile over the listed events: today's or live games with a
// league, counted per league, higher counts first, then by league text in byte order.
std::vector<Stat> league_stats(const std::vector<events::Event>& listed, int64_t now,
                               const LogoHosts& hosts);

// The sports tile's rows: at most 6, live games by start first, then upcoming ones.
std::vector<NowRow> event_rows(const std::vector<events::Event>& listed, int64_t now);

// The second a resume starts from: 0 when finished (past 95 % or within the last 10 s of a known
// length), else the position in whole seconds.
int64_t resume_start_secs(const store::Resume& r);

// Favourite Live channels in order (repeats kept), then recents not already listed.
std::vector<int64_t> home_channel_ids(const std::vector<store::Fav>& favorites,
                                      const std::vector<store::Recent>& recent);

// The text where the home channels' rows are empty. `has_list(id)`: the channel has a programme
// list (possibly empty).
std::string empty_channels_msg(const std::vector<int64_t>& ids, const std::function<bool(int64_t)>& has_list);

// The channel a game plays on: among the matched broadcasts, flagged ones first (stable); none
// for an empty list.
std::optional<int64_t> game_channel(const std::vector<events::Broadcast>& matched);

// ---- page geometry

enum class Layout : uint8_t { Wide, Portrait, Sideways };
Layout layout_class(float screen_w, float screen_h, bool sideways);

struct PageGeometry {
  Layout layout = Layout::Wide;
  bool header = false;
  bool narrow = false;
  Box on_now;                  // the ON NOW band
  std::optional<Box> up_next;  // the UP NEXT band or the prompt strip
  float divider = 0;           // y of the divider line
  std::vector<Box> tiles;      // the five tiles
  float gap = 16;              // between tiles
  float margin = 36;           // side margin
};
// `area`: the drawing area. `second_band`: the prompt is due or UP NEXT has rows; `band_h`: its
// height (42, or the prompt's 42 / 52).
PageGeometry page_geometry(float screen_w, float screen_h, bool sideways, Box area, bool second_band,
                           float band_h, size_t tiles = 5);

// ---- keys and upkeep

struct HomeKeys {
  bool left = false, right = false, up = false, down = false, enter = false, slash = false;
  int digit = 0;  // 1 … 5 pressed, else 0 (the first in key order)
};
struct KeyOutcome {
  size_t focus = 0;
  std::optional<Screen> open;
  bool clear_focus = false;  // an arrow moved the tile focus: the toolkit's focus is dropped
};
// `screens[i]` and `off[i]` of tile i. `blocked`: a text field wants the keys or a PIN prompt or
// details window is open.
KeyOutcome home_keys(const HomeKeys& k, size_t focus, const std::vector<Screen>& screens,
                     const std::vector<bool>& off, bool tv_layout, bool blocked);
// The focus clamped to the tiles and reset to 0 when it points at an off tile.
size_t clamp_focus(size_t focus, const std::vector<bool>& off);
// TV layout: the tile the remote's Up reaches from a row of the band just below the tiles: of the
// tiles above the row whose width takes in the toolkit's scoring point (one point in from the
// row's left edge), the lowest. None when no tile spans that point. `tiles[i]` is tile i's focus
// rectangle, empty for an off tile.
std::optional<size_t> tile_above(const std::vector<std::optional<Box>>& tiles, const Box& row);

enum class ScheduleState : uint8_t { Never, Failed, Loaded };
enum class SportsAsk : uint8_t { None, First, Refresh };
SportsAsk sports_upkeep(ScheduleState s, bool pending, bool demo, double secs_since_asked);

// The last-channel prompt is due. `available`: the built-in player is usable.
bool prompt_due(const store::Store& s, int64_t now, bool demo, const std::function<bool()>& available);

// ---- tile

// How many figures fit: widths of the figures, the tile's left and right edge, whether it is the
// sports tile (then `more_w(k − n)` is the width of the "+{}" column). Returns (n, forced): forced
// when n had to fall to 1.
std::pair<size_t, bool> figures_fit(const std::vector<float>& widths, float x0, float x1, bool events_tile,
                                    const std::function<float(size_t hidden)>& more_w);
// The figures strip is shown (or reserved) for a tile of height `h`.
bool strip_shown(Layout l, float h, bool has_stats, bool off);
// The portrait tile's one line is drawn at height `h`.
bool portrait_line(float h);
// Rows in one or two columns for a tile `w` wide.
int row_columns(float w);
// How many of `count` rows, 52 high on a 60 pitch in `cols` columns from `area_top`, end at or
// above `title_top` − 12; drawing stops at the first that would not.
size_t rows_that_fit(size_t count, int cols, float area_top, float title_top);

// ---- header

struct HeaderPlan {
  bool labelled = true;   // buttons with labels (else icons, but the provider button)
  bool account = true;    // the account line is drawn
};
// `labelled_w` / `icons_w`: the button row's width (gaps included) each way; `room` as the header
// computes it with and without the account line.
HeaderPlan header_plan(float labelled_w, float icons_w, float clock_left, float brand_right, float account_w);
// "USER  ·  EXPIRES DEC 15, 2026", "USER  ·  NO EXPIRY", "USER" or empty.
std::string account_line(const std::optional<api::Account>& a, const std::optional<api::UserInfo>& info);
// The provider button's name: with two or more providers, the one of the signed-in login.
std::optional<std::string> provider_button(const store::Store& s);

// ---- bands

// The pages of a band: [begin, end) row ranges by greedy filling of `space`.
std::vector<std::pair<size_t, size_t>> pages(const std::vector<float>& widths, float space);

// A new page fades in over its first `PAGE_FADE` seconds. The fade is drawn in `PAGE_FADE_STEPS`
// even steps (32 a second): a turn costs the turn's frame and eight more, and the band asks for
// no frame between the fade's end and the next turn.
inline constexpr double PAGE_FADE = 0.25;
inline constexpr int PAGE_FADE_STEPS = 8;
struct PageChoice {
  size_t page = 0;
  float fade = 1;      // opacity of the page's rows, 0 to 1
  double elapsed = 0;  // seconds the page has shown
};
PageChoice choose_page(const std::optional<Hold>& hold, bool held, double t, size_t count);
// The page to show when one of the band's rows has keyboard focus: the page that row is on (given
// by `pages`), fully shown, whatever the hold or the clock chose. The focus can reach a row in the
// frame the clock turns its band; the clock's page would leave it on a row that is not drawn.
PageChoice focused_page(PageChoice chosen, const std::vector<std::pair<size_t, size_t>>& pages, size_t row);
// The opacity of a page `elapsed` seconds after its turn: rises evenly to 1 over `PAGE_FADE`.
float page_fade(double elapsed);
// The repaint a band asks for, or none with one page: while the fade runs, at its next step
// (never past its end); else at the next page turn.
std::optional<double> band_repaint(size_t count, const PageChoice& c);
// The dots: how many and which one is lit.
std::pair<size_t, size_t> dots(size_t page, size_t count);

// The channel usually watched in the current local hour on at least two earlier days.
std::optional<int64_t> usual_channel(const std::vector<store::Recent>& recent, int64_t now);

// The prompt strip's height for a question of `lines` lines.
inline float strip_h(int lines) { return lines <= 1 ? 42.0f : 52.0f; }

// The UP NEXT row of the series in progress: the first "Series" resume.
std::optional<TickItem> series_row(const std::vector<store::Resume>& resumes);
// The followed game: least by (not live, start); earlier in the list on ties.
std::optional<events::Event> pick_followed(const std::vector<events::Event>& listed, int64_t now,
                                           const std::function<bool(const events::Event&)>& followed);
// The head of an upcoming game: "Tomorrow " when on another local date, the time, and
// " · {league label}" outside the phone layout.
std::string upcoming_head(const events::Event& e, int64_t now, bool phone, bool with_league = true);

// The line an empty ON NOW band shows: "Loading channels…" while the Live catalogue exists and
// loads, else the home channels' empty text.
std::string band_empty_text(const Catalog* live, const std::string& empty_msg);

// ---- Kids Home

// The line where the Kids Home has no cards.
std::string_view kids_empty_text(const Catalog* live, bool any_kids_channels);

struct KidsGeometry {
  std::vector<Box> tiles;
  float heading = 0;  // the heading band's top
  std::vector<Box> cards;
  size_t max_cards = 4;
};
// `cards`: how many cards are drawn (at most 3 in portrait, else 4).
KidsGeometry kids_geometry(bool portrait, Box area, size_t cards);

}  // namespace tulvitv::app::home
