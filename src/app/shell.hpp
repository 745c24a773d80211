#pragma once
// The shell's own types: the screens, the Settings page choice, the toolkit's frame as the App
// sees it, the start options, the bars' tabs, the check harness's and the zoom fit's plain
// functions, and the shell's own fields (the frame's, the check harness's, the input hook's).
// Screens and rules include this, never app/app.hpp.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/input.hpp"
#include "app/kit/drawn_text.hpp"
#include "app/kit/ids.hpp"

namespace tulvitv::app {

// The fourteen top-level screens; the byte values are fixed.
enum class Screen : uint8_t {
  Login = 0,
  Home = 1,
  Live = 2,
  Guide = 3,
  CatchUp = 4,
  LiveRecordings = 5,
  Movies = 6,
  Series = 7,
  MyTv = 8,
  Search = 9,
  Multiscreen = 10,
  Recordings = 11,
  Events = 12,
  Settings = 13,
};
inline constexpr int SCREEN_COUNT = 14;
// The screen's name for the user (the tab or page title it is known by).
std::string_view screen_title(Screen s);

// The page the Settings screen opens on. `Named` pages carry their label in `name`.
struct SettingsPage {
  enum Tag : uint8_t {
    Providers, WhatsNew, AccountInfo, Appearance, ParentalControl, Categories, Playback,
    RefreshContent, MoveSettings, Named
  };
  Tag tag = Appearance;
  std::string name;
  bool operator==(const SettingsPage&) const = default;
};

// The GUI toolkit as `App` sees it during one frame: the screen rectangle, the clock, the zoom
// factor, the frame's events (after the raw-input hook) and the commands the frame gives back.
struct Gui {
  Rect screen{{0, 0}, {1360, 820}};  // in points
  double time = 0;                   // seconds of the GUI clock
  float zoom = 1.0f;                 // physical pixels per point, relative to the display's scale
  bool focused = true;               // the window has input focus
  std::vector<Event> events;
  ZoomKeys zoom_keys;  // taken from the events before any widget saw them

  // Commands to the runner.
  bool close = false;
  bool screenshot = false;
  std::optional<double> repaint_at;  // earliest time at which a frame is wanted
  // Check runs: when the harness wants its next frame (its script's clock). Kept apart from
  // `repaint_at`, so that the window knows which frames the program itself would have drawn.
  std::optional<double> check_at;
  // Seconds since the program last asked for a frame of its own or drew a change (the window's
  // frame economy); a check script's "settle" step waits for it.
  double quiet_for = 0;

  // The window's full-screen state, and the command to enter (true) or leave (false) it.
  bool full_screen = false;
  std::optional<bool> set_full_screen;

