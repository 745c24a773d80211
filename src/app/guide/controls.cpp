// The guide's control row: the group picker (a combo box in the wide layout, the list sheet's
// dropdown in the portrait layout) and the Earlier / Now / Later steps.
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <utility>

#include "app/app.hpp"
#include "app/guide/guide.hpp"
#include "app/look/fit.hpp"
#include "app/look/icons_paint.hpp"
#include "app/kit/focus.hpp"
#include "app/kit/sheet.hpp"
#include "app/vod/hover.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

namespace {

constexpr uint8_t EARLIER_ICON = 31, LATER_ICON = 32;

// The three steps laid out in one row, with 8 points between them.
float steps_width(float min_w) {
  return kit::button_layout("Earlier", EARLIER_ICON, min_w, 1).w + kit::button_layout("Now", look::NO_ICON, min_w, 1).w +
         kit::button_layout("Later", LATER_ICON, min_w, 1).w + 16;
}

}  // namespace

// Earlier, Now and Later as labelled buttons, each at least `min_w` wide.
void guide::steps(App& app, float min_w) {
  if (kit::button_k("Earlier", EARLIER_ICON, false, min_w, 1).clicked)
    app.guide.guide_offset = guide::stepped(app.guide.guide_offset, guide::Step::Earlier);
  ImGui::SameLine(0, 8);
  const kit::Response now = kit::button_k("Now", look::NO_ICON, app.guide.guide_offset != 0, min_w, 1);
  vod::hover_text(now, "Back to Now");
  if (now.clicked) app.guide.guide_offset = guide::stepped(app.guide.guide_offset, guide::Step::Now);
  ImGui::SameLine(0, 8);
  if (kit::button_k("Later", LATER_ICON, false, min_w, 1).clicked)
    app.guide.guide_offset = guide::stepped(app.guide.guide_offset, guide::Step::Later);
}

namespace guide {

ImGuiID group_control(App& app, live::Geometry g, const std::vector<GroupRow>& groups,
                      std::optional<std::pair<std::string, bool>>& picked) {
  ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, style.ItemSpacing.y));
  std::optional<size_t> cur;
  for (size_t i = 0; i < groups.size(); ++i)
    if (groups[i].id == app.catalog.live_group) cur = i;

  if (g == live::Geometry::Portrait) {
    const ImGuiID id = ImGui::GetID("Channel groups");
    const std::vector<std::string> labels = app.group_labels(groups);
    if (auto pick = menu::dropdown("Channel groups", labels, cur); pick && *pick < groups.size())
      picked = std::pair{groups[*pick].id, groups[*pick].adult};
    // 2 points, then the steps in a row of their own, sharing its width.
    ImGui::Dummy(ImVec2(0, std::max(2 - style.ItemSpacing.y, 0.0f)));
    const float each = std::floor((ImGui::GetContentRegionAvail().x - 16) / 3);
    steps(app, std::max(each, 0.0f));
    ImGui::PopStyleVar();
    return id;
  }

  // The wide layout's combo box.
  const std::string shown(cur ? combo_label(groups[*cur].label) : std::string_view());
  const look::Font f = look::med(17);
  look::note_text(shown);
  look::push_font(f);
  const float h = (look::PHONE || look::SIDEWAYS) ? 46.0f : 40.0f;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, std::max((h - ImGui::GetFontSize()) / 2, 2.0f)));
  ImGui::SetNextItemWidth(260);
  ImGui::SetNextWindowSizeConstraints(ImVec2(260, 0), ImVec2(FLT_MAX, 400));
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const ImGuiID id = ImGui::GetID("##guide_group");
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size(260, ImGui::GetFrameHeight());
  ImGui::PushStyleColor(ImGuiCol_FrameBg, look::panel().vec4());
  ImGui::PushStyleColor(ImGuiCol_PopupBg, look::panel().vec4());
  // The group's name is the provider's: drawn as it stands over the frame, not as a toolkit label.
  const bool open = ImGui::BeginCombo("##guide_group", "");
  if (cur) {
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec4 clip(at.x + pad.x, at.y, at.x + size.x - size.y, at.y + size.y);
    const std::string_view words = kit::outside(shown).words;
    win->DrawList->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + pad.x, at.y + pad.y),
                           ImGui::GetColorU32(ImGuiCol_Text), words.data(), words.data() + words.size(), 0, &clip);
  }
  // A closed combo leaves the list's size limits unused: they must not reach the next window.
  if (!open) GImGui->NextWindowData.ClearFlags();
  // The frame registers with the focus manager as it stands in the row (the list, when open, is
  // a window of its own).
  focus::note(id, at, ImVec2(at.x + size.x, at.y + size.y), win);
  const bool hovered = ImGui::IsMouseHoveringRect(at, ImVec2(at.x + size.x, at.y + size.y));
  bool escaped = false;
  std::optional<size_t> line_pick;
  const int frame = ImGui::GetFrameCount();
  // The remote's Back closes the list, not the guide. The toolkit closes an open list on Escape
  // itself, before any of the frame is drawn: a list open when the last frame ended took this
  // frame's Escape as well.
  const bool was_open = std::exchange(app.guide.group_list_frame, open ? frame : -1) == frame - 1;
  if (!open && was_open && app.shell.tv_layout && kit::consume_key(Key::Escape)) escaped = true;
  if (open) {
    if (app.shell.tv_layout && kit::consume_key(Key::Escape)) escaped = true;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImGuiListClipper clip;
    clip.Begin(static_cast<int>(groups.size()));
    if (cur && ImGui::IsWindowAppearing()) clip.ForceDisplayRangeByIndices(static_cast<int>(*cur), static_cast<int>(*cur) + 1);
    while (clip.Step()) {
      for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
        const GroupRow& gr = groups[static_cast<size_t>(i)];
        const bool locked = gr.adult && !app.catalog.unlocked;
        const std::string line = combo_line(kit::outside(gr.label).words, locked);
        look::note_text(line);
        ImGui::PushID(i);
        const bool selected = cur && *cur == static_cast<size_t>(i);
        if (kit::selectable(line, selected)) line_pick = static_cast<size_t>(i);
        focus::item();  // a line of the open list is a focus target like any other widget
        if (selected && ImGui::IsWindowAppearing()) {
          ImGui::SetItemDefaultFocus();
          ImGui::SetScrollHereY(0.5f);
        }
        if (locked) {
          const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
          look::icon(dl, ImVec2(a.x + 10, (a.y + b.y) / 2), look::Icon::Lock, look::dim());
        }
        ImGui::PopID();
      }
    }
    if (line_pick) picked = std::pair{groups[*line_pick].id, groups[*line_pick].adult};
    if (app.shell.tv_layout && (line_pick || escaped)) ImGui::CloseCurrentPopup();
    ImGui::EndCombo();
  }
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar();
  ImGui::PopFont();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (app.shell.tv_layout && (line_pick || escaped)) kit::give_focus(id, win);

  // The steps beside it, or on the next line when the row has no room for them.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (at.x + size.x + 8 + steps_width(0) <= right) ImGui::SameLine(0, 8);
  steps(app, 0);
  ImGui::PopStyleVar();
  return id;
}

}  // namespace guide

}  // namespace tulvitv::app
