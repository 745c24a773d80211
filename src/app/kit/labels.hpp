#pragma once
// The words of the kit's widgets drawn in the last frames (a button's label, a row's name), kept
// only while the check mode is asked to write what the screen shows: its focus line names the
// focused widget with them. UI thread only.
#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

namespace tulvitv::app::kit {

// Turns the keeping on (the check mode with KESTO_CHECK_WORDS) or off; off keeps nothing.
void keep_labels(bool on);
// Notes the words of widget `id` drawn in this frame, as they stand; nothing while keeping is off.
void label(ImGuiID id, std::string_view words);
// The words of a widget drawn in this frame or the previous one.
std::optional<std::string> label_of(ImGuiID id);

}  // namespace tulvitv::app::kit
