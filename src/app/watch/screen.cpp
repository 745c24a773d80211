// The watching screen on the application object: the opening step, the frame of
// `App::watch_screen` (supervision, input, the picture area, the actions, the end of the frame),
// ending watching, and the services the watching model gets from the App.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <charconv>

#include "app/app.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/sheet.hpp"
#include "app/menu/menu.hpp"
#include "app/myrecs/myrecs.hpp"
#include "app/watch/area.hpp"
#include "app/watch/no_sound.hpp"
#include "platform/env.hpp"
#include "app/kit/controls.hpp"
#include "app/watch/watch.hpp"

namespace tulvitv::app {

namespace watch {

std::optional<int64_t> sleep_secs(std::optional<std::string_view> v) {
  if (!v) return std::nullopt;
  std::string_view s = *v;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int64_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return neg ? -n : n;
}

}  // namespace watch

namespace {


bool any_focus() {
  ImGuiContext& g = *GImGui;
  return g.NavId != 0 && g.NavWindow != nullptr;
}

void drop_focus(bool active = true) {
  ImGuiContext& g = *GImGui;
  if (active) ImGui::ClearActiveID();
  g.NavId = 0;
  g.NavDisableHighlight = true;
}

}  // namespace

// The services the watching model uses, over this App, for one frame.
watch::Host App::watch_host(Gui& gui) {
  const platform::Env& env = platform::env();
  // What plays is the play dispatcher's record, for progress saving: the model fills and ends it as
  // its tiles do.
  watch::Host h{store, watching.sleep_at, watching.back_to, watching.current_channel, playback.playing};
  h.demo = shell.demo;
  h.tv = shell.tv_layout;
  h.phone_env = env.get("KESTO_PHONE").has_value();
  if (check.screenshot) {
    uint32_t last = 0;
    for (const auto& e : check.check_events) last = std::max(last, e.first);
    h.check_done = check.check_frame > last;
  }
  if (shell.demo) h.demo_sleep_secs = watch::sleep_secs(env.get("KESTO_SLEEP_SECS"));
  h.now_ms = [] { return store::now_ms(); };
  h.save = [this] { save_store(); };
  h.toast = [this, &gui](const std::string& t) { toast(gui, t); };
  if (int& told = watching.no_sound_told; told == 1) {
    toast(gui, watch::NO_SOUND);
    told = 2;
  }
  h.repaint_in = [&gui](double s) { gui.repaint_after(s); };
  h.open = [this](const PlayReq& r, bool quiet) -> std::expected<std::unique_ptr<watch::Player>, std::string> {
    if (watching.open_player) return watching.open_player(r, quiet);
    auto opts = player::video_options(store, r.resume.has_value(), r.start_secs, quiet, check.screenshot.has_value());
    auto v = mpv::Video::open(mpv::Host{request_repaint, true}, r.url, opts);
    if (!v) return std::unexpected(v.error());
    // A machine without a working sound device hears about it once per run (0: not yet,
    // 1: to be said in the next frame, 2: said).
    return watch::wrap(std::move(*v), [this] {
      if (int& told = watching.no_sound_told; told == 0) told = 1;
    });
  };
  h.play_outside = [this, &gui](const PlayReq& r) { play_outside(gui, r); };
  h.end_watch = [this] { end_watch(); };
  h.schedule = [this] { return watch_schedule(); };
  h.request_events = [this](bool quiet) { request_events(quiet); };
  h.open_picker = [this](std::optional<size_t> slot) { open_picker(slot); };
  h.other_feed = [this](const watch::Tile& t, const std::vector<int64_t>& skip) { return other_feed(t, skip); };
  h.shuffle_next = [this](watch::ShuffleRun& run) { return shuffle_next(run); };
  // Channel stepping and "Back to" read the watch being drawn, so `watch_screen` sets them.
  h.tune = [this](watch::Tile& t, const api::Item& c) { tune(t, c); };
  h.id_adult = [this](int64_t id) { return id_adult(api::Kind::Live, id); };
  h.channel_by_number = [this](int64_t n) -> std::optional<api::Item> {
    const Catalog* live = catalog.catalog(api::Kind::Live);
    if (!live) return std::nullopt;
    for (const auto& c : live->items) {
      if (c.num != n) continue;
      if (!catalog.unlocked && (c.adult || cat_adult(api::Kind::Live, c.category_id))) continue;
      return c;
    }
    return std::nullopt;
  };
  h.on_now = [this](int64_t id) -> std::optional<api::Programme> {
    const int64_t now = store::now_ms() / 1000;
    for (const auto& p : progs(id))
      if (p.start <= now && now < p.stop) return p;
    return std::nullopt;
  };
  h.play_timeshift = [this, &gui](const api::Item& c, const api::Programme& p) { play_timeshift(gui, c, p); };
  h.record_show = [this, &gui](const api::Item& c, const api::Programme& p) {
    (void)myrecs::record_show(*this, gui, c, p, true);
  };
  h.toggle_fav = [this, &gui](const api::Item& c) { toggle_fav_item(gui, api::Kind::Live, c); };
  h.set_full_screen = [&gui](bool on) { gui.set_full_screen = on; };
  h.track_options = [this] { return player::track_options(store); };
  return h;
}

// The opening step: the tile request and the play queue become tiles; once per frame before
// the current screen.
void App::open_step(Gui& gui) {
  // A shuffle waiting for its episodes tries again; once they are here it queues its first pick.
  if (watching.shuffle_start) start_shuffle(gui, *watching.shuffle_start);
  if (watching.tile_request) {
    PlayReq r = std::move(*watching.tile_request);
    watching.tile_request.reset();
    watch::Host h = watch_host(gui);
    watch::add_tile(watching.watch, h, r);
  }
  if (playback.play_queue) {
    std::vector<PlayReq> q = std::move(*playback.play_queue);
    playback.play_queue.reset();
    watching.preview_want.reset();
    watch::Host h = watch_host(gui);
    h.take_preview = [this] {
      std::optional<watch::Preview> p = std::move(watching.preview);
      watching.preview.reset();
      return p;
    };
    // The running shuffle goes to the tile of a one-request queue; a longer queue drops it.
    std::optional<watch::ShuffleRun> run = std::move(watching.shuffle);
    watching.shuffle.reset();
    watch::open_queue(watching.watch, h, std::move(q), std::move(run), gui.time, kit::touch_input());
  }
  // Picture downloads ease off while video plays: the watch, or else a preview with a player.
  piccache::video_playing(watch::video_playing(watching.watch.has_value(), watching.preview));
}

// Ends watching: saves the resume point and the profile, drops the `Watch`.
void App::end_watch() {
  if (!watching.watch) return;
  std::optional<watch::Watch> w = std::move(watching.watch);
  watching.watch.reset();
  // The multiscreen picker changes tiles: it closes with them.
  multi.ms_pick.reset();
  watching.tile_request.reset();
  if (std::optional<Playing> p = playback.take_playing()) {
    if (auto r = save_point(*p, store::now_ms())) store.save_resume(std::move(*r));
  }
  save_store();
  w.reset();  // every player stops, then the display may sleep again
}

// The watching screen, once per frame after the current screen while `watch` exists.
void App::watch_screen(Gui& gui) {
  std::optional<watch::Watch> taken = std::move(watching.watch);
  watching.watch.reset();
  if (!taken || taken->tiles.empty()) return;
  watch::Watch& w = *taken;
  watch::Host h = watch_host(gui);
  h.next_channel = [this, &w](int64_t step) { return next_channel(w, step); };
  h.previous_item = [this, &w] { return previous_item(w); };
  // A single picture tuned to another channel (by number, the page keys, the guide) makes it the
  // one Watch TV's list marks.
  h.tune = [this, &w](watch::Tile& t, const api::Item& c) {
    tune(t, c);
    if (w.tiles.size() == 1 && t.live_id() == c.id) catalog.live_channel = c.id;
  };
  const double now = gui.time;
  std::vector<watch::Act> acts;

  // Supervision.
  watch::supervise(w, h, now, acts);
  // The only `Back` the supervision queues is that of a film or episode that played to its end.
  const bool film_ended = std::any_of(acts.begin(), acts.end(),
                                      [](const watch::Act& a) { return std::holds_alternative<watch::act::Back>(a); });
  // A series' episode that ended: (series id, season), read before leaving takes what plays.
  std::optional<std::pair<int64_t, int64_t>> episode_ended;
  if (film_ended && playback.playing && playback.playing->resume.kind == "Series")
    episode_ended = std::pair{playback.playing->resume.id, playback.playing->resume.season};

  // Input.
  watch::Input in;
  in.screen = Vec2{gui.screen.width(), gui.screen.height()};
  for (const Event& e : gui.events) {
    if (auto* k = std::get_if<KeyEvent>(&e)) {
      if (k->pressed && !k->repeat && k->key != Key::None) in.pressed.push_back(k->key);
    } else if (std::holds_alternative<PointerMoved>(e)) {
      in.pointer_moved = true;
    } else if (auto* b = std::get_if<PointerButton>(&e)) {
      in.pointer_pressed |= b->pressed;
    } else if (auto* wh = std::get_if<Wheel>(&e)) {
      in.wheel_lines += wh->delta.y;
    }
  }
  if (std::exchange(w.corner_space, false)) in.pressed.push_back(Key::Space);
  // The pairing-code dialog over the picture owns the keys (its Escape and Space are its own).
  if (remote.pairing_code) {
    in.pressed.clear();
    in.wheel_lines = 0;
  }
  in.pointer_held = ImGui::IsAnyMouseDown();
  watch::Facts f;
  f.focus = any_focus();
  // The multiscreen picker and the on-screen keyboard over the picture take their keys before the
  // player does.
  f.sheet_open = menu::open() || multi.ms_pick.has_value();
  f.window_full = gui.full_screen;
  f.text_focus = ImGui::GetIO().WantTextInput;
  f.osk_shown = keyboard.osk.shown;
  watch::InputOut out = watch::screen_input(w, h, in, f, now, acts);
  bool release = out.release_focus;

  // The options sheet: its entries this frame, opened by the `Options` action under
  // `options_id` (the control bar's Options button).
  std::optional<std::string> back_name;
  if (auto c = previous_item(w)) back_name = c->name;
  const auto entries = watch::options_entries(w, h.phone_env, back_name);
  std::vector<std::string> labels;
  for (const auto& e : entries) labels.push_back(e.first);
  const std::string title = watch::options_title(w);
  h.show_options = [&](uint64_t owner) { menu::show(static_cast<ImGuiID>(owner), title, labels); };
  if (auto pick = menu::picked(static_cast<ImGuiID>(w.options_id), labels); pick && *pick < entries.size()) {
    acts.push_back(entries[*pick].second);
    if (std::holds_alternative<watch::act::Menu>(entries[*pick].second) && !w.phone) w.focus_menu = true;
  }

  // Every tile's channel menu, built each frame; a held OK opens the active tile's as a sheet
  // while nothing has the focus.
  std::vector<watch::TileMenu> menus;
  menus.reserve(w.tiles.size());
  for (size_t i = 0; i < w.tiles.size(); ++i) {
    watch::TileMenu m;
    m.title = watch::screen_menu_title(w, i);
    for (auto& [label, act] : screen_menu(gui, w, i)) {
      m.labels.push_back(std::move(label));
      m.acts.push_back(std::move(act));
    }
    menus.push_back(std::move(m));
  }
  if (!out.corner_drawn && !multi.ms_pick && !f.focus && !menu::open() && w.active < menus.size() &&
      !menus[w.active].labels.empty() && menu::take_held())
    menu::show(watch::tile_owner(w.active), menus[w.active].title, menus[w.active].labels);

  const ImVec2 smin(gui.screen.min.x, gui.screen.min.y), smax(gui.screen.max.x, gui.screen.max.y);
  watch::AreaIn a;
  a.now = now;
  a.tv = shell.tv_layout;
  a.controls_shown = w.controls_shown;
  a.show_banner = out.show_banner;
  a.window_full = gui.full_screen;
  a.sleep_left_ms = out.sleep_left_ms;
  a.skip = watch::skip_secs(store);
  a.volume = store.volume;
  a.speed = store.speed;
  a.ppp = ImGui::GetIO().DisplayFramebufferScale.x;
  a.k = watch::touch_scale(gui.zoom);
  bool phone_list = false;  // the phone list was drawn under the picture this frame
  a.controls = [&](ImVec2 rmin, ImVec2 rmax) {
    watch_controls(gui, w, rmin, rmax, gui.full_screen, phone_list, acts);
  };
  a.below = [&](ImVec2 bmin, ImVec2 bmax) { return phone_list = phone_below(w, bmin, bmax, acts); };
  a.banner = [&](ImDrawList* dl, ImVec2 bmin, ImVec2 bmax) { channel_banner(w, dl, bmin, bmax); };
  a.swipe_text = [&](int64_t step) { return swipe_preview(w, step); };
  a.menus = std::move(menus);
  a.labels = &kit.access_labels;
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse;
  bool close = false;
  if (out.corner_drawn) {
    // The box moves to the bottom-left while a widget under it holds the focus.
    std::optional<Rect> other;
    if (auto fid = focus::focused(); fid && *fid != watch::corner_box_id() && *fid != watch::corner_close_id())
      if (auto r = focus::where(*fid)) other = Rect{{r->first.x, r->first.y}, {r->second.x, r->second.y}};
    const Rect box = watch::corner_box(Rect{{smin.x, smin.y}, {smax.x, smax.y}}, shell.tv_layout, other);
    a.min = ImVec2(box.min.x, box.min.y);
    a.max = ImVec2(box.max.x, box.max.y);
    // A little room around the box for its frame.
    ImGui::SetNextWindowPos(ImVec2(a.min.x - 4, a.min.y - 4));
    ImGui::SetNextWindowSize(ImVec2(box.width() + 8, box.height() + 8));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    // The box appears without taking the keyboard: the toolkit would focus a new window and put
    // its navigation on the box, stealing the keys from the screen under it.
    if (ImGui::Begin("##watch-corner", nullptr,
                     flags | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing)) {
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
      focus::fixed_area();  // no window that Escape or the search keys wait for
      bool full = false;
      corner(w, a.min, a.max, shell.tv_layout && !kit::touch_input(), close, full);
      if (full) {
        w.corner = false;
        w.last_activity = now;
        release = true;
      }
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
  } else {
    a.min = smin;
    a.max = smax;
    ImGui::SetNextWindowPos(smin);
    ImGui::SetNextWindowSize(ImVec2(smax.x - smin.x, smax.y - smin.y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 255));
    if (ImGui::Begin("##watch", nullptr, flags)) {
      // On a television the picture keeps nothing focused until the screen gives a focus itself
      // (OK to the controls, a menu, a list): the remote's OK, arrows and Back then reach the
      // screen's own keys (what's on, the controls, channels). The toolkit would choose a first
      // focus of its own, for a new window and for an arrow pressed with nothing focused (Up
      // changes the channel), and put it on the picture, whose OK pauses.
      ImGuiContext& g = *GImGui;
      if (shell.tv_layout && g.NavInitRequest && g.NavWindow == g.CurrentWindow) focus::call_off_first_focus();
      watch::draw_area(w, h, a, acts);
    }
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    if (!w.controls_shown) ImGui::SetMouseCursor(ImGuiMouseCursor_None);
  }

  // The actions, in the order they were queued. A film that ends while in the corner ends
  // watching too, as it does at full size.
  watch::Applied applied = watch::apply(w, h, now, acts);
  release |= applied.release_focus;
  if (release) drop_focus();
  // The phone layout keeps no keyboard focus; a press under way (a row of the phone list, a
  // button) still ends in its click.
  if (any_focus() && w.phone && !menu::open()) drop_focus(false);
  w.had_focus = any_focus();

  // The corner's close button ends watching as an expired sleep timer does.
  const bool leave = watch::end_frame(w, h, applied.leave || out.leave || close);
  // Put back; a watch another step stored meanwhile is dropped for this one.
  watching.watch = std::move(taken);
  // Leaving runs after the put-back, so that `end_watch` finds the watch it ends. This frame drew
  // the picture: the screen beneath shows from the next one, which nothing else may ask for.
  if (leave) {
    end_watch();
    gui.repaint();
  }
  // A film seen to its end leaves its details window closed: the grid shows, and the next click
  // on a poster opens that poster's details instead of only closing the old window. An episode
  // leaves its series' details open on its season, where the next episode is; the primary button
  // takes the remote's focus again, as when the window opens.
  if (leave && film_ended) {
    if (episode_ended && catalog.details_for == std::pair{api::Kind::Series, episode_ended->first}) {
      catalog.details_season = episode_ended->second;
      vod.details_primary.reset();
    } else {
      catalog.close_details();
    }
  }
}

// The schedule's state as the watching model needs it.
watch::Schedule App::watch_schedule() const {
  watch::Schedule s;
  s.pending = catalog.events_pending;
  s.loaded = loaded_schedule() != nullptr;
  s.failed = std::holds_alternative<ScheduleFailed>(sports.schedule);
  s.age_secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - catalog.events_asked_at).count();
  return s;
}

}  // namespace tulvitv::app
