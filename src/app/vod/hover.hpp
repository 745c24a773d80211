#pragma once
// The hover text of the details window's buttons, which other screens' buttons show too.
#include <string_view>

#include "app/kit/controls.hpp"

namespace tulvitv::app::vod {

// The hover text of a widget, after the toolkit's half-second hover delay.
void hover_text(const kit::Response& r, std::string_view text);

}  // namespace tulvitv::app::vod
