#pragma once
// Drawing pieces of the sports screens that other parts share.
#include <imgui.h>

#include <utility>

namespace tulvitv::app::events_ui {

// Paints the red "LIVE" chip, 46 × 22 points, with its top-left corner at (x, y); its rectangle.
std::pair<ImVec2, ImVec2> live_chip(ImDrawList* painter, float x, float y);

}  // namespace tulvitv::app::events_ui
