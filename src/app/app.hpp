#pragma once
// The application object: the whole interface state of the program, owned by the UI thread (no
// lock guards any field). Every screen, overlay and periodic job is a method on it. Field groups
// belong to the subsystem that gives them meaning.
#include <any>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "announce/bell.hpp"
#include "apppages/apppages.hpp"
#include "api/pool.hpp"
#include "api/types.hpp"
#include "app/action.hpp"
#include "app/catalog/catalog.hpp"
#include "app/catalog/lists.hpp"
#include "app/catalog/lookups.hpp"
#include "app/firstrun/step.hpp"
#include "app/events_ui/game.hpp"
#include "app/handoff_ui/handoff_ui.hpp"
#include "app/live/live.hpp"
#include "app/input.hpp"
#include "app/kit/job.hpp"
#include "app/kit/pictures.hpp"
#include "app/osk/osk.hpp"
#include "app/pin_ui/pin_ui.hpp"
#include "app/remote_ui/remote_ui.hpp"
#include "app/settings_ui/jobs.hpp"
#include "app/play/play.hpp"
#include "app/home/theme.hpp"
#include "app/homepage/home.hpp"
#include "app/multi/multi.hpp"
#include "app/watch/watch.hpp"
#include "app/live/widgets.hpp"
#include "app/vod/rules.hpp"
#include "app/myrecs/rules.hpp"
#include "events/event.hpp"
#include "events/lists.hpp"
#include "localrec/downloads.hpp"
#include "localrec/recorder.hpp"
#include "piccache/piccache.hpp"
#include "sportsmatch/job.hpp"
#include "store/saver.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

namespace mytv {
struct Frame;
}  // namespace mytv
namespace search {
struct Lists;
struct Picks;
struct Go;
struct Row;
}  // namespace search
namespace vod {
struct GridIn;
struct GridOut;
struct DetailsFrame;
}  // namespace vod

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

  // The window's full-screen state, and the command to enter (true) or leave (false) it.
  bool full_screen = false;
  std::optional<bool> set_full_screen;

  void repaint_after(double secs) {
    double t = time + (secs > 0 ? secs : 0);
    if (!repaint_at || t < *repaint_at) repaint_at = t;
  }
  void repaint() { repaint_after(0); }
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

// What the demo started from the sign-in screen parks, to put back when it ends.
struct DemoParked {
  store::Store profile;
  // The program's own `KESTO_DATA` state before the demo (see `store::data_override`).
  store::DataVar data_var;
  // The recorder and download queue of the real folder; the demo runs with its own on the demo
  // folder.
  std::optional<localrec::Recorder> recorder;
  std::optional<localrec::Downloads> downloads;
};

// A sports schedule that could not be loaded, with the message the user sees.
struct ScheduleFailed {
  std::string message;
  bool operator==(const ScheduleFailed&) const = default;
};

// The catalogue part of the state (catalogues, list memo, list choices, guide and details
// caches) is the `CatalogState` base; its rules live in app/catalog (catalog, lists, rules, lookups) and
// action, and the methods below only hand them the App's own profile and services.
class App : public CatalogState {
 public:
  // The part of start-up that needs no window: profile, theme migration, text size, the play
  // queue and the start screen. `attach_gui` does the rest once the toolkit exists.
  static App create(const StartOptions& o);
  // Start-up steps that need the toolkit (fonts, then the style), run once the toolkit exists,
  // right after `create`.
  void attach_gui();

  // Check harness: turns the script into timed events; keeps `frames` as the frame limit.
  void set_check(const std::optional<std::string>& script, std::optional<uint32_t> frames);
  // Runs once at the end of every frame; does nothing outside check mode.
  void handle_screenshot(Gui& gui);
  // The exit status a check run ends with: a failure when the screenshot could not be saved.
  int exit_status() const { return screenshot_failed ? 1 : 0; }

  // Rewrites the frame's input before the toolkit sees it.
  void raw_input_hook(Gui& gui, RawInput& raw);
  // One frame.
  void update(Gui& gui);
  // Zoom keys and window fit; the new zoom factor goes to `gui.zoom`.
  void fit_zoom(Gui& gui);
  // Runs once, when the window closes.
  void on_exit();

  void toast(const Gui& gui, std::string text);
  // True only for Movies and Series whose catalogue loaded empty without an error.
  bool screen_off(Screen s) const;

  // ---- profile
  store::Store store;
  // Writes the profile off the UI thread: `save_store` hands it snapshots of `store`.
  store::Saver saver;
  // The text of the newest failed profile save, cleared by a later successful one; picked up
  // once per frame. Nobody is shown it: a failed save leaves the previous file, silently.
  std::optional<std::string> save_error;
  // Takes the writer's newest outcome into `save_error` without waiting.
  void take_save_result();
  // Waits until every profile save handed in is on disk (or failed), then takes the outcome.
  // Before the profile path changes, on exit, and before anything reads the file back.
  void flush_saves();

