// The recent-channels strip along the bottom of the picture: a card per recently watched channel
// that no tile shows, and the button that clears the list.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"
#include "app/watch/area.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

// The profile's recent channels minus those on a tile, those the catalogue lacks and adult ones
// while locked, newest first.
std::vector<api::Item> App::recent_items(const watch::Watch& w) const {
  std::vector<api::Item> out;
  // The list keeps the order of store.recent, since nothing is sorted here, and each skipped entry
  // simply shortens it.
  for (const store::Recent& r : store.recent) {
    const bool on_screen = std::any_of(w.tiles.begin(), w.tiles.end(),
                                       [&](const watch::Tile& t) { return t.live_id() == r.stream_id; });
    if (on_screen) continue;
    std::optional<api::Item> c = live_item(r.stream_id);
    if (!c) continue;
    // While locked, either mark is enough to hide a channel: its own adult flag or that of its
    // category.
    if (!catalog.unlocked && (c->adult || cat_adult(api::Kind::Live, c->category_id))) continue;
    out.push_back(std::move(*c));
  }
  return out;
}

// Draws the strip and queues what was clicked in acts, so nothing is tuned or cleared while the
// cards are being drawn; watch::apply carries the actions out later.
void App::recent_strip(watch::Watch& w, ImVec2 min, ImVec2 max, std::vector<watch::Act>& acts) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The shading starts 200 above the bottom edge, but not above the top of an area that is lower
  // than that.
  watch::scrim(dl, ImVec2(min.x, std::max(min.y, max.y - 200)), max, 0, 210);
  // The focus request is taken here and set again at the end only if the first card had to be
  // asked to take the focus. With no cards nobody asks, so the request ends in this frame.
  const bool focus_first = std::exchange(w.focus_menu, false);
  const std::vector<api::Item> items = recent_items(w);
  // In order, while fewer than 24 listing requests are in flight (the rule keeps the count).
  for (const api::Item& c : items) want_epg(c.id);

  const float margin = w.portrait ? 14.0f : 24.0f;
  // Both margins come off the width: a portrait area 400 wide leaves 400 - 28 = 372. The floor of
  // 60 keeps the sizes below positive in a very narrow area.
  const float strip_w = std::max(max.x - min.x - 2 * margin, 60.0f);
  // The pivot (0, 1) places the window by its bottom-left corner, so a taller content grows
  // upwards and the gap of 24 below it stays.
  ImGui::SetNextWindowPos(ImVec2(min.x + margin, max.y - 24), ImGuiCond_Always, ImVec2(0, 1));
  ImGui::SetNextWindowSize(ImVec2(strip_w, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 10));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, look::panel().vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, look::rule().vec4());
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
  bool asked = false;
  if (ImGui::Begin("watch-recent-strip", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // 20 is the window padding of 10 on the left and on the right.
    const float content_w = strip_w - 20;
    if (items.empty()) {
      const look::Font f = look::med(15);
      const ImVec2 p = ImGui::GetCursorScreenPos();
      look::draw_text(ImGui::GetWindowDrawList(), f, p, look::faint(), "No recent channels");
      // Text put straight into the draw list takes no room in the layout, so the Dummy reserves it
      // and the auto-sized window gets its height.
      ImGui::Dummy(ImVec2(content_w, look::text_extent("No recent channels", f).y));
    } else {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      // The row scrolls sideways without showing a bar. EndChild has to follow whatever BeginChild
      // returns, so its result is not tested.
      ImGui::BeginChild("cards", ImVec2(content_w, 72), false,
                        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                            ImGuiWindowFlags_HorizontalScrollbar);
      ImGuiWindow* win = ImGui::GetCurrentWindow();
      for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        kit::Response r = recent_card(items[i]);
        if (i == 0 && focus_first && !r.focused) {
          kit::give_focus(r.id, r.window);
          asked = true;
        }
        // Moving the focus along the row brings a card that is out of view back into it.
        if (r.focused) ImGui::ScrollToRect(win, ImRect(r.min, r.max));
        if (r.clicked) acts.push_back(watch::act::Tune{items[i]});
      }
      ImGui::SameLine();
      // The clear button sits after the cards, centred on them.
      const kit::ButtonLayout b = kit::button_layout("", 10, 0, 1.0f);
      // The button's height is worked out before it is drawn, because the cursor must be set
      // first: a height of 40 in the 72 high row starts at 16.
      ImGui::SetCursorPosY(std::round((72 - b.h) / 2));
      kit::Response clear = kit::button_k("", 10, false, 0, 1.0f);
      kit.access_labels[clear.id] = "Clear recent channels";
      if (clear.lit()) {
        const look::Font f = look::med(14);
        const ImVec2 ts = look::text_extent("Clear recent channels", f);
        ImGui::SameLine();
        const ImVec2 p = ImGui::GetCursorScreenPos();
        look::draw_text(ImGui::GetWindowDrawList(), f, ImVec2(p.x, std::round(clear.centre().y - ts.y / 2)),
                        look::text(), "Clear recent channels");
        // Makes the drawn words part of the row's width, so that the row can scroll as far as
        // their end.
        ImGui::Dummy(ImVec2(ts.x, 1));
      }
      if (clear.focused) ImGui::ScrollToRect(win, ImRect(clear.min, clear.max));
      if (clear.clicked) acts.push_back(watch::act::ClearRecent{});
      ImGui::EndChild();
      ImGui::PopStyleVar(2);
    }
  }
  // End and the pops run even when Begin returned false: ImGui wants an End for each Begin, and
  // the two colours and three style values were pushed before it.
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  // Asked again next frame until the first card holds the focus.
  if (asked) w.focus_menu = true;
}

}  // namespace tulvitv::app
