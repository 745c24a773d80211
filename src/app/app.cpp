// Start-up of the application object, the start-screen keywords, toasts and the exit path.
#include "app/app.hpp"

#include <algorithm>
#include <array>

#include "app/cmdline.hpp"
#include "app/look/fonts.hpp"
#include "app/look/style.hpp"
#include "app/look/theme.hpp"
#include "app/kit/bytes.hpp"
#include "app/remote_ui/remote_ui.hpp"
#include "embedded/live_event.hpp"
#include "events/artwork.hpp"
#include "http.hpp"
#include "logos.hpp"
#include "platform/dirs.hpp"
#include "platform/env.hpp"
#include "platform/memory.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

std::string_view screen_title(Screen s) {
  switch (s) {
    case Screen::Login: return "Sign In";
    case Screen::Home: return "Home";
    case Screen::Live: return "Watch TV";
    case Screen::Guide: return "Full Guide";
    case Screen::CatchUp: return "Catch Up";
    case Screen::LiveRecordings: return "My Recordings";
    case Screen::Movies: return "Movies";
    case Screen::Series: return "Series";
    case Screen::MyTv: return "Library";
    case Screen::Search: return "Search";
    case Screen::Multiscreen: return "Multiscreen";
    case Screen::Recordings: return "My Recordings";
    case Screen::Events: return "Live Sports & Events";
    case Screen::Settings: return "Settings";
  }
  return "";
}

std::optional<std::filesystem::path> demo_dir() {
  auto t = platform::temp_dir();
  if (!t) return std::nullopt;
  auto d = *t / "tulvitv-demo";
  std::error_code ec;
  std::filesystem::create_directories(d, ec);
  return d;
}

namespace {

SettingsPage named(std::string name) { return SettingsPage{SettingsPage::Named, std::move(name)}; }

struct KeywordRow {
  std::string_view keyword;
  ScreenKeyword effect;
};

const std::vector<KeywordRow>& keyword_table() {
  static const std::vector<KeywordRow> rows{
      {"login", {Screen::Login}},
      {"live", {Screen::Live}},
      {"guide", {Screen::Guide}},
      {"catchup", {Screen::CatchUp}},
      {"myrecordings", {Screen::LiveRecordings}},
      {"movies", {Screen::Movies}},
      {"series", {Screen::Series}},
      {"mytv", {Screen::MyTv}},
      {"search", {Screen::Search}},
      {"multiscreen", {Screen::Multiscreen}},
      {"recordings", {Screen::Recordings}},
      {"events", {Screen::Events}},
      {"settings", {Screen::Settings}},
      {"appearance", {Screen::Settings, SettingsPage{SettingsPage::Appearance, ""}}},
      {"playback", {Screen::Settings, SettingsPage{SettingsPage::Playback, ""}}},
      {"move", {Screen::Settings, SettingsPage{SettingsPage::MoveSettings, ""}}},
      {"updates", {Screen::Settings, named("App & Updates")}},
      {"troubleshooting", {Screen::Settings, named("Troubleshooting")}},
      {"tour", {Screen::Home, std::nullopt, ScreenKeyword::Tour}},
      {"firstrun", {Screen::Home, std::nullopt, ScreenKeyword::FirstRun}},
      {"announcements", {Screen::Live, std::nullopt, ScreenKeyword::Announcements}},
      {"details", {Screen::Movies, std::nullopt, ScreenKeyword::MovieDetails}},
      {"series_details", {Screen::Series, std::nullopt, ScreenKeyword::SeriesDetails}},
  };
  return rows;
}

// The process's picture cache, as the toolkit's loader of remote pictures, and the logo matcher:
// the first of start-up's steps. Both are the process's: a second App finds them installed and
// gets no loader of its own.
void install_pictures(App& a) {
  if (auto p = piccache::install(request_repaint)) {
    a.kit.pictures = std::move(*p);
    // The bridge holds its own handle of the loader: the App may still move.
    a.kit.textures = kit::PictureBridge([loader = *a.kit.pictures](std::string_view s) mutable { return loader.load(s); },
                                        [loader = *a.kit.pictures](std::string_view s) mutable { loader.forget(s); });
  }
  logos::install(request_repaint, !a.shell.demo);
}

}  // namespace

std::optional<ScreenKeyword> screen_keyword(std::string_view keyword) {
  for (const auto& r : keyword_table())
    if (r.keyword == keyword) return r.effect;
  return std::nullopt;
}

const std::vector<std::string_view>& screen_keywords() {
  static const std::vector<std::string_view> all = [] {
    std::vector<std::string_view> v;
    for (const auto& r : keyword_table()) v.push_back(r.keyword);
    return v;
  }();
  return all;
}

void App::save_store() { saver.save(store); }

// Takes the writer's newest outcome into `save_error` without waiting.
void App::take_save_result() {
  if (auto r = saver.take_result()) {
    if (*r) save_error.reset();
    else save_error = r->error();
  }
}

