#pragma once
// One matching run off the UI thread: its inputs (copied on the UI thread), the work of the
// thread, the shared slot it leaves its result in, and what the UI thread does with a result:
// adoption into the loaded schedule, and the carry-over of matched channels to a new schedule.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "api/types.hpp"
#include "events/event.hpp"
#include "sportsmatch/match.hpp"

namespace tulvitv::sportsmatch {

// What one run is given; the run owns all of it but the guide, which it shares read-only.
struct MatchJob {
  std::vector<events::Event> events;         // the schedule's events that have a game, in order
  std::vector<LiveChannel> channels;         // every live channel, in catalogue order
  std::vector<LiveChannel> ppv_channels;     // those of the pay-per-view categories
  std::map<int64_t, std::string> provider_names;  // stream id → provider's name, where tidied
  std::shared_ptr<const Guide> guide;        // may be null: no guide
  uint64_t gen = 0;
  // When set, the three channel lists above are made from these on the run's own thread
  // (`take_channels`): the Live records, a share nobody changes while the run holds it, and the
  // ids of the pay-per-view categories.
  std::shared_ptr<const std::vector<api::Item>> live;
  std::unordered_set<std::string> ppv_categories;
};

// Makes `channels`, `ppv_channels` and `provider_names` from `live` (every channel by its shown
// name; the provider's name where tidying changed it) and lets go of `live`. Nothing without it.
void take_channels(MatchJob& job);

struct MatchResult {
  uint64_t gen = 0;
  std::unordered_map<std::string, std::vector<events::Broadcast>> by_game;  // game id → broadcasts
  std::vector<events::Event> ppv;  // the pay-per-view events, without a game
};

// Shared between the application and every run; the lock is held only to put or take a result.
class MatchSlot {
 public:
  // Puts the result in, over a waiting one of a lower generation only: an older run that
  // finishes late never replaces a newer result.
  void put(MatchResult r);
  std::optional<MatchResult> take();

 private:
  std::mutex mutex_;
  std::optional<MatchResult> result_;
};

// The events of a schedule that a run matches: those with a game, copied in order.
std::vector<events::Event> game_events(const events::Schedule& s);

// The work of one run at `now` (seconds since 1970): the matcher, the taken pairs, the
// pay-per-view events, the provider's names onto the broadcasts, and the map by game id.
MatchResult run_job(MatchJob job, int64_t now);

// Starts a run on a detached thread: it stores into `slot`, then calls `repaint` (which must be
// safe from any thread and at any time, also after the window has gone).
void start_job(MatchJob job, std::shared_ptr<MatchSlot> slot, void (*repaint)());

// Folds a result into the loaded schedule: every event whose game id the result holds takes its
// list; the pay-per-view events (those without a game) are replaced by the result's.
void adopt(events::Schedule& s, const MatchResult& r);

// Before `fresh` replaces `old`: each game still on the schedule keeps its channels, and while
// both lists hold games the old pay-per-view events stay, until the next adoption.
void carry_over(const events::Schedule& old, events::Schedule& fresh);

}  // namespace tulvitv::sportsmatch
