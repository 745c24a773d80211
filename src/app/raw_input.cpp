// The raw-input hook: rewrites each frame's input before the toolkit sees it, so that remote
// controls, touch and the check harness behave.
// GCC 12 warns falsely about copies of the input-event variant (its string and shared_ptr
// members) being used uninitialized.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <algorithm>

#include "app/app.hpp"

namespace tulvitv::app {

namespace {

// STAND-INs until the menus and the on-screen keyboard land (`menu::set_held`,
// `App::osk_input`): the held flag lives on `App`, and the keyboard consumes nothing.
void menu_set_held(App& a) { a.menu_held = true; }
std::vector<Event> osk_input(App&, std::vector<Event>&) { return {}; }

}  // namespace

void App::raw_input_hook(Gui& gui, RawInput& raw) {
  auto& ev = raw.events;

  // 1. Keyboard top.
  osk_top.reset();
  osk_frame_flag = false;
  if (osk_shown && raw.screen_rect) {
    float rows = osk_compact ? 2 : 5;
    osk_top = raw.screen_rect->max.y - (44 * rows + 6 * (rows - 1) + 28);
  }

  // 2. Replay a held-back pointer-gone.
  if (std::exchange(pointer_gone_later, false)) ev.insert(ev.begin(), PointerGone{});

  // 3. Hold back pointer-gone while a button is released in the same frame, so that a touch
  // lift counts as a click.
  bool release = std::any_of(ev.begin(), ev.end(), [](const Event& e) {
    auto* b = std::get_if<PointerButton>(&e);
    return b && !b->pressed;
  });
  bool gone = std::any_of(ev.begin(), ev.end(), [](const Event& e) { return std::holds_alternative<PointerGone>(e); });
  if (release && gone) {
    std::erase_if(ev, [](const Event& e) { return std::holds_alternative<PointerGone>(e); });
    pointer_gone_later = true;
    gui.repaint();
  }

  // 4, 5. Focus steps and Tab requests of the previous frame.
  if (auto step = std::exchange(focus_step, FocusStep::None); step != FocusStep::None) {
    Mods m;
    m.shift = step == FocusStep::Previous;
    ev.push_back(KeyEvent{Key::Tab, true, false, m});
  }
  if (std::exchange(tab_request, false)) ev.push_back(KeyEvent{Key::Tab, true, false, Mods{}});

  // 6. Scripted input.
  for (const auto& [frame, e] : check_events)
    if (frame == check_frame) ev.push_back(e);

  // 7. Held OK in the television layout.
  if (tv_layout && !osk_shown) {
    double now = raw.time.value_or(gui.time);
    bool short_press = false;
    std::vector<Event> kept;
    kept.reserve(ev.size());
    for (auto& e : ev) {
      if (auto* k = std::get_if<KeyEvent>(&e); k && k->key == Key::Enter) {
        if (!k->pressed) {
          if (ok_down) short_press = true;
          ok_down.reset();
          ok_held = false;
        } else if (!ok_down && !ok_held) {
          ok_down = now;
        }
        continue;
      }
      kept.push_back(std::move(e));
    }
    ev = std::move(kept);
    if (ok_down && now - *ok_down >= 0.5) {
      ok_down.reset();
      ok_held = true;
      menu_set_held(*this);
    }
    if (short_press || std::exchange(ok_click, false)) {
      ev.push_back(KeyEvent{Key::Enter, true, false, Mods{}});
      ev.push_back(KeyEvent{Key::Enter, false, false, Mods{}});
    }
    if (ok_down) gui.repaint_after(*ok_down + 0.5 - now);
  }

  // 8. On-screen keyboard.
  if (osk_shown) {
    auto extra = osk_input(*this, ev);
    ev.insert(ev.end(), extra.begin(), extra.end());
  } else if (osk_swallow_enter && std::any_of(ev.begin(), ev.end(), [](const Event& e) { return is_key(e, Key::Enter, true); })) {
    osk_swallow_enter = false;
    std::erase_if(ev, [](const Event& e) { return is_key(e, Key::Enter); });
  }

  // 9. Tap guard.
  if (tap_guard) {
    std::vector<Event> kept;
    kept.reserve(ev.size());
    for (auto& e : ev) {
      if (auto* b = std::get_if<PointerButton>(&e)) {
        if (b->pressed) {
          tap_armed = tap_guard->contains(b->pos);
          if (tap_armed) continue;
        } else if (tap_armed) {
          tap_armed = false;
          continue;
        }
      }
      kept.push_back(std::move(e));
    }
    ev = std::move(kept);
  } else {
    tap_armed = false;
  }

  // 10. Scripted keys reach the widgets although a check window never takes focus.
  if (!check_events.empty()) raw.focused = true;
}

}  // namespace tulvitv::app
