// Time and duration formats, under fixed zones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "app/look/time_format.hpp"

using namespace tulvitv::app;

namespace {

// Sets the C library's zone for one test. The program itself never changes TZ; the formats read
// the zone the process started with.
class Zone {
 public:
  // The old value is copied into a string before setenv, which may invalidate the pointer getenv
  // returned. tzset makes the C library read the new TZ.
  explicit Zone(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // A variable that was absent is removed again, since an empty TZ would not mean the same as
  // none.
  ~Zone() {
    if (saved_) ::setenv("TZ", saved_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all, as distinct from set to an empty string.
  std::optional<std::string> saved_;
};

constexpr int64_t kDec15_2026_19_05_UTC = 1797361500;  // Tue 2026-12-15 19:05:00 UTC

}  // namespace

TEST(TimeFormat, ClockAndDateInUtc) {
  // Has to be a named local: an unnamed temporary would restore the old zone at the end of this
  // statement.
  Zone z("UTC");
  struct Case {
    int64_t t;
    const char* time;
    const char* date;
  } cases[] = {
      {kDec15_2026_19_05_UTC, "7:05 PM", "Dec 15, 2026"},
      {kDec15_2026_19_05_UTC - 19 * 3600 - 5 * 60 + 30 * 60, "12:30 AM", "Dec 15, 2026"},
      {kDec15_2026_19_05_UTC - 10 * 86400 - 10 * 3600 - 5 * 60, "9:00 AM", "Dec  5, 2026"},
      {kDec15_2026_19_05_UTC - 7 * 3600 - 5 * 60, "12:00 PM", "Dec 15, 2026"},
      {0, "12:00 AM", "Jan  1, 1970"},
      {-1, "11:59 PM", "Dec 31, 1969"},
  };
  // Hours 0 and 12 both print as 12, and fmt_date pads a one-digit day with a space.
  for (const auto& c : cases) {
    EXPECT_EQ(fmt_time(c.t), c.time) << c.t;
    EXPECT_EQ(fmt_date(c.t), c.date) << c.t;
  }
  // The year of such a time does not fit the C library's int field, so there is no date to print
  // and the text is empty.
  EXPECT_EQ(fmt_time(INT64_MAX), "");
  EXPECT_EQ(fmt_date(INT64_MIN), "");
}

TEST(TimeFormat, LocalZoneWithDaylightSaving) {
  Zone z("Europe/Helsinki");
  EXPECT_EQ(fmt_time(kDec15_2026_19_05_UTC), "9:05 PM");  // UTC+2 in winter
  EXPECT_EQ(fmt_time(1781550300), "10:05 PM");             // 2026-06-15 19:05 UTC, UTC+3 in summer
  // 22:05 UTC is 00:05 in Helsinki, so the date is already the next one.
  EXPECT_EQ(fmt_date(kDec15_2026_19_05_UTC + 3 * 3600), "Dec 16, 2026");
}

TEST(TimeFormat, DayLabels) {
  Zone z("America/New_York");
  // now: Tue 2026-12-15 09:00 local (14:00 UTC).
  const int64_t now = 1797343200;
  struct Case {
    int64_t t;
    const char* label;
  } cases[] = {
      {now + 14 * 3600 + 59 * 60, "Today"},     // 23:59 the same day, over 12 hours away
      {now - 9 * 3600, "Today"},                // midnight
      {now + 15 * 3600 + 60, "Tomorrow"},       // 00:01 the next day
      {now - 9 * 3600 - 60, "Yesterday"},       // 23:59 the day before
      {now + 2 * 86400, "Thu, Dec 17"},
      {now - 8 * 86400, "Mon, Dec 7"},
  };
  // Labels go by local calendar day, not by hours elapsed, and the day number is not padded here.
  for (const auto& c : cases) EXPECT_EQ(day_label(c.t, now), c.label) << c.t;
  // Across a year end: now 2026-12-31 12:00 local, tomorrow is 2027-01-01.
  const int64_t eve = 1798736400;
  // The day of the year drops from 365 to 1 here, so comparing that number alone would miss the
  // neighbouring day.
  EXPECT_EQ(day_label(eve + 86400, eve), "Tomorrow");
  EXPECT_EQ(day_label(eve - 86400, eve), "Yesterday");
  EXPECT_EQ(day_label(INT64_MAX, now), "");
  // With an unusable now there is nothing to compare with, so the plain dated label appears.
  EXPECT_EQ(day_label(now, INT64_MAX), "Tue, Dec 15");
}

TEST(TimeFormat, Lengths) {
  struct Case {
    int64_t ms;
    const char* text;
  } cases[] = {
      {0, "0:00"},       {307000, "5:07"},         {59999, "0:59"},
      {3599999, "59:59"}, {3600000, "1:00:00"},    {3907000, "1:05:07"},
      {36000000, "10:00:00"},
  };
  // Part seconds are cut off, not rounded: 59999 gives 0:59. Minutes get two digits once there is
  // an hour: 3907 s is 1:05:07.
  for (const auto& c : cases) EXPECT_EQ(mmss(c.ms), c.text) << c.ms;
}

TEST(TimeFormat, Durations) {
  struct Case {
    const char* text;
    int64_t ms;
  } cases[] = {
      {"01:45:00", 6300000},
      {"90:00", 5400000},
      {"1::30", 90000},
      {" 2:30 ", 150000},
      {"1: 30", 90000},
      {"105 min", 6300000},
      {"105 minutes", 6300000},
      {"5400", 5400000},
      {"105min", 0},
      {"", 0},
      {"abc", 0},
      {"-5", -5000},
      {"+5", 5000},
      {"1:x:30", 90000},
      {"99999999999999999999:00", INT64_MAX},
  };
  // Colon fields build up in sixties: 01:45:00 is (1 × 60 + 45) × 60 = 6300 s. Empty or unreadable
  // fields are skipped, not counted as zero, so 1::30 is 90 s and not 3630. A bare number is
  // seconds, and an oversized one stops at INT64_MAX.
  for (const auto& c : cases) EXPECT_EQ(duration_ms(c.text), c.ms) << c.text;
}
