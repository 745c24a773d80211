// The sports schedule reader on arbitrary bytes, then every event's shown values: never a crash,
// and what is read keeps the reader's promises.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "events/event.hpp"
#include "sportsmatch/schedule.hpp"

using namespace tulvitv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return 0;
  auto s = sportsmatch::parse_schedule(doc);
  if (!s) return 0;
  for (const auto& e : s->events) {
    if (!e.game || e.league.empty() || e.teams.size() != 2 || e.teams[0].empty() || e.teams[1].empty())
      std::abort();
    if (!e.art.empty() && !e.art.starts_with("https://")) std::abort();
    for (int64_t now : {std::numeric_limits<int64_t>::min(), int64_t{0}, e.start, e.end,
                        std::numeric_limits<int64_t>::max()}) {
      (void)e.score_line(now);
      float f = e.fraction(now);
      if (!(f >= 0 && f <= 1)) std::abort();
    }
    (void)e.wide_art();
  }
  return 0;
}
