// The game card and the focus room of the search screen.
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"
#include "app/home/rules.hpp"
#include "app/kit/widgets.hpp"
#include "app/search/rules_page.hpp"
#include "app/search/search.hpp"

namespace tulvitv::app::search {

namespace {

// Key under which `kit::mem()` keeps the id of the last row that `show_with_room` scrolled for; 0
// means none yet.
ImGuiID ROOM() { return ImHashStr("search-room-given"); }

// `cy` is the vertical centre of the text and `x` its left edge.
void text_mid(ImDrawList* dl, const look::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = look::text_extent(t, f);
  look::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, t);
}

}  // namespace

// True from the moment a row takes focus until `show_with_room` records its id, so a caller that
// needs the answer has to ask before that call.
bool fresh_focus(const kit::Response& r) {
  return r.id != 0 && kit::has_focus(r.id) &&
         static_cast<ImGuiID>(kit::mem().ints.GetInt(ROOM(), 0)) != r.id;
}

// Scrolls once when focus arrives, not on every frame; otherwise the list would be pulled back to
// the focused row whenever the user scrolled away from it.
void show_with_room(const kit::Response& r) {
  if (!fresh_focus(r)) return;
  kit::mem().ints.SetInt(ROOM(), static_cast<int>(r.id));
  ImGuiWindow* w = r.window ? r.window : ImGui::GetCurrentWindow();
  const float visible = w->InnerClipRect.GetHeight();
  // A 64 high row in a 200 high view gets (200 - 64) / 2 - 10 = 58 on each side; in a 600 high
  // view 258 is held to 150, and a row taller than the view gets 0.
  const float m = std::clamp((visible - (r.max.y - r.min.y)) / 2 - 10, 0.0f, 150.0f);
  ImGui::ScrollToRect(w, ImRect(ImVec2(r.min.x, r.min.y - m), ImVec2(r.max.x, r.max.y + m)),
                      ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
}

kit::Response game_card(ImGuiID id, const events::Event& e, bool tv) {
  const float w = look::phone() ? ImGui::GetContentRegionAvail().x : 320.0f;
  kit::Response r = kit::sense(id, ImVec2(w, 64));
  if (tv) show_with_room(r);
  // This return has to stay below `show_with_room`: a focused card that is scrolled out of view
  // still needs the scroll that brings it in.
  if (!r.visible) return r;
  const int64_t now = live::now_secs();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a = r.min, b = r.max;
  const bool lit = r.lit();
  dl->AddRectFilled(a, b, lit ? look::panel2() : look::panel(), 4);
  kit::inner_rect(dl, a, b, lit ? look::text() : look::rule(), 4, r.ring() ? 2.0f : 1.0f);
  float x = a.x + 14;
  const GameLine line = game_line(e, now);
  if (line.live) {
    dl->AddRectFilled(ImVec2(a.x + 14, a.y + 10), ImVec2(a.x + 60, a.y + 32), kit::RECORD_RED, 2);
    const look::Font bf = look::med(13);
    const ImVec2 sz = look::text_extent("LIVE", bf);
    look::draw_text(dl, bf, ImVec2(a.x + 37 - sz.x / 2, a.y + 21 - sz.y / 2), IM_COL32_WHITE, "LIVE");
    x = a.x + 70;
  }
  const look::Font lf = look::med(14), tf = look::med(17);
  // The width left shrinks by the badge when the game is live; the lower limit keeps it from going
  // negative on a very narrow card.
  text_mid(dl, lf, x, a.y + 21, look::dim(), look::fit(line.text, lf, std::max(0.0f, b.x - 14 - x)));
  text_mid(dl, tf, a.x + 14, a.y + 45, look::text(), look::fit(e.title, tf, std::max(0.0f, w - 28)));
  if (r.hovered) {
    ImGui::SetTooltip("Open in Live Sports");
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  return r;
}

}  // namespace tulvitv::app::search
