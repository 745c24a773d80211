// The announcements bell as the bars draw it: the refresh and hand-over of `Bell::take`, then the
// bell shape, its unread badge and its click.
#include <imgui.h>
#include <imgui_internal.h>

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

namespace {

// The bell's hover text while its panel is open: placed and drawn as the toolkit places and draws
// a tooltip, but in a window of the ordinary layer kept just behind the panel's list window, so
// that where the two meet, the panel lies over the text. (A tooltip is drawn above every window.)
void hover_behind_panel(const char* text) {
  ImGuiContext& g = *GImGui;
  constexpr const char* NAME = "##bell-hover";
  ImGuiWindow* last = ImGui::FindWindowByName(NAME);
  const ImVec2 size = last ? last->Size : ImVec2(0, 0);
  // The pointer's spot and the box the toolkit keeps a tooltip out of.
  const ImVec2 at = g.IO.MousePos;
  const float sc = g.Style.MouseCursorScale;
  const ImRect avoid(at.x - 16, at.y - 8, at.x + 24 * sc, at.y + 24 * sc);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImRect outer(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y));
  outer.Expand(ImVec2(-g.Style.DisplaySafeAreaPadding.x, -g.Style.DisplaySafeAreaPadding.y));
  ImGuiDir dir = last ? last->AutoPosLastDirection : ImGuiDir_None;
  const ImVec2 pos = ImGui::FindBestWindowPosForPopupEx(at, size, &dir, outer, avoid, ImGuiPopupPositionPolicy_Tooltip);
  ImGui::SetNextWindowPos(pos);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, g.Style.Colors[ImGuiCol_PopupBg]);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, g.Style.PopupBorderSize);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNav |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
  ImGui::Begin(NAME, nullptr, flags);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->AutoPosLastDirection = dir;
  ImGui::TextUnformatted(text);
  ImGui::End();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  ImGuiWindow* panel = ImGui::FindWindowByName("Announcements");
  if (panel && panel->WasActive) ImGui::BringWindowToDisplayBehind(w, panel);
  else ImGui::BringWindowToDisplayFront(w);
}

}  // namespace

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
  if (r.hovered) {
    if (open) hover_behind_panel("Announcements");
    else ImGui::SetTooltip("Announcements");
  }
  if (r.clicked) toggle(repaint, now);
  return adopted;
}

}  // namespace tulvitv::announce
