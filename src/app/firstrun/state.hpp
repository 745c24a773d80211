#pragma once
// The first-run step's state on the App (app/firstrun).
#include <optional>

#include "app/firstrun/step.hpp"
#include "app/kit/ids.hpp"

namespace tulvitv::app::firstrun {

struct State {
  // The step that proposes channels to star after a first sign-in: made fresh by the sign-in
  // reply of a new profile and by "--screen firstrun", gone once the step ends. The bars, the
  // tour and the update window stay away while it shows.
  std::optional<FirstRun> firstrun;
  // The proposal tile that last had the remote's focus (0: none yet), where the focus returns.
  ImGuiID firstrun_focus = 0;
  // The step's first frame: the remote's focus goes to its default tile at once.
  bool firstrun_enter = false;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace tulvitv::app::firstrun
