#pragma once
// What the programme guide decides, as plain functions: the time window and its geometry, which
// programmes a row draws and where, the channel cell's layout, the placement of a title in its
// cell, what a click, OK or a held OK does, the strip's hint, the header's slot labels, the time
// steps and the options popup's rows. `App::guide` and its pieces (app/guide/*.cpp) only feed them
// the frame's state; nothing here needs a window. Times are seconds since 1970 (UTC); sizes are
// points.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/types.hpp"
#include "app/live/rules.hpp"

namespace tulvitv::app::guide {

// One slot of the time axis.
inline constexpr int64_t SLOT = 1800;
// A row is drawn this tall; rows follow each other at this plus the item spacing (`row_pitch`),
// which every piece of row arithmetic uses: the visible range, the scroll offsets, the page keys
// and the focus targets just outside the view.
inline constexpr float ROW_H = 52;
inline float row_pitch(float item_spacing_y) { return ROW_H + item_spacing_y; }

// `t` rounded down to a multiple of `SLOT`, also below zero.
int64_t floor_slot(int64_t t);

// The guide window of one frame.
struct Window {
  int64_t now = 0;
  int64_t start = 0, end = 0;  // [start, end)
  float column = 240;          // the channel column's width
  float grid_w = 300;          // the width of the programme part
  double pps = 0.1;            // points per second
  float grid_left = 0;         // screen x of the grid's left edge
  float now_x = 0;             // screen x of now
  bool now_visible = false;

  // Screen x of the time `t` (not clamped).
  float x_of(int64_t t) const { return grid_left + static_cast<float>(static_cast<double>(t - start) * pps); }
};
// `avail_w`: the width the header and rows get; `header_left`: the header's left edge on screen.
Window window(live::Geometry g, int64_t now, int64_t offset, float avail_w, float header_left);

// A programme's cell in the window, as offsets from the grid's left edge: clipped at the window's
// edges, 3 points short on its right. None when the programme is not drawn (outside the window or
// narrower than 2 points).
struct Span {
  float x0 = 0, x1 = 0;
  bool operator==(const Span&) const = default;
};
std::optional<Span> cell_span(const Window& w, int64_t start, int64_t stop);
// Indexes of the programmes a row draws, in list order. `ps` comes sorted by start, so the scan
// stops at the first programme that starts at or after the window's end.
std::vector<size_t> drawn(std::span<const api::Programme> ps, const Window& w);
// The programme a focus request for time `t` lands on among the drawn ones: the one running at
// `t`, else the first after it, else the last (`live::cell_at` over the drawn entries).
std::optional<size_t> focus_target(std::span<const api::Programme> ps, std::span<const size_t> shown, int64_t t);

// The programme on now: the first in list order with start <= now < stop.
const api::Programme* on_now(std::span<const api::Programme> ps, int64_t now);

// ---- the channel cell

struct ChannelCell {
  float logo_x = 8;                      // the 32 × 32 logo's left edge, from the cell's left
  float name_x = 50;                     // the name's left edge
  float name_dy = 0;                     // the name line's offset from the row's middle
  std::optional<std::pair<float, float>> number_at;  // the number's left edge and offset from the middle
  float number_size = 16;                // the number's condensed design size
};
// `numbered`: the channel has a number above 0.
ChannelCell channel_cell(bool portrait, bool show_numbers, bool numbered);
// The room the name gets: from its left edge to the cell's right, less the star's and the
// catch-up mark's room.
float name_room(float cell_w, float name_x, bool favourite, bool catchup_mark);

// ---- titles in cells

enum class Placement : uint8_t {
  OneLine,  // semibold 16 at the top, the time line below
  Wrapped,  // semibold 15 on up to two lines, centred, no time line
  Fitted,   // semibold 16 cut with "…", the time line below
};
// `title_w`: the title on one line in semibold 16; `widest_word`: its widest word in semibold 15;
// `w`: the room.
Placement placement(float title_w, float widest_word, float w);
// The words of a title, split at Unicode white space.
std::vector<std::string_view> words(std::string_view text);
// Greedy wrapping of `text` to `w` under `measure`, at most `max_lines` lines; the last line
// holds all the words that are left, for the caller to cut with "…". Words join with one space.
std::vector<std::string> wrap(std::string_view text, float w, size_t max_lines,
                              const std::function<float(std::string_view)>& measure);

// ---- what an activation does

enum class Outcome : uint8_t { None, Watch, CatchUp, Options };
// `clicked`: a pointer click or a key activation; `held`: a held OK on the focused cell;
// `pointer`: in the TV layout, the last input was a pointer press or touch. `catchup`: the
// programme can be played from catch-up now.
Outcome activate(bool clicked, bool held, bool tv, bool pointer, bool on_now, bool ended, bool catchup);

// ---- the detail strip and the time header

// The strip's hint. `channel_known`: the channel is still in the catalogue.
std::string_view hint(bool tv, bool pointer, const api::Programme& p, int64_t now, bool channel_known,
                      int64_t catchup_days);
// A slot label at [x, x + w) is left out when, widened by 4 on each side, it meets the badge
// [x0, x1) (while now is visible), or when it meets the day label's span (sideways only).
bool label_dropped(float x, float w, std::optional<std::pair<float, float>> badge,
                   std::optional<std::pair<float, float>> day);
// The number of slot marks of the window: k = 0 … (end − start) / SLOT.
int64_t slot_count(const Window& w);

// ---- the controls

enum class Step : uint8_t { Earlier, Now, Later };
int64_t stepped(int64_t offset, Step s);
// A group label as the wide combo box shows it: without a leading "★ ".
std::string_view combo_label(std::string_view label);
// A combo line: the label without "★ ", pushed right by five spaces for the lock of a locked
// adult group.
std::string combo_line(std::string_view label, bool locked_adult);

// ---- the programme options popup

enum class TimeState : uint8_t { OnNow, Upcoming, Earlier };
TimeState time_state(const api::Programme& p, int64_t now);
// "ON NOW", "UPCOMING", "EARLIER".
std::string_view tag(TimeState s);
// "{date} {start} – {stop}  ·  {minutes} min" in local time; whole minutes toward zero.
std::string time_line(const api::Programme& p);

enum class Act : uint8_t { Watch, StartOver, CatchUp, NoCatchUp, Remind, Record, Favourite, Multiscreen, Close };
struct Row {
  Act act = Act::Close;
  std::string label;
  uint8_t icon = 255;  // `look::NO_ICON`
  bool primary = false;
  bool button = true;  // false: a plain label ("Not available in catch-up")
  bool operator==(const Row&) const = default;
};
struct OptionFacts {
  int64_t catchup_days = 0;
  bool adult = false;  // the channel's own flag or its category's
  bool kids = false;
  bool signed_in = false;
  bool unlocked = false;  // adult content unlocked by the PIN for this run
  bool favourite = false;                    // in the favourites as a Live entry
  std::optional<std::string> record_label;   // what the recorder offers, if anything
};
// `now`: the host's clock for the time state; `now_again`: the clock read again for catch-up.
std::vector<Row> option_rows(const api::Programme& p, int64_t now, int64_t now_again, const OptionFacts& f);
// The popup's content width: min(screen − 68, 640 sideways, else 420).
float options_width(float screen_w, bool sideways);
// Width of one action button: the full width, or half of it less 4 in two columns sideways.
float option_button_w(float content_w, bool sideways);
// The focus step of the TV layout's Up and Down among `n` buttons; Down wins, both clamp.
size_t option_focus(size_t focused, size_t n, bool up, bool down);

}  // namespace tulvitv::app::guide
