// The demo provider's tables on a fixed clock: catalogues under the switches, the guide, the
// details and the seeded profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "demo/demo.hpp"
#include "support/temp.hpp"

namespace tulvitv {
namespace {

using api::Kind;
using testing::EnvGuard;

// A half-hour mark (1,764,000,000 is a multiple of 1,800) and ten minutes after it.
constexpr int64_t MARK = 1'764'000'000;
constexpr int64_t NOW = MARK + 600;
// The clock gives milliseconds, and the extra 250 must vanish when the code under test turns them
// into seconds: the results below are compared with NOW exactly.
const demo::Clock fixed = [] { return NOW * 1000 + 250; };

// Builds an environment from name and value pairs. An empty value still leaves the variable set,
// which the switches treat differently from an absent one.
platform::Env env_with(std::initializer_list<std::pair<const char*, const char*>> vars) {
  platform::Env e;
  for (auto [k, v] : vars) e.set(k, v);
  return e;
}

// The pointer leads into the list passed in, so that list must outlive it. An id that isn't there
// gives null, hence the ASSERT_TRUE before the pointer is used in the loops.
const api::Item* find(const demo::Lists& l, int64_t id) {
  for (const auto& it : l.items)
    if (it.id == id) return &it;
  return nullptr;
}

TEST(DemoCatalog, LiveListUnderTheSwitches) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> vars;
    size_t cats, items;
    std::optional<std::string> adult_cat;  // id of "Adult Cartoons"
  };
  // The counts add up from blocks: 24 channels in 6 categories, plus 34 US networks in one more
  // (58 in 7), plus two cartoon channels in another (60 in 8). KESTO_MADE_UP takes the US block
  // out, so with KESTO_KIDS it leaves 24 + 2 = 26. Being set is what counts: "" and even "no" turn
  // a switch on.
  const std::vector<Case> cases{
      {{}, 7, 58, std::nullopt},
      {{{"KESTO_MADE_UP", ""}}, 6, 24, std::nullopt},
      {{{"KESTO_KIDS", "1"}}, 8, 60, "8"},
      {{{"KESTO_KIDS", ""}, {"KESTO_MADE_UP", "no"}}, 7, 26, "7"},
  };
  for (const auto& c : cases) {
    platform::Env e;
    for (auto [k, v] : c.vars) e.set(k, v);
    // Must be in place before the catalogue is built, and lasts for one pass of the loop, so no
    // case sees the switches of the one before.
    EnvGuard g(e);
    auto l = demo::catalog(Kind::Live);
    // The item count differs in all four cases, so it is enough to tell which one failed.
    SCOPED_TRACE(c.items);
    EXPECT_EQ(l.categories.size(), c.cats);
    ASSERT_EQ(l.items.size(), c.items);
    for (int64_t id = 1000; id <= 1023; ++id) EXPECT_TRUE(find(l, id)) << id;
    // With made-up channels and cartoons together, index 6 holds "Adult Cartoons" instead, so the
    // US name is looked for only where no cartoon category is expected.
    if (c.cats >= 7 && !c.adult_cat) { EXPECT_EQ(l.categories[6].name, "US Networks"); }
    if (c.adult_cat) {
      // The category's id follows its place in the list: "8" after the US networks, "7" when they
      // are left out. Code that looks for it must not rely on a fixed id.
      EXPECT_EQ(l.categories.back().id, *c.adult_cat);
      EXPECT_EQ(l.categories.back().name, "Adult Cartoons");
      for (int64_t id : {1200, 1201}) {
        const api::Item* it = find(l, id);
        ASSERT_TRUE(it);
        EXPECT_EQ(it->category_id, *c.adult_cat);
        EXPECT_FALSE(it->adult);  // only the category's name marks them
      }
      EXPECT_EQ(find(l, 1201)->name, "Late Toons 2");
      EXPECT_EQ(find(l, 1201)->num, 202);
    }
  }
  EnvGuard g(platform::Env{});
  auto l = demo::catalog(Kind::Live);
  const api::Item* first = find(l, 1000);
  EXPECT_EQ(first->name, "City News 24");
  EXPECT_EQ(first->num, 1);
  EXPECT_EQ(first->archive_days, 3);
  EXPECT_EQ(first->category_id, "1");
  EXPECT_TRUE(first->provider_name.empty());
  EXPECT_EQ(find(l, 1023)->category_id, "6");
  EXPECT_EQ(find(l, 1004)->archive_days, 0);
  // Only the US networks went through the name tidying, and they keep their provider names.
  for (int64_t id = 1100; id <= 1133; ++id) {
    // Ids and channel numbers run in step: 1100 has number 101 and 1133, the last of the 34, has
    // 134.
    const api::Item* it = find(l, id);
    ASSERT_TRUE(it);
    EXPECT_EQ(it->category_id, "7");
    EXPECT_EQ(it->num, id - 1100 + 101);
    EXPECT_FALSE(it->provider_name.empty()) << id;
  }
  EXPECT_EQ(find(l, 1100)->provider_name, "US: CBS 2 NEW YORK (WCBS)");
  EXPECT_NE(find(l, 1100)->name, "US: CBS 2 NEW YORK (WCBS)");
}

