/*
 * Works out a reminder row's size, tag and second line from the values passed in, keeping no state
 * of its own.
 */
#include <algorithm>
#include <cctype>

#include "api/xmltv.hpp"
#include "app/look/time_format.hpp"
#include "app/rest_ui/reminders.hpp"

namespace tulvitv::app::rest_ui {

ReminderRow reminder_row(float available_w) {
  const float w = std::min(available_w, 980.0f);
  // Tested on the capped width; exactly 520 is already a wide row.
  const bool narrow = w < 520;
  return {w, narrow ? 72.0f : 64.0f, narrow};
}

std::string reminder_tag(const store::Reminder& r, int64_t now) {
  if (started(r, now)) return "ON NOW";
  std::string s = day_label(r.start, now);
  // The cast matters: toupper is undefined for negative char values other than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string reminder_line(const store::Reminder& r) {
  return api::clean_name(r.channel) + " \xC2\xB7 " + fmt_time(r.start) + "\xE2\x80\x93" + fmt_time(r.end);
}

}  // namespace tulvitv::app::rest_ui