  // ---- catalogue model (app/catalog/screen.cpp)
  // The signed-in provider login, or none.
  std::optional<api::Account> account() const { return store.account; }
  bool cat_adult(api::Kind kind, std::string_view category_id) const;
  bool id_adult(api::Kind kind, int64_t id) const;
  bool item_adult(api::Kind kind, const api::Item& it) const;
  void lock();
  void set_kids(bool on);
  void cache_put(std::string key, ItemList list) { list_memo.put(std::move(key), std::move(list)); }
  std::vector<GroupRow> live_groups(bool catchup) const;
  ItemList live_channels(bool catchup);
  std::optional<api::Item> live_item(int64_t stream_id) const;
  ItemList vod_items(api::Kind kind, std::string_view choice, std::string_view search);
  std::string no_vod(api::Kind kind) const;
  ItemList search_hits(std::string_view query);
  // ---- search finders (app/search/screen_finders.cpp; lists described in app/search/finders.hpp)
  ItemList search_find(api::Kind kind, std::string_view query, bool fuzzy);
  ItemList search_newest(api::Kind kind);
  ItemList search_live_now();
  ItemList search_on_now(std::string_view query);
  std::vector<events::Event> search_games(std::string_view query) const;
  const std::vector<api::Programme>* progs(int64_t stream_id) const;
  NowNext now_next(int64_t stream_id) const;
  std::string desc_for(int64_t stream_id, const api::Programme& p) const;
  void want_epg(int64_t stream_id);
  void want_details(api::Kind kind, int64_t id);
  void want_shared_guide();
  // Merges the latest shared-guide reply into the guide (see `app::apply_shared_guide`).
  void apply_shared_guide();
  // ---- catalogue intake off the UI thread (app/catalog/screen_intake.cpp)
  // Whether Live names are shown tidied, as the UI last saw it. The pool's workers read it to
  // make a catalogue reply ready in the form the UI shows; a stale value only leaves that work
  // to the UI.
  std::shared_ptr<std::atomic<bool>> tidy_hint = std::make_shared<std::atomic<bool>>(true);
  // The shared-guide lookup whose channel list is being made off the UI thread; sent when done.
  kit::Job<SharedGuideAsk> shared_lookup_job;
  // ---- end of catalogue intake
  void request_events(bool quiet);
  // ---- sports (app/events_ui/screen.cpp)
  // Channel id → the provider's own name of that Live channel; nothing without a Live catalogue
  // or for an id it does not hold.
  events::Lookup channel_lookup() const;
  // Today's watchable events of the loaded schedule, in start order, at `now_secs` (default: the
  // wall clock).
  std::vector<events::Event> listed_events(std::optional<int64_t> now_secs = std::nullopt) const;
  // The loaded schedule, or none.
  const events::Schedule* loaded_schedule() const { return std::get_if<events::Schedule>(&schedule); }
  // Stores a schedule reply: the request's markers end; a success replaces the schedule; a
  // failure fails a schedule not loaded, else keeps it and is toasted unless the request was quiet.
  void take_events(const Gui& gui, api::Resp::Events r);
  // The schedule's state as the watching model needs it.
  watch::Schedule watch_schedule() const;
  // ---- sports matching (app/events_ui/screen_match.cpp)
  // The slot every matching run leaves its result in, shared with the runs still going.
  std::shared_ptr<sportsmatch::MatchSlot> match_slot = std::make_shared<sportsmatch::MatchSlot>();
  // The generation of the most recently started run (0: none yet); only its result is adopted.
  uint64_t match_gen = 0;
  // Starts a matching run over the loaded schedule's games, the Live channels and the guide;
  // nothing without a loaded schedule that has a game. Returns at once.
  void match_events();
  // Takes a waiting result and folds it into the loaded schedule when it is the newest run's.
  void adopt_match();
  // The inputs of a run, copied from the schedule and the Live catalogue (no generation yet).
  sportsmatch::MatchJob match_job() const;
  // ---- end of sports matching
  // The parental gate in front of every play and open action.
  void guarded(const Gui& gui, bool adult, Action action);
  // The action dispatcher.
  void run(const Gui& gui, Action action);
  // ---- parental PIN dialog (app/pin_ui): the request parked behind the PIN, absent when no
  // dialog is open; `App::guarded` parks it, the dialog shows it every frame until it settles.
  std::optional<PinPrompt> pin_prompt;
  // The dialog, once per frame on every screen; runs the action of an accepted PIN.
  void pin_dialog(Gui& gui);
  // ---- end of parental PIN dialog
  // ---- Settings screen and its Parental Control, Account and Sign Out pages (app/settings_ui:
  // screen.cpp, pages.cpp; plain decisions in rules.cpp)
  // Edit buffers of the Parental Control page's three PIN fields, and the last "Save PIN" result.
  std::string pin_current, pin_new, pin_again;
  std::optional<std::string> pin_note;
  // The kind whose categories the Kids ticks list: 0 Live, 1 Movie, 2 Series.
  uint8_t settings_kind = 0;
  // The Settings screen inside the router's area, and the chosen page's body.
  void settings_screen(Gui& gui);
  void settings_body(Gui& gui);
  void parental_page(Gui& gui);
  void account_page(Gui& gui);
  void signout_page(Gui& gui);
  // The Kids profile's per-kind category ticks at the end of the Parental Control page.
  void kids_settings(Gui& gui);
  // After `Store::sign_out`: saves, forgets the account's loaded state, locks adult content
  // again and shows the sign-in screen.
  void signed_out(const Gui& gui);
  // The Providers, Refresh Content and Troubleshooting pages (app/settings_ui/providers.cpp,
  // app/settings_ui/repair.cpp): the rename editor (`rename_text` present while open, on entry
  // `rename_index`) and the removal dialog's entry.
  size_t rename_index = 0;
  std::optional<std::string> rename_text;
  std::optional<size_t> remove_ask;
  void providers_page(Gui& gui);
  void refresh_page(Gui& gui);
  void troubleshooting_page(Gui& gui);
  // Asks for the Live catalogue again and toasts `done`; nothing without an account.
  void reload_live(const Gui& gui, std::string_view done);
  // ---- end of Settings screen
  // ---- Settings pages: Appearance, Categories & History, Playback with the recording section,
  // What's New, App & Updates (app/settings_ui: appearance.cpp, categories.cpp, playback.cpp,
  // whats_new.cpp; decisions in rules_pages, background answers in jobs)
  void appearance_page(Gui& gui);
  void categories_page(Gui& gui);
  void playback_page(Gui& gui);
  void recording_section(Gui& gui);
  void whats_new_page(Gui& gui);
  void updates_page(Gui& gui);
  // The "Channel names" choice: stores `tulvi_names`, saves, renames the held Live list and tells
  // the logo matcher the names now shown.
  void set_names(bool tulvi);
  // The "Text size" choice: stores and saves the size, sets the text scale and restyles.
  void set_text_size(float size);
  // Moves the recorder to `folder` (empty text: the default storage root); a refusal is toasted
  // in the recorder's words, a success stored in `rec_dir`, saved and toasted.
  void recordings_to(const Gui& gui, std::string folder);
  // The folder chooser's answer while a chooser runs.
  std::optional<settings_ui::FolderPick> folder_pick;
  // Whether the built-in player's library loads, asked once off the UI thread by the Playback page.
  settings_ui::PlayerAsk player_ask;
  // The changelog loader of the What's New page.
  apppages::WhatsNew whats_new;
  // ---- end of Settings pages
  // ---- Phone Remote on screen (app/remote_ui: tick.cpp, page.cpp, cast.cpp; the process-wide
  // state, jobs and answers in remote_ui.hpp)
  // Once per frame after the replies: the listener follows the switch, asks are answered, pairings
  // and Play on TV results toasted, and the pending code copied for the dialog.
  void remote_tick(Gui& gui);
  // The pairing-code dialog over every screen while a code is pending.
  void code_dialog(Gui& gui);
  // Sends the channel to the first paired television; the answer is toasted by the tick.
  void play_on_tv(const Gui& gui, const api::Item& channel);
  void remote_page(Gui& gui);
  void remote_tv_part(Gui& gui);
  void remote_phone_part(Gui& gui);
  // The channel `stream_id` as the TV's answers see it; nothing when it is not in the catalogue.
  std::optional<remote_ui::ChannelNow> remote_channel(int64_t stream_id) const;
  std::vector<std::string> remote_answer(const Gui& gui, remote::Ask& a);
  // This frame's pending code (phone name, code), copied by the tick for the dialog.
  std::optional<std::pair<std::string, std::string>> pairing_code;
  // The listener's port (tests listen elsewhere).
  uint16_t remote_port = remote::PORT;
  // ---- end of Phone Remote
  // ---- account switching, other feeds, shuffle (app/rest_ui/screen_accounts.cpp,
  // app/watch/screen_feeds.cpp, app/play/screen_shuffle.cpp; plain steps in app/play/rules)
  // The series id of a shuffle whose start waits for the series details; the opening step
  // retries `start_shuffle` with it once per frame.
  std::optional<int64_t> shuffle_start;
  // The running shuffle until the opening step hands it to its one-request queue's tile.
  std::optional<watch::ShuffleRun> shuffle;
  // Starts a shuffle of a series: its episodes (asked for when not cached), the first pick
  // played and the series moved to the front of the profile's shuffle list.
  void start_shuffle(const Gui& gui, int64_t series_id);
  // The next random pick of a run; none without an account or episodes.
  std::optional<PlayReq> shuffle_next(watch::ShuffleRun& run) const;
  // Another of the user's channels carrying the game on a stalled tile's live channel, past the
  // tile's tried feeds and the `skip` ids; none without a schedule or a Live catalogue.
  std::optional<api::Item> other_feed(const watch::Tile& tile, const std::vector<int64_t>& skip) const;
  // Switches to saved provider `index`: nothing for the current one, the sign-in form for one
  // without a saved password, else `use_account` and a fresh sign-in check.
  void switch_provider(const Gui& gui, size_t index);
  // Makes the worker pool `start_pool` starts; empty means `api::spawn` with its 12 workers.
  // Tests put their own channel ends here to see what a new pool is sent.
  std::function<std::pair<api::Sender<api::Req>, api::Receiver<api::Resp>>()> spawn_pool;
  // ---- end of account switching

