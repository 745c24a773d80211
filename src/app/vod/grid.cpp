// The poster grid of the Movies and Series screens: header, jump rail, the scroll area of visible
// rows only, remote and keyboard navigation, and each title's menu.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.hpp"
#include "app/catalog/lists.hpp"
#include "app/look/fit.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/rail.hpp"
#include "app/menu/menu.hpp"
#include "app/vod/screen.hpp"
#include "app/vod/vod.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

// The grid panel of `vod`.
void App::vod_grid(Gui& gui, const vod::GridIn& in, vod::GridOut& out) {
  (void)gui;
  // in.list must not be null here. The reference is used for the whole call, so the list has to
  // stay alive and unchanged until the panel is drawn.
  const ItemView& list = *in.list;
  const size_t n = list.size();
  const vod::Words words = vod::words(in.kind);
  const std::string word(words.word);
  const bool sideways = in.layout == vod::Layout::Sideways;
  const bool narrow = in.layout == vod::Layout::Narrow;

  // Header row with the count and the sort control.
  ImGuiID sort_id = in.sort_id;
  // The sideways layout draws no header, so sort_id stays the one passed in; otherwise it becomes
  // the id of the button drawn here. The TV keys below use it to move focus up to the sort
  // control.
  if (!sideways) {
    const float row_h = narrow ? ((look::PHONE || look::SIDEWAYS) ? 46.0f : 40.0f) : 40.0f;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const look::Font hf = look::cond(18);
    std::string head = vod::header_text(n, in.search);
    // Keeps 200 points for the sort button, so a long search text is shortened instead of running
    // under it.
    if (narrow) head = look::fit(head, hf, std::max(w - 200, 0.0f));
    const ImVec2 hs = look::text_extent(head, hf);
    look::draw_text(ImGui::GetWindowDrawList(), hf, ImVec2(at.x, at.y + (row_h - hs.y) / 2), look::dim(), head);
    const float sw = sort_button_width();
    ImGui::SetCursorScreenPos(ImVec2(at.x + std::max(w - sw, 0.0f), at.y + (row_h - 40) / 2));
    sort_id = sort_button().id;
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + row_h));
    ImGui::Dummy(ImVec2(0, 0));
  }
  // Sort memory: a new order starts at the first title.
  {
    // On the first visit try_emplace stores the current order, so the test below finds no change
    // and the position survives. Only a later change of order resets it.
    int& last = vod.grid_sort.try_emplace(in.kind, catalog.vod_sort).first->second;
    if (last != catalog.vod_sort) vod.grid_position[in.kind] = 0;
    last = catalog.vod_sort;
  }
  if (!sideways) ImGui::Dummy(ImVec2(0, std::max(6 - ImGui::GetStyle().ItemSpacing.y, 0.0f)));

  // A reference into the stored map: keys, jumps, focus and clicks below write through it and the
  // next frame starts from there. pos is a copy clamped to the list, which may have become shorter
  // since, and the zero test keeps n - 1 from wrapping round.
  size_t& position = vod.grid_position[in.kind];
  const size_t pos = n == 0 ? 0 : std::min(position, n - 1);

  if (n == 0) {
    look::push_font(look::med(16));
    ImGui::PushStyleColor(ImGuiCol_Text, look::dim().vec4());
    const std::string t = vod::empty_text(in.kind, in.chosen, in.search, shell.tv_layout);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
    ImGui::TextUnformatted(t.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // Everything below relies on n being at least 1, as it uses n - 1 freely.
    return;
  }

  // Jump entries and geometry.
  // Built once per list on show and sort mode, not every frame.
  const std::vector<RailEntry>& entries = vod.jump_memo[in.kind].get(in.list, catalog.vod_sort);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The scroll area's own scroll bar stands inside the grid's width.
  const float bar = ImGui::GetStyle().ScrollbarSize;
  // The scroll bar's width is taken off first and added back to the child below. With 1000 points,
  // a bar of 10 and a rail of 28, the grid gets 950, the child spans 960 and the rail starts at
  // 972, leaving the 12-point gap.
  const vod::Grid g = vod::grid_geometry(avail.x - bar, catalog.vod_sort, !entries.empty(), in.layout, n);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float view_h = std::max(avail.y, 64.0f);

  // The scroll area's offset from the last frame.
  const std::string grid_key = "grid" + word;
  const ImGuiID grid_id = ImGui::GetID(grid_key.c_str());
  ImGuiWindow* prev = ImGui::FindWindowByID(grid_id);
  if (!prev) {
    // ImGui names child windows "{parent}/{name}_{id}".
    char title[512];
    std::snprintf(title, sizeof title, "%s/%s_%08X", ImGui::GetCurrentWindow()->Name, grid_key.c_str(), grid_id);
    prev = ImGui::FindWindowByName(title);
  }
  const float offset = prev ? prev->Scroll.y : 0.0f;
  // The steps below only record a wanted scroll and focus; both are applied once the child window
  // begins, and a later step replaces the wish of an earlier one.
  std::optional<float> scroll_to;
  std::optional<size_t> focus_to;  // TV: the poster that takes focus this frame
  bool swallow_ok = false;

  // A different list goes back to the top.
  {
    // What identifies the list on show: the category, the sort order and the query. The first
    // visit only records it, and a later difference in any of the three asks for the top.
    const std::pair<std::string, std::string> shown{in.chosen, std::to_string(catalog.vod_sort) + "|" + in.query};
    const auto [kept, fresh] = vod.grid_shown.try_emplace(in.kind, shown);
    const bool had = !fresh;
    auto& last = kept->second;
    if (had && last != shown) scroll_to = 0.0f;
    last = shown;
  }

  // Keys.
  const ImGuiID at_id = vod::poster_id(word, pos);
  if (shell.tv_layout) {
    if (kit::has_focus(at_id)) {
      const bool up = kit::key_pressed(Key::ArrowUp), down = kit::key_pressed(Key::ArrowDown);
      // ImGui's own navigation would otherwise move the focus as well, and one press would count
      // twice.
      if (up || down) ImGui::NavMoveRequestCancel();
      const vod::TvKeys t = vod::tv_keys(pos, n, g.columns, up, down, g.list, in.search_id != 0);
      if (t.position) {
        position = *t.position;
        focus_to = *t.position;
        // The scroll has to go with the focus: rows out of view are not submitted, so the target
        // poster could not receive focus until its row is drawn.
        scroll_to = vod::keep_row(g, scroll_to.value_or(offset), view_h, *t.position / g.columns);
      } else if (t.up == vod::TvKeys::Up::Sort && sort_id) {
        focus::give(sort_id);
      } else if (t.up == vod::TvKeys::Up::Search && in.search_id) {
        focus::give(in.search_id);
      }
    }
  } else if (!ImGui::GetIO().WantTextInput && !catalog.details_for && !pin.open() && focus::keys_free() && !menu::open()) {
    vod::DeskKeys k{kit::key_pressed(Key::ArrowLeft), kit::key_pressed(Key::ArrowRight),
                    kit::key_pressed(Key::ArrowUp), kit::key_pressed(Key::ArrowDown), kit::ok_pressed(false)};
    // Read before NavId is cleared, so an Enter in the same frame still counts as the focused
    // widget's and opens no title.
    const bool had_focus = GImGui->NavId != 0;
    // An arrow takes the focus away from any widget, and from then on the grid's own cursor
    // follows the arrows.
    if (k.any_arrow() && had_focus) {
      GImGui->NavId = 0;
      ImGui::NavMoveRequestCancel();
    }
    const vod::DeskStep s = vod::desk_keys(pos, n, g.columns, vod.grid_cursor, k, had_focus);
    vod.grid_cursor = s.cursor;
    if (s.moved) {
      position = s.position;
      scroll_to = vod::keep_row(g, scroll_to.value_or(offset), view_h, s.position / g.columns);
    }
    if (s.open) out.open = list[*s.open];
  }
  // Turning the wheel hides the cursor but keeps the position, so the next arrow brings it back at
  // the same title.
  if (ImGui::GetIO().MouseWheel != 0) vod.grid_cursor = false;

  // The jump rail, over the right edge.
  if (!entries.empty()) {
    const ImVec2 rmin(top.x + avail.x - g.rail_w, top.y), rmax(top.x + avail.x, top.y + view_h);
    if (auto target = jump_rail(word, rmin, rmax, entries, vod::poster_id(word, pos), kit.access_labels)) {
      position = std::min(*target, n - 1);
      // Puts the target's row at the top: title 17 in 5 columns is in row 3, so the scroll is
      // three pitches.
      scroll_to = static_cast<float>(position / g.columns) * g.pitch;
      if (shell.tv_layout) {
        focus_to = position;
        // Ignores clicks on posters for the rest of this frame, so the press that chose a jump
        // entry opens no title.
        swallow_ok = true;
      }
    }
  }

  // The scroll area of visible rows.
  if (scroll_to) {
    // The last row has no gap after it, so one ROW_GAP comes off the total. When all rows fit the
    // result would be negative, and zero keeps std::clamp's bounds in order.
    const float largest = std::max(static_cast<float>(g.rows) * g.pitch - vod::ROW_GAP - view_h, 0.0f);
    // A negative x tells ImGui to leave the horizontal scroll as it is.
    ImGui::SetNextWindowScroll(ImVec2(-1.0f, std::clamp(*scroll_to, 0.0f, largest)));
  }
  // Only visible rows are submitted, so ImGui can't measure the full height itself; without this
  // the scroll bar would cover just the drawn rows.
  ImGui::SetNextWindowContentSize(ImVec2(g.grid_w, std::max(static_cast<float>(g.rows) * g.pitch - vod::ROW_GAP, 64.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::SetCursorScreenPos(top);
  ImGui::BeginChild(grid_id, ImVec2(g.grid_w + bar, view_h), false, ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const float scroll = ImGui::GetScrollY();
  // ImGui has already taken the scroll off this start position, so adding row * pitch gives a
  // screen position directly.
  const ImVec2 origin = win->DC.CursorStartPos;
  const auto [first, last] = vod::visible_rows(g, scroll, view_h);
  // Taken again from position, because keys or the rail may have moved it since pos was read.
  const size_t clamped = std::min(position, n - 1);
  std::optional<bool> return_focus;
  if (vod.details_return_focus) return_focus = true;

  for (size_t row = first; row < last; ++row) {
    for (size_t c = 0; c < g.columns; ++c) {
      const size_t i = row * g.columns + c;
      if (i >= n) break;
      const api::Item& it = list[i];
      const ImVec2 at(origin.x + static_cast<float>(c) * (g.cell_w + vod::CELL_GAP), origin.y + static_cast<float>(row) * g.pitch);
      ImGui::SetCursorScreenPos(at);
      const std::optional<float> prog = vod::title_progress(store.resumes, in.kind, it.id);
      const ImGuiID id = vod::poster_id(word, i);
      if (shell.tv_layout && focus_to && *focus_to == i) kit::give_focus(id, win);
      // The request to return focus is cleared only when its poster is drawn, so it stays pending
      // while that row is out of view.
      if (shell.tv_layout && i == clamped && return_focus) {
        kit::give_focus(id, win);
        vod.details_return_focus = false;
        return_focus.reset();
      }
      kit::Response r;
      if (shell.tv_layout) {
        const bool lit = kit::has_focus(id);
        if (g.list) vod::title_row(kit.textures, it, g.cell_w, prog.has_value(), prog.value_or(0), lit, false, 0);
        else vod::poster(kit.textures, it, g.cell_w, g.poster_h, prog.has_value(), prog.value_or(0), lit, false, true, 0);
        const ImVec2 size(g.cell_w, g.list ? 96.0f : g.poster_h + 48);
        // On TV the card above is drawn without input and this rectangle takes the focus and
        // clicks. Its height must match the drawing: 96 for a list row, or the artwork plus 48 for
        // the title.
        r = kit::sense_rect(id, at, ImVec2(at.x + size.x, at.y + size.y), false);
        if (r.focused) {
          if (kit::key_pressed(Key::ArrowUp) || kit::key_pressed(Key::ArrowDown)) ImGui::NavMoveRequestCancel();
          // Left and Right are left to ImGui, and whichever poster ends up focused writes its
          // index back here.
          position = i;
          if (r.min.y < win->InnerClipRect.Min.y || r.max.y > win->InnerClipRect.Max.y)
            ImGui::ScrollToRect(win, ImRect(r.min, r.max), ImGuiScrollFlags_KeepVisibleEdgeY);
        }
        if (i == clamped) kit.focus_next = id;
      } else {
        const bool lit = vod.grid_cursor && i == clamped;
        if (g.list) r = vod::title_row(kit.textures, it, g.cell_w, prog.has_value(), prog.value_or(0), lit, true, id);
        else r = vod::poster(kit.textures, it, g.cell_w, g.poster_h, prog.has_value(), prog.value_or(0), lit, true, true, id);
        if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      }
      if (r.clicked && !swallow_ok) {
        out.open = it;
        position = i;
      }
      // The title's menu.
      if (menu::wanted(r)) {
        // A locked title counts as not playable if either the title itself or its category is
        // marked adult.
        const bool playable = catalog.unlocked || !(it.adult || cat_adult(in.kind, it.category_id));
        const store::Resume* resume = vod::title_resume(store.resumes, in.kind, it.id);
        const auto entries_menu = vod::poster_menu(in.kind, playable, resume,
                                                   store.has_fav(std::string(words.word), it.id), store.kids);
        std::vector<std::string> labels;
        labels.reserve(entries_menu.size());
        for (const auto& e : entries_menu) labels.push_back(e.first);
        if (auto pick = menu::menu(r, it.name, labels)) {
          // The labels were copied in menu order, so the picked index also finds the action.
          const vod::Poster p = entries_menu[*pick].second;
          out.action = std::pair{it, p};
          // Poster ids follow the place in the list, so the neighbour's id can be named now,
          // before the caller acts on out.action and the list shrinks.
          if (auto back = vod::refocus_after(p, in.chosen, i, n, shell.tv_layout)) menu::focus_after(vod::poster_id(word, *back));
        }
      }
    }
  }
  ImGui::EndChild();
}

}  // namespace tulvitv::app
