#pragma once
// The application object: the whole interface state of the program, owned by the UI thread (no
// lock guards any field). Every screen, overlay and periodic job is a method on it.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/pool.hpp"
#include "api/types.hpp"
#include "app/announce_ui/state.hpp"
#include "app/apppages_ui/state.hpp"
#include "app/catalog/state.hpp"
#include "app/events_ui/state.hpp"
#include "app/firstrun/state.hpp"
#include "app/guide/state.hpp"
#include "app/handoff_ui/state.hpp"
#include "app/look/state.hpp"
#include "app/home/state.hpp"
#include "app/kit/state.hpp"
#include "app/live/state.hpp"
#include "app/multi/state.hpp"
#include "app/myrecs/state.hpp"
#include "app/mytv/state.hpp"
#include "app/osk/state.hpp"
#include "app/pin_ui/state.hpp"
#include "app/play/state.hpp"
#include "app/remote_ui/state.hpp"
#include "app/rest_ui/state.hpp"
#include "app/search/state.hpp"
#include "app/settings_ui/state.hpp"
#include "app/shell.hpp"
#include "app/vod/state.hpp"
#include "app/watch/state.hpp"
#include "events/lists.hpp"
#include "store/saver.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

namespace kit { struct Response; }
namespace live { struct Results; }
namespace myrecs { enum class Tab : uint8_t; struct Rec; enum class Do; }
namespace vod { struct GridIn; struct GridOut; struct DetailsFrame; struct DetailsGeo; }
namespace watch { struct Schedule; struct Host; struct Control; }

// Each module keeps its state in its own `State` (src/app/<module>/state.hpp), held here by name
// so that a line says whose field it touches: a screen reads its own as `live.row_focus`, another
// module's only visibly, and writes it only where that header says so.
class App {
 public:
  CatalogState catalog;        // catalogues, list choices, guide and details caches (app/catalog)
  catalog::State intake;       // the reply intake's own (app/catalog/screen_intake.cpp)
  look::State look;            // the drawing kit's palette
  kit::State kit;              // pictures, remote focus, bars, per-widget memory (app/kit)
  osk::State keyboard;         // the on-screen keyboard
  play_ui::State playback;     // the play dispatcher's queue and what plays (app/play)
  watch::State watching;       // the watching screen and its players (app/watch)
  multi::State multi;          // multiscreen picker (app/multi)
  live::State live;            // Watch TV: On Now and Catch Up (app/live)
  guide::State guide;          // the guide grid (app/guide)
  pin_ui::State pin;           // the parental PIN dialog
  settings_ui::State settings; // Settings (app/settings_ui)
  remote_ui::State remote;     // phone remote pairing and port
  apppages_ui::State app_pages; // the update window
  announce_ui::State announce; // announcements bell and panel
  events_ui::State sports;     // Live Sports & Events, matching, alerts
  home::State home;        // the Home page
  mytv::State mytv;            // My TV
  search::State search;        // Search
  vod::State vod;              // Movies and Series, details window
  rest_ui::State signin;       // sign-in form, demo from sign-in, toast
  handoff_ui::State handoff;   // settings hand-off page
  firstrun::State first_run;   // the first-run step
  myrecs::State recs;          // recordings and downloads
  ShellState shell;            // screen, demo, TV layout (app/shell.hpp)
  CheckState check;            // the check harness (app/check.cpp)
  HookState hook;              // the raw-input hook (app/raw_input.cpp)

  static App create(const StartOptions& o);
  void attach_gui();

  void set_check(const std::optional<std::string>& script, std::optional<uint32_t> frames);
  void handle_screenshot(Gui& gui);
  // The exit status a check run ends with: a failure when the screenshot could not be saved.
  int exit_status() const { return check.screenshot_failed ? 1 : 0; }

