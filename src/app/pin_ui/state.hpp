#pragma once
// The parental PIN dialog's state on the App (app/pin_ui).
#include <optional>
#include <string>
#include <utility>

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

  // Parks `action` behind a fresh dialog (no digits, no message), replacing any parked one.
  void park(Action action) { pin_prompt = PinPrompt{"", std::nullopt, std::move(action)}; }
  // The dialog is up: it takes the keys, so the screens beneath leave their own alone.
  bool open() const { return pin_prompt.has_value(); }

  // Back to the start values.
  void reset();
};

inline void State::reset() { *this = State{}; }

}  // namespace pin_ui
}  // namespace tulvitv::app
