// The Home page's frame: schedule upkeep, keys and the tile focus, the layout, the header, the
// two bands or the prompt, listing requests, the tiles and the screen change at the end. What it
// decides lives in app/home/rules; this file feeds them the frame's state and draws.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"
#include "app/home/draw.hpp"
#include "app/home/rules.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/labels.hpp"
#include "mpv/api.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

using home::Box;

namespace {

// The tile's focus lift: our own timer towards 0 or 1 over 0.16 s, kept in the toolkit's storage.
float focus_lift(ImGuiID id, bool on, float dt) {
  ImGuiStorage* st = ImGui::GetStateStorage();
  float t = st->GetFloat(id, on ? 1.0f : 0.0f);
  const float step = dt / 0.16f;
  t = on ? std::min(1.0f, t + step) : std::max(0.0f, t - step);
  st->SetFloat(id, t);
  return t;
}

bool digit(int d) { return kit::key_pressed(static_cast<Key>(static_cast<int>(Key::Num0) + d), false); }

}  // namespace

namespace home {

ImGuiID pair_id(std::string_view key, size_t i) {
  const ImGuiID seed = ImGui::GetID(key.data(), key.data() + key.size());
  const uint64_t n = i;
  return ImHashData(&n, sizeof n, seed);
}

void hit_widget(App& app, const home::Hit& h, std::optional<TickGo>& picked) {
  kit::Response r = kit::sense_rect(h.id, ImVec2(h.box.x0, h.box.y0), ImVec2(h.box.x1, h.box.y1), false);
  kit::label(h.id, action_name(h.go));
  if (r.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("%s", std::string(action_name(h.go)).c_str());
  }
  (void)app;
  if (r.clicked) picked = h.go;
}

}  // namespace home

