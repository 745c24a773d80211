#pragma once
// The search screen's drawing pieces: the game card, and keeping a newly focused result in view
// with room around it. UI thread, current ImGui context.
#include <imgui.h>

#include "app/kit/controls.hpp"
#include "events/event.hpp"

namespace tulvitv::app::search {

// One game as a 320 × 64 card (the full width in the phone layout) at the cursor under `id`:
// the LIVE badge or its start, its league and title. In the TV layout a newly focused card is
// kept in view.
live::Response game_card(ImGuiID id, const events::Event& e, bool tv);

// True when `r` has keyboard focus and is not the last widget given room.
bool fresh_focus(const live::Response& r);
// On the frame `r` gains focus, scrolls its window (and those around it) so that it shows with
// room above and below: half the visible height less the widget's, less 10, at most 150.
void show_with_room(const live::Response& r);

}  // namespace tulvitv::app::search
