// The PIN dialog's decisions.
#include <algorithm>
#include <variant>

#include "app/pin_ui/pin_ui.hpp"
#include "store/store.hpp"

namespace tulvitv::app::pin_ui {

bool locked(const store::Store& s, int64_t now) { return s.pin_lock_left(now) > 0; }

// Adding 999 before the division rounds up: 29001 ms gives 30, 1 ms gives 1 and 0 stays 0.
int64_t secs_left(const store::Store& s, int64_t now) { return (s.pin_lock_left(now) + 999) / 1000; }

void keep_digits(std::string& digits) {
  // Filtering comes before cutting: "12a345" becomes "12345" and then "1234", where cutting first
  // would leave only "123".
  std::erase_if(digits, [](char c) { return c < '0' || c > '9'; });
  if (digits.size() > PIN_LEN) digits.resize(PIN_LEN);
}

std::optional<std::string> status_line(const PinPrompt& p, const store::Store& s, int64_t now) {
  // The lock-out goes first, so it hides a message still held by the prompt.
  if (locked(s, now)) return "Too many tries. Try again in " + std::to_string(secs_left(s, now)) + " s.";
  return p.message;
}

bool unlock_live(const PinPrompt& p, const store::Store& s, int64_t now) {
  // The length alone is enough because `keep_digits` has left nothing but digits.
  return !locked(s, now) && p.digits.size() == PIN_LEN;
}

std::string_view unlock_hint(const store::Store& s, int64_t now) {
  return locked(s, now) ? "Locked for a moment after too many tries" : "Type all 4 digits";
}

std::string wrong_text(uint32_t tries_left) {
  return "Wrong PIN. " + std::to_string(tries_left) + (tries_left == 1 ? " try" : " tries") + " left.";
}

Result submit(PinPrompt& p, store::Store& s, int64_t now) {
  const store::PinOutcome o = s.try_pin(p.digits, now);
  // Emptied only after `try_pin` has read them, and on every outcome, so each try starts from an
  // empty box.
  p.digits.clear();
  if (std::holds_alternative<store::PinAccepted>(o)) {
    p.message.reset();
    return Result::Accepted;
  }
  if (auto* w = std::get_if<store::PinWrong>(&o)) p.message = wrong_text(w->tries_left);
  else p.message.reset();  // locked: the count-down line takes its place
  return Result::Undecided;
}

Settled settle(Result r, PinPrompt p) {
  Settled out;
  switch (r) {
    case Result::Cancelled:
      break;
    case Result::Accepted:
      // Reads the action before the next line moves it away.
      out.unlocked = !std::holds_alternative<Action::LeaveKids>(p.action.v);
      out.run = std::move(p.action);
      break;
    case Result::Undecided:
      out.back = std::move(p);
      break;
  }
  return out;
}

}  // namespace tulvitv::app::pin_ui
