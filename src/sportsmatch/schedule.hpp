#pragma once
// The sports schedule document: where it is, and how an accepted document becomes a Schedule.
#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>
#include <string_view>

#include "events/event.hpp"
#include "sportsmatch/game.hpp"

namespace tulvitv::sportsmatch {

// What every failed download and refused document says.
inline constexpr std::string_view kUnavailable = "Sports schedule unavailable, try again shortly";
// A document of another format version.
inline constexpr std::string_view kUpdating = "Sports schedule is updating, try again shortly";

// `KESTO_SCHEDULE_URL` when set (even empty), else the maker's file host's "/schedule.json".
std::string schedule_url();

// Whether the document's "schema" reads as exactly 1 (a number, a numeric text or true; missing,
// null, arrays and objects never do).
bool schema_ok(const nlohmann::json& doc);

// One team object; anything but an object gives a team with every field empty.
Team team(const nlohmann::json& obj);

// The games of "games" and then "demo" as events; games without a league or either team's name
// are skipped one by one. Refuses only a document whose schema is not 1 (`kUpdating`).
std::expected<events::Schedule, std::string> parse_schedule(const nlohmann::json& doc);

}  // namespace tulvitv::sportsmatch
