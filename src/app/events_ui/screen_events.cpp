// The Live Sports & Events screen: automatic schedule requests, the header with its buttons, the
// league chips, the body by the schedule's state, and what a row's request does.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/events_ui/rules.hpp"
#include "app/events_ui/screen.hpp"
#include "app/mytv/mytv.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/vod/vod.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

namespace {

void say(std::string_view text, const look::Font& f, look::Color col, bool wrap = false) {
  look::note_text(text);
  look::push_font(f);
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  if (wrap) ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (wrap) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

float chip_w(std::string_view label) { return look::text_w(label, look::med(16)) + 28; }

}  // namespace

std::function<std::optional<std::string>(int64_t)> events_ui::icon_lookup(const App& app) {
  const Catalog* live = app.catalog.catalog(api::Kind::Live);
  return [live](int64_t id) -> std::optional<std::string> {
    if (!live) return std::nullopt;
    const api::Item* it = live->item(id);
    if (!it) return std::nullopt;
    return it->icon;
  };
}

// The league chips for the listed events (before the chip filter): `league_pick` follows a
// chip's activation; `wrap`: the area flows onto further lines, else one sideways strip of
// `strip_w`. In the TV layout Up on a chip jumps to `jump` and every chip id joins `ids`.
void events_ui::chip_strip(App& app, const std::vector<events::Event>& listed, size_t followed_count,
                           std::optional<ImGuiID> jump, std::vector<ImGuiID>& ids, bool wrap, float strip_w) {
  const auto chips = events_ui::league_chips(listed, followed_count);
  events_ui::settle_pick(app.sports.league_pick, chips);
  const float h = (look::SIDEWAYS ? 40.0f : 36.0f) * ((look::PHONE || look::SIDEWAYS) ? 1.15f : 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
  if (!wrap) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild("##events-chips", ImVec2(std::max(strip_w, 1.0f), h), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground |
                          ImGuiWindowFlags_HorizontalScrollbar);
  }
  const float left = ImGui::GetCursorPosX();
  const float right = left + ImGui::GetContentRegionAvail().x;
  for (size_t i = 0; i < chips.size(); ++i) {
    if (i > 0) {
      // Wrapping: the next chip goes on a new line when it would pass the area's right edge.
      const float x = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetScrollX() + 6;
      if (!wrap || x + chip_w(chips[i].label) <= right) ImGui::SameLine(0, 6);
    }
    const kit::Response r = vod::season_chip(chips[i].label, chips[i].key == app.sports.league_pick);
    if (r.clicked) app.sports.league_pick = chips[i].key;
    if (app.shell.tv_layout) {
      if (jump) mytv::tv_jump(r, Key::ArrowUp, *jump);
      ids.push_back(r.id);
      mytv::tv_scroll(r);
    }
  }
  if (!wrap) {
    ImGui::EndChild();
    ImGui::PopStyleVar();
  }
  ImGui::PopStyleVar();
}

// Carries out a row's request: play, remind, follow or multiscreen on the named channel.
void events_ui::event_game(App& app, const Gui& gui, const events::Event& e, const Game& game) {
  if (const auto* f = std::get_if<events_ui::Follow>(&game)) {
    std::string words = events_ui::apply_follow(app.store.followed_teams, f->team, f->follow);
    app.save_store();
    app.toast(gui, std::move(words));
    return;
  }
  const int64_t id = std::visit(
      [](const auto& g) -> int64_t {
        if constexpr (requires { g.channel; }) return g.channel;
        else return 0;
      },
      game);
  const auto channel = app.live_item(id);
  if (!channel) return;  // gone from the catalogue since the row was drawn
  if (std::holds_alternative<events_ui::Play>(game)) app.play_channel(gui, *channel);
  else if (std::holds_alternative<events_ui::Remind>(game)) app.add_reminder(gui, *channel, events_ui::event_programme(e));
  else if (std::holds_alternative<events_ui::Multiscreen>(game)) app.add_multiscreen(gui, *channel);
}

// The screen for one frame inside the router's area.
void events_ui::screen(App& app, Gui& gui) {
  const int64_t now = store::now_ms() / 1000;
  // Automatic requests, before anything is drawn.
  {
    const int state = std::holds_alternative<std::monostate>(app.sports.schedule) ? 0 : app.loaded_schedule() ? 1 : 2;
    const double age = std::chrono::duration<double>(std::chrono::steady_clock::now() - app.catalog.events_asked_at).count();
    switch (events_ui::auto_request(state, app.catalog.events_pending, app.shell.demo, age)) {
      case events_ui::Ask::Plain: app.request_events(false); break;
      case events_ui::Ask::Quiet: app.request_events(true); break;
      case events_ui::Ask::None: break;
    }
  }
  if (app.shell.tv_layout) {
    mytv::tv_jump_apply();
    mytv::tv_refocus_apply();
  } else if (!kit::rings_hidden() && focus::keys_free() && GImGui->NavId != 0 && GImGui->NavDisableHighlight) {
    // The toolkit puts an unseen focus on a window's first widget when the window appears (here
    // the header's first button, as the program opens on this screen). On the desktop it may
    // neither show a ring nor take Enter: the focus waits for a key.
    focus::surrender();
  }

  const float W = events_ui::content_w(ImGui::GetContentRegionAvail().x);
  // The window's own size decides, not its size in points: the fit zooms a small window out.
  const bool compact = events_ui::compact_rows(gui.screen.width() * gui.zoom, gui.screen.height() * gui.zoom);
  const bool sideways = look::sideways();
  const events::Schedule* sched = app.loaded_schedule();
  std::vector<events::Event> listed = sched ? app.listed_events(now) : std::vector<events::Event>{};
  std::vector<ImGuiID> header_ids;

  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  // ---- header
  const auto [follow_label, follow_icon] = events_ui::follow_button(app.store.followed_teams.size());
  const std::string_view refresh_label = events_ui::refresh_label(app.catalog.events_pending, app.catalog.events_quiet);
  const kit::ButtonLayout rb = kit::button_layout(refresh_label, 6, 0, 1);
  const kit::ButtonLayout fb = kit::button_layout(follow_label, follow_icon, 0, 1);
  const float B = rb.w + 8 + fb.w;
  ImGui::GetStateStorage()->SetFloat(ImGui::GetID("events-header-buttons"), B);
  const ImGuiID follow_id = ImGui::GetID("events-follow-btn");
  const ImGuiID refresh_id = ImGui::GetID("events-refresh-btn");
  bool refresh = false, follow = false;
  auto draw_buttons = [&](bool refresh_first) {
    auto one = [&](bool is_refresh) {
      const kit::Response r = is_refresh ? kit::button_id(refresh_id, refresh_label, 6, false, 0, 1)
                                          : kit::button_id(follow_id, follow_label, follow_icon, false, 0, 1);
      (is_refresh ? refresh : follow) |= r.clicked;
      if (app.shell.tv_layout) {
        header_ids.push_back(r.id);
        mytv::tv_scroll(r);
      }
    };
    one(refresh_first);
    ImGui::SameLine(0, 8);
    one(!refresh_first);
  };
  const float x0 = ImGui::GetCursorPosX();
  if (sideways) {
    const float row_h = std::max(rb.h, (look::SIDEWAYS ? 40.0f : 36.0f) * 1.15f);
    const float y = ImGui::GetCursorPosY();
    if (sched) {
      chip_strip(app, listed, app.store.followed_teams.size(), follow_id, header_ids, false, W - B - 18);
      ImGui::SameLine(0, 0);
    }
    ImGui::SetCursorPos(ImVec2(x0 + W - B, y + (row_h - rb.h) / 2));
    draw_buttons(false);
    ImGui::SetCursorPos(ImVec2(x0, y + row_h));
    gap(8);
  } else {
    const look::Font tf = look::cond(32), sf = look::med(14);
    const std::string sub = events_ui::subtitle(sched ? std::string_view(sched->label) : std::string_view());
    const float T = look::text_w("Live Sports & Events", tf);
    const float y = ImGui::GetCursorPosY();
    ImGui::BeginGroup();
    say("Live Sports & Events", tf, look::text());
    say(sub, sf, look::dim());
    ImGui::EndGroup();
    const float block_h = ImGui::GetItemRectSize().y;
    if (events_ui::header_stacks(W, B, T)) {
      gap(8);
      draw_buttons(true);
    } else {
      ImGui::SetCursorPos(ImVec2(x0 + W - B, y + std::max(0.0f, (block_h - rb.h) / 2)));
      draw_buttons(false);
      ImGui::SetCursorPos(ImVec2(x0, y + std::max(block_h, rb.h)));
    }
    gap(12);
  }
  if (app.shell.tv_layout) {
    app.sports.follow_button = follow_id;
    if (auto t = mytv::tv_pick(header_ids)) app.kit.focus_next = t;
  }
  if (refresh && !app.catalog.events_pending) app.request_events(false);
  if (follow) app.sports.follow_open = true;

  // ---- body
  if (std::holds_alternative<std::monostate>(app.sports.schedule)) {
    ImGui::AlignTextToFramePadding();
    kit::spinner(gui.time, look::dim());
    ImGui::SameLine(0, 10);
    say("Finding events, please wait\xE2\x80\xA6", look::med(16), look::dim());
    gui.repaint_after(1.0 / 30);
  } else if (const auto* failed = std::get_if<ScheduleFailed>(&app.sports.schedule)) {
    const events_ui::Failure f = events_ui::failure_texts(failed->message);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + W);
    say(f.head, look::med(16), look::text(), true);
    if (f.detail) say(*f.detail, look::med(13), look::faint(), true);
    ImGui::PopTextWrapPos();
    gap(6);
    const kit::Response again = kit::button_k("Try Again", 6, false, 0, 1);
    if (app.shell.tv_layout) {
      std::vector<ImGuiID> ids{again.id};
      ids.insert(ids.end(), header_ids.begin(), header_ids.end());
      if (auto t = mytv::tv_pick(ids)) app.kit.focus_next = t;
    }
    if (again.clicked) app.request_events(false);
  } else {
    if (!sideways) {
      chip_strip(app, listed, app.store.followed_teams.size(), follow_id, header_ids, true, W);
      gap(10);
    }
    const auto shown = events_ui::chip_filter(std::move(listed), app.sports.league_pick, app.store.followed_teams);
    if (shown.empty()) {
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + W);
      say(events_ui::empty_text(app.sports.league_pick), look::med(16), look::dim(), true);
      ImGui::PopTextWrapPos();
      if (app.shell.tv_layout)
        if (auto t = mytv::tv_pick(header_ids)) app.kit.focus_next = t;
    } else {
      RowsOut out;
      std::vector<ImGuiID> row_ids;
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::BeginChild("##events-rows", ImVec2(std::min(W + 14, ImGui::GetContentRegionAvail().x), 0), false,
                        ImGuiWindowFlags_NoBackground);
      ImGui::PopStyleVar();
      event_rows(app, shown, now, W, compact, row_ids, out);
      ImGui::EndChild();
      if (app.shell.tv_layout) {
        row_ids.insert(row_ids.end(), header_ids.begin(), header_ids.end());
        if (auto t = mytv::tv_pick(row_ids)) app.kit.focus_next = t;
      }
      if (out.open) app.sports.event_open = std::move(out.open);
      if (out.game) event_game(app, gui, out.game->first, out.game->second);
    }
    event_dialog(app, gui);
  }
  ImGui::PopStyleVar();
  // The Follow Teams dialog last, in every state.
  follow_dialog(app, gui);
}

}  // namespace tulvitv::app