TEST(DemoCatalog, FilmsAndSeries) {
  EnvGuard g(platform::Env{});
  auto films = demo::catalog(Kind::Movie);
  auto series = demo::catalog(Kind::Series);
  // The counts fix the category of each item: 20 films over 5 categories make four each, so 1006
  // (index 6, 6 / 4 = 1) falls in "2" and 1019 in "5". Series go three to a category, so 1011 (11
  // / 3 = 3) falls in "4".
  ASSERT_EQ(films.items.size(), 20u);
  ASSERT_EQ(series.items.size(), 12u);
  EXPECT_EQ(films.categories.size(), 5u);
  EXPECT_EQ(series.categories, films.categories);
  EXPECT_EQ(films.categories[4].name, "Sci-Fi");

  std::set<int64_t> undated;
  for (const auto& it : films.items) {
    EXPECT_FALSE(it.year.empty());
    if (it.released.empty()) undated.insert(it.id);
  }
  // One film in five has no release date, though its year is still filled in. The twelve series
  // end at 1011, so only the first two of these ids turn up among them.
  EXPECT_EQ(undated, (std::set<int64_t>{1004, 1009, 1014, 1019}));
  undated.clear();
  for (const auto& it : series.items) {
    if (it.released.empty()) undated.insert(it.id);
    EXPECT_NE(it.category_id, "5");  // three per category leaves the last one empty
  }
  EXPECT_EQ(undated, (std::set<int64_t>{1004, 1009}));

  const api::Item* red = find(films, 1000);
  EXPECT_EQ(red->name, "Red Horizon");
  EXPECT_EQ(red->year, "2012");
  EXPECT_EQ(red->released, "2012-01-15");
  EXPECT_DOUBLE_EQ(red->rating, 5.5);
  EXPECT_EQ(red->added, 1'700'000'000);
  EXPECT_EQ(red->ext, "mp4");
  const api::Item* kite = find(films, 1006);
  EXPECT_EQ(kite->released, "2018-07-15");
  EXPECT_DOUBLE_EQ(kite->rating, 8.5);
  EXPECT_EQ(kite->category_id, "2");
  // The years start over after twelve items: index 0 gives 2012, index 6 gives 2018 and index 12
  // gives 2012 again.
  EXPECT_EQ(find(films, 1012)->year, "2012");
  EXPECT_EQ(find(films, 1019)->category_id, "5");
  // Each step in the list adds an hour to the time of adding, here 19 hours after film 1000.
  EXPECT_EQ(find(films, 1019)->added, 1'700'000'000 + 19 * 3'600);
  EXPECT_EQ(find(series, 1011)->name, "Weekend Chefs");
  EXPECT_EQ(find(series, 1011)->category_id, "4");
  EXPECT_EQ(find(series, 1001)->released, find(films, 1001)->released);
}

// Checks that each channel's programmes join up and cover the whole window, and that the start is
// staggered from channel to channel.
TEST(DemoGuide, FromFourHoursBackToTenHoursAhead) {
  EnvGuard g(platform::Env{});
  auto live = demo::catalog(Kind::Live);
  auto guide = demo::epg(live.items, fixed);
  ASSERT_EQ(guide.size(), live.items.size());
  // Seconds from NOW back to the first start. The half-hour mark is 600 s ago, so four hours
  // before it is 4 * 3600 + 600; the next two channels start 900 s and 1,800 s earlier still.
  const std::vector<int64_t> back{4 * 3600 + 600, 4 * 3600 + 1500, 4 * 3600 + 2400};
  for (size_t k = 0; k < live.items.size(); ++k) {
    const auto& list = guide.at(live.items[k].id);
    ASSERT_FALSE(list.empty());
    // The stagger goes by the channel's position in the list, not by its id, and repeats after
    // three channels.
    EXPECT_EQ(NOW - list.front().start, back[k % 3]) << k;
    for (size_t j = 0; j < list.size(); ++j) {
      if (j > 0) { EXPECT_EQ(list[j].start, list[j - 1].stop); }  // no gaps
      EXPECT_GT(list[j].stop, list[j].start);
      EXPECT_EQ(list[j].description, "Sample guide entry for the offline demo.");
    }
    // Together these two say that the last programme is the one that reaches the ten-hour limit:
    // it starts before the limit and no further one is added after it.
    EXPECT_LT(list.back().start, NOW + 36'000);
    EXPECT_GE(list.back().stop, NOW + 36'000);
  }
  // Neighbouring channels show the same pattern shifted by one.
  const auto& a = guide.at(1000);
  const auto& b = guide.at(1001);
  EXPECT_EQ(a[0].title, "Evening Headlines");
  EXPECT_EQ(a[0].stop - a[0].start, 30 * 60);
  EXPECT_EQ(a[1].title, b[0].title);
  EXPECT_EQ(b[0].title, "Match Night \u1D38\u1DA6\u1D5B\u1D49");
  EXPECT_EQ(b[0].stop - b[0].start, 60 * 60);

  // A later item with the same id replaces the earlier one; times before 1970 round down, and
  // what lies before 1970 is cut off: the second item's day starts at −17,100 s and runs 60, 90,
  // 45 and 120 minutes, so the programme on at 1970 ends at 1,800 s (3,600 s if rounded toward zero).
  std::vector<api::Item> two{live.items[0], live.items[0]};
  // One millisecond before 1970 is second −1, whose half-hour mark is −1,800. Four hours back
  // gives −16,200, and the second item's stagger of 900 s makes the −17,100 above.
  auto g2 = demo::epg(two, [] { return int64_t{-1}; });
  ASSERT_EQ(g2.size(), 1u);
  EXPECT_EQ(g2.at(1000).front().start, 0);
  EXPECT_EQ(g2.at(1000).front().stop, 1'800);
  EXPECT_EQ(g2.at(1000).front().title, "Weather Update");
}

TEST(DemoDetails, FilmAndSeries) {
  auto film = demo::details(Kind::Movie, 1000);
  // Differs from the 2012 in the catalogue because the details work from the id itself and not
  // from the place in the list. The years fit 2012 plus the id modulo 12: 1000 leaves 4, so 2016.
  EXPECT_EQ(film.released, "2016");
  EXPECT_EQ(film.rating, "5.5");
  EXPECT_EQ(film.duration, "01:30:00");
  EXPECT_EQ(film.backdrop, "bytes://demo-backdrop.jpg");
  EXPECT_EQ(film.director, "Casey Morgan");
  EXPECT_TRUE(film.cover.empty());
  EXPECT_TRUE(film.seasons.empty());
  EXPECT_EQ(demo::details(Kind::Movie, 1003).rating, "7.0");
  // Any id: the year keeps four digits and the rating stays in the table's range.
  EXPECT_EQ(demo::details(Kind::Movie, -5).released, "2019");
  // INT64_MIN has no positive counterpart, so taking the absolute value of an id would overflow.
  // Three characters is the "5.5" form, with no sign and one decimal.
  EXPECT_EQ(demo::details(Kind::Movie, INT64_MIN).rating.size(), 3u);

  auto show = demo::details(Kind::Series, 1001);
  EXPECT_TRUE(show.duration.empty());
  EXPECT_EQ(show.rating, "6.0");
  ASSERT_EQ(show.seasons.size(), 3u);
  std::vector<int64_t> ids;
  for (const auto& [season, eps] : show.seasons) {
    ASSERT_EQ(eps.size(), 8u);
    for (const auto& e : eps) {
      ids.push_back(e.id);
      // The season is the hundreds part of the id: season 3, episode 8 is 308. The series is not
      // part of it, so an episode id alone doesn't say which show it belongs to.
      EXPECT_EQ(e.id, 100 * season + e.episode_num);
      EXPECT_EQ(e.title, "Episode " + std::to_string(e.episode_num));
      EXPECT_EQ(e.duration, "00:44:00");
    }
  }
  EXPECT_EQ(ids.front(), 101);
  EXPECT_EQ(ids.back(), 308);
}

TEST(DemoFill, SeedsAFreshProfile) {
  EnvGuard g(platform::Env{});
  auto s = store::Store::default_();
  // Starts out empty, so the check below proves that fill() set it.
  std::optional<api::UserInfo> info;
  demo::fill(s, info, fixed);

  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, "Active");
  // 10,368,000 s is 120 days, counted from the clock passed in and not from the machine's time.
  EXPECT_EQ(info->exp_date, NOW + 10'368'000);
  EXPECT_EQ(info->max_connections, 2);
  ASSERT_TRUE(s.account);
  EXPECT_TRUE(s.account->server.ends_with(".invalid"));
  EXPECT_EQ(s.account->username, "demo");
  EXPECT_EQ(s.account->password, "demo");

  ASSERT_EQ(s.announce_cache.size(), 1u);
  EXPECT_EQ(s.announce_cache[0].id, "demo-1");
  EXPECT_EQ(s.announce_cache[0].expires, 0);

  ASSERT_EQ(s.favorites.size(), 4u);
  EXPECT_EQ(s.favorites[0].id, 1004);
  EXPECT_EQ(s.favorites[1].name, "City News 24 \u25C9");  // the stored name, mark and all
  EXPECT_EQ(s.favorites[1].num, 1);
  EXPECT_EQ(s.favorites[2].id, 1008);
  // Channels and films both number from 1000, so 1002 is ambiguous without the kind.
  EXPECT_EQ(s.favorites[3].kind, "Movie");
  EXPECT_EQ(s.favorites[3].id, 1002);
  EXPECT_EQ(s.favorites[3].name, "Paper Moon City");

  ASSERT_EQ(s.recent.size(), 3u);
  EXPECT_EQ(s.recent[2].name, "Metro Live");
  // Oldest first: three days, two days and one day ago.
  EXPECT_EQ(s.recent[2].seen, (std::vector<int64_t>{NOW - 3 * 86'400, NOW - 2 * 86'400, NOW - 86'400}));
  EXPECT_TRUE(s.recent[0].seen.empty());
  EXPECT_EQ(s.first_use, NOW);
  EXPECT_FALSE(s.kids);
  EXPECT_EQ(s.followed_teams, (std::set<std::string>{"Chicago Bears"}));

  ASSERT_EQ(s.resumes.size(), 3u);
  // A film's key holds its id, an episode's key the series id and then the episode id: 103 is
  // season 1, episode 3.
  const std::vector<std::string> keys{"movie_1003", "ep_1001_103", "movie_1010"};
  const std::vector<std::string> names{"Night Run", "The Office Next Door", "The Quiet Room"};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(s.resumes[k].key, keys[k]);
    EXPECT_EQ(s.resumes[k].name, names[k]);
    // 5,400,000 ms is 90 minutes, the same as the "01:30:00" in the film details.
    EXPECT_EQ(s.resumes[k].duration_ms, 5'400'000);
    EXPECT_EQ(s.resumes[k].episode_id, 103);
    // The list is kept newest first, with no two entries updated at the same time.
    if (k > 0) { EXPECT_LT(s.resumes[k].updated, s.resumes[k - 1].updated); }
  }
  EXPECT_EQ(s.resumes[1].kind, "Series");
  EXPECT_EQ(s.resumes[2].position_ms, 3'000'000);
}

TEST(DemoFill, DaysUsed) {
  struct Case {
    // Keeps an absent variable apart from one set to empty text, though both end up at NOW.
    std::optional<const char*> value;
    int64_t first_use;
  };
  // "30" goes back 30 * 86,400 = 2,592,000 s and "-2" goes two days ahead. Text that is not wholly
  // a number counts as absent. Huge day counts saturate: INT64_MAX days become INT64_MAX seconds
  // before the subtraction, and with INT64_MIN the subtraction itself would overflow, so the
  // result stays at INT64_MAX. The twenty-digit value doesn't fit in 64 bits and is refused when
  // parsed.
  const std::vector<Case> cases{
      {"30", NOW - 2'592'000}, {"+30", NOW - 2'592'000}, {" 30", NOW},       {"30 days", NOW},
      {"", NOW},               {"-2", NOW + 172'800},    {std::nullopt, NOW}, {"9223372036854775807", NOW - INT64_MAX},
      {"-9223372036854775808", INT64_MAX}, {"99999999999999999999", NOW},
  };
  for (const auto& c : cases) {
    platform::Env e;
    if (c.value) e.set("KESTO_DAYS_USED", *c.value);
    EnvGuard g(e);
    auto s = store::Store::default_();
    std::optional<api::UserInfo> info;
    demo::fill(s, info, fixed);
    EXPECT_EQ(s.first_use, c.first_use) << (c.value ? *c.value : "(absent)");
  }
}

TEST(DemoFill, KidsAndMadeUpAndTheDemoSettings) {
  {
    // Both switches are set to empty text, which is enough to turn them on. With no PIN given, a
    // built-in one applies.
    EnvGuard g(env_with({{"KESTO_KIDS", ""}, {"KESTO_MADE_UP", ""}}));
    auto s = store::Store::default_();
    std::optional<api::UserInfo> info;
    demo::fill(s, info, fixed);
    EXPECT_TRUE(s.kids);
    EXPECT_TRUE(s.pin_ok("3957"));
    EXPECT_FALSE(s.pin_ok("4826"));
    EXPECT_EQ(s.followed_teams, (std::set<std::string>{"Lantern Bay"}));
  }
  {
    EnvGuard g(env_with({{"KESTO_KIDS", "1"}, {"KESTO_DEMO_PIN", "1234"}, {"KESTO_DEMO_PASSWORD", "wxyz"}}));
    auto s = store::Store::default_();
    std::optional<api::UserInfo> info;
    demo::fill(s, info, fixed);
    EXPECT_TRUE(s.pin_ok("1234"));
    // A PIN from the environment replaces the built-in one and is not accepted alongside it.
    EXPECT_FALSE(s.pin_ok("3957"));
    EXPECT_EQ(s.account->password, "wxyz");
  }
}

}  // namespace
}  // namespace tulvitv
