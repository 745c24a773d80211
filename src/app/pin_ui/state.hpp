#pragma once
// The parental PIN dialog's state on the App (app/pin_ui).
#include <optional>
#include <string>

#include "app/action.hpp"

namespace tulvitv::app {

// One request parked behind the PIN: what was typed, the line under the box, the action to run.
struct PinPrompt {
  std::string digits;                  // ASCII digits only, at most 4
  std::optional<std::string> message;  // after a wrong PIN
  Action action;
  bool operator==(const PinPrompt&) const = default;
};

namespace pin_ui {

struct State {
  // The request parked behind the PIN, absent when no dialog is open; `App::guarded` parks it,
  // the dialog shows it every frame until it settles.
  std::optional<PinPrompt> pin_prompt;

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace pin_ui
}  // namespace tulvitv::app
