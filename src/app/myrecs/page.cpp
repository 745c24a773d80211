// The My recordings page: the tab strip or column, the Recordings list with its keys, rows and
// context menus, the empty state, the Downloads tab and the Reminders tab.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cmath>

#include "app/app.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/time_format.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"
#include "app/menu/menu.hpp"
#include "app/myrecs/myrecs.hpp"
#include "localrec/schedules.hpp"
#include "localrec/storage.hpp"

namespace tulvitv::app::myrecs {

// Hashed without a window's id stack, so the id is the same wherever it is asked for.
ImGuiID tab_id() {
  static const ImGuiID id = ImHashStr("myrecs-tab");
  return id;
}

// An unset value reads as 0, the Recordings tab, and a number outside 0 to 2 falls back to it too,
// so the cast and the label lookup stay in range.
Tab tab() {
  const int v = kit::mem().ints.GetInt(tab_id(), 0);
  return v >= 0 && v <= 2 ? static_cast<Tab>(v) : Tab::Recordings;
}

void set_tab(Tab t) { kit::mem().ints.SetInt(tab_id(), static_cast<int>(t)); }

}  // namespace tulvitv::app::myrecs

namespace tulvitv::app {

namespace {

// Height of a row's click area. The painted box is inset 3 px at top and bottom, which leaves 54
// px of box and a 6-px gap between neighbours.
constexpr float ROW_H = 60;

// A framed pane of the given outer size: panel fill, radius 4, a 1-px outline and `margin` inside.
bool begin_pane(const char* id, ImVec2 size, float margin, ImGuiWindowFlags flags = 0) {
  const auto look = kit::frame();
  ImGui::PushStyleColor(ImGuiCol_ChildBg, look.fill.vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look.stroke.vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, look.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, look.stroke_w);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
  // The caller must call EndChild whether or not this returns true.
  const bool open = ImGui::BeginChild(id, size, true, flags);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  return open;
}

// `x` is the left edge and `cy` the vertical middle of the text.
void text_at(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, t);
}

void centred(std::string_view text, const look::Font& f, look::Color col, float width) {
  look::note_text(text);
  look::push_font(f);
  // Measured with wrapping at `width`, so a long text yields the width of its widest wrapped line.
  // The block as a whole is centred; its lines stay left-aligned inside it.
  const float w = std::min(ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, width).x, width);
  const float x0 = ImGui::GetCursorPosX();
  ImGui::SetCursorPosX(x0 + std::max(0.0f, (ImGui::GetContentRegionAvail().x - w) / 2));
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Moving to another row disarms a pending delete, so a confirmation given for one recording cannot
// carry over to the next. Choosing the same row again returns early and leaves it armed.
void App::rec_select(const std::string& key) {
  if (recs.rec_selected == key) return;
  recs.rec_selected = key;
  recs.rec_confirm = false;
}

// Draws the tab buttons and the body of the current tab. The tab is read once at the top and a
// press is only stored at the end, so buttons and body agree for the whole frame.
void App::my_recordings(Gui& gui) {
  const myrecs::Tab tab = myrecs::tab();
  // Both conditions must hold: an 800 x 1200 window gets the strip above the body, while 1000 x
  // 1400 keeps the side column.
  const bool portrait = gui.screen.width() < gui.screen.height() && gui.screen.width() < 900;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float H = avail.y;
  const float side_w = look::SIDEWAYS ? 130 : avail.x < 1100 ? 170 : 220;
  const float tab_h = look::PHONE || look::SIDEWAYS ? 46 : 40;
  std::optional<myrecs::Tab> pressed;
  ImGuiID tab_ids[3] = {0, 0, 0};

  auto tab_button = [&](myrecs::Tab t, ImVec2 size, bool centre) {
    const std::string_view label = myrecs::kTabLabels[static_cast<int>(t)];
    ImGui::PushID("recs-tab");
    const ImGuiID id = ImGui::GetID(label.data(), label.data() + label.size());
    ImGui::PopID();
    const kit::Response r = kit::sense(id, size);
    // Kept for the TV focus below and for rec_list, which leaves the arrow keys to a focused tab
    // button.
    tab_ids[static_cast<int>(t)] = id;
    const bool selected = t == tab;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (selected) dl->AddRectFilled(r.min, r.max, look::panel2(), 4);
    if (r.ring()) kit::inner_rect(dl, r.min, r.max, look::text(), 4, 2);
    else if (r.hovered) kit::inner_rect(dl, r.min, r.max, look::text(), 4, 1);
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const look::Font f = look::med(16);
    const ImVec2 sz = look::text_extent(label, f);
    const float x = centre ? (r.min.x + r.max.x - sz.x) / 2 : r.min.x + 12;
    look::draw_text(dl, f, ImVec2(x, (r.min.y + r.max.y - sz.y) / 2), selected ? look::text() : look::dim(), label);
    kit.access_labels[id] = std::string(label) + (selected ? ", selected" : "");
    if (r.clicked) pressed = t;
  };

  if (portrait) {
    // The strip of thirds above the body.
    const float inner_w = avail.x - 12;
    if (begin_pane("##recs-strip", ImVec2(avail.x, tab_h + 14), 6,
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
      for (int i = 0; i < 3; ++i) {
        if (i > 0) ImGui::SameLine(0, 0);
        tab_button(static_cast<myrecs::Tab>(i), ImVec2(inner_w / 3, tab_h), true);
      }
      ImGui::PopStyleVar();
    }
    ImGui::EndChild();
    // ImGui adds its item spacing before and after this spacer, so both are taken off to make a
    // 16-px gap: with a spacing of 4 the spacer is 8 px.
    ImGui::Dummy(ImVec2(0, std::max(16 - 2 * ImGui::GetStyle().ItemSpacing.y, 0.0f)));
    // Set before the body is drawn, so rec_list or rec_empty can replace it with the selected row
    // or the guide button.
    if (shell.tv_layout) kit.focus_next = tab_ids[static_cast<int>(tab)];
    recs_tab(gui, tab, ImGui::GetContentRegionAvail().y);
  } else {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(16, ImGui::GetStyle().ItemSpacing.y));
    if (begin_pane("##recs-tabs", ImVec2(side_w + 28, H), 14,
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 4));
      for (int i = 0; i < 3; ++i) tab_button(static_cast<myrecs::Tab>(i), ImVec2(side_w, tab_h), false);
      ImGui::PopStyleVar();
    }
    ImGui::EndChild();
    ImGui::SameLine(0, 16);
    if (shell.tv_layout) kit.focus_next = tab_ids[static_cast<int>(tab)];
    // The group keeps the body's later lines in the column to the right of the tabs; without it
    // they would start again at the window's left edge.
    ImGui::BeginGroup();
    recs_tab(gui, tab, H);
    ImGui::EndGroup();
    ImGui::PopStyleVar();
  }
  // Stored after the body is drawn, so rec_list compares against the previous frame's ids. They
  // come from the labels and so hold from frame to frame.
  recs.myrecs_tab_ids = {tab_ids[0], tab_ids[1], tab_ids[2]};
  // A new tab shows from the next frame.
  if (pressed) {
    myrecs::set_tab(*pressed);
    kit::want_frame(0);
  }
}

