#pragma once
// The drawing kit's state on the App (app/home).
#include "app/look/theme.hpp"

namespace tulvitv::app::look {

struct State {
  // A copy of the active theme's colours, written by `App::create` and `App::set_theme`, read by
  // every screen that draws with the theme.
  Palette palette;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::look
