#pragma once
// The shapes in which every screen shows times, dates and lengths. Times are seconds since 1970
// shown in the machine's local zone (daylight saving included); lengths are milliseconds. Texts
// are English whatever the machine's language.
#include <cstdint>
#include <string>
#include <string_view>

namespace tulvitv::app {

// "7:05 PM": 12-hour clock, no leading zero in the hour.
std::string fmt_time(int64_t t);
// "Dec 15, 2026"; a one-digit day is right-aligned: "Dec  5, 2026".
std::string fmt_date(int64_t t);
// "Today", "Tomorrow", "Yesterday" by local calendar date, else "Mon, Dec 7".
std::string day_label(int64_t t, int64_t now);
// "5:07" below an hour, "1:05:07" from an hour on.
std::string mmss(int64_t ms);
// A provider's running time ("01:45:00", "105 min", "5400") in milliseconds; 0 when unreadable.
int64_t duration_ms(std::string_view text);

}  // namespace tulvitv::app
