// The game card and the focus room of the search screen.
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "app/home/fit.hpp"
#include "app/home/fonts.hpp"
#include "app/home/theme.hpp"
#include "app/homepage/rules.hpp"
#include "app/kit/widgets.hpp"
#include "app/search/rules_page.hpp"
#include "app/search/search.hpp"

namespace tulvitv::app::search {

namespace {

ImGuiID ROOM() { return ImHashStr("search-room-given"); }

void text_mid(ImDrawList* dl, const home::Font& f, float x, float cy, ImU32 col, std::string_view t) {
  const ImVec2 sz = home::text_extent(t, f);
  home::draw_text(dl, f, ImVec2(x, cy - sz.y / 2), col, t);
}

}  // namespace

bool fresh_focus(const live::Response& r) {
  return r.id != 0 && kit::has_focus(r.id) &&
         static_cast<ImGuiID>(kit::mem().ints.GetInt(ROOM(), 0)) != r.id;
}

void show_with_room(const live::Response& r) {
  if (!fresh_focus(r)) return;
  kit::mem().ints.SetInt(ROOM(), static_cast<int>(r.id));
  ImGuiWindow* w = r.window ? r.window : ImGui::GetCurrentWindow();
  const float visible = w->InnerClipRect.GetHeight();
  const float m = std::clamp((visible - (r.max.y - r.min.y)) / 2 - 10, 0.0f, 150.0f);
  ImGui::ScrollToRect(w, ImRect(ImVec2(r.min.x, r.min.y - m), ImVec2(r.max.x, r.max.y + m)),
                      ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
}

live::Response game_card(ImGuiID id, const events::Event& e, bool tv) {
  const float w = home::phone() ? ImGui::GetContentRegionAvail().x : 320.0f;
  live::Response r = live::sense(id, ImVec2(w, 64));
  if (tv) show_with_room(r);
  if (!r.visible) return r;
  const int64_t now = live::now_secs();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a = r.min, b = r.max;
  const bool lit = r.lit();
  dl->AddRectFilled(a, b, lit ? home::panel2() : home::panel(), 4);
  live::inner_rect(dl, a, b, lit ? home::text() : home::rule(), 4, r.ring() ? 2.0f : 1.0f);
  float x = a.x + 14;
  const GameLine line = game_line(e, now);
  if (line.live) {
    dl->AddRectFilled(ImVec2(a.x + 14, a.y + 10), ImVec2(a.x + 60, a.y + 32), live::RECORD_RED, 2);
    const home::Font bf = home::med(13);
    const ImVec2 sz = home::text_extent("LIVE", bf);
    home::draw_text(dl, bf, ImVec2(a.x + 37 - sz.x / 2, a.y + 21 - sz.y / 2), IM_COL32_WHITE, "LIVE");
    x = a.x + 70;
  }
  const home::Font lf = home::med(14), tf = home::med(17);
  text_mid(dl, lf, x, a.y + 21, home::dim(), home::fit(line.text, lf, std::max(0.0f, b.x - 14 - x)));
  text_mid(dl, tf, a.x + 14, a.y + 45, home::text(), home::fit(e.title, tf, std::max(0.0f, w - 28)));
  if (r.hovered) {
    ImGui::SetTooltip("Open in Live Sports");
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  return r;
}

}  // namespace tulvitv::app::search
