// The Follow Teams dialog: a search box and one row per team, each toggle saved at once.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/app.hpp"
#include "app/events_ui/rules.hpp"
#include "app/events_ui/screen.hpp"
#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/kit/controls.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/grow_string.hpp"
#include "app/kit/widgets.hpp"
#include "app/mytv/mytv.hpp"
#include "app/vod/hover.hpp"

namespace tulvitv::app {

namespace {

constexpr const char* MODAL = "##follow-teams";
constexpr ImU32 GOLD = IM_COL32(255, 210, 63, 255);

// The search box over the full width, the magnifier 16 points in; its id.
ImGuiID follow_search_box(std::string& text, float w) {
  const look::Font f = look::med(15);
  look::note_text(text);
  look::note_text("Find a Team");
  const ImVec2 at = ImGui::GetCursorScreenPos();
  look::push_font(f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 8));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, look::dim().vec4());
  // Font size plus twice the 8 points of frame padding pushed above, which is the height ImGui
  // gives the input field; the hand-drawn box therefore fits it.
  const float h = ImGui::GetFontSize() + 16;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float rounding = ImGui::GetStyle().FrameRounding;
  dl->AddRectFilled(at, ImVec2(at.x + w, at.y + h), ImGui::GetColorU32(ImGuiCol_FrameBg), rounding);
  // Must be the same string, under the same ID stack, as the input field further down. The border
  // is drawn before the field, so its focus state has to be found through the ID.
  const ImGuiID id = ImGui::GetID("##follow-search");
  const bool lit = GImGui->ActiveId == id || GImGui->NavId == id;
  kit::inner_rect(dl, at, ImVec2(at.x + w, at.y + h), lit ? look::text() : look::rule(), rounding, 1);
  // The field starts 30 points in, clear of the magnifier, and its own backgrounds are made
  // transparent so that the box drawn above shows through. The width of w - 38 leaves those 30
  // points and 8 more on the right.
  ImGui::SetCursorScreenPos(ImVec2(at.x + 30, at.y));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0, 0, 0, 0));
  ImGui::SetNextItemWidth(std::max(w - 38, 10.0f));
  // ImGui edits the string's own storage. The reserve keeps room to type, and the size passed is
  // the capacity plus one because ImGui counts the terminating zero. When the text outgrows it,
  // the resize callback receives the string through `&text`.
  if (text.capacity() < text.size() + 1) text.reserve(text.size() + 16);
  ImGui::InputTextWithHint("##follow-search", "Find a Team", text.data(), text.capacity() + 1,
                           ImGuiInputTextFlags_CallbackResize, kit::grow_string, &text);
  focus::item();
  // The four colours are the hint text and the three frame backgrounds; the two variables are the
  // padding and the border size. These counts have to match the pushes above.
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  ImGui::PopFont();
  look::icon(dl, ImVec2(at.x + 16, at.y + h / 2), look::Icon::Search, look::dim());
  return id;
}

}  // namespace

