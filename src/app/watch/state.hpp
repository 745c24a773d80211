#pragma once
// The watching state's data (app/watch): tiles, their players, the watching screen's actions,
// the channel preview, and what the App keeps while and between watching. The model's functions
// are in app/watch/watch.hpp; only its users include that.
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
#include "app/catalog/catalog.hpp"
#include "app/input.hpp"
#include "app/play/play.hpp"
#include "mpv/video.hpp"
#include "player.hpp"

namespace tulvitv::app::watch {

// ---------------------------------------------------------------------------------------------
// The player a tile owns.

// What a player reports, refreshed by its `poll`. Seconds are the player's own clock.
struct PlayerState {
  double pos = 0;
  double dur = 0;
  bool paused = false;
  bool buffering = true;  // the core is idle while not paused
  bool seekable = false;
  std::optional<std::pair<double, double>> range;  // the seekable (live rewind) range
  std::pair<uint32_t, uint32_t> size{0, 0};        // picture size in pixels
  float fps = 0;
  uint64_t read_bytes = 0;  // byte position in the file of the newest packet decoded (0 unknown)
};

class Player {
 public:
  virtual ~Player() = default;
  // Drains the player's events: nothing, ended or failed with a text.
  virtual mpv::Polled poll() = 0;
  virtual const PlayerState& state() const = 0;
  virtual void cmd(const std::vector<std::string>& args) = 0;
  virtual void set(const std::string& name, const std::string& value) = 0;
  // Sets the cached position (a load resets it to 0 before the player reports again).
  virtual void set_pos(double secs) = 0;
  virtual std::shared_ptr<player::Progress> progress() const { return nullptr; }
  // The player's audio ("audio") or subtitle ("sub") tracks, in the player's order.
  virtual std::vector<mpv::Track> tracks(const std::string&) const { return {}; }
  // Drawing, for the real player only: paints the newest picture into a w × h point rectangle
  // at (x, y); renders unseen at the current size.
  virtual void show(float, float, float, float, float) {}
  virtual void draw_unseen() {}
  // A picture of the stream was drawn for showing (a check run's words say so); never cleared.
  virtual bool pictured() const { return false; }
};

// Keeps the display awake while it exists (the screen saver is off). One per `Watch`.
class Awake {
 public:
  Awake();
  ~Awake();
  Awake(const Awake&) = delete;
  Awake& operator=(const Awake&) = delete;
  // How many guards exist in the process (the screen saver is off while above 0).
  static int held();
};

// One running shuffle of a series: random picks without repeat until every episode has played
// once, then a new cycle whose first pick is never the previous cycle's last.
struct ShuffleRun {
  std::optional<size_t> current;  // index into `episodes` of the last pick
  std::vector<size_t> pool;       // episodes not yet played in this cycle
  size_t count = 0;               // episodes when the run began; `episodes` never changes
  std::string series_name;
  std::vector<std::pair<int64_t, api::Episode>> episodes;  // (season number, episode)
  uint32_t failures = 0;          // consecutive picks that ended without playing
};

// ---------------------------------------------------------------------------------------------
// Tiles and the watching state.

struct TileError {
  std::string message;
  std::string detail;
  bool operator==(const TileError&) const = default;
};

// The timeline of a kept recording whose file's own times do not cover it (the stream restarted
// its clock while it was recorded): the length as recorded, and the place by the time played.
struct KeptClock {
  double length = 0;             // seconds, from the recording's start and end
  double pos = 0;                // seconds into the recording
  std::optional<double> ticked;  // UI clock of the last frame that played; none while it does not
};

// A kept recording with no recorded length measures the byte rate it plays at: the seconds played
// and the bytes read since its first playing frame (or since a seek on the player's own clock).
struct ByteGauge {
  KeptClock played{1e12, 0, std::nullopt};  // `pos`: seconds played since the measure began
  std::optional<uint64_t> from;             // the byte position when it began; none before
};

struct Tile {
  std::unique_ptr<Player> video;
  PlayReq req;
  std::optional<ShuffleRun> shuffle;
  std::optional<TileError> error;
  uint32_t retries = 0;
  std::optional<double> retry_due;    // UI clock
  std::optional<double> stall_since;  // UI clock
  std::optional<double> first_play;   // UI clock
  double last_dur = 0;
  std::vector<int64_t> tried;
  bool was_seekable = false;
  bool started = false;
  bool behind = false;
  bool recent_added = false;
  // Set once the file's length proves wrong for `req.length_s`, or, with no recorded length, for
  // the length that `gauge` estimates.
  std::optional<KeptClock> kept;
  // Measuring a kept recording with no recorded length; it ends with a seek on the kept clock,
  // which leaves the estimate as it stood.
  std::optional<ByteGauge> gauge;

