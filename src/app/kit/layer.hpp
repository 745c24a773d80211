#pragma once
// Layer transforms, which ImGui 1.86 lacks: whatever was drawn into a draw list since a mark is
// scaled about a pivot and moved, vertex by vertex (clip rectangles are left alone).
#include <imgui.h>

namespace tulvitv::app {

// The mark: the number of vertices the list holds now.
inline int layer_mark(const ImDrawList* dl) { return dl->VtxBuffer.Size; }

// Maps every vertex drawn since `mark` from p to pivot + (p − pivot) × scale + offset.
void transform_layer(ImDrawList* dl, int mark, float scale, ImVec2 pivot, ImVec2 offset);

}  // namespace tulvitv::app
