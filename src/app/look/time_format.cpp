#include "app/look/time_format.hpp"

#include <fmt/format.h>

#include <ctime>
#include <optional>
#include <vector>

#include "api/readers.hpp"
#include "text.hpp"

namespace tulvitv::app {

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Times beyond about ±262,000 years are not shown (the range of the date library the screens were
// designed with); everything inside it the C library can convert on a 64-bit system.
constexpr int64_t kLimit = 8'200'000'000'000'000;  // seconds, a little under 262,000 years

std::optional<std::tm> local(int64_t t) {
  if (t > kLimit || t < -kLimit) return std::nullopt;
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return std::nullopt;
  return tm;
}

std::string year_text(const std::tm& tm) {
  int64_t y = static_cast<int64_t>(tm.tm_year) + 1900;
  if (y >= 0 && y <= 9999) return fmt::format("{:04}", y);
  return fmt::format("{:+}", y);
}

// Whole number with an optional sign and ASCII digits only; nothing when it does not read.
std::optional<int64_t> whole(std::string_view s) {
  if (s.empty()) return std::nullopt;
  size_t k = 0;
  if (s[0] == '+' || s[0] == '-') k = 1;
  if (k == s.size()) return std::nullopt;
  for (size_t j = k; j < s.size(); ++j)
    if (s[j] < '0' || s[j] > '9') return std::nullopt;
  return api::int_from_text(s);  // exact, saturating
}

std::vector<std::string_view> split_space(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size()) {
      size_t j = i;
      if (!text::is_space(text::next_cp(s, j))) break;
      i = j;
    }
    size_t start = i;
    while (i < s.size()) {
      size_t j = i;
      if (text::is_space(text::next_cp(s, j))) break;
      i = j;
    }
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::string fmt_time(int64_t t) {
  auto tm = local(t);
  if (!tm) return {};
  int h = tm->tm_hour % 12;
  if (h == 0) h = 12;
  return fmt::format("{}:{:02} {}", h, tm->tm_min, tm->tm_hour < 12 ? "AM" : "PM");
}

std::string fmt_date(int64_t t) {
  auto tm = local(t);
  if (!tm) return {};
  return fmt::format("{} {:>2}, {}", kMonths[tm->tm_mon], tm->tm_mday, year_text(*tm));
}

std::string day_label(int64_t t, int64_t now) {
  auto d = local(t);
  if (!d) return {};
  if (auto n = local(now)) {
    // Compare calendar dates as day numbers, so month and year ends need no special case.
    auto day_number = [](const std::tm& tm) {
      return (static_cast<int64_t>(tm.tm_year) + 1900) * 400 + tm.tm_yday;  // monotonic per year
    };
    int64_t a = day_number(*d), b = day_number(*n);
    auto next_day = [](std::tm tm) {
      tm.tm_mday += 1;
      tm.tm_hour = 12;
      tm.tm_isdst = -1;
      std::time_t x = timegm(&tm);  // normalises the date only; the zone plays no part
      std::tm o{};
      gmtime_r(&x, &o);
      return o;
    };
    if (a == b) return "Today";
    if (day_number(next_day(*n)) == a) return "Tomorrow";
    if (day_number(next_day(*d)) == b) return "Yesterday";
  }
  return fmt::format("{}, {} {}", kDays[d->tm_wday], kMonths[d->tm_mon], d->tm_mday);
}

std::string mmss(int64_t ms) {
  if (ms < 3'600'000) {
    int64_t m = ms / 60'000;
    int64_t s = ms / 1000 - m * 60;
    return fmt::format("{}:{:02}", m, s);
  }
  int64_t s = ms / 1000;
  return fmt::format("{}:{:02}:{:02}", s / 3600, (s / 60) % 60, s % 60);
}

int64_t duration_ms(std::string_view raw) {
  std::string t = text::trim_space(raw);
  if (t.find(':') != std::string::npos) {
    int64_t value = 0;
    size_t start = 0;
    for (;;) {
      size_t c = t.find(':', start);
      std::string piece = text::trim_space(std::string_view(t).substr(start, c == std::string::npos ? std::string::npos : c - start));
      if (auto n = whole(piece)) value = api::sat_add(api::sat_mul(value, 60), *n);
      if (c == std::string::npos) break;
      start = c + 1;
    }
    return api::sat_mul(value, 1000);
  }
  auto words = split_space(t);
  int64_t n = words.empty() ? 0 : whole(words[0]).value_or(0);
  return api::sat_mul(n, t.find("min") != std::string::npos ? 60'000 : 1000);
}

}  // namespace tulvitv::app
