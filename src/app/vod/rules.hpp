#pragma once
// What the film and series screens and the details window decide, without a window: rail rows,
// layouts, jump entries, grid geometry, keys, poster menus, progress, the bookkeeping of drawn
// posters, the backdrop's crop, the details window's labels, buttons and season choice, and the
// play and download requests. Everything here is a plain function of its arguments.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api/types.hpp"
#include "app/catalog/catalog.hpp"
#include "app/look/rail_entry.hpp"
#include "app/play/play.hpp"
#include "app/vod/state.hpp"
#include "localrec/downloads.hpp"
#include "store/store.hpp"

namespace tulvitv::app::vod {

// ---------------------------------------------------------------- words and rail rows

// The kind's words in texts: "Movie"/"Series", "Movies"/"Series", "movies"/"series".
struct Words {
  std::string_view word, plural, lower_plural;
};
Words words(api::Kind kind);

// One row of the category rail.
struct RailRow {
  std::string id;
  std::string label;
  bool adult = false;
  bool operator==(const RailRow&) const = default;
};
// The rail: "__all" (and in Kids mode only it) of the four special rows, then the provider
// categories not hidden and (in Kids mode) not refused by `cat_adult`.
std::vector<RailRow> rail_rows(api::Kind kind, const std::vector<api::Category>& categories,
                               const std::set<std::string>& hidden, bool kids,
                               const std::function<bool(std::string_view)>& cat_adult);
// The row whose list shows: the stored choice ("__all" when none); in Kids mode a choice other
// than "__all" and "__new" that `cat_adult` refuses reads as "__all".
std::string chosen_row(const std::optional<std::string>& stored, bool kids,
                       const std::function<bool(std::string_view)>& cat_adult);
// The drop-down labels: the row labels, with "🔒 " before adult rows while adult content is locked.
std::vector<std::string> category_labels(const std::vector<RailRow>& rows, bool unlocked);
// The drop-down's current entry: the chosen row's index while nothing is searched.
std::optional<size_t> current_row(const std::vector<RailRow>& rows, std::string_view chosen, bool searching);

// ---------------------------------------------------------------- layout and grid

enum class Layout : uint8_t { Wide, Narrow, Sideways };
// Narrow: the window narrower than 900 and taller than wide; sideways: the kit's flag.
Layout layout(float screen_w, float screen_h, bool sideways);
// 220 when at least 1000 points are available, else 180.
float rail_width(float avail_w);

// "{} titles", or "{} results for “{}”" while searching.
std::string header_text(size_t titles, std::string_view search);
// The text an empty list shows.
std::string empty_text(api::Kind kind, std::string_view chosen, std::string_view search, bool tv);

// Jump entries by name: "#", "A" … "Z", each targeting its first title.
std::vector<RailEntry> letter_slots(const ItemView& list);
// Jump entries by release year (at most 25, at least three years apart).
std::vector<RailEntry> year_slots(const ItemView& list);
// The entries of a sort mode: none, letters, letters, years.
std::vector<RailEntry> jump_entries(int sort, const ItemView& list);

struct Grid {
  float rail_w = 0;       // the jump rail's width (0 without entries)
  float grid_w = 0;       // the cells' area
  size_t columns = 1;
  float cell_w = 0;       // poster width, or the list row's width
  float poster_h = 0;     // 1.5 × cell width (grid layout)
  float row_h = 0;        // a row of cells, title block included
  float pitch = 0;        // row height plus the gap between rows
  size_t rows = 0;
  bool list = false;      // narrow: one title row per line
};
inline constexpr float ROW_GAP = 24, CELL_GAP = 20;
Grid grid_geometry(float avail_w, int sort, bool has_entries, Layout layout, size_t titles);
// The rows [first, last) that a view at `offset` of height `view_h` shows.
std::pair<size_t, size_t> visible_rows(const Grid& g, float offset, float view_h);
// The offset that keeps `row` in view (`row` at the top when above it, at the bottom when below).
float keep_row(const Grid& g, float offset, float view_h, size_t row);

// The TV layout's Up and Down on the focused poster.
struct TvKeys {
  std::optional<size_t> position;  // focus and scroll here
  enum class Up : uint8_t { None, Search, Sort } up = Up::None;
};
TvKeys tv_keys(size_t position, size_t titles, size_t columns, bool up, bool down, bool list_layout,
               bool search_drawn);
// The desktop keys of one frame.
struct DeskKeys {
  bool left = false, right = false, up = false, down = false, enter = false;
  bool any_arrow() const { return left || right || up || down; }
};
struct DeskStep {
  size_t position = 0;
  bool cursor = false;
  bool moved = false;              // an arrow was taken: store and scroll
  std::optional<size_t> open;      // Enter opens this title
};
DeskStep desk_keys(size_t position, size_t titles, size_t columns, bool cursor, DeskKeys k,
                   bool widget_had_focus);

// ---------------------------------------------------------------- posters

enum class Poster : uint8_t { FromStart = 0, ContinueAt = 1, ShuffleSeries = 2, ToggleList = 3, ForgetProgress = 4 };
// The profile's first resume record of the title (kind text and id), or null.
const store::Resume* title_resume(const std::vector<store::Resume>& resumes, api::Kind kind, int64_t id);
// The progress a poster shows: a film's "movie_{}" record; a series' latest record unless finished.
std::optional<float> title_progress(const std::vector<store::Resume>& resumes, api::Kind kind, int64_t id);
// The context menu of a title.
std::vector<std::pair<std::string, Poster>> poster_menu(api::Kind kind, bool playable, const store::Resume* resume,
                                                        bool favourite, bool kids);
// After a pick that takes the title off the list on show: the position focus goes to (TV only).
std::optional<size_t> refocus_after(Poster pick, std::string_view chosen, size_t position, size_t titles,
                                    bool tv);
// "Continue at 7:05".
std::string continue_label(int64_t position_ms);

// The record of poster pictures drawn, to forget those not drawn for a while.
struct PosterSeen {
  static constexpr size_t LIMIT = 600;
  static constexpr uint64_t IDLE = 120;
  std::unordered_map<std::string, uint64_t> last_seen;
  uint64_t count = 0;      // distinct passes that noted a picture
  uint64_t last_pass = 0;  // the pass of the latest note
  // Notes `address` drawn in `pass`; the addresses to forget (usually none).
  std::vector<std::string> note(std::string_view address, uint64_t pass);
};

// ---------------------------------------------------------------- title row, backdrop, durations

// min(clamp(0.24 w, 150, 210), (H − 100) × 0.28).
float hero_height(float width, float screen_h);
// The part of a picture shown in a rectangle: texture coordinates (u0, v0)–(u1, v1).
struct Crop {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};
Crop backdrop_crop(float pic_w, float pic_h, float rect_w, float rect_h);
// "1 h 35 min", "2 h", "45 min", or the text unchanged when it reads as under a minute.
std::string human_duration(std::string_view text);

// ---------------------------------------------------------------- playing a film

// The play request of a film: none without an account.
std::optional<PlayReq> movie_request(const std::optional<api::Account>& account, const api::Item& film,
                                     const api::Details* details, const std::vector<store::Resume>& resumes,
                                     bool resume_play);

// ---------------------------------------------------------------- details window

// Layout values of the details window for a screen W × H.
struct DetailsGeo {
  bool narrow = false, portrait = false, sideways = false;
  float button_h = 40, title_h = 50, width = 0, margin = 24;
};
DetailsGeo details_geo(float W, float H, bool sideways);
// The rating shows (with its star) unless empty or exactly "0".
bool shows_rating(std::string_view rating);
// "2019  ·  1 h 30 min  ·  Drama": the release date's first four characters, the readable
// duration and the genre, each when not empty.
std::string facts_line(std::string_view released, std::string_view duration, std::string_view genre);
// "{} min left", never below 0.
std::string minutes_left(int64_t position_ms, int64_t duration_ms);
// A trailer text that gets a button: not empty and not "null".
bool has_trailer(std::string_view trailer);
// The address a trailer opens: an http(s) address as it stands (nothing for a text that starts
// like one but is none), otherwise the watch page of the text taken as a video id.
std::optional<std::string> trailer_url(std::string_view trailer);
inline constexpr std::string_view WATCH_PAGE = "https://www.youtube.com/watch?v=";

// The substitute title when the catalogue has none: the favourite's name and picture, else the
// name of the first resume point of that id.
api::Item substitute_item(api::Kind kind, int64_t id, const store::Store& s);

// The series' episodes season by season, in the details' order.
using Flat = std::vector<std::pair<int64_t, api::Episode>>;
Flat flatten(const std::vector<std::pair<int64_t, std::vector<api::Episode>>>& seasons);
// The first resume point of the series ("Series" and its id).
const store::Resume* latest_series_resume(const std::vector<store::Resume>& resumes, int64_t series_id);
// The series primary button: its label and the entry of the flattened list it plays.
struct Primary {
  std::string label;
  size_t entry = 0;
  bool operator==(const Primary&) const = default;
};
std::optional<Primary> series_primary(const Flat& flat, const store::Resume* latest);
// The season listed: the current one when listed, else the latest resume point's, else the first.
std::optional<int64_t> season_choice(int64_t current,
                                     const std::vector<std::pair<int64_t, std::vector<api::Episode>>>& seasons,
                                     const store::Resume* latest);
// The resume state of an episode row.
struct EpisodeState {
  enum class Kind : uint8_t { New, InProgress, Watched } kind = Kind::New;
  float fraction = 0;
};
EpisodeState episode_state(const store::Resume* r);
std::string_view episode_hover(EpisodeState s);
// "Episode {}" for an untitled episode.
std::string episode_text(const api::Episode& e);
std::string episode_key(int64_t series_id, int64_t episode_id);
// The play request of an episode: none without an account.
std::optional<PlayReq> episode_request(const std::optional<api::Account>& account, const api::Item& series,
                                       int64_t season, const api::Episode& e,
                                       const std::vector<store::Resume>& resumes, bool from_start);

// The details window's download offer of a series: one want per episode, season by season.
using SeasonWants = std::vector<std::pair<int64_t, std::vector<localrec::Want>>>;
SeasonWants season_wants(int64_t series_id, const std::string& series_name, bool adult,
                         const std::vector<std::pair<int64_t, std::vector<api::Episode>>>& seasons);

// What one frame of the details window asks for.
enum class DetailsAction : uint8_t { PlayFromStart, ContinueFilm, ToggleList, OpenTrailer, DownloadTitle, ShuffleEpisodes };
// One button of the buttons row.
struct DetailsButton {
  enum class Effect : uint8_t { Action, PlayPrimary, Close } effect = Effect::Action;
  std::string label;
  uint8_t icon = 255;
  bool primary = false;
  std::string_view hover;
  DetailsAction action = DetailsAction::PlayFromStart;
  bool operator==(const DetailsButton&) const = default;
};
struct ButtonFacts {
  api::Kind kind = api::Kind::Movie;
  bool loaded = false;                 // the details are loaded
  const store::Resume* film_resume = nullptr;
  std::optional<Primary> primary;      // series
  bool favourite = false;
  std::string_view trailer;
  bool portrait = false;
};
std::vector<DetailsButton> details_buttons(const ButtonFacts& f);

}  // namespace tulvitv::app::vod
