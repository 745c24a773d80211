// The application's side of the sports lists.
#include "app/app.hpp"
#include "app/events_ui/rules.hpp"
#include "events/lists.hpp"
#include "sportsmatch/job.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

// Channel id → the provider's own name of that Live channel; nothing without a Live catalogue
// or for an id it does not hold.
events::Lookup App::channel_lookup() const {
  const Catalog* live = catalog.catalog(api::Kind::Live);
  return [live](int64_t id) -> std::optional<std::string> {
    if (!live) return std::nullopt;
    const api::Item* it = live->item(id);
    if (!it) return std::nullopt;
    return it->provider_name.empty() ? it->name : it->provider_name;
  };
}

// Today's watchable events of the loaded schedule, in start order, at `now_secs` (default: the
// wall clock).
std::vector<events::Event> App::listed_events(std::optional<int64_t> now_secs) const {
  const events::Schedule* s = loaded_schedule();
  if (!s) return {};
  int64_t now = now_secs ? *now_secs : store::now_ms() / 1000;
  return events::listed_here(s->events, now, channel_lookup());
}

// Stores a schedule reply: the request's markers end; a success replaces the schedule; a
// failure fails a schedule not loaded, else keeps it and is toasted unless the request was quiet.
void App::take_events(const Gui& gui, api::Resp::Events r) {
  const bool quiet = catalog.events_quiet;
  catalog.events_pending = false;
  catalog.events_quiet = false;
  if (r.result) {
    // The reply's schedule may be shared with nobody else, but it is read-only: copy it.
    events::Schedule fresh = r.result.value() ? events::Schedule(**r.result) : events::Schedule{};
    // A game still on the schedule keeps its channels until the new run's result is adopted.
    if (const events::Schedule* old = loaded_schedule()) sportsmatch::carry_over(*old, fresh);
    if (auto ahead = events_ui::art_ahead(fresh.events); !ahead.empty())
      piccache::fetch_ahead(ahead, piccache::Fit::Landscape);
    sports.schedule = std::move(fresh);
    match_events();
    return;
  }
  if (loaded_schedule()) {
    if (!quiet) toast(gui, r.result.error());
    return;
  }
  sports.schedule = ScheduleFailed{r.result.error()};
}

}  // namespace tulvitv::app
