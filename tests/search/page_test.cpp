// The search screen's plain decisions: the caption block, Enter's target, the keyboard strip's
// rows and highlight, the start text of a game card and the box width.
#include <gtest/gtest.h>

#include "app/search/rules_page.hpp"
#include "support/tz.hpp"

namespace tulvitv::app::search {
namespace {

// Sets just an id and a name, so what the tests see about kind, programme or subtitle comes from
// the list an item sits in, not from the item.
api::Item item(int64_t id, std::string name) {
  api::Item it;
  it.id = id;
  it.name = std::move(name);
  return it;
}

// Takes times in Unix seconds; an end of 0 stands for a game whose end isn't known.
events::Event game(std::string title, std::string league, std::string state, int64_t start, int64_t end) {
  events::Event e;
  e.title = std::move(title);
  e.league = std::move(league);
  e.state = std::move(state);
  e.start = start;
  e.end = end;
  return e;
}

// Lets a test compare a whole list of rows at once, so a failure prints the titles that were
// there.
std::vector<std::string> titles(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.title);
  return out;
}

// Knows no programme for any channel, so rows built with it have to cope without a title.
const NowTitle kNone = [](int64_t) { return std::optional<std::string>(); };

}  // namespace

TEST(SearchPage, Captions) {
  struct Case {
    size_t total;
    bool fuzzy, tv, loading;
    std::array<size_t, 3> kinds;
    std::string head, body;
  };
  // Values run total, fuzzy, tv, loading, then the results per kind, which add up to the total: 0
  // + 40 + 5 = 45. That row gets the "up to 40" wording because one kind has reached 40. The Enter
  // hint shows with tv off and stays away with tv on.
  const std::vector<Case> cases{
      {1, false, true, false, {1, 0, 0}, "1 result for \u201Coffice\u201D", ""},
      {2, false, true, false, {1, 1, 0}, "2 results for \u201Coffice\u201D", ""},
      {45, false, true, false, {0, 40, 5}, "Showing up to 40 of each for \u201Coffice\u201D", ""},
      {2, false, false, false, {2, 0, 0},
       "2 results for \u201Coffice\u201D \u00B7 Enter opens the first \u00B7 Down arrow moves to the results", ""},
      {3, true, false, false, {0, 3, 0}, "Did you mean", "Nothing matches \u201Coffice\u201D; these titles are close."},
      {0, false, false, true, {0, 0, 0}, "Nothing found for \u201Coffice\u201D",
       "Your lists are still loading. Try again in a moment."},
      {0, false, false, false, {0, 0, 0}, "Nothing found for \u201Coffice\u201D",
       "Check the spelling or try a shorter word. Search matches titles only; adult titles stay hidden while "
       "parental control is locked."},
  };
  for (const auto& c : cases) {
    // The kinds come before the two flags here but after them in Case. Both flags are bool, so
    // swapping them would still compile.
    const Caption got = caption(c.total, c.fuzzy, "office", c.kinds, c.tv, c.loading);
    EXPECT_EQ(got.head, c.head);
    EXPECT_EQ(got.body, c.body);
  }
}

TEST(SearchPage, EnterOpensTheFirstResultInItsOrder) {
  const std::vector<api::Item> live{item(1, "Channel")}, on_now{item(2, "On Now")}, films{item(3, "Film")},
      series{item(4, "Show")}, none;
  const std::vector<events::Event> games{game("Arsenal vs Chelsea", "Premier League", "in", 0, 0)}, no_games;
  // Takes the lists in the order Enter tries them: channels, on now, games, films, series. Lists
  // wants the games last, so the call below reorders them; the four item lists share one type, and
  // a mix-up there would compile.
  auto target = [&](const std::vector<api::Item>& a, const std::vector<api::Item>& b,
                    const std::vector<events::Event>& g, const std::vector<api::Item>& c,
                    const std::vector<api::Item>& d, bool fuzzy = false, bool tv = false) {
    return enter_target(Lists{a, b, c, d, g}, fuzzy, tv);
  };
  // From here each check empties one more list from the front, so the first list with anything in
  // it supplies the target. An on-now hit opens as a Live item, just as a channel does.
  EXPECT_EQ(target(live, on_now, games, films, series), (Go{Go::Item{live[0], api::Kind::Live}}));
  EXPECT_EQ(target(none, on_now, games, films, series), (Go{Go::Item{on_now[0], api::Kind::Live}}));
  EXPECT_EQ(target(none, none, games, films, series), (Go{Go::Event{games[0]}}));
  EXPECT_EQ(target(none, none, no_games, films, series), (Go{Go::Item{films[0], api::Kind::Movie}}));
  EXPECT_EQ(target(none, none, no_games, none, series), (Go{Go::Item{series[0], api::Kind::Series}}));
  EXPECT_FALSE(target(none, none, no_games, none, none));
  EXPECT_FALSE(target(live, none, no_games, none, none, true, false)) << "a fuzzy result is never opened by Enter";
  EXPECT_FALSE(target(live, none, no_games, none, none, false, true)) << "the TV layout only moves the focus";
}

