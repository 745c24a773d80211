#pragma once
// The jump rail: a narrow column of labels beside a long list that jumps the list to an entry,
// by click, drag or the remote's keys.
#include <imgui.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/look/rail_entry.hpp"

namespace tulvitv::app {

// Sizes of the jump rail: entry height and label size.
struct RailSizes {
  float entry_h = 0;
  float label_size = 0;
};
RailSizes rail_sizes(float rail_h, size_t entries);
// The entry a drag at `pointer_y` chooses: nearest with a target, the later one on a tie.
std::optional<size_t> rail_pick(std::span<const RailEntry> entries, float top, float entry_h,
                                float pointer_y);
// Draws the rail; gives the target of the entry picked this frame. Each entry with a target is
// published in `labels` (the screen's accessible labels) as "Jump to {label}".
std::optional<size_t> jump_rail(std::string_view key, ImVec2 min, ImVec2 max,
                                std::span<const RailEntry> entries, ImGuiID return_focus,
                                std::map<ImGuiID, std::string>& labels);

}  // namespace tulvitv::app
