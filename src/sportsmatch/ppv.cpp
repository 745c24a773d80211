#include "sportsmatch/ppv.hpp"

#include <algorithm>
#include <array>

#include "sportsmatch/fold.hpp"
#include "sportsmatch/side.hpp"
#include "text.hpp"

namespace tulvitv::sportsmatch {

namespace {

using events::sat_add;
using events::sat_sub;

constexpr int64_t kBack = 43'200;      // programme starts count from 12 hours back …
constexpr int64_t kAhead = 172'800;    // … to 48 hours ahead, both ends excluded
constexpr int64_t kLongest = 43'200;   // a programme of an event lasts at most 12 hours
constexpr int64_t kNearGame = 10'800;  // a programme this close to a taken game is that game
constexpr int64_t kNearNow = 43'200;   // the same for an event placed at now

constexpr std::array<std::string_view, 9> kFiller = {"ch", "hd", "sd", "ppv", "fhd", "event", "events", "backup", "channel"};
constexpr std::array<std::string_view, 14> kPlaceholders = {
    "tba",         "off air",        "offline",        "no event",        "no events",
    "no program",  "no programme",   "event ended",    "coming soon",     "stream offline",
    "no information", "to be announced", "event not started", "no event scheduled"};

bool digits_only(std::string_view w) {
  return std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The words of folded text (one empty word for an empty text).
template <class F>
bool all_words(std::string_view folded, F&& pred) {
  for (size_t i = 0;;) {
    size_t sp = folded.find(' ', i);
    if (sp == std::string_view::npos) return pred(folded.substr(i));
    if (!pred(folded.substr(i, sp - i))) return false;
    i = sp + 1;
  }
}

// |a − b| < d without overflow.
bool near(int64_t a, int64_t b, int64_t d) { return (a >= b ? sat_sub(a, b) : sat_sub(b, a)) < d; }

bool lasts_ok(const api::Programme& p) { return p.stop > p.start && sat_sub(p.stop, p.start) <= kLongest; }

bool taken_near(const TakenPairs& taken, int64_t channel, int64_t at, int64_t d) {
  for (const auto& [id, start] : taken)
    if (id == channel && near(start, at, d)) return true;
  return false;
}

struct Builder {
  std::vector<events::Event> out;
  std::vector<std::string> folded;  // each event's folded title, so it is folded once

  void add(std::string title, int64_t start, const LiveChannel& ch, std::string_view programme) {
    events::Broadcast b;
    b.channel_name = ch.name;
    b.programme_title = programme;
    b.channel_id = ch.id;
    std::string f = fold(title);
    for (size_t k = 0; k < out.size(); ++k) {
      if (out[k].start != start || folded[k] != f) continue;
      auto& bs = out[k].broadcasts;
      if (std::none_of(bs.begin(), bs.end(), [&](const auto& x) { return x.channel_id == ch.id; }))
        bs.push_back(std::move(b));
      return;
    }
    events::Event e;
    e.league = "PPV";
    e.teams = events::split_teams(title);
    e.title = std::move(title);
    e.state = "pre";
    e.broadcasts.push_back(std::move(b));
    e.start = start;
    out.push_back(std::move(e));
    folded.push_back(std::move(f));
  }
};

}  // namespace

std::string ppv_title(std::string_view text) {
  // A leading air time before the first "|" is dropped with it.
  std::string work;
  size_t bar = text.find('|');
  if (bar != std::string_view::npos && airing_time(text.substr(0, bar))) work = text::trim_space(text.substr(bar + 1));
  if (work.empty()) work = text::trim_space(text);

  // A numbering prefix such as "PPV 1:", "Event 12 -" or "01 |" goes.
  if (size_t sep = work.find_first_of("-:|"); sep != std::string::npos) {
    const std::string prefix = fold(std::string_view(work).substr(0, sep));
    if (all_words(prefix, [](std::string_view w) { return w == "event" || w == "ppv" || digits_only(w); }))
      work = text::trim_space(std::string_view(work).substr(sep + 1));
  }

  const std::string f = fold(work);
  if (all_words(f, [](std::string_view w) {
        return digits_only(w) || std::find(kFiller.begin(), kFiller.end(), w) != kFiller.end();
      }))
    return {};
  if (std::find(kPlaceholders.begin(), kPlaceholders.end(), f) != kPlaceholders.end()) return {};
  return work;
}

std::vector<events::Event> ppv_events(const std::vector<LiveChannel>& channels, const Guide& guide,
                                      const TakenPairs& taken, int64_t now) {
  Builder b;
  const int64_t from = sat_sub(now, kBack), to = sat_add(now, kAhead);
  const std::string none;
  for (const auto& ch : channels) {
    std::span<const api::Programme> list;
    if (!guide.empty() && !ch.epg_id.empty()) list = guide.find(ch.epg_id);

    if (list.empty()) {
      // No guide: the channel's own name may announce the event.
      std::string t = ppv_title(ch.name);
      if (!t.empty() && !taken_near(taken, ch.id, now, kNearNow)) b.add(std::move(t), now, ch, none);
      continue;
    }

    bool listed = std::any_of(list.begin(), list.end(),
                              [](const api::Programme& p) { return lasts_ok(p) && !ppv_title(p.title).empty(); });
    if (listed) {
      for (const auto& p : list) {
        if (!lasts_ok(p) || !(p.start > from && p.start < to)) continue;
        std::string t = ppv_title(p.title);
        if (t.empty() || taken_near(taken, ch.id, p.start, kNearGame)) continue;
        b.add(std::move(t), p.start, ch, p.title);
      }
      continue;
    }

    // No listed event: the programme on now, however long, may still announce one.
    auto on = std::find_if(list.begin(), list.end(), [&](const api::Programme& p) { return p.start <= now && now < p.stop; });
    if (on == list.end()) continue;
    std::string t = ppv_title(on->title);
    if (!t.empty() && !taken_near(taken, ch.id, now, kNearNow)) b.add(std::move(t), now, ch, on->title);
  }
  return std::move(b.out);
}

}  // namespace tulvitv::sportsmatch