  // ---- pictures: the picture cache's loader (made by `attach_gui`, absent in headless tests) and
  // the textures made from its bytes on the UI thread (the window gives them their GL side).
  std::optional<piccache::Pictures> pictures;
  kit::PictureBridge textures;
  // A picture address the screens may draw: noted at the smallest size class, "http…" or
  // "bytes://…", and not failed (a picture still loading counts).
  bool usable_picture(std::string_view address);
  // A channel's logo in exactly w × h at the cursor (allocated like a widget), or, with a painter,
  // over [min, max]: the matcher's logo and the provider's picture in the logo mode's order, else
  // a box in `panel2` with the name's initials in `dim`.
  void logo(float w, float h, std::string_view address, std::string_view name, const home::Palette& pal);
  void logo_at(ImDrawList* dl, ImVec2 min, ImVec2 max, std::string_view address, std::string_view name,
               const home::Palette& pal);

  // ---- provider link
  // The worker pool's two channel ends; empty before start-up started the pool (tests build
  // an App without one: requests then stay in the outbox).
  std::optional<api::Sender<api::Req>> requests;
  std::optional<api::Receiver<api::Resp>> replies;
  // Starts the workers and keeps both channel ends. A sign-in under way ends here: the replaced
  // pool's replies can no longer arrive.
  void start_pool();
  // Sends one request to the pool; false when there is no pool or it has stopped.
  bool send(api::Req req);
  // Sends the catalogue model's waiting requests to the pool.
  void flush_requests();
  // Takes every waiting reply without blocking and stores it; once per frame.
  void poll(const Gui& gui);
  // Stores one reply (the body of `poll`).
  void take(const Gui& gui, api::Resp resp);
  // Sends the three catalogue requests and the guide request for the current account, empties
  // its per-account lists and starts the picture prefetch of its favourites and history.
  void load_all();
  // Hands the logo matcher the Live catalogue's channel names and their shown aliases.
  void icon_channels();
  // Hands the pictures of a kind's catalogue to the prefetch.
  void pictures_ahead(api::Kind kind);
  // The context menu of one live channel row, and the item actions it shares with other screens
  // (app/catalog/item_actions): each changes the profile and shows its outcome as a toast.
  void channel_menu(const Gui& gui, const live::Response& r, const api::Item& channel);
  void toggle_fav_item(const Gui& gui, api::Kind kind, const api::Item& item);
  void add_reminder(const Gui& gui, const api::Item& channel, const api::Programme& p);
  void hide_category(const Gui& gui, api::Kind kind, std::string_view category_id, std::string_view name);
  PlayCtx play_ctx() const;
  // The catalogue status gate: true when the screen may draw its catalogue content.
  bool catalog_status(Gui& gui, api::Kind kind);

  // ---- watching (app/watch/screen.cpp): the queue the next frame opens, the watching state and
  // what outlives it.
  PlayQueue play_queue;
  std::optional<Playing> playing;
  std::optional<watch::Watch> watch;
  // Opens the player of one tile; empty means the built-in libmpv player. Tests put a scripted
  // player here to watch without a window.
  std::function<std::expected<std::unique_ptr<watch::Player>, std::string>(const PlayReq&, bool quiet)>
      open_player;
  std::optional<PlayReq> tile_request;  // a tile to add to the open `watch`
  std::optional<int64_t> sleep_at;      // ms since 1970: the sleep timer closes the player then
  std::optional<std::pair<int64_t, int64_t>> current_channel;  // (stream id, started ms)
  std::optional<int64_t> back_to;       // stream id that "Back to" offers
  // The opening step: the tile request and the play queue become tiles; once per frame before
  // the current screen.
  void open_step(Gui& gui);
  // The watching screen, once per frame after the current screen while `watch` exists.
  void watch_screen(Gui& gui);
  // Ends watching: saves the resume point and the profile, drops the `Watch`.
  void end_watch();
  // Switches a tile to a live channel in its own player (nothing when `live_req` refuses it) and
  // keeps the channel "Back to" offers.
  void tune(watch::Tile& tile, const api::Item& channel);
  // The seek row over [min, max] for the active tile: the time label, the bar and the time left or
  // behind live; appends at most one `SeekTo`. `window`: the live rewind window; `k`: the scale.
  void seek_row(const Gui& gui, bool tv, watch::Watch& w, ImVec2 min, ImVec2 max,
                std::optional<std::pair<double, double>> window, float k, std::vector<watch::Act>& acts);
  // The channel `step` (±1) away from the active tile's in the chosen live group, past other
  // tiles' channels and adult channels while locked.
  std::optional<api::Item> next_channel(const watch::Watch& w, int64_t step);
  // The channel "Back to {}" offers, when there is one.
  std::optional<api::Item> previous_item(const watch::Watch& w);
  // The control bar over the picture area [min, max]: top bar, seek row, both groups of
  // controls, the tip and the open option list; presses append to `acts`.
  void watch_controls(Gui& gui, watch::Watch& w, ImVec2 min, ImVec2 max, bool full_window, bool phone_top,
                      std::vector<watch::Act>& acts);
  // The open option list, its `pivot` corner at `anchor`, `width` wide.
  void menu_list(Gui& gui, watch::Watch& w, ImVec2 pivot, ImVec2 anchor, float width, std::vector<watch::Act>& acts);
  // One control of the bar at the cursor, at scale `scale`.
  live::Response draw_control(const watch::Control& c, float scale);
  // ---- channel row, mini guide, recent strip, phone channel list and banner (app/watch:
  // channel_row.cpp, channel_lists.cpp, recent_strip.cpp)
  // One channel row across the available width, 64 high; a row out of view only takes its space.
  live::Response channel_row(const api::Item& channel, bool highlighted);
  // One 250 × 72 recent card at the cursor.
  live::Response recent_card(const api::Item& channel);
  // The number tag, name, programme on now with its times and progress, and the next programme,
  // at (x, y), `width` wide.
  void now_next_lines(ImDrawList* dl, float x, float y, float width, const api::Item& channel);
  // The overlays over the picture area [min, max]; picks append `Tune` (and `ClearRecent`).
  void mini_guide(watch::Watch& w, ImVec2 min, ImVec2 max, std::vector<watch::Act>& acts);
  void recent_strip(watch::Watch& w, ImVec2 min, ImVec2 max, std::vector<watch::Act>& acts);
  // The profile's recent channels minus those on a tile, those the catalogue lacks and adult ones
  // while locked, newest first.
  std::vector<api::Item> recent_items(const watch::Watch& w) const;
  // The phone list in [min, max] under the picture; false (nothing drawn) when the active tile
  // plays no live channel of the catalogue.
  bool phone_below(watch::Watch& w, ImVec2 min, ImVec2 max, std::vector<watch::Act>& acts);
  // The channel banner's content inside its plate [min, max] for the active tile's channel.
  void channel_banner(const watch::Watch& w, ImDrawList* dl, ImVec2 min, ImVec2 max);
  // The swipe preview's text for a drag `step` (±1) away: none without such a channel.
  std::optional<std::string> swipe_preview(const watch::Watch& w, int64_t step);
  // The chosen live group without adult-blocked channels, as indexes into `source` and their
  // stream ids; rebuilt only when the group's list or the adult lock changes.
  struct GuideList {
    ItemList source;
    bool unlocked = false;
    std::vector<size_t> rows;
    std::vector<int64_t> ids;
  };
  GuideList guide_list;
  const GuideList& guide_channels();
  // ---- channel menus, phone controls and the corner box (app/watch: screen_menu.cpp,
  // phone_controls.cpp, corner.cpp)
  // The channel menu of tile `i` with the facts read from the catalogue, profile and recorder.
  watch::MenuEntries screen_menu(const Gui& gui, const watch::Watch& w, size_t i);
  // The phone layout's controls over the picture [min, max]; `below`: the picture sits in the top
  // box with the channel list under it.
  void phone_controls(Gui& gui, watch::Watch& w, ImVec2 min, ImVec2 max, bool below, std::vector<watch::Act>& acts);
  // The corner box [min, max]: the first tile's picture, its frame, the TV hint or the close
  // button. Sets `close` or `full_view` when the user asks for them; never clears them.
  void corner(watch::Watch& w, ImVec2 min, ImVec2 max, bool tv_hint, bool& close, bool& full_view);

