#pragma once
// The update window's state on the App (app/apppages_ui).
#include "apppages/apppages.hpp"

namespace tulvitv::app::apppages_ui {

struct State {
  // The update check and install slots the update window draws.
  apppages::UpdatesPanel updates;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::apppages_ui
