// The guided tour among the frame's overlays: it starts once by itself and its end is recorded
// in the profile.
#include "app/app.hpp"
#include "app/input.hpp"
#include "app/kit/controls.hpp"
#include "tour.hpp"
#include "apppages/apppages.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "app/look/fonts.hpp"
#include "app/kit/focus.hpp"

namespace tulvitv::app {

using namespace tour;

// Draws one step of the tour in the current frame and moves it on the buttons' clicks. Returns
// true in the frame the tour ends ("Start Watching", "Skip Tour", or the remote's Back); `step` is then
// empty. With no step, or when it is not `shown` in this frame, it draws nothing and returns false.
//
// The tour is a modal window while it is up: the keyboard is its own (Tab and the arrows stay on
// its buttons, OK acts on the focused one, the screen beneath takes no keys and no clicks), and
// each step starts with the focus on "Next" (or "Start Watching").
static bool tour_show(ImGuiContext* ctx, std::optional<size_t>& step, bool shown, ImU32 accent, ImU32 dim,
                      std::map<ImGuiID, std::string>& labels) {
  if (!ctx) return false;
  ImGuiContext& g = *ctx;
  const char* name = "Tour###tour";
  const ImGuiID popup = ImGui::GetID(name);
  if (!step || !shown) {
    // A tour ended elsewhere, or not drawn in this frame, leaves no open modal behind: the
    // toolkit would keep giving it the keys and the pointer, and a window that appears beneath
    // a modal it did not draw trips its assertion.
    for (int i = 0; i < g.OpenPopupStack.Size; ++i)
      if (g.OpenPopupStack[i].PopupId == popup) {
        ImGui::ClosePopupToLevel(i, true);
        break;
      }
    return false;
  }
  const bool tv = apppages::tv();
  const Texts t = texts(*step, apppages::phone(), tv);
  const Buttons b = buttons(*step);
  const ImVec2 screen = g.IO.DisplaySize;
  const float w = std::min(screen.x - 68, 560.0f);

  if (!ImGui::IsPopupOpen(popup, 0)) ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
  ImGui::SetNextWindowPos(ImVec2(screen.x / 2, screen.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(w, 0), ImVec2(w, FLT_MAX));
  bool ended = false;
  if (ImGui::BeginPopupModal(name, nullptr,
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoMove)) {
    // The screen beneath stays as bright as it was: the modal only takes the input. (The
    // toolkit dims behind the top modal when it renders, by this ratio.)
    if (ImGui::GetTopMostPopupModal() == g.CurrentWindow) g.DimBgRatio = 0.0f;
    const float inner = ImGui::GetContentRegionAvail().x;
    auto line = [&](const look::Font& f, std::optional<ImU32> col, std::string_view text, bool wrap) {
      // Characters outside the faces' first set (the TV step's "⋯") are baked from the fallback
      // fonts once a text asks for them.
      look::note_text(text);
      look::push_font(f);
      if (col) ImGui::PushStyleColor(ImGuiCol_Text, *col);
      if (wrap) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + inner);
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
      if (wrap) ImGui::PopTextWrapPos();
      if (col) ImGui::PopStyleColor();
      ImGui::PopFont();
    };
    char counter[32];
    std::snprintf(counter, sizeof counter, "%zu of %zu", *step + 1, STEPS);
    line(look::med(13), dim, counter, false);
    line(look::cond(26), std::nullopt, t.title, true);
    line(look::med(16), accent, t.subtitle, true);
    ImGui::Dummy(ImVec2(0, 6));
    line(look::med(15), std::nullopt, t.paragraph, true);
    ImGui::Dummy(ImVec2(0, 12));

    // One row, left to right: "Back" (after the first step), "Next" or "Start Watching", and
    // "Skip Tour" (before the last step). Each keeps its id from step to step.
    ImGuiID next_id = 0, back_id = 0, skip_id = 0;
    std::optional<int> move;
    if (b.back) {
      if (ImGui::Button("Back###back")) move = -1;
      back_id = g.LastItemData.ID;
      labels[back_id] = "Back";
      focus::item();
      ImGui::SameLine();
    }
    const std::string next_label = std::string(b.next) + "###next";
    if (ImGui::Button(next_label.c_str())) {
      if (*step + 1 >= STEPS) ended = true;
      else move = +1;
    }
    next_id = g.LastItemData.ID;
    labels[next_id] = b.next;
    focus::item();
    if (b.skip) {
      ImGui::SameLine();
      if (ImGui::Button("Skip Tour###skip")) ended = true;
      skip_id = g.LastItemData.ID;
      labels[skip_id] = "Skip Tour";
      focus::item();
    }
    // Keys that reach the screen beneath (the arrows the toolkit found nothing for) come back
    // here: the focus is on one of the tour's buttons, "Next" when it is anywhere else.
    const ImGuiID ids[] = {next_id, back_id, skip_id};
    if (g.NavId == 0 || std::find(std::begin(ids), std::end(ids), g.NavId) == std::end(ids))
      kit::give_focus(next_id, g.CurrentWindow);
    // The remote's Back ends the tour; on a desktop Escape leaves it up (the modal keeps the
    // key from the screen beneath).
    if (tv && kit::consume_key(Key::Escape)) ended = true;
    if (move && !ended) *step = static_cast<size_t>(static_cast<long>(*step) + *move);
    if (ended) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  if (ended) step.reset();
  return ended;
}

void App::tour_overlay(Gui& gui) {
  (void)gui;
  // The sign-in screen shows no tour; it starts, or goes on, on the screen after it.
  const bool shown = shell.screen != Screen::Login;
  // Check runs leave it out unless asked: it would cover what every other check looks at.
  const bool checking = check.screenshot && !check.tour;
  if (shown && !store.tour_seen && !kit.tour_step && !shell.demo && !checking && !first_run.firstrun) kit.tour_step = 0;
  if (tour_show(ImGui::GetCurrentContext(), kit.tour_step, shown, look::gold(), look::dim(), kit.access_labels)) {
    store.tour_seen = true;
    save_store();
  }
}

}  // namespace tulvitv::app