  // ---- multiscreen (app/multi): the saved set, the screen picker's state while it is open.
  std::optional<multi::Pick> ms_pick;
  // The picker's adult-free copy of a channel list, kept while its source list is the same.
  std::pair<ItemList, ItemList> ms_filtered;
  // Adds a live channel to the saved set (at most 4) and opens multiscreen.
  void add_multiscreen(const Gui& gui, const api::Item& channel);
  // Opens the saved set: the picker below two channels, one guarded queue of live requests.
  // `player`: whether the built-in player's library loaded.
  void open_multiscreen(const Gui& gui);
  void open_multiscreen(const Gui& gui, const std::expected<void, std::string>& player);
  // The channel id of every tile (none for a tile without one), in tile order.
  std::vector<std::optional<int64_t>> screen_ids() const;
  // Opens the picker: adding a screen (no slot) or changing the channel of tile `slot`.
  void open_picker(std::optional<size_t> slot);
  // The channels the picker lists for `search`: search hits or the chosen group, adult-free
  // while locked.
  ItemList picker_channels(std::string_view search);
  // The picker's frame among the overlays (nothing while a PIN prompt waits).
  void screen_picker(Gui& gui);
  // Applies a pick: tunes tile `slot`, adds a tile, or (nothing watched) saves the set and opens it.
  void screen_pick(const Gui& gui, std::optional<size_t> slot, const api::Item& channel);
  // The services the watching model uses, over this App, for one frame.
  watch::Host watch_host(Gui& gui);

  // ---- channel previews (app/watch/preview.cpp)
  // The one preview player, the wish of this frame (stream id, request; the last ask wins) and
  // the pause before opening.
  std::optional<watch::Preview> preview;
  std::optional<std::pair<int64_t, PlayReq>> preview_want;
  watch::PreviewWait preview_wait;
  // Asks for the preview of `channel` this frame; true when its picture was painted into
  // `rect`, false when the caller draws its own placeholder.
  bool preview_show(const Gui& gui, const api::Item& channel, const Rect& rect);
  // The frame loop's preview step, right after the opening step.
  void preview_step(Gui& gui);
  // Whether the built-in player's library is loaded (`mpv::available`); tests put an answer
  // here to play without it.
  std::function<std::expected<void, std::string>()> mpv_available;
  std::expected<void, std::string> builtin_available() const;

  // ---- Watch TV information pane (app/live/info.cpp, info_catchup.cpp, info_preview.cpp;
  // the plain decisions in app/live/info_rules)
  // The selected channel's information in the On Now mode.
  void channel_info(const Gui& gui, const api::Item& channel);
  // The Catch Up list of the selected channel.
  void catchup_list(const Gui& gui, const api::Item& channel);
  // The preview box (`full`) or the one-line strip, `h` high across the available width.
  void channel_preview(const Gui& gui, const api::Item& channel, float h, bool full);
  // Plays a past programme of a channel from its start, through the parental gate.
  void play_timeshift(const Gui& gui, const api::Item& channel, const api::Programme& p);
  // Whether a television is paired (`remote_ui::paired`). The channel menu and the information
  // panel both ask here.
  bool tv_paired() const;

  // ---- the play dispatcher and outside players (app/play/screen.cpp)
  // Sends one request to the built-in player's queue or to an outside player (the `player`
  // setting), after saving and ending what plays.
  void play(const Gui& gui, const PlayReq& r);
  // Starts the request in the outside player the settings name.
  void play_outside(const Gui& gui, const PlayReq& r);
  // The dispatcher's services over this App.
  PlayHost play_host(const Gui& gui);
  // The frame loop's progress step (before the opening step): saves a film's place every 30 s
  // and ends it when its player is done; `now_ms` is the wall clock.
  void progress_frame(const Gui& gui, int64_t now_ms);
  // Whether the window had input focus in the last frame (the progress step's focus return).
  bool had_focus = true;
  // Starts an outside player (key, address, title, start second, follow, buffer profile);
  // empty means `player::play`. Tests put a recording launcher here.
  std::function<std::expected<Started, std::string>(const std::string&, const std::string&, const std::string&,
                                                    int64_t, bool, player::Buffer)>
      launch_outside;

  // ---- updates: the check and install slots the update window draws
  apppages::UpdatesPanel updates;

  // ---- first run (app/firstrun): the step that proposes channels to star after a first sign-in
  // Made fresh by the sign-in reply of a new profile and by "--screen firstrun"; gone once the
  // step ends. The bars, the tour and the update window stay away while it shows.
  std::optional<firstrun::FirstRun> firstrun;
  // The step shows instead of the current screen in this frame: a state exists and was not
  // offered yet, no watching screen covers the window, and the Live catalogue has loaded items.
  bool firstrun_shows() const;
  // The frame's step (start, lookup polling, Escape, panel, requests); only while it shows.
  void firstrun_step(Gui& gui);
  // The Live catalogue as (stream id, name), in catalogue order, without adult channels.
  std::vector<std::pair<int64_t, std::string>> firstrun_lineup() const;
  // Rebuilds the proposal for `market`; nothing without a state.
  void firstrun_pick(std::optional<size_t> market);
  // Draws the panel and reports this frame's requests.
  firstrun::Asks firstrun_ui(Gui& gui);
  // "Done": makes the favourites match the stars.
  void firstrun_end();
  // Ends the step for good: the state goes and "favorites_offered" is saved true.
  void firstrun_close();