// Draws the body of one tab in the height `H`. Downloads and Reminders get a single pane and
// return early; Recordings goes on to the storage line, builds its rows afresh and hands them to
// rec_list or rec_empty.
void App::recs_tab(Gui& gui, myrecs::Tab tab, float H) {
  if (tab == myrecs::Tab::Downloads) {
    if (begin_pane("##recs-downloads", ImVec2(ImGui::GetContentRegionAvail().x, H), 14)) {
      look::push_font(look::med(15));
      std::optional<localrec::Play> play;
      if (recs.downloads) play = myrecs::downloads_ui(*recs.downloads, account(), catalog.unlocked, look::dim());
      tv_follow();
      ImGui::PopFont();
      // Playback starts only after the list is drawn and its font popped.
      if (play) play_local(gui, *play);
    }
    ImGui::EndChild();
    return;
  }
  if (tab == myrecs::Tab::Reminders) {
    if (begin_pane("##recs-reminders", ImVec2(ImGui::GetContentRegionAvail().x, H), 14)) {
      reminders(gui);
    }
    ImGui::EndChild();
    return;
  }

  // ---- Recordings
  // The storage figures, measured at most once a second.
  myrecs::Storage& st = recs.myrecs_storage;
  const double now_t = ImGui::GetTime();
  // A negative time means nothing has been measured yet. The limit keeps the folder and disk from
  // being measured on every frame.
  if (recs.recorder && (st.at < 0 || now_t - st.at >= 1.0)) {
    st.at = now_t;
    st.used = localrec::used_bytes(recs.recorder->root());
    // A failed disk reading falls back to default figures and does not keep the last good one.
    st.free = localrec::disk(*recs.recorder->seams(), recs.recorder->root()).value_or(localrec::DiskFigures{}).free;
  }
  const std::string line = myrecs::storage_line(st.used, st.free);
  // Sideways, the storage line sits beside Watch TV's mode switch, which is also the tabs' way up.
  const auto& seg = live.mode_switch;
  const look::Font line_f = look::med(14);
  look::note_text(line);
  if (look::SIDEWAYS && seg) {
    // Beside the Watch TV mode switch.
    const float x = seg->rect.max.x + 16;
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    // Painted on the foreground list, outside this window's layout, so it takes no height from the
    // list. The text is cut to the room left beside the switch.
    text_at(ImGui::GetForegroundDrawList(), line_f, x, (seg->rect.min.y + seg->rect.max.y) / 2, look::dim(),
            look::fit(line, line_f, std::max(right - seg->rect.max.x - 16, 0.0f)));
  } else {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    text_at(ImGui::GetWindowDrawList(), line_f, at.x, at.y + 9, look::dim(), line);
    // Spacer plus item spacing come to 24 px, the same amount taken off `H` on the next line.
    // Change both together or the panes below no longer fit the height.
    ImGui::Dummy(ImVec2(1, 24 - ImGui::GetStyle().ItemSpacing.y));
    H -= 24;
  }

  // The rows of the signed-in owner.
  std::vector<myrecs::Rec> rows;
  // Without a recorder the rows stay empty and the page shows its empty state.
  if (recs.recorder) {
    localrec::Mine m = localrec::mine(*recs.recorder, account());
    rows = myrecs::merge(m.active, m.schedules, m.recordings);
  }
  // While adult titles are locked an adult row shows no title and no channel.
  myrecs::hide_locked(rows, !catalog.unlocked);
  // The selection is remembered by key and looked up again here, so it stays on its record when
  // rows are added, removed or reordered.
  std::optional<size_t> sel;
  for (size_t i = 0; i < rows.size(); ++i)
    if (recs.rec_selected == rows[i].key) sel = i;
  // The selected record is gone, or none was chosen yet: take the first row, which is the newest,
  // and disarm any delete meant for the old one.
  if (!sel && !rows.empty()) {
    sel = 0;
    recs.rec_selected = rows[0].key;
    recs.rec_confirm = false;
  }
  if (rows.empty()) {
    rec_empty(H);
    return;
  }
  rec_list(gui, rows, H);
}

