// The sign-in screen's plain decisions and the form's text box.
#include "app/rest_ui/rest_ui.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/kit/focus.hpp"
#include "app/home/fonts.hpp"
#include "app/home/theme.hpp"
#include "text.hpp"

namespace tulvitv::app::rest_ui {

namespace {

struct Row {
  std::vector<std::string_view> patterns;
  std::string_view message;
  std::vector<int> fields;
};

const std::vector<Row>& rows() {
  static const std::vector<Row> table{
      {{"Invalid username or password", "Check your username and password", "Access denied"},
       "The server didn't accept this username and password. Check both, including capital letters.",
       {1, 2}},
      {{"has expired"}, "The server says this account has expired. Ask your TV provider to renew it.", {}},
      {{"is banned", "is disabled"}, "The server says this account is turned off. Ask your TV provider about it.", {}},
      {{"(Dns Failed)", "(Bad URL)", "(Unknown Scheme)"},
       "No server was found at this address. Check the server address.",
       {0}},
      {{"Could not reach the server"},
       "The server at this address didn't answer. Check the server address, including any port number "
       "(such as :8080), and this device's internet connection.",
       {0}},
      {{"Check the server URL"}, "This address answered, but not as a TV service. Check the server address.", {0}},
  };
  return table;
}

}  // namespace

Problem login_problem(std::string_view error) {
  for (const Row& r : rows())
    for (std::string_view p : r.patterns)
      if (error.find(p) != std::string_view::npos) return {std::string(r.message), r.fields};
  return {std::string(error), {}};
}

bool login_complete(std::string_view server, std::string_view user, std::string_view pass) {
  return !text::trim_space(server).empty() && !text::trim_space(user).empty() && !pass.empty();
}

bool narrow_portrait(float w_px, float h_px) { return w_px < 900 && h_px > w_px; }

bool two_columns(bool tv, bool narrow) { return tv && !narrow; }

float right_column(float visible_w) { return std::clamp(visible_w - 330 - 32 - 48, 420.0f, 700.0f); }

ImVec2 toast_offset(bool narrow) { return ImVec2(0, narrow ? -84 : -28); }

ImVec2 demo_bar_offset(bool narrow) { return ImVec2(-16, narrow ? -84 : -16); }

ImVec2 toast_pos(float w, float h, bool narrow, ImVec2 size) {
  const ImVec2 o = toast_offset(narrow);
  return ImVec2(w / 2 + o.x - size.x / 2, h + o.y - size.y);
}

ImVec2 demo_bar_pos(float w, float h, bool narrow, ImVec2 size) {
  const ImVec2 o = demo_bar_offset(narrow);
  return ImVec2(w + o.x - size.x, h + o.y - size.y);
}

float round32(float v) { return std::round(v * 32) / 32; }

float top_gap(float vis_h, float column_h) {
  const float base = vis_h < 700 ? 20 : round32(vis_h * 0.1f);
  if (column_h <= 0) return base;
  return std::clamp(round32(vis_h - column_h - 20), 8.0f, base);
}

}  // namespace tulvitv::app::rest_ui

namespace tulvitv::app::login_form {

namespace {

// Lets ImGui grow the std::string it edits.
int resize(ImGuiInputTextCallbackData* d) {
  if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* s = static_cast<std::string*>(d->UserData);
    s->resize(static_cast<size_t>(d->BufTextLen));
    d->Buf = s->data();
  }
  return 0;
}

}  // namespace

namespace {

Edit edit_box(const char* id, std::string& buffer, bool password, std::string_view hint, const Look& look) {
  home::note_text(buffer);
  home::note_text(hint);
  home::push_font(look.font);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, look.margin);
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, home::faint().vec4());
  ImGui::SetNextItemWidth(look.width > 0 ? look.width : ImGui::GetContentRegionAvail().x);
  const std::string h(hint);
  ImGuiInputTextFlags flags = 0;
  if (password) flags |= ImGuiInputTextFlags_Password;
  Edit e;
  if (look.limit > 0) {
    // A fixed buffer of `limit` bytes and its terminating zero: the toolkit refuses more.
    std::vector<char> fixed(look.limit + 1, '\0');
    std::copy_n(buffer.data(), std::min(buffer.size(), look.limit), fixed.data());
    e.changed = ImGui::InputTextWithHint(id, h.c_str(), fixed.data(), fixed.size(), flags);
    buffer.assign(fixed.data());
  } else {
    flags |= ImGuiInputTextFlags_CallbackResize;
    // ImGui keeps a terminating zero inside the capacity it is given.
    if (buffer.capacity() < buffer.size() + 1) buffer.reserve(buffer.size() + 16);
    e.changed = ImGui::InputTextWithHint(id, h.c_str(), buffer.data(), buffer.capacity() + 1, flags, resize, &buffer);
  }
  e.id = ImGui::GetItemID();
  focus::item();
  e.min = ImGui::GetItemRectMin();
  e.max = ImGui::GetItemRectMax();
  e.focused = ImGui::GetActiveID() == e.id || GImGui->NavId == e.id;
  e.lost_focus = ImGui::IsItemDeactivated();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  ImGui::PopFont();
  return e;
}

}  // namespace

Edit edit(const char* id, std::string& buffer, bool password, std::string_view hint, float width) {
  return edit_box(id, buffer, password, hint, Look{home::med(18), width, ImVec2(12, 10), 0});
}

Edit edit(const char* id, std::string& buffer, std::string_view hint, const Look& look) {
  return edit_box(id, buffer, false, hint, look);
}

}  // namespace tulvitv::app::login_form
