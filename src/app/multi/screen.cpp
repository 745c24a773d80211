// Multiscreen on the application object: the saved set (adding a channel, opening the set), the
// channel ids of the tiles, opening the screen picker and applying its pick.
#include <fmt/format.h>

#include "app/app.hpp"
#include "mpv/api.hpp"
#include "store/store.hpp"
#include "app/multi/multi.hpp"

namespace tulvitv::app {

namespace {

std::optional<int64_t> plan_limit(const std::optional<api::UserInfo>& info) {
  if (!info) return std::nullopt;
  return info->max_connections;
}

}  // namespace

// Adds a live channel to the saved set (at most 4) and opens multiscreen.
void App::add_multiscreen(const Gui& gui, const api::Item& channel) {
  auto& set = store.multiscreen;
  if (std::find(set.begin(), set.end(), channel.id) == set.end()) {
    if (set.size() < multi::SCREENS) {
      set.push_back(channel.id);
      save_store();
    } else {
      toast(gui, fmt::format("Multiscreen already has {} screens. Change one of them to {}, or remove one.",
                             multi::SCREENS, channel.name));
    }
  }
  open_multiscreen(gui);
}

void App::open_multiscreen(const Gui& gui) { open_multiscreen(gui, mpv::available()); }

void App::open_multiscreen(const Gui& gui, const std::expected<void, std::string>& player) {
  if (!player) {
    toast(gui, "Multiscreen needs the built-in player, and its files are missing from this copy of the app.");
    return;
  }
  // Channels the provider removed leave the set once the Live catalogue is here.
  if (const Catalog* live = catalog.catalog(api::Kind::Live); live && !live->items.empty()) {
    auto known = multi::cleaned(store.multiscreen, [&](int64_t id) { return live->item(id) != nullptr; });
    if (known.size() != store.multiscreen.size()) {
      store.multiscreen = std::move(known);
      save_store();
    }
  }
  std::vector<api::Item> channels;
  for (int64_t id : store.multiscreen)
    if (auto c = live_item(id)) channels.push_back(std::move(*c));
  const size_t count = channels.size();
  if (count < 2) multi.ms_pick = multi::Pick::open(std::nullopt);
  if (count == 0) return;
  // The plan's connection limit comes with the sign-in reply.
  if (auto warn = multi::plan_warning(plan_limit(signin.user_info), count, false)) toast(gui, *warn);
  bool adult = false;
  std::vector<PlayReq> reqs;
  for (const auto& c : channels) {
    adult |= c.adult || cat_adult(api::Kind::Live, c.category_id);
    if (auto r = live_req(c)) reqs.push_back(std::move(*r));
  }
  guarded(gui, adult, Action{Action::PlayQueue{std::move(reqs)}});
}

// The channel id of every tile (none for a tile without one), in tile order.
std::vector<std::optional<int64_t>> App::screen_ids() const {
  std::vector<std::optional<int64_t>> ids;
  if (!watching.watch) return ids;
  for (const auto& t : watching.watch->tiles) ids.push_back(t.live_id());
  return ids;
}

// Applies a pick: tunes tile `slot`, adds a tile, or (nothing watched) saves the set and opens it.
void App::screen_pick(const Gui& gui, std::optional<size_t> slot, const api::Item& channel) {
  // The picker changes the watching screen's tiles: a slot is tuned at once, a new tile waits for
  // the next opening step.
  if (watching.watch && slot && *slot < watching.watch->tiles.size()) {
    tune(watching.watch->tiles[*slot], channel);
    return;
  }
  if (watching.watch) {
    if (auto warn = multi::plan_warning(plan_limit(signin.user_info), watching.watch->tiles.size(), true)) toast(gui, *warn);
    watching.tile_request = live_req(channel);
    return;
  }
  auto& set = store.multiscreen;
  set.erase(std::remove(set.begin(), set.end(), channel.id), set.end());
  set.push_back(channel.id);
  save_store();
  open_multiscreen(gui);
}

}  // namespace tulvitv::app