// A failed save is said once as a toast (a new failure text is a new failure), and the whole
// document goes to the writer again every `SAVE_RETRY_SECS` while the failure lasts: a disk that
// got room back, or a folder made writable, takes the user's changes without a change of theirs.
void App::save_upkeep(Gui& gui) {
  constexpr double SAVE_RETRY_SECS = 15.0;
  if (!save_error) {
    save_error_told.reset();
    return;
  }
  if (save_error != save_error_told) {
    // A toast that is up (the start's word on an unreadable profile) is not cut short: this one
    // follows it.
    if (signin.toast_slot && gui.time <= signin.toast_slot->second) {
      gui.repaint_after(signin.toast_slot->second - gui.time + 0.05);
      return;
    }
    toast(gui, *save_error);
    save_error_told = save_error;
    save_retry_at = gui.time + SAVE_RETRY_SECS;
  } else if (gui.time >= save_retry_at) {
    save_store();
    save_retry_at = gui.time + SAVE_RETRY_SECS;
  }
  gui.repaint_after(std::max(0.0, save_retry_at - gui.time));
}

// Waits until every profile save handed in is on disk (or failed), then takes the outcome.
// Before the profile path changes, on exit, and before anything reads the file back.
void App::flush_saves() {
  saver.flush();
  take_save_result();
}

// The part of start-up that needs no window: profile, theme migration, text size, the play
// queue and the start screen. `attach_gui` does the rest once the toolkit exists.
App App::create(const StartOptions& o) {
  const platform::Env& env = platform::env();
  App a;
  a.check.screenshot = o.screenshot;
  a.check.tour = env.get("KESTO_CHECK_TOUR").has_value();
  a.remote.remote_port = remote_ui::port_setting(env.get("KESTO_REMOTE_PORT"), o.screenshot.has_value());
  a.shell.demo = o.demo;
  if (auto log = env.get("KESTO_FRAME_LOG"); log && !log->empty())
    if (std::FILE* f = std::fopen(log->c_str(), "w")) a.check.frame_log.reset(f, std::fclose);

  // The picture cache and the logo matcher (off in demo mode, unless `KESTO_ICONS_URL` names
  // one) come first: the account's load below hands the cache its pictures to fetch ahead, and
  // the demo's and the first catalogue's channels go to the matcher. Their workers ask for
  // frames from their own threads.
  install_pictures(a);

  // Fonts are installed by `attach_gui`, once the toolkit exists.
  // The provider workers, and enough kept connections for all of them plus the picture
  // cache and the guide lookups beside them.
  http::set_idle_connections(api::kWorkers + 8);
  a.start_pool();

  // Profile. The demo's profile path was made the program's own `KESTO_DATA` value before
  // any thread started, so a demo never writes the user's real profile.
  std::optional<std::string> profile_notice;
  if (o.demo) {
    a.store = store::Store::default_();
  } else {
    store::Loaded loaded = store::Store::load_with_notice();
    a.store = std::move(loaded.store);
    profile_notice = std::move(loaded.notice);
  }

  // Theme upgrade: the first start after the appearance change shows the "OLED" theme. The
  // demo's fresh profile is saved here too, into the demo folder: the fresh document already
  // carries the marker, so the upgrade alone would leave that folder without a profile.
  if (!a.store.appearance_v2 || o.demo) {
    a.store.theme = "OLED";
    a.store.appearance_v2 = true;
    a.save_store();
    ++a.shell.startup_saves;
  }
  look::set_variant(a.store.theme);

  // Text size.
  look::set_text_size(look::startup_text_size(env, a.store.text_size));

  // The copy of the active theme's colours.
  a.look.palette = look::palette();

  // Watch TV position and the sign-in form.
  a.catalog.live_group = a.store.live_group.empty() ? "__all" : a.store.live_group;
  a.catalog.live_channel = a.store.live_channel;
  if (a.store.account) {
    a.signin.login_server = a.store.account->server;
    a.signin.login_user = a.store.account->username;
    a.signin.login_pass = a.store.account->password;
  }

  // The recorder and the download queue on their folder (the recorder alone moves to the custom
  // folder below).
  a.build_recorder();

  // The demo's plus mode (`KESTO_PLUS`: "1", "0", else both).
  if (o.demo) {
    auto p = env.get("KESTO_PLUS");
    a.shell.plus = p == "1" ? 1 : p == "0" ? 0 : 2;
  }
  a.shell.tv_layout = env.get("KESTO_TV").has_value();

  // The sports screens' built-in event picture.
  register_bytes(std::string(events::kEventPicture), embedded::live_event());

  // Content.
  if (o.demo) {
    a.fill_demo();
  } else if (a.store.account) {
    a.shell.screen = Screen::Home;
    // The sign-in check fetches the account's state and clock offset once per start.
    a.send({api::Req::Login{*a.store.account}});
    a.load_all();
  }

  // Play addresses. Kids mode refuses them as it refuses any queued play; the refusal is a
  // message of the start, which stays as long as the profile's notice below: a loaded machine's
  // window can take longer to appear than a toast lasts.
  if (auto q = play_requests(o.plays); !q.empty()) {
    if (a.store.kids) {
      a.toast(Gui{}, std::string(NOT_IN_KIDS));
      a.signin.toast_slot->second = START_NOTICE_SECS;
    } else {
      a.playback.play_queue = std::move(q);
    }
  }

  // Start screen.
  if (o.screen) a.apply_screen_keyword(*o.screen);
  else if (o.demo_if_new && !o.demo && o.plays.empty() && !a.store.account && a.store.providers.empty())
    a.start_demo(Gui{});

  // A profile set aside at start is said first; a later message of the start takes its place. It
  // stays longer than a toast: the window may take a while to appear.
  if (profile_notice) {
    a.toast(Gui{}, *profile_notice);
    a.signin.toast_slot->second = START_NOTICE_SECS;
  }

  // Custom recordings folder: the recorder moves there when it is connected.
  if (!a.check.screenshot && !a.shell.demo && !a.store.rec_dir.empty() && !env.get("KESTO_REC_DIR")) {
    std::error_code ec;
    if (std::filesystem::is_directory(a.store.rec_dir, ec)) {
      auto seams = a.recs.recorder ? a.recs.recorder->seams() : localrec::Seams::system();
      a.recs.recorder.emplace(std::filesystem::path(a.store.rec_dir), std::move(seams));
    } else {
      a.toast(Gui{}, a.store.rec_dir + " isn't connected, so recordings go to the default folder for now.");
    }
  }
  return a;
}

