/*
 * Downloads the sports schedule and lets it through to the parser only if its schema and age pass;
 * failures before parsing share one message.
 */
#include "sportsmatch/fetch.hpp"

#include <nlohmann/json.hpp>

#include "api/readers.hpp"
#include "api/transport.hpp"
#include "platform/sys.hpp"
#include "sportsmatch/schedule.hpp"

namespace tulvitv::sportsmatch {

bool fresh(int64_t generated, int64_t now) {
  // Brings milliseconds down to seconds: 1,700,000,000,000 becomes 1,700,000,000.
  if (generated > 100'000'000'000) generated /= 1000;
  // In 128 bits: a "generated" of any size is simply not fresh.
  __int128 d = static_cast<__int128>(now) - generated + 600;
  // The added 600 shifts the window to start at zero: 0 means 600 seconds ahead, 7,799 means 7,199
  // seconds old.
  return d >= 0 && d <= 7'799;
}

std::expected<events::Schedule, std::string> accept(const nlohmann::json& doc, int64_t now) {
  const auto unavailable = std::unexpected(std::string(kUnavailable));
  if (!schema_ok(doc)) return unavailable;
  if (!doc.is_object() || !doc.contains("generated")) return unavailable;
  if (!fresh(api::i(doc, "generated"), now)) return unavailable;
  return parse_schedule(doc);
}

std::expected<events::Schedule, std::string> fetch() {
  auto doc = api::quick_json(schedule_url(), kMaxScheduleBody);
  if (!doc) return std::unexpected(std::string(kUnavailable));
  return accept(*doc, platform::now_ms() / 1000);
}

}  // namespace tulvitv::sportsmatch
