// The channel matcher and the decision for one game: small fixtures, one behaviour each.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "sportsmatch/match.hpp"
#include "sportsmatch/times.hpp"

namespace tulvitv::sportsmatch {
namespace {

using testing::H;
using testing::kDay0;

const Team kOtters{"Northport Otters", "Northport", "Otters", "NPO", {}};
const Team kHerons{"Eastvale Herons", "Eastvale", "Herons", "EVH", {}};
const Team kFoxes{"Lakeside Foxes", "Lakeside", "Foxes", "LSF", {}};
const Team kBadgers{"Hillcrest Badgers", "Hillcrest", "Badgers", "HCB", {}};
// Shares "Northport" with the Otters, which makes a channel with that word ambiguous when both
// teams play on one day.
const Team kPilots{"Northport Pilots", "Northport", "Pilots", "NPP", {}};

// The defaults describe one untitled game, Otters at Herons, so a test names only the fields it
// changes. Designated initialisers must follow the order of declaration here.
struct G {
  std::string id = "g1";
  std::string league = "NBA";
  Team home = kHerons;
  Team away = kOtters;
  int64_t start = kDay0 + 23 * H + 1'800;  // 23:30 UTC
  std::vector<std::string> broadcasters = {};
  std::string title = "";
  bool tbd = false;
};

std::shared_ptr<const Game> game(const G& g) {
  auto p = std::make_shared<Game>();
  p->id = g.id;
  p->league = g.league;
  p->home = g.home;
  p->away = g.away;
  p->start = g.start;
  p->broadcasters = g.broadcasters;
  p->title = g.title;
  p->tbd = g.tbd;
  return p;
}

events::Event untitled(std::shared_ptr<const Game> g) {
  events::Event e;
  e.start = g->start;
  e.game = std::move(g);
  return e;
}

using Row = std::pair<std::string, int>;  // channel name, kind
using Rows = std::vector<Row>;

// Runs the matcher over the games and channels; the rows of each game id.
struct Runner {
  // Collects games, channels and programmes through chained calls; nothing is matched until rows()
  // is called. More channels can be added and rows() called again on the same object.
  std::vector<events::Event> events;
  std::vector<LiveChannel> channels;
  PlainGuide guide;
  KindsById kinds;

