/*
 * Works out what the Live Sports & Events screen and its dialogs say and which choices they offer,
 * without drawing anything. For the list, `league_chips` builds the filter chips, `settle_pick`
 * keeps the chosen key among them, `chip_filter` narrows the events and `day_tags` marks where a
 * new day begins; the text, picture and menu rules then serve single rows. The details dialog
 * takes its channels, status and sizes from here as well. Nothing is remembered between calls:
 * time, settings and followed teams come in as arguments, and only `settle_pick` and
 * `apply_follow` change what they are given.
 */
#include "app/events_ui/rules.hpp"

#include <algorithm>
#include <cctype>

#include "api/trim.hpp"
#include "app/catalog/lookups.hpp"
#include "app/look/time_format.hpp"
#include "app/home/rules.hpp"
#include "text.hpp"

namespace tulvitv::app::events_ui {

namespace {

constexpr std::string_view DOT = " \xC2\xB7 ";  // " · "

std::string upper_ascii(std::string s) {
  // The cast to unsigned char is required, since toupper is undefined for the negative values a
  // plain char can have with UTF-8 text.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

int64_t stop_of(const events::Event& e) {
  // An end that is missing or not after the start is replaced by three hours: start 1000 with end
  // 0 gives 11800. Reminders and `game_on` both use this, so they agree on when an event is over.
  return e.end > e.start ? e.end : events::sat_add(e.start, 10'800);
}

}  // namespace

Ask auto_request(int state, bool busy, bool demo, double secs_since_asked) {
  // A running request blocks another in any state. State 0 asks at once; state 1 asks quietly,
  // only outside the demo and only once more than `kRefreshSecs` have passed. Any other state asks
  // for nothing by itself.
  if (busy) return Ask::None;
  if (state == 0) return Ask::Plain;
  if (state == 1 && !demo && secs_since_asked > kRefreshSecs) return Ask::Quiet;
  return Ask::None;
}

std::string_view refresh_label(bool busy, bool quiet) {
  // A quiet refresh leaves the label alone, so the button does not flicker when the schedule
  // renews itself.
  return busy && !quiet ? "Refreshing\xE2\x80\xA6" : "Refresh";
}

std::pair<std::string, uint8_t> follow_button(size_t followed_count) {
  if (followed_count == 0) return {"Follow Teams", 5};
  return {"Edit My Teams (" + std::to_string(followed_count) + ")", 4};
}

std::string subtitle(std::string_view label) {
  std::string s = "Live and upcoming";
  s += DOT;
  s += "Times shown locally";
  if (!label.empty()) {
    s += DOT;
    s += label;
  }
  return s;
}

Failure failure_texts(std::string_view message) {
  // A message containing "updating", in exactly that case, becomes the main text with no detail.
  // Any other message moves to the detail, under a general sentence.
  if (message.find("updating") != std::string_view::npos) return {std::string(message), std::nullopt};
  return {"The sports schedule is unavailable right now.", std::string(message)};
}

std::string_view empty_text(std::string_view pick) {
  if (pick == kMine) return "None of your teams play today. Edit My Teams to follow more.";
  return "No events scheduled right now. Refresh later to check again.";
}

float content_w(float area_w) { return std::min(area_w, 980.0f); }

// Needs both an upright window and a width under 900: 800 × 1280 is compact, while 1280 × 800 and
// 1000 × 1400 are not.
bool compact_rows(float win_w, float win_h) { return win_h > win_w && win_w < 900; }

bool header_stacks(float w, float buttons_w, float title_w) { return w < buttons_w + title_w + 24; }

std::vector<Chip> league_chips(const std::vector<events::Event>& listed, size_t followed_count) {
  std::vector<std::string> leagues;
  leagues.reserve(listed.size());
  for (const auto& e : listed) leagues.push_back(e.league);
  // Sorting comes first because unique removes only neighbouring duplicates. It also keeps the
  // chips in a steady order when the schedule changes.
  std::sort(leagues.begin(), leagues.end());
  leagues.erase(std::unique(leagues.begin(), leagues.end()), leagues.end());
  std::vector<Chip> chips;
  chips.reserve(leagues.size() + 2);
  chips.push_back({std::string(kAll), "All" + std::string(DOT) + std::to_string(listed.size())});
  if (followed_count != 0) chips.push_back({std::string(kMine), "My Teams"});
  for (auto& l : leagues) {
    // The label has to be made before the next line moves the league name away.
    std::string label = home::league_label(l);
    chips.push_back({std::move(l), std::move(label)});
  }
  return chips;
}

void settle_pick(std::string& pick, const std::vector<Chip>& chips) {
  // A pick can lose its chip when its league leaves the schedule or the last team is unfollowed.
  // Falling back to all events avoids an empty list with no chip selected.
  if (std::none_of(chips.begin(), chips.end(), [&](const Chip& c) { return c.key == pick; })) pick = kAll;
}

std::vector<events::Event> chip_filter(std::vector<events::Event> listed, std::string_view pick,
                                       const std::set<std::string>& followed_teams) {
  // The list is taken by value, so filtering leaves the caller's events alone. A key that matches
  // no league would empty it, which is why the pick should be settled beforehand.
  if (pick == kAll) return listed;
  std::erase_if(listed, [&](const events::Event& e) {
    return !(pick == kMine ? followed(followed_teams, e.teams, e.title) : e.league == pick);
  });
  return listed;
}

bool follows(const std::set<std::string>& followed_teams, std::string_view name) {
  // A scan instead of a lookup in the set, because the set orders names by exact bytes and would
  // miss one that differs only in case.
  return std::any_of(followed_teams.begin(), followed_teams.end(),
                     [&](const std::string& f) { return text::iequals_ascii(f, name); });
}

std::string apply_follow(std::set<std::string>& followed_teams, const std::string& name, bool follow) {
  // Removing each spelling first means that following "Arsenal" when "ARSENAL" is stored leaves
  // one entry, not two. `name` must not refer to a string inside the set, since this step may
  // destroy it before it is used again.
  std::erase_if(followed_teams, [&](const std::string& f) { return text::iequals_ascii(f, name); });
  if (follow) {
    followed_teams.insert(name);
    return "Following " + name + ". Its games gather under My Teams.";
  }
  return "No longer following " + name + ".";
}

std::vector<std::optional<DayTag>> day_tags(const std::vector<events::Event>& shown, int64_t now) {
  std::vector<std::optional<DayTag>> out;
  out.reserve(shown.size());
  std::string prev;
  for (size_t i = 0; i < shown.size(); ++i) {
    std::string label = day_label(shown[i].start, now);
    // Compares with the event just before only, so the events have to be in order of start;
    // otherwise a day could be tagged twice. "Today" is tested before the label is put in
    // capitals.
    if (i == 0 || label != prev) {
      const bool today = label == "Today";
      out.push_back(DayTag{upper_ascii(label), today});
    } else {
      out.push_back(std::nullopt);
    }
    prev = std::move(label);
  }
  return out;
}

std::string second_line(const events::Event& e, const std::vector<events::Broadcast>& channels) {
  if (channels.empty()) return std::string(kNotOnChannels);
  std::string s = home::league_label(e.league);
  s += DOT;
  s += "on ";
  s += channels.front().channel_name;
  // The first channel is named and the others counted, so three channels end in "and 2 more".
  if (channels.size() > 1) s += " and " + std::to_string(channels.size() - 1) + " more";
  return s;
}

std::string_view row_hover(bool has_channels) { return has_channels ? "Choose a channel to watch" : "See details"; }

std::vector<std::string> title_lines(const events::Event& e, bool compact) {
  // Just two teams in a compact row make two lines. Anything else gives the title alone, so the
  // result is never empty.
  if (compact && e.teams.size() == 2) return e.teams;
  return {e.title};
}

// Drops the query part: "a.jpg?w=300" becomes "a.jpg". Without a question mark, find returns npos
// and the whole string is kept.
std::string art_base(const events::Event& e) { return e.art.substr(0, e.art.find('?')); }

std::vector<std::string> compact_pictures(const events::Event& e, const events::IconLookup* icons) {
  if (std::string a = art_base(e); !a.empty()) return {std::move(a)};
  return events::artwork(e, icons);
}

std::vector<std::string> art_ahead(const std::vector<events::Event>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    out.insert(out.end(), e.logos.begin(), e.logos.end());
    if (auto w = e.wide_art()) out.push_back(std::move(*w));
  }
  return out;
}

std::vector<std::string> wide_pictures(const events::Event& e, const events::IconLookup* icons) {
  if (auto w = e.wide_art()) return {std::move(*w)};
  return events::artwork(e, icons);
}

bool progress_shown(const events::Event& e, int64_t now) {
  // Needs something to measure by: either progress supplied with the event or an end later than
  // its start. Pay-per-view events are left out even when live.
  return e.on_now(now) && e.league != events::kPpvLeague && (e.has_progress || e.end > e.start);
}

std::optional<std::string> shown_score(const events::Event& e, int64_t now, bool show_scores) {
  if (!show_scores) return std::nullopt;
  return e.score_line(now);
}

std::vector<MenuEntry> row_menu(const events::Event& e, const std::vector<events::Broadcast>& channels, int64_t now,
                                const std::set<std::string>& followed_teams) {
  std::vector<MenuEntry> out;
  if (!channels.empty()) {
    out.push_back({"Watch on " + channels.front().channel_name, Play{channels.front().channel_id}});
    // Offered only before the start. The actions here that need a channel use the first one, so
    // they stay inside checks for an empty list.
    if (!e.on_now(now) && now < e.start) out.push_back({"Remind Me", Remind{channels.front().channel_id}});
  }
  for (size_t i = 0; i < e.teams.size() && i < 2; ++i) {
    const std::string& t = e.teams[i];
    const bool on = follows(followed_teams, t);
    // The action carries the opposite of the present state, so choosing the entry toggles the
    // team.
    out.push_back({std::string(on ? "Stop Following " : "Follow ") + t, Follow{t, !on}});
  }
  if (!channels.empty()) out.push_back({"Watch in Multiscreen", Multiscreen{channels.front().channel_id}});
  return out;
}

std::vector<events::Broadcast> dialog_channels(const std::vector<events::Broadcast>& broadcasts,
                                               const events::Lookup& lookup) {
  auto out = events::match_channels(broadcasts, lookup);
  // Flagged channels move to the front and both groups keep their order: A, B flagged, C, D
  // flagged becomes B, D, A, C. The dialog's reminder uses the first entry, so this order decides
  // its channel too.
  std::stable_partition(out.begin(), out.end(), [](const events::Broadcast& b) { return b.flag; });
  return out;
}

std::string watch_label(const events::Broadcast& b) {
  // The names are the provider's and the schedule's, of any length: each is cut as a guide title
  // is, so that a name of megabytes is not laid out and drawn in full by every frame of the dialog.
  std::string cut;
  std::string s = "Watch on ";
  // The shortened name is appended before `cut` is used again for the note.
  s += api::kept_text(b.channel_name, api::kMaxTitleBytes, cut);
  if (!b.note.empty()) {
    s += DOT;
    s += api::kept_text(b.note, api::kMaxTitleBytes, cut);
  }
  if (b.flag) {
    s += DOT;
    s += "Local";
  }
  return s;
}

Status dialog_status(const events::Event& e, int64_t now, bool show_scores) {
  const std::string g = home::league_label(e.league);
  if (e.on_now(now)) {
    // With scores switched off, or none to show, a live event falls through to its league label
    // alone, so the clock does not appear without a score.
    auto score = show_scores ? e.score_line(now) : std::nullopt;
    if (score) {
      std::string t = g;
      t += DOT;
      t += *score;
      t += DOT;
      t += e.clock;
      return {Status::Live, std::move(t)};
    }
    return {Status::Live, g};
  }
  std::string t = day_label(e.start, now) + " at " + fmt_time(e.start);
  t += DOT;
  t += g;
  // An event that started and is not live any more has ended: "UPCOMING" would be wrong.
  return {now >= e.start ? Status::Ended : Status::Upcoming, std::move(t)};
}

bool remind_shown(const events::Event& e, int64_t now, bool has_channels) {
  return e.state != "in" && now < e.start && has_channels;
}

float dialog_content_w(float screen_w) { return std::min(screen_w - 68, 420.0f); }

// Never under 100 points, so some of the list stays visible on a low screen: 600 high with 330
// fixed gives 190, while 480 would give 70 and is raised to 100.
float list_limit(float screen_h, float fixed) { return std::max(screen_h - 80 - fixed, 100.0f); }

// Two points of slack keep rounding at the end of the scroll from showing the mark.
bool more_below(float content_bottom, float visible_bottom) { return content_bottom - visible_bottom > 2; }

DialogArt dialog_art(const events::Event& e, const std::vector<std::string>& pictures) {
  if (auto w = e.wide_art()) return {DialogArt::Wide, {std::move(*w)}};
  // A picture for an event without logos is treated as wide artwork. Only events that have logos
  // reach the next case, which takes two at most.
  if (e.logos.empty() && !pictures.empty()) return {DialogArt::Wide, {pictures.front()}};
  if (!pictures.empty())
    return {DialogArt::Logos, std::vector<std::string>(pictures.begin(), pictures.begin() + std::min<size_t>(2, pictures.size()))};
  return {};
}

api::Programme event_programme(const events::Event& e) {
  api::Programme p;
  p.title = e.title;
  p.start = e.start;
  p.stop = stop_of(e);
  return p;
}

bool game_on(const events::Event& e, std::string_view title, int64_t t) {
  // The start counts as on and the stop does not: with start 1000 and no end, the event is on at
  // 1000 and over at 11800. The title has to match exactly, including case.
  return e.title == title && e.start <= t && t < stop_of(e);
}

std::string alert_words(const store::Reminder& r) { return r.title + " is starting on " + r.channel; }

}  // namespace tulvitv::app::events_ui