void App::home_screen(Gui& gui) {
  if (store.kids) {
    kids_home(gui);
    return;
  }
  const int64_t now = store::now_ms() / 1000;
  ImGuiIO& io = ImGui::GetIO();

  // Sports schedule upkeep.
  {
    const auto state = loaded_schedule() ? home::ScheduleState::Loaded
                       : std::holds_alternative<ScheduleFailed>(sports.schedule) ? home::ScheduleState::Failed
                                                                           : home::ScheduleState::Never;
    const double age = std::chrono::duration<double>(std::chrono::steady_clock::now() - catalog.events_asked_at).count();
    switch (home::sports_upkeep(state, catalog.events_pending, shell.demo, age)) {
      case home::SportsAsk::First: request_events(false); break;
      case home::SportsAsk::Refresh: request_events(true); break;
      case home::SportsAsk::None: break;
    }
  }

  // Keys and sections.
  home::HomeKeys k;
  k.left = kit::key_pressed(Key::ArrowLeft, true);
  k.right = kit::key_pressed(Key::ArrowRight, true);
  k.up = kit::key_pressed(Key::ArrowUp, true);
  k.down = kit::key_pressed(Key::ArrowDown, true);
  k.enter = kit::key_pressed(Key::Enter, false);
  k.slash = kit::key_pressed(Key::Slash, false);
  for (int d = 1; d <= 5 && !k.digit; ++d)
    if (digit(d)) k.digit = d;
  std::vector<home::Section> sections = home_sections(now);

  // Focus and keys.
  std::vector<Screen> screens;
  std::vector<bool> off;
  for (const auto& s : sections) {
    screens.push_back(s.screen);
    off.push_back(s.off);
  }
  const bool blocked = io.WantTextInput || focus::text_focused() || !live_gate_clear() || kit.keys_busy;
  const home::KeyOutcome ko = home::home_keys(k, home.home_focus, screens, off, shell.tv_layout, blocked);
  home.home_focus = ko.focus;
  if (ko.clear_focus) {
    // The toolkit's own arrow navigation must not move as well.
    focus::surrender();
    ImGui::NavMoveRequestCancel();
  }
  std::optional<Screen> open = ko.open;

  // Layout and the bands' rows.
  const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
  const Box area{wp.x, wp.y, wp.x + ws.x, wp.y + ws.y};
  const home::Layout layout = home::layout_class(gui.screen.width(), gui.screen.height(), look::SIDEWAYS);
  std::vector<home::TickItem> on_now = home_ticker_items(now);
  std::vector<home::TickItem> up_next;
  if (layout != home::Layout::Sideways) up_next = home_up_next_rows(now, look::PHONE);
  // First use and the prompt.
  if (store.first_use == 0) {
    store.first_use = now;
    save_store();
  }
  // Asked without waiting: while the player library still loads, the prompt waits for a later frame.
  const bool prompt = home::prompt_due(store, now, shell.demo, [this] { return builtin_ready_now() == true; });
  const float margin = layout == home::Layout::Sideways ? 16 : 36;
  float band_h = 42;
  if (prompt) band_h = home::strip_h(home::ask_lines(area.w() - 2 * margin));
  const home::PageGeometry g = home::page_geometry(gui.screen.width(), gui.screen.height(), look::SIDEWAYS, area,
                                                    prompt || !up_next.empty(), band_h);
  const bool portrait = g.layout == home::Layout::Portrait;
  ImDrawList* dl = ImGui::GetWindowDrawList();

  // Header.
  if (g.header)
    if (auto s = home_header(gui, dl, area)) open = s;

  // Bands, then the prompt or UP NEXT.
  dl->AddLine(ImVec2(area.x0, g.divider + 0.5f), ImVec2(area.x1, g.divider + 0.5f), look::rule(), 1);
  // The band right below the tiles: UP NEXT (or the prompt) when drawn, else ON NOW.
  const Box top_band = g.up_next && (prompt || !up_next.empty()) ? *g.up_next : g.on_now;
  std::vector<home::Hit> hits = home_ticker(gui, dl, g.on_now, "ON NOW", "home-tick", std::move(on_now));
  if (prompt && g.up_next) {
    home_prompt(gui, dl, *g.up_next);
  } else if (g.up_next && !up_next.empty()) {
    auto more = home_ticker(gui, dl, *g.up_next, "UP NEXT", "home-up", std::move(up_next));
    for (auto& h : more) hits.push_back(std::move(h));
  }
  std::optional<home::TickGo> go;
  for (const home::Hit& h : hits) home::hit_widget(*this, h, go);

  // Listing requests, the Watch TV rows and the sports rows.
  const std::vector<int64_t> ids = home_channel_ids();
  for (size_t i = 0; i < std::min<size_t>(ids.size(), 6); ++i) want_epg(ids[i]);
  std::vector<home::NowRow> watch_rows;
  if (const Catalog* live = catalog.catalog(api::Kind::Live))
    for (int64_t id : ids) {
      if (watch_rows.size() >= 8) break;
      const api::Item* it = live->item(id);
      if (!it) continue;
      for (const api::Programme& p : progs(id))
        if (p.start <= now && now < p.stop) {
          home::NowRow r;
          r.go = home::TickGo{home::TickGo::Channel{id}};
          r.head = it->name;
          r.body = p.title;
          r.has_progress = true;
          r.progress = live::frac_of(p, now);
          watch_rows.push_back(std::move(r));
          break;
        }
    }
  std::vector<home::NowRow> sport_rows = home_event_rows(now);

  // The common title size.
  const float title = home::common_title_size(sections, g);

  // Tiles.
  const float dt = std::max(io.DeltaTime, 0.0f);
  bool animating = false;
  std::vector<std::optional<Box>> tile_boxes(g.tiles.size());
  for (size_t i = 0; i < sections.size() && i < g.tiles.size(); ++i) {
    const home::Section& s = sections[i];
    const ImGuiID tile_id = home::pair_id("home-tile", i);
    const bool focused = !s.off && (shell.tv_layout ? kit::has_focus(tile_id) : i == home.home_focus);
    const float t = focus_lift(home::pair_id("home-focus", i), focused, dt);
    animating |= t > 0 && t < 1;
    Box r = g.tiles[i];
    r.y0 -= 4 * t;
    r.y1 -= 4 * t;
    std::vector<home::NowRow> rows;
    if (s.screen == Screen::Live) rows = std::move(watch_rows);
    else if (s.screen == Screen::Events) rows = std::move(sport_rows);
    home::TileOut out = home_tile(dl, r, i, s, t, title, std::move(rows), portrait);

    // Row targets first: they take the pointer before the tile under them.
    bool target_hovered = false;
    for (size_t j = 0; j < out.targets.size(); ++j) {
      const auto& [box, tgo] = out.targets[j];
      const ImGuiID rid = ImHashData(&j, sizeof j, tile_id);
      kit::Response rr = kit::sense_rect(rid, ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), false);
      target_hovered |= rr.hovered;
      if (rr.hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", std::string(home::action_name(tgo)).c_str());
      }
      if (rr.hovered || rr.ring())
        kit::inner_rect(dl, ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), look::text(), 4, rr.ring() ? 2.0f : 1.0f);
      if (rr.clicked) go = tgo;
    }
    if (s.off) {
      if (kit::has_focus(tile_id)) focus::surrender();
      continue;
    }
    const Box band = out.targets.empty() ? r : out.band;
    tile_boxes[i] = band;
    kit::Response tr = kit::sense_rect(tile_id, ImVec2(band.x0, band.y0), ImVec2(band.x1, band.y1), false);
    kit::label(tile_id, s.title);
    bool clicked = tr.clicked;
    bool hovered = tr.hovered;
    if (!out.targets.empty() && !target_hovered && !tr.hovered && ImGui::IsWindowHovered() &&
        ImGui::IsMouseHoveringRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1))) {
      hovered = true;
      clicked |= ImGui::IsMouseReleased(ImGuiMouseButton_Left) && !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left);
    }
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const bool moved = io.MouseDelta.x != 0 || io.MouseDelta.y != 0;
    if ((hovered && moved) || tr.focused) home.home_focus = i;
    if (clicked) open = s.screen;
    if (i == home.home_focus) kit.focus_next = tile_id;
  }
  if (animating) gui.repaint_after(1.0 / 60);
  // TV layout: Up from a row of the band below the tiles goes to the tile straight above it. The
  // toolkit's own scoring measures from the middle part of each box's height, so a short tile
  // beside the row could beat the tall one above it, and which won changed with the row.
  if (shell.tv_layout && k.up && !blocked)
    for (const home::Hit& h : hits)
      if (kit::has_focus(h.id) && h.box.y0 >= top_band.y0 && h.box.y1 <= top_band.y1)
        if (auto t = home::tile_above(tile_boxes, h.box)) {
          ImGui::NavMoveRequestCancel();
          kit::give_focus(home::pair_id("home-tile", *t));
        }
  // TV layout: entering Home the focused tile (Watch TV at first, else the one last opened) holds
  // the remote's focus until the first key; an arrow pressed while the focus was elsewhere only
  // brings it to the tile.
  if (shell.tv_layout) {
    const int frame = ImGui::GetFrameCount();
    if (home.home_drawn_frame + 1 != frame) home.home_claim = true;
    home.home_drawn_frame = frame;
    const bool key = k.left || k.right || k.up || k.down || k.enter;
    // A modal over Home (the first-login tour, a dialog) keeps the focus: the toolkit closes the
    // popups above a window it focuses, so claiming the tile would close the modal every frame
    // before it was ever drawn.
    const bool modal = ImGui::GetTopMostPopupModal() != nullptr;
    if (home.home_claim && !modal && kit.focus_next && focus::focused() != kit.focus_next && focus::give(*kit.focus_next) &&
        key)
      ImGui::NavMoveRequestCancel();
    if (key) home.home_claim = false;
  }
  if (go) home_go(gui, std::move(*go));

  // The screen change, and a repaint on the next minute for the clock.
  // Settings opens on its Appearance page (selector 3), as a tab does.
  if (open) open_tab(*open);
  const std::time_t tt = static_cast<std::time_t>(now);
  std::tm tm{};
  localtime_r(&tt, &tm);
  gui.repaint_after(60.0 - tm.tm_sec);
}

}  // namespace tulvitv::app
