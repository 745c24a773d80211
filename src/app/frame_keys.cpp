// The key handling no single screen owns: the keys-busy test, the Back key, the search
// shortcuts, the focus upkeep of the TV layout and the lift above the on-screen keyboard.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "app/app.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/layer.hpp"
#include "app/osk/osk.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

namespace {

bool key_down_event(const Gui& gui) {
  for (const Event& e : gui.events)
    if (auto* k = std::get_if<KeyEvent>(&e); k && k->pressed) return true;
  return false;
}

bool pointer_press_event(const Gui& gui) {
  for (const Event& e : gui.events)
    if (auto* b = std::get_if<PointerButton>(&e); b && b->pressed) return true;
  return false;
}

bool pressed_now(Key k) { return kit::key_pressed(k, true); }

}  // namespace

void App::start_keys_busy(const Gui& gui) {
  (void)gui;
  if (watching_covers() || focus::text_focused()) {
    kit.keys_busy = true;
    return;
  }
  // The on-screen keyboard is the one foreground area of the shell that owns keys; the toast and
  // the demo bar do not count.
  kit.keys_busy = !focus::keys_free() || focus::modal_open() || keyboard.osk.shown;
}

// True while a watching screen at full size is open (not one in the corner).
bool App::watching_covers() const {
  return watching.watch && !watching.watch->tiles.empty() && !watching.watch->corner;
}

void App::search_keys(Gui& gui) {
  (void)gui;
  if (shell.tv_layout || shell.covered || shell.screen == Screen::Login || pin.pin_prompt || catalog.details_for || focus::window_visible())
    return;
  const auto s = focus::search_shortcut();
  const bool open = s.find || (s.slash && !focus::text_focused());
  if (open) {
    shell.screen = Screen::Search;
    search.search_focus = true;
  }
}

void App::back_key(Gui& gui) {
  // The toolkit closes an open menu (a popup that is not modal) on Escape before any of the
  // frame is drawn, so the keys-busy test no longer sees it: a menu open when the last frame
  // ended took this frame's Escape.
  const bool menu_had_escape = std::exchange(kit.back_key_menu_open, !focus::keys_free());
  if (kit.keys_busy || shell.covered || menu_had_escape) return;
  if (!kit::key_pressed(Key::Escape, false)) return;
  // The announcement windows: the message being read, then the list.
  if (announce.bell.close()) return;
  // A watch kept in the corner ends, as an expired sleep timer ends it.
  if (watching.watch && !watching.watch->tiles.empty()) {
    watching.sleep_at.reset();
    if (watching.watch->full_screen) gui.set_full_screen = false;
    end_watch();
    return;
  }
  switch (shell.screen) {
    case Screen::Login:
      // The Move Settings page in place of the form closes; a running job is abandoned.
      if (!std::holds_alternative<handoff_ui::flow::Choose>(handoff.handoff_flow)) {
        handoff.handoff_flow = handoff_ui::flow::Choose{};
        return;
      }
      if (store.account) {
        signin.login_server = store.account->server;
        signin.login_user = store.account->username;
        signin.login_pass = store.account->password;
        signin.login_error.reset();
        shell.screen = Screen::Settings;
        shell.settings_page = SettingsPage{SettingsPage::Providers, ""};  // the first page
      }
      return;
    case Screen::Home:
      end_demo();  // nothing without a demo started from the sign-in screen
      return;
    case Screen::Live: case Screen::Guide: case Screen::CatchUp: case Screen::LiveRecordings:
      // The TV layout's first Back moves the focus up to the mode switch (Watch TV).
      if (shell.tv_layout && live_back()) return;
      [[fallthrough]];
    default:
      if (!shell.tv_layout && focus::window_visible()) return;  // the open window takes Escape first
      shell.screen = Screen::Home;
      return;
  }
}

