#pragma once
// The text boxes edit a std::string in place: the toolkit writes into its buffer, and asks through
// this callback (with ImGuiInputTextFlags_CallbackResize and the string as user data) when the
// text outgrows the capacity.
#include <imgui.h>

#include <string>

namespace tulvitv::app::kit {

inline int grow_string(ImGuiInputTextCallbackData* d) {
  if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* s = static_cast<std::string*>(d->UserData);
    s->resize(static_cast<size_t>(d->BufTextLen));
    d->Buf = s->data();
  }
  return 0;
}

}  // namespace tulvitv::app::kit
