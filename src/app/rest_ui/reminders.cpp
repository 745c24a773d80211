// The Reminders tab of My recordings: the profile's reminders, oldest start first, each with
// Remove and, once started, Watch; ended ones are pruned as the tab is drawn.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/mytv/mytv.hpp"
#include "app/apppages_ui/layout.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/time_format.hpp"
#include "app/kit/focus.hpp"
#include "app/rest_ui/reminders.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "app/vod/hover.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

namespace {

// Here cy is the vertical centre of the text, not its top; the position is rounded to whole
// points.
void text_left(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(std::round(x), std::round(cy - sz.y / 2)), col, t);
}

}  // namespace

// Clicks are only noted in the optionals while the rows are drawn and are acted on after the loop,
// so neither the stored list nor the screen changes halfway through a frame.
void App::reminders(Gui& gui) {
  // Whole seconds, read once, so pruning and every row's started state and tag judge by the same
  // moment.
  const int64_t now = store::now_ms() / 1000;
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  // Ended reminders go; the list is saved with the profile's next save.
  store.drop_ended_reminders(now);
  std::optional<ImGuiID> target;
  std::optional<Screen> go;
  std::optional<size_t> remove;
  std::optional<store::Reminder> watch_it;

  if (store.reminders.empty()) {
    settings_ui::copy(rest_ui::NO_REMINDERS);
    ImGui::Dummy(ImVec2(0, 8 - ImGui::GetStyle().ItemSpacing.y));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    const kit::Response guide = kit::button_k("Open the Full Guide", look::NO_ICON, false, 0, 1);
    ImGui::SameLine();
    const kit::Response sports = kit::button_k("Open Live Sports", look::NO_ICON, false, 0, 1);
    ImGui::PopStyleVar();
    target = guide.id;
    if (guide.clicked) go = Screen::Guide;
    if (sports.clicked) go = Screen::Events;
  } else {
    // The rows are drawn from a copy, so each reference r stays valid whatever happens to the
    // stored list; the index i is later used on the stored list itself.
    const std::vector<store::Reminder> list = store.reminders;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
    for (size_t i = 0; i < list.size(); ++i) {
      const store::Reminder& r = list[i];
      const rest_ui::ReminderRow row = rest_ui::reminder_row(ImGui::GetContentRegionAvail().x);
      const bool on = rest_ui::started(r, now);
      const ImVec2 min = ImGui::GetCursorScreenPos();
      const ImVec2 max(min.x + row.w, min.y + row.h);
      // The dummy reserves the row's space in the layout and moves the cursor to where the next
      // row starts. That place is kept in `after`, since the button area below moves the cursor
      // back inside the row.
      ImGui::Dummy(ImVec2(row.w, row.h));
      const ImVec2 after = ImGui::GetCursorScreenPos();
      ImDrawList* dl = ImGui::GetWindowDrawList();
      dl->AddRectFilled(min, max, look::panel(), 4);
      dl->AddRect(min, max, look::rule(), 4);
      const std::string tag = rest_ui::reminder_tag(r, now);
      const look::Color tag_fill = on ? look::text() : look::panel2();
      const look::Color tag_text = on ? look::bg() : look::dim();
      const std::string line = rest_ui::reminder_line(r);
      const float right = max.x;
      if (row.narrow) {
        kit::bug(dl, ImVec2(min.x + 12, min.y + 6), tag, tag_fill, tag_text);
        // The text ends where the button area begins, or 4 points earlier when the reminder has
        // not started. In a row 400 wide, a started one gets 400 - 12 - 100 = 288 points and a
        // waiting one 284. The clamp keeps a very narrow row from giving a negative width.
        const float tw = std::max(right - (min.x + 12) - (on ? 100.0f : 104.0f), 0.0f);
        text_left(dl, look::med(17), min.x + 12, min.y + 40, look::text(), look::fit(r.title, look::med(17), tw));
        text_left(dl, look::med(13), min.x + 12, min.y + 59, look::dim(), look::fit(line, look::med(13), tw));
      } else {
        // A started reminder shows its tag alone, centred in height; one still waiting has the tag
        // higher up, with the start time beneath it.
        if (on) {
          kit::bug(dl, ImVec2(min.x + 16, (min.y + max.y) / 2 - 11), tag, tag_fill, tag_text);
        } else {
          kit::bug(dl, ImVec2(min.x + 16, min.y + 8), tag, tag_fill, tag_text);
          text_left(dl, look::cond(20), min.x + 16, min.y + 46, look::dim(), fmt_time(r.start));
        }
        const float tw = std::max(right - (min.x + 140) - (on ? 214.0f : 120.0f), 0.0f);
        text_left(dl, look::med(18), min.x + 140, min.y + 22, look::text(), look::fit(r.title, look::med(18), tw));
        text_left(dl, look::med(14), min.x + 140, min.y + 44, look::dim(), look::fit(line, look::med(14), tw));
      }

      // The buttons in a child area inside the row.
      ImVec2 bmin, bmax;
      if (row.narrow) {
        bmin = ImVec2(right - 100, min.y + 6);
        bmax = ImVec2(right - 8, max.y - 6);
      } else {
        bmin = ImVec2(right - 12 - (on ? 214.0f : 120.0f), min.y + 12);
        bmax = ImVec2(right - 12, max.y - 12);
      }
      ImGui::SetCursorScreenPos(bmin);
      // Every row uses the same child name and button labels, so the row index keeps their ImGui
      // ids apart. The ids therefore follow the position in the list, not the reminder.
      ImGui::PushID(static_cast<int>(i));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 4));
      ImGui::BeginChild("##reminder-buttons", ImVec2(bmax.x - bmin.x, bmax.y - bmin.y), false,
                        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                            ImGuiWindowFlags_NoScrollWithMouse);
      kit::Response rm, wt;
      if (row.narrow) {
        // A narrow row stacks its buttons, Watch above Remove, both 92 wide to fill the area from
        // right - 100 to right - 8.
        if (on) wt = kit::button_k("Watch", 8, true, 92, 1);
        rm = kit::button_k("Remove", look::NO_ICON, false, 92, 1);
      } else {
        // Right to left: Remove at the right end, Watch to its left.
        const float rw = kit::button_layout("Remove", look::NO_ICON, 0, 1).w;
        const float avail = bmax.x - bmin.x;
        // Remove is submitted first although it stands on the right, so its place does not depend
        // on Watch. With 214 available, Remove 100 wide and Watch 90 wide, Remove starts at 114
        // and Watch at 214 - 100 - 8 - 90 = 16, leaving 8 between them.
        ImGui::SetCursorPosX(avail - rw);
        rm = kit::button_k("Remove", look::NO_ICON, false, 0, 1);
        if (on) {
          const float ww = kit::button_layout("Watch", 8, 0, 1).w;
          ImGui::SameLine(avail - rw - 8 - ww);
          wt = kit::button_k("Watch", 8, true, 0, 1);
        }
      }
      vod::hover_text(rm, "Delete This Reminder");
      ImGui::EndChild();
      ImGui::PopStyleVar(2);
      ImGui::PopID();
      ImGui::SetCursorScreenPos(after);
      // The first row's Remove button becomes the focus target, as every row has one while Watch
      // appears only on started rows.
      if (i == 0) target = rm.id;
      if (rm.clicked) remove = i;
      if (wt.clicked) watch_it = r;
    }
    ImGui::PopStyleVar();
  }

  // The index was taken from the copy, so it is checked against the stored list's present size
  // before erasing.
  if (remove && *remove < store.reminders.size()) {
    store.reminders.erase(store.reminders.begin() + static_cast<std::ptrdiff_t>(*remove));
    save_store();
    toast(gui, "Reminder removed.");
  }
  // When no live channel is found for the reminder's stream id, the click has no effect.
  if (watch_it)
    if (auto ch = live_item(watch_it->stream_id)) play_channel(gui, *ch);
  if (go) shell.screen = *go;
  // Only the TV layout is offered a focus target: the guide button when the list was empty,
  // otherwise the first row's Remove.
  if (shell.tv_layout) {
    if (target) kit.focus_next = target;
    mytv::tv_follow_focus();
  }
}

}  // namespace tulvitv::app