void App::tv_focus(Gui& gui) {
  const auto next = std::exchange(kit.focus_next, std::nullopt);
  const bool was_covered = std::exchange(shell.covered, false);
  if (!shell.tv_layout || was_covered) return;
  // The screen picker keeps its own focus row, unless a PIN prompt waits over it: the dialog
  // then owns the focus and the upkeep serves it as any other.
  if (multi.ms_pick && !pin.open()) return;

  // Input kind.
  const ImGuiIO& io = ImGui::GetIO();
  const bool keys = key_down_event(gui);
  const bool pointer = pointer_press_event(gui) || (kit::touch_input() && io.MouseDown[0]);
  if (keys) kit.pointer_mode = false;
  else if (pointer) kit.pointer_mode = true;

  if (kit.pointer_mode) {
    // No focus ring lingers after a click, except while typing. A modal dialog's own focus (the
    // tour's "Next") is no stray one: it stays, unseen, so that the dialog's Enter still works.
    if (focus::placed_focus()) GImGui->NavDisableHighlight = true;
    else if (focus::focused() && !io.WantTextInput) focus::surrender();
    return;
  }

  // This frame's direction.
  int8_t dir = 0;
  if (pressed_now(Key::ArrowRight) || pressed_now(Key::ArrowDown)) dir = 1;
  else if (pressed_now(Key::ArrowLeft) || pressed_now(Key::ArrowUp)) dir = -1;
  const int8_t prev = kit.last_dir;
  kit.last_dir = dir;

  const bool modal = focus::modal_open();
  const auto f = focus::focused();
  if (f) {
    if (!focus::known(*f)) return;  // the toolkit no longer knows it: leave it be
    // Focus is fine.
    if (!modal || focus::above_modal(*f)) {
      kit.last_focus = *f;
      kit.focus_wait = false;
      return;
    }
    // Focus is behind a modal dialog.
    focus::surrender();
  }
  // An open list that is no modal (a combo box's) takes the focus itself as it appears: the
  // toolkit puts it on the chosen line at the next frame, and an arrow with no focus in it
  // focuses its first line. Focus given to anything beneath would close the list.
  if (!modal && !focus::keys_free()) return;
  // A modal's window that appears has the toolkit choose a first focus of its own for the next
  // frame: the window's first widget, past any list in a scroll area inside it (a dialog's
  // channels). That is no choice of the dialog's: it is called off, so that the dialog places
  // its focus itself within a frame, or else the Tab below gives it to the modal's first widget
  // in drawing order.
  if (modal) focus::call_off_first_focus();
  // Restore. With nothing on screen that could take focus the upkeep waits for the next
  // frame that input or a screen asks for, rather than asking for frames without end.
  if (!focus::any_focusable()) return;
  gui.repaint();
  if (modal) {
    hook.focus_step = prev > 0 ? FocusStep::Next : prev < 0 ? FocusStep::Previous : FocusStep::None;
    const auto kept = std::exchange(kit.last_focus, std::nullopt);
    if (kept && focus::known(*kept) && focus::above_modal(*kept)) {
      focus::give(*kept);
      return;
    }
    if (!kit.focus_wait) {
      kit.focus_wait = true;
      return;
    }
    kit.focus_wait = false;
    hook.tab_request = true;
    return;
  }
  kit.last_focus.reset();
  kit.focus_wait = false;
  if (next && focus::give(*next)) return;
  hook.tab_request = true;
}

void App::keyboard_lift(Gui& gui) {
  if (!shell.tv_layout) return;
  ImGuiContext& g = *GImGui;
  const bool editing = ImGui::GetIO().WantTextInput;
  kit.edited_text = editing ? focus::focused() : std::nullopt;
  if (editing) gui.repaint_after(0.25);
  // The field's bottom edge in layout coordinates: the layout itself is never moved (only its
  // drawing is), so no current lift is added back.
  std::optional<float> bottom;
  if (editing) bottom = g.PlatformImePos.y + g.FontSize + g.Style.FramePadding.y;
  const float target = osk::lift_target(bottom, hook.osk_top.has_value(), 0.0f, hook.osk_top.value_or(0.0f));
  if (std::fabs(target - kit.lift) >= 0.5f) {
    kit.lift = target;
    gui.repaint();
  }
  if (kit.lift == 0) return;
  // Every window and the background move up; the foreground list (the on-screen keyboard and
  // the toast) stays anchored to the screen.
  const ImVec2 up(0, -kit.lift);
  for (ImGuiWindow* w : g.Windows)
    if (w->Active && w->DrawList) transform_layer(w->DrawList, 0, 1.0f, ImVec2(0, 0), up);
  transform_layer(ImGui::GetBackgroundDrawList(), 0, 1.0f, ImVec2(0, 0), up);
}

}  // namespace tulvitv::app