  void repaint_after(double secs) {
    double t = time + (secs > 0 ? secs : 0);
    if (!repaint_at || t < *repaint_at) repaint_at = t;
  }
  void repaint() { repaint_after(0); }
  void check_after(double secs) {
    double t = time + (secs > 0 ? secs : 0);
    if (!check_at || t < *check_at) check_at = t;
  }
};

// Asks the UI thread for a frame as soon as possible. Safe from any thread; does nothing before
// the window exists.
void request_repaint();

// What `desktop_main` hands to `App::create`.
struct StartOptions {
  std::optional<std::filesystem::path> screenshot;
  bool demo = false;
  std::optional<std::string> screen;
  std::vector<std::string> plays;
  // A profile that knows no provider starts the demo as the sign-in screen's "Try the Demo"
  // does (the real profile parked, "Back to Sign In" on the bar). Nothing to play only.
  bool demo_if_new = false;
};

// Where the check-mode and demo files live: "tulvitv-demo" in the private temporary folder.
std::optional<std::filesystem::path> demo_dir();

enum class FocusStep : uint8_t { None, Next, Previous };

// One tab of the bars: its label and the screen it opens. `chip` marks the provider chip.
struct TopTab {
  std::string label;
  Screen screen = Screen::Home;
  bool chip = false;
  bool operator==(const TopTab&) const = default;
};

// The check script: steps "FRAME:ACTION:ARGUMENT" separated by white space, turned into timed
// events. Malformed steps add nothing.
std::vector<std::pair<uint32_t, Event>> parse_script(std::string_view script);
// The frames of its "FRAME:wait:idle" steps: after that frame's input the script waits until the
// program has nothing under way that the script depends on.
std::vector<uint32_t> parse_waits(std::string_view script);
// Its "FRAME:rest:SECONDS" steps (1 to 600 seconds, or "90ms": a pointer button held as a person
// holds it): after that frame's input the script waits that long and the check run asks for no
// frames, so that only the program's own ones are drawn.
std::vector<std::pair<uint32_t, double>> parse_rests(std::string_view script);
// Its "FRAME:settle:[SECONDS]" steps (the longest wait, 10 s when none is given): after that
// frame's input the script waits until the program has nothing more to draw nor anything under
// way that the script depends on.
std::vector<std::pair<uint32_t, double>> parse_settles(std::string_view script);
// A "FRAME:until:WORDS" or "FRAME:gone:WORDS" step: after that frame's input the script waits
// until a line of the words the run writes with its picture (see KESTO_CHECK_WORDS) shows those
// words, or no longer shows them, in a frame drawn after the input (a step's input includes what
// the steps before it still have to send, see HeldInput): at most a minute (and as many frames
// as a loaded machine draws in it), and a step still unmet by then fails the run. WORDS is "WHERE=WORDS" for a line of WHERE
// ("screen=Watching", "toast=No_sound", "focus=Play", "picture=": any line of WHERE), else words
// of a text line the frame drew; underscores stand for spaces.
struct UntilStep {
  uint32_t frame = 0;
  std::string where;  // "text" unless the step names another
  std::string words;  // empty: any line of `where`
  bool gone = false;  // "gone": waits until no such line shows
  bool operator==(const UntilStep&) const = default;
};
std::vector<UntilStep> parse_untils(std::string_view script);
// Input of a step at or before a waiting step's frame F that falls after F (a click's press and
// release, a key's release): sent while the waiting step holds the script, its `k`-th frame
// taking what frame F + k would have had, before the step starts to wait; a click and a wait
// written at one frame wait for what the whole click does.
struct HeldInput {
  uint32_t frame = 0;  // F
  uint32_t k = 0;      // from 1
  Event event;
};

// The start-screen keyword's screen, settings page and extra effect; nothing for an unknown
// keyword.
struct ScreenKeyword {
  Screen screen;
  std::optional<SettingsPage> page;
  enum Extra : uint8_t { None, Tour, FirstRun, Announcements, MovieDetails, SeriesDetails } extra = None;
};
std::optional<ScreenKeyword> screen_keyword(std::string_view keyword);
// Every keyword `screen_keyword` knows, in the table's order.
const std::vector<std::string_view>& screen_keywords();

// The zoom factor the fit chooses for a window of `w` × `h` design units (the window's size at
// zoom 1, divided by the check scale) at the user's zoom; also the two layout flags.
struct Fit {
  float zoom = 1;
  bool phone = false;
  bool sideways = false;
};
Fit fit_window(float w, float h, float ui_zoom, float check_scale, bool phone_device);
// The user's zoom after the zoom keys of one frame; nothing when none was pressed.
std::optional<float> zoomed(float ui_zoom, ZoomKeys keys);
// `KESTO_CHECK_SCALE` read once per process: a number of at least 1, else 1.
float check_scale();


// The focus upkeep's requests carried to the next frame, as a frame's first pass found them
// (written by `App::update`): a frame drawn again starts from them, so that what it asks for (a
// Tab to press, a frame of waiting) is asked once, not once a pass.
struct CarriedFocus {
  FocusStep step = FocusStep::None;
  bool tab = false;
  bool wait = false;
  std::optional<ImGuiID> last, next;
};

// The shell's own fields; App holds them as `shell`.
struct ShellState {
  // The current screen: written by start-up, the bars, actions and screens; read by the router.
  Screen screen = Screen::Login;
  // The screen of the last frame; the frame compares it with `screen` to notice a change.
  Screen prev_screen = Screen::Login;
  // The Settings page shown: written by start-up keywords, the bars and the sign-in screen.
  SettingsPage settings_page;
  // Demo mode: set by start-up and `fill_demo`, cleared by `end_demo`; read everywhere a demo
  // answer replaces a request.
  bool demo = false;
  // The TV layout (`KESTO_TV` present): set once by `create`; read by every screen's keys.
  bool tv_layout = false;
  // Plus mode: 0 off, 1 on, 2 both (the demo's `KESTO_PLUS`, else the account state); written by
  // start-up and the sign-in reply, read by the logo mode and the pictures' watermark.
  uint8_t plus = 2;
  // The watching screen covers the window this frame: set by the frame before the bars, read by
  // the keys-busy test and the bars.
  bool covered = false;
  // How many times start-up saved the profile (the theme upgrade saves once).
  int startup_saves = 0;
};

// The check harness's fields (app/check.cpp): all written by `App::create`, `App::set_check` and
// `App::handle_screenshot`; the script's events are replayed by the raw-input hook.
struct CheckState {
  std::optional<std::filesystem::path> screenshot;          // where the picture goes; check mode
  uint32_t check_frame = 0;                                 // frames run so far
  uint32_t check_frames = 120;                              // the frame that takes the picture
  std::vector<std::pair<uint32_t, Event>> check_events;    // (frame, event) still to replay
  bool screenshot_failed = false;                           // the picture could not be saved
  std::vector<uint32_t> check_waits;                        // frames of "wait:idle" steps
  std::vector<UntilStep> check_untils;                      // "until" and "gone" steps
  std::vector<std::pair<uint32_t, double>> check_rests;     // frames and seconds of "rest" steps
  std::vector<std::pair<uint32_t, double>> check_settles;   // frames and longest waits of "settle" steps
  std::vector<HeldInput> check_held_input;                  // input sent while a step holds
  bool check_held = false;                                  // the script's clock is held
  uint32_t check_held_frames = 0;                           // frames begun since it was held
  bool tour = false;  // "KESTO_CHECK_TOUR": the first-login tour starts as in an ordinary run
  std::chrono::steady_clock::time_point check_held_since;   // when the clock was held
  // What the picture's frame showed, taken by the window runner right after that frame rendered:
  // its texts, and the rectangle of the widget that held the keyboard focus (in points).
  std::vector<kit::DrawnText> check_texts;
  // The display's own pointer as the window last saw it, in window pixels, and the buttons it
  // released: the words name them ("display-pointer", "display-clicks"), so that a script can
  // wait for what a test does with the display's pointer, used or not.
  std::optional<std::pair<int, int>> display_pointer;
  int display_clicks = 0;
  std::optional<Rect> check_focus;
  // While a modal dialog is open: whether the focused widget is in it (or above it).
  std::optional<bool> check_focus_in_modal;
  // An "until" or "gone" step holds the script at its frame: the window reads the words of every
  // frame it draws meanwhile, not only the picture's.
  bool reads_words() const {
    if (!check_held) return false;
    for (const UntilStep& u : check_untils)
      if (u.frame == check_frame) return true;
    return false;
  }
  // "KESTO_FRAME_LOG": a line per frame ("<clock ms> <UI ms> <textures shown> <script frame>
  // <pixels redrawn>", the UI time being the update's CPU time on this thread, both passes of a
  // frame drawn again; the script frame stays put while a "wait" or "rest" step holds it, and is
  // 0 outside check mode; 0 pixels redrawn: nothing changed and nothing was presented), flushed
  // as it goes so that a window test or a measurement can follow the run and bound a frame's work.
  std::shared_ptr<std::FILE> frame_log;
  // The frame's UI time (ms) and script frame, kept by the update for the window's log line.
  std::pair<double, uint32_t> frame_note{0, 0};
};

// The raw-input hook's fields (app/raw_input.cpp writes them all; readers named per field).
struct HookState {
  std::optional<float> osk_top;          // the on-screen keyboard's top in points; the lift, sign-in
  bool pointer_gone_later = false;       // a pointer-gone held back to the next frame
  FocusStep focus_step = FocusStep::None;  // a focus step the frame keys asked for; the hook presses Tab
  bool tab_request = false;              // Tab is held down for a requested focus step
  std::optional<double> ok_down;         // GUI clock when the TV layout's OK went down
  bool ok_held = false;                  // that OK was held long enough to open a menu
  bool ok_click = false;                 // a short OK to deliver as a click; menus and the frame
  std::optional<Rect> tap_guard;         // where a touch went down, for the tap guard
  bool tap_armed = false;                // the tap guard waits for the release
};

}  // namespace tulvitv::app
