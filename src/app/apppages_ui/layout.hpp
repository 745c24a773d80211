#pragma once
// Layout helpers every screen shares for remote-control navigation: the TV layout's Back key,
// text fields that keep Left and Right, and long lists that keep the focused row in view. The
// switches themselves (`tv`, `phone`) are the core's (apppages/apppages.hpp).
#include <imgui.h>

#include "apppages/apppages.hpp"

namespace tulvitv::apppages {

// In the TV layout: takes this frame's Escape press without modifiers (nobody after sees it) and
// reports whether there was one. Outside the TV layout: false, nothing taken.
bool tv_back();
// In the TV layout, while the text field `field` (0: the item drawn just before) has keyboard
// focus: Left and Right stay with the field (and move its cursor while it takes text); Up, Down,
// Tab and Escape keep moving or releasing the focus (a field taking text lets go first). Nothing
// otherwise. Call on every frame right after the field.
void tv_text(ImGuiID field = 0);
// At the end of a scrollable list's content: when the focused widget lies wholly inside what the
// list has drawn so far, scrolls the list just far enough that the widget with 120 points above
// and below it is in view.
void follow_focus();

// The margin `follow_focus` keeps above and below the focused row, in points.
inline constexpr float FOLLOW_MARGIN = 120;

}  // namespace tulvitv::apppages