  void raw_input_hook(Gui& gui, RawInput& raw);
  // One frame of the program. `again`: the same frame drawn a second time, without input (the
  // first pass took it): the script's clock and the check run's picture stay as the first pass
  // left them, and the frame log's UI time counts both passes.
  void update(Gui& gui, bool again = false);
  // What the focus upkeep carries into the next frame, hashed: the window keeps drawing frames
  // while it changes, as it does while the picture does (app/frame.cpp).
  uint64_t carried_key() const;
  void fit_zoom(Gui& gui);
  void on_exit();

  void toast(const Gui& gui, std::string text);
  bool screen_off(Screen s) const;

  // ---- profile
  store::Store store;
  // Writes the profile off the UI thread: `save_store` hands it snapshots of `store`.
  store::Saver saver;
  // The text of the newest failed profile save, in the user's words, cleared by a later
  // successful one; picked up once per frame. While it is set, `store` holds what the file lacks:
  // the failure is said on every screen (Settings on its page, the others in the toast's place)
  // and the whole document is handed to the writer again now and then (`save_upkeep`).
  std::optional<std::string> save_error;
  // The failure text last shown as a toast, so that each new failure is toasted once; cleared
  // with `save_error`. `save_retry_at`: when the next try of a failed save is due, on the GUI
  // clock. Both written by `save_upkeep` only.
  std::optional<std::string> save_error_told;
  double save_retry_at = 0;
  void take_save_result();
  // Once per frame after `take_save_result`: toasts a new failure, tries a failed save again.
  void save_upkeep(Gui& gui);
  void flush_saves();
  void save_store();

  // ---- catalogue model (app/catalog/screen.cpp)
  // The signed-in provider login, or none.
  std::optional<api::Account> account() const { return store.account; }
  bool cat_adult(api::Kind kind, std::string_view category_id) const;
  bool id_adult(api::Kind kind, int64_t id) const;
  bool item_adult(api::Kind kind, const api::Item& it) const;
  void lock();
  void set_kids(bool on);
  void cache_put(std::string key, ItemList list) { catalog.list_memo.put(std::move(key), std::move(list)); }
  std::vector<GroupRow> live_groups(bool catchup) const;
  ItemList live_channels(bool catchup);
  std::optional<api::Item> live_item(int64_t stream_id) const;
  ItemList vod_items(api::Kind kind, std::string_view choice, std::string_view search);
  std::string no_vod(api::Kind kind) const;
  ItemList search_hits(std::string_view query);
  std::span<const api::Programme> progs(int64_t stream_id) const;
  bool progs_known(int64_t stream_id) const;
  NowNext now_next(int64_t stream_id) const;
  std::string desc_for(int64_t stream_id, const api::Programme& p) const;
  void want_epg(int64_t stream_id);
  void want_details(api::Kind kind, int64_t id);
  void want_shared_guide();
  void apply_shared_guide();
  void request_events(bool quiet);
  // The parental gate in front of every play and open action, its PIN dialog, the dispatcher.
  void guarded(const Gui& gui, bool adult, Action action);
  void pin_dialog(Gui& gui);
  void run(const Gui& gui, Action action);
  // ---- sports (app/events_ui/screen.cpp)
  events::Lookup channel_lookup() const;
  std::vector<events::Event> listed_events(std::optional<int64_t> now_secs = std::nullopt) const;
  // The loaded schedule, or none.
  const events::Schedule* loaded_schedule() const { return std::get_if<events::Schedule>(&sports.schedule); }
  void take_events(const Gui& gui, api::Resp::Events r);
  // ---- sports matching (app/events_ui/screen_match.cpp)
  void match_events();
  void adopt_match();
  sportsmatch::MatchJob match_job() const;
  // ---- Settings (app/settings_ui/appearance.cpp): the text size the fonts are built for.
  void set_text_size(float size);
  // ---- Phone Remote (app/remote_ui/tick.cpp): sends the channel to the first paired TV, toasts the answer
  void play_on_tv(const Gui& gui, const api::Item& channel);
  // ---- account switching, other feeds, shuffle (app/rest_ui/screen_accounts.cpp,
  // app/watch/screen_feeds.cpp, app/play/screen_shuffle.cpp; plain steps in app/play/rules)
  void start_shuffle(const Gui& gui, int64_t series_id);
  std::optional<PlayReq> shuffle_next(watch::ShuffleRun& run) const;
  std::optional<api::Item> other_feed(const watch::Tile& tile, const std::vector<int64_t>& skip) const;
  void switch_provider(const Gui& gui, size_t index);
  // Makes the worker pool `start_pool` starts; empty means `api::spawn` with its 12 workers.
  // Tests put their own channel ends here to see what a new pool is sent.
  std::function<std::pair<api::Sender<api::Req>, api::Receiver<api::Resp>>()> spawn_pool;

