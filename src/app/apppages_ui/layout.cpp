// The shared layout helpers for remote-control navigation.
#include "app/apppages_ui/layout.hpp"

#include <imgui_internal.h>

#include <algorithm>

#include "app/input.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/widgets.hpp"

namespace tulvitv::apppages {

using app::Key;

bool tv_back() { return tv() && app::kit::consume_key(Key::Escape); }

void tv_text(ImGuiID field) {
  if (!tv()) return;
  ImGuiContext& g = *GImGui;
  if (field == 0) field = g.LastItemData.ID;
  if (field == 0) return;
  const bool typing = g.ActiveId == field;
  if (!typing && g.NavId != field) return;
  namespace kit = app::kit;
  const bool sideways = kit::key_pressed(Key::ArrowLeft) || kit::key_pressed(Key::ArrowRight);
  const bool onward = kit::key_pressed(Key::ArrowUp) || kit::key_pressed(Key::ArrowDown) ||
                      kit::key_pressed(Key::Tab);
  if (onward) {
    // Up, Down and Tab move on: the field stops taking text so the move is not held back.
    if (typing) ImGui::ClearActiveID();
    return;
  }
  if (sideways) {
    // Left and Right belong to the field: the navigation the toolkit started is dropped.
    ImGui::NavMoveRequestCancel();
  }
  // While the field takes text (OK started it; the on-screen keyboard opens with it) the toolkit
  // keeps Left and Right for its cursor. A field that only has the focus does not start taking text
  // by itself, so that Up and Down pass over it.
  if (typing) g.ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right);
}

void follow_focus() {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* w = g.CurrentWindow;
  if (!w) return;
  const auto f = app::focus::focused();
  if (!f) return;
  // The widget's last known rectangle: the focus manager's while it is drawn in view, else the
  // toolkit's own record of where its keyboard focus was laid out in this window (a row scrolled
  // out of view is laid out but not drawn).
  ImRect rect;
  if (const auto r = app::focus::where(*f)) rect = ImRect(r->first, r->second);
  else if (g.NavWindow == w && g.NavId == *f) rect = ImGui::WindowRectRelToAbs(w, w->NavRectRel[ImGuiNavLayer_Main]);
  else return;
  const ImVec2 lo = w->DC.CursorStartPos;
  const ImVec2 hi(std::max(w->DC.CursorMaxPos.x, w->DC.CursorPos.x), std::max(w->DC.CursorMaxPos.y, w->DC.CursorPos.y));
  const ImVec2 a = rect.Min, b = rect.Max;
  if (a.x < lo.x || a.y < lo.y || b.x > hi.x || b.y > hi.y) return;
  const ImRect grown(a.x, a.y - FOLLOW_MARGIN, b.x, b.y + FOLLOW_MARGIN);
  ImGui::ScrollToRectEx(w, grown, ImGuiScrollFlags_KeepVisibleEdgeY | ImGuiScrollFlags_NoScrollParent);
}

}  // namespace tulvitv::apppages
