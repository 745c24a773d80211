#pragma once
// The toolkit's centred dialog frame, shared by the confirmation and code dialogs.
#include <imgui.h>

namespace tulvitv::app::kit {

// A dialog of `content_w` points of content between 24-point margins, centred on the area at
// `area_min` of `area_size` (screen points), over the toolkit's dimmed backdrop, in the panel
// colour with a 1-point rule and 6-point corners; opens the popup `id` when it is not open. True
// when its body is to be drawn (items 8 points apart); `end_dialog` follows every call with its
// answer.
bool begin_dialog(const char* id, ImVec2 area_min, ImVec2 area_size, float content_w);
void end_dialog(bool began);

}  // namespace tulvitv::app::kit