  // ---- tour and details start keywords
  // The "details" or "series_details" start keyword waiting for its catalogue: the kind and the
  // position of the item to open. Written by start-up, taken by reply intake.
  std::optional<std::pair<api::Kind, size_t>> details_keyword;
  // The tour's step while it shows: written by start-up and the tour overlay (app/kit/tour.cpp).
  std::optional<size_t> tour_step;

  // ---- navigation kit
  osk::Osk osk;                 // the on-screen keyboard
  // A hold the raw-input hook saw (it runs without the toolkit's memory); the frame hands it to
  // the menus' held slot before any screen is drawn.
  bool menu_held = false;

  // ---- theme: a copy of the active theme's colours, written by `create` and `set_theme`, read
  // by every screen that draws with the theme.
  home::Palette palette;
  // Stores `key` as the profile's theme (as passed, also when it names no theme) and saves the
  // profile, selects the theme, keeps its palette and rebuilds the style from it.
  void set_theme(std::string_view key);

  // ---- shell
  // The current screen: written by start-up, the bars, actions and screens; read by the router.
  Screen screen = Screen::Login;
  // The screen of the last frame; the frame compares it with `screen` to notice a change.
  Screen prev_screen = Screen::Login;
  // The Settings page shown: written by start-up keywords, the bars and the sign-in screen.
  SettingsPage settings_page;
  std::optional<std::pair<std::string, double>> toast_slot;  // text, expiry on the GUI clock
  // Demo mode: set by start-up and `fill_demo`, cleared by `end_demo`; read everywhere a demo
  // answer replaces a request.
  bool demo = false;
  // The TV layout (`KESTO_TV` present): set once by `create`; read by every screen's keys.
  bool tv_layout = false;
  // Plus mode: 0 off, 1 on, 2 both (the demo's `KESTO_PLUS`, else the account state); written by
  // start-up and the sign-in reply, read by the logo mode and the pictures' watermark.
  uint8_t plus = 2;
  // The search box takes focus this frame: set by the frame on entering Search and by the search
  // keys, read by the search screen.
  bool search_focus = false;
  // The watching screen covers the window this frame: set by the frame before the bars, read by
  // the keys-busy test and the bars.
  bool covered = false;
  // True while a watching screen at full size is open (not one in the corner).
  bool watching_covers() const;

  // ---- Watch TV: On Now and Catch Up, the mode switch and the back key (app/live/screen.cpp;
  // the decisions are plain functions in app/live/rules)
  // The On Now or Catch Up body for one frame (the router draws the mode switch first).
  void live(Gui& gui);
  // The four-segment mode switch above every Watch TV mode; draws nothing in Kids mode.
  void live_mode_switch(Gui& gui);
  // The TV layout's Back on the Watch TV screens: true when the press moved the focus up.
  bool live_back();
  std::vector<std::string> group_labels(const std::vector<GroupRow>& groups) const;
  // The sideways layout's group dropdown beside the switch; writes a pick into `picked`.
  ImGuiID side_groups(const std::vector<GroupRow>& groups, std::optional<std::pair<std::string, bool>>& picked);
  // PageUp and PageDown pressed this frame (not consumed).
  std::pair<bool, bool> page_key() const;
  // TV layout: scrolls the current window so that the focused widget on it is in view.
  void tv_follow();
  // The channel-number entry: the channel chosen by number in the frame the entry completes.
  std::optional<api::Item> number_jump(Gui& gui, const ItemView& channels);
  // The committed number's channel: in `channels`, else in All Channels (then the group stays
  // "__all"); nothing changes when no channel carries it.
  std::optional<api::Item> number_commit(const ItemView& channels, int64_t number);
  std::vector<std::string> channel_tags(const api::Item& item) const;
  void channel_head(const api::Item& item);
  void channel_line(const api::Item& item);
  // The play request for a live channel, or none (Kids mode and an adult channel, nobody signed in).
  std::optional<PlayReq> live_req(const api::Item& channel) const;
  // `live_req` and the parental gate with the channel's adult flag.
  void play_channel(const Gui& gui, const api::Item& channel);
  // No PIN prompt, details window or multiscreen picker is open.
  bool live_gate_clear() const;
  // No modal layer, popup or text field holds the keys.
  bool keys_free() const;
  // The frame loop's Watch TV steps: Kids narrowing before the screen, remembering after it.
  void live_kids_narrow();
  void remember_live();
  // The current channel's row, written while the list is drawn in the TV layout; it becomes the
  // focus manager's `focus_next`, where a lost focus goes.
  std::optional<live::Spot> row_focus;
  // TV layout only: a pointer press or touch came after the last key (the focus upkeep's
  // `pointer_mode`, as of the last frame).
  bool pointer_input = false;
  // ImGui 1.86 has no accessibility layer: labels that a screen reader would get, by widget id,
  // rewritten every frame they are drawn (tests read them).
  std::map<ImGuiID, std::string> access_labels;
  // ---- end of Watch TV
  // ==== Programme guide, the Full Guide mode of Watch TV (app/guide: screen.cpp the frame,
  // rows.cpp, strip.cpp, controls.cpp, options.cpp; the plain decisions in app/guide/rules)
  // The window's offset from its default, in 30-minute slots: kept for the run, never saved.
  int64_t guide_offset = 0;
  // The programme whose options popup shows: (stream id, programme).
  std::optional<std::pair<int64_t, api::Programme>> guide_target;
  // The guide's clock in seconds since 1970; empty means the wall clock. Tests set it.
  std::function<int64_t()> guide_now;
  // The guide for one frame (the router draws the mode switch first). Named for the grid, as
  // `guide` is the guide map.
  void guide_grid(Gui& gui);
  // Earlier, Now and Later as labelled buttons, each at least `min_w` wide.
  void guide_steps(float min_w);
  // The options popup's content for one frame; true when an action was taken.
  bool guide_options(const Gui& gui, const api::Item& channel, const api::Programme& p, int64_t now, bool sideways);
  // ==== end of programme guide
  // ==== sign-in screen and form, demo from sign-in, demo bar, toast layer
  // (app/rest_ui: login.cpp, demo_bar.cpp, toast.cpp; plain rules in rules.cpp)
  // Edit buffers of the form's three boxes.
  std::string login_server, login_user, login_pass;
  // The account of the sign-in request under way.
  std::optional<api::Account> login_pending;
  // The last problem the form shows (a provider's error text or the form's own message).
  std::optional<std::string> login_error;
  // The account state of the signed-in account, from the sign-in reply until sign-out.
  std::optional<api::UserInfo> user_info;
  // What the demo started from the sign-in screen parked; present exactly while it runs.
  std::unique_ptr<DemoParked> demo_parked;
  // The Move Settings page's open step (app/handoff_ui/page.cpp); the sign-in screen shows the
  // page in place of its layout while it is not `Choose`.
  handoff_ui::Flow handoff_flow;
  // The Move Settings page, in the Settings page column or the sign-in screen's panel.
  void handoff_page(Gui& gui);
  // Its replacement of this device's profile by a fetched one ("Replace Settings").
  void handoff_replace(const Gui& gui, store::Store fetched);