  // ---- pictures (app/logo.cpp)
  bool usable_picture(std::string_view address);
  // A channel's logo in exactly w × h at the cursor (allocated like a widget), or, with a painter,
  // over [min, max]: the matcher's logo and the provider's picture in the logo mode's order, else
  // a box in `panel2` with the name's initials in `dim`.
  void logo(float w, float h, std::string_view address, std::string_view name, const look::Palette& pal);
  void logo_at(ImDrawList* dl, ImVec2 min, ImVec2 max, std::string_view address, std::string_view name,
               const look::Palette& pal);

  // ---- provider link
  // The worker pool's two channel ends; empty before start-up started the pool (tests build
  // an App without one: requests then stay in the outbox).
  std::optional<api::Sender<api::Req>> requests;
  std::optional<api::Receiver<api::Resp>> replies;
  void start_pool();
  bool send(api::Req req);
  void flush_requests();
  void poll(const Gui& gui);
  void take(const Gui& gui, api::Resp resp);
  void load_all();
  void icon_channels();
  void pictures_ahead(api::Kind kind);
  // The context menu of one live channel row, and the item actions it shares with other screens
  // (app/catalog/item_actions): each changes the profile and shows its outcome as a toast.
  void channel_menu(const Gui& gui, const kit::Response& r, const api::Item& channel);
  void toggle_fav_item(const Gui& gui, api::Kind kind, const api::Item& item);
  void add_reminder(const Gui& gui, const api::Item& channel, const api::Programme& p);
  void hide_category(const Gui& gui, api::Kind kind, std::string_view category_id, std::string_view name);
  PlayCtx play_ctx() const;
  bool catalog_status(Gui& gui, api::Kind kind);

  // ---- watching (app/watch/screen.cpp)
  // The sports schedule's state as the watching model needs it.
  watch::Schedule watch_schedule() const;
  void open_step(Gui& gui);
  void watch_screen(Gui& gui);
  void end_watch();
  void tune(watch::Tile& tile, const api::Item& channel);
  void seek_row(const Gui& gui, bool tv, watch::Watch& w, ImVec2 min, ImVec2 max,
                std::optional<std::pair<double, double>> window, float k, std::vector<watch::Act>& acts);
  std::optional<api::Item> next_channel(const watch::Watch& w, int64_t step);
  std::optional<api::Item> previous_item(const watch::Watch& w);
  void watch_controls(Gui& gui, watch::Watch& w, ImVec2 min, ImVec2 max, bool full_window, bool phone_top,
                      std::vector<watch::Act>& acts);
  void menu_list(Gui& gui, watch::Watch& w, ImVec2 pivot, ImVec2 anchor, float width, std::vector<watch::Act>& acts);
  kit::Response draw_control(const watch::Control& c, float scale);
  // ---- channel row, mini guide, recent strip, phone channel list and banner (app/watch:
  // channel_row.cpp, channel_lists.cpp, recent_strip.cpp)
  kit::Response channel_row(const api::Item& channel, bool highlighted);
  kit::Response recent_card(const api::Item& channel);
  void now_next_lines(ImDrawList* dl, float x, float y, float width, const api::Item& channel);
  // The overlays over the picture area [min, max]; picks append `Tune` (and `ClearRecent`).
  void mini_guide(watch::Watch& w, ImVec2 min, ImVec2 max, std::vector<watch::Act>& acts);
  void recent_strip(watch::Watch& w, ImVec2 min, ImVec2 max, std::vector<watch::Act>& acts);
  std::vector<api::Item> recent_items(const watch::Watch& w) const;
  bool phone_below(watch::Watch& w, ImVec2 min, ImVec2 max, std::vector<watch::Act>& acts);
  void channel_banner(const watch::Watch& w, ImDrawList* dl, ImVec2 min, ImVec2 max);
  // The swipe preview's text for a drag `step` (±1) away: none without such a channel.
  std::optional<std::string> swipe_preview(const watch::Watch& w, int64_t step);
  using GuideList = watch::GuideList;
  const GuideList& guide_channels();
  // ---- channel menus, phone controls and the corner box (app/watch: screen_menu.cpp,
  // phone_controls.cpp, corner.cpp)
  std::vector<std::pair<std::string, watch::Act>> screen_menu(const Gui& gui, const watch::Watch& w, size_t i);
  void phone_controls(Gui& gui, watch::Watch& w, ImVec2 min, ImVec2 max, bool below, std::vector<watch::Act>& acts);
  void corner(watch::Watch& w, ImVec2 min, ImVec2 max, bool tv_hint, bool& close, bool& full_view);

