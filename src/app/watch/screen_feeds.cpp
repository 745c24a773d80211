// Other feeds of a stalled game: the channel a live tile switches to when it stalls or keeps
// failing, found in the held sports schedule.
#include <algorithm>

#include "app/app.hpp"
#include "events/lists.hpp"

namespace tulvitv::app {

// Another of the user's channels carrying the game on a stalled tile's live channel, past the
// tile's tried feeds and the `skip` ids; none without a schedule or a Live catalogue.
std::optional<api::Item> App::other_feed(const watch::Tile& tile, const std::vector<int64_t>& skip) const {
  const std::optional<int64_t> watched = tile.live_id();
  const events::Schedule* sched = loaded_schedule();
  const Catalog* live = catalog.catalog(api::Kind::Live);
  if (!watched || !sched || !live) return std::nullopt;
  const int64_t now = store::now_ms() / 1000;
  auto has = [](const std::vector<int64_t>& v, int64_t id) { return std::find(v.begin(), v.end(), id) != v.end(); };
  for (int64_t id : events::other_feeds(sched->events, *watched, now, channel_lookup())) {
    if (has(tile.tried, id) || has(skip, id)) continue;
    const api::Item* c = live->item(id);
    if (!c) continue;
    if (!catalog.unlocked && (c->adult || cat_adult(api::Kind::Live, c->category_id))) continue;
    return *c;
  }
  return std::nullopt;
}

}  // namespace tulvitv::app
