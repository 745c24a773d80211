#pragma once
// Where the announcements windows go: plain functions of the screen in points, so that tests
// check the placement without a window.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tulvitv::app::announce_ui {

// The list window: contents `w` wide, its top-right corner at (screen right + x, screen top + y).
struct ListPlace {
  float w = 0, x = 0, y = 0;
  bool operator==(const ListPlace&) const = default;
};
ListPlace list_place(float screen_w, float screen_h, bool sideways);
// The list's scroll height: 420, or in the sideways layout the screen height − 170 (at least 62).
float list_max_h(float screen_h, bool sideways);
// The reading window's contents width: the smaller of (screen width − 68) and 560.
float reading_w(float screen_w);
// The message body's scroll height: 360, or in the sideways layout the screen height − 180 (at
// least 80).
float body_max_h(float screen_h, bool sideways);
// The header's count: "{n} new", "all read" when every listed message is read, "" for none.
std::string count_text(size_t unread, size_t listed);
// One status line under the header and its nominal size.
struct StatusLine {
  std::string_view text;
  float size = 14;
  bool operator==(const StatusLine&) const = default;
};
// The status lines, in order: "Checking for news…" alone while the feed is asked; otherwise
// "Couldn't refresh. Showing saved messages." after a failed fetch, then "No announcements right
// now." when no message is listed (after a failure with nothing saved, both).
std::vector<StatusLine> status_lines(bool busy, bool failed, bool empty);
// The hint under the rows.
std::string_view hint_text(bool pointer_input, bool tv_layout);
// The first line of a body: up to the first line feed, without a carriage return before it.
std::string_view first_line(std::string_view body);

}  // namespace tulvitv::app::announce_ui
