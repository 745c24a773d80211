// The Full Guide mode of Watch TV for one frame: the control row and the preview box, the detail
// strip and the time header, the rows, then the outcomes and the options popup. The pieces are in
// controls.cpp, strip.cpp and rows.cpp; what they decide lives in app/guide/rules.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.hpp"
#include "app/guide/guide.hpp"
#include "app/look/fit.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/sheet.hpp"
#include "app/kit/controls.hpp"
#include "app/vod/hover.hpp"

namespace tulvitv::app {

namespace {

constexpr const char* OPTIONS_POPUP = "##guide-options";

// The child window `name` of the current window, as ImGui 1.86 names children; null before it
// was first drawn.
ImGuiWindow* child_window(const char* name) {
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  const ImGuiID id = parent->GetID(name);
  char title[512];
  std::snprintf(title, sizeof title, "%s/%s_%08X", parent->Name, name, id);
  return ImGui::FindWindowByName(title);
}

// The current channel's row in `list`, searched only when the list or the channel changed.
std::optional<size_t> current_row(App& app, const ItemList& list) {
  auto& c = app.guide.guide_row;
  const bool fresh = c.list == list.get() && c.channel == app.catalog.live_channel &&
                     (!c.row || (*c.row < list->size() && (*list)[*c.row].id == *app.catalog.live_channel));
  if (!fresh) {
    c.list = list.get();
    c.channel = app.catalog.live_channel;
    c.row.reset();
    if (app.catalog.live_channel)
      for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].id == *app.catalog.live_channel) {
          c.row = i;
          break;
        }
  }
  return c.row;
}

// Closes the popup `id` (and any above it) when it is open without being drawn any more.
void close_popup(ImGuiID id) {
  ImGuiContext& g = *GImGui;
  for (int i = 0; i < g.OpenPopupStack.Size; ++i)
    if (g.OpenPopupStack[i].PopupId == id) {
      ImGui::ClosePopupToLevel(i, true);
      return;
    }
}

}  // namespace

