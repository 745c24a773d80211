// The square "Play on TV" button: a screen with its lower left corner open and two waves from it.
#include <imgui.h>

#include <cmath>

#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/remote_ui/remote_ui.hpp"

namespace tulvitv::app::remote_ui {

float cast_side() { return look::PHONE || look::SIDEWAYS ? 46 : 40; }

// Returns the response even when the button is scrolled out of view and nothing is painted. `hint`
// is written only while the button is hovered or ringed; otherwise the caller's value stays.
kit::Response cast_button(std::optional<std::string>& hint) {
  const float side = cast_side();
  const kit::Response r = kit::sense(ImGui::GetID("Play on TV"), ImVec2(side, side));
  const bool hot = r.hovered || r.ring();
  if (hot) hint = "Play on TV";
  if (!r.visible) return r;
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const look::Theme& t = look::theme();
  if (hot || r.pressed) dl->AddRectFilled(r.min, r.max, t.panel2, 6);
  dl->AddRect(r.min, r.max, hot ? t.text : look::rule(), 6, 0, r.ring() ? 2.0f : 1.0f);
  const ImVec2 c = r.centre();
  const ImU32 ink = t.text;
  // Five points drawn as an open line: the outline starts on the left edge, runs clockwise and
  // stops on the bottom edge, which leaves the lower left corner free for the waves.
  const ImVec2 screen[] = {{c.x - 9, c.y - 2.5f}, {c.x - 9, c.y - 7}, {c.x + 9, c.y - 7}, {c.x + 9, c.y + 7},
                           {c.x - 2.5f, c.y + 7}};
  dl->AddPolyline(screen, 5, ink, 0, 1.6f);
  const ImVec2 corner(c.x - 9, c.y + 7);
  for (float radius : {6.5f, 10.0f}) {
    ImVec2 arc[9];
    for (int k = 0; k < 9; ++k) {
      // Nine points from -90° (k = 0) to 0° (k = 8). Screen y grows downwards, so this quarter
      // circle runs from straight above the corner to its right.
      const float a = (-90.0f + k * 11.25f) * 3.14159265f / 180.0f;
      arc[k] = ImVec2(corner.x + radius * std::cos(a), corner.y + radius * std::sin(a));
    }
    dl->AddPolyline(arc, 9, ink, 0, 1.6f);
  }
  dl->AddCircleFilled(corner, 2.6f, ink, 12);
  return r;
}

}  // namespace tulvitv::app::remote_ui
