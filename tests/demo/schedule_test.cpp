// The demo's sports schedule and the team split it uses.
#include <gtest/gtest.h>

#include "demo/demo.hpp"
#include "events/event.hpp"
#include "support/temp.hpp"

namespace tulvitv {
namespace {

// In seconds, as schedule_for() takes it; schedule() takes a clock in milliseconds instead.
constexpr int64_t kAsked = 1'764'000'000;

TEST(SplitTeams, Separators) {
  struct Case {
    std::string title;
    std::vector<std::string> teams;
  };
  // Separators count only as whole words, in either case, so the "At" in "Atlanta" splits nothing.
  // The word right after a separator belongs to the next team even if it looks like one: "Herons
  // at vs Otters" splits at "at" and keeps "vs Otters". Text before the first team, such as
  // "Boxing:", stays in its name. With no split the result is empty, not a list of one.
  const std::vector<Case> cases{
      {"Eastvale Herons vs Northport Otters", {"Eastvale Herons", "Northport Otters"}},
      {"Eastvale Herons VS Northport Otters", {"Eastvale Herons", "Northport Otters"}},
      {"Boxing: Herons v. Otters", {"Boxing: Herons", "Otters"}},
      {"Georgia Tech at Georgia", {"Georgia Tech", "Georgia"}},
      {"Herons @ Otters", {"Herons", "Otters"}},
      {"vs Herons Otters", {}},               // the first word is never a separator
      {"Herons Otters vs", {}},               // nor the last
      {"Herons at vs Otters", {"Herons", "vs Otters"}},
      {"A vs B vs C", {"A", "B", "C"}},
      {"  Herons\u00A0 vs\tOtters  ", {"Herons", "Otters"}},  // any Unicode white space, runs once
      {"UFC Fight Night: Prelims", {}},
      {"", {}},
      {"Versus Atlanta", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(events::split_teams(c.title), c.teams) << c.title;
}

TEST(DemoSchedule, RealLeagues) {
  // The second argument chooses the made-up league. The made_up flag on each event is another
  // matter: it is true here too, where the leagues are real.
  auto [label, games] = demo::schedule_for(kAsked, false);
  EXPECT_EQ(label, "Week 13");
  ASSERT_EQ(games.size(), 16u);
  int live = 0;
  std::vector<int64_t> upcoming;
  for (const auto& g : games) {
    EXPECT_EQ(g.end, g.start + 10'800);
    EXPECT_TRUE(g.made_up);
    EXPECT_FALSE(g.game);
    EXPECT_TRUE(g.logos.empty());
    EXPECT_FALSE(g.has_progress);
    if (g.state == "in") {
      ++live;
      // Games under way began between ten minutes and an hour before the time asked for, well
      // within their three hours (10,800 s).
      EXPECT_GE(kAsked - g.start, 600);
      EXPECT_LE(kAsked - g.start, 3'600);
      EXPECT_EQ(g.score, (std::vector<std::string>{"17", "21"}));
      EXPECT_EQ(g.clock, "4:10 - 3rd");
    } else {
      EXPECT_EQ(g.state, "pre");
      EXPECT_TRUE(g.score.empty());
      EXPECT_TRUE(g.clock.empty());
      upcoming.push_back(g.start - kAsked);
    }
  }
  EXPECT_EQ(live, 13);
  // Two hours ahead, then the same a day and two days later (86,400 + 7,200 = 93,600). The order
  // is checked too, and 13 live games plus these 3 make the 16.
  EXPECT_EQ(upcoming, (std::vector<int64_t>{7'200, 93'600, 180'000}));

  const auto& first = games[0];
  EXPECT_EQ(first.teams, (std::vector<std::string>{"Georgia Tech", "Georgia"}));
  // Stops the test here if the count is wrong, before the entries are indexed. The first broadcast
  // carries the flag and the second doesn't; 1004 and 1005 are ids from the demo's live catalogue.
  ASSERT_EQ(first.broadcasts.size(), 2u);
  EXPECT_EQ(first.broadcasts[0], (events::Broadcast{"Sport One", "HD", "", 1004, true}));
  EXPECT_EQ(first.broadcasts[1], (events::Broadcast{"Sport Two", "HD", "", 1005, false}));
  EXPECT_TRUE(games[11].teams.empty());  // "UFC Fight Night: Prelims"
  EXPECT_TRUE(games[15].teams.empty());
  EXPECT_TRUE(games[2].broadcasts.empty());  // listed all the same
  EXPECT_EQ(games[13].title, "Chicago Bears vs Green Bay Packers");
  EXPECT_EQ(games[14].broadcasts.at(0), (events::Broadcast{"Arena Extra", "HD", "", 1007, true}));
}

// Unlike the real leagues, where all live games share one score and clock, these differ by game,
// so the checks go by index.
TEST(DemoSchedule, MadeUpHouseLeague) {
  auto [label, games] = demo::schedule_for(kAsked, true);
  EXPECT_TRUE(label.empty());
  ASSERT_EQ(games.size(), 6u);
  for (const auto& g : games) EXPECT_EQ(g.league, "Tulvi League");
  EXPECT_EQ(games[1].title, "Tulvi City vs Lantern Bay");
  EXPECT_EQ(games[1].teams, (std::vector<std::string>{"Tulvi City", "Lantern Bay"}));
  EXPECT_EQ(games[1].score, (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(games[1].clock, "62'");
  EXPECT_EQ(games[2].score, (std::vector<std::string>{"48", "52"}));
  EXPECT_EQ(games[2].clock, "Q2 3:41");
  EXPECT_EQ(games[0].clock, "4:10 - 3rd");
  std::vector<int64_t> offsets;
  for (const auto& g : games) offsets.push_back(g.start - kAsked);
  // Three games under way (60, 30 and 20 minutes in), then three to come in 2, 4 and 26 hours.
  // This is not a list sorted by state, only by start.
  EXPECT_EQ(offsets, (std::vector<int64_t>{-3'600, -1'800, -1'200, 7'200, 14'400, 93'600}));
  EXPECT_TRUE(games[3].score.empty());
  EXPECT_TRUE(games[4].broadcasts.at(0).flag);
}

TEST(DemoSchedule, ReadsTheSwitchAndTheClockOnce) {
  // The 999 ms must be cut off: rounding up would move each start a second later and fail the
  // check on games[0].
  const demo::Clock at = [] { return kAsked * 1000 + 999; };
  {
    testing::EnvGuard g(platform::Env{});
    auto [label, games] = demo::schedule(at);
    EXPECT_EQ(games.size(), 16u);
    EXPECT_EQ(games[0].start, kAsked - 3'600);
  }
  {
    // Empty text turns the switch on, as in the catalogue, and the six games of the house league
    // replace the sixteen.
    testing::EnvGuard g(platform::Env().set("KESTO_MADE_UP", ""));
    EXPECT_EQ(demo::schedule(at).second.size(), 6u);
  }
  // A second later, every start is a second later.
  auto a = demo::schedule_for(kAsked, false).second;
  auto b = demo::schedule_for(kAsked + 1, false).second;
  // Starts are plain offsets from the time asked for and are not rounded to a half-hour mark as
  // the guide's are.
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(b[i].start, a[i].start + 1);
}

}  // namespace
}  // namespace tulvitv
