#pragma once
// The on-screen keyboard's state on the App (app/osk).
#include "app/osk/osk.hpp"

namespace tulvitv::app::osk {

struct State {
  // The on-screen keyboard: written by the raw-input hook, the text fields and its own drawing.
  Osk osk;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::osk
