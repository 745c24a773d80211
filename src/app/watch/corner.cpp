// The corner box: a watch kept small near a bottom corner while the rest of the application is
// used. It shows the first tile's picture, and offers going back to the full view and closing.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/look/icons_paint.hpp"
#include "app/look/theme.hpp"
#include "app/kit/controls.hpp"
#include "app/watch/area.hpp"

namespace tulvitv::app {

namespace watch {
ImGuiID corner_box_id() { return ImHashStr("watch-corner-box"); }
ImGuiID corner_close_id() { return ImHashStr("watch-corner-close"); }
}  // namespace watch

// The corner box [min, max]: the first tile's picture, its frame, the TV hint or the close
// button. Sets `close` or `full_view` when the user asks for them; never clears them.
void App::corner(watch::Watch& w, ImVec2 min, ImVec2 max, bool tv_hint, bool& close, bool& full_view) {
  if (w.tiles.empty()) return;
  const watch::Tile& t = w.tiles.front();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float s = look::TEXT_SIZE;

  // The box is one widget; the close button drawn later takes the pointer over its own square.
  kit::Response box = kit::sense_rect(watch::corner_box_id(), min, max, false);
  ImGui::SetItemAllowOverlap();
  kit.access_labels[box.id] = t.req.title;
  dl->AddRectFilled(min, max, IM_COL32(0, 0, 0, 255), 4);
  t.video->show(std::round(min.x), std::round(min.y), std::round(max.x - min.x), std::round(max.y - min.y),
                ImGui::GetIO().DisplayFramebufferScale.x);
  if (t.error) {
    const look::Font f{std::round(13 + 13 * (s - 1)), look::Family::Semi};
    const ImVec2 ts = look::text_extent(t.error->message, f);
    look::draw_text(dl, f, ImVec2(std::round((min.x + max.x - ts.x) / 2), std::round((min.y + max.y - ts.y) / 2)),
                    look::text(), t.error->message);
  }

  // The frame, one point outside the box.
  const ImVec2 fmin(min.x - 1, min.y - 1), fmax(max.x + 1, max.y + 1);
  if (box.focused) dl->AddRect(fmin, fmax, look::gold(), 4, 0, 3);
  else if (box.hovered) dl->AddRect(fmin, fmax, look::text(), 4, 0, 1);
  else dl->AddRect(fmin, fmax, look::rule(), 4, 0, 1);
  if (box.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

  if (tv_hint) {
    watch::scrim(dl, ImVec2(min.x, max.y - 28), max, 0, 200);
    const look::Font f{std::round(12 + 12 * (s - 1)), look::Family::Semi};
    const char* hint = box.focused ? "OK: Full Screen \xC2\xB7 Back: Close" : "Play/Pause: Full Screen \xC2\xB7 Back: Close";
    const ImVec2 ts = look::text_extent(hint, f);
    look::draw_text(dl, f, ImVec2(std::round((min.x + max.x - ts.x) / 2), std::round(max.y - 8 - ts.y)),
                    look::text(), hint);
  } else {
    const ImVec2 bmin(max.x - 4 - 32, min.y + 4), bmax(max.x - 4, min.y + 4 + 32);
    kit::Response x = kit::sense_rect(watch::corner_close_id(), bmin, bmax, false);
    kit.access_labels[x.id] = "Close";
    const ImVec2 c = x.centre();
    dl->AddCircleFilled(c, 14, IM_COL32(0, 0, 0, x.hovered ? 230 : 160));
    if (x.ring()) dl->AddCircle(c, 15, look::text(), 0, 2);
    look::icon(dl, c, look::Icon::Close, look::text());
    if (x.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (x.clicked) close = true;
    // A press on the close button is not a press on the box.
    if (x.hovered || x.clicked) return;
  }
  if (box.clicked) full_view = true;
}

}  // namespace tulvitv::app
