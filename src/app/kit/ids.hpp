#pragma once
// The toolkit's widget id and window types for headers that keep them without drawing (the
// screens' state), and the kit's handle on a widget to give the focus to later. Repeating the
// toolkit's own typedef of the id is allowed and keeps its header out of plain code.
#include "app/input.hpp"

typedef unsigned int ImGuiID;
struct ImGuiWindow;

namespace tulvitv::app::kit {

// A widget id with the window it lives in, for handing the focus to it later.
struct Spot {
  ImGuiID id = 0;
  ImGuiWindow* window = nullptr;
  Rect rect;
};

}  // namespace tulvitv::app::kit