// Handles the keys, draws the list and the info pane, then carries out at most one action. `rows`
// must not be empty, because rows[sel] is read even when no key matches; recs_tab returns before
// calling this with no rows.
void App::rec_list(Gui& gui, const std::vector<myrecs::Rec>& rows, float H) {
  size_t sel = 0;
  for (size_t i = 0; i < rows.size(); ++i)
    if (recs.rec_selected == rows[i].key) sel = i;
  // Keys, double clicks, the context menu and the info pane all write here, a later one replacing
  // an earlier one. It runs after the drawing, on whichever row is then selected.
  std::optional<myrecs::Do> action;
  bool scroll_to = false;

  // Keys, while nothing else takes them. The tab buttons keep their arrows so the remote can move
  // between the tabs.
  const auto& tab_ids = recs.myrecs_tab_ids;
  const auto focused = focus::focused();
  const bool on_tab = focused && std::find(tab_ids.begin(), tab_ids.end(), *focused) != tab_ids.end();
  // Typing, an open PIN prompt, an open menu or a focused tab button each keep the keys from the
  // list.
  if (!ImGui::GetIO().WantTextInput && !pin.open() && !menu::open() && !on_tab) {
    const bool up = kit::key_pressed(Key::ArrowUp), down = kit::key_pressed(Key::ArrowDown);
    // Only a focus the user can see keeps Enter.
    const bool held_focus = GImGui->NavId != 0 && !GImGui->NavDisableHighlight;
    if (up || down) {
      // The list takes the arrows: the focused widget lets go, and the toolkit neither moves a
      // focus nor puts one on a first widget at the next frame (that would take the next Enter).
      if (focus::focused()) focus::surrender();
      ImGuiContext& g = *GImGui;
      g.NavId = 0;
      g.NavDisableHighlight = true;
      ImGui::NavMoveRequestCancel();
      focus::call_off_first_focus();
    }
    // The selection stops at both ends and does not wrap. Up counts only when Down is not pressed
    // in the same frame.
    if (down && sel + 1 < rows.size()) {
      rec_select(rows[++sel].key);
      scroll_to = true;
    } else if (up && !down && sel > 0) {
      rec_select(rows[--sel].key);
      scroll_to = true;
    }
    // Play is asked for whatever the row is; the switch at the end ignores it unless the recording
    // is saved.
    if (kit::ok_pressed(false) && !held_focus) action = myrecs::Do::Play;
  }

  // Layout.
  const int64_t now = live::now_secs();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The same test as in my_recordings, and the two must agree for the panes to match the place of
  // the tabs.
  const bool portrait = gui.screen.width() < gui.screen.height() && gui.screen.width() < 900;
  const float info = look::SIDEWAYS ? 280 : avail.x < 880 ? 310 : 380;
  float list_h = H, info_h = 0, list_w = avail.x;
  if (portrait) {
    // The info pane takes 45% of the height but at least 220 px: 800 gives 360 for it and 424 for
    // the list after the 16-px gap, while 400 gives 220 and 164.
    info_h = std::round(std::max(0.45f * H, 220.0f));
    list_h = H - info_h - 16;
  } else {
    // At 1200 px the info pane is 380 wide and the list 804. At 600 px the list would get 274, so
    // it is held at 300 unless the layout is sideways.
    list_w = avail.x - info - 16;
    if (!look::SIDEWAYS) list_w = std::max(list_w, 300.0f);
  }

  // The list pane.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(16, 0));
  const bool open = begin_pane("##recs-list", ImVec2(list_w, std::max(list_h, 60.0f)), 14);
  ImGui::PopStyleVar();
  if (open) {
    // No spacing, so the rows follow each other at exactly ROW_H.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGuiWindow* win = ImGui::GetCurrentWindow();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float w = ImGui::GetContentRegionAvail().x;
    const look::Font title_f = look::med(19), line_f = look::med(15), time_f = look::cond(15);
    std::optional<ImGuiID> above;
    for (size_t i = 0; i < rows.size(); ++i) {
      const myrecs::Rec& row = rows[i];
      const bool selected = i == sel;
      // Built from the record's key and not its index, so the id stays with the record when the
      // list shifts.
      const ImGuiID id = kit::outside(row.key).id;
      const kit::Response r = kit::sense(id, ImVec2(w, ROW_H));
      // Only a move by key scrolls the list, and only as far as needed, so the wheel can still
      // take the selected row out of view.
      if (selected && scroll_to) ImGui::ScrollToRect(win, ImRect(r.min, r.max), ImGuiScrollFlags_KeepVisibleEdgeY);
      if (selected && shell.tv_layout) kit.focus_next = id;
      const std::string a11y = row.title + ", " + row.line();
      kit.access_labels[id] = a11y + (selected ? ", selected" : "");
      // A row scrolled out of view is still sensed, which keeps its place in the layout; only its
      // painting is skipped.
      if (r.visible) {
        const ImVec2 a(r.min.x, r.min.y + 3), b(r.max.x, r.max.y - 3);
        if (selected) dl->AddRectFilled(a, b, look::panel2(), 4);
        if (r.ring()) kit::inner_rect(dl, a, b, look::text(), 4, 2);
        else if (r.hovered) kit::inner_rect(dl, a, b, look::text(), 4, 1);
        if (row.from == myrecs::From::Active)
          kit::bug(dl, ImVec2(a.x + 10, a.y + 5), "RECORDING", kit::RECORD_RED, look::text());
        else
          kit::bug(dl, ImVec2(a.x + 10, a.y + 5), upper(day_label(row.start, now)),
                    selected ? look::bg() : look::panel2(), look::dim());
        text_at(dl, time_f, a.x + 12, a.y + 41, look::faint(), fmt_time(row.start));
        // Texts start 140 px in and stop 14 px short of the right edge: a 500-px row leaves 346
        // px, and longer text is cut to fit.
        const float room = std::max(b.x - 14 - (a.x + 140), 0.0f);
        text_at(dl, title_f, a.x + 140, a.y + 17, look::text(), look::fit(row.title, title_f, room));
        text_at(dl, line_f, a.x + 140, a.y + 38, look::dim(), look::fit(row.line(), line_f, room));
      }
      if (r.clicked) {
        rec_select(row.key);
        // Keeps the local index in step with the stored key, since the info pane and the action
        // below use the index.
        sel = i;
        // On a desktop the rows are not keyboard stops: Enter stays the list's.
        if (!shell.tv_layout && kit::has_focus(id)) GImGui->NavId = 0;
      }
      if (r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        rec_select(row.key);
        sel = i;
        action = myrecs::Do::Play;
      }
      if (menu::wanted(r)) {
        // "Confirm Delete" is offered only on the selected row with its delete armed; another
        // row's menu starts again from "Delete…".
        const auto acts = row.actions(selected && recs.rec_confirm);
        std::vector<std::string> labels;
        for (const auto& [l, d] : acts) labels.push_back(l);
        if (auto pick = menu::menu(r, row.title, labels); pick && *pick < acts.size()) {
          // Selecting first matters: on another row it clears the armed flag, so choosing
          // "Delete…" there only arms the delete and removes nothing.
          rec_select(row.key);
          sel = i;
          action = acts[*pick].second;
          // Deleting the last row leaves no row below to take its place, so the row above is named
          // for the focus.
          if (acts[*pick].first == "Confirm Delete" && i + 1 == rows.size() && above) menu::focus_after(*above);
        }
      }
      above = id;
    }
    ImGui::PopStyleVar();
  }
  ImGui::EndChild();

  // The info pane.
  const myrecs::Rec& row = rows[sel];
  std::optional<myrecs::Do> pressed;
  if (!portrait) {
    ImGui::SameLine(0, 16);
    // rec_info_pane adds its 28 px of padding back, so the outer width is `info` again.
    pressed = rec_info_pane(row, now, true, info - 28, H);
  } else {
    ImGui::Dummy(ImVec2(0, std::max(16 - ImGui::GetStyle().ItemSpacing.y, 0.0f)));
    pressed = rec_info_pane(row, now, false, 0, info_h);
  }
  // A button in the info pane wins over a key or row action from the same frame.
  if (pressed) action = pressed;
  if (!action || !recs.recorder) return;

  // The action on the selected row.
  switch (*action) {
    case myrecs::Do::Play:
      if (row.from == myrecs::From::Saved) {
        // std::get throws if the source is a schedule; merge gives Saved rows a LocalRecording, so
        // the check above is what makes this valid.
        const auto& rec = std::get<localrec::LocalRecording>(row.source);
        play_local(gui, recs.recorder->play_of(rec));
      }
      break;
    case myrecs::Do::Stop:
      // Stop ends the running capture or, on a schedule row, removes that schedule, whether the
      // label read "Cancel Recording" or "Dismiss".
      if (row.from == myrecs::From::Active) recs.recorder->stop();
      else if (row.from == myrecs::From::Schedule) localrec::remove_schedule(*recs.recorder, row.id());
      break;
    case myrecs::Do::Delete:
      if (row.from != myrecs::From::Saved) break;
      // Delete takes two presses: the first arms it and the second deletes. The flag is cleared
      // before the attempt, so after a failure, which is toasted, the user has to confirm again.
      if (recs.rec_confirm) {
        recs.rec_confirm = false;
        if (auto done = recs.recorder->delete_(row.id()); !done) toast(gui, done.error());
      } else {
        recs.rec_confirm = true;
      }
      break;
  }
}