  // The sign-in screen (drawn by the frame in place of the router) and its pieces.
  void login_screen(Gui& gui);
  // The form in a column `width` points wide at the cursor.
  void login_form(Gui& gui, float width);
  // The help row in a column `width` wide; true when "Try the Demo" was activated.
  bool login_help(float text_size, float width);
  void login_cancel();
  void login_get();
  // Checks the form and sends the sign-in request (the form's submit).
  void submit_login();
  // Signs in with `a`: the profile's current account, a new worker pool, empty per-account
  // caches, adult content locked again and every catalogue asked for.
  void use_account(const Gui& gui, api::Account a);
  // Drops the catalogues, guide, details, listings and list memo of the current account.
  void clear_account_caches();
  // The demo from the sign-in screen: parks the real profile and its path, then fills the demo.
  void start_demo(const Gui& gui);
  // Puts everything parked back and shows the sign-in screen; nothing without a parked demo.
  void end_demo();
  // The bar in the bottom-right corner while such a demo runs; true when "Back to Sign In" was
  // activated.
  bool demo_bar(Gui& gui);
  // Draws the toast slot, and empties it when its time is up. Every frame, on every screen.
  void toast_layer(Gui& gui);
  // ==== end of the sign-in block

  // ---- recordings (app/myrecs/screen.cpp)
  // The recorder; none only when its folder cannot be had (a demo without a temporary folder).
  std::optional<localrec::Recorder> recorder;
  // Start-up: the recorder on the storage root, the demo folder, or the custom folder.
  void build_recorder();
  // The recorder on the demo folder (none without one).
  static std::optional<localrec::Recorder> demo_recorder();
  // Per frame, after the replies: padding from the profile, then the recorder's tick and the
  // download queue's.
  void recordings_tick(Gui& gui);
  // The download queue; none only when its folder cannot be had, like the recorder.
  std::optional<localrec::Downloads> downloads;
  static std::optional<localrec::Downloads> demo_downloads();
  // The download dialog over the screen, once per frame after it; its answer is toasted.
  void downloads_dialog(Gui& gui);
  // ---- My recordings page (app/myrecs/page.cpp, info.cpp)
  // The Recordings list's selected row (`Rec::key`) and whether its delete is armed.
  std::optional<std::string> rec_selected;
  bool rec_confirm = false;
  void my_recordings(Gui& gui);
  void recs_tab(Gui& gui, myrecs::Tab tab, float height);
  void rec_list(Gui& gui, const std::vector<myrecs::Rec>& rows, float height);
  void rec_empty(float height);
  void rec_select(const std::string& key);
  // The selected row's info pane and its buttons: the action pressed this frame.
  std::optional<myrecs::Do> rec_info_pane(const myrecs::Rec& row, int64_t now, bool wide, float width,
                                          float height);
  std::optional<myrecs::Do> recording_info(const myrecs::Rec& row, bool wide);
  // Plays a kept copy (a recording or a download) through the parental gate.
  void play_local(const Gui& gui, const localrec::Play& play);

  // ---- check harness (app/check.cpp): all written by `create`, `set_check` and
  // `handle_screenshot`; the script's events are replayed by the raw-input hook.
  std::optional<std::filesystem::path> screenshot;          // where the picture goes; check mode
  uint32_t check_frame = 0;                                 // frames run so far
  uint32_t check_frames = 120;                              // the frame that takes the picture
  std::vector<std::pair<uint32_t, Event>> check_events;    // (frame, event) still to replay
  bool screenshot_failed = false;                           // the picture could not be saved
  std::vector<uint32_t> check_waits;                        // frames of "wait:idle" steps
  bool check_held = false;                                  // the script's clock is held
  std::chrono::steady_clock::time_point check_held_since;
  // Work a check script waits for: a sign-in, a catalogue, a start keyword, a download probe or
  // transfer.
  bool check_busy() const;
  // "KESTO_FRAME_LOG" in check mode: a line per frame ("<clock ms> <UI ms> <textures shown>",
  // the UI time being the update's CPU time on this thread), flushed as it goes so that a window
  // test can follow the run and bound a frame's work.
  std::shared_ptr<std::FILE> frame_log;
  void note_frame(double cpu_start_ms);
  static double thread_cpu_ms();

  // ---- input hook (app/raw_input.cpp writes them all; readers named per field)
  std::optional<float> osk_top;          // the on-screen keyboard's top in points; the lift, sign-in
  bool pointer_gone_later = false;       // a pointer-gone held back to the next frame
  FocusStep focus_step = FocusStep::None;  // a focus step the frame keys asked for; the hook presses Tab
  bool tab_request = false;              // Tab is held down for a requested focus step
  std::optional<double> ok_down;         // GUI clock when the TV layout's OK went down
  bool ok_held = false;                  // that OK was held long enough to open a menu
  bool ok_click = false;                 // a short OK to deliver as a click; menus and the frame
  std::optional<Rect> tap_guard;         // where a touch went down, for the tap guard
  bool tap_armed = false;                // the tap guard waits for the release

  // Per-widget temporary memory for values that are not numbers, under the same fixed keys the
  // toolkit's own storage (`ImGui::GetStateStorage()`, numbers only) would use. Not persisted.
  template <class T>
  T& remember(std::string_view key, T start = T{}) {
    auto it = memory.find(key);
    if (it == memory.end() || it->second.type() != typeid(T))
      it = memory.insert_or_assign(std::string(key), std::any(std::move(start))).first;
    return *std::any_cast<T>(&it->second);
  }
  void forget(std::string_view key) {
    if (auto it = memory.find(key); it != memory.end()) memory.erase(it);
  }
  std::map<std::string, std::any, std::less<>> memory;

  // How many times start-up saved the profile (the theme upgrade saves once).
  int startup_saves = 0;

  // ==== Remote focus, frame-level keys, bars and tour (app/frame_keys.cpp,
  // app/kit/topbar.cpp, app/kit/tour.cpp). The focus manager itself is app/kit/focus.hpp.
  bool pointer_mode = false;            // the last input was a pointer press or a touch
  int8_t last_dir = 0;                  // this frame's arrow: +1 Right or Down, -1 Left or Up
  std::optional<ImGuiID> last_focus;    // the last widget that held focus while it was visible
  std::optional<ImGuiID> focus_next;    // a screen's wish for where lost focus goes; one frame
  bool focus_wait = false;              // one frame of waiting for a modal to take focus
  std::optional<ImGuiID> edited_text;   // the text field being edited this frame
  float lift = 0;                       // how far the interface is moved up for the keyboard
  bool keys_busy = false;               // per frame: a popup, modal or overlay owns the keys
  float bar_top = 0, bar_bottom = 0;    // this frame's bar heights (0 when no bar is drawn)
  // The focused widget when this frame's Escape arrived, taken by the raw-input hook before the
  // toolkit's own navigation cancels or moves the focus; read by the Back key of Watch TV.
  std::optional<ImGuiID> back_from;