// Start-up steps that need the toolkit (fonts, then the style), run once the toolkit exists,
// right after `create`.
void App::attach_gui() {
  // Fonts: the toolkit's own, then readable system fonts as fallbacks, then the embedded cuts.
  auto defs = look::FontDefinitions::toolkit_default();
  look::add_fallback_fonts(defs, look::FALLBACK_FONT_PATHS);
  look::register_fonts(defs);
  look::install_fonts(std::move(defs));
  // The style from the theme's palette.
  look::apply_style(look::themed_visuals(look.palette));
  // Start-up's own peak (fonts baked, the first shaders compiled, the profile read) is over a
  // moment after the first frames: what it freed, and the renderer's compiler code, go back then.
  platform::give_back_memory_after(std::chrono::seconds(2));
}

void App::apply_screen_keyword(const std::string& keyword) {
  auto k = screen_keyword(keyword);
  if (!k) return;
  shell.screen = k->screen;
  if (k->page) shell.settings_page = *k->page;
  switch (k->extra) {
    case ScreenKeyword::Tour: kit.tour_step = 0; break;
    case ScreenKeyword::FirstRun: first_run.firstrun.emplace(); break;
    case ScreenKeyword::Announcements: announce.bell.open = true; break;
    case ScreenKeyword::MovieDetails:
    case ScreenKeyword::SeriesDetails: {
      // Only a catalogue filled during start-up (the demo's) is there to open: the fourth film,
      // or the second series. A catalogue still on its way leaves the screen's grid alone.
      const bool film = k->extra == ScreenKeyword::MovieDetails;
      const api::Kind kind = film ? api::Kind::Movie : api::Kind::Series;
      const size_t pos = film ? 3 : 1;
      if (const Catalog* c = catalog.catalog(kind); c && c->items.size() > pos)
        run(Gui{}, Action{Action::OpenDetails{kind, c->items[pos].id}});
      break;
    }
    case ScreenKeyword::None: break;
  }
}

void App::toast(const Gui& gui, std::string text) { signin.toast_slot = std::pair{std::move(text), gui.time + 3.5}; }

// True only for Movies and Series whose catalogue loaded empty without an error.
bool App::screen_off(Screen s) const {
  api::Kind kind;
  if (s == Screen::Movies) kind = api::Kind::Movie;
  else if (s == Screen::Series) kind = api::Kind::Series;
  else return false;
  auto it = catalog.catalogs.find(kind);
  if (it == catalog.catalogs.end()) return false;
  const Catalog& c = it->second;
  return !c.loading && !c.error && c.items.empty();
}

// Runs once, when the window closes.
void App::on_exit() {
  playback.play_queue.reset();
  end_watch();
  // A film or episode still playing elsewhere (an outside player) keeps its place.
  if (playback.playing) {
    if (auto r = save_point(*playback.playing, store::now_ms())) {
      store.save_resume(std::move(*r));
      save_store();
    }
    playback.playing.reset();
  }
  flush_saves();
}

// Stores `key` as the profile's theme (as passed, also when it names no theme) and saves the
// profile, selects the theme, keeps its palette and rebuilds the style from it.
void App::set_theme(std::string_view key) {
  store.theme = std::string(key);
  save_store();
  look::set_variant(key);
  look.palette = look::palette();
  look::apply_style(look::themed_visuals(look.palette));
}

}  // namespace tulvitv::app