  // ---- multiscreen (app/multi)
  void add_multiscreen(const Gui& gui, const api::Item& channel);
  // Opens the saved set: the picker below two channels, one guarded queue of live requests.
  // `player`: whether the built-in player's library loaded.
  void open_multiscreen(const Gui& gui);
  void open_multiscreen(const Gui& gui, const std::expected<void, std::string>& player);
  std::vector<std::optional<int64_t>> screen_ids() const;
  void open_picker(std::optional<size_t> slot);
  ItemList picker_channels(std::string_view search);
  void screen_picker(Gui& gui);
  void screen_pick(const Gui& gui, std::optional<size_t> slot, const api::Item& channel);
  watch::Host watch_host(Gui& gui);

  // ---- channel previews (app/watch/preview.cpp)
  bool preview_show(const Gui& gui, const api::Item& channel, const Rect& rect);
  // The frame loop's preview step, right after the opening step.
  void preview_step(Gui& gui);
  std::expected<void, std::string> builtin_available() const;
  // The same answer without waiting: nothing while the library is still loading.
  std::optional<bool> builtin_ready_now() const;
  // The window's quiet moments: the built-in player readies its first texture (`mpv::warm_pool`) and
  // renderer (`mpv::warm_up`), unless the user plays elsewhere or a test brings its own player.
  void warm_player(int w, int h);

  // ---- Watch TV information pane (app/live/info.cpp, info_catchup.cpp, info_preview.cpp;
  // the plain decisions in app/live/info_rules)
  void channel_info(const Gui& gui, const api::Item& channel);
  void catchup_list(const Gui& gui, const api::Item& channel);
  void channel_preview(const Gui& gui, const api::Item& channel, float h, bool full);
  void play_timeshift(const Gui& gui, const api::Item& channel, const api::Programme& p);
  bool tv_paired() const;

  // ---- the play dispatcher and outside players (app/play/screen.cpp)
  void play(const Gui& gui, const PlayReq& r);
  void play_outside(const Gui& gui, const PlayReq& r);
  PlayHost play_host(const Gui& gui);
  void progress_frame(const Gui& gui, int64_t now_ms);

  // ---- first run (app/firstrun): the step that proposes channels to star after a first sign-in
  bool firstrun_shows() const;

  // ---- theme
  void set_theme(std::string_view key);

  // ---- shell (its fields in `ShellState`, app/shell.hpp)
  bool watching_covers() const;

