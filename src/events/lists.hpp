#pragma once
// The list rules of every screen that shows games: which events to list, which of their
// broadcasts lead to one of the user's current channels, and the other channels of the game on
// the watched channel. Plain functions over values, run on the UI thread when a screen needs them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "events/event.hpp"

namespace tulvitv::events {

// A channel id (the provider's stream id) → that channel's current name, or nothing when the id
// is not among the user's current channels.
using Lookup = std::function<std::optional<std::string>(int64_t channel_id)>;

// The broadcasts that lead to a current channel, in input order, each channel once; a channel
// whose name holds "replay", "classic", "highlights", "recap" or "rerun" is left out (and does not
// take its id). Each kept copy carries the broadcast's own name, else the channel's current name.
std::vector<Broadcast> match_channels(const std::vector<Broadcast>& broadcasts, const Lookup& lookup);

// The end of today's lists for `now` (seconds): noon of the next local day, from that day's
// local midnight (the earlier instant when it is ambiguous) + 43,200 s; now + 86,400 when that
// midnight does not exist or cannot be formed. Uses the process's time zone.
int64_t cutoff(int64_t now);

// Keeps the events to show at `now` (not "post"; not ended unless "in"; started less than
// 43,200 s ago and starting before `cutoff`), then sorts them stably by start.
void visible(std::vector<Event>& list, int64_t now, int64_t cutoff);

// Copies of the events that are made up or have a broadcast on a current channel, made
// `visible` with today's cutoff.
std::vector<Event> listed_here(const std::vector<Event>& events, int64_t now, const Lookup& lookup);

// For the watched channel: the other channels that carry the newest game on it that is live and
// started less than six hours ago; local stations first, the watched channel left out.
std::vector<int64_t> other_feeds(const std::vector<Event>& events, int64_t watched, int64_t now,
                                 const Lookup& lookup);

}  // namespace tulvitv::events