  // One tab of the bars: its label and the screen it opens. `chip` marks the provider chip.
  struct Tab {
    std::string label;
    Screen screen = Screen::Home;
    bool chip = false;
    bool operator==(const Tab&) const = default;
  };
  // The top bar's tabs for the current profile and sign-in (Kids mode narrows them).
  std::vector<Tab> top_tabs() const;
  // True when the tab of `tab_screen` is the selected one ("Watch TV" covers its four modes).
  bool tab_selected(Screen tab_screen) const;
  // A tab's effect: the screen changes and the details window closes; Settings opens on its
  // Appearance page. Nothing happens for the selected tab.
  void open_tab(Screen s);
  // The area below the top bar and above the phone tab bar: where the current screen draws.
  Rect body_area(const Gui& gui) const;
  // The phone layout of the bar choice: a narrow portrait window or the sideways layout.
  static bool phone_shaped(const Gui& gui);

  // Frame steps.
  void start_keys_busy(const Gui& gui);  // the keys-busy test at the start of a frame
  void search_keys(Gui& gui);            // Ctrl+F and "/" outside the TV layout
  void back_key(Gui& gui);               // Escape
  void tv_focus(Gui& gui);               // focus upkeep in the TV layout
  void keyboard_lift(Gui& gui);          // moves the interface above the on-screen keyboard
  void bars(Gui& gui);                   // the bar choice, then the top bar or the phone bars
  void tv_top_bar(Gui& gui);
  void phone_bars(Gui& gui);
  void tour_overlay(Gui& gui);           // starts the tour once, draws it, records its end
  // The provider chip's "Switch provider" sheet: saved providers, then "Manage Providers…".
  void provider_menu(const Gui& gui, const live::Response& r);
  // ==== end of remote focus, frame-level keys, bars and tour
  // ---- demo mode (app/demo/screen.cpp) -----------------------------------------------------------
  // Turns demo mode on: registers the demo backdrop, seeds the profile and account state, applies
  // KESTO_MULTISCREEN and KESTO_PROVIDERS, builds the demo lists and opens Home. Does not save
  // the profile. The demo start from the sign-in screen parks the real state first, then calls it.
  void fill_demo();
  void fill_demo(const Gui&) { fill_demo(); }
  // The demo catalogues (KESTO_NO_VOD), the channel-name rule, the list memo and the guide.
  void demo_lists();
  // The address to play for a live channel: in demo mode KESTO_STREAM_{id}, else KESTO_STREAM,
  // else `url`; outside demo mode `url`.
  std::string demo_stream(int64_t stream_id, const std::string& url) const;
  // The demo-only switches other subsystems ask for; nothing outside demo mode.
  std::optional<std::string> demo_alert() const;      // KESTO_ALERT: one made-up game alert's title
  std::optional<std::string> demo_preview() const;    // KESTO_PREVIEW: the preview address
  std::optional<int64_t> demo_sleep_secs() const;     // KESTO_SLEEP_SECS: sleep timer at play start
  std::optional<std::string> demo_pair_code() const;  // KESTO_PAIR_CODE: fixed pairing code
  // The sports schedule: not requested yet, loaded, or the message of a failed first load. A
  // failed refresh keeps a loaded schedule. In demo mode `request_events` loads the made-up one.
  std::variant<std::monostate, events::Schedule, ScheduleFailed> schedule;
  // The announcements bell: its list and reading windows (`open`, `reading`) and the feed.
  announce::Bell bell;
  // The announcements windows (app/announce_ui), once per frame after the top bar and the
  // screen: the list of active messages and the message being read.
  void announcements_ui(Gui& gui);
  // ---- end of demo mode block ----------------------------------------------------------------
  // ==== Home page and Kids Home (app/homepage: rules, screen*.cpp, tile, ticker, header, kids)
  // The game the Live Sports & Events screen opens with its details: set by Home, emptied when
  // another account signs in.
  std::optional<events::Event> event_open;
  // The tile that has the Home focus in the desktop layout (0 … 4).
  size_t home_focus = 0;
  // What Home keeps between frames while its inputs stay the same (see `home::Memo`).
  mutable home::Memo home_memo;
  // The Home page (screen `Home`), or the Kids Home while `kids` is on.
  void home(Gui& gui);
  void kids_home(Gui& gui);
  // The five tiles' records, the home channels and the text where their rows are empty.
  std::vector<home::Section> home_sections(int64_t now) const;
  std::vector<int64_t> home_channel_ids() const;
  std::string home_empty_channels_msg() const;
  // The sports tile's rows; the channel (or the details) a game opens; carrying out a target.
  std::vector<home::NowRow> home_event_rows(int64_t now) const;
  home::TickGo game_go(const events::Event& game) const;
  void home_go(const Gui& gui, home::TickGo go);
  // The bands' rows: ON NOW, the followed game, and all of UP NEXT (which asks for the usual
  // channel's listing).
  std::vector<home::TickItem> home_ticker_items(int64_t now) const;
  std::optional<home::TickItem> home_up_next(int64_t now, bool phone) const;
  std::vector<home::TickItem> home_up_next_rows(int64_t now, bool phone);
  // The schedule's events listed at `now` (whole seconds), worked out once per second.
  const std::vector<events::Event>& home_listed(int64_t now) const;
  // The Live channels the Kids Home may show, in catalogue order, at most twelve.
  const std::vector<int64_t>& kids_channels() const;
  // One band row or tile target made interactive by Home.
  struct HomeHit {
    ImGuiID id = 0;
    home::Box box;
    home::TickGo go;
  };
  std::vector<HomeHit> home_ticker(Gui& gui, ImDrawList* dl, home::Box rect, std::string_view label,
                                   std::string_view key, std::vector<home::TickItem> rows);
  struct TileOut {
    home::Box band;
    std::vector<std::pair<home::Box, home::TickGo>> targets;
  };
  TileOut home_tile(ImDrawList* dl, home::Box rect, size_t index, const home::Section& s, float t,
                    float title_size, std::vector<home::NowRow> rows, bool portrait);
  // The prompt's two buttons in the child area; (Yes, No) responses.
  std::pair<live::Response, live::Response> home_ask(home::Box area);
  // The header bar over the top 72 points of `area` (wide layout); the screen a button asks for.
  std::optional<Screen> home_header(Gui& gui, ImDrawList* dl, home::Box area);
  // The last-channel prompt strip over `strip`, with its answers.
  void home_prompt(Gui& gui, ImDrawList* dl, home::Box strip);
  // ==== end of Home page

  // ==== My TV (app/mytv: card.cpp, screen.cpp, screen_modes.cpp; plain rules in rules.*, the shelf
  // focus functions in mytv.hpp)
  // The reorder view replaces the favourite-channel cards: set by "Reorder" and Settings' reorder
  // entry, cleared only by "Done" (it survives leaving the screen).
  bool mytv_reorder = false;
  // The "Clear recently watched?" confirmation is open: set by "Clear", cleared by its answers.
  bool mytv_clear_confirm = false;
  // The page (screen `MyTv`), once per frame.
  void my_tv(Gui& gui);
  // One live channel as a 240 × 104 card at the cursor under `id` (My TV's and the search
  // screen's channel shelves); asks once for the channel's listing.
  live::Response channel_card(ImGuiID id, int64_t stream_id, std::string_view name, std::string_view logo,
                              int64_t num);
  void mytv_empty(mytv::Frame& f);
  void mytv_shelves(Gui& gui, mytv::Frame& f);
  void mytv_remove_bar(mytv::Frame& f);
  void mytv_reorder_view(mytv::Frame& f, const std::vector<size_t>& live, ImGuiID done);
  void mytv_apply(Gui& gui, mytv::Frame& f);
  void mytv_clear_modal(Gui& gui, mytv::Frame& f);
  // ==== end of My TV

