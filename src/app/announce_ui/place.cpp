// The announcements windows' placement and texts: plain functions of the screen in points.
#include <algorithm>
#include <string>

#include "app/announce_ui/panel.hpp"

namespace tulvitv::app::announce_ui {

ListPlace list_place(float screen_w, float screen_h, bool sideways) {
  ListPlace p;
  // On a screen 360 wide and 800 high this gives 292; with the window's padding of 20 a side that
  // is 332, leaving 14 points at each edge.
  p.w = std::min(screen_w - 68, 520.0f);
  // A square screen, or one exactly 900 wide, does not count as narrow.
  const bool narrow_portrait = screen_h > screen_w && screen_w < 900;
  p.x = sideways || narrow_portrait ? -14 : -36;
  p.y = sideways ? 60 : 84;
  return p;
}

float list_max_h(float screen_h, bool sideways) {
  // Sideways, a height of 360 gives 190; at 200 the floor of 62 still shows one whole row.
  return sideways ? std::max(screen_h - 170, 62.0f) : 420;
}

float reading_w(float screen_w) { return std::min(screen_w - 68, 560.0f); }

float body_max_h(float screen_h, bool sideways) {
  return sideways ? std::max(screen_h - 180, 80.0f) : 360;
}

std::string_view first_line(std::string_view body) {
  std::string_view line = body.substr(0, body.find('\n'));
  // A shorter line means a line feed was found: "Hi\r\nmore" gives "Hi", while "Hi\r" alone keeps
  // its carriage return.
  if (line.size() < body.size() && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::string count_text(size_t unread, size_t listed) {
  if (unread > 0) return std::to_string(unread) + " new";
  return listed > 0 ? "all read" : "";
}

std::vector<StatusLine> status_lines(bool busy, bool failed, bool empty) {
  if (busy) return {{"Checking for news…", 14}};
  std::vector<StatusLine> out;
  if (failed) out.push_back({"Couldn't refresh. Showing saved messages.", 14});
  if (empty) out.push_back({"No announcements right now.", 16});
  return out;
}

std::string_view hint_text(bool pointer_input, bool tv_layout) {
  // Pointer input wins over the TV layout.
  if (pointer_input) return "Tap a message to read it";
  return tv_layout ? "OK opens a message · Back closes" : "Click a message to read it";
}

}  // namespace tulvitv::app::announce_ui
