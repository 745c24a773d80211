// The announcements bell as the bars draw it: the refresh and hand-over of `Bell::take`, then the
// bell shape, its unread badge and its click.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "announce/bell.hpp"
#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/kit/controls.hpp"
#include "app/kit/labels.hpp"
#include "platform/env.hpp"
#include "store/store.hpp"

namespace tulvitv::announce {

bool Bell::at(BellRect rect, std::optional<uint32_t> fill, store::Store& profile, uint32_t colour,
              uint32_t highlight) {
  namespace look = app::look;
  const int64_t now = store::now_ms();
  const auto repaint = [] { app::request_repaint(); };
  const bool adopted = take(profile, repaint, now);
  const size_t n = unread(profile.announce_cache, profile.announce_read, now / 1000);

  const ImVec2 a(rect.x0, rect.y0), b(rect.x1, rect.y1);
  app::kit::Response r = app::kit::sense_rect(ImGui::GetID("announcements-bell"), a, b, false);
  app::kit::label(r.id, "Announcements");
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (fill) dl->AddRectFilled(a, b, *fill);
  const bool tv = platform::env().get("KESTO_TV").has_value();
  const ImU32 ink = r.hovered || (tv && r.focused) ? highlight : colour;
  const float cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
  dl->AddCircleFilled(ImVec2(cx, cy - 3), 6, ink);
  dl->AddRectFilled(ImVec2(cx - 6, cy - 3), ImVec2(cx + 6, cy + 4), ink);
  dl->AddLine(ImVec2(cx - 9, cy + 4.5f), ImVec2(cx + 9, cy + 4.5f), ink, 2);
  dl->AddCircleFilled(ImVec2(cx, cy + 8), 2.2f, ink);
  if (n > 0) {
    const ImVec2 c(b.x - 6, a.y + 7);
    dl->AddCircleFilled(c, 8, highlight);
    // The toolkit's own font at a fixed 11 points, whatever the text size.
    const look::Font f{11, look::Family::Proportional};
    const std::string t = std::to_string(std::min<size_t>(n, 99));
    const ImVec2 sz = look::text_extent(t, f);
    look::draw_text(dl, f, ImVec2(c.x - sz.x / 2, c.y - sz.y / 2), IM_COL32_WHITE, t);
  }
  // While the panel is open the hover text would lie on it.
  if (r.hovered && !open) ImGui::SetTooltip("Announcements");
  if (r.clicked) toggle(repaint, now);
  return adopted;
}

}  // namespace tulvitv::announce