TEST(SearchPage, StripRows) {
  std::vector<api::Item> many;
  for (int i = 0; i < 30; ++i) many.push_back(item(i, "Item " + std::to_string(i)));
  // Results: at most 20, in the screen's order, with their subtitles.
  const NowTitle news = [](int64_t id) { return id == 1 ? std::optional<std::string>("Evening News") : std::nullopt; };
  const std::vector<api::Item> two{item(1, "One"), item(2, "Two")}, none;
  const std::vector<events::Event> games{game("Arsenal vs Chelsea", "Premier League", "in", 100, 0)};
  // The lists hold 2 + 2 + 30 + 0 + 1 = 35 entries, cut to 20: channels at 0 and 1, on now at 2
  // and 3, the game at 4, then 15 films. Only id 1 has a programme, so each pair shows a channel
  // with a title and one without. The game began at 100, before the 200 passed as now.
  const auto rows = result_rows(Lists{two, two, many, none, games}, 200, news);
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows[0].subtitle, "Evening News");
  EXPECT_EQ(rows[1].subtitle, "Channel");
  EXPECT_EQ(rows[2].title, "Evening News");
  EXPECT_EQ(rows[2].subtitle, "One");
  EXPECT_EQ(rows[3].title, "");
  EXPECT_EQ(rows[4].subtitle, "Live \u00B7 EPL");
  EXPECT_EQ(rows[5].subtitle, "Movie");

  // The empty box: 8 recents, 8 live, 6 films, 6 series; no recents in Kids mode.
  const std::vector<std::string> recents{"a", "b", "c", "d", "e", "f", "g", "h"};
  // With 30 entries in each list the caps decide the count. Live rows start at index 8 and films
  // at 8 + 8 = 16.
  const auto start = start_rows(recents, false, many, many, many, kNone);
  EXPECT_EQ(start.size(), 8u + 8 + 6 + 6);
  EXPECT_EQ(start.front().go, (Go{Go::Query{"a"}}));
  EXPECT_EQ(start[8].subtitle, "");
  EXPECT_EQ(start[16].subtitle, "New movie");
  EXPECT_EQ(start.back().subtitle, "New series");
  // The 8 rows left are all live ones; the recents passed in add nothing.
  EXPECT_EQ(start_rows(recents, true, many, none, none, kNone).size(), 8u);
  EXPECT_EQ(titles(start_rows(recents, true, none, none, none, kNone)), std::vector<std::string>{});

  // The highlight past the end clamps; no rows, no highlight.
  EXPECT_EQ(strip_clamp(25, 20), 19u);
  EXPECT_EQ(strip_clamp(3, 20), 3u);
  EXPECT_FALSE(strip_clamp(3, 0));
  EXPECT_FALSE(strip_clamp(std::nullopt, 5));
}

TEST(SearchPage, GameLines) {
  tulvitv::testing::TzGuard tz("UTC");
  // The expected texts are clock times, so they hold only with the zone pinned to UTC above. From
  // 10:00, 7200 s back is 8:00 AM, and 36,000 s ahead is 8:00 PM the same day.
  const int64_t now = 1'767'261'600;  // Thu 2026-01-01 10:00 UTC
  struct Case {
    events::Event e;
    GameLine want;
  };
  const std::vector<Case> cases{
      {game("A vs B", "Premier League", "in", now + 3600, 0), {true, "EPL"}},   // "in" before its start
      {game("A vs B", "NBA", "pre", now - 60, 0), {true, "NBA"}},                // started, no end
      {game("A vs B", "NBA", "pre", now - 7200, now - 60), {false, "8:00 AM \u00B7 NBA"}},  // ended
      {game("A vs B", "Premier League", "pre", now + 36'000, 0), {false, "8:00 PM \u00B7 EPL"}},
      {game("A vs B", "Premier League", "pre", now + 36'000 + 86'400, 0), {false, "Tomorrow 8:00 PM \u00B7 EPL"}},
      {game("A vs B", "Champions League", "pre", now + 3 * 86'400, 0), {false, "Sun, Jan 4 10:00 AM \u00B7 UCL"}},
  };
  // The start time is printed to tell which case failed, as the titles are all alike.
  for (const auto& c : cases) EXPECT_EQ(game_line(c.e, now), c.want) << c.e.start;
}

TEST(SearchPage, BoxWidthAndLiveCount) {
  // 56 comes off in every case: a 1288 wide page gives 720 - 56 = 664. With the last flag false
  // another 106 goes, so 358 leaves 196.
  EXPECT_EQ(box_width(false, 1288, true), 720 - 56);
  EXPECT_EQ(box_width(false, 300, true), 280 - 56);
  EXPECT_EQ(box_width(true, 358, true), 358 - 56);
  EXPECT_EQ(box_width(true, 358, false), 358 - 56 - 106);
  EXPECT_EQ(live_now_shown(true, 358), 3u);
  EXPECT_EQ(live_now_shown(false, 1288), 2u * 5);
  EXPECT_EQ(live_now_shown(false, 100), 2u);
  // Counts characters, not bytes: this text is 5 bytes in UTF-8, as each accented letter takes
  // two.
  EXPECT_EQ(chars("\u00E9t\u00E9"), 3u);
}

}  // namespace tulvitv::app::search