  // A fresh tile: `was_seekable` starts true with a resume record or a shuffle.
  static Tile open(std::unique_ptr<Player> video, PlayReq req, std::optional<ShuffleRun> shuffle = {});
  // The stream id of the live channel the tile plays, when its request has a `recent`.
  std::optional<int64_t> live_id() const {
    return req.recent ? std::optional<int64_t>(req.recent->stream_id) : std::nullopt;
  }
  // A live channel: its request has a `recent` and the stream was never seekable.
  bool live() const { return req.recent && !was_seekable; }
};

// Which options menu is open. The byte values are fixed; 255 stores "none".
enum class Menu : uint8_t {
  Audio = 0,
  Subtitles = 1,
  PictureSize = 2,
  Speed = 3,
  Record = 4,
  SleepTimer = 5,
  Recent = 6,
  MiniGuide = 7,
};
inline constexpr uint8_t MENU_NONE = 255;
inline uint8_t menu_byte(std::optional<Menu> m) { return m ? static_cast<uint8_t>(*m) : MENU_NONE; }
inline std::optional<Menu> menu_of(uint8_t b) {
  return b <= 7 ? std::optional<Menu>(static_cast<Menu>(b)) : std::nullopt;
}

// The actions of the watching screen. The variant index is the action's fixed tag (0 … 31).
namespace act {
struct Back { bool operator==(const Back&) const = default; };
struct Pause { bool operator==(const Pause&) const = default; };
struct ToggleControls { bool operator==(const ToggleControls&) const = default; };
struct SeekBy { double s = 0; bool operator==(const SeekBy&) const = default; };
struct SeekTo { double t = 0; bool operator==(const SeekTo&) const = default; };
struct Volume { int64_t d = 0; bool operator==(const Volume&) const = default; };
struct StartOver { api::Item c; bool operator==(const StartOver&) const = default; };
struct RecordShow { api::Item c; bool operator==(const RecordShow&) const = default; };
struct Favorite { api::Item c; bool operator==(const Favorite&) const = default; };
struct AddScreen { bool operator==(const AddScreen&) const = default; };
struct ReplaceScreen { bool operator==(const ReplaceScreen&) const = default; };
struct CloseScreen { bool operator==(const CloseScreen&) const = default; };
struct Enlarge { bool operator==(const Enlarge&) const = default; };
struct Mute { bool operator==(const Mute&) const = default; };
struct FullScreen { bool operator==(const FullScreen&) const = default; };
struct Select { size_t i = 0; bool operator==(const Select&) const = default; };
struct Menu { watch::Menu m{}; bool operator==(const Menu&) const = default; };
struct Retry { size_t i = 0; bool operator==(const Retry&) const = default; };
struct Speed { float x = 1; bool operator==(const Speed&) const = default; };
struct Picture { std::string v; bool operator==(const Picture&) const = default; };
struct Track {
  std::string p, id;
  std::optional<std::string> lang;
  bool operator==(const Track&) const = default;
};
struct NextChannel { int64_t d = 1; bool operator==(const NextChannel&) const = default; };
struct ChannelNumber { int64_t n = 0; bool operator==(const ChannelNumber&) const = default; };
struct ShuffleNext { bool operator==(const ShuffleNext&) const = default; };
struct GoLive { bool operator==(const GoLive&) const = default; };
struct PreviousChannel { bool operator==(const PreviousChannel&) const = default; };
struct SleepTimer { std::optional<int64_t> t; bool operator==(const SleepTimer&) const = default; };
struct AudioDelay { int64_t d = 0; bool operator==(const AudioDelay&) const = default; };
struct Tune { api::Item c; bool operator==(const Tune&) const = default; };
struct ClearRecent { bool operator==(const ClearRecent&) const = default; };
struct Options { bool operator==(const Options&) const = default; };
struct Corner { bool operator==(const Corner&) const = default; };
}  // namespace act

using Act = std::variant<act::Back, act::Pause, act::ToggleControls, act::SeekBy, act::SeekTo,
                         act::Volume, act::StartOver, act::RecordShow, act::Favorite, act::AddScreen,
                         act::ReplaceScreen, act::CloseScreen, act::Enlarge, act::Mute,
                         act::FullScreen, act::Select, act::Menu, act::Retry, act::Speed,
                         act::Picture, act::Track, act::NextChannel, act::ChannelNumber,
                         act::ShuffleNext, act::GoLive, act::PreviousChannel, act::SleepTimer,
                         act::AudioDelay, act::Tune, act::ClearRecent, act::Options, act::Corner>;
static_assert(std::variant_size_v<Act> == 32);
inline uint8_t tag(const Act& a) { return static_cast<uint8_t>(a.index()); }

struct SeekChain {
  bool valid = false;
  double target = 0;
  double at = 0;
};

struct Flash {
  std::string label;
  Rect rect;
  double at = 0;
};

struct Watch {
  std::vector<Tile> tiles;
  size_t active = 0;
  std::unique_ptr<Awake> awake;
  std::optional<Menu> menu;
  bool enlarged = false;
  bool was_multi = false;
  bool muted = false;
  bool full_screen = false;
  bool corner = false;
  // A Space press the raw-input hook took from the frame for the corner box (TV layout): the
  // toolkit never sees it, so the focused widget of the screen beneath is not pressed too.
  bool corner_space = false;
  bool phone = false, portrait = false, full_video = false, touch = false;
  bool controls_shown = true;
  // Screen y of the control bar's top edge where it was last drawn (points): the toast keeps
  // above it while the controls show.
  float controls_top = 0;
  bool controls_dismissed = false;
  double last_activity = 0;
  bool focus_controls = false, focus_menu = false;
  bool had_focus = false;
  bool speed_held = false;
  std::string digits;
  double digits_at = 0;
  std::optional<double> seek_target;
  SeekChain seek_chain;
  std::optional<std::pair<double, double>> tap_seek;  // (time, total)
  std::optional<int64_t> banner_channel;
  double banner_at = 0;
  uint8_t banner_state = 2;
  std::optional<double> volume_badge_at;
  std::optional<double> pause_click_at;
  double tap_at = 0;
  // GUI clock of the last double click on a picture: the release of its second press is no click.
  double last_double = -1e9;
  int32_t tap_side = 0;
  uint8_t tap_state = 2;
  double pointer_at = 0;
  std::optional<int64_t> list_channel;
  std::optional<int64_t> guide_channel;
  std::optional<Flash> flash;
  uint64_t options_id = 0;
  float wheel = 0;
  float swipe = 0;