  // ==== Search screen (app/search: screen.cpp, screen_shelves.cpp, game_card.cpp; plain rules in
  // rules_page.*; the finders in finders.* and screen_finders.cpp)
  // What the query box reports for one frame.
  struct SearchBox {
    ImGuiID id = 0;
    bool enter = false;  // the box let go of the keys with Enter this frame
    bool down = false;   // Down while the box has the keys
  };
  // The screen (screen `Search`), once per frame: the box, the results or the empty box, the
  // keyboard strip, then the frame's pick.
  void search_screen(Gui& gui);
  SearchBox search_box();
  // Puts `text` in the box with the caret at its end; `focus_results` moves the remote's focus to
  // the first result next frame.
  void search_set_query(std::string text, bool focus_results);
  // The result shelves with the Live Sports row.
  void search_results(Gui& gui, const search::Lists& l, search::Picks& picks);
  // One shelf: channel cards (Live) or a sideways row of posters.
  void shelf(Gui& gui, api::Kind kind, std::string_view title, std::vector<api::Item> items, search::Picks& picks);
  // The empty box: recent searches, channels live now, the newest films and series.
  void search_start(Gui& gui, const ItemView& live, const ItemView& films,
                    const ItemView& series, search::Picks& picks);
  // The strip of result tiles over the on-screen keyboard; the target of the row it activated.
  std::optional<search::Go> search_strip(std::vector<search::Row> rows);
  // ==== end of Search screen

  // ==== Live Sports & Events screen (app/events_ui: screen_events.cpp, rows.cpp, dialog.cpp;
  // plain decisions in rules.cpp)
  // The chosen league chip: "__all", "__mine" or a league text; kept across screens, never saved.
  std::string league_pick = std::string(events_ui::kAll);
  // The Follow Teams dialog is shown (set by the header's follow button, cleared by the dialog).
  bool follow_open = false;
  // The screen for one frame inside the router's area.
  void live_events(Gui& gui);
  // The league chips for the listed events (before the chip filter): `league_pick` follows a
  // chip's activation; `wrap`: the area flows onto further lines, else one sideways strip of
  // `strip_w`. In the TV layout Up on a chip jumps to `jump` and every chip id joins `ids`.
  void league_chips(const std::vector<events::Event>& listed, size_t followed_count, std::optional<ImGuiID> jump,
                    std::vector<ImGuiID>& ids, bool wrap, float strip_w);
  // What the rows hand back: the event to open and one (event, request) pair.
  struct RowsOut {
    std::optional<events::Event> open;
    std::optional<std::pair<events::Event, events_ui::Game>> game;
  };
  // The rows under their day tags, `w` wide at most, 98 points high when `compact`.
  void event_rows(const std::vector<events::Event>& shown, int64_t now, float w, bool compact,
                  std::vector<ImGuiID>& row_ids, RowsOut& out);
  // Carries out a row's request: play, remind, follow or multiscreen on the named channel.
  void event_game(const Gui& gui, const events::Event& e, const events_ui::Game& game);
  // The event details dialog over the screen while `event_open` holds an event.
  void event_dialog(Gui& gui);
  // The Live catalogue's picture address of a channel, for the events' artwork.
  std::function<std::optional<std::string>(int64_t)> icon_lookup() const;
  // ---- Follow Teams dialog (app/events_ui/follow.cpp)
  // The followed teams when the dialog opened (taken on its first frame), and its search text,
  // kept from one opening to the next.
  std::optional<std::set<std::string>> follow_before;
  std::string follow_query;
  // The dialog for one frame; nothing while `follow_open` is false.
  void follow_dialog(Gui& gui);
  // ---- game alerts (app/events_ui/alerts.cpp): the card at the top of the window when a
  // reminded programme starts. Once per frame on every screen but Login, before the bars.
  void game_alerts(Gui& gui);
  // ---- the Reminders tab of My recordings (app/rest_ui/reminders.cpp), inside the page's area.
  void reminders(Gui& gui);
  // ==== end of the Live Sports & Events screen

  // ==== Movies and Series screens, poster grid, details window (app/vod; plain rules in
  // app/vod/rules)
  // Index in the shown list of the poster focus returns to, per kind; clamped on use.
  std::map<api::Kind, size_t> grid_position;
  // Desktop: the grid's keyboard cursor shows. Set by the first arrow, cleared by the wheel and by
  // the frame when the screen changes.
  bool grid_cursor = false;
  // The Movies (kind Movie) or Series screen for one frame.
  void vod(Gui& gui, api::Kind kind);
  // The grid panel of `vod`.
  void vod_grid(Gui& gui, const vod::GridIn& in, vod::GridOut& out);
  // "Sort: {}": the TV layout's button or the "vodsort" drop-down; its width before drawing.
  live::Response sort_button();
  float sort_button_width() const;
  // Plays a film (from its saved position when `resume`), through the parental gate.
  void play_movie(const Gui& gui, const api::Item& film, bool resume);
  // The details window of `details_for`, over any screen; once per frame after the router.
  void details_window(Gui& gui);
  // Its content (poster, text column, buttons) and, for a series, the seasons and episodes.
  void details_content(Gui& gui, const api::Item& item, const api::Details* d,
                       const std::optional<std::string>& failure, const vod::DetailsGeo& geo,
                       std::optional<float> hero, float a, float fade, vod::DetailsFrame& fr);
  void details_seasons(const api::Item& item, const api::Details& d, const vod::DetailsGeo& geo,
                       const store::Resume* latest, vod::DetailsFrame& fr);
  // Opens an address in the browser (`SDL_OpenURL`, no shell); tests replace it.
  std::function<void(const std::string&)> open_url;
  // ==== end of the films and series block

 private:
  void save_store();
  void apply_screen_keyword(const std::string& keyword);
  void screen_bookkeeping(const Gui& gui);
  void router(Gui& gui);
  void unavailable(Gui& gui, Screen s);
  // Watch TV parts (app/live/screen.cpp).
  void group_list(const std::vector<GroupRow>& groups, live::Results& res, float w, float h);
  void channel_list(const Gui& gui, const ItemView& list, bool catchup, live::Results& res,
                    float w, float h);
  void live_info_pane(const Gui& gui, bool catchup, float w, float h);
};

// The check script: steps "FRAME:ACTION:ARGUMENT" separated by white space, turned into timed
// events. Malformed steps add nothing.
std::vector<std::pair<uint32_t, Event>> parse_script(std::string_view script);
// The frames of its "FRAME:wait:idle" steps: after that frame's input the script waits until the
// program has nothing under way that the script depends on.
std::vector<uint32_t> parse_waits(std::string_view script);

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

}  // namespace tulvitv::app
