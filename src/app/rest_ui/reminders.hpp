#pragma once
// The Reminders tab's decisions: the rows' size, tag and second line. Plain functions with the
// clock passed in; the drawing is `App::reminders` (app/rest_ui/reminders.cpp).
#include <cstdint>
#include <string>

#include "store/store.hpp"

namespace tulvitv::app::rest_ui {

inline constexpr std::string_view NO_REMINDERS =
    "No reminders yet. Open an upcoming show in the Full Guide, or an upcoming game in Live Sports, and choose "
    "Remind Me. You'll get a note when it starts.";

// A row: at most 980 wide; narrow (72 high, buttons stacked) below 520, else 64 high.
struct ReminderRow {
  float w = 0, h = 0;
  bool narrow = false;
  bool operator==(const ReminderRow&) const = default;
};
ReminderRow reminder_row(float available_w);
// Started once `now` reaches the start.
inline bool started(const store::Reminder& r, int64_t now) { return now >= r.start; }
// "ON NOW" once started, else the start's day label in capitals.
std::string reminder_tag(const store::Reminder& r, int64_t now);
// "{channel} · {start}–{end}", the channel's name tidied.
std::string reminder_line(const store::Reminder& r);

}  // namespace tulvitv::app::rest_ui
