#pragma once
// What the My TV page keeps between frames (app/mytv). The App holds one.
namespace tulvitv::app::mytv {

struct State {
  // The reorder view replaces the favourite-channel cards: set by "Reorder" and Settings' reorder
  // entry, cleared only by "Done" (it survives leaving the screen).
  bool mytv_reorder = false;
  // The "Clear recently watched?" confirmation is open: set by "Clear", cleared by its answers.
  bool mytv_clear_confirm = false;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::mytv
