// The raw-input hook: rewrites each frame's input before the toolkit sees it, so that remote
// controls, touch and the check harness behave.
#include <algorithm>

#include "app/app.hpp"
#include "app/kit/focus.hpp"
#include "app/menu/menu.hpp"
#include "app/osk/osk.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

// Rewrites the frame's input before the toolkit sees it.
void App::raw_input_hook(Gui& gui, RawInput& raw) {
  auto& ev = raw.events;

  // Keyboard top.
  hook.osk_top.reset();
  if (keyboard.osk.shown && raw.screen_rect) hook.osk_top = osk::panel_top(raw.screen_rect->max.y, keyboard.osk.digits);

  // Replay a held-back pointer-gone.
  if (std::exchange(hook.pointer_gone_later, false)) ev.insert(ev.begin(), PointerGone{});

  // Hold back pointer-gone while a button is released in the same frame, so that a touch
  // lift counts as a click.
  bool release = std::any_of(ev.begin(), ev.end(), [](const Event& e) {
    auto* b = std::get_if<PointerButton>(&e);
    return b && !b->pressed;
  });
  bool gone = std::any_of(ev.begin(), ev.end(), [](const Event& e) { return std::holds_alternative<PointerGone>(e); });
  if (release && gone) {
    std::erase_if(ev, [](const Event& e) { return std::holds_alternative<PointerGone>(e); });
    hook.pointer_gone_later = true;
    gui.repaint();
  }

  // Focus steps and Tab requests of the previous frame. The toolkit keeps key state, so
  // each press is followed by its release (the frame split delivers it a frame later); a press
  // alone would read as a held Tab that repeats and walks the focus on.
  if (auto step = std::exchange(hook.focus_step, FocusStep::None); step != FocusStep::None) {
    Mods m;
    m.shift = step == FocusStep::Previous;
    ev.push_back(KeyEvent{Key::Tab, true, false, m});
    ev.push_back(KeyEvent{Key::Tab, false, false, m});
  }
  if (std::exchange(hook.tab_request, false)) {
    ev.push_back(KeyEvent{Key::Tab, true, false, Mods{}});
    ev.push_back(KeyEvent{Key::Tab, false, false, Mods{}});
  }

  // Scripted input: the frame's own, or while a step holds the script, what the steps before it
  // still had to send.
  if (!check.check_held) {
    for (const auto& [frame, e] : check.check_events)
      if (frame == check.check_frame) ev.push_back(e);
  } else {
    ++check.check_held_frames;
    for (const HeldInput& h : check.check_held_input)
      if (h.frame == check.check_frame && h.k == check.check_held_frames) ev.push_back(h.event);
  }

  // Focus rings hide after pointer input and show again after a key (the shell's pointer mode).
  kit::set_rings_hidden(kit::rings_after(kit::rings_hidden(), ev));

  // Held OK in the television layout.
  if (shell.tv_layout && !keyboard.osk.shown) {
    const auto hold = menu::hold_input(hook.ok_down, hook.ok_held, hook.ok_click, ev, raw.time.value_or(gui.time));
    if (hold.held) kit.menu_held = true;
    if (hold.repaint_in) gui.repaint_after(*hold.repaint_in);
  }

  // On-screen keyboard: it takes the arrows, OK and Back while shown; after Back the next OK
  // brings it back.
  osk::input(keyboard.osk, ev);

  // A watch kept in the corner in the TV layout: Space returns it to the full view and goes no
  // further (the toolkit would press the focused widget beneath with it).
  if (shell.tv_layout && watching.watch && watching.watch->corner && watching.watch->tiles.size() == 1 && !keyboard.osk.shown && !focus::text_focused()) {
    auto space = [](const Event& e) {
      auto* k = std::get_if<KeyEvent>(&e);
      return k && k->pressed && k->key == Key::Space;
    };
    for (const Event& e : ev)
      if (space(e) && !std::get<KeyEvent>(e).repeat) watching.watch->corner_space = true;
    std::erase_if(ev, space);
  }

  // Where the focus stood when Back was pressed: the toolkit's navigation cancel clears or moves
  // it before any screen runs.
  kit.back_from.reset();
  if (std::any_of(ev.begin(), ev.end(), [](const Event& e) {
        auto* k = std::get_if<KeyEvent>(&e);
        return k && k->pressed && k->key == Key::Escape;
      }))
    kit.back_from = focus::focused();

  // Tap guard.
  if (hook.tap_guard) {
    std::vector<Event> kept;
    kept.reserve(ev.size());
    for (auto& e : ev) {
      if (auto* b = std::get_if<PointerButton>(&e)) {
        if (b->pressed) {
          hook.tap_armed = hook.tap_guard->contains(b->pos);
          if (hook.tap_armed) continue;
        } else if (hook.tap_armed) {
          hook.tap_armed = false;
          continue;
        }
      }
      kept.push_back(std::move(e));
    }
    ev = std::move(kept);
  } else {
    hook.tap_armed = false;
  }

  // Scripted keys reach the widgets although a check window never takes focus.
  if (!check.check_events.empty()) raw.focused = true;
}

}  // namespace tulvitv::app
