// The sign-in form's text box.
#include "app/kit/grow_string.hpp"
#include "app/rest_ui/rest_ui.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/kit/focus.hpp"
#include "app/look/fonts.hpp"
#include "app/look/theme.hpp"

namespace tulvitv::app::login_form {

namespace {

// With a limit, the text goes through a temporary array of that size; without one, ImGui edits the
// string's own storage and the resize callback lets it grow. The id, rectangle and focus state are
// read back straight after the input, because ImGui reports them for the last item submitted.
Edit edit_box(const char* id, std::string& buffer, bool password, std::string_view hint, const Look& look) {
  look::note_text(buffer);
  look::note_text(hint);
  look::push_font(look.font);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, look.margin);
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, look::faint().vec4());
  ImGui::SetNextItemWidth(look.width > 0 ? look.width : ImGui::GetContentRegionAvail().x);
  // A string_view need not end in a zero, so the hint is copied to get a C string.
  const std::string h(hint);
  ImGuiInputTextFlags flags = 0;
  if (password) flags |= ImGuiInputTextFlags_Password;
  Edit e;
  if (look.limit > 0) {
    // A fixed buffer of `limit` bytes and its terminating zero: the toolkit refuses more.
    std::vector<char> fixed(look.limit + 1, '\0');
    std::copy_n(buffer.data(), std::min(buffer.size(), look.limit), fixed.data());
    e.changed = ImGui::InputTextWithHint(id, h.c_str(), fixed.data(), fixed.size(), flags);
    // This runs whether or not the text was edited: with a limit of 4, a buffer holding "abcdef"
    // becomes "abcd" on the first draw.
    buffer.assign(fixed.data());
  } else {
    flags |= ImGuiInputTextFlags_CallbackResize;
    // ImGui keeps a terminating zero inside the capacity it is given.
    if (buffer.capacity() < buffer.size() + 1) buffer.reserve(buffer.size() + 16);
    e.changed = ImGui::InputTextWithHint(id, h.c_str(), buffer.data(), buffer.capacity() + 1, flags, kit::grow_string, &buffer);
  }
  e.id = ImGui::GetItemID();
  focus::item();
  e.min = ImGui::GetItemRectMin();
  e.max = ImGui::GetItemRectMax();
  // A box that only carries the navigation mark counts as focused too, so focused and lost_focus
  // can both be true in one frame.
  e.focused = ImGui::GetActiveID() == e.id || GImGui->NavId == e.id;
  e.lost_focus = ImGui::IsItemDeactivated();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  ImGui::PopFont();
  return e;
}

}  // namespace

Edit edit(const char* id, std::string& buffer, bool password, std::string_view hint, float width) {
  // The limit of 0 selects the growing buffer.
  return edit_box(id, buffer, password, hint, Look{look::med(18), width, ImVec2(12, 10), 0});
}

Edit edit(const char* id, std::string& buffer, std::string_view hint, const Look& look) {
  return edit_box(id, buffer, false, hint, look);
}

}  // namespace tulvitv::app::login_form
