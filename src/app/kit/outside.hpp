#pragma once
// Text from outside the program — a provider's ids and names, guide texts, another device's name,
// a file's name — as the toolkit may take it. The toolkit reads its labels: an empty one is the
// window's own id (and stops the program at the root of a window), what follows "##" is hidden,
// "###" makes the tail alone the id, and its Text() reads "%" as a format. Every widget, id and
// label made from such text goes through `outside`, which reads none of that. UI thread only.
#include <imgui.h>

#include <string_view>

namespace tulvitv::app::kit {

// What an empty outside text is shown as.
inline constexpr std::string_view UNNAMED = "Unnamed";

struct Outside {
  // The text's id under the current id stack: every byte counts as it stands, the same text gives
  // the same id in every frame (so focus and scroll memory keep to it), and no text — the empty
  // one included — gives 0 or the id of the stack it is made under.
  ImGuiID id = 0;
  // The words to draw, as they stand; `UNNAMED` for an empty text. Drawn with the kit's painter or
  // `TextUnformatted`, never as a toolkit label or format.
  std::string_view words;
};

Outside outside(std::string_view text);
// Pushes `outside(text).id` on the id stack; pop it with ImGui::PopID.
void push_outside(std::string_view text);
// The toolkit's selectable line for outside text: under `outside(text).id`, as wide as the space
// left, its words drawn as they stand in the current font and text colour. True when clicked.
bool selectable(std::string_view text, bool selected, int flags = 0);

}  // namespace tulvitv::app::kit
