// Shelf focus and scroll functions, the shelf heading and the poster size.
#include <imgui_internal.h>

#include <string>

#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"
#include "app/menu/menu.hpp"
#include "app/mytv/mytv.hpp"

namespace tulvitv::app::mytv {

namespace {

// The slots hold one widget id each; 0 is never a widget's id, so it means "empty".
ImGuiID slot_key(const char* name) { return ImHashStr(name); }
ImGuiID JUMP() { return slot_key("mytv-jump-slot"); }
ImGuiID REFOCUS() { return slot_key("mytv-refocus-slot"); }
ImGuiID SCROLL() { return slot_key("mytv-scroll-slot"); }
ImGuiID JUMP_WINDOW() { return slot_key("mytv-jump-window"); }

ImGuiID get(ImGuiID key) { return static_cast<ImGuiID>(kit::mem().ints.GetInt(key, 0)); }
void put(ImGuiID key, ImGuiID id) { kit::mem().ints.SetInt(key, static_cast<int>(id)); }
ImGuiID take(ImGuiID key) {
  const ImGuiID id = get(key);
  if (id) put(key, 0);
  return id;
}

}  // namespace

std::optional<kit::Response> heading(std::string_view title, uint64_t count, std::optional<HeadingButton> button) {
  gap(look::sideways() ? 8.0f : 18.0f);
  const float row_h = ImGui::GetFrameHeight();
  const look::Font tf = look::cond(28), cf = look::cond(20);
  const std::string t(title);
  const ImVec2 tsz = look::text_extent(t, tf);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float h = std::max(row_h, tsz.y);
  ImVec2 at = ImGui::GetCursorScreenPos();
  look::draw_text(dl, tf, ImVec2(at.x, at.y + (h - tsz.y) / 2), look::text(), t);
  ImGui::Dummy(ImVec2(tsz.x, h));
  if (count != 0) {
    const std::string n = std::to_string(count);
    const ImVec2 nsz = look::text_extent(n, cf);
    ImGui::SameLine(0, 8);
    at = ImGui::GetCursorScreenPos();
    // The count shares the title's baseline area: bottoms aligned, a little above it.
    look::draw_text(dl, cf, ImVec2(at.x, at.y + (h + tsz.y) / 2 - nsz.y - 2), look::faint(), n);
    ImGui::Dummy(ImVec2(nsz.x, h));
  }
  std::optional<kit::Response> r;
  if (button) {
    ImGui::SameLine(0, 8);
    const float bh = 40 * ((look::phone() || look::sideways()) ? 1.15f : 1.0f);
    if (bh < h) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (h - bh) / 2);
    // The id follows the shelf, not the label, so that focus stays on it when the label flips.
    r = kit::button_id(ImGui::GetID(t.c_str()), button->label, button->icon, false, 0, 1.0f);
  }
  gap(8);
  return r;
}

void tv_jump(const kit::Response& r, Key key, ImGuiID target) {
  if (target == 0 || !kit::has_focus(r.id) || !kit::key_pressed(key, true)) return;
  tv_jump_to(target);
  // The toolkit's own move along that axis would land later than the jump: it is dropped.
  const bool across = key == Key::ArrowLeft || key == Key::ArrowRight;
  const bool along = key == Key::ArrowUp || key == Key::ArrowDown;
  focus::lock_arrows(r.id, across, along);
}

void tv_jump_to(ImGuiID target) {
  put(JUMP(), target);
  put(JUMP_WINDOW(), ImGui::GetCurrentWindow() ? ImGui::GetCurrentWindow()->ID : 0);
}

bool tv_jump_pending() { return get(JUMP()) != 0; }

void tv_jump_apply() {
  const ImGuiID id = take(JUMP());
  const ImGuiID window = take(JUMP_WINDOW());
  if (!id || focus::give(id)) return;
  // A target that was out of view last frame is unknown to the focus registry: it takes the
  // focus in the window it was asked from, and scrolls into view when it is drawn.
  if (ImGuiWindow* w = window ? ImGui::FindWindowByID(window) : nullptr) kit::give_focus(id, w);
}

void tv_refocus_later(std::optional<ImGuiID> id) {
  if (id && *id) put(REFOCUS(), *id);
}

void tv_refocus_apply() {
  if (focus::modal_open()) return;
  if (const ImGuiID id = take(REFOCUS())) focus::give(id);
}

void tv_scroll(const kit::Response& r) {
  if (r.id == 0 || !kit::has_focus(r.id) || get(SCROLL()) == r.id) return;
  put(SCROLL(), r.id);
  ImGuiWindow* w = r.window ? r.window : ImGui::GetCurrentWindow();
  const ImRect rect(ImVec2(r.min.x - 60, r.min.y - 120), ImVec2(r.max.x + 60, r.max.y + 120));
  ImGui::ScrollToRect(w, rect, ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
}

std::optional<ImGuiID> tv_scrolled() {
  if (const ImGuiID id = get(SCROLL())) return id;
  return std::nullopt;
}

void tv_follow_focus() {
  const auto f = focus::focused();
  if (!f) return;
  const auto at = focus::where(*f);
  if (!at) return;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const auto& drawn = kit::mem().drawn_now;
  auto it = drawn.find(*f);
  if (it == drawn.end()) {
    const auto& prev = kit::mem().drawn_prev;
    it = prev.find(*f);
    if (it == prev.end()) return;
  }
  if (it->second != w) return;
  const ImRect r(at->first, at->second);
  const ImVec2 start = w->DC.CursorStartPos;
  const ImRect whole(start, ImVec2(start.x + std::max(w->ContentSize.x, w->InnerRect.GetWidth()),
                                   start.y + std::max(w->ContentSize.y, w->InnerRect.GetHeight())));
  if (!whole.Contains(r) || w->InnerClipRect.Contains(r)) return;
  ImGui::ScrollToRect(w, ImRect(ImVec2(r.Min.x, r.Min.y - 120), ImVec2(r.Max.x, r.Max.y + 120)),
                      ImGuiScrollFlags_KeepVisibleEdgeY | ImGuiScrollFlags_NoScrollParent);
}

std::optional<ImGuiID> tv_pick(std::optional<ImGuiID> focused, std::span<const ImGuiID> ids) {
  if (ids.empty()) return std::nullopt;
  if (focused)
    for (ImGuiID id : ids)
      if (id == *focused) return id;
  return ids.front();
}

std::optional<ImGuiID> tv_pick(std::span<const ImGuiID> ids) { return tv_pick(focus::focused(), ids); }

bool delete_pressed(const kit::Response& r) {
  return r.id != 0 && kit::has_focus(r.id) && kit::key_pressed(Key::Delete, false);
}

void last_card_goes(std::optional<ImGuiID> previous, size_t position, size_t count) {
  if (previous_takes_focus(previous.has_value(), position, count)) menu::focus_after(*previous);
}

void gap(float h) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + h - ImGui::GetStyle().ItemSpacing.y); }

std::pair<float, float> shelf_poster() { return poster_size(look::sideways()); }

}  // namespace tulvitv::app::mytv
