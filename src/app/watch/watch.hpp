#pragma once
// The watching state: one to four pictures (tiles) being watched in the built-in player, their
// supervision (retries, stalls, feed switches, film ends), the actions of the watching screen and
// its input rules. Everything here runs on the UI thread inside one frame.
//
// The model works on a small player interface (`Player`) and a host of application services
// (`Host`) with the clocks passed in, so that tests script the players and the clock without a
// window; `App::watch_screen` (app/watch/screen.cpp) fills both from the real libmpv players and
// the application object.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "api/types.hpp"
#include "app/input.hpp"
#include "app/play/play.hpp"
#include "app/watch/state.hpp"
#include "mpv/video.hpp"
#include "player.hpp"

namespace tulvitv::store {
struct Store;
}

namespace tulvitv::app::watch {

// The real player: a libmpv `Video`.
std::unique_ptr<Player> wrap(mpv::Video v);

// The seconds still to wait for `channel` at `now` (≤ 0: due). The start stays while the same
// stream id keeps being asked for, else it restarts at `now`.
double preview_left(PreviewWait& w, int64_t channel, double now);

// The picture cache's easing: on while watching, else exactly while a preview has a player.
bool video_playing(bool watching, const std::optional<Preview>& p);

// ---------------------------------------------------------------------------------------------
// The application services the model uses. `App::watch_screen` fills one per frame; tests fill
// one with recording lambdas. Hooks left empty do nothing and find nothing.

// The sports schedule as the feed switch needs it.
struct Schedule {
  bool loaded = false;     // a schedule was loaded at least once
  bool failed = false;     // the last load failed
  bool pending = false;    // a request is in flight
  double age_secs = 0;     // since the last request
};

struct Host {
  store::Store& store;
  std::optional<int64_t>& sleep_at;                        // ms since 1970
  std::optional<int64_t>& back_to;                         // stream id
  std::optional<std::pair<int64_t, int64_t>>& current_channel;  // (stream id, start ms)
  std::optional<Playing>& playing;

  bool demo = false;
  bool tv = false;          // KESTO_TV
  bool phone_env = false;   // KESTO_PHONE
  bool check_done = false;  // check mode with its scripted input used up
  std::optional<int64_t> demo_sleep_secs;  // KESTO_SLEEP_SECS in demo mode, parsed

  std::function<int64_t()> now_ms;  // the wall clock
  std::function<void()> save;
  std::function<void(const std::string&)> toast;
  std::function<void(double)> repaint_in;  // a frame wanted after this many seconds

  // Opening: the player for a request (`quiet` for all but the first of a queue).
  std::function<std::expected<std::unique_ptr<Player>, std::string>(const PlayReq&, bool quiet)> open;
  std::function<void(const PlayReq&)> play_outside;
  std::function<void()> end_watch;  // `App::end_watch` of the open `Watch` (opening step)
  // Takes the preview out of the application (opening step): its player may become the tile's.
  std::function<std::optional<Preview>()> take_preview;

  std::function<Schedule()> schedule;
  std::function<void(bool quiet)> request_events;
  std::function<std::optional<api::Item>(const Tile&, const std::vector<int64_t>& live_ids)> other_feed;
  std::function<void(Tile&, const api::Item&)> tune;
  std::function<std::optional<PlayReq>(ShuffleRun&)> shuffle_next;
  std::function<bool(int64_t)> id_adult;  // a live channel's stream id

