// The list rules: which events a list shows, which broadcasts lead to a current channel, where
// today's list ends, and the other feeds of the watched game.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>

#include "events/lists.hpp"
#include "support/tz.hpp"

namespace tulvitv::events {
namespace {

using testing::TzGuard;

constexpr int64_t kEarliest = std::numeric_limits<int64_t>::min();
constexpr int64_t kLatest = std::numeric_limits<int64_t>::max();

// 2024-03-06 12:00:00 UTC, a Wednesday far from any clock change.
constexpr int64_t kNoon = 1'709'726'400;

Broadcast bc(int64_t id, std::string name = "", bool flag = false) {
  Broadcast b;
  b.channel_id = id;
  b.channel_name = std::move(name);
  b.flag = flag;
  return b;
}

Event ev(std::string title, const char* state, int64_t start, int64_t end, std::vector<Broadcast> b = {bc(1)}) {
  Event e;
  e.title = std::move(title);
  e.state = state;
  e.start = start;
  e.end = end;
  e.broadcasts = std::move(b);
  return e;
}

Lookup channels(std::map<int64_t, std::string> m) {
  return [m = std::move(m)](int64_t id) -> std::optional<std::string> {
    auto f = m.find(id);
    if (f == m.end()) return std::nullopt;
    return f->second;
  };
}

std::vector<std::string> titles(const std::vector<Event>& es) {
  std::vector<std::string> out;
  for (const auto& e : es) out.push_back(e.title);
  return out;
}

TEST(MatchChannels, CurrentChannelsOnceWithoutReruns) {
  auto look = channels({{1, "Sports 1"}, {2, "ESPN Classic"}, {3, "Arena"}, {4, "Arena 2"}});
  std::vector<Broadcast> in = {
      bc(9, "Gone"),                 // no longer in the catalogue
      bc(2),                         // the current name is a rerun channel
      bc(1),                         // takes the current name
      bc(1, "Sports 1 HD"),          // the same channel again
      bc(3, "Arena REPLAY"),         // its own name is a rerun name: id not taken …
      bc(3, "Arena", true),          // … so the plain one is kept
      bc(4, "Highlights Extra"),
  };
  auto out = match_channels(in, look);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].channel_id, 1);
  EXPECT_EQ(out[0].channel_name, "Sports 1");
  EXPECT_EQ(out[1].channel_id, 3);
  EXPECT_EQ(out[1].channel_name, "Arena");
  EXPECT_TRUE(out[1].flag);
  EXPECT_TRUE(match_channels(in, Lookup{}).empty());
}

