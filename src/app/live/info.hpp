#pragma once
// Pieces of the Watch TV information pane shared between its drawing files.
#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"

namespace tulvitv::app::live {

// The preview box or strip, `w` × `h` at the cursor (see `App::channel_preview`).
void preview_area(App& app, const Gui& gui, const api::Item& channel, float w, float h, bool full);

// The lines `text` wraps into at `width` in `f` (the toolkit's word wrapping).
std::vector<std::string_view> wrap_lines(std::string_view text, const home::Font& f, float width);

// The key of the catch-up list's focused row in the App's memory; the channel list leaves the
// page keys to the catch-up list while that row holds the focus.
inline constexpr const char* CATCHUP_FOCUS_KEY = "catchup-focus";
// The panel's measured heights, read by the Watch TV screen to size the pane in its portrait
// layout (the App's memory: the pane draws in child windows, the screen in its parent).
inline constexpr const char* FIXED_KEY = "info-panel-fixed";
inline constexpr const char* DESC_KEY = "info-panel-desc";

}  // namespace tulvitv::app::live
