/*
 * Carries one matching run from copied inputs to a changed schedule. start_job moves the job into
 * a thread, where run_job builds the channel lists, fills the games' broadcasts, derives the
 * pay-per-view events from what those left over, and puts the outcome in the slot. Whoever takes
 * it passes it to adopt, which joins it to the schedule by game id. When a new schedule arrives
 * first, carry_over copies the old matches across. The slot is the one object both threads change.
 */
#include "sportsmatch/job.hpp"

#include <thread>
#include <utility>

#include "sportsmatch/game.hpp"
#include "sportsmatch/ppv.hpp"
#include "platform/sys.hpp"
#include "platform/threads.hpp"

namespace tulvitv::sportsmatch {

void MatchSlot::put(MatchResult r) {
  std::lock_guard lock(mutex_);
  if (result_ && result_->gen > r.gen) return;
  result_ = std::move(r);
}

std::optional<MatchResult> MatchSlot::take() {
  std::lock_guard lock(mutex_);
  // The exchange empties the slot, so each result is handed out once; moving out of the optional
  // alone would leave it engaged.
  return std::exchange(result_, std::nullopt);
}

std::vector<events::Event> game_events(const events::Schedule& s) {
  std::vector<events::Event> out;
  for (const auto& e : s.events)
    if (e.game) out.push_back(e);
  return out;
}

void take_channels(MatchJob& job) {
  if (!job.live) return;
  job.channels.reserve(job.channels.size() + job.live->size());
  for (const auto& it : *job.live) {
    // The shown name goes in here because matching and sorting use it; the provider's name returns
    // in run_job once both are done.
    job.channels.push_back({it.id, it.name, it.epg_id});
    if (!job.ppv_categories.empty() && job.ppv_categories.contains(it.category_id))
      job.ppv_channels.push_back(job.channels.back());
    if (!it.provider_name.empty() && it.provider_name != it.name) job.provider_names.emplace(it.id, it.provider_name);
  }
  job.live.reset();
}

MatchResult run_job(MatchJob job, int64_t now) {
  take_channels(job);
  // A local empty map, not a static one: a detached run may still go while the process exits.
  const Guide none;
  const Guide& guide = job.guide ? *job.guide : none;
  fill(job.events, job.channels, guide);

  // Must follow fill, which sets the broadcasts, and precede the loop below that moves them into
  // by_game.
  TakenPairs taken;
  for (const auto& e : job.events)
    for (const auto& b : e.broadcasts) taken.emplace_back(b.channel_id, e.start);

  MatchResult r;
  r.gen = job.gen;
  r.ppv = ppv_events(job.ppv_channels, guide, taken, now);

  auto rename = [&](std::vector<events::Broadcast>& bs) {
    for (auto& b : bs)
      if (auto it = job.provider_names.find(b.channel_id); it != job.provider_names.end()) b.channel_name = it->second;
  };
  for (auto& e : job.events) rename(e.broadcasts);
  for (auto& e : r.ppv) rename(e.broadcasts);

  for (auto& e : job.events)
    if (e.game) r.by_game[e.game->id] = std::move(e.broadcasts);
  return r;
}

void start_job(MatchJob job, std::shared_ptr<MatchSlot> slot, void (*repaint)()) {
  // A run owns everything it uses, so it may outlive the window and the App; as a process thread
  // it is waited for by the exit path.
  platform::start_thread([job = std::move(job), slot = std::move(slot), repaint]() mutable {
    MatchResult r = run_job(std::move(job), platform::now_ms() / 1000);
    slot->put(std::move(r));
    if (repaint) repaint();
  });
}

void adopt(events::Schedule& s, const MatchResult& r) {
  for (auto& e : s.events) {
    if (!e.game) continue;
    if (auto it = r.by_game.find(e.game->id); it != r.by_game.end()) e.broadcasts = it->second;
  }
  // Erase before inserting: the result's own events have no game either and would be removed with
  // the old ones.
  std::erase_if(s.events, [](const events::Event& e) { return !e.game; });
  s.events.insert(s.events.end(), r.ppv.begin(), r.ppv.end());
}

void carry_over(const events::Schedule& old, events::Schedule& fresh) {
  // Holds pointers into old's events, so old and fresh must be different objects.
  std::unordered_map<std::string, const std::vector<events::Broadcast>*> by_id;
  bool old_games = false;
  for (const auto& e : old.events) {
    if (!e.game) continue;
    old_games = true;
    by_id[e.game->id] = &e.broadcasts;
  }
  bool new_games = false;
  for (auto& e : fresh.events) {
    if (!e.game) continue;
    new_games = true;
    if (auto it = by_id.find(e.game->id); it != by_id.end()) e.broadcasts = *it->second;
  }
  if (!(old_games && new_games)) return;
  for (const auto& e : old.events)
    if (!e.game) fresh.events.push_back(e);
}

}  // namespace tulvitv::sportsmatch
