#include "events/lists.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <string_view>
#include <unordered_set>

#include "names/chars.hpp"

namespace tulvitv::events {

std::vector<Broadcast> match_channels(const std::vector<Broadcast>& broadcasts, const Lookup& lookup) {
  static constexpr std::array<std::string_view, 5> kReruns{"replay", "classic", "highlights", "recap",
                                                           "rerun"};
  std::vector<Broadcast> out;
  if (!lookup) return out;
  std::unordered_set<int64_t> seen;
  for (const Broadcast& b : broadcasts) {
    auto current = lookup(b.channel_id);
    if (!current) continue;
    std::string name = b.channel_name.empty() ? std::move(*current) : b.channel_name;
    std::string low = names::chars::lower(name);
    if (std::any_of(kReruns.begin(), kReruns.end(),
                    [&](std::string_view w) { return low.find(w) != std::string::npos; }))
      continue;
    if (!seen.insert(b.channel_id).second) continue;
    Broadcast copy = b;
    copy.channel_name = std::move(name);
    out.push_back(std::move(copy));
  }
  return out;
}

int64_t cutoff(int64_t now) {
  const int64_t fallback = sat_add(now, 86'400);
  // Far outside the calendar the local date cannot be formed.
  constexpr int64_t kFar = int64_t{1} << 50;
  if (now < -kFar || now > kFar) return fallback;
  std::time_t t = static_cast<std::time_t>(now);
  std::tm local{};
  if (!localtime_r(&t, &local)) return fallback;
  // The next day's date, normalised through the UTC calendar (no zone rules involved).
  std::tm day{};
  day.tm_year = local.tm_year;
  day.tm_mon = local.tm_mon;
  day.tm_mday = local.tm_mday + 1;
  const std::time_t base = timegm(&day);  // next day 00:00 read as UTC
  if (base == static_cast<std::time_t>(-1)) return fallback;
  // Local midnight is base − offset for an offset in force at that instant. Any offset that can
  // be in force then is in force somewhere within a day of it: try each, keep those that really
  // give 00:00 of that date, and take the earliest.
  std::optional<int64_t> best;
  for (int64_t probe : {-93'600, -50'400, -7'200, 0, 7'200, 50'400, 93'600}) {
    std::time_t p = base + probe;
    std::tm at{};
    if (!localtime_r(&p, &at)) continue;
    std::time_t cand = base - at.tm_gmtoff;
    std::tm check{};
    if (!localtime_r(&cand, &check)) continue;
    if (check.tm_gmtoff != at.tm_gmtoff || check.tm_hour != 0 || check.tm_min != 0 || check.tm_sec != 0 ||
        check.tm_mday != day.tm_mday || check.tm_mon != day.tm_mon || check.tm_year != day.tm_year)
      continue;
    if (!best || cand < *best) best = cand;
  }
  if (!best) return fallback;
  return sat_add(*best, 43'200);
}

void visible(std::vector<Event>& list, int64_t now, int64_t cutoff) {
  const int64_t earliest = sat_sub(now, 43'200);
  std::erase_if(list, [&](const Event& e) {
    if (e.state == "post") return true;
    if (!(e.end <= 0 || now < e.end || e.state == "in")) return true;
    return !(e.start > earliest && e.start < cutoff);
  });
  std::stable_sort(list.begin(), list.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
}

std::vector<Event> listed_here(const std::vector<Event>& events, int64_t now, const Lookup& lookup) {
  std::vector<Event> out;
  for (const Event& e : events)
    if (e.made_up || !match_channels(e.broadcasts, lookup).empty()) out.push_back(e);
  visible(out, now, cutoff(now));
  return out;
}

std::vector<int64_t> other_feeds(const std::vector<Event>& events, int64_t watched, int64_t now,
                                 const Lookup& lookup) {
  const Event* pick = nullptr;
  std::vector<Broadcast> pick_channels;
  for (const Event& e : events) {
    bool live = e.state == "in" || (e.start <= now && (e.end == 0 || e.end > now) && e.state != "post");
    if (!live || sat_sub(now, e.start) > 21'599) continue;
    if (pick && e.start < pick->start) continue;
    auto channels = match_channels(e.broadcasts, lookup);
    if (std::none_of(channels.begin(), channels.end(),
                     [&](const Broadcast& b) { return b.channel_id == watched; }))
      continue;
    pick = &e;  // the greatest start; among equal starts the last
    pick_channels = std::move(channels);
  }
  std::vector<int64_t> out;
  if (!pick) return out;
  std::stable_partition(pick_channels.begin(), pick_channels.end(), [](const Broadcast& b) { return b.flag; });
  for (const Broadcast& b : pick_channels)
    if (b.channel_id != watched) out.push_back(b.channel_id);
  return out;
}

}  // namespace tulvitv::events
