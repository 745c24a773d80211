#pragma once
// The vector icon set. No icon is an image: each is a handful of lines, circles, boxes and
// polygons drawn around a centre point in one colour, so icons follow the theme and stay sharp at
// any size. Coordinates are offsets in points from the centre, x right and y down; angles are in
// radians, growing clockwise on screen.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tulvitv::app::look {

enum class Icon : uint8_t {
  Search = 0,
  Record,
  Multiscreen,
  Settings,
  StarFilled,
  Star,
  Retry,
  Replay,
  Play,
  Pause,
  Delete,
  Volume,
  Muted,
  SkipBack,
  SkipForward,
  Sleep,
  Next,
  ReturnArrow,
  History,
  Broadcast,
  PictureSize,
  Subtitles,
  Audio,
  Speed,
  Fullscreen,
  ExitFullscreen,
  Enlarge,
  ChangeChannel,
  Close,
  Lock,
  Clock,
  ChevronLeft,
  ChevronRight,
  ChevronUp,
  ChevronDown,
  Tick,
  Eye,
  More,
};

inline constexpr size_t ICON_COUNT = 38;
// The byte callers carry for "no icon"; never passed to the drawing operations.
inline constexpr uint8_t NO_ICON = 255;

std::string_view icon_name(Icon kind);

// Draws `kind` centred on `centre` at its design size (about 17 × 17 points) into `dl`.
void icon(ImDrawList* dl, ImVec2 centre, Icon kind, ImU32 col);

// Draws `kind` at `scale` times its design size, centred on `centre`; stroke widths scale too.
// At exactly 1.0 this is `icon`. At any other scale the icon is drawn free of the caller's clip
// rectangle (the whole screen area), as scaled icons overhang the widget that holds them. `id` is
// the identity of the widget that draws it.
void icon_k(ImDrawList* dl, ImGuiID id, ImVec2 centre, Icon kind, ImU32 col, float scale);

// Star outline points with index in [from, to): point i at angle i × π/5 − π/2, radius `outer`
// for even i and `inner` for odd i, around `centre`. The icons use 0..10 with 7.5 and 3.1.
std::vector<ImVec2> star_points(float outer, float inner, ImVec2 centre, size_t from, size_t to);

// Fills the rectangle (min, max) with its right edge slanted (the top corner 0.32 × height
// further right than the bottom one) and, when `slant_left`, the left edge slanted the same way.
void slant(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 col, bool slant_left);

}  // namespace tulvitv::app::look
