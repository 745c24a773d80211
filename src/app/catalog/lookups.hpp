#pragma once
// The read side of the guide, listing and details maps, and the operations that ask the worker
// pool for what is missing. Every asking operation may be called every frame: it does nothing
// when the answer is there or already asked for.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/catalog/catalog.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

// The programmes of a channel: the guide's list under its guide id when not empty, else the
// channel's own listing, else none (empty). Valid while the guide snapshot and the listing last.
std::span<const api::Programme> progs(const CatalogState& st, int64_t stream_id);
// Whether the channel's programmes are known: the guide has some, or its own listing came back
// (even empty).
bool progs_known(const CatalogState& st, int64_t stream_id);

struct NowNext {
  const api::Programme* now = nullptr;
  const api::Programme* next = nullptr;
};
// The programme on at `now_secs` (seconds since 1970) and the one after it; with nothing on, the
// first programme still to come. Pointers into the list of `progs`.
NowNext now_next(const CatalogState& st, int64_t stream_id, int64_t now_secs);
// The programme's description, else that of the channel's own listing entry with the same start.
std::string desc_for(const CatalogState& st, int64_t stream_id, const api::Programme& p);

// Whether an event concerns a followed team: with team names, a followed name equal to one of
// them (ASCII letters case-blind); without, a followed name as a whole word of the title
// (`events::has_word`: full Unicode case-blind).
bool followed(const std::set<std::string>& followed_teams, const std::vector<std::string>& team_names,
              std::string_view title);

// At most this many listing requests in flight.
inline constexpr size_t kListingsInFlight = 24;
// Programmes asked for per channel listing.
inline constexpr int64_t kListingLimit = 200;
// Seconds between two shared-guide lookups.
inline constexpr int64_t kSharedGuideEvery = 10'800;

// Asks for one channel's own listing, once per loaded account, while fewer than 24 are in flight.
void want_epg(CatalogState& st, int64_t stream_id, const std::optional<api::Account>& account);
// The made-up details of a demo title, for demo mode.
using DemoDetails = std::function<api::Details(api::Kind, int64_t)>;
// Asks for a film's or series' details unless an entry (an answer, an error, or a request in
// flight) exists. In demo mode (`demo` set) stores the made-up details instead.
void want_details(CatalogState& st, api::Kind kind, int64_t id, const std::optional<api::Account>& account,
                  const DemoDetails* demo);
// The shared-guide lookup for channels without guide data: at most every 10,800 s, only after a
// guide reply. `demo_allowed` is false in demo mode unless KESTO_SHARED_GUIDE is present.
void want_shared_guide(CatalogState& st, const store::Store& s, int64_t now_secs, bool demo_allowed);
// `want_shared_guide` in two steps, so that the long step can run on another thread: the first
// decides whether a lookup is due (and notes its time) and takes what the lookup reads; the
// second makes the ask, whose pairs are empty when every channel has provider programmes (then
// nothing is sent).
struct SharedLookup {
  std::shared_ptr<const std::vector<api::Item>> channels;  // a `Records::thread_share`
  std::vector<api::Category> categories;
  std::shared_ptr<const GuideMap> guide;
  std::optional<api::Account> partner;
};
std::optional<SharedLookup> shared_lookup_due(CatalogState& st, const store::Store& s, int64_t now_secs,
                                              bool demo_allowed);
SharedGuideAsk shared_lookup_ask(const SharedLookup& lookup);
// The key a channel is looked up under in the shared guide, and the key of its reply: the
// provider's own name when the shown name was tidied from it (the service knows channels by the
// provider's names), else the shown name.
const api::SharedText& channel_key(const api::Item& item);
// Merges `shared_reply` into the guide: every Live channel without provider programmes that the
// reply covers gets the shared guide key and the reply's list. The guide is replaced by a new
// table, the reply's lists laid over the old one's (holders of the old one keep it unchanged); the list memo is cleared when anything
// changed. True when anything changed.
bool apply_shared_guide(CatalogState& st);
// Asks for the sports schedule (outside demo mode; the caller fills the demo schedule).
void request_events(CatalogState& st, bool quiet, const std::optional<api::Account>& account,
                    std::chrono::steady_clock::time_point now);

// Forgets the listings of the previous account: each channel is asked once per loaded account.
void reset_listings(CatalogState& st);

// For the sports matching job: stream id → the provider's own name of every channel whose shown
// name was tidied into another.
std::map<int64_t, std::string> extra_names(const Catalog& live);
// The ids of the live categories whose lower-cased name holds "ppv".
std::set<std::string> ppv_categories(const Catalog& live);

}  // namespace tulvitv::app
