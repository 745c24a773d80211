// Context menus and the held OK key.
#include "app/menu/menu.hpp"

#include <imgui_internal.h>

#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"

namespace tulvitv::app::menu {

// The two state values give three phases: idle (neither set), waiting (`ok_since` set) and fired
// (`ok_fired` set). With a hold of 0.5, a press at 10.0 does nothing at 10.3 and reports held at
// 10.5; the later release gives no click, because `ok_since` is empty by then.
OkStep ok_step(std::optional<double>& ok_since, bool& ok_fired, std::vector<Event>& events,
               double now, double hold) {
  OkStep out;
  std::vector<Event> kept;
  kept.reserve(events.size());
  for (Event& e : events) {
    auto* k = std::get_if<KeyEvent>(&e);
    if (!k || k->key != Key::Enter) {
      kept.push_back(std::move(e));
      continue;
    }
    if (!k->pressed) {
      // Released before the hold fired: an ordinary OK.
      if (ok_since) out.click = true;
      ok_since.reset();
      ok_fired = false;
    } else if (!ok_since && !ok_fired) {
      // Repeated presses while the key is down do not restart the clock, nor do those following a
      // fired hold.
      ok_since = now;
    }
  }
  events = std::move(kept);
  // Tested after the events, so a release in the same batch wins: it has emptied `ok_since`, and a
  // click is reported even if the hold time has passed.
  if (ok_since && now - *ok_since >= hold) {
    ok_since.reset();
    ok_fired = true;
    out.held = true;
  }
  return out;
}

HoldInput hold_input(std::optional<double>& ok_since, bool& ok_fired, bool& ok_click,
                     std::vector<Event>& events, double now) {
  const OkStep step = ok_step(ok_since, ok_fired, events, now, HOLD_SECS);
  if (step.click || std::exchange(ok_click, false)) {
    // Appended after the detector has run, otherwise it would remove this pair as well.
    events.push_back(KeyEvent{Key::Enter, true, false, Mods{}});
    events.push_back(KeyEvent{Key::Enter, false, false, Mods{}});
  }
  HoldInput out;
  out.held = step.held;
  // Still set means the hold has not fired, so the result is above zero: pressed at 10.0, now
  // 10.2, gives 0.3.
  if (ok_since) out.repaint_in = *ok_since + HOLD_SECS - now;
  return out;
}

void set_held() { kit::mem().held = true; }

// Reading clears the slot, so one hold opens at most one menu.
bool take_held() { return std::exchange(kit::mem().held, false); }

void focus_after(ImGuiID id) { kit::mem().refocus = id; }

namespace {

// Hashed from the owner and a fixed seed, not from ImGui's ID stack, so `popup` and `wanted` get
// the same id in whatever scope they run.
ImGuiID popup_id(ImGuiID owner) {
  static const ImGuiID seed = ImHashStr("tulvitv-context-menu");
  return ImHashData(&owner, sizeof owner, seed);
}

// The right-click popup: one full-width button per label; the picked index.
std::optional<size_t> popup(const kit::Response& r, std::span<const std::string> labels) {
  const ImGuiID id = popup_id(r.id);
  if (r.secondary) ImGui::OpenPopupEx(id, ImGuiPopupFlags_MouseButtonRight);
  std::optional<size_t> pick;
  ImGui::PushStyleColor(ImGuiCol_PopupBg, look::panel().vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look::rule().vec4());
  const bool shown = ImGui::BeginPopupEx(id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                 ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleColor(2);
  if (!shown) return pick;
  float widest = 0;
  const look::Font f = kit::button_font();
  // Measured over all labels before the first button is placed, so the rows share one base width.
  for (const std::string& l : labels) widest = std::max(widest, look::text_w(locked(l).first, f));
  for (size_t i = 0; i < labels.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const auto [text, lock] = locked(labels[i]);
    kit::Response b = kit::button_id(ImGui::GetID("item"), text, lock ? uint8_t(look::Icon::Lock) : look::NO_ICON,
                                       false, widest + 36 + (lock ? 22 : 0), 1.0f);
    if (b.clicked && !pick) pick = i;
    ImGui::PopID();
  }
  ImGuiContext& g = *GImGui;
  // Escape closes this popup only while it is topmost; one opened above it gets the key first.
  const bool top = !g.OpenPopupStack.empty() && g.OpenPopupStack.back().PopupId == id;
  if (pick || (top && kit::key_pressed(Key::Escape, false))) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return pick;
}

}  // namespace

// An open popup or a waiting sheet choice counts too, since either can outlast the widget's focus
// and hover.
bool wanted(const kit::Response& r) {
  if (r.focused || r.hovered) return true;
  if (ImGui::IsPopupOpen(popup_id(r.id), ImGuiPopupFlags_None)) return true;
  const auto& choice = kit::mem().choice;
  return choice && choice->first == r.id;
}

std::optional<size_t> menu(const kit::Response& r, std::string_view title,
                           std::span<const std::string> labels) {
  if (labels.empty()) return std::nullopt;
  std::optional<size_t> pick;
  if (r.long_touch) show(r.id, title, labels);
  else pick = popup(r, labels);
  // Focus is tested first, so an unfocused widget does not use up the hold.
  if (r.focused && take_held()) show(r.id, title, labels);
  if (pick) return pick;
  return picked(r.id, labels);
}

std::optional<size_t> held(ImGuiID owner, std::string_view title, std::span<const std::string> labels) {
  // `take_held` comes last in the chain: with no labels, or a sheet already open, the hold stays
  // in its slot.
  if (!labels.empty() && !open() && take_held()) show(owner, title, labels);
  return picked(owner, labels);
}

bool unused_hold() { return take_held(); }

}  // namespace tulvitv::app::menu
