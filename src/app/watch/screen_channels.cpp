// The watching screen's channel services on the application object: tuning a tile in place,
// stepping through the chosen live group, and the channel "Back to {}" offers.
#include "app/app.hpp"
#include "store/store.hpp"
#include "app/watch/watch.hpp"

namespace tulvitv::app {

// Switches a tile to a live channel in its own player (nothing when `live_req` refuses it) and
// keeps the channel "Back to" offers.
void App::tune(watch::Tile& t, const api::Item& c) {
  // Refused (Kids mode and an adult channel, nobody signed in): the tile stays as it was.
  auto r = live_req(c);
  if (!r) return;
  watch::tune_tile(t, std::move(*r), player::track_options(store), watching.current_channel, watching.back_to, store::now_ms());
}

// The channel `step` (±1) away from the active tile's in the chosen live group, past other
// tiles' channels and adult channels while locked.
std::optional<api::Item> App::next_channel(const watch::Watch& w, int64_t step) {
  if (w.tiles.empty() || w.active >= w.tiles.size()) return std::nullopt;
  ItemList list = live_channels(false);
  if (!list) return std::nullopt;
  std::vector<int64_t> ids;
  ids.reserve(list->size());
  for (const auto& c : *list) ids.push_back(c.id);
  const std::optional<int64_t> cur = w.current().live_id();
  std::vector<int64_t> skip;
  for (const auto& t : w.tiles)
    if (auto id = t.live_id(); id && id != cur) skip.push_back(*id);
  auto blocked = [&](size_t i) {
    const api::Item& c = (*list)[i];
    return !catalog.unlocked && (c.adult || cat_adult(api::Kind::Live, c.category_id));
  };
  auto i = watch::step_channel(ids, cur, step, skip, blocked);
  if (!i) return std::nullopt;
  return (*list)[*i];
}

// The channel "Back to {}" offers, when there is one.
std::optional<api::Item> App::previous_item(const watch::Watch& w) {
  if (w.tiles.size() != 1) return std::nullopt;
  const watch::Tile& t = w.tiles.front();
  if (t.was_seekable || !watching.back_to) return std::nullopt;
  const std::optional<int64_t> id = t.live_id();
  if (!id || *id == *watching.back_to) return std::nullopt;
  std::optional<api::Item> c = live_item(*watching.back_to);
  if (!c || (!catalog.unlocked && (c->adult || cat_adult(api::Kind::Live, c->category_id)))) return std::nullopt;
  return c;
}

}  // namespace tulvitv::app
