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

#include "app/home/fonts.hpp"
#include "app/kit/focus.hpp"

namespace tulvitv::app {

using namespace tour;

// Draws one step of the tour in the current frame and moves it on the buttons' clicks. Returns
// true in the frame the tour ends ("Start Watching", "Skip Tour", or Back/Escape in the TV
// layout); `step` is then empty. With no step it draws nothing and returns false.
static bool tour_show(ImGuiContext* ctx, std::optional<size_t>& step, ImU32 accent, ImU32 dim) {
  if (!step || !ctx) return false;
  ImGuiContext& g = *ctx;
  const bool tv = apppages::tv();
  const Texts t = texts(*step, apppages::phone(), tv);
  const Buttons b = buttons(*step);
  const ImVec2 screen = g.IO.DisplaySize;
  const float w = std::min(screen.x - 68, 560.0f);

  // The card hangs from a fixed bottom edge a little below the middle, so that its button row
  // stays put while the steps' texts differ in length: a pointer that clicks one spot again and
  // again meets the same button every time.
  const float bottom = screen.y / 2 + std::min(screen.y / 2 - 16, 170.0f);
  ImGui::SetNextWindowPos(ImVec2(screen.x / 2, bottom), ImGuiCond_Always, ImVec2(0.5f, 1.0f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(w, 0), ImVec2(w, FLT_MAX));
  bool ended = false;
  if (ImGui::Begin("Tour###tour", nullptr,
                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoMove)) {
    const float inner = ImGui::GetContentRegionAvail().x;
    auto line = [&](const home::Font& f, std::optional<ImU32> col, std::string_view text, bool wrap) {
      home::push_font(f);
      if (col) ImGui::PushStyleColor(ImGuiCol_Text, *col);
      if (wrap) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + inner);
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
      if (wrap) ImGui::PopTextWrapPos();
      if (col) ImGui::PopStyleColor();
      ImGui::PopFont();
    };
    char counter[32];
    std::snprintf(counter, sizeof counter, "%zu of %zu", *step + 1, STEPS);
    line(home::med(13), dim, counter, false);
    line(home::cond(26), std::nullopt, t.title, true);
    line(home::med(16), accent, t.subtitle, true);
    ImGui::Dummy(ImVec2(0, 6));
    line(home::med(15), std::nullopt, t.paragraph, true);
    ImGui::Dummy(ImVec2(0, 12));

    // "Skip Tour" at the left end; "Next" (or "Start Watching") at the right end with "Back" just
    // before it: each button keeps its place from step to step.
    ImGuiID next_id = 0, back_id = 0, skip_id = 0;
    std::optional<int> move;
    const ImGuiStyle& style = ImGui::GetStyle();
    auto width_of = [&](const char* label) {
      return ImGui::CalcTextSize(label, nullptr, true).x + style.FramePadding.x * 2;
    };
    const ImVec2 row = ImGui::GetCursorPos();
    const std::string next_label = std::string(b.next) + "###next";
    const float next_x = row.x + inner - width_of(next_label.c_str());
    // Drawn in reading order of the keys (Back, Next, Skip Tour), so that the first focus and Tab
    // meet them as before; only their places are fixed.
    if (b.back) {
      ImGui::SetCursorPos(ImVec2(next_x - style.ItemSpacing.x - width_of("Back###back"), row.y));
      if (ImGui::Button("Back###back")) move = -1;
      back_id = g.LastItemData.ID;
      focus::item();
    }
    ImGui::SetCursorPos(ImVec2(next_x, row.y));
    if (ImGui::Button(next_label.c_str())) {
      if (*step + 1 >= STEPS) ended = true;
      else move = +1;
    }
    next_id = g.LastItemData.ID;
    focus::item();
    if (b.skip) {
      ImGui::SetCursorPos(row);
      if (ImGui::Button("Skip Tour###skip")) ended = true;
      skip_id = g.LastItemData.ID;
      focus::item();
    }
    if (tv) {
      // The remote always starts a step on "Next" (or "Start Watching"); Back ends the tour.
      const ImGuiID ids[] = {next_id, back_id, skip_id};
      if (std::find(std::begin(ids), std::end(ids), g.NavId) == std::end(ids) || g.NavId == 0)
        kit::give_focus(next_id, g.CurrentWindow);
      if (kit::consume_key(Key::Escape)) ended = true;
    }
    if (move && !ended) *step = static_cast<size_t>(static_cast<long>(*step) + *move);
  }
  ImGui::End();
  if (ended) step.reset();
  return ended;
}



void App::tour_overlay(Gui& gui) {
  (void)gui;
  if (!store.tour_seen && !tour_step && !demo && !screenshot && !firstrun) tour_step = 0;
  if (tour_show(ImGui::GetCurrentContext(), tour_step, home::gold(), home::dim())) {
    store.tour_seen = true;
    save_store();
  }
}

}  // namespace tulvitv::app
