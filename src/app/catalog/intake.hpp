#pragma once
// Reply intake and the small catalogue decisions the screens ask for: the status gate, the
// server address rule, the pictures fetched ahead. Plain functions over the catalogue state, so
// that every rule can be checked without a window; `App` only hands them its own fields.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "api/pool.hpp"
#include "app/catalog/catalog.hpp"
#include "logos.hpp"
#include "piccache/piccache.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

// The server address an account is saved with: trimmed, "http://" put in front when no scheme
// is given, the query and the provider's script names cut off, trailing slashes removed.
// Never fails; white space alone gives the empty text.
std::string normalise_server(std::string_view text);

// What the catalogue status gate shows in a screen's place.
enum class GateView : uint8_t {
  Ready,        // the screen draws its catalogue content
  NotSignedIn,  // "Not signed in."
  Loading,      // spinner and "Loading lists…"
  Failed,       // the error text and "Try Again"
  NoVod,        // `App::no_vod` (kind)
};
GateView gate_view(const Catalogs& catalogs, api::Kind kind);
inline constexpr std::string_view NOT_SIGNED_IN = "Not signed in.";
inline constexpr std::string_view LOADING_LISTS = "Loading lists…";
inline constexpr std::string_view TRY_AGAIN = "Try Again";

// True when a live category's name marks channels whose logos are fetched ahead: after leading
// characters that are not letters or digits, the lower-cased name begins with "usa", "premium"
// or "sports".
bool logos_ahead(std::string_view category_name);

// The picture addresses fetched ahead after a catalogue reply, and their size class.
struct Ahead {
  std::vector<std::string> addresses;
  piccache::Fit fit = piccache::Fit::Portrait;
};
// Films and series: the posters of the first 120 titles that are not adult in provider order,
// then of the first 120 newest. Live: the logos of every channel in a category `logos_ahead`
// names. At most 240 addresses for films and series.
Ahead pictures_ahead(const Catalog& c, api::Kind kind);
inline constexpr size_t kAheadEach = 120;

// The profile's pictures fetched ahead when an account loads, in the order they are queued: the
// Live favourites followed by the recently watched channels (logos), then the other favourites
// followed by the resume points (posters).
std::array<Ahead, 2> account_ahead(const store::Store& s);

// The pool request that a catalogue-model request stands for.
api::Req to_req(Ask ask);

// A catalogue reply made ready on the worker that read it (the pool's `Ready` hook): the
// catalogue filled as `take_catalog` would fill it, and what the App does next with it.
struct ReadyCatalog {
  bool tidy = false;  // the "Channel names" choice the Live names were put in
  Catalog catalog;
  Ahead ahead;                                  // `pictures_ahead` of the catalogue
  std::optional<logos::ChannelMaps> icon_maps;  // Live: the logo matcher's tables of it
};
// The pool's `Ready` hook: moves a good reply's lists into a `ReadyCatalog` in `r.ready`, the
// Live names shown tidied or not as `tidy_names` says. Any thread.
void ready_catalog(api::Resp::Catalog& r, bool tidy_names);

// What a reply made ready still holds once `take_catalog` stored it; empty for any other reply.
struct CatalogExtras {
  std::optional<Ahead> ahead;
  std::optional<logos::ChannelMaps> icon_maps;
};

// Stores one catalogue reply: clears the memo, ends `loading`, records the error (keeping the
// lists) or fills the catalogue. `tidy_names` is whether tidied names are on (`plus` and the
// profile's setting). A reply made ready for these names is stored as made, the catalogue it
// replaces freed off this thread; one made ready for other names is filled here as any other.
CatalogExtras take_catalog(CatalogState& st, api::Resp::Catalog r, bool tidy_names);
// The "Channel names" choice over the held Live catalogue (`names::shown`; nothing without one),
// its indexes rebuilt, then the list memo is cleared.
void rename_live(CatalogState& st, bool tidy_names);
// Listing, details and guide replies (the parts that need nothing but the catalogue state).
void take_listing(CatalogState& st, api::Resp::Listing r);
void take_details(CatalogState& st, api::Resp::Details r);
// True when the guide was replaced (an error changes only `shared_guide_due`).
bool take_guide(CatalogState& st, api::Resp::Guide r);

// The initials drawn in a channel's blank logo box: the first character of each of the first
// two words (split at Unicode white space), upper-cased by Unicode rules ("ß" gives "SS").
std::string initials(std::string_view name);

// What the logo matcher is told of the Live catalogue: (lookup name, category name) of every
// channel in provider order, the lookup name being the provider's own name when a tidied one is
// shown; and (shown name, lookup name) for every channel whose shown name differs.
struct MatcherNames {
  std::vector<std::pair<std::string, std::string>> channels;
  std::vector<std::pair<std::string, std::string>> aliases;
};
MatcherNames matcher_names(const Catalog& live);

// Removes recently watched channels that the Live catalogue marks adult (by flag or category);
// channels it does not know stay. Gives true when the list got shorter.
bool prune_recents(const Catalog& live, std::vector<store::Recent>& recent);

// What decides whether the first good Live catalogue of a run starts the most recently watched
// channel. The built-in player's readiness is asked apart, without waiting for its library.
struct LastChannelFacts {
  bool demo = false;
  bool check = false;     // the check mode runs (a picture is asked for)
  bool scripted = false;  // scripted input still waits to be replayed
  bool watching = false;
  bool queued = false;    // a play queue waits to be opened
  bool login = false;     // the sign-in screen shows
};
// The profile's `start_last_channel` is on, nothing in `f` stands in the way, the tour was seen,
// there is a recent channel, and the player setting is one the built-in player serves.
bool last_channel_wanted(const store::Store& s, const LastChannelFacts& f);

}  // namespace tulvitv::app