  // ---- Watch TV: On Now and Catch Up, the mode switch and the back key (app/live/screen.cpp;
  // the decisions are plain functions in app/live/rules)
  void live_screen(Gui& gui);
  void live_mode_switch(Gui& gui);
  // The TV layout's Back on the Watch TV screens: true when the press moved the focus up.
  bool live_back();
  std::vector<std::string> group_labels(const std::vector<GroupRow>& groups) const;
  ImGuiID side_groups(const std::vector<GroupRow>& groups, std::optional<std::pair<std::string, bool>>& picked);
  std::pair<bool, bool> page_key() const;
  void tv_follow();
  std::optional<api::Item> number_jump(Gui& gui, const ItemView& channels);
  // The committed number's channel: in `channels`, else in All Channels (then the group stays
  // "__all"); nothing changes when no channel carries it.
  std::optional<api::Item> number_commit(const ItemView& channels, int64_t number);
  std::vector<std::string> channel_tags(const api::Item& item) const;
  void channel_head(const api::Item& item);
  void channel_line(const api::Item& item);
  std::optional<PlayReq> live_req(const api::Item& channel) const;
  void play_channel(const Gui& gui, const api::Item& channel);
  bool live_gate_clear() const;
  bool keys_free() const;
  // The frame loop's Watch TV steps: Kids narrowing before the screen, remembering after it.
  void live_kids_narrow();
  void remember_live();
  // ==== sign-in screen and form, demo from sign-in, demo bar, toast layer
  void handoff_page(Gui& gui);
  void handoff_replace(const Gui& gui, store::Store fetched);

  void login_screen(Gui& gui);
  void login_form(Gui& gui, float width);
  // The help row in a column `width` wide; true when "Try the Demo" was activated.
  bool login_help(float text_size, float width);
  void login_cancel();
  void login_get();
  void submit_login();
  void use_account(const Gui& gui, api::Account a);
  void clear_account_caches();
  void start_demo(const Gui& gui);
  void end_demo();
  bool demo_bar(Gui& gui);
  void toast_layer(Gui& gui);

  // ---- recordings (app/myrecs/screen.cpp)
  void build_recorder();
  static std::optional<localrec::Recorder> demo_recorder();
  // Per frame, after the replies: padding from the profile, then the recorder's tick and the
  // download queue's.
  void recordings_tick(Gui& gui);
  static std::optional<localrec::Downloads> demo_downloads();
  void downloads_dialog(Gui& gui);
  // ---- My recordings page (app/myrecs/page.cpp, info.cpp)
  void my_recordings(Gui& gui);
  void recs_tab(Gui& gui, myrecs::Tab tab, float height);
  void rec_list(Gui& gui, const std::vector<myrecs::Rec>& rows, float height);
  void rec_empty(float height);
  void rec_select(const std::string& key);
  // The selected row's info pane and its buttons: the action pressed this frame.
  std::optional<myrecs::Do> rec_info_pane(const myrecs::Rec& row, int64_t now, bool wide, float width,
                                          float height);
  std::optional<myrecs::Do> recording_info(const myrecs::Rec& row, bool wide);
  void play_local(const Gui& gui, const localrec::Play& play);

  // ---- check harness (app/check.cpp; its fields in `CheckState`, app/shell.hpp)
  // Work a check script waits for: a sign-in, a catalogue, a download, a play.
  bool check_busy() const;
  // Writes the frame log's line of the frame just drawn, `redrawn` pixels of it drawn anew.
  void note_frame(int64_t redrawn);
  static double thread_cpu_ms();

