#pragma once
// What the Search screen keeps on the App between frames (app/search).
namespace tulvitv::app::search {

struct State {
  // The search box takes focus this frame: set by the frame on entering Search and by the search
  // keys, read by the search screen.
  bool search_focus = false;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::search
