#pragma once
// The masked four-digit box the PIN dialog and the Parental Control page share.
#include <imgui.h>

#include <string>

namespace tulvitv::app::pin_ui {

// A masked box of at most four digits on `digits` at the cursor: typed and pasted characters other
// than ASCII digits never reach it, and a change made from outside while it is being edited
// (emptied after a try, a new prompt) shows at once. Gives the box's id.
ImGuiID digit_box(const char* id, std::string& digits, float width, ImVec2 padding);

}  // namespace tulvitv::app::pin_ui