  explicit Runner(std::vector<G> games) {
    for (const auto& g : games) events.push_back(untitled(game(g)));
  }
  Runner& channel(std::string name, std::string epg = "") {
    // Ids count from 1 in the order of adding, so the first channel has id 1.
    channels.push_back({static_cast<int64_t>(channels.size() + 1), std::move(name), std::move(epg)});
    return *this;
  }
  Runner& prog(const std::string& epg, std::string title, int64_t start, int64_t stop) {
    guide[epg].push_back({std::move(title), "", start, stop});
    return *this;
  }
  Rows rows(const std::string& id = "g1") {
    // Results of an earlier call are cleared first, so asking for "a" and then "b" matches afresh
    // each time.
    kinds.clear();
    for (auto& e : events) e.broadcasts.clear();
    fill(events, channels, share(guide), &kinds);
    Rows out;
    // A game without matches gives an empty list, since kinds[id] creates a missing entry. In
    // these tests 0 is a match by channel name, 1 by programme, 2 by broadcaster and 3 by a team's
    // own channel.
    for (const auto& m : kinds[id]) out.emplace_back(m.name, static_cast<int>(m.kind));
    return out;
  }
};

TEST(MatchName, AnnouncedTimeMustFitTheStart) {
  const char* name = "NBA 04: Otters vs Herons 7:30 PM";
  EXPECT_EQ(Runner({G{}}).channel(name).rows(), (Rows{{name, 0}}));  // 23:30 UTC is 19:30 at UTC−4
  // 02:00 UTC is 22:00 at UTC−4 and 21:00 at UTC−5, both far from 19:30. With tbd set the
  // announced time is not held against the game.
  EXPECT_EQ(Runner({G{.start = kDay0 + 2 * H}}).channel(name).rows(), Rows{});
  EXPECT_EQ(Runner({G{.start = kDay0 + 2 * H, .tbd = true}}).channel(name).rows(), (Rows{{name, 0}}));
  // Within 15 minutes either way: 00:45 UTC is 19:45 at UTC−5, 00:46 is 16 minutes off.
  EXPECT_EQ(Runner({G{.start = kDay0 + 45 * 60}}).channel(name).rows(), (Rows{{name, 0}}));
  EXPECT_EQ(Runner({G{.start = kDay0 + 46 * 60}}).channel(name).rows(), Rows{});
}

TEST(MatchName, WomenWordsOnlyForTheWnba) {
  const char* name = "WNBA: Otters vs Herons Women";
  EXPECT_EQ(Runner({G{.league = "WNBA"}}).channel(name).rows(), (Rows{{name, 0}}));
  EXPECT_EQ(Runner({G{.league = "NCAA Basketball"}}).channel(name).rows(), Rows{});
  // Nor does it make an own channel.
  EXPECT_EQ(Runner({G{.league = "NCAA Basketball"}}).channel("Northport Otters Women").rows(), Rows{});
}

// Case, a region such as East, HD and a US prefix are tolerated. Another number, a longer word, a
// UK prefix or a clock time after the name rules the channel out. The expected rows are ordered by
// name without regard to case, not in the order added: "zsn" comes before "ZSN HD".
TEST(MatchNetwork, FeedsOfTheBroadcasters) {
  Runner r({G{.broadcasters = {"ZSN", "ZSN+"}, .title = "Otters at Herons"}});
  for (const char* n : {"ZSN HD", "US: ZSN East", "US| ZSN+ 12 : Event", "ZSN 2", "ZSNews", "UK: ZSN", "zsn",
                        "ZSN 19:30"})
    r.channel(n);
  EXPECT_EQ(r.rows(), (Rows{{"US: ZSN East", 2}, {"US| ZSN+ 12 : Event", 2}, {"zsn", 2}, {"ZSN HD", 2}}));
}

// The channel's name fits both networks. Game b is two hours earlier on the same match day, so its
// longer "Arena Sports 1" claims the channel and game a gets nothing. With b two days away there
// is no rival, and the channel counts as a feed of "Arena Sports" again.
TEST(MatchNetwork, LongerSameDayNetworkClaimsTheChannel) {
  G a{.id = "a", .broadcasters = {"Arena Sports"}, .title = "A"};
  G b{.id = "b", .home = kFoxes, .away = kBadgers, .start = a.start - 2 * H, .broadcasters = {"Arena Sports 1"},
      .title = "B"};
  Runner same({a, b});
  same.channel("Arena Sports 1 HD");
  EXPECT_EQ(same.rows("a"), Rows{});
  EXPECT_EQ(same.rows("b"), (Rows{{"Arena Sports 1 HD", 2}}));
  b.start = a.start + 2 * 86'400;
  EXPECT_EQ(Runner({a, b}).channel("Arena Sports 1 HD").rows("a"), (Rows{{"Arena Sports 1 HD", 2}}));
}

// What matters is the programme on air ten minutes after the start. For a 23:30 game the lambda's
// programme runs from 23:20 to 23:45 and so covers 23:40. A general football show leaves the
// channel available, but a film or another scheduled game takes it away.
TEST(MatchNetwork, BusyWithSomethingElseAtKickoff) {
  G g{.league = "NCAA Football", .broadcasters = {"ZSN"}, .title = "Otters at Herons"};
  G other{.id = "o", .home = kFoxes, .away = kBadgers, .start = g.start - H, .title = "O"};
  auto at_kickoff = [&](const char* title) {
    return Runner({g, other}).channel("ZSN", "zsn").prog("zsn", title, g.start - 600, g.start + 900).rows();
  };
  EXPECT_EQ(at_kickoff("College Football Tonight"), (Rows{{"ZSN", 2}}));
  EXPECT_EQ(at_kickoff("The Long Film"), Rows{});
  EXPECT_EQ(at_kickoff("College Football: Foxes at Badgers"), Rows{});
  // A programme ending at the kickoff mark is no longer on.
  EXPECT_EQ(Runner({g}).channel("ZSN", "zsn").prog("zsn", "The Long Film", g.start - H, g.start + 600).rows(),
            (Rows{{"ZSN", 2}}));
}

// A team's own channel matches only if the game is untitled, its time is settled, and no other
// game that day fits the channel's name.
TEST(MatchOwn, TeamChannelOfAnUntitledGame) {
  const char* name = "Northport Otters TV";
  EXPECT_EQ(Runner({G{}}).channel(name).rows(), (Rows{{name, 3}}));
  EXPECT_EQ(Runner({G{.title = "Season Opener"}}).channel(name).rows(), Rows{});
  EXPECT_EQ(Runner({G{.tbd = true}}).channel(name).rows(), Rows{});
  // The Pilots also play for Northport, an hour later and on the same match day, so the channel
  // could belong to either game.
  G other{.id = "o", .home = kPilots, .away = kFoxes, .start = G{}.start + H};
  EXPECT_EQ(Runner({G{}, other}).channel(name).rows(), Rows{});
  // Games at 07:59 and 08:00 UTC are on different days; 23:00 and 07:00 the next morning share one.
  G morning{.start = kDay0 + 8 * H};
  other.start = kDay0 + 8 * H - 60;
  EXPECT_EQ(Runner({morning, other}).channel(name).rows(), (Rows{{name, 3}}));
  G night{.start = kDay0 + 23 * H};
  other.start = kDay0 + 31 * H;
  EXPECT_EQ(Runner({night, other}).channel(name).rows(), Rows{});
}

// A day number is the time less 28'800 seconds, divided by 86'400 and rounded down: 28'799 gives
// -1, where plain integer division would give 0. INT64_MIN lies 55'808 seconds beyond a multiple
// of 86'400, and 55'808 + 28'800 is still under one day, so the expected value is one below the
// truncated quotient.
TEST(MatchDay, RunsFrom0800To0800Utc) {
  EXPECT_NE(match_day(kDay0 + 8 * H - 1), match_day(kDay0 + 8 * H));
  EXPECT_EQ(match_day(kDay0 + 23 * H), match_day(kDay0 + 31 * H));
  EXPECT_EQ(match_day(28'800), 0);
  EXPECT_EQ(match_day(28'799), -1);
  EXPECT_EQ(match_day(INT64_MIN), INT64_MIN / 86'400 - 1);
  EXPECT_EQ(match_day(INT64_MAX), (INT64_MAX - 28'800) / 86'400);
}

TEST(MatchProgramme, GuideNamesTheGame) {
  G g{};
  Runner r({g});
  r.channel("Sports 1", "s1").prog("s1", "Otters at Herons", g.start - 600, g.start + 3 * H);
  r.channel("Sports 2", "s2").prog("s2", "Evening Film", g.start - 600, g.start + 3 * H);
  // Too short to hold the game, and before the game: the channel is a candidate but not matched.
  r.channel("Sports 3", "s3").prog("s3", "Otters at Herons", g.start - 600, g.start + H);
  // It shares the guide of "Sports 1", yet the name match wins: it is listed first although added
  // last, and it carries no programme title.
  r.channel("NBA: Otters vs Herons", "s1");
  EXPECT_EQ(r.rows(), (Rows{{"NBA: Otters vs Herons", 0}, {"Sports 1", 1}}));
  EXPECT_EQ(r.kinds["g1"][1].title, "Otters at Herons");
  EXPECT_EQ(r.events[0].broadcasts[1].programme_title, "Otters at Herons");
  EXPECT_EQ(r.events[0].broadcasts[0].programme_title, "");
}

// Without a settled time, a programme that begins 30 hours after the listed start still counts.
// One that begins 36 hours after it, or ends 12 hours before it, does not.
TEST(MatchProgramme, TbdGameTakesAnyProgrammeOfItsWindow) {
  G g{.tbd = true};
  auto with = [&](int64_t start, int64_t stop) {
    return Runner({g}).channel("Sports 1", "s1").prog("s1", "Herons v Otters", start, stop).rows();
  };
  EXPECT_EQ(with(g.start + 30 * H, g.start + 32 * H), (Rows{{"Sports 1", 1}}));
  EXPECT_EQ(with(g.start + 36 * H, g.start + 38 * H), Rows{});
  EXPECT_EQ(with(g.start - 14 * H, g.start - 12 * H), Rows{});
}

TEST(MatchRun, ProgrammesCutToTheWindow) {
  G first{.start = kDay0}, last{.id = "g2", .start = kDay0 + 86'400};
  auto first_game = game(first);
  Prepared a = Prepared::make(*first_game);
  Index ix = Index::build({game_tokens(a)});
  // The window reaches from a day before the first start to 36 hours after the last. A programme
  // is kept if it stops after lo and starts before hi, so those that only touch an edge are
  // dropped, and so is channel 8, which has no other.
  const int64_t lo = first.start - 86'400, hi = last.start + 129'600;
  PlainGuide guide;
  guide["x"] = {{"Otters Replay", "", lo - H, lo}, {"Otters Live", "", lo, lo + 1}, {"Otters Late", "", hi - 1, hi + H},
                {"Otters Next", "", hi, hi + H}};
  guide["y"] = {{"Otters Replay", "", lo - H, lo}};
  Kept k = keep_channels({{7, "Sports 1", "x"}, {8, "Sports 2", "y"}, {9, "Sports 3", ""}}, share(guide), ix, lo, hi);
  ASSERT_EQ(k.channels.size(), 1u);
  EXPECT_EQ(k.channels[0].id, 7);
  ASSERT_EQ(k.progs[7].size(), 2u);
  EXPECT_EQ(k.progs[7][0].title, "Otters Live");
  EXPECT_EQ(k.progs[7][1].folded, "otters late");
  // The token index holds positions in the kept channel list, not channel ids: 0 stands for
  // channel 7. The position appears once although two kept programmes contain the word.
  EXPECT_EQ(k.by_token.at("otters"), std::vector<uint32_t>{0});
}

TEST(MatchRun, WriteBackByGameId) {
  G g{};
  auto shared = game(g);
  // The copy keeps the id "g1" while teams and start change, so two different games compete for
  // one result entry.
  G later = g;
  later.home = kFoxes;
  later.away = kBadgers;
  later.start = g.start + H;
  std::vector<events::Event> evs = {untitled(shared), untitled(shared), untitled(game(later))};
  // This event has no game, so the matcher must leave its list alone.
  events::Event ppv;
  ppv.broadcasts = {{"Kept", "", "", 99, false}};
  evs.push_back(ppv);
  std::vector<LiveChannel> chans = {{1, "Otters vs Herons", ""}, {2, "Foxes vs Badgers", ""}};
  fill(evs, chans, {});
  // One id: every event ends with the list of the later game.
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(evs[k].broadcasts.size(), 1u) << k;
    EXPECT_EQ(evs[k].broadcasts[0].channel_id, 2) << k;
  }
  EXPECT_EQ(evs[3].broadcasts, ppv.broadcasts);
}

TEST(MatchRun, EdgesOfTheInputs) {
  // No games: nothing changes.
  std::vector<events::Event> none(1);
  none[0].broadcasts = {{"Kept", "", "", 1, false}};
  fill(none, {{1, "Otters vs Herons", ""}}, {});
  EXPECT_EQ(none[0].broadcasts.size(), 1u);
  // No channels: every game's list is emptied.
  std::vector<events::Event> one = {untitled(game(G{}))};
  one[0].broadcasts = {{"Old", "", "", 1, false}};
  fill(one, {}, {});
  EXPECT_TRUE(one[0].broadcasts.empty());
  // Two channels of one id are both matched.
  std::vector<events::Event> two = {untitled(game(G{}))};
  fill(two, {{5, "Otters vs Herons", ""}, {5, "Otters @ Herons HD", ""}}, {});
  EXPECT_EQ(two[0].broadcasts.size(), 2u);
}

// Adding a window to such starts, or taking the length of a programme from INT64_MIN to INT64_MAX,
// would overflow, which is undefined for signed integers. The start / 2 game also puts the two
// games enormously far apart. Only the upper bound of three rows, one per channel, is fixed; which
// of them match is left open.
TEST(MatchRun, TimesOfAnySizeSaturate) {
  for (int64_t start : {INT64_MIN, INT64_MIN + 1, INT64_MAX - 1, INT64_MAX}) {
    for (bool tbd : {false, true}) {
      Runner r({G{.start = start, .broadcasters = {"ZSN"}, .tbd = tbd}, G{.id = "g2", .start = start / 2}});
      r.channel("ZSN", "z").channel("Otters v Herons 7:30", "z").channel("Northport Otters TV", "z");
      r.prog("z", "Otters at Herons", INT64_MIN, INT64_MAX).prog("z", "Herons v Otters", INT64_MAX - 1, INT64_MAX);
      EXPECT_LE(r.rows().size(), 3u) << start;
    }
  }
}

}  // namespace
}  // namespace tulvitv::sportsmatch