  // A new watching state at `now` (UI clock) with the given tiles.
  static Watch start(std::vector<Tile> tiles, double now, bool touch, bool full_screen);

  Tile& current() { return tiles[active]; }
  const Tile& current() const { return tiles[active]; }
  bool single() const { return tiles.size() == 1 || enlarged; }
  // `Watch::pause`: toggles the active tile's pause; pausing a live tile puts it behind.
  void pause();
};

// ---------------------------------------------------------------------------------------------
// The channel preview: the one small picture of the channel a live screen has focused or
// under the pointer, opened after the focus has rested 0.5 s on it.

struct Preview {
  // Absent when opening failed, after the player ended or failed, or in demo mode without a
  // preview address.
  std::unique_ptr<Player> video;
  std::string address;  // what it was opened for
  int64_t channel = 0;  // stream id
  bool ready = false;   // a picture was shown (position above 0, not buffering); never cleared
};

// When the wanted channel was first asked for: the start of the pause before opening.
struct PreviewWait {
  bool set = false;
  int64_t channel = 0;
  double start = 0;  // UI clock
};

// The chosen live group without adult-blocked channels, as indexes into `source` and their
// stream ids; rebuilt only when the group's list or the adult lock changes.
struct GuideList {
  ItemList source;
  bool unlocked = false;
  std::vector<size_t> rows;
  std::vector<int64_t> ids;
};

struct State {
  // The watching screen's tiles; present exactly while it shows (opened by the opening step).
  std::optional<Watch> watch;
  // Whether this run told the user that no sound device opened: 0 not yet, 1 to be said in the
  // next frame, 2 said.
  int no_sound_told = 0;
  // Opens the player of one tile; empty means the built-in libmpv player. Tests put a scripted
  // player here to watch without a window.
  std::function<std::expected<std::unique_ptr<Player>, std::string>(const PlayReq&, bool quiet)> open_player;
  // A tile to add to the open `watch`; taken by the next opening step.
  std::optional<PlayReq> tile_request;
  // Ms since 1970 at which the sleep timer closes the player.
  std::optional<int64_t> sleep_at;
  // The live channel watched and when it started: (stream id, ms since 1970).
  std::optional<std::pair<int64_t, int64_t>> current_channel;
  // The stream id that "Back to" offers.
  std::optional<int64_t> back_to;
  // The series id of a shuffle whose start waits for the series details; the opening step
  // retries `start_shuffle` with it once per frame.
  std::optional<int64_t> shuffle_start;
  // The running shuffle until the opening step hands it to its one-request queue's tile.
  std::optional<ShuffleRun> shuffle;
  // The mini guide's channels, kept while their source list and the adult lock stay the same.
  GuideList guide_list;
  // The one preview player (app/watch/preview.cpp).
  std::optional<Preview> preview;
  // This frame's preview wish (stream id, request); the last ask wins.
  std::optional<std::pair<int64_t, PlayReq>> preview_want;
  // The pause before a preview opens.
  PreviewWait preview_wait;
  // Whether the built-in player's library is loaded (`mpv::available`); tests put an answer
  // here to play without it.
  std::function<std::expected<void, std::string>()> mpv_available;

  // Ends any shuffle: the running one and one still waiting for its series' episodes. Whatever
  // starts other playback calls it, so that no old run takes the next tile.
  void end_shuffle() {
    shuffle.reset();
    shuffle_start.reset();
  }

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::watch
