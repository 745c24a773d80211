#pragma once
// The matcher's developer report: reads channel and guide files and lists, per game, the channels
// the matcher finds with how each was recognised. Used by tools/match and the benchmarks.
#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>
#include <vector>

#include "events/event.hpp"
#include "sportsmatch/match.hpp"

namespace tulvitv::sportsmatch {

// A provider's live stream list (objects with "stream_id", "name", "epg_channel_id"); the
// shorter keys "id" and "epg_id" are read too. Refuses anything but an array.
std::expected<std::vector<LiveChannel>, std::string> channels_from(const nlohmann::json& doc);

// A guide: an object of guide key → array of {"title", "start", "stop"} (seconds since 1970; a
// time outside what `api::Secs32` holds is held as the nearer end), each list put in start order.
// Refuses anything but an object.
std::expected<Guide, std::string> guide_from(const nlohmann::json& doc);

// One line per matched channel, "game → kind name [programme]" (the programme part only for a
// channel recognised by its programme), and "game → none" for a game without channels.
std::vector<std::string> report_lines(const std::vector<events::Event>& events, const KindsById& kinds);

}  // namespace tulvitv::sportsmatch
