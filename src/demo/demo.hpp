#pragma once
// The offline demo provider: everything a signed-in provider and a lived-in profile would supply
// (account state, catalogues, guide, details, the user's own lists, a sports schedule), made from
// constant tables and the clock. Nothing is read from disk or the network and nothing is kept
// between calls. The demo switches are read from the process's settings value
// (`platform::env()`); "present" means the variable exists (also empty), "set to text" that it
// holds valid UTF-8.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/types.hpp"
#include "events/event.hpp"
#include "store/store.hpp"

namespace tulvitv::demo {

// The wall clock, injectable for tests: milliseconds since 1970 (UTC).
using Clock = std::function<int64_t()>;
// `store::now_ms`.
const Clock& wall();

// The address the demo backdrop picture is registered under.
inline constexpr std::string_view BACKDROP = "bytes://demo-backdrop.jpg";

// ---- content -----------------------------------------------------------------------------------

struct Lists {
  std::vector<api::Category> categories;
  std::vector<api::Item> items;
};
// The categories and items of one kind (reads KESTO_MADE_UP and KESTO_KIDS for Live).
Lists catalog(api::Kind kind);
// Guide entries for the channels, by channel id, each list gap-free and in start order: from
// four hours before the current half hour until at least ten hours after now.
std::map<int64_t, std::vector<api::Programme>> epg(std::span<const api::Item> items,
                                                   const Clock& clock = wall());
// The made-up details of a film or series.
api::Details details(api::Kind kind, int64_t id);
// Seeds a fresh profile and the account state (reads KESTO_DAYS_USED, KESTO_KIDS,
// KESTO_MADE_UP, KESTO_DEMO_PIN, KESTO_DEMO_PASSWORD). Does not save.
void fill(store::Store& s, std::optional<api::UserInfo>& info, const Clock& clock = wall());

// ---- sports ------------------------------------------------------------------------------------

// The made-up schedule at `now_secs`: (label, games).
std::pair<std::string, std::vector<events::Event>> schedule_for(int64_t now_secs, bool made_up);
// `schedule_for` at the clock's time, with KESTO_MADE_UP.
std::pair<std::string, std::vector<events::Event>> schedule(const Clock& clock = wall());

// ---- switches and settings ---------------------------------------------------------------------

// A signed 64-bit decimal integer: an optional "+" or "-", then digits only.
std::optional<int64_t> parse_i64(std::string_view s);
// `first_use` for KESTO_DAYS_USED (`days`): now − N × 86,400, saturating at the 64-bit range;
// `now_secs` when the text does not parse or is absent.
int64_t first_use(int64_t now_secs, const std::optional<std::string>& days);
// The demo account's login: a server under the reserved ".invalid" domain, user "demo", the
// password from KESTO_DEMO_PASSWORD (default "demo"). `index` gives the extra providers of
// KESTO_PROVIDERS their own server.
api::Account account(std::optional<size_t> index = std::nullopt);
// The demo parental PIN: KESTO_DEMO_PIN when set and not empty, else "3957".
std::string pin();
// KESTO_MULTISCREEN's pieces that parse, in order.
std::vector<int64_t> multiscreen_ids(std::string_view text);
// KESTO_PROVIDERS split at every "," without trimming (one piece for an empty text).
std::vector<std::string> provider_names(std::string_view text);
// What KESTO_NO_VOD leaves loaded.
struct VodSwitch {
  bool movies = true;
  bool series = true;
};
VodSwitch no_vod(const std::optional<std::string>& value);
// `App::demo_stream`: outside demo mode `url`; in demo mode KESTO_STREAM_{id}, else
// KESTO_STREAM, else `url`.
std::string stream(bool demo, int64_t id, const std::string& url);

// The demo-only switches of other subsystems; each is nothing outside demo mode.
// KESTO_ALERT: the title of the one made-up game alert.
std::optional<std::string> alert_title(bool demo);
// KESTO_PREVIEW: the address channel previews play.
std::optional<std::string> preview_url(bool demo);
// KESTO_SLEEP_SECS: seconds until the sleep timer runs out after playback starts.
std::optional<int64_t> sleep_secs(bool demo);
// KESTO_PAIR_CODE: the fixed phone pairing code.
std::optional<std::string> pair_code(bool demo);

}  // namespace tulvitv::demo
