#pragma once
// The picture area of the watching screen: tiles, their states and gestures, and the overlays
// that belong to the pictures. Drawn into the current ImGui window.
#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "app/watch/watch.hpp"

namespace tulvitv::app::watch {

// What the area needs of this frame besides the `Watch`.
struct AreaIn {
  ImVec2 min, max;  // the central panel
  double now = 0;
  bool tv = false;
  bool controls_shown = false;
  bool show_banner = false;
  bool window_full = false;
  std::optional<int64_t> sleep_left_ms;
  int64_t skip = 10;
  int64_t volume = 100;
  float speed = 1;
  float ppp = 1;   // pixels per point
  float k = 1;     // touch scale
};

// Draws the area and queues what the user asked for.
void draw_area(Watch& w, Host& h, const AreaIn& a, std::vector<Act>& acts);

// A rounded text pill centred on `c`.
void pill(ImDrawList* painter, ImVec2 c, const std::string& text);
// A vertical black shade over `r`, alpha `top` at the top edge and `bottom` at the bottom edge.
void scrim(ImDrawList* painter, ImVec2 min, ImVec2 max, uint8_t top, uint8_t bottom);

// The grid's cells: STAND-IN until the multiscreen grid lands, the tiles stand side by side.
std::vector<std::pair<ImVec2, ImVec2>> side_by_side(ImVec2 min, ImVec2 max, size_t n);

}  // namespace tulvitv::app::watch
