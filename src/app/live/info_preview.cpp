// The channel preview of the information panel: a box in which the channel's preview plays, or
// its logo with a hint while there is no picture; a one-line strip on short panels. Activating
// it plays the channel.
#include <imgui_internal.h>

#include <cmath>

#include "app/look/icons_paint.hpp"
#include "app/live/info.hpp"
#include "app/live/info_rules.hpp"
#include "app/kit/controls.hpp"
#include "app/app.hpp"

namespace tulvitv::app {

namespace live {

void preview_area(App& app, const Gui& gui, const api::Item& ch, float w, float h, bool full) {
  // One widget the remote's arrows reach like a button: it lights up under the focus and OK on
  // it plays the channel.
  const kit::Response r = kit::sense(ImGui::GetID("channel-preview"), ImVec2(std::max(w, 1.0f), std::max(h, 1.0f)));
  const bool lit = r.hovered || (app.shell.tv_layout && r.focused);
  const std::string_view hint = preview_hint(app.live.pointer_input, app.shell.tv_layout, lit);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const look::Font f = look::med(13);
  auto text_left = [&](float x, float cy, ImU32 col) {
    look::draw_text(dl, f, ImVec2(x, cy - look::text_extent(hint, f).y / 2), col, hint);
  };
  if (full) {
    dl->AddRectFilled(r.min, r.max, look::bg().u32(), 4);
    const Rect pic{{r.min.x + 1, r.min.y + 1}, {r.max.x - 1, r.max.y - 1}};
    const bool painted = r.visible && app.preview_show(gui, ch, pic);
    if (painted && lit) {
      const float top = pic.max.y - 30, cy = pic.max.y - 15;
      dl->AddRectFilled(ImVec2(pic.min.x, top), ImVec2(pic.max.x, pic.max.y), IM_COL32(0, 0, 0, 170));
      look::icon(dl, ImVec2(r.min.x + 18, cy), look::Icon::Play, IM_COL32_WHITE);
      text_left(r.min.x + 34, cy, IM_COL32_WHITE);
    } else if (!painted) {
      // The placeholder: the logo pushed down on tall boxes, the hint under it from 124 up.
      const float inner_w = w - 24;
      const float top = r.min.y + 12 + logo_push(h);
      const float lx = r.min.x + 12 + std::max(0.0f, (inner_w - 120) / 2);
      app.logo_at(dl, ImVec2(lx, top), ImVec2(lx + 120, top + 72), ch.icon, ch.name, app.look.palette);
      if (placeholder_hint(h)) {
        const float tw = look::text_w(hint, f);
        look::draw_text(dl, f, ImVec2(r.min.x + 12 + std::max(0.0f, (inner_w - tw) / 2), top + 72 + 6),
                        look::faint().u32(), hint);
      }
    }
    dl->AddRect(ImVec2(r.min.x + 0.5f, r.min.y + 0.5f), ImVec2(r.max.x - 0.5f, r.max.y - 0.5f),
                lit ? look::text().u32() : look::rule().u32(), 4, 0, 1);
  } else {
    dl->AddRectFilled(r.min, r.max, (lit ? look::panel2() : look::bg()).u32(), 4);
    const float cy = (r.min.y + r.max.y) / 2;
    look::icon(dl, ImVec2(r.min.x + 18, cy), look::Icon::Play, (lit ? look::text() : look::dim()).u32());
    text_left(r.min.x + 34, cy, (lit ? look::text() : look::faint()).u32());
  }
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (r.clicked) app.play_channel(gui, ch);
}

}  // namespace live

// The preview box (`full`) or the one-line strip, `h` high across the available width.
void App::channel_preview(const Gui& gui, const api::Item& channel, float h, bool full) {
  live::preview_area(*this, gui, channel, ImGui::GetContentRegionAvail().x, h, full);
}

}  // namespace tulvitv::app
