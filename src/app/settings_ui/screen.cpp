// The Settings screen: the page list (a framed side column, or the "Settings" drop-down on a
// narrow portrait window and sideways) beside the chosen page, and the TV layout's moves between
// them.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/settings_ui/screen.hpp"
#include "app/apppages_ui/layout.hpp"
#include "app/look/fit.hpp"
#include "app/look/theme.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/sheet.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"
#include "app/settings_ui/rules.hpp"

namespace tulvitv::app {

namespace {

constexpr float MARGIN = 14;

// A framed column of `size` (frame included): panel fill, corner radius 4, a 1-point outline, an
// inner margin of 14; `body` draws inside a child window that scrolls vertically.
template <class Body>
ImRect column(const char* id, ImVec2 size, float spacing_y, Body&& body) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 q(p.x + size.x, p.y + size.y);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, q, look::panel(), 4);
  dl->AddRect(p, q, look::rule(), 4, 0, 1);
  ImGui::SetCursorScreenPos(ImVec2(p.x + MARGIN, p.y + MARGIN));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, spacing_y));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  ImGui::BeginChild(id, ImVec2(std::max(1.0f, size.x - 2 * MARGIN), std::max(1.0f, size.y - 2 * MARGIN)), false);
  body();
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  ImGui::SetCursorScreenPos(p);
  ImGui::Dummy(size);
  return ImRect(p, q);
}

// An invisible focus target: focusable, never clicked, no size.
void target(ImGuiID id) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImRect r(p, ImVec2(p.x + 1, p.y + 1));
  ImGui::ItemSize(ImVec2(0, 0));
  if (ImGui::ItemAdd(r, id)) focus::note(id, r.Min, r.Max, ImGui::GetCurrentWindow());
}

}  // namespace

void settings_ui::screen(App& app, Gui& gui) {
  namespace su = settings_ui;
  ImGuiStorage* st = ImGui::GetStateStorage();
  const ImGuiID on_page_key = ImGui::GetID("settings-tv-on-page");
  const ImGuiID start_id = ImGui::GetID("settings-tv-start");
  const ImGuiID end_id = ImGui::GetID("settings-tv-end");
  auto& right_from = app.settings.tv_right_from;
  auto& last_rows = app.settings.list_rows;
  const bool tv = app.shell.tv_layout;

  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float full_h = avail.y;
  // The window's shape in pixels, as the sign-in screen judges a narrow portrait window.
  const bool dd = su::dropdown_layout(gui.screen.width() * gui.zoom, gui.screen.height() * gui.zoom, look::SIDEWAYS);

  // A jump into the page: Right on a list row.
  const auto before = focus::focused();
  const bool on_row_before = before && std::find(last_rows.begin(), last_rows.end(), *before) != last_rows.end();
  const bool jump = tv && !dd && before && !right_from && on_row_before && kit::key_pressed(Key::ArrowRight);
  const std::optional<ImGuiID> from = right_from;

  std::vector<ImGuiID> rows;
  ImGuiID current_row = 0;
  ImRect page_rect;
  auto page = [&] {
    if (jump || from) target(start_id);
    body(app, gui);
    if (from) target(end_id);
    if (tv) apppages::follow_focus();
  };

  if (!dd) {
    const float list_w = su::list_width(avail.x);
    column("##settings-list", ImVec2(list_w + 2 * MARGIN, std::max(0.0f, full_h - 30) + 2 * MARGIN), 4, [&] {
      for (const su::Entry& e : su::entries()) {
        const kit::Response r = kit::category_row(e.label, e.page == app.shell.settings_page, false);
        rows.push_back(r.id);
        if (e.page == app.shell.settings_page) current_row = r.id;
        if (r.clicked) app.shell.settings_page = e.page;
      }
      if (tv) apppages::follow_focus();
    });
    ImGui::SameLine(0, 16);
    const float page_w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    page_rect = column("##settings-page", ImVec2(page_w, std::max(0.0f, full_h - 30) + 2 * MARGIN), 6, page);
  } else {
    const auto& labels = su::entry_labels();
    if (auto pick = menu::dropdown("Settings", labels, su::entry_of(app.shell.settings_page)); pick && *pick < labels.size())
      app.shell.settings_page = su::entries()[*pick].page;
    const float gap = std::max(0.0f, 16 - ImGui::GetStyle().ItemSpacing.y);
    ImGui::Dummy(ImVec2(0, gap));
    const ImVec2 rest = ImGui::GetContentRegionAvail();
    page_rect = column("##settings-page", ImVec2(std::max(1.0f, rest.x), std::max(1.0f, rest.y - 2)), 6, page);
  }
  last_rows = rows;
  if (!tv) return;

  // The page's row is where lost focus goes.
  if (current_row) app.kit.focus_next = current_row;
  const auto now = focus::focused();
  if (jump) {
    focus::give(start_id);
    app.hook.focus_step = FocusStep::Next;
    right_from = *before;
    gui.repaint();
  } else if (from) {
    right_from.reset();
    const auto r = now ? focus::where(*now) : std::nullopt;
    const bool inside = r && *now != end_id && *now != start_id && page_rect.Contains(ImRect(r->first, r->second));
    if (!inside) focus::give(*from);
  }

  // Back to the list.
  const bool row_now = now && std::find(rows.begin(), rows.end(), *now) != rows.end();
  if (st->GetBool(on_page_key, false) && !focus::modal_open() && current_row) {
    // The focus was on the page at the end of the last frame: a row that has it now gained it.
    const bool gained = row_now;
    if (gained || kit::consume_key(Key::Escape)) focus::give(current_row);
  }
  const auto after = focus::focused();
  const bool row_after = after && std::find(rows.begin(), rows.end(), *after) != rows.end();
  st->SetBool(on_page_key, after && !row_after && !jump);
}

}  // namespace tulvitv::app
