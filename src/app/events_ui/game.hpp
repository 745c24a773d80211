#pragma once
// What a row of the Live Sports & Events screen asks the screen to do, and the chip keys.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tulvitv::app::events_ui {

// ---- what a row asks the screen to do (tag order fixed)

struct Play {
  int64_t channel = 0;
  bool operator==(const Play&) const = default;
};
struct Remind {
  int64_t channel = 0;
  bool operator==(const Remind&) const = default;
};
struct Follow {
  std::string team;
  bool follow = true;  // false: stop following
  bool operator==(const Follow&) const = default;
};
struct Multiscreen {
  int64_t channel = 0;
  bool operator==(const Multiscreen&) const = default;
};
using Game = std::variant<Play, Remind, Follow, Multiscreen>;

// Chip keys of every event and of the followed teams' events.
inline constexpr std::string_view kAll = "__all";
inline constexpr std::string_view kMine = "__mine";

}  // namespace tulvitv::app::events_ui
