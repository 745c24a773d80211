#pragma once
// The guided tour: a small centred window that walks a new user through the program in ten
// steps. The step table and its phone and TV wordings live here; the frame loop keeps the step
// and records in the profile that the tour was seen.
#include <cstddef>
#include <optional>
#include <string_view>

namespace tulvitv::tour {

inline constexpr size_t STEPS = 10;

struct Texts {
  std::string_view title, subtitle, paragraph;
  bool operator==(const Texts&) const = default;
};

// The texts of a step (indices past the last show the last): the desktop wording, with the phone
// replacements when `phone`, else the TV replacements when `tv`.
Texts texts(size_t step, bool phone, bool tv);

// The buttons of a step, left to right: "Back" (not on the first step), "Next" or, on the last
// step, "Start Watching", and "Skip Tour" (not on the last step).
struct Buttons {
  bool back = false;
  std::string_view next;
  bool skip = false;
};
Buttons buttons(size_t step);

}  // namespace tulvitv::tour
