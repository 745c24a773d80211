#pragma once
// The sign-in screen's decisions as plain functions (the provider's verdict in the user's words,
// the form's completeness, the layouts and placements), the form's text box, and the words the
// screen shows. The drawing lives on `App` (app/rest_ui: login.cpp, demo_bar.cpp, toast.cpp).
#include <imgui.h>

#include "app/look/fonts.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tulvitv::app::rest_ui {

// A provider or network error turned into the user's words, and the fields whose boxes get a
// red outline (0 server address, 1 username, 2 password).
struct Problem {
  std::string message;
  std::vector<int> fields;
  bool operator==(const Problem&) const = default;
};
// The first row of the table whose pattern occurs in `error` (case-sensitive) decides; any other
// text comes back unchanged with nothing outlined.
Problem login_problem(std::string_view error);

inline constexpr std::string_view INCOMPLETE = "Enter the server address, username and password.";
inline constexpr std::string_view INCOMPLETE_HINT = "Enter the server address, username and password";
inline constexpr std::string_view SIGN_IN = "Sign In";
inline constexpr std::string_view SIGNING_IN = "Signing In…";
// The greyed desktop button's hint while a request is pending.
inline constexpr std::string_view SIGNING_IN_HINT = "Signing in…";
inline constexpr std::string_view BACK_TO_SIGN_IN = "Back to Sign In";
inline constexpr std::string_view BACK_ON_HOME = "Back on Home returns to sign-in";
// The outline colour of a field that needs attention.
inline constexpr ImU32 PROBLEM_RED = IM_COL32(229, 33, 46, 255);

// Server and username not blank after trimming, password not empty (it is never trimmed).
bool login_complete(std::string_view server, std::string_view user, std::string_view pass);

// A window narrower than 900 pixels and taller than wide (the phone-like portrait layout). The
// window's own size counts, not its size in points: the fit zooms a small window out, and an
// 800 × 1000 window is narrow whatever its zoom.
bool narrow_portrait(float w_px, float h_px);
// The same for a screen of `w` × `h` points shown at `zoom` pixels per point.
inline bool narrow_window(float w, float h, float zoom) { return narrow_portrait(w * zoom, h * zoom); }
// The sign-in screen's two-column layout: the TV layout on a window that is not narrow portrait.
bool two_columns(bool tv, bool narrow);
// Width of the two-column layout's right column: visible width − 410, clamped to 420..700.
float right_column(float visible_w);
// Offsets of the floating layers from their anchors: the toast's bottom centre and the demo bar's
// bottom-right corner sit this far from the window's bottom centre and bottom-right corner.
ImVec2 toast_offset(bool narrow);
ImVec2 demo_bar_offset(bool narrow);
// Top-left corners of a toast and of a demo bar of `size` on a screen of w × h points.
ImVec2 toast_pos(float w, float h, bool narrow, ImVec2 size);
ImVec2 demo_bar_pos(float w, float h, bool narrow, ImVec2 size);
// `v` rounded to 1/32 point.
float round32(float v);
// Space above the single-column sign-in layout: 20 on windows under 700 points high, else a tenth
// of the height.
float top_gap(float vis_h);

}  // namespace tulvitv::app::rest_ui

namespace tulvitv::app::login_form {

// One text box of the form as this frame left it.
struct Edit {
  ImGuiID id = 0;
  ImVec2 min{0, 0}, max{0, 0};
  bool changed = false;      // the text changed this frame
  bool focused = false;      // keyboard focus (selected by the keys, or taking text)
  bool lost_focus = false;   // stopped taking text this frame
};
// A single-line box over `buffer`: text in semibold 18, margins 12 × 10, masked when `password`,
// showing `hint` in the faint colour while the buffer is empty. The box takes the available width
// unless `width` is given.
Edit edit(const char* id, std::string& buffer, bool password, std::string_view hint, float width = 0);
// The same box in another look: `font`, `width` (0: the available width), inner `margin`, and at
// most `limit` bytes of text (0: no limit). Never masked.
struct Look {
  look::Font font;
  float width = 0;
  ImVec2 margin{12, 10};
  size_t limit = 0;
};
Edit edit(const char* id, std::string& buffer, std::string_view hint, const Look& look);

}  // namespace tulvitv::app::login_form
