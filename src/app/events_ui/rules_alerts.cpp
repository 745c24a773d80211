// The plain decisions of the Follow Teams dialog and the game alerts.
#include <algorithm>
#include <array>

#include "app/events_ui/rules.hpp"
#include "app/home/rules.hpp"
#include "text.hpp"

namespace tulvitv::app::events_ui {

const std::vector<std::string_view>& fixed_teams() {
  // Built on the first call and kept for the rest of the run. The views point at string literals,
  // so the returned reference and the names in it stay valid.
  static const std::vector<std::string_view> teams{
      "Arizona Cardinals",    "Atlanta Falcons",      "Baltimore Ravens",    "Buffalo Bills",
      "Carolina Panthers",    "Chicago Bears",        "Cincinnati Bengals",  "Cleveland Browns",
      "Dallas Cowboys",       "Denver Broncos",       "Detroit Lions",       "Green Bay Packers",
      "Houston Texans",       "Indianapolis Colts",   "Jacksonville Jaguars", "Kansas City Chiefs",
      "Las Vegas Raiders",    "Los Angeles Chargers", "Los Angeles Rams",    "Miami Dolphins",
      "Minnesota Vikings",    "New England Patriots", "New Orleans Saints",  "New York Giants",
      "New York Jets",        "Philadelphia Eagles",  "Pittsburgh Steelers", "San Francisco 49ers",
      "Seattle Seahawks",     "Tampa Bay Buccaneers", "Tennessee Titans",    "Washington Commanders"};
  return teams;
}

std::vector<std::string> follow_candidates(const std::vector<events::Event>* events,
                                           const std::set<std::string>& followed_teams) {
  std::vector<std::string> out(fixed_teams().begin(), fixed_teams().end());
  if (events)
    for (const auto& e : *events) {
      if (e.league == events::kHouseLeague && e.broadcasts.empty()) continue;
      out.insert(out.end(), e.teams.begin(), e.teams.end());
    }
  out.insert(out.end(), followed_teams.begin(), followed_teams.end());
  // Sorting must come first, as std::unique drops only neighbouring equals. Comparison is by exact
  // bytes, so a followed "buffalo bills" stays beside the fixed "Buffalo Bills".
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> follow_filter(const std::vector<std::string>& candidates, std::string_view query) {
  if (query.empty()) return candidates;
  // Lowered once before the loop, by the same function as each candidate, so both sides compare in
  // one form.
  const std::string q = text::lower_full(query);
  std::vector<std::string> out;
  for (const auto& c : candidates)
    if (text::lower_full(c).find(q) != std::string::npos) out.push_back(c);
  return out;
}

std::string follow_explain(size_t followed_count) {
  if (followed_count == 0) return "Their games gather under My teams.";
  return "Following " + std::to_string(followed_count) + ". Their games gather under My teams.";
}

std::string follow_closed(const std::optional<std::set<std::string>>& before, const std::set<std::string>& after,
                          std::string pick) {
  // Without a `before` set there is nothing to compare and the pick stays. Unfollowing the last
  // team also keeps it, even "__mine"; `settle_pick` then resets it, since no chip carries that
  // key any more.
  if (before && *before != after && !after.empty()) return std::string(kMine);
  return pick;
}

void due_scan(const std::vector<store::Reminder>& reminders, int64_t now, bool kids, const std::set<int64_t>& playing,
              double t, Alerted& alerted, std::vector<Alert>& queue) {
  if (kids) return;
  for (const auto& r : reminders) {
    // Open at the old end, closed at the new: with `now` 1000, starts 941 to 1000 pass, while 940
    // and 1001 do not. A reminder not scanned within that minute gets no card.
    if (!(events::sat_sub(now, 60) < r.start && r.start <= now)) continue;
    // Marked even for a playing channel: switching away within the minute brings no card.
    if (!alerted.insert({r.stream_id, r.start}).second) continue;
    // Reached once per channel and start, because the insert fails for a marked pair; two
    // reminders differing only in title give one card.
    if (!playing.contains(r.stream_id)) queue.push_back(Alert{r, t});
  }
}

bool alert_pending(const std::vector<store::Reminder>& reminders, int64_t now, bool kids, const Alerted& alerted) {
  if (kids) return false;
  return std::any_of(reminders.begin(), reminders.end(), [&](const store::Reminder& r) {
    // The first test covers later starts, so the second needs only the old end of `due_scan`'s
    // window. The two limits must stay equal.
    return r.start > now || (events::sat_sub(now, 60) < r.start && !alerted.contains({r.stream_id, r.start}));
  });
}

std::optional<Alert> demo_alert(const std::vector<std::pair<int64_t, std::string>>& channels, std::string title,
                                int64_t now, double t) {
  if (channels.empty()) return std::nullopt;
  auto it = std::find_if(channels.begin(), channels.end(), [](const auto& c) { return c.second == "Sport One"; });
  const auto& c = it != channels.end() ? *it : channels.front();
  // The programme starts now and lasts 10,800 s, three hours.
  return Alert{store::Reminder{c.first, c.second, std::move(title), now, events::sat_add(now, 10'800)}, t};
}

void drop_playing(std::vector<Alert>& queue, const std::set<int64_t>& playing) {
  std::erase_if(queue, [&](const Alert& a) { return playing.contains(a.reminder.stream_id); });
}

bool ok_for_card(bool tv, bool pointer_mode, bool text_focus, bool keyboard_open) {
  return tv && !pointer_mode && !text_focus && !keyboard_open;
}

AlertKeys alert_keys(bool tv, bool pointer_mode, bool text_focus, bool keyboard_open, bool ok, bool escape,
                     bool dismiss_known, bool dismiss_focused) {
  AlertKeys k;
  const bool okk = ok_for_card(tv, pointer_mode, text_focus, keyboard_open) && ok;
  if (dismiss_known) {
    // With the focus known, one OK either watches or dismisses, never both.
    k.watch = okk && !dismiss_focused;
    k.dismiss = okk && dismiss_focused;
  } else {
    k.watch = okk;
  }
  // Escape needs neither the TV layout nor key mode, only no focused text field. Testing
  // `k.dismiss` first keeps an absent Escape from clearing a dismissal by OK.
  if (!text_focus && !k.dismiss) k.dismiss = escape;
  return k;
}

std::optional<double> alert_step(std::vector<Alert>& queue, double t, bool acted) {
  if (queue.empty()) return std::nullopt;
  // Shown at 100, an alert has 7.5 s left at 112.5 and goes at 120.
  const double remaining = queue.front().shown_at + 20 - t;
  if (remaining <= 0 || acted) {
    queue.erase(queue.begin());
    if (queue.empty()) return std::nullopt;
    // Two alerts queued at 100 would otherwise expire together at 120, the second without its own
    // 20 s.
    queue.front().shown_at = t;
    return 20.0;
  }
  return remaining;
}

std::string alert_league(const std::vector<events::Event>* events, const store::Reminder& r) {
  if (!events) return {};
  // Tested at the reminder's start, not the current time, so the tag does not depend on when the
  // card is drawn.
  for (const auto& e : *events)
    if (game_on(e, r.title, r.start)) return home::league_label(e.league);
  return {};
}

}  // namespace tulvitv::app::events_ui
