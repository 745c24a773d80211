// STAND-IN until My TV's shelf focus functions land; see tv.hpp.
#include "app/events_ui/tv.hpp"

#include <imgui_internal.h>

#include <algorithm>

#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"

namespace tulvitv::app::events_ui {

namespace {

// Requests and memory that outlast a frame: `tv_jump` and `tv_refocus_later` fill a slot, and the
// matching apply function empties it and moves the focus.
struct Slots {
  std::optional<ImGuiID> scrolled, jump, refocus;
};
Slots& slots() {
  auto& v = kit::mem().values;
  auto it = v.find("events-tv-slots");
  // Created on first use, and replaced if the key holds another type, so the cast below cannot
  // yield null.
  if (it == v.end() || it->second.type() != typeid(Slots)) it = v.insert_or_assign("events-tv-slots", Slots{}).first;
  return *std::any_cast<Slots>(&it->second);
}

}  // namespace

void tv_scroll(const live::Response& r) {
  Slots& s = slots();
  // Scrolling once per newly focused widget lets the user scroll away from it while it keeps the
  // focus.
  if (!r.focused || s.scrolled == r.id) return;
  s.scrolled = r.id;
  ImGuiWindow* w = r.window ? r.window : ImGui::GetCurrentWindow();
  if (!w) return;
  const ImRect rect(ImVec2(r.min.x - 60, r.min.y - 120), ImVec2(r.max.x + 60, r.max.y + 120));
  ImGui::ScrollToRectEx(w, rect, ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
}

std::optional<ImGuiID> tv_scrolled() { return slots().scrolled; }

void tv_jump(const live::Response& r, Key key, ImGuiID target) {
  if (r.focused && kit::key_pressed(key, true)) slots().jump = target;
}

void tv_jump_apply() {
  // The slot is emptied before focus is given, so one key press moves it once.
  if (auto id = std::exchange(slots().jump, std::nullopt)) focus::give(*id);
}

std::optional<ImGuiID> tv_pick(std::span<const ImGuiID> ids) {
  if (ids.empty()) return std::nullopt;
  if (auto f = focus::focused(); f && std::find(ids.begin(), ids.end(), *f) != ids.end()) return f;
  return ids.front();
}

void tv_refocus_later(std::optional<ImGuiID> id) {
  // An empty id leaves an earlier request standing.
  if (id) slots().refocus = id;
}

void tv_refocus_apply() {
  // Returning before the exchange keeps the request for a later call.
  if (focus::modal_open()) return;
  if (auto id = std::exchange(slots().refocus, std::nullopt)) focus::give(*id);
}

}  // namespace tulvitv::app::events_ui
