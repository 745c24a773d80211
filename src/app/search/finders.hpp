#pragma once
// The result lists of search: matching channels, films and series, the channels on now (all of
// them, or those whose programme matches), the newest films and series, and matching games.
// Plain functions over the catalogue state and the profile, UI thread only; each item list is
// memoised under a key naming everything it depends on, so a frame that asks again pays one
// look-up. The adult rule applies everywhere; the hidden categories only to the on-now lists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/types.hpp"
#include "app/catalog/catalog.hpp"
#include "events/event.hpp"
#include "events/lists.hpp"
#include "store/store.hpp"

namespace tulvitv::app::search {

// Where one result row leads.
struct Go {
  struct Item {  // play the channel, or open the film's or series' details
    api::Item item;
    api::Kind kind = api::Kind::Live;
    bool operator==(const Item&) const = default;
  };
  struct Event {  // open the game on the sports screen
    events::Event event;
    bool operator==(const Event&) const = default;
  };
  struct Query {  // a recent search: back into the search box
    std::string text;
    bool operator==(const Query&) const = default;
  };
  std::variant<Item, Event, Query> v;
  bool operator==(const Go&) const = default;
};

// One result row as the search screen shows it.
struct Row {
  std::string title;
  std::string subtitle;
  Go go;
};

inline constexpr size_t kFindLimit = 40;
inline constexpr size_t kNewestLimit = 20;
inline constexpr size_t kLiveNowLimit = 24;
inline constexpr size_t kOnNowLimit = 20;
inline constexpr size_t kGamesLimit = 12;

// Every finder reads its query as `normalised` gives it (trimmed, fully lower-cased).

// Items of the kind whose names match, best first (the tier, or with `fuzzy` the typing-error
// distance), catalogue order among equals, one per normalised name, at most 40.
ItemList find(CatalogState& st, const store::Store& s, api::Kind kind, std::string_view query, bool fuzzy);
// The newest items of the kind (added time, newest first; none without one), one per name, at
// most 20.
ItemList newest(CatalogState& st, const store::Store& s, api::Kind kind);
// Channels with a programme on at `now_ms`: favourites, then recently watched, then the
// catalogue, each channel once, at most 24. Without a Live catalogue: empty and not memoised.
ItemList live_now(CatalogState& st, const store::Store& s, int64_t now_ms);
// Channels whose programme on at `now_ms` matches, best tier first, at most 20 (names may
// repeat). Without a Live catalogue: empty and not memoised.
ItemList on_now(CatalogState& st, const store::Store& s, std::string_view query, int64_t now_ms);
// Of today's games of the schedule (`events::listed_here` with `lookup`), those still worth
// showing at `now_secs` whose title, league or league label matches, by start, at most 12. None
// without a schedule or in Kids mode. Not memoised.
std::vector<events::Event> games(const store::Store& s, const events::Schedule* schedule, const events::Lookup& lookup,
                                 std::string_view query, int64_t now_secs);

}  // namespace tulvitv::app::search
