#pragma once
// The pictures that stand for an event when the schedule gives none of its own: the team logos,
// the house league's picture (`hosts::kHouseLeagueArt`), the UFC logo, the pay-per-view
// channels' own pictures, else the program's built-in event picture.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/event.hpp"
#include "hosts.hpp"

namespace tulvitv::events {

// The UFC league logo on the outside sports-logo service (`hosts::kSportsLogoHost`).
inline constexpr std::string_view kUfcArt = "https://a.espncdn.com/i/teamlogos/leagues/500/ufc.png";
// The built-in event picture the shell registers at start-up.
inline constexpr std::string_view kEventPicture = "bytes://live-event.png";
// The league text of the house league and of pay-per-view events.
inline constexpr std::string_view kHouseLeague = "Tulvi League";
inline constexpr std::string_view kPpvLeague = "PPV";

// Channel id → that channel's picture address as the provider gives it (untrimmed), or nothing
// when the id is not among the user's channels.
using IconLookup = std::function<std::optional<std::string>(int64_t channel_id)>;

// The event's picture addresses, never empty. `icons` may be null: no channel lookup.
std::vector<std::string> artwork(const Event& e, const IconLookup* icons);

}  // namespace tulvitv::events
