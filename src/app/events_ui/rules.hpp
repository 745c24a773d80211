#pragma once
// What the Live Sports & Events screen decides, as plain functions with the clock passed in: the
// automatic schedule requests, the header's and body's texts, the league chips and their filter,
// following a team, the rows' day tags, second lines, pictures and menus, and the details
// dialog's status, channels and sizes. The App methods in app/events_ui/screen_*.cpp feed them
// the frame's state; nothing here needs a window.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/types.hpp"
#include "app/events_ui/game.hpp"
#include "app/events_ui/state.hpp"
#include "events/artwork.hpp"
#include "events/event.hpp"
#include "events/lists.hpp"
#include "store/store.hpp"

namespace tulvitv::app::events_ui {

// Seconds after which a loaded schedule is refreshed in the background.
inline constexpr double kRefreshSecs = 300;

// ---- screen

// The automatic request of one frame: none, a plain one (`quiet` false) or a background refresh.
enum class Ask : uint8_t { None, Plain, Quiet };
// `state`: 0 not requested, 1 loaded, 2 failed. Nothing while a request is out; a failed schedule
// waits for Try Again; a loaded one is refreshed once more than 300 s passed (never in the demo).
Ask auto_request(int state, bool busy, bool demo, double secs_since_asked);

// The Refresh button's label: "Refreshing…" only for a request the user is waiting for.
std::string_view refresh_label(bool busy, bool quiet);
// The follow button's label and key-hint icon.
std::pair<std::string, uint8_t> follow_button(size_t followed_count);
// "Live and upcoming · Times shown locally", with " · {label}" when the label is not empty.
std::string subtitle(std::string_view label);
// The failed body: the head line and, under it, the message (absent when the message says the
// schedule is updating: it then stands alone as the head).
struct Failure {
  std::string head;
  std::optional<std::string> detail;
  bool operator==(const Failure&) const = default;
};
Failure failure_texts(std::string_view message);
// The body's text when the chosen chip leaves no event.
std::string_view empty_text(std::string_view pick);
// Content width: the area's width, at most 980.
float content_w(float area_w);
// Rows take their 98-point layout in a window taller than wide and narrower than 900.
bool compact_rows(float win_w, float win_h);
// The header stacks the buttons under the title when the row cannot hold both with 24 to spare.
bool header_stacks(float w, float buttons_w, float title_w);

// ---- league chips

struct Chip {
  std::string key, label;
  bool operator==(const Chip&) const = default;
};
// "All · {n}", "My Teams" while any team is followed, then one chip per league (sorted by bytes,
// once each) labelled by `home::league_label`.
std::vector<Chip> league_chips(const std::vector<events::Event>& listed, size_t followed_count);
// A pick no chip carries becomes "__all".
void settle_pick(std::string& pick, const std::vector<Chip>& chips);
// The events the chip keeps, in order (filtered in place: the list is taken over).
std::vector<events::Event> chip_filter(std::vector<events::Event> listed, std::string_view pick,
                                       const std::set<std::string>& followed_teams);

// ---- following

// Every followed name equal to `name` ignoring ASCII case goes; with `follow` the name is then
// added as given. The toast to show.
std::string apply_follow(std::set<std::string>& followed_teams, const std::string& name, bool follow);
// Whether `name` is followed, ignoring ASCII case.
bool follows(const std::set<std::string>& followed_teams, std::string_view name);

// ---- rows

// The day tag before each event (by `day_label` at `now`), or none when it shares the previous
// event's day.
struct DayTag {
  std::string label;  // in capitals
  bool today = false;
  bool operator==(const DayTag&) const = default;
};
std::vector<std::optional<DayTag>> day_tags(const std::vector<events::Event>& shown, int64_t now);
// "Not on your channels yet", "{league} · on {channel}" or "… and {n} more".
std::string second_line(const events::Event& e, const std::vector<events::Broadcast>& channels);
inline constexpr std::string_view kNotOnChannels = "Not on your channels yet";
// Hover text of a row.
std::string_view row_hover(bool has_channels);
// The title lines: the two team names in compact rows when there are exactly two, else the title.
std::vector<std::string> title_lines(const events::Event& e, bool compact);
// The `art` address without its query ("?" and after), or empty.
std::string art_base(const events::Event& e);
// The pictures a new schedule fetches ahead, event by event: its team logos, then its wide art.
// All at the logo size class (`piccache::Fit::Landscape`).
std::vector<std::string> art_ahead(const std::vector<events::Event>& events);
// Compact rows: the cut `art` address alone, else the artwork.
std::vector<std::string> compact_pictures(const events::Event& e, const events::IconLookup* icons);
// Wide rows: the 16:9 `art` picture alone, else the artwork.
std::vector<std::string> wide_pictures(const events::Event& e, const events::IconLookup* icons);
// A progress rule under a live row: not for "PPV", and only with a known progress or span.
bool progress_shown(const events::Event& e, int64_t now);
// The score shown in a row, when live, known and allowed.
std::optional<std::string> shown_score(const events::Event& e, int64_t now, bool show_scores);
// The context menu of a row, entries in order.
struct MenuEntry {
  std::string label;
  Game game;
  bool operator==(const MenuEntry&) const = default;
};
std::vector<MenuEntry> row_menu(const events::Event& e, const std::vector<events::Broadcast>& channels, int64_t now,
                                const std::set<std::string>& followed_teams);

// ---- event details dialog

// The channels the dialog lists: the matched broadcasts, local stations first (stable).
std::vector<events::Broadcast> dialog_channels(const std::vector<events::Broadcast>& broadcasts,
                                               const events::Lookup& lookup);
// "Watch on {channel}[ · {note}][ · Local]", the channel's name and the note each cut to the
// bytes kept of a guide title (`api::kMaxTitleBytes`, ending in "…" when cut).
std::string watch_label(const events::Broadcast& b);
// The status row: the LIVE chip, or a tag ("UPCOMING", or "ENDED" once an event that is not live
// has started), and the text beside it.
struct Status {
  enum Tag : uint8_t { Live, Upcoming, Ended };
  Tag tag = Upcoming;
  std::string text;
  bool operator==(const Status&) const = default;
};
Status dialog_status(const events::Event& e, int64_t now, bool show_scores);
// "Remind Me" shows for an event still to start (state not "in") with a channel.
bool remind_shown(const events::Event& e, int64_t now, bool has_channels);
// Content width of the dialog, and the channel list's height limit for the measured fixed part.
float dialog_content_w(float screen_w);
float list_limit(float screen_h, float fixed);
// "More below": the list's content reaches more than 2 points past its visible bottom.
bool more_below(float content_bottom, float visible_bottom);
// The artwork block: a 160 × 90 picture, up to two 64 × 64 pictures, or nothing.
struct DialogArt {
  enum Kind : uint8_t { None, Wide, Logos };
  Kind kind = None;
  std::vector<std::string> pictures;
  bool operator==(const DialogArt&) const = default;
};
DialogArt dialog_art(const events::Event& e, const std::vector<std::string>& pictures);

// ---- event status helpers

// The reminder programme of an event: its title and start, its end when after the start, else
// three hours on (a time outside 1970 … 2106 held as the nearer end, as programmes hold it).
api::Programme event_programme(const events::Event& e);
// The event is titled exactly `title` and runs at `t` (stop as in `event_programme`).
bool game_on(const events::Event& e, std::string_view title, int64_t t);
// "{title} is starting on {channel}".
std::string alert_words(const store::Reminder& r);

// ---- Follow Teams dialog

// The 32 clubs always offered, in their fixed order.
const std::vector<std::string_view>& fixed_teams();
// The rows offered: the fixed clubs, the team names of the loaded events (not those of a house
// league event without broadcasts) and every followed name, sorted by bytes, exact duplicates once.
std::vector<std::string> follow_candidates(const std::vector<events::Event>* events,
                                           const std::set<std::string>& followed_teams);
// The candidates whose full Unicode lower-case form holds the query's (untrimmed, no accent
// folding); all of them for an empty query.
std::vector<std::string> follow_filter(const std::vector<std::string>& candidates, std::string_view query);
// The explanation under the title.
std::string follow_explain(size_t followed_count);
// On closing: the chip to show afterwards. "__mine" when the set changed and is not empty, else
// the pick as it was.
std::string follow_closed(const std::optional<std::set<std::string>>& before, const std::set<std::string>& after,
                          std::string pick);

// ---- game alerts

// The due scan (skipped in Kids mode): every reminder starting in (now − 60, now] is marked
// alerted; one not marked before and not on a playing channel joins the queue.
void due_scan(const std::vector<store::Reminder>& reminders, int64_t now, bool kids, const std::set<int64_t>& playing,
              double t, Alerted& alerted, std::vector<Alert>& queue);
// Whether a reminder can still be alerted (it starts later, or started less than 60 s ago and is
// not marked yet): only then does the overlay keep a frame coming every 20 s, so an idle window
// with nothing to wait for may sleep.
bool alert_pending(const std::vector<store::Reminder>& reminders, int64_t now, bool kids, const Alerted& alerted);
// The demo alert for a Live catalogue of (stream id, name) pairs: the channel named "Sport One",
// else the first; none for an empty catalogue.
std::optional<Alert> demo_alert(const std::vector<std::pair<int64_t, std::string>>& channels, std::string title,
                                int64_t now, double t);
// Drops the alerts of playing channels, keeping the order of the rest.
void drop_playing(std::vector<Alert>& queue, const std::set<int64_t>& playing);
// The card's keys: whether OK watches or dismisses, and whether Escape dismisses.
struct AlertKeys {
  bool watch = false, dismiss = false;
  bool operator==(const AlertKeys&) const = default;
};
// `ok` and `escape`: an OK (Enter) and a Back (Escape) press this frame. OK counts only on the
// remote (TV layout, keys not pointer), with no text field focused and the keyboard closed.
AlertKeys alert_keys(bool tv, bool pointer_mode, bool text_focus, bool keyboard_open, bool ok, bool escape,
                     bool dismiss_known, bool dismiss_focused);
// Whether OK would be taken by the card (so the press is consumed before anything else sees it).
bool ok_for_card(bool tv, bool pointer_mode, bool text_focus, bool keyboard_open);
// The front alert's step at `t`: removed when its 20 s are up or it was acted on, the next one
// then starting its own 20 s. The seconds until the front alert's end, when one stays.
std::optional<double> alert_step(std::vector<Alert>& queue, double t, bool acted);
// The league tag of an alert: `home::league_label` of the first event that `game_on` holds for
// with its title and start; empty when none.
std::string alert_league(const std::vector<events::Event>* events, const store::Reminder& r);

}  // namespace tulvitv::app::events_ui
