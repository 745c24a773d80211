// The match job's UI-thread side: copying a run's inputs, starting it, adopting its result.
#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "app/app.hpp"
#include "sportsmatch/job.hpp"

namespace tulvitv::app {

// The inputs of a run, copied from the schedule and the Live catalogue (no generation yet).
sportsmatch::MatchJob App::match_job() const {
  sportsmatch::MatchJob job;
  const events::Schedule* s = loaded_schedule();
  if (!s) return job;
  job.events = sportsmatch::game_events(*s);
  if (const Catalog* live = catalog.catalog(api::Kind::Live)) {
    // The channels are copied on the run's thread (`sportsmatch::take_channels`): `name` is the
    // shown name, the tidied one where the names are tidied.
    const auto ppv = ppv_categories(*live);
    job.ppv_categories.insert(ppv.begin(), ppv.end());
    job.live = live->items.thread_share();
  }
  job.guide = catalog.guide;
  return job;
}

// Starts a matching run over the loaded schedule's games, the Live channels and the guide;
// nothing without a loaded schedule that has a game. Returns at once.
void App::match_events() {
  const events::Schedule* s = loaded_schedule();
  if (!s || std::none_of(s->events.begin(), s->events.end(), [](const events::Event& e) { return e.game != nullptr; }))
    return;
  sportsmatch::MatchJob job = match_job();
  job.gen = ++sports.match_gen;
  sportsmatch::start_job(std::move(job), sports.match_slot, request_repaint);
}

// Takes a waiting result and folds it into the loaded schedule when it is the newest run's.
void App::adopt_match() {
  auto r = sports.match_slot->take();
  if (!r) return;
  events::Schedule* s = std::get_if<events::Schedule>(&sports.schedule);
  if (!s || r->gen != sports.match_gen) return;
  sportsmatch::adopt(*s, *r);
}

}  // namespace tulvitv::app
