#pragma once
// Pay-per-view events: one-off events (fight nights, concerts) that the providers' pay-per-view
// channels announce in their names and guides and the sports schedule does not list.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "events/event.hpp"
#include "sportsmatch/match.hpp"

namespace tulvitv::sportsmatch {

// (channel id, event start) of every broadcast the matcher gave a schedule game in this run.
using TakenPairs = std::vector<std::pair<int64_t, int64_t>>;

// The events of league "PPV" that the pay-per-view channels announce, from their listed
// programmes starting between 12 hours back and 48 hours ahead (excluded), else from the
// programme on now, else from the channel name; a channel already given to a schedule game near
// that time adds nothing. Events of one start and one folded title are merged into one with a
// broadcast per channel. `now` is seconds since 1970.
std::vector<events::Event> ppv_events(const std::vector<LiveChannel>& channels, const Guide& guide,
                                      const TakenPairs& taken, int64_t now);

// The event title a channel name or programme title announces, without its time or numbering
// prefix ("8:00 PM ET | Main Card", "PPV 1: Main Card" → "Main Card"); empty for placeholders
// ("TBA", "Off-Air") and for texts of numbering and filler words only ("PPV 01 HD").
std::string ppv_title(std::string_view text);

}  // namespace tulvitv::sportsmatch
