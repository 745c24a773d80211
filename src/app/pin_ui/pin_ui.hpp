#pragma once
// The parental PIN dialog: the parked request and the dialog's decisions as plain functions of
// the prompt, the profile, the time and the input. The dialog itself is `App::pin_dialog`
// (app/pin_ui/dialog.cpp); the PIN check, counter and lock-out are `store::Store::try_pin`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/action.hpp"
#include "app/pin_ui/state.hpp"

namespace tulvitv::store {
class Store;
}

namespace tulvitv::app {

namespace pin_ui {

inline constexpr size_t PIN_LEN = 4;

// How a showing of the dialog ended.
enum class Result : uint8_t { Undecided, Cancelled, Accepted };

// A lock-out is running (`Store::pin_lock_left`): no PIN is taken.
bool locked(const store::Store& s, int64_t now);
// Whole seconds left of a lock-out, rounded up: 30 right after it starts, 1 in its last second.
int64_t secs_left(const store::Store& s, int64_t now);
// Removes every character that is not an ASCII digit and keeps at most four.
void keep_digits(std::string& digits);
// The line under the box: the count-down while locked, else the prompt's message.
std::optional<std::string> status_line(const PinPrompt& p, const store::Store& s, int64_t now);
// "Unlock" is live: not locked and exactly four digits typed.
bool unlock_live(const PinPrompt& p, const store::Store& s, int64_t now);
// The greyed "Unlock"'s hint.
std::string_view unlock_hint(const store::Store& s, int64_t now);
// "Wrong PIN. {} {} left." with "try" for one.
std::string wrong_text(uint32_t tries_left);
// One submission through `Store::try_pin`: empties the digits and sets or clears the message.
// The caller saves the profile afterwards, whatever the outcome.
Result submit(PinPrompt& p, store::Store& s, int64_t now);
// What a settled dialog does with the prompt: accepted sets `unlocked` (false for leaving Kids)
// and gives the action to run; cancelled drops it; undecided puts it back.
struct Settled {
  std::optional<PinPrompt> back;  // put back into `pin_prompt`
  std::optional<Action> run;      // run through `App::run`
  std::optional<bool> unlocked;   // the new `unlocked`
};
Settled settle(Result r, PinPrompt p);

}  // namespace pin_ui
}  // namespace tulvitv::app