  std::function<std::optional<api::Item>(int64_t step)> next_channel;
  std::function<std::optional<api::Item>()> previous_item;
  std::function<std::optional<api::Item>(int64_t number)> channel_by_number;
  std::function<std::optional<api::Programme>(int64_t stream_id)> on_now;
  std::function<void(const api::Item&, const api::Programme&)> play_timeshift;
  std::function<void(const api::Item&, const api::Programme&)> record_show;
  std::function<void(const api::Item&)> toggle_fav;
  std::function<void(std::optional<size_t> slot)> open_picker;
  std::function<void(bool on)> set_full_screen;  // the window's full-screen command
  std::function<void(uint64_t owner)> show_options;
  // `load_episode`'s track options (the profile's preferred languages).
  std::function<player::Options()> track_options;
};

// ---------------------------------------------------------------------------------------------
// Opening, supervision and the end of the frame.

// The tile request: opens quietly into a `Watch` of fewer than 4 tiles; dropped otherwise.
void add_tile(std::optional<Watch>& w, Host& h, const PlayReq& r);
// The queued requests become a new `Watch` (or none when the first fails). `shuffle` is the
// waiting shuffle run; `now` the UI clock.
void open_queue(std::optional<Watch>& w, Host& h, std::vector<PlayReq> q,
                std::optional<ShuffleRun> shuffle, double now, bool touch);
// The back-to memory when a single live channel `id` opens at wall clock `t_ms`.
void note_channel(std::optional<std::pair<int64_t, int64_t>>& current, std::optional<int64_t>& back_to,
                  int64_t id, int64_t t_ms);

// Supervision of every tile at the start of the frame; may queue `Back`.
void supervise(Watch& w, Host& h, double now, std::vector<Act>& acts);

// What applying the frame's actions asked for.
struct Applied {
  bool leave = false;          // a `Back` asked to leave
  bool release_focus = false;  // `CloseScreen`, `Retry`, `Tune`, `Corner`
};
// Applies the actions in order, each followed by "mute" and "volume" on every tile.
Applied apply(Watch& w, Host& h, double now, const std::vector<Act>& acts);

// End of the frame: saves the multiscreen set; true when watching ends now (a leaving `Back` or
// the sleep timer ran out); then `sleep_at` is cleared and full screen left.
bool end_frame(Watch& w, Host& h, bool leave);

// Tunes a tile to another live channel in the same player: the supervision starts over, the
// preferred tracks are set, the new address is loaded and the request replaced. A live request
// runs the back-to memory (`note_channel`) at wall clock `now_ms`. `App::tune` builds `r`.
void tune_tile(Tile& t, PlayReq r, const player::Options& track,
               std::optional<std::pair<int64_t, int64_t>>& current, std::optional<int64_t>& back_to,
               int64_t now_ms);

// Channel stepping: the index of the channel `step` (±1) away from `current` in `ids`, wrapping
// around, leaving out the ids in `skip` (other tiles' channels) and the positions `blocked`
// reports (adult channels while locked; empty: none). None without a current id, when it is not
// in `ids`, or when every candidate was left out.
std::optional<size_t> step_channel(const std::vector<int64_t>& ids, std::optional<int64_t> current,
                                   int64_t step, const std::vector<int64_t>& skip,
                                   const std::function<bool(size_t)>& blocked);

// The multiscreen grid: the 16:9 cells of `n` tiles centred in `area`, in tile order (fewer than
// two tiles: the whole area), and the cell an arrow (dx, dy) reaches from `current` (itself when
// none lies within 45° of the direction).
std::vector<Rect> cells(Rect area, size_t n);
size_t step_cell(const std::vector<Rect>& cells, size_t current, float dx, float dy);

// Facts of the seek row. Seekable: single view, and the player seeks, or the tile was seekable
// and reports a duration.
bool seekable(const Watch& w);
// A kept recording's timeline. `length_wrong`: a file length `file_dur` (seconds; 0 or less when
// the player gives none) that cannot stand for a recording `recorded` seconds long, being off by
// more than a tenth of it and at least 5 s.
bool length_wrong(double file_dur, double recorded);
// A kept recording with no recorded length: the length its file of `file_bytes` has at the byte
// rate seen in play (`read_bytes` read over `played_s` seconds). 0 (no estimate) until 5 s have
// played, or when the figures cannot stand for a recording: nothing read, more read than the
// file holds, or more than the recorder's four hours.
double estimated_length(uint64_t file_bytes, uint64_t read_bytes, double played_s);
// Moves the clock to UI time `now` (seconds): it runs while `playing`, at `speed`, and stops at
// the end.
void tick(KeptClock& c, double now, bool playing, double speed);
// The tile's place and length in seconds: the kept clock's when it has one, else the player's.
std::pair<double, double> timeline(const Tile& t);
// The live rewind window (start, end on the player's clock): single view, not seekable, and a
// held range of at least 60 s.
std::optional<std::pair<double, double>> live_window(const Watch& w);
// The seek row's two texts for the shown point `p`: with a live window the wall-clock time at
// which `p` was live (`now_s` the wall clock in seconds) and how far behind live it is; else the
// position and the time left of `dur`.
std::pair<std::string, std::string> seek_texts(std::optional<std::pair<double, double>> window, double p,
                                               double dur, double now_s);
// One arrow step of the seek row: ±10 s, ±60 s on a key repeat, from the pending target (else
// the position), kept within [origin, origin + span].
double seek_step(std::optional<double> target, double pos, bool left, bool repeat, double origin,
                 double span);

// ---------------------------------------------------------------------------------------------
// Screen input (the window-free part).

// One frame's input as the watching screen reads it.
struct Input {
  std::vector<Key> pressed;      // keys pressed this frame, in order
  bool pointer_moved = false;
  bool pointer_held = false;     // a pointer button is down
  bool pointer_pressed = false;  // a pointer button went down this frame
  bool touched = false;          // the screen was touched
  float wheel_lines = 0;         // vertical wheel this frame, in lines
  Vec2 screen{1360, 820};
};

// Facts of this frame the key table reads.
struct Facts {
  bool focus = false;        // a widget has keyboard focus now
  bool sheet_open = false;   // a list sheet or the screen picker is open
  bool window_full = false;  // the window is in full screen
  bool text_focus = false;   // a text field has focus (corner mode)
  bool osk_shown = false;
};

// What the input step found: the sleep timer's remainder for the badge, whether to leave.
struct InputOut {
  std::optional<int64_t> sleep_left_ms;
  bool leave = false;     // the sleep timer ran out
  bool show_banner = false;
  bool release_focus = false;
  bool corner_drawn = false;  // corner mode: nothing else of the screen is drawn
};

// Layout flags, corner mode, the channel banner, activity, controls, keys, wheel, typed
// channel numbers and the sleep timer, in that order.
InputOut screen_input(Watch& w, Host& h, const Input& in, const Facts& f, double now,
                      std::vector<Act>& acts);

// `KESTO_SLEEP_SECS`: a whole number of seconds with an optional leading sign; else none.
std::optional<int64_t> sleep_secs(std::optional<std::string_view> v);

// The options sheet of the single view (empty in the grid): (label, action) pairs in order.
// `back_name`: the channel "Back to" offers, when `App::previous_item` gives one.
std::vector<std::pair<std::string, Act>> options_entries(const Watch& w, bool phone_env,
                                                         const std::optional<std::string>& back_name);
// The options sheet's title: the picture note of the active player, else the request's title.
std::string options_title(const Watch& w);

// The skip step: the Store's `skip_secs` within 5..60.
int64_t skip_secs(const store::Store& s);

// Picture-area gestures. A tap on the picture in the phone layout (side −1, 0, +1); the
// interval test reads `pointer_at` (this tap's press). Returns the seek it queued, if any.
void tap(Watch& w, int32_t side, double now, int64_t skip, std::vector<Act>& acts);
// Tap timer after the cells; `button_down`: a pointer button is down.
void tap_timer(Watch& w, double now, bool button_down, Host& h, std::vector<Act>& acts);
// A single click on a desktop picture arms a pause; a double click cancels it.
void click(Watch& w, double now);
void double_click(Watch& w, std::vector<Act>& acts);
// Turns an armed pause into `Pause` once the double-click delay has passed.
void armed_pause(Watch& w, double now, double delay, Host& h, std::vector<Act>& acts);
// The double-tap seek badge: "+20 s", "−10 s".
std::string tap_badge(double total);

// ---------------------------------------------------------------------------------------------
// The control bar and the option lists (the window-free part).

// A control's tip: outside the TV layout "{} ({})" with its key name, in the TV layout the name.
std::string tip_text(std::string_view name, std::string_view key, bool tv);

// What the control bar reads this frame.
struct BarFacts {
  bool tv = false;        // TV layout
  bool phone = false;     // phone layout
  bool portrait = false;
  bool full_window = false;  // the window is in full screen
  int64_t skip = 10;      // the skip step in seconds (5..60)
  std::optional<std::string> back_name;  // the channel "Back to" offers
  // The channel's catalogue entry and what follows from it, when the catalogue knows it.
  std::optional<api::Item> item;
  bool on_now = false;    // a programme is on now
  bool account = false;   // signed in
  bool adult_ok = false;  // not adult, or adult content unlocked
  bool favourite = false; // in the profile's favourites (never in Kids mode)
  std::optional<int64_t> sleep_left_ms;  // the sleep timer's remainder
};
// One control of the bar: its icon, its label (empty for an icon-only button), its tip and what
// a press appends. `icon_button`: a square icon button; `selected`: its menu is open.
struct Control {
  uint8_t icon = 0;
  std::string label;
  std::string tip;
  Act act;
  bool icon_button = false;
  bool selected = false;
  bool operator==(const Control&) const = default;
};
// The left group in drawing order.
std::vector<Control> left_controls(const Watch& w, const BarFacts& f);
// The right group in drawing order (landscape: from the right edge leftwards).
std::vector<Control> right_controls(const Watch& w, const BarFacts& f);
// The sleep label: the minutes left (never below 0) while a sleep timer runs, else empty.
std::string sleep_label(std::optional<int64_t> left_ms);

// One row of an option list.
struct MenuRow {
  std::string title, second;
  bool marked = false;
  Act act;
};
// What an option list shows (the recorder's rows are drawn by the recorder itself).
struct MenuView {
  std::string title;
  std::optional<std::string> heading;  // the sleep timer's "Closes the player in {}"
  std::vector<MenuRow> rows;
  std::optional<std::string> message;  // "This video has no other audio." …
  bool timing = false;                 // the sound-timing block follows
  std::string timing_words;
  bool reset = false;                  // "Reset" shows
};
// The facts an option list reads.
struct MenuFacts {
  std::vector<mpv::Track> tracks;  // of the kind the list shows
  std::string picture = "fit";
  float speed = 1;
  int64_t audio_delay_ms = 0;
  std::optional<int64_t> sleep_at;  // ms since 1970
  int64_t now_ms = 0;
  // The programme on now of the live channel (its stop in ms), when the sleep list may offer it.
  std::optional<int64_t> show_stop_ms;
};
MenuView menu_view(Menu m, const MenuFacts& f);
// The tallest the rows of an option list may stand in the sideways layout: the screen's height
// less the list's distance from the screen edge it is anchored to (`pivot_y` 0: the top, 1: the
// bottom) less 64 points; never below 0.
float list_rows_cap(float screen_h, float anchor_y, float pivot_y);

// ---------------------------------------------------------------------------------------------
// Shared functions.

std::string minutes_words(double s);
std::string left_words(double s);
std::string behind_words(double s);
std::string delay_words(int64_t ms);
// The seek row's time label of a position in seconds: "m:ss" up to 3,599,999 ms, then "h:mm:ss"
// (not-a-number and negatives read 0, huge values saturate).
std::string seek_label(double secs);
std::optional<std::string> picture_note(uint32_t w, uint32_t h, float fps);
// max(check scale / zoom, 1).
float touch_scale(float zoom);
// The shortest decimal form of a number ("10", "-2.5", "0.1").
std::string shortest(double v);

// Seeks inside the tile's seekable range; the target it seeked to, or none.
std::optional<double> live_seek(Tile& t, double target);
// Seeks a tile with a kept clock to `target` seconds (within its length): the clock moves there and
// the player to the same share of the file.
void kept_seek(Tile& t, double target);
// Loads another request into the tile's player and resets its supervision.
void load_episode(Tile& t, PlayReq r, const player::Options& track);

// The picture-size table: "keepaspect", "panscan", "video-aspect-override".
std::tuple<std::string, std::string, std::string> picture_props(const std::string& v);

// ---------------------------------------------------------------------------------------------
// Channel lists over the picture: the mini guide, the phone list and the swipe preview (the
// window-free part).

// One frame of the mini guide's cursor over the listed stream ids `ids`: it starts from `cursor`
// (the guide's own; none on a freshly opened guide), else from `playing`, at its first match, else
// at the first row. Down moves one row on, otherwise Up one row back, both clamped (no wrap).
// `scroll`: the row must be brought into view (it moved, or there was no cursor before). No
// position for an empty list.
struct GuideStep {
  std::optional<size_t> pos;
  bool scroll = false;
};
GuideStep guide_step(const std::vector<int64_t>& ids, std::optional<int64_t> cursor,
                     std::optional<int64_t> playing, bool down, bool up);

// What the now-and-next block writes for a channel's programme on now (`on`, none when nothing
// is on) and the entry after it, or with nothing on the first one still to come (`next`), at
// `now_s` (seconds since 1970): the title, "{} – {}" times and progress of the one on now, and
// "Next  {}  {}" with the next one's start and title.
struct NowNextText {
  std::optional<std::string> title, times;
  float frac = 0;
  std::optional<std::string> next;
};
NowNextText now_next_text(const api::Programme* on, const api::Programme* next, int64_t now_s);

// The scroll offset that puts row `index` (rows `pitch` apart, `row_h` high) in the middle of a
// view `view_h` high over `rows` rows, kept within the list.
float centred_scroll(size_t index, float pitch, float row_h, float view_h, size_t rows);

// A drag of `swipe` points on a picture `height` high: +1 (upward) or −1 (downward) once it is at
// least max(0.2 × height, 40) long, else none.
std::optional<int64_t> swipe_step(float swipe, float height);
// The swipe preview's text: "▲ " or "▼ ", the channel name and " · {}" with its programme on now.
std::string swipe_text(int64_t step, std::string_view name, const std::optional<std::string>& on_now);
// How far the preview moves from the vertical centre: half the drag, at most 0.2 × height.
float swipe_offset(float swipe, float height);

// ---------------------------------------------------------------------------------------------
// The channel menu of a tile, the phone controls and the corner box (the window-free part).

// What the channel menu of one tile reads besides the `Watch`.
struct ScreenMenuFacts {
  std::optional<api::Item> channel;   // the tile's live channel, when the catalogue holds it
  bool on_now = false;                // a programme is on now on it
  std::optional<std::string> record;  // the recorder's label for that programme
  bool favourite = false;             // in the profile's favourites (never in Kids mode)
  bool tv = false;                    // TV layout
  bool phone_env = false;             // KESTO_PHONE
};
using MenuEntries = std::vector<std::pair<std::string, Act>>;
// The entries of tile `i`'s channel menu (single view, at most 6) or screen menu (grid).
MenuEntries screen_menu(const Watch& w, size_t i, const ScreenMenuFacts& f);
// Its title: the request title in single view, "Screen {} · {}" in the grid.
std::string screen_menu_title(const Watch& w, size_t i);

// The phone top row's icon buttons for a live channel of the catalogue, right to left after the
// Options button: Record, the favourite, Back to and Go Live, as far as each applies.
std::vector<Control> phone_buttons(const Watch& w, const BarFacts& f);
// The width the phone title gets between the Back button's right edge and the right-hand group's
// left edge (10·k kept on each side); none when that space is 80·k or less.
std::optional<float> phone_title_width(float back_right, float group_left, float k);

// The corner box on `screen`: clamp(0.3 × width, 200, 420) wide, 16:9, inset 28 (TV layout) or 18
// from the bottom-right corner, or from the bottom-left one when `focused` (the rectangle of a
// widget other than the box that holds the keyboard focus) overlaps it there.
Rect corner_box(Rect screen, bool tv, std::optional<Rect> focused);

// The badge after the title on the control bar: "SHUFFLE" for a shuffle run, "LIVE" for a
// stream that never showed itself seekable — except a catch-up replay, which is a recording of
// the past even while it loads (its seekability comes with its first reply) — and none for a
// tile in error.
const char* title_tag(const Tile& t);

// Supervision texts.
inline constexpr const char* DROPPED = "The connection dropped.";
inline constexpr const char* ENDED = "This one has ended.";
inline constexpr const char* DIDNT_OPEN = "This video didn't open.";
inline constexpr const char* STOPPED = "This channel stopped.";
inline constexpr const char* NOT_PLAYING = "This channel isn't playing right now.";

}  // namespace tulvitv::app::watch
