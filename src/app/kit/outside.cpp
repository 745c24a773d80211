// Outside text made fit for the toolkit.
#include "app/kit/outside.hpp"

#include <imgui_internal.h>

#include <cstdint>

namespace tulvitv::app::kit {

Outside outside(std::string_view text) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiID seed = window->IDStack.back();
  // The length goes first, so that the empty text hashes to something of its own; ImHashData,
  // unlike the toolkit's string hash, gives "#" no meaning.
  const uint64_t n = text.size();
  ImGuiID id = ImHashData(text.data(), text.size(), ImHashData(&n, sizeof n, seed));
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
  ImGui::PushOverrideID(o.id);
  const bool clicked = ImGui::Selectable("##line", selected, flags | ImGuiSelectableFlags_SpanAvailWidth, size);
  ImGui::PopID();
  window->DrawList->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), o.words.data(), end);
  return clicked;
}

}  // namespace tulvitv::app::kit
