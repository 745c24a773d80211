/*
 * Downloads the game schedule and turns it into a `Schedule`. The body must pass a schema check
 * and an age check before it is parsed; a failure up to that point gives the `kUnavailable` text.
 */
#include "events/fetch.hpp"

#include <nlohmann/json.hpp>

#include "api/readers.hpp"
#include "api/transport.hpp"
#include "sportsmatch/schedule.hpp"
#include "store/store.hpp"

namespace tulvitv::events {

bool fresh(int64_t generated, int64_t now) {
  // Values above 100,000,000,000 are taken as milliseconds: 1,700,000,000,000 becomes
  // 1,700,000,000.
  if (generated > 100'000'000'000) generated /= 1000;
  // In 128 bits: a "generated" of any size is simply not fresh.
  __int128 d = static_cast<__int128>(now) - generated + 600;
  // Accepts a schedule from 600 s ahead of `now` to 7,199 s old.
  return d >= 0 && d <= 7'799;
}

std::expected<Schedule, std::string> accept(const nlohmann::json& doc, int64_t now) {
  const auto unavailable = std::unexpected(std::string(sportsmatch::kUnavailable));
  if (!sportsmatch::schema_ok(doc)) return unavailable;
  if (!doc.is_object() || !doc.contains("generated")) return unavailable;
  if (!fresh(api::i(doc, "generated"), now)) return unavailable;
  return sportsmatch::parse_schedule(doc);
}

std::expected<Schedule, std::string> fetch() {
  auto doc = api::quick_json(sportsmatch::schedule_url(), kMaxScheduleBody);
  if (!doc) return std::unexpected(std::string(sportsmatch::kUnavailable));
  return accept(*doc, store::now_ms() / 1000);
}

}  // namespace tulvitv::events
