// The sign-in screen's plain decisions.
#include "app/rest_ui/rest_ui.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "text.hpp"

namespace tulvitv::app::rest_ui {

namespace {

// One group of error patterns that share an answer: a single pattern found in the error is enough
// to pick the row. The views refer to string literals, so they stay valid as long as the program
// runs.
struct Row {
  std::vector<std::string_view> patterns;
  std::string_view message;
  std::vector<int> fields;
};

const std::vector<Row>& rows() {
  // Built on the first call and kept. Order matters, since an error holding patterns of two rows
  // gets the upper row's message.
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
  // A plain substring search: "Login failed: Access denied" picks the first row and outlines boxes
  // 1 and 2. An empty pattern in the table would match every error and hide the rows below it.
  for (const Row& r : rows())
    for (std::string_view p : r.patterns)
      if (error.find(p) != std::string_view::npos) return {std::string(r.message), r.fields};
  return {std::string(error), {}};
}

bool login_complete(std::string_view server, std::string_view user, std::string_view pass) {
  // A password of spaces alone counts as filled in, while a server or username of spaces does not.
  return !text::trim_space(server).empty() && !text::trim_space(user).empty() && !pass.empty();
}

// Both tests are strict: 900 wide is not narrow, nor is a square 800 × 800 window.
bool narrow_portrait(float w_px, float h_px) { return w_px < 900 && h_px > w_px; }

bool two_columns(bool tv, bool narrow) { return tv && !narrow; }

// The three numbers add up to 410: 1000 visible gives 590, 800 gives 390 and is raised to 420,
// 1200 gives 790 and is cut to 700.
float right_column(float visible_w) { return std::clamp(visible_w - 330 - 32 - 48, 420.0f, 700.0f); }

ImVec2 toast_offset(bool narrow) { return ImVec2(0, narrow ? -84 : -28); }

ImVec2 demo_bar_offset(bool narrow) { return ImVec2(-16, narrow ? -84 : -16); }

ImVec2 toast_pos(float w, float h, bool narrow, ImVec2 size) {
  const ImVec2 o = toast_offset(narrow);
  // The offset's negative y lifts the box off the bottom edge. A 300 × 40 toast on a wide 1280 ×
  // 720 screen lands at x 640 − 150 = 490, y 720 − 28 − 40 = 652.
  return ImVec2(w / 2 + o.x - size.x / 2, h + o.y - size.y);
}

ImVec2 demo_bar_pos(float w, float h, bool narrow, ImVec2 size) {
  const ImVec2 o = demo_bar_offset(narrow);
  return ImVec2(w + o.x - size.x, h + o.y - size.y);
}

float round32(float v) { return std::round(v * 32) / 32; }

// The gap jumps at the limit: 699 gives 20, 700 gives 70. A height of 723 gives 72.3, rounded to
// 72.3125.
float top_gap(float vis_h) { return vis_h < 700 ? 20 : round32(vis_h * 0.1f); }

}  // namespace tulvitv::app::rest_ui
