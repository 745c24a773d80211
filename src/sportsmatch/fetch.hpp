#pragma once
// The sports schedule download, run on a provider worker.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "events/event.hpp"

namespace tulvitv::sportsmatch {

// Whether a document made at `generated` (seconds, or milliseconds above 100,000,000,000) may be
// used at `now` (seconds): made less than 7,200 s before now and at most 600 s after it.
bool fresh(int64_t generated, int64_t now);

// The tests of a downloaded document at `now` (seconds), then its schedule: a schema other than
// 1, a missing or stale "generated" give the unavailable message.
std::expected<events::Schedule, std::string> accept(const nlohmann::json& doc, int64_t now);

// The schedule document's cap: a few days of games are well under a megabyte.
inline constexpr size_t kMaxScheduleBody = size_t{8} << 20;

// Downloads the schedule from `schedule_url` and accepts it; any failure gives
// "Sports schedule unavailable, try again shortly". Blocks: provider workers only.
std::expected<events::Schedule, std::string> fetch();

}  // namespace tulvitv::sportsmatch