TEST(Cutoff, NoonOfTheNextLocalDay) {
  struct Case {
    const char* tz;
    int64_t now;
    int64_t want;
  } cases[] = {
      // 23:30 and 00:30 local (UTC+2, no clock changes): noon of the next day, noon of the day after.
      {"XST-2", kNoon + 9 * 3'600 + 1'800, kNoon + 86'400 - 7'200},
      {"XST-2", kNoon + 10 * 3'600 + 1'800, kNoon + 2 * 86'400 - 7'200},
      {"UTC0", kNoon, kNoon + 86'400},
      // The next midnight is skipped (clocks jump from 00:00 to 01:00): now + 86,400.
      {"America/Sao_Paulo", 1'541'296'800, 1'541'296'800 + 86'400},
      // The next midnight happens twice (clocks go back from 01:00 to 00:00): the earlier one.
      // 2024-11-03 04:00 UTC is 00:00 EDT; an hour later it is 00:00 EST again.
      {"EST5EDT,M3.2.0,M11.1.0/1", 1'730'606'400 - 7'200, 1'730'606'400 + 43'200},
      // Far outside the calendar: now + 86,400, saturating.
      {"UTC0", kLatest, kLatest},
      {"UTC0", kEarliest, kEarliest + 86'400},
  };
  for (const auto& c : cases) {
    TzGuard tz(c.tz);
    EXPECT_EQ(cutoff(c.now), c.want) << c.tz << " @" << c.now;
  }
}

TEST(ListedHere, TimeRules) {
  TzGuard tz("UTC0");
  const int64_t now = kNoon;
  const int64_t cut = cutoff(now);  // tomorrow noon
  auto look = channels({{1, "Sports 1"}});
  std::vector<Event> in = {
      ev("started 43199 ago", "pre", now - 43'199, 0),
      ev("started 43200 ago", "pre", now - 43'200, 0),
      ev("at cutoff", "pre", cut, 0),
      ev("before cutoff", "pre", cut - 1, 0),
      ev("in past end", "in", now - 7'200, now - 1),
      ev("pre past end", "pre", now - 7'200, now - 1),
      ev("post future end", "post", now - 60, now + 3'600),
      ev("ends later", "pre", now - 60, now + 1),
  };
  EXPECT_EQ(titles(listed_here(in, now, look)),
            (std::vector<std::string>{"started 43199 ago", "in past end", "ends later", "before cutoff"}));
}

TEST(ListedHere, ChannelsOrderAndMadeUp) {
  TzGuard tz("UTC0");
  const int64_t now = kNoon;
  Event classic = ev("classic only", "pre", now + 60, 0, {bc(2, "Sports CLASSIC")});
  Event made_up_classic = classic;
  made_up_classic.title = "made up classic";
  made_up_classic.made_up = true;
  Event made_up_bare = ev("made up bare", "pre", now + 60, 0, {});
  made_up_bare.made_up = true;
  std::vector<Event> in = {
      ev("later", "pre", now + 600, 0),       ev("equal a", "pre", now + 60, 0), classic, made_up_classic,
      ev("gone channel", "pre", now, 0, {bc(7)}), made_up_bare,  ev("equal b", "pre", now + 60, 0),
      ev("renamed later", "pre", now + 900, 0, {bc(2, "Sports Classic"), bc(2, "Sports 2")}),
  };
  auto look = channels({{1, "Sports 1"}, {2, "Sports 2"}});
  EXPECT_EQ(titles(listed_here(in, now, look)),
            (std::vector<std::string>{"equal a", "made up classic", "made up bare", "equal b", "later",
                                      "renamed later"}));
  // Without a Live catalogue only the made-up events are left.
  EXPECT_EQ(titles(listed_here(in, now, Lookup{})),
            (std::vector<std::string>{"made up classic", "made up bare"}));
}

TEST(Visible, ExtremeTimesStayClean) {
  std::vector<Event> in = {ev("a", "pre", kEarliest, kLatest), ev("b", "in", kLatest - 1, kEarliest), ev("c", "pre", 0, kEarliest)};
  for (int64_t now : {kEarliest, int64_t{0}, kLatest})
    for (int64_t cut : {kEarliest, int64_t{0}, kLatest}) {
      auto list = in;
      visible(list, now, cut);
      for (const auto& e : list) EXPECT_LT(e.start, cut);
    }
  auto list = in;
  visible(list, 0, kLatest);
  EXPECT_EQ(titles(list), (std::vector<std::string>{"c", "b"}));
}

TEST(OtherFeeds, NewestLiveGameOnTheWatchedChannel) {
  const int64_t now = kNoon;
  auto look = channels({{1, "Watched"}, {2, "Two"}, {3, "Three"}, {4, "Four"}, {5, "Five"}});
  std::vector<Event> in = {
      ev("two hours", "in", now - 7'200, 0, {bc(1), bc(2)}),
      ev("one hour", "pre", now - 3'600, now + 3'600, {bc(3), bc(1), bc(4, "", true)}),
      ev("not on watched", "in", now - 60, 0, {bc(5)}),
  };
  EXPECT_EQ(other_feeds(in, 1, now, look), (std::vector<int64_t>{4, 3}));

  // Six hours is too old, even "in"; a game only on the watched channel has no other feed.
  std::vector<Event> old = {ev("six hours", "in", now - 21'600, 0, {bc(1), bc(2)}),
                            ev("alone", "in", now - 60, 0, {bc(1)})};
  EXPECT_TRUE(other_feeds(old, 1, now, look).empty());
  old[1].start = now - 21'599;
  old[0].start = now - 21'599;  // equal starts: the later one in the list wins
  EXPECT_TRUE(other_feeds(old, 1, now, look).empty());
  std::swap(old[0], old[1]);
  EXPECT_EQ(other_feeds(old, 1, now, look), (std::vector<int64_t>{2}));

  // "post" is never a candidate, a game yet to start only when "in"; extreme times stay clean.
  std::vector<Event> odd = {ev("post", "post", now - 60, 0, {bc(1), bc(2)}),
                            ev("future", "pre", now + 60, 0, {bc(1), bc(3)}),
                            ev("far", "in", kEarliest, kLatest, {bc(1), bc(4)})};
  EXPECT_TRUE(other_feeds(odd, 1, now, look).empty());
  odd[1].state = "in";
  EXPECT_EQ(other_feeds(odd, 1, now, look), (std::vector<int64_t>{3}));
  EXPECT_TRUE(other_feeds(odd, 1, kEarliest, look).size() <= 1);
}

}  // namespace
}  // namespace tulvitv::events