// The dialog for one frame; nothing while `follow_open` is false.
void events_ui::follow_dialog(App& app, Gui& gui) {
  // Stands before the open check because a refocus is queued at the moment a dialog closes, and
  // from then on this function returns at the next line.
  if (app.shell.tv_layout) mytv::tv_refocus_apply();
  if (!app.sports.follow_open) return;
  // Taken once per opening, since later frames find it already set. It keeps the teams as they
  // were before any toggle, for the comparison when the dialog closes.
  if (!app.sports.follow_before) app.sports.follow_before = app.store.followed_teams;

  const events::Schedule* sched = app.loaded_schedule();
  const auto candidates = events_ui::follow_candidates(sched ? &sched->events : nullptr, app.store.followed_teams);
  // Filtered before the search box is drawn, so a typed letter takes effect on the list in the
  // following frame.
  const auto shown = events_ui::follow_filter(candidates, app.sports.follow_query);
  const bool side = look::sideways();
  const float sw = gui.screen.width(), sh = gui.screen.height();
  const float w = std::min(sw - 68, 420.0f);
  const float margin = side ? 16.0f : 24.0f;

  if (!ImGui::IsPopupOpen(MODAL)) ImGui::OpenPopup(MODAL);
  ImGui::SetNextWindowPos(ImVec2(gui.screen.min.x + sw / 2, gui.screen.min.y + sh / 2), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  // Equal minimum and maximum widths fix the width, while the height follows the content. A screen
  // 390 points wide, not sideways, gives w = 322 and a window of 322 + 48 = 370.
  ImGui::SetNextWindowSizeConstraints(ImVec2(w + 2 * margin, 0), ImVec2(w + 2 * margin, FLT_MAX));
  // Written into the style instead of pushed, because ImGui paints the dimming when it renders the
  // frame, after any pushed colour would have been popped.
  ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 100.0f / 255.0f);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, look::panel().vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(1, 1, 1, 36.0f / 255.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
  bool close = false;
  if (ImGui::BeginPopupModal(MODAL, nullptr,
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    auto say = [](std::string_view t, const look::Font& f, look::Color c) {
      look::note_text(t);
      look::push_font(f);
      ImGui::PushStyleColor(ImGuiCol_Text, c.vec4());
      ImGui::TextUnformatted(t.data(), t.data() + t.size());
      ImGui::PopStyleColor();
      ImGui::PopFont();
    };
    say("Follow Teams", look::cond(30), look::text());
    if (!side) say(events_ui::follow_explain(app.store.followed_teams.size()), look::med(15), look::dim());
    const ImGuiID box = follow_search_box(app.sports.follow_query, w);
    const bool box_focused = GImGui->NavId == box || GImGui->ActiveId == box;
    if (shown.empty()) say("No team matches that name", look::med(14), look::faint());

    // The list.
    const float row_h = side ? 46.0f : 40.0f;
    // Sideways the list gets what the screen leaves after 216 points, but no less than 92, the
    // height of two rows of 46.
    const float most = side ? std::max(sh - 216, 92.0f) : 380.0f;
    // Rows plus 2 points between them: 5 rows of 40 need 208 and fit, 10 rows need 418 and scroll
    // within 380. The empty case is tested first because `size() - 1` is unsigned and would wrap
    // round to a huge number.
    const float content = shown.empty() ? 0 : shown.size() * row_h + (shown.size() - 1) * 2.0f;
    const float list_h = std::min(content, most);
    // Remembered and applied after the loop, so every row in this frame is drawn from the same set
    // of followed teams.
    std::optional<std::string> toggled;
    if (!shown.empty()) {
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::BeginChild("##follow-list", ImVec2(w, list_h), false, ImGuiWindowFlags_NoBackground);
      ImGui::PopStyleVar();
      // Has to agree with the 2-point gap in the height sum above, or the list would scroll by a
      // few points although everything fits.
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
      // With the TV layout the first row takes the focus when Down is pressed in the search box,
      // or when nothing has the focus, so the remote is not left without a place to start.
      const bool focus_first = app.shell.tv_layout && ((box_focused && kit::key_pressed(Key::ArrowDown)) || !focus::focused());
      for (size_t i = 0; i < shown.size(); ++i) {
        const std::string& t = shown[i];
        const bool on = app.store.followed_teams.contains(t);
        const kit::Response r = kit::sense(kit::outside(t).id, ImVec2(ImGui::GetContentRegionAvail().x, row_h));
        if (i == 0 && focus_first) kit::give_focus(r.id);
        if (app.shell.tv_layout) mytv::tv_scroll(r);
        app.kit.access_labels[r.id] = t;
        // Only the painting is skipped for rows out of view. Their size, ID and click handling
        // remain, which keeps the scroll height right.
        if (r.visible) {
          ImDrawList* dl = ImGui::GetWindowDrawList();
          const bool ring = r.ring();
          const bool lit = r.hovered || ring;
          if (lit || on) dl->AddRectFilled(r.min, r.max, look::panel2(), 4);
          if (lit) kit::inner_rect(dl, r.min, r.max, look::text(), 4, ring ? 2.0f : 1.0f);
          const float cy = (r.min.y + r.max.y) / 2;
          look::icon(dl, ImVec2(r.min.x + 18, cy), on ? look::Icon::StarFilled : look::Icon::Star,
                     on ? GOLD : ImU32(look::dim()));
          const look::Font nf = on ? look::med(16) : look::med(15);
          // Of the 120 points held back, 40 are for the star on the left and 80 for "Following"
          // and its margin on the right.
          const std::string name = look::fit(t, nf, std::max(r.max.x - r.min.x - 120, 0.0f));
          const ImVec2 sz = look::text_extent(name, nf);
          look::draw_text(dl, nf, ImVec2(r.min.x + 40, std::round(cy - sz.y / 2)), on ? look::text() : look::dim(), name);
          if (on) {
            const look::Font ff = look::med(12);
            const ImVec2 fs = look::text_extent("Following", ff);
            look::draw_text(dl, ff, ImVec2(r.max.x - 12 - fs.x, std::round(cy - fs.y / 2)), look::faint(), "Following");
          }
        }
        vod::hover_text(r, on ? "Stop following" : "Follow");
        if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (r.clicked) toggled = t;
      }
      ImGui::PopStyleVar();
      ImGui::EndChild();
    }
    if (toggled) {
      // erase returns how many entries it removed: 1 means the team was followed and now is not, 0
      // means it was absent and is inserted. The store is saved straight after, so closing the
      // dialog has nothing left to save.
      if (!app.store.followed_teams.erase(*toggled)) app.store.followed_teams.insert(*toggled);
      app.save_store();
    }
    ImGui::Dummy(ImVec2(0, 6 - 8));
    if (kit::button_k("Done", look::NO_ICON, true, 0, 1).clicked) close = true;
    if (!close && kit::modal_dismissed()) close = true;
    ImGui::PopStyleVar();
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  // These pops stand outside the popup block because the matching pushes happen whether or not the
  // popup begins.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  if (close) {
    app.sports.follow_open = false;
    if (app.shell.tv_layout && app.sports.follow_button) mytv::tv_refocus_later(*app.sports.follow_button);
    // The exchange hands over the teams from before the dialog and empties the field, so the next
    // opening takes a new snapshot. `follow_closed` gets the old and new sets with the current
    // pick, and what it returns becomes the pick.
    app.sports.league_pick = events_ui::follow_closed(std::exchange(app.sports.follow_before, std::nullopt), app.store.followed_teams,
                                           std::move(app.sports.league_pick));
  }
}

}  // namespace tulvitv::app