void App::rec_empty(float H) {
  if (begin_pane("##recs-empty", ImVec2(ImGui::GetContentRegionAvail().x, H), 14,
                 ImGuiWindowFlags_NoScrollbar)) {
    const float inner = H - 30;
    // Starts the block 110 px above the middle: a height of 630 gives 300 - 110 = 190 px. Low
    // panes keep at least 12 px.
    ImGui::Dummy(ImVec2(1, std::max(inner * 0.5f - 110, 12.0f)));
    const float w = ImGui::GetContentRegionAvail().x;
    if (!look::SIDEWAYS) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const float x = at.x + (w - 48) / 2;
      ImGui::SetCursorScreenPos(ImVec2(x, at.y));
      // Reserves the icon's 48-px square, because the icon itself is painted on the draw list
      // around the square's centre.
      ImGui::Dummy(ImVec2(48, 48));
      look::icon_k(ImGui::GetWindowDrawList(), ImGui::GetID("empty-icon"), ImVec2(x + 24, at.y + 24),
                   look::Icon::Record, look::dim(), 2.4f);
      ImGui::Dummy(ImVec2(1, std::max(8 - ImGui::GetStyle().ItemSpacing.y, 0.0f)));
    }
    centred("No recordings yet", look::cond(26), look::text(), w);
    centred("Open a show in the Full Guide and choose Record, or use Record on a channel in On Now.", look::med(15),
            look::dim(), std::min(w, 460.0f));
    ImGui::Dummy(ImVec2(1, 4));
    // The button's width is needed to centre it before it is drawn, so it is measured first with
    // the same label, icon and size arguments.
    const kit::ButtonLayout bl = kit::button_layout("Open the Full Guide", look::NO_ICON, 0, 1);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (w - bl.w) / 2));
    const kit::Response b = kit::button_k("Open the Full Guide", look::NO_ICON, true, 0, 1);
    if (shell.tv_layout) kit.focus_next = b.id;
    if (b.clicked) shell.screen = Screen::Guide;
  }
  ImGui::EndChild();
}

}  // namespace tulvitv::app
