#pragma once
// The picture area of the watching screen: tiles, their states and gestures, and the overlays
// that belong to the pictures. Drawn into the current ImGui window.
#include <imgui.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/controls.hpp"
#include "app/watch/watch.hpp"

namespace tulvitv::app::watch {

// One tile's channel menu as the picture offers it: its title, labels and what each appends.
struct TileMenu {
  std::string title;
  std::vector<std::string> labels;
  std::vector<Act> acts;
};

// The widget id of tile `i`'s picture, also the owner of its channel menu's sheet.
ImGuiID tile_owner(size_t i);
// The corner box and its close button (fixed ids: the box moves aside from any other focus).
ImGuiID corner_box_id();
ImGuiID corner_close_id();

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
  // Draws the control bar over the picture area [min, max] (`App::watch_controls`).
  std::function<void(ImVec2 min, ImVec2 max)> controls;
  // The phone channel list in the area under the picture; false when it drew nothing (no live
  // channel of the catalogue plays), and the title stands there instead.
  std::function<bool(ImVec2 min, ImVec2 max)> below;
  // The channel banner's logo and now-and-next lines inside its plate.
  std::function<void(ImDrawList* painter, ImVec2 min, ImVec2 max)> banner;
  // The swipe preview's text for a channel step (±1); none without such a channel.
  std::function<std::optional<std::string>(int64_t step)> swipe_text;
  // Every tile's channel menu, in tile order.
  std::vector<TileMenu> menus;
  // The assistive-technology labels of the area's own buttons go here (`App::access_labels`).
  std::map<ImGuiID, std::string>* labels = nullptr;
};

// Draws the area and queues what the user asked for.
void draw_area(Watch& w, Host& h, const AreaIn& a, std::vector<Act>& acts);

// A rounded text pill centred on `c`.
void pill(ImDrawList* painter, ImVec2 c, const std::string& text);
// A vertical black shade over `r`, alpha `top` at the top edge and `bottom` at the bottom edge.
void scrim(ImDrawList* painter, ImVec2 min, ImVec2 max, uint8_t top, uint8_t bottom);

// The control bar's tip slot: the text of the last control drawn this frame that is hovered or
// focused, with its rectangle.
struct Tip {
  std::string text;
  ImVec2 min, max;
};
// Takes the control's tip into the slot when it is hovered or focused; else leaves the slot.
void tip_of(const kit::Response& r, std::string tip, std::optional<Tip>& slot);
// The scale of a portrait row whose natural width is `natural` in `avail`: 1 when it fits, else
// what makes it fit, never below a half.
float row_scale(float natural, float avail);

// The seek-style bar at the cursor, under one fixed id (`BAR_ID`) so that its focus and drag
// carry over while the row moves: `size.x` wide (at least 40) and 24·k high, filled to `frac`.
// Reacts to clicks, drags and focus when `draggable`; to clicks and focus when only `clickable`;
// to hovering otherwise. `hover` is its tooltip.
struct BarOut {
  kit::Response r;
  bool clicked = false;   // a primary click, or OK while focused
  bool drag_end = false;  // a press on it was let go this frame (anywhere)
  bool reported = false;  // `frac` holds the pointer's fraction of the track
  float frac = 1;
};
inline constexpr ImGuiID BAR_ID = 0x5EEB0A12u;
BarOut bar(ImVec2 size, float frac, const std::string& hover, bool draggable, float k, bool clickable);


}  // namespace tulvitv::app::watch
