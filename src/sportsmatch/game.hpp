#pragma once
// The matching input of one schedule game: shared by every copy of its event and never changed
// after the schedule is read.
#include <cstdint>
#include <string>
#include <vector>

namespace tulvitv::sportsmatch {

struct Team {
  std::string name;          // full name (for example city and nickname)
  std::string short_name;    // short name ("short" in the schedule; `short` is a keyword)
  std::string nickname;
  std::string abbreviation;  // as the schedule gives it
  std::vector<std::string> exclude;  // folded phrases that must not count as naming this team

  bool operator==(const Team&) const = default;
};

struct Game {
  std::string id;      // the game key under which a matching run returns its broadcasts; may be empty
  std::string league;  // copy of the event's league
  std::string title;   // the schedule's own title; empty when it gives none
  std::string card;    // folded extra name a channel or programme may carry instead of the teams
  Team home;
  Team away;
  std::vector<std::string> broadcasters;  // networks showing the game, empty ones left out
  int64_t start = 0;                      // seconds since 1970
  bool tbd = false;                       // the start time is not fixed yet

  bool operator==(const Game&) const = default;
};

}  // namespace tulvitv::sportsmatch