  // ==== Remote focus, frame-level keys, bars and tour (app/frame_keys.cpp,
  // app/home/topbar.cpp, app/tour.cpp). The focus manager itself is app/kit/focus.hpp.
  using Tab = TopTab;
  std::vector<Tab> top_tabs() const;
  bool tab_selected(Screen tab_screen) const;
  void open_tab(Screen s);
  Rect body_area(const Gui& gui) const;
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
  void provider_menu(const Gui& gui, const kit::Response& r);
  // ---- demo mode (app/demo/screen.cpp)
  // Turns demo mode on: registers the demo backdrop, seeds the profile and account state, applies
  // KESTO_MULTISCREEN and KESTO_PROVIDERS, builds the demo lists and opens Home. Does not save
  // the profile. The demo start from the sign-in screen parks the real state first, then calls it.
  void fill_demo();
  void fill_demo(const Gui&) { fill_demo(); }
  void demo_lists();
  std::string demo_stream(int64_t stream_id, const std::string& url) const;
  std::optional<std::string> demo_alert() const;      // KESTO_ALERT: one made-up game alert's title
  std::optional<std::string> demo_preview() const;    // KESTO_PREVIEW: the preview address
  std::optional<int64_t> demo_sleep_secs() const;     // KESTO_SLEEP_SECS: sleep timer at play start
  std::optional<std::string> demo_pair_code() const;  // KESTO_PAIR_CODE: fixed pairing code
  // The announcements windows (app/announce_ui), once per frame after the top bar and the
  // screen: the list of active messages and the message being read.
  void announcements_ui(Gui& gui);
  // ==== Home page and Kids Home (app/home: rules, screen*.cpp, tile, ticker, header, kids)
  // The Home page (screen `Home`), or the Kids Home while `kids` is on.
  void home_screen(Gui& gui);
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
  const std::vector<events::Event>& home_listed(int64_t now) const;
  const std::vector<int64_t>& kids_channels() const;
  std::vector<home::Hit> home_ticker(Gui& gui, ImDrawList* dl, home::Box rect, std::string_view label,
                                   std::string_view key, std::vector<home::TickItem> rows);
  home::TileOut home_tile(ImDrawList* dl, home::Box rect, size_t index, const home::Section& s, float t,
                    float title_size, std::vector<home::NowRow> rows, bool portrait);
  std::pair<kit::Response, kit::Response> home_ask(home::Box area);
  std::optional<Screen> home_header(Gui& gui, ImDrawList* dl, home::Box area);
  void home_prompt(Gui& gui, ImDrawList* dl, home::Box strip);

  // ---- the Reminders tab of My recordings (app/rest_ui/reminders.cpp), inside the page's area.
  void reminders(Gui& gui);

  // ==== Movies and Series screens, poster grid, details window (app/vod; plain rules in
  // app/vod/rules)
  void vod_screen(Gui& gui, api::Kind kind);
  void vod_grid(Gui& gui, const vod::GridIn& in, vod::GridOut& out);
  // "Sort: {}": the TV layout's button or the "vodsort" drop-down; its width before drawing.
  kit::Response sort_button();
  float sort_button_width() const;
  void play_movie(const Gui& gui, const api::Item& film, bool resume);
  void details_window(Gui& gui);
  // Its content (poster, text column, buttons) and, for a series, the seasons and episodes.
  void details_content(Gui& gui, const api::Item& item, const api::Details* d,
                       const std::optional<std::string>& failure, const vod::DetailsGeo& geo,
                       std::optional<float> hero, float a, float fade, vod::DetailsFrame& fr);
  void details_seasons(const api::Item& item, const api::Details& d, const vod::DetailsGeo& geo,
                       const store::Resume* latest, vod::DetailsFrame& fr);

 private:
  void apply_screen_keyword(const std::string& keyword);
  void screen_bookkeeping(const Gui& gui);
  void router(Gui& gui);
  void unavailable(Gui& gui, Screen s);
  // Watch TV parts (app/live/screen.cpp).
  void group_list(const std::vector<GroupRow>& groups, live::Results& res, float w, float h);
  void channel_list(const Gui& gui, const ItemView& list, bool catchup, live::Results& res,
                    float w, float h);
  void live_info_pane(const Gui& gui, bool catchup, float w, float h);
  CarriedFocus pass_start_;  // the focus upkeep's requests as the first pass found them (shell.hpp)
};

}  // namespace tulvitv::app
