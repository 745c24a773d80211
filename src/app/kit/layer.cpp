/*
 * Moves vertices a draw list already holds, from a mark to its end, by scaling about a pivot, then
 * shifting.
 */
#include "app/kit/layer.hpp"

namespace tulvitv::app {

void transform_layer(ImDrawList* dl, int mark, float scale, ImVec2 pivot, ImVec2 offset) {
  if (mark < 0) mark = 0;
  for (int i = mark; i < dl->VtxBuffer.Size; ++i) {
    ImVec2& p = dl->VtxBuffer[i].pos;
    p.x = pivot.x + (p.x - pivot.x) * scale + offset.x;
    p.y = pivot.y + (p.y - pivot.y) * scale + offset.y;
  }
}

}  // namespace tulvitv::app
