// The match job on an App without a window: when runs start, which result is adopted, the
// carry-over on a new schedule, and the whole road against a fake provider with sports.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.hpp"
#include "fake_provider.hpp"
#include "sportsmatch/job.hpp"
#include "support/temp.hpp"
#include "support/tz.hpp"
#include "support/wait.hpp"

namespace tulvitv {
namespace {

using api::Kind;
constexpr int64_t H = 3'600;

std::shared_ptr<const sportsmatch::Game> game(std::string id, std::string home, std::string away, int64_t start) {
  auto g = std::make_shared<sportsmatch::Game>();
  g->id = std::move(id);
  g->league = "NBA";
  g->home.name = std::move(home);
  g->away.name = std::move(away);
  g->start = start;
  return g;
}

events::Event event(std::shared_ptr<const sportsmatch::Game> g, std::vector<events::Broadcast> bs = {}) {
  events::Event e;
  e.title = g->away.name + " at " + g->home.name;
  e.start = g->start;
  e.broadcasts = std::move(bs);
  e.game = std::move(g);
  return e;
}

events::Event ppv(std::string title, int64_t channel) {
  events::Event e;
  e.league = "PPV";
  e.title = std::move(title);
  e.broadcasts = {{"PPV", "", "", channel, false}};
  return e;
}

api::Item channel(int64_t id, std::string name, std::string category = "1", std::string provider_name = "") {
  api::Item it;
  it.id = id;
  it.name = std::move(name);
  it.category_id = std::move(category);
  it.provider_name = std::move(provider_name);
  return it;
}

api::Resp::Events served(std::vector<events::Event> evs) {
  return {std::make_shared<const events::Schedule>(events::Schedule{"", std::move(evs)})};
}

std::vector<int64_t> ids(const events::Event& e) {
  std::vector<int64_t> out;
  for (const auto& b : e.broadcasts) out.push_back(b.channel_id);
  return out;
}

struct MatchApp : ::testing::Test {
  testing::TempDir dir;
  testing::EnvGuard guard{testing::home_env(dir)};
  testing::TzGuard tz{"UTC0"};
  app::App a;
  app::Gui gui;
  const int64_t now = store::now_ms() / 1000;

