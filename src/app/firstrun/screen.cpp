// The first-run step in the frame: when it shows, its start (lookup and first proposal), the
// lookup's answer, Escape as Skip, the panel's requests, the commit of "Done" and the ending.
#include <algorithm>

#include "app/app.hpp"
#include "app/firstrun/rules.hpp"
#include "app/firstrun/screen.hpp"
#include "app/kit/sheet.hpp"
#include "app/kit/widgets.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::app {

// The step shows instead of the current screen in this frame: a state exists and was not
// offered yet, no watching screen covers the window, and the Live catalogue has loaded items.
bool App::firstrun_shows() const {
  if (!first_run.firstrun || store.favorites_offered || shell.screen == Screen::Login || watching_covers()) return false;
  const Catalog* live = catalog.catalog(api::Kind::Live);
  return live && !live->loading && !live->error && !live->items.empty();
}

// The Live catalogue as (stream id, name), in catalogue order, without adult channels.
std::vector<std::pair<int64_t, std::string>> firstrun::lineup(const App& app) {
  std::vector<std::pair<int64_t, std::string>> out;
  const Catalog* live = app.catalog.catalog(api::Kind::Live);
  if (!live) return out;
  out.reserve(live->items.size());
  for (const api::Item& it : live->items)
    if (!live->item_adult(it)) out.emplace_back(it.id, it.name);
  return out;
}

// Rebuilds the proposal for `market`; nothing without a state.
void firstrun::pick(App& app, std::optional<size_t> market) {
  const auto channels = lineup(app);
  const auto picks = firstrun::picks(channels, market);
  if (!app.first_run.firstrun) return;
  app.first_run.firstrun->market = market;
  app.first_run.firstrun->any_local = std::any_of(picks.begin(), picks.end(), [](const firstrun::Pick& p) { return p.local; });
  app.first_run.firstrun->ids.clear();
  for (const auto& p : picks) app.first_run.firstrun->ids.push_back(p.channel_id);
  // Channels already among the favourites start starred; stars given before stay.
  if (!app.store.kids)
    for (int64_t id : app.first_run.firstrun->ids)
      if (app.store.is_fav("Live", id)) app.first_run.firstrun->ticked.insert(id);
}

// "Done": makes the favourites match the stars.
void firstrun::end(App& app) {
  if (!app.first_run.firstrun) return;
  const Catalog* live = app.catalog.catalog(api::Kind::Live);
  if (!live) return;
  std::vector<int64_t> visit = app.first_run.firstrun->ids;
  for (int64_t id : app.first_run.firstrun->ticked)
    if (std::find(app.first_run.firstrun->ids.begin(), app.first_run.firstrun->ids.end(), id) == app.first_run.firstrun->ids.end()) visit.push_back(id);
  for (int64_t id : visit) {
    const bool wanted = app.first_run.firstrun->ticked.contains(id);
    const bool present = app.store.is_fav("Live", id);
    if (wanted == present) continue;
    // Kids mode hides the favourites (`is_fav` is false there): a hidden favourite is already
    // what a star asks for, and toggling it would remove it.
    if (wanted && app.store.has_fav("Live", id)) continue;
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
    app.store.toggle_fav(std::move(f));
  }
}

// Ends the step for good: the state goes and "favorites_offered" is saved true.
void firstrun::close(App& app) {
  app.first_run.firstrun.reset();
  app.first_run.firstrun_focus = 0;
  app.first_run.firstrun_enter = false;
  app.store.favorites_offered = true;
  app.save_store();
}

// The frame's step (start, lookup polling, Escape, panel, requests); only while it shows.
void firstrun::step(App& app, Gui& gui) {
  if (!app.first_run.firstrun) return;
  // The first showing: the lookup, then the national proposal; nothing to propose ends the step.
  if (!app.first_run.firstrun->started) {
    app.first_run.firstrun->started = true;
    app.first_run.firstrun->geo.reset();
    app.first_run.firstrun->geo = firstrun::ask_geo(app.shell.demo, [] { request_repaint(); });
    pick(app, std::nullopt);
    app.first_run.firstrun_enter = true;
    if (app.first_run.firstrun && app.first_run.firstrun->ids.empty()) {
      close(app);
      return;
    }
  }
  // The lookup's answer, taken without waiting; frames keep coming while it is awaited.
  if (app.first_run.firstrun->geo) {
    const auto p = app.first_run.firstrun->geo->poll();
    if (p.state == firstrun::GeoReceiver::State::Waiting) {
      gui.repaint_after(0.2);
    } else {
      app.first_run.firstrun->geo.reset();
      if (p.market) pick(app, p.market);
    }
  }
  // Escape is Skip unless the "Your area" list is open (the list takes it to close itself).
  if (!menu::open() && kit::consume_key(Key::Escape)) {
    close(app);
    return;
  }

  const firstrun::Asks asks = panel(app, gui);
  if (!app.first_run.firstrun) return;
  if (asks.toggle) {
    if (!app.first_run.firstrun->ticked.erase(*asks.toggle)) app.first_run.firstrun->ticked.insert(*asks.toggle);
  }
  if (asks.open_menu) {
    if (!app.first_run.firstrun->markets) app.first_run.firstrun->markets = firstrun::markets_in(lineup(app));
    if (asks.menu_owner) {
      std::vector<std::string> labels;
      for (size_t m : *app.first_run.firstrun->markets) labels.push_back(firstrun::MARKETS[m].market_name);
      menu::show(asks.menu_owner, "Your area", labels);
    }
  }
  if (asks.chosen) pick(app, *asks.chosen);
  if (asks.done) {
    end(app);
    close(app);
  } else if (asks.skip) {
    close(app);
  }
}

}  // namespace tulvitv::app
