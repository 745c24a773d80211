#pragma once
// The records the sports part passes around: one game or event, the user's channels that carry
// it, and one schedule. Plain values; copies share only the game's matching record.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tulvitv::sportsmatch {
// The schedule game's matching input, shared by every copy of its event. Defined by the
// matcher; the records here only carry it.
struct Game;
}  // namespace tulvitv::sportsmatch

namespace tulvitv::events {

// One of the user's channels that carries an event.
struct Broadcast {
  std::string channel_name;     // may be empty: the lists then use the channel's current name
  std::string note;             // shown after the channel name in the details dialog
  std::string programme_title;  // the guide programme the channel was matched through, or empty
  int64_t channel_id = 0;       // the provider's stream id
  bool flag = false;            // the viewer's local station

  bool operator==(const Broadcast&) const = default;
};

// One game or event on a list. Times are seconds since 1970 (UTC).
struct Event {
  std::string league;
  std::string title;
  std::vector<std::string> teams;  // away first, then home; possibly none
  std::string state;               // "pre", "in", "post", or the schedule's own text
  std::vector<std::string> logos;
  std::vector<Broadcast> broadcasts;
  std::vector<std::string> score;
  std::string clock;
  std::string art;
  bool has_progress = false;  // whether `progress` holds the schedule's own value
  float progress = 0;         // 0 … 1, meaningful only with `has_progress`
  int64_t start = 0;
  int64_t end = 0;  // 0 when unknown
  std::shared_ptr<const sportsmatch::Game> game;  // absent for pay-per-view and demo events
  // Set only on the offline demo's events: listed even when no broadcast is on the user's
  // channels.
  bool made_up = false;

  bool operator==(const Event&) const = default;

  // Under way at `now` (seconds): state "in", or started and not yet ended (end 0: unknown).
  bool on_now(int64_t now) const;
  // "away – home" (en dash) while the event is on now and exactly two score texts are known.
  std::optional<std::string> score_line(int64_t now) const;
  // How far the event is at `now`, 0 … 1: the schedule's own progress when given, else the
  // elapsed share of start … end (an end less than 2 s after the start divides by 1 s).
  float fraction(int64_t now) const;
  // The 16:9 away-and-home picture made from `art`: its part before any "?", with the picture
  // service's template query. None when that part is empty.
  std::optional<std::string> wide_art() const;
};

// The picture service's template that lays the away and home team side by side at 16:9.
inline constexpr std::string_view kWideArtTemplate = "matchup-wide-16x9";

// The result of one schedule download (or of the demo's made-up schedule).
struct Schedule {
  std::string label;  // a heading; empty in a downloaded schedule
  std::vector<Event> events;

  bool operator==(const Schedule&) const = default;
};

// Team names read from a title: the words (split at Unicode white space) are cut into parts at
// the separators "@", "v", "v.", "vs", "vs." and "at" (ASCII-case-blind), a separator counting
// only when it is neither the first nor the last word and its part already holds a word. Two or
// more parts, else none.
std::vector<std::string> split_teams(std::string_view title);

// Whether `word` occurs in `text` as a whole word, ignoring case (full Unicode lower-casing):
// no ASCII letter or digit touches the occurrence on either side. An empty word never occurs.
bool has_word(std::string_view text, std::string_view word);

// Saturating arithmetic on times: event times come from outside and may be of any size.
inline int64_t sat_add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}
inline int64_t sat_sub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? INT64_MAX : INT64_MIN;
  return r;
}

}  // namespace tulvitv::events
