#pragma once
// The announcements windows' state on the App (app/announce_ui).
#include "announce/bell.hpp"

namespace tulvitv::app::announce_ui {

struct State {
  // The announcements bell: its list and reading windows (`open`, `reading`) and the feed.
  announce::Bell bell;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::announce_ui
