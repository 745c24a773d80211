// The first-run step in the frame: when it shows, its start (lookup and first proposal), the
// lookup's answer, Escape as Skip, the panel's requests, the commit of "Done" and the ending.
#include <algorithm>

#include "app/app.hpp"
#include "app/firstrun/rules.hpp"
#include "app/kit/sheet.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

// The step shows instead of the current screen in this frame: a state exists and was not
// offered yet, no watching screen covers the window, and the Live catalogue has loaded items.
bool App::firstrun_shows() const {
  if (!firstrun || store.favorites_offered || screen == Screen::Login || watching_covers()) return false;
  const Catalog* live = catalog(api::Kind::Live);
  return live && !live->loading && !live->error && !live->items.empty();
}

// The Live catalogue as (stream id, name), in catalogue order, without adult channels.
std::vector<std::pair<int64_t, std::string>> App::firstrun_lineup() const {
  std::vector<std::pair<int64_t, std::string>> out;
  const Catalog* live = catalog(api::Kind::Live);
  if (!live) return out;
  out.reserve(live->items.size());
  for (const api::Item& it : live->items)
    if (!live->item_adult(it)) out.emplace_back(it.id, it.name);
  return out;
}

// Rebuilds the proposal for `market`; nothing without a state.
void App::firstrun_pick(std::optional<size_t> market) {
  const auto lineup = firstrun_lineup();
  const auto picks = firstrun::picks(lineup, market);
  if (!firstrun) return;
  firstrun->market = market;
  firstrun->any_local = std::any_of(picks.begin(), picks.end(), [](const firstrun::Pick& p) { return p.local; });
  firstrun->ids.clear();
  for (const auto& p : picks) firstrun->ids.push_back(p.channel_id);
  // Channels already among the favourites start starred; stars given before stay.
  if (!store.kids)
    for (int64_t id : firstrun->ids)
      if (store.is_fav("Live", id)) firstrun->ticked.insert(id);
}

// "Done": makes the favourites match the stars.
void App::firstrun_end() {
  if (!firstrun) return;
  const Catalog* live = catalog(api::Kind::Live);
  if (!live) return;
  std::vector<int64_t> visit = firstrun->ids;
  for (int64_t id : firstrun->ticked)
    if (std::find(firstrun->ids.begin(), firstrun->ids.end(), id) == firstrun->ids.end()) visit.push_back(id);
  for (int64_t id : visit) {
    const bool wanted = firstrun->ticked.contains(id);
    const bool present = store.is_fav("Live", id);
    if (wanted == present) continue;
    // Kids mode hides the favourites (`is_fav` is false there): a hidden favourite is already
    // what a star asks for, and toggling it would remove it.
    if (wanted && store.has_fav("Live", id)) continue;
    const api::Item* it = live->item(id);
    if (!it) continue;
    store::Fav f;
    f.kind = "Live";
    f.id = it->id;
    f.name = it->name;
    f.image = it->icon;
    f.ext = it->ext;
    f.num = it->num;
    f.archive_days = it->archive_days;
    store.toggle_fav(std::move(f));
  }
}

// Ends the step for good: the state goes and "favorites_offered" is saved true.
void App::firstrun_close() {
  firstrun.reset();
  firstrun_focus = 0;
  firstrun_enter = false;
  store.favorites_offered = true;
  save_store();
}

// The frame's step (start, lookup polling, Escape, panel, requests); only while it shows.
void App::firstrun_step(Gui& gui) {
  if (!firstrun) return;
  // The first showing: the lookup, then the national proposal; nothing to propose ends the step.
  if (!firstrun->started) {
    firstrun->started = true;
    firstrun->geo.reset();
    firstrun->geo = firstrun::ask_geo(demo, [] { request_repaint(); });
    firstrun_pick(std::nullopt);
    firstrun_enter = true;
    if (firstrun && firstrun->ids.empty()) {
      firstrun_close();
      return;
    }
  }
  // The lookup's answer, taken without waiting; frames keep coming while it is awaited.
  if (firstrun->geo) {
    const auto p = firstrun->geo->poll();
    if (p.state == firstrun::GeoReceiver::State::Waiting) {
      gui.repaint_after(0.2);
    } else {
      firstrun->geo.reset();
      if (p.market) firstrun_pick(p.market);
    }
  }
  // Escape is Skip unless the "Your area" list is open (the list takes it to close itself).
  if (!menu::open() && kit::consume_key(Key::Escape)) {
    firstrun_close();
    return;
  }

  const firstrun::Asks asks = firstrun_ui(gui);
  if (!firstrun) return;
  if (asks.toggle) {
    if (!firstrun->ticked.erase(*asks.toggle)) firstrun->ticked.insert(*asks.toggle);
  }
  if (asks.open_menu) {
    if (!firstrun->markets) firstrun->markets = firstrun::markets_in(firstrun_lineup());
    if (asks.menu_owner) {
      std::vector<std::string> labels;
      for (size_t m : *firstrun->markets) labels.push_back(firstrun::MARKETS[m].market_name);
      menu::show(asks.menu_owner, "Your area", labels);
    }
  }
  if (asks.chosen) firstrun_pick(*asks.chosen);
  if (asks.done) {
    firstrun_end();
    firstrun_close();
  } else if (asks.skip) {
    firstrun_close();
  }
}

}  // namespace tulvitv::app