// The guide for one frame (the router draws the mode switch first). Named for the grid, as
// `guide` is the guide map.
void guide::grid(App& app, Gui& gui) {
  // The catalogue gate draws its own text.
  if (!app.catalog_status(gui, api::Kind::Live)) return;
  // Groups and the layout class.
  const std::vector<GroupRow> groups = app.live_groups(false);
  const live::Geometry geo = live::geometry(gui.screen.width(), gui.screen.height(), look::SIDEWAYS);
  const bool portrait = geo == live::Geometry::Portrait, sideways = geo == live::Geometry::Sideways;
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const ImVec2 area_top = ImGui::GetCursorScreenPos();
  const float area_left = area_top.x;
  const float area_right = area_left + ImGui::GetContentRegionAvail().x;
  const float spacing_y = ImGui::GetStyle().ItemSpacing.y;
  auto gap = [&](float h) { ImGui::Dummy(ImVec2(0, std::max(h - spacing_y, 0.0f))); };

  // The group control.
  std::optional<std::pair<std::string, bool>> picked;
  ImGuiID side_id = 0;
  std::optional<Rect> control_row;
  if (sideways) {
    side_id = app.side_groups(groups, picked);
  } else {
    ImGui::BeginGroup();
    const ImGuiID id = guide::group_control(app, geo, groups, picked);
    ImGui::EndGroup();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    control_row = Rect{{a.x, a.y}, {b.x, b.y}};
    // The mode switch above (Watch TV's) moves down to the control where it was last drawn.
    app.live.guide_box = live::Spot{id, win, *control_row};
  }

  // A picked group, through the parental gate.
  if (picked) app.guarded(gui, picked->second, Action{Action::OpenGroup{picked->first}});

  // The channel list and the number entry (read before the preview, which shows the current
  // channel).
  ItemList list = app.live_channels(false);
  std::optional<api::Item> jumped = app.number_jump(gui, *list);
  if (jumped) {
    app.catalog.live_channel = jumped->id;
    list = app.live_channels(false);
  }
  const std::optional<size_t> cur = current_row(app, list);

  // The preview box beside the control row, where it clears the controls.
  if (control_row && !list->empty()) {
    const api::Item& ch = (*list)[cur.value_or(0)];
    const float bottom = control_row->max.y, top = area_top.y - 58;
    const float h = bottom - top, w = h * 16 / 9;
    const ImVec2 bmin(area_right - w, top), bmax(area_right, bottom);
    if (h > 0 && bmin.x >= std::max(area_left + 608, control_row->max.x) + 16) {
      const kit::Response r = kit::sense_rect(ImGui::GetID("guide-preview"), bmin, bmax, false);
      ImDrawList* dl = ImGui::GetWindowDrawList();
      dl->AddRectFilled(bmin, bmax, look::bg(), 4);
      const Rect pic{{bmin.x + 1, bmin.y + 1}, {bmax.x - 1, bmax.y - 1}};
      if (!(r.visible && app.preview_show(gui, ch, pic))) {
        const ImVec2 c((bmin.x + bmax.x) / 2, (bmin.y + bmax.y) / 2);
        app.logo_at(dl, ImVec2(c.x - 40, c.y - 24), ImVec2(c.x + 40, c.y + 24), ch.icon, ch.name, app.look.palette);
      }
      dl->AddRect(ImVec2(bmin.x + 0.5f, bmin.y + 0.5f), ImVec2(bmax.x - 0.5f, bmax.y - 0.5f),
                  r.hovered ? look::text().u32() : look::rule().u32(), 4, 0, 1);
      vod::hover_text(r, "Watch " + ch.name);
      if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      if (r.clicked) app.play_channel(gui, ch);
    }
  }
  if (!sideways) gap(10);

  // The window.
  const int64_t now = app.guide.guide_now ? app.guide.guide_now() : live::now_secs();
  guide::Frame f;
  f.win = guide::window(geo, now, app.guide.guide_offset, ImGui::GetContentRegionAvail().x, area_left);
  f.portrait = portrait;
  f.sideways = sideways;
  f.list = list.get();
  f.current = cur;
  f.pitch = guide::row_pitch(spacing_y);

  // Entry and group change.
  const bool entered = kit::entered(guide::SHOWN_KEY);
  auto& seen = app.guide.guide_group_seen;
  const bool unchanged = seen && *seen == app.catalog.live_group;
  if (entered || !unchanged) app.guide.guide_selected.reset();

  // The detail strip: the selected programme, else the current channel's programme on now.
  std::optional<guide::Selected> sel = app.guide.guide_selected;
  if (!sel && !list->empty()) {
    const api::Item& ch = (*list)[cur.value_or(0)];
    if (const api::Programme* p = guide::on_now(app.progs(ch.id), now)) sel = guide::Selected{ch.id, *p};
  }
  if (sel && !sideways) {
    guide::strip(app, f, *sel);
    gap(8);
  }

  // The time header (the sideways steps in its channel column).
  const guide::HeaderOut head = guide::header(app, f);
  if (head.steps) app.live.guide_box = live::Spot{side_id, win, *head.steps};

  // This frame's focus entries.
  f.ask = std::exchange(app.guide.guide_ask, std::nullopt);
  const std::optional<guide::FocusSpot> spot = std::exchange(app.guide.guide_spot, std::nullopt);

  // On entry or a group change the current channel's row goes to the top.
  std::optional<float> scroll_to;
  if (entered || !unchanged) {
    seen = app.catalog.live_group;
    scroll_to = static_cast<float>(cur.value_or(0)) * f.pitch;
  }

  // The page keys keep the focused time while the row moves by a page.
  const float view_h = std::max(ImGui::GetContentRegionAvail().y, 1.0f);
  const auto [pg_up, pg_down] = app.page_key();
  // While a player covers the guide, the page keys are the player's.
  if (pg_up != pg_down && app.live_gate_clear() && !app.watching.watch && !app.guide.guide_target && !menu::open() && app.keys_free() &&
      !list->empty()) {
    // The toolkit's own page move would put the focus on the page's edge next frame.
    ImGui::NavMoveRequestCancel();
    const size_t page = static_cast<size_t>(view_h / f.pitch);
    ImGuiWindow* rows_win = child_window("guide-rows");
    const float offset = rows_win ? rows_win->Scroll.y : 0.0f;
    const auto [row, to] = kit::page_scroll(spot ? std::optional<size_t>(spot->row) : std::nullopt, page,
                                             list->size(), pg_down, offset, f.pitch, view_h);
    scroll_to = to;
    if (spot && row && *row < list->size()) f.ask = guide::FocusAsk{(*list)[*row].id, spot->t};
  }

  // A channel chosen by number: its row on top, its channel cell focused.
  if (jumped) {
    if (cur) scroll_to = static_cast<float>(*cur) * f.pitch;
    f.ask = guide::FocusAsk{jumped->id, std::nullopt};
  }

  // The arrows, then the rows.
  f.left = kit::key_pressed(Key::ArrowLeft);
  f.right = kit::key_pressed(Key::ArrowRight);
  // Watch TV's row focus is this frame's current row: none until the rows below draw one.
  app.live.row_focus.reset();
  guide::rows(app, gui, f, scroll_to);
  if (app.shell.tv_layout && app.live.row_focus) app.kit.focus_next = app.live.row_focus->id;

  // A new group moves the remote's focus to its current row.
  if (app.shell.tv_layout && !entered && !unchanged && app.live.row_focus) kit::give_focus(app.live.row_focus->id, app.live.row_focus->window);

  // The now badge over the header.
  guide::now_badge(f, head.bottom);

  // Outcomes.
  if (f.watch) {
    app.catalog.live_channel = f.watch->id;
    app.play_channel(gui, *f.watch);
  }
  if (f.catchup) {
    app.catalog.live_channel = f.catchup->first.id;
    app.play_timeshift(gui, f.catchup->first, f.catchup->second);
  }
  if (f.options) {
    app.catalog.live_channel = f.options->first.id;
    app.guide.guide_target = std::pair{f.options->first.id, f.options->second};
  }

  // The options popup.
  const ImGuiID popup_id = win->GetID(OPTIONS_POPUP);
  std::optional<api::Item> target_ch = app.guide.guide_target ? app.live_item(app.guide.guide_target->first) : std::nullopt;
  if (app.guide.guide_target && !target_ch) app.guide.guide_target.reset();
  if (app.guide.guide_target) {
    if (!ImGui::IsPopupOpen(OPTIONS_POPUP)) ImGui::OpenPopup(OPTIONS_POPUP);
    const ImVec2 screen(gui.screen.width(), gui.screen.height());
    ImGui::SetNextWindowPos(ImVec2(gui.screen.min.x + screen.x / 2, gui.screen.min.y + screen.y / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // The toolkit dims behind a modal when the frame ends, with the colour as it stands then.
    ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 100.0f / 255.0f);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, look::panel().vec4());
    ImGui::PushStyleColor(ImGuiCol_Border, look::rule().vec4());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    const float margin = sideways ? 16.0f : 24.0f;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
    const bool shown = ImGui::BeginPopupModal(OPTIONS_POPUP, nullptr,
                                              ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                  ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                                  ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    if (shown) {
      const api::Programme p = app.guide.guide_target->second;
      const bool done = options(app, gui, *target_ch, p, now, sideways);
      if (done || kit::modal_dismissed()) {
        app.guide.guide_target.reset();
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
  } else {
    close_popup(popup_id);
  }

  // The focus goes back to the cell that opened the popup.
  if (!app.guide.guide_target && app.shell.tv_layout && !focus::modal_open()) {
    if (auto opener = std::exchange(app.guide.guide_opener, std::nullopt))
      kit::give_focus(opener->id, opener->window);
  }
}

}  // namespace tulvitv::app
