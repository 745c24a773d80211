// The parental PIN dialog: a modal over every screen while a request is parked.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "app/app.hpp"
#include "app/apppages_ui/layout.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"
#include "app/pin_ui/box.hpp"
#include "app/pin_ui/pin_ui.hpp"
#include "app/settings_ui/settings_ui.hpp"
#include "app/kit/dialog.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

namespace {

constexpr const char* MODAL = "##pin-dialog";
constexpr uint8_t KEY_HINT_ICON = 29;

// The lock in a cell `w` wide and `h` tall at `p`.
void lock_icon(ImDrawList* dl, ImVec2 p, float w, float h, ImU32 col) {
  // The body is a 20 by 14 rectangle whose centre sits 6 below the cell's centre, so its top edge
  // is at `c.y - 1`, the height where the shackle's ends meet it.
  const ImVec2 c(p.x + w / 2, p.y + h / 2);
  dl->AddRectFilled(ImVec2(c.x - 10, c.y + 6 - 7), ImVec2(c.x + 10, c.y + 6 + 7), col, 2);
  const ImVec2 e(c.x, c.y - 1);
  for (int i = 0; i <= 16; ++i) {
    // The angle runs from pi to 2 pi. The sine is negative there and y grows downwards, so the
    // open path is the upper half of an ellipse, drawn from left to right.
    const float a = static_cast<float>(M_PI * (1.0 + i / 16.0));
    dl->PathLineTo(ImVec2(e.x + 6.5f * std::cos(a), e.y + 7.0f * std::sin(a)));
  }
  dl->PathStroke(col, 0, 2.6f);
}

void say(std::string_view text, look::Color col) {
  look::note_text(text);
  look::push_font(look::med(15));
  ImGui::PushStyleColor(ImGuiCol_Text, col.vec4());
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

}  // namespace

// The dialog, once per frame on every screen; runs the action of an accepted PIN.
void App::pin_dialog(Gui& gui) {
  // The prompt is moved out of its slot for the frame and only `settle` at the end can put it
  // back, so a return in between would lose the parked request.
  if (!pin.pin_prompt) return;
  PinPrompt p = std::move(*pin.pin_prompt);
  pin.pin_prompt.reset();
  const int64_t now = store::now_ms();
  const bool tv = shell.tv_layout;

  const ImVec2 screen(gui.screen.width(), gui.screen.height());
  // Leaves 34 on each side of a narrow screen and stops at 340: a width of 400 gives 332.
  const float content_w = std::min(screen.x - 68, 340.0f);
  pin_ui::Result result = pin_ui::Result::Undecided;
  const bool began = kit::begin_dialog(MODAL, ImVec2(gui.screen.min.x, gui.screen.min.y), screen, content_w);
  if (began) {
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // Header: the lock, then the title.
    const look::Font title_f = look::cond(30);
    const float title_h = look::text_extent("PIN required", title_f).y;
    const ImVec2 cell = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(26, title_h));
    lock_icon(dl, cell, 26, title_h, look::text());
    ImGui::SameLine();
    look::push_font(title_f);
    ImGui::TextUnformatted("PIN required");
    ImGui::PopFont();
    say("Enter your 4-digit parental PIN.", look::dim());

    // The box: masked, at most four characters, digits only once it has handled the input.
    const bool locked = pin_ui::locked(store, now);
    // The same label under the same ID stack as in `digit_box`, so this id is known before the box
    // is drawn.
    const ImGuiID box_id = ImGui::GetID("##pin");
    // Applies to the next widget, so it must stand before the box. Without the TV layout the box
    // takes the keyboard back whenever it isn't active.
    if (!tv && !locked && ImGui::GetActiveID() != box_id) ImGui::SetKeyboardFocusHere();
    look::push_font(look::cond(32));
    ImGui::BeginDisabled(locked);
    pin_ui::digit_box("##pin", p.digits, std::min(160.0f, content_w), ImVec2(14, 8));
    // Enter ends the edit of a one-line field, so in that frame the box is no longer active.
    // `box_left` keeps it counted as focused, and the TV layout still takes the Enter below.
    const bool box_left = ImGui::IsItemDeactivated();
    ImGui::EndDisabled();
    ImGui::PopFont();
    apppages::tv_text(box_id);
    const bool box_focus = kit::has_focus(box_id) || ImGui::GetActiveID() == box_id || box_left;

    if (auto line = pin_ui::status_line(p, store, now)) say(*line, look::text());
    // Without input no frame might come, so the count-down asks for its own.
    if (locked) gui.repaint_after(0.5);

    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
    // Worked out after the box has taken this frame's input, so a fourth digit counts at once.
    const bool live = pin_ui::unlock_live(p, store, now);
    const bool unlock = settings_ui::button_if(live, "Unlock", KEY_HINT_ICON, true, 0, pin_ui::unlock_hint(store, now));
    ImGui::SameLine(0, 8);
    const kit::Response cancel = kit::button_k("Cancel", look::NO_ICON, false, 0, 1);

    // On the TV layout Enter submits only from the box, as it may otherwise be meant for the
    // focused button.
    const bool enter = live && kit::key_pressed(Key::Enter, false) && (!tv || box_focus);
    if (cancel.clicked) {
      result = pin_ui::Result::Cancelled;
    } else if (unlock || enter) {
      result = pin_ui::submit(p, store, now);
      save_store();
    }
    // Only an undecided dialog can be dismissed, so an accepted PIN stands even if both fall in
    // one frame.
    if (result == pin_ui::Result::Undecided && kit::modal_dismissed()) result = pin_ui::Result::Cancelled;

    // The remote's focus never wanders behind the dialog.
    if (tv && result == pin_ui::Result::Undecided) {
      ImGuiWindow* win = ImGui::GetCurrentWindow();
      const auto f = focus::focused();
      const auto r = f ? focus::where(*f) : std::nullopt;
      // No focus, or a focused item without a known rectangle, counts as outside too.
      const ImRect inner = win->InnerRect;
      const bool inside = r && inner.Contains(ImRect(r->first, r->second));
      if (!inside) {
        // Asked afresh because `submit` above may just have started a lock-out, in which case
        // Cancel takes the focus instead of the box.
        if (pin_ui::locked(store, now)) kit::give_focus(cancel.id, win);
        else kit::give_focus(box_id, win);
      }
      // Arrows stay in the dialog: the toolkit's own move out of it is dropped.
      if (kit::key_pressed(Key::ArrowUp) && box_focus) ImGui::NavMoveRequestCancel();
    }
    if (result != pin_ui::Result::Undecided) ImGui::CloseCurrentPopup();
  }
  kit::end_dialog(began);

  // If the dialog didn't begin, the result is still undecided and the prompt goes back into its
  // slot.
  pin_ui::Settled s = pin_ui::settle(result, std::move(p));
  if (s.unlocked) catalog.unlocked = *s.unlocked;
  if (s.back) pin.pin_prompt = std::move(*s.back);
  // Runs last, with `unlocked` already set and the slot empty, so a request the action parks isn't
  // overwritten.
  if (s.run) run(gui, std::move(*s.run));
}

}  // namespace tulvitv::app
