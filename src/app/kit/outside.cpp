// Outside text made fit for the toolkit.
#include "app/kit/outside.hpp"

#include <imgui_internal.h>

#include <cstdint>

namespace tulvitv::app::kit {

Outside outside(std::string_view text) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiID seed = window->IDStack.back();
  ImGuiID id;
  if (!text.empty() && text.find("###") == std::string_view::npos) {
    // The toolkit's own id of the text ("##" does not change how it hashes), so that a name keeps
    // the id it had as a label.
    id = ImHashStr(text.data(), text.size(), seed);
  } else {
    // The toolkit would give the empty text the stack's own id and restart its hash at "###":
    // here the length goes first and ImHashData gives "#" no meaning.
    const uint64_t n = text.size();
    id = ImHashData(text.data(), text.size(), ImHashData(&n, sizeof n, seed));
  }
  // Neither "no id" nor the stack's own id (a widget there would stand for the window itself).
  while (id == 0 || id == seed) id = ImHashData(&id, sizeof id, seed + 1);
  ImGui::KeepAliveID(id);
  return Outside{id, text.empty() ? UNNAMED : text};
}

void push_outside(std::string_view text) { ImGui::PushOverrideID(outside(text).id); }

bool selectable(std::string_view text, bool selected, int flags) {
  const Outside o = outside(text);
  const char* end = o.words.data() + o.words.size();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 at(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
  const ImVec2 size = ImGui::CalcTextSize(o.words.data(), end, false);
  // An empty label under the text's id as the stack's top: the line's id is the text's own.
  ImGui::PushOverrideID(o.id);
  const bool clicked = ImGui::Selectable("", selected, flags | ImGuiSelectableFlags_SpanAvailWidth, size);
  ImGui::PopID();
  window->DrawList->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), o.words.data(), end);
  return clicked;
}

}  // namespace tulvitv::app::kit
