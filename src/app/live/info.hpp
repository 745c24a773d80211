#pragma once
// Pieces of the Watch TV information pane shared between its drawing files.
#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"
#include "app/look/fonts.hpp"
#include "app/shell.hpp"

namespace tulvitv::app {
class App;
}  // namespace tulvitv::app

namespace tulvitv::app::live {

// The preview box or strip, `w` × `h` at the cursor (see `App::channel_preview`).
void preview_area(App& app, const Gui& gui, const api::Item& channel, float w, float h, bool full);

// The lines `text` wraps into at `width` in `f` (the toolkit's word wrapping).
std::vector<std::string_view> wrap_lines(std::string_view text, const look::Font& f, float width);


}  // namespace tulvitv::app::live
