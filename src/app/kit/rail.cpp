// The jump rail.
#include "app/kit/rail.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/look/fit.hpp"
#include "app/look/fonts.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

// Shares the height out among the entries, up to 26 each: 20 entries on a rail of 300 get 15 and a
// label of 12.75 before `look::sized`; 5 entries get 26 and fill only the top 130.
RailSizes rail_sizes(float rail_h, size_t entries) {
  if (entries == 0) return {};
  const float h = std::min(rail_h / static_cast<float>(entries), 26.0f);
  return {h, look::sized(std::clamp(0.85f * h, 10.0f, 16.0f))};
}

std::optional<size_t> rail_pick(std::span<const RailEntry> entries, float top, float entry_h,
                                float pointer_y) {
  if (entries.empty() || entry_h <= 0) return std::nullopt;
  // With the top at 100 and entries of 20, a pointer at 145 gives 2. A place above the rail is
  // negative and must become 0 before the cast to an unsigned type.
  const float raw = std::floor((pointer_y - top) / entry_h);
  const size_t at = raw <= 0 ? 0 : std::min(static_cast<size_t>(raw), entries.size() - 1);
  if (entries[at].target) return at;
  std::vector<bool> available(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) available[i] = entries[i].target.has_value();
  return look::nearest_available(available, at);
}

std::optional<size_t> jump_rail(std::string_view key, ImVec2 min, ImVec2 max,
                                std::span<const RailEntry> entries, ImGuiID return_focus,
                                std::map<ImGuiID, std::string>& labels) {
  if (entries.empty()) return std::nullopt;
  const RailSizes sz = rail_sizes(max.y - min.y, entries.size());
  const look::Font label_font{sz.label_size, look::Family::Semi};
  std::optional<size_t> result;
  const std::string k(key);
  const ImGuiID last_id = ImGui::GetID(("jump-rail-last" + k).c_str());
  ImGuiStorage& s = kit::mem().ints;
  ImGuiIO& io = ImGui::GetIO();

  // The pointer area reaches 12 to the left of the rail and is sensed apart from the entries, so
  // one drag can run across several of them.
  const kit::Response drag = kit::sense_rect(ImGui::GetID(("jump-rail-drag" + k).c_str()),
                                               ImVec2(min.x - 12, min.y), max, false);
  std::optional<size_t> chosen;
  if (drag.dragged && ImGui::IsMousePosValid()) {
    chosen = rail_pick(entries, min.y, sz.entry_h, io.MousePos.y);
    if (chosen) {
      const int remembered = s.GetInt(last_id, -1);
      // Jumps when the drag starts or reaches another entry, not on each frame it is held. The
      // remembered index outlives the drag, so a new drag onto the same entry needs `drag_started`
      // to count.
      if (drag.drag_started || remembered != static_cast<int>(*chosen)) result = entries[*chosen].target;
      s.SetInt(last_id, static_cast<int>(*chosen));
      // The bubble with the chosen label, above everything.
      const float sp = (look::PHONE || look::SIDEWAYS) ? (look::TEXT_SIZE - 1) * 0.5f + 0.85f : look::TEXT_SIZE;
      // With `TEXT_SIZE` 1 this is 40, or 37 on a phone or sideways.
      const look::Font bf{std::round((sp - 1) * 20 + 40), look::Family::Semi};
      const std::string& text = entries[*chosen].label;
      const float bw = std::max(look::text_w(text, bf) + 32, 76.0f);
      // A rail shorter than the bubble centres the bubble on the rail.
      const float lo = min.y + 38, hi = max.y - 38;
      const float cy = lo <= hi ? std::clamp(io.MousePos.y, lo, hi) : (min.y + max.y) / 2;
      ImDrawList* fg = ImGui::GetForegroundDrawList();
      const ImVec2 bmin(min.x - 24 - bw, cy - 38), bmax(min.x - 24, cy + 38);
      fg->AddRectFilled(bmin, bmax, look::gold(), 14);
      const ImVec2 tsz = look::text_extent(text, bf);
      look::draw_text(fg, bf, ImVec2((bmin.x + bmax.x - tsz.x) / 2, cy - tsz.y / 2), IM_COL32(0, 0, 0, 255), text);
    }
  }

  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The entries' ids are plain indexes, so the rail's key keeps two rails in one window apart.
  ImGui::PushID(k.c_str());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ImVec2 emin(min.x, min.y + static_cast<float>(i) * sz.entry_h);
    const ImVec2 emax(max.x, emin.y + sz.entry_h);
    const RailEntry& e = entries[i];
    const ImVec2 tsz = look::text_extent(e.label, label_font);
    const ImVec2 tpos((emin.x + emax.x - tsz.x) / 2, (emin.y + emax.y - tsz.y) / 2);
    // An entry without a target is only painted: it gets no id, so neither focus nor a click can
    // reach it.
    if (!e.target) {
      look::draw_text(dl, label_font, tpos, look::faint(), e.label);
      continue;
    }
    // The drag area takes the pointer; entries are reached by keys, and lit by the pointer's place.
    const ImGuiID id = ImGui::GetCurrentWindow()->GetID(static_cast<int>(i));
    kit::Response r = kit::sense_rect(id, emin, emax, false);
    labels[id] = "Jump to " + e.label;
    // While the drag area is the active item the toolkit would report the window as not hovered;
    // the flag keeps the entry under the pointer lit during a drag.
    const bool over = ImGui::IsMousePosValid() && ImRect(emin, emax).Contains(io.MousePos) &&
                      ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (over || r.ring() || (chosen && *chosen == i)) dl->AddRectFilled(emin, emax, look::panel2(), 4);
    if (r.focused) {
      if (r.ring()) kit::inner_rect(dl, emin, emax, look::text(), 4, 2);
      // Left and right are taken from the toolkit's own navigation, which could move the focus
      // elsewhere; left then goes to `return_focus`, unless that is 0.
      if (kit::key_pressed(Key::ArrowLeft) || kit::key_pressed(Key::ArrowRight)) ImGui::NavMoveRequestCancel();
      if (kit::key_pressed(Key::ArrowLeft) && return_focus != 0) kit::give_focus(return_focus);
    }
    look::draw_text(dl, label_font, tpos, look::text(), e.label);
    if (over) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (r.clicked) result = e.target;
  }
  ImGui::PopID();
  return result;
}

}  // namespace tulvitv::app
