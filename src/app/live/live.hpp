#pragma once
// The Watch TV screen's one-frame results and per-frame state kept on the App (app/live/screen.cpp).
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "api/types.hpp"
#include "app/input.hpp"
#include "app/live/state.hpp"

struct ImGuiWindow;

namespace tulvitv::app::live {

// What the body collects while it draws, acted on after the panes (one frame).
struct Results {
  std::optional<std::pair<std::string, bool>> picked;        // group id, adult
  std::optional<std::pair<std::string, std::string>> hide;   // category id, label
  std::optional<api::Item> focused, select, play;
  std::optional<size_t> selection;
  bool scroll = false;
  bool list_had_focus = false;
  std::optional<Spot> group_row;
  std::optional<int64_t> focus_row;  // TV layout: the row (by stream id) that takes the focus
};

// The widget id of a channel's row: from its stream id alone, the same wherever it is drawn.
ImGuiID row_id(int64_t stream_id);

}  // namespace tulvitv::app::live
