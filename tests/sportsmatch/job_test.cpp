// One matching run: its work, the shared slot, adoption and the carry-over to a new schedule.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sportsmatch/job.hpp"
#include "sportsmatch/times.hpp"
#include "support/wait.hpp"

namespace tulvitv::sportsmatch {
namespace {

using testing::H;
using testing::kDay0;

// Shared and const, because several events can point at one game.
std::shared_ptr<const Game> game(std::string id, std::string home, std::string away, int64_t start) {
  auto g = std::make_shared<Game>();
  g->id = std::move(id);
  g->league = "NBA";
  g->home.name = std::move(home);
  g->away.name = std::move(away);
  g->start = start;
  return g;
}

// The title and start are read through g, so g may be moved into the event only as the last step.
events::Event event(std::shared_ptr<const Game> g, std::vector<events::Broadcast> bs = {}) {
  events::Event e;
  e.title = g->away.name + " at " + g->home.name;
  e.start = g->start;
  e.broadcasts = std::move(bs);
  e.game = std::move(g);
  return e;
}

// A pay-per-view event has no game pointer; that is what sets it apart from a schedule game in the
// adopt and carry-over tests.
events::Event ppv(std::string title, int64_t channel) {
  events::Event e;
  e.league = "PPV";
  e.title = std::move(title);
  e.broadcasts = {{"PPV", "", "", channel, false}};
  return e;
}

events::Broadcast on(int64_t id, std::string name = "") { return {std::move(name), "", "", id, false}; }

std::vector<int64_t> ids(const std::vector<events::Broadcast>& bs) {
  std::vector<int64_t> out;
  for (const auto& b : bs) out.push_back(b.channel_id);
  return out;
}

// One run from end to end. Channels 1 and 3 match their games by name. Channel 2 takes its event
// title from its programme, with the "PPV 1: " prefix removed, while channel 4 has no guide and so
// starts at the time handed to run_job, kDay0. Matching uses the job's own channel names; the
// provider's names replace them only for display, and channel 3, which has none, keeps the name it
// was matched by.
TEST(MatchJob, RunMatchesAddsPpvAndNamesBroadcasts) {
  MatchJob job;
  auto g = game("g1", "Eastvale Herons", "Northport Otters", kDay0 + H);
  job.events = {event(g), event(game("g2", "Lakeside Foxes", "Hillcrest Badgers", kDay0 + 2 * H))};
  job.channels = {{1, "Northport Otters vs Eastvale Herons", ""}, {2, "PPV 1", "p1"}, {3, "Hillcrest Badgers @ Lakeside Foxes", ""}};
  job.ppv_channels = {{2, "PPV 1", "p1"}, {4, "PPV 2: Title Fight", ""}};
  job.provider_names = {{1, "US| HERONS V OTTERS HD"}, {4, "XX PPV 2: TITLE FIGHT"}};
  PlainGuide plain;
  plain["p1"] = {{"PPV 1: Main Card", "", kDay0 + 3 * H, kDay0 + 6 * H}};
  auto guide = std::make_shared<Guide>(share(std::move(plain)));
  job.guide = guide;
  job.gen = 7;
  MatchResult r = run_job(std::move(job), kDay0);
  EXPECT_EQ(r.gen, 7u);
  ASSERT_EQ(r.by_game.size(), 2u);
  ASSERT_EQ(r.by_game["g1"].size(), 1u);
  EXPECT_EQ(r.by_game["g1"][0].channel_name, "US| HERONS V OTTERS HD");
  EXPECT_EQ(r.by_game["g2"][0].channel_name, "Hillcrest Badgers @ Lakeside Foxes");
  ASSERT_EQ(r.ppv.size(), 2u);
  EXPECT_EQ(r.ppv[0].title, "Main Card");
  EXPECT_EQ(r.ppv[1].broadcasts[0].channel_name, "XX PPV 2: TITLE FIGHT");
  EXPECT_EQ(r.ppv[1].start, kDay0);
}

// Channel 2 is in both lists. Once it has been matched to g1 it must not also appear as a
// pay-per-view event, or the same broadcast would be listed twice.
TEST(MatchJob, TakenChannelsMakeNoPpvEvent) {
  MatchJob job;
  // A pay-per-view channel that carries a schedule game near its programme's start.
  job.events = {event(game("g1", "Eastvale Herons", "Northport Otters", kDay0 + 3 * H))};
  job.channels = {{2, "PPV 1: Northport Otters vs Eastvale Herons", ""}};
  job.ppv_channels = {{2, "PPV 1: Northport Otters vs Eastvale Herons", ""}};
  MatchResult r = run_job(std::move(job), kDay0);
  EXPECT_EQ(ids(r.by_game["g1"]), std::vector<int64_t>{2});
  EXPECT_TRUE(r.ppv.empty());
}

// A waiting result is replaced only by one with a higher gen, and take() empties the slot, so a
// second take() finds nothing.
TEST(MatchSlot, NewerResultStays) {
  MatchSlot slot;
  EXPECT_FALSE(slot.take());
  slot.put({.gen = 2});
  slot.put({.gen = 1});  // an older run finishing late
  EXPECT_EQ(slot.take()->gen, 2u);
  EXPECT_FALSE(slot.take());
  slot.put({.gen = 1});
  slot.put({.gen = 3});
  EXPECT_EQ(slot.take()->gen, 3u);
}

// Lists are replaced by game id, so both events with id "a" get channels 5 and 6 although their
// teams differ. The old pay-per-view event is removed and the new one goes to the end: the four
// events a, Old Fight, twin, b become a, twin, b, New Fight.
TEST(MatchAdopt, ReplacesListsOfKnownGamesAndThePpvEvents) {
  auto a = game("a", "Eastvale Herons", "Northport Otters", kDay0);
  auto twin = game("a", "Lakeside Foxes", "Hillcrest Badgers", kDay0 + H);
  auto b = game("b", "Summit Peaks", "Lakeside Lynx", kDay0);
  events::Schedule s{"", {event(a, {on(1)}), ppv("Old Fight", 9), event(twin, {on(2)}), event(b, {on(3)})}};
  MatchResult r;
  r.by_game["a"] = {on(5), on(6)};
  r.ppv = {ppv("New Fight", 8)};
  adopt(s, r);
  ASSERT_EQ(s.events.size(), 4u);
  EXPECT_EQ(ids(s.events[0].broadcasts), (std::vector<int64_t>{5, 6}));
  EXPECT_EQ(ids(s.events[1].broadcasts), (std::vector<int64_t>{5, 6}));
  EXPECT_EQ(ids(s.events[2].broadcasts), std::vector<int64_t>{3});  // not in the result: kept
  EXPECT_EQ(s.events[3].title, "New Fight");
}

TEST(MatchCarryOver, ContinuingGamesKeepTheirChannels) {
  auto a = game("a", "Eastvale Herons", "Northport Otters", kDay0);
  auto b = game("b", "Summit Peaks", "Lakeside Lynx", kDay0);
  const events::Schedule old{"", {event(a, {on(1)}), event(a, {on(2)}), ppv("Old Fight", 9)}};

  // Game "a" is a new object that starts 60 seconds later, so the channels can only be found again
  // through its id.
  events::Schedule fresh{"", {event(game("a", "Eastvale Herons", "Northport Otters", kDay0 + 60)), event(b)}};
  carry_over(old, fresh);
  ASSERT_EQ(fresh.events.size(), 3u);
  EXPECT_EQ(ids(fresh.events[0].broadcasts), std::vector<int64_t>{2});  // the later old event wins
  EXPECT_TRUE(fresh.events[1].broadcasts.empty());                     // a new game has none
  EXPECT_EQ(fresh.events[2].title, "Old Fight");

  // A refresh without games carries nothing over.
  events::Schedule empty{"", {ppv("Listed", 4)}};
  carry_over(old, empty);
  EXPECT_EQ(empty.events.size(), 1u);
  // Nor does an old list without games bring its events.
  events::Schedule fresh2{"", {event(b)}};
  carry_over(events::Schedule{"", {ppv("Old Fight", 9)}}, fresh2);
  EXPECT_EQ(fresh2.events.size(), 1u);
}

// Atomic, because overlapping runs may call the callback at the same moment.
std::atomic<int> g_repaints{0};
void count_repaint() { ++g_repaints; }

TEST(MatchJob, OverlappingRunsShareTheSlot) {
  auto slot = std::make_shared<MatchSlot>();
  PlainGuide plain;
  // The channels are called "ZSN 1" to "ZSN 10" and name no team, so each run can find its game
  // only through this programme.
  plain["z"] = {{"Northport Otters at Eastvale Herons", "", kDay0, kDay0 + 3 * H}};
  auto guide = std::make_shared<Guide>(share(std::move(plain)));
  const events::Schedule s{"", {event(game("g1", "Eastvale Herons", "Northport Otters", kDay0))}};
  g_repaints = 0;
  uint64_t newest = 0;
  for (uint64_t gen = 1; gen <= 10; ++gen) {
    MatchJob job;
    job.events = game_events(s);
    job.channels = {{static_cast<int64_t>(gen), "ZSN " + std::to_string(gen), "z"}};
    job.guide = guide;
    job.gen = newest = gen;
    start_job(std::move(job), slot, count_repaint);
    // The result is thrown away on purpose. It makes takes and puts overlap, and it is why the
    // slot may be either empty or filled at the end.
    slot->take();  // a frame taking whatever is there meanwhile
  }
  guide.reset();  // the runs keep their own reference
  // All ten callbacks must have arrived before the slot is examined, otherwise a run could still
  // be storing its result.
  tulvitv::testing::eventually([] { return g_repaints >= 10; });
  ASSERT_EQ(g_repaints, 10);
  // Whatever the order the runs finished in, a waiting result is never older than one taken
  // after it was stored.
  if (auto r = slot->take()) {
    EXPECT_LE(r->gen, newest);
    EXPECT_EQ(r->by_game.at("g1").size(), 1u);
  }
}

}  // namespace
}  // namespace tulvitv::sportsmatch