  void live(std::vector<api::Category> cats, std::vector<api::Item> items) {
    a.catalog.catalogs[Kind::Live].fill(std::move(cats), std::move(items));
  }
  // Waits until some run has stored its result and puts it back for the App to take.
  void wait_stored() {
    const bool stored = tulvitv::testing::eventually([&] {
      auto r = a.sports.match_slot->take();
      if (r) a.sports.match_slot->put(std::move(*r));
      return r.has_value();
    });
    if (!stored) FAIL() << "no run stored a result";
  }
  const events::Schedule& sched() { return *a.loaded_schedule(); }
};

TEST_F(MatchApp, NoRunWithoutScheduleGames) {
  auto catalogue = [&] {
    a.take(gui, api::Resp{api::Resp::Catalog{api::CatalogLists{{{"1", "Sports"}}, {channel(1, "Arena")}}, Kind::Live}});
    a.take(gui, api::Resp{api::Resp::Guide{api::SharedLists{}}});
    a.take(gui, api::Resp{api::Resp::SharedGuide{}});
  };
  catalogue();
  EXPECT_EQ(a.sports.match_gen, 0u);
  a.take_events(gui, {std::unexpected(std::string("Sports schedule unavailable, try again shortly"))});
  catalogue();
  EXPECT_EQ(a.sports.match_gen, 0u);
  // A schedule of pay-per-view events only has nothing to match either.
  a.take_events(gui, served({ppv("Fight", 1)}));
  catalogue();
  EXPECT_EQ(a.sports.match_gen, 0u);
  // With a game every reply starts a run.
  a.take_events(gui, served({event(game("g", "Eastvale Herons", "Northport Otters", now))}));
  EXPECT_EQ(a.sports.match_gen, 1u);
  catalogue();
  EXPECT_EQ(a.sports.match_gen, 4u);
  // A failed guide reply does not.
  a.take(gui, api::Resp{api::Resp::Guide{std::unexpected(std::string("no guide"))}});
  EXPECT_EQ(a.sports.match_gen, 4u);
  // A failed refresh keeps the schedule and starts no run.
  a.take_events(gui, {std::unexpected(std::string("Sports schedule unavailable, try again shortly"))});
  EXPECT_EQ(a.sports.match_gen, 4u);
}

TEST_F(MatchApp, RunInputs) {
  auto news = channel(1, "News One", "1", "UK| NEWS ONE");
  news.epg_id = "news.uk";
  live({{"1", "News"}, {"2", "Sppv Events"}, {"3", "UFC ppv"}, {"4", "Pay Per View"}},
       {news, channel(2, "Fight One", "2"), channel(3, "Cage", "3", "Cage"), channel(4, "Pay View", "4")});
  a.catalog.guide = std::make_shared<const app::GuideMap>();
  a.sports.schedule = events::Schedule{"", {event(game("g", "Eastvale Herons", "Northport Otters", now)), ppv("Old", 2)}};
  auto job = a.match_job();
  ASSERT_EQ(job.events.size(), 1u);  // the old pay-per-view event is not matched again
  // The channels are copied on the run's thread, from a share of the records.
  EXPECT_TRUE(job.channels.empty());
  ASSERT_TRUE(job.live);
  EXPECT_EQ(job.live.get(), &a.catalog.catalogs[Kind::Live].items.vec());
  sportsmatch::take_channels(job);
  EXPECT_FALSE(job.live);
  ASSERT_EQ(job.channels.size(), 4u);
  EXPECT_EQ(job.channels[0], (sportsmatch::LiveChannel{1, "News One", "news.uk"}));
  ASSERT_EQ(job.ppv_channels.size(), 2u);
  EXPECT_EQ(job.ppv_channels[0].id, 2);
  EXPECT_EQ(job.ppv_channels[1].id, 3);
  EXPECT_EQ(job.provider_names, (std::map<int64_t, std::string>{{1, "UK| NEWS ONE"}}));
  EXPECT_EQ(job.guide, a.catalog.guide);  // shared, not copied
}

TEST_F(MatchApp, RunMatchesAndAdoptionReplaces) {
  // The tidied name matches; the broadcast carries the provider's name.
  live({{"1", "Sports"}, {"2", "PPV"}},
       {channel(1, "Eastvale Herons at Northport Otters", "1", "XX| EVENT 4 HD"),
        channel(2, "Lakeside Foxes v Hillcrest Badgers", "1"), channel(3, "PPV 3: Title Fight", "2")});
  // Two games with one id: both events end with the later game's list.
  a.sports.schedule = events::Schedule{
      "", {event(game("x", "Northport Otters", "Eastvale Herons", now + H)), ppv("Old Fight", 9),
           event(game("x", "Hillcrest Badgers", "Lakeside Foxes", now + 2 * H))}};
  a.match_events();
  wait_stored();
  a.poll(gui);
  const auto& evs = sched().events;
  ASSERT_EQ(evs.size(), 3u);
  EXPECT_EQ(ids(evs[0]), std::vector<int64_t>{2});
  EXPECT_EQ(ids(evs[1]), std::vector<int64_t>{2});
  EXPECT_EQ(evs[2].title, "Title Fight");  // the old pay-per-view event went

  // Only the tidied channel's own game now.
  a.sports.schedule = events::Schedule{"", {event(game("y", "Northport Otters", "Eastvale Herons", now + H))}};
  a.match_events();
  wait_stored();
  a.adopt_match();
  ASSERT_EQ(sched().events[0].broadcasts.size(), 1u);
  EXPECT_EQ(sched().events[0].broadcasts[0].channel_name, "XX| EVENT 4 HD");
}

TEST_F(MatchApp, OnlyTheNewestRunIsAdopted) {
  a.sports.schedule = events::Schedule{"", {event(game("g", "Eastvale Herons", "Northport Otters", now), {{"", "", "", 1, false}})}};
  auto result = [](uint64_t gen, int64_t id) {
    sportsmatch::MatchResult r;
    r.gen = gen;
    r.by_game["g"] = {{"", "", "", id, false}};
    return r;
  };
  a.sports.match_gen = 2;
  // The first run stores last: the slot keeps the second's.
  a.sports.match_slot->put(result(2, 20));
  a.sports.match_slot->put(result(1, 10));
  a.adopt_match();
  EXPECT_EQ(ids(sched().events[0]), std::vector<int64_t>{20});
  // The first run stores first and is taken alone: refused.
  a.sports.match_slot->put(result(1, 10));
  a.adopt_match();
  EXPECT_EQ(ids(sched().events[0]), std::vector<int64_t>{20});
  // Taken either way: the slot is empty afterwards.
  EXPECT_FALSE(a.sports.match_slot->take());
}

TEST_F(MatchApp, RefreshCarriesChannelsOverUntilAdoption) {
  auto kept = game("k", "Eastvale Herons", "Northport Otters", now);
  a.sports.schedule = events::Schedule{"", {event(kept, {{"", "", "", 5, false}}), ppv("Old Fight", 9)}};
  a.take_events(gui, served({event(game("k", "Eastvale Herons", "Northport Otters", now + 60)),
                         event(game("n", "Lakeside Foxes", "Hillcrest Badgers", now))}));
  const auto& evs = sched().events;
  ASSERT_EQ(evs.size(), 3u);
  EXPECT_EQ(ids(evs[0]), std::vector<int64_t>{5});
  EXPECT_TRUE(evs[1].broadcasts.empty());
  EXPECT_EQ(evs[2].title, "Old Fight");
  // A refresh without games carries nothing over.
  a.take_events(gui, served({}));
  EXPECT_TRUE(sched().events.empty());
}

TEST_F(MatchApp, AccountSwitchDropsARunStillGoing) {
  live({{"1", "PPV"}}, {channel(3, "PPV 3: Title Fight", "1")});
  a.sports.schedule = events::Schedule{"", {event(game("g", "Eastvale Herons", "Northport Otters", now))}};
  a.match_events();
  EXPECT_EQ(a.sports.match_gen, 1u);
  a.use_account(gui, api::Account{"http://127.0.0.1:9", "other", "pw"});
  EXPECT_EQ(a.sports.match_gen, 2u);
  // The new account's schedule has no game, so no run of its own replaces the old one's.
  a.take_events(gui, served({}));
  wait_stored();
  a.adopt_match();
  EXPECT_TRUE(sched().events.empty()) << "the old account's pay-per-view event";
}

TEST_F(MatchApp, DemoStartsNoRun) {
  a.shell.demo = true;
  a.request_events(false);
  ASSERT_TRUE(a.loaded_schedule());
  a.match_events();
  a.take(gui, api::Resp{api::Resp::SharedGuide{}});
  EXPECT_EQ(a.sports.match_gen, 0u);
}

// The whole road: a provider with sports channels and a pay-per-view guide, the schedule from
// its "/schedule.json", the replies taken frame by frame and the newest result adopted.
TEST_F(MatchApp, AgainstAFakeProviderWithSports) {
  fake::Config cfg;
  cfg.channels = 20;
  cfg.sports = true;
  fake::Server srv(cfg);
  ASSERT_GT(srv.start(), 0);
  // The test's own folders stay: without them the profile would be saved where the test runs.
  testing::EnvGuard url(testing::home_env(dir).set("KESTO_SCHEDULE_URL", srv.base() + "/schedule.json"));
  a.start_pool();
  a.use_account(gui, api::Account{srv.base(), cfg.username, cfg.password});
  a.request_events(false);
  auto done = [&] {
    const events::Schedule* s = a.loaded_schedule();
    if (!s || !a.catalog.guide) return false;
    bool network = false, fight = false;
    for (const auto& e : s->events) {
      if (e.game && e.game->id == "g1")
        for (const auto& b : e.broadcasts) network = network || b.channel_name == "US: ZSN HD";
      if (e.league == "PPV" && e.title == "Champion vs Challenger") fight = true;
    }
    return network && fight;
  };
  tulvitv::testing::eventually([&] {
    if (done()) return true;
    a.poll(gui);
    return false;
  });
  EXPECT_TRUE(done());
  EXPECT_GE(a.sports.match_gen, 1u);
}

}  // namespace
}  // namespace tulvitv
