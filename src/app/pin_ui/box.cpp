// The masked four-digit box the PIN dialog and the Parental Control page share.
#include "app/pin_ui/box.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "app/kit/focus.hpp"
#include "app/pin_ui/pin_ui.hpp"

namespace tulvitv::app::pin_ui {

namespace {

int digits_only(ImGuiInputTextCallbackData* d) {
  return d->EventChar >= '0' && d->EventChar <= '9' ? 0 : 1;
}

}  // namespace

ImGuiID digit_box(const char* id, std::string& digits, float width, ImVec2 padding) {
  keep_digits(digits);
  ImGuiContext& g = *GImGui;
  const ImGuiID box = ImGui::GetID(id);
  // While a box is edited the toolkit works on its own copy of the text: a change made here
  // (emptied after a try, a new prompt) ends the edit so that the box shows the new digits.
  if (g.ActiveId == box && g.InputTextState.ID == box &&
      std::string_view(g.InputTextState.TextA.Data ? g.InputTextState.TextA.Data : "",
                       static_cast<size_t>(std::max(0, g.InputTextState.CurLenA))) != digits)
    ImGui::ClearActiveID();
  char buf[PIN_LEN + 1] = {};
  std::memcpy(buf, digits.data(), std::min(digits.size(), PIN_LEN));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, padding);
  ImGui::SetNextItemWidth(width);
  ImGui::InputText(id, buf, sizeof buf, ImGuiInputTextFlags_Password | ImGuiInputTextFlags_CallbackCharFilter,
                   digits_only);
  ImGui::PopStyleVar();
  focus::item();
  digits = buf;
  keep_digits(digits);
  return box;
}

}  // namespace tulvitv::app::pin_ui
