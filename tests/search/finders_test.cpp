// The finders over a small synthetic catalogue: order and de-duplication, the adult and hidden
// rules, the on-now shelves, games, and the memo keys.
#include <gtest/gtest.h>

#include "app/catalog/intake.hpp"
#include "app/catalog/lists.hpp"
#include "app/search/finders.hpp"
#include "app/search/index.hpp"
#include "catalog/fixture.hpp"
#include "text.hpp"

namespace tulvitv::app::search {
namespace {

using api::Kind;
using testing::fav;
using testing::ids;
using testing::item;
using testing::recent;

constexpr int64_t kNow = 1'700'000'000;  // seconds
constexpr int64_t kNowMs = kNow * 1000;

struct Finders : ::testing::Test {
  CatalogState st;
  store::Store s;

  void SetUp() override {
    // Live: channels 1-6 in News, 7 in the adult category, 8 in Kids Zone.
    std::vector<api::Item> live{item(1, "BBC News", "1"),    item(2, "Sky News", "1"),   item(3, "News 24", "1"),
                                item(4, "Film Four", "1"),   item(5, "Sports One", "1"), item(6, "CNN", "1"),
                                item(7, "Night News", "2"), item(8, "Cartoon News", "3")};
    for (auto& it : live) it.epg_id = "ch" + std::to_string(it.id);
    st.catalogs[Kind::Live].fill(testing::three_cats(), live);
    api::GuideMap g;
    auto on = [](std::string title) { return std::vector<api::Programme>{{std::move(title), "", kNow - 600, kNow + 600}}; };
    g["ch1"] = on("World News Tonight");
    g["ch2"] = on("Breaking Bad");
    g["ch3"] = on("The News Hour");
    // ch4 (Film Four) is off air: its only programme is over.
    g["ch4"] = {{"Earlier News", "", kNow - 7200, kNow - 3600}};
    g["ch5"] = on("Match of the Day");
    g["ch6"] = on("news");
    g["ch7"] = on("Late News");
    g["ch8"] = on("News for Kids");
    st.guide = std::make_shared<const GuideMap>(api::share_lists(std::move(g)));
  }

  void films(std::vector<api::Item> items) { st.catalogs[Kind::Movie].fill(testing::three_cats(), std::move(items)); }
};

// The catalogue's prepared names answer exactly as names prepared one by one.
TEST(SearchIndex, SameAnswersAsPreparedNames) {
  const char* names[] = {"The Office", "  The Office (US)\t", "ÄITI Ja İSTANBUL", "KELVIN \u212A", "Spider-Man: No Way Home", "Breaking Bad", "",
                         "Rock -- Live", "ÉTÉ ½ Straße", "9-1-1", "World Wrestling Entertainment", "--"};
  const char* queries[] = {"the office", "office", "bb", "wwe", "ffice", "--", "été", "straße", "911", "1",
                           "spidermn", "ofise", "wa ho", "", "xyz"};
  std::vector<api::Item> items;
  for (const char* n : names) items.push_back(item(0, n, "1"));
  // Names longer than the head, cut inside a word and inside "é".
  const std::string long_names[] = {"The Office " + std::string(kHeadBytes, 'o') + " Special",
                                    std::string(kHeadBytes - 1, 'b') + "\xC3\xA9t\xC3\xA9 office"};
  for (const auto& n : long_names) items.push_back(item(0, n, "1"));
  Index ix(items);
  ASSERT_EQ(ix.size(), items.size());
  std::vector<uint32_t> scratch;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string_view name = items[i].name;
    EXPECT_EQ(ix.cut(i), i >= std::size(names)) << name;
    if (!ix.cut(i)) EXPECT_EQ(ix.lower(i), store::lower_full(text::trim_space(name)));
    for (const char* q : queries) {
      Query pq = prepare_query(q);
      EXPECT_EQ(rank(ix.name(i), pq), rank(name, q)) << name << " / " << q;
      EXPECT_EQ(fuzzy(ix.words(i), pq, scratch), fuzzy(name, q)) << name << " / " << q;
    }
  }
}

TEST_F(Finders, BestTierFirstOneEntryPerName) {
  films({item(10, "The Matrix Reloaded", "1"), item(11, "The Matrix", "1"), item(12, " the matrix ", "1"),
         item(13, "Matrix", "1"), item(14, "The Animatrix", "1")});
  // 11 equal (12 is the same name), 10 prefix, 13 a word prefix, 14 a substring.
  EXPECT_EQ(ids(find(st, s, Kind::Movie, "The Matrix", false)), (std::vector<int64_t>{11, 10}));
  EXPECT_EQ(ids(find(st, s, Kind::Movie, "matrix", false)), (std::vector<int64_t>{13, 10, 11, 14}));
  // Equal tiers keep catalogue order.
  films({item(20, "Bad Boys", "1"), item(21, "Breaking Bad", "1"), item(22, "Big Bang", "1")});
  EXPECT_EQ(ids(find(st, s, Kind::Movie, "bb", false)), (std::vector<int64_t>{20, 21, 22}));
  // The fuzzy pass ranks by distance.
  films({item(30, "The Ofice", "1"), item(31, "The Office", "1"), item(32, "Offside", "1")});
  EXPECT_EQ(ids(find(st, s, Kind::Movie, "offise", true)), (std::vector<int64_t>{31, 30, 32}));
  EXPECT_TRUE(find(st, s, Kind::Movie, "of", true)->empty());  // too short to guess at
}

// Names far longer than what search reads: found by the words of their head, in the tier that
// head gives, and not by what lies past it; two that differ only past the head are one name.
TEST_F(Finders, LongNamesByTheirHead) {
  const std::string tail(kHeadBytes, '-');
  films({item(60, "Nature " + tail + " Zebra Special", "1"), item(61, "Nature " + tail + " Lion Special", "1"),
         item(62, "Nature Zebra " + tail + std::string(1 << 20, 'x'), "1"), item(63, "Zebra", "1")});
  EXPECT_EQ(ids(find(st, s, Kind::Movie, "zebra", false)), (std::vector<int64_t>{63, 62}));
  EXPECT_EQ(ids(find(st, s, Kind::Movie, "nature", false)), (std::vector<int64_t>{60, 62}));
  EXPECT_EQ(ids(find(st, s, Kind::Movie, "zebar", true)), (std::vector<int64_t>{62, 63}));
  EXPECT_TRUE(find(st, s, Kind::Movie, "lion", false)->empty());
}

TEST_F(Finders, AtMostFortyDistinctNames) {
  std::vector<api::Item> many;
  for (int i = 0; i < 60; ++i) many.push_back(item(100 + i, "Show " + std::to_string(i % 50), "1"));
  films(many);
  auto l = find(st, s, Kind::Movie, "show", false);
  ASSERT_EQ(l->size(), kFindLimit);
  EXPECT_EQ(l->front().id, 100);
  EXPECT_EQ(l->back().id, 139);
}

TEST_F(Finders, AdultTitlesWaitForTheUnlock) {
  films({item(40, "Night Film", "1", true), item(41, "Night Film Two", "2"), item(42, "Night Owl", "1")});
  EXPECT_EQ(ids(find(st, s, Kind::Movie, "night", false)), (std::vector<int64_t>{42}));
  st.unlocked = true;  // no memo clearing: the key changes
  EXPECT_EQ(ids(find(st, s, Kind::Movie, "night", false)), (std::vector<int64_t>{40, 41, 42}));
  st.unlocked = false;
  EXPECT_EQ(ids(find(st, s, Kind::Movie, "night", false)), (std::vector<int64_t>{42}));
}

TEST_F(Finders, ASearchBeforeTheCatalogueIsRedoneAfterIt) {
  st.catalogs.erase(Kind::Movie);
  EXPECT_TRUE(find(st, s, Kind::Movie, "matrix", false)->empty());
  EXPECT_EQ(st.list_memo.size(), 1u);  // the empty list is memoised
  take_catalog(st, {api::CatalogLists{testing::three_cats(), {item(50, "The Matrix", "1")}}, Kind::Movie}, false);
  EXPECT_EQ(ids(find(st, s, Kind::Movie, "matrix", false)), (std::vector<int64_t>{50}));
  // A new catalogue is prepared afresh for search.
  take_catalog(st, {api::CatalogLists{testing::three_cats(), {item(51, "Matrix", "1")}}, Kind::Movie}, false);
  EXPECT_EQ(ids(find(st, s, Kind::Movie, "matrix", false)), (std::vector<int64_t>{51}));
}

TEST_F(Finders, ChannelResultsNeverShareTheQuickSearchEntry) {
  auto quick = search_hits(st, s, "news");  // substring, catalogue order
  auto ranked = find(st, s, Kind::Live, "news", false);
  EXPECT_EQ(ids(quick), (std::vector<int64_t>{1, 2, 3, 8}));
  EXPECT_EQ(ids(ranked), (std::vector<int64_t>{3, 1, 2, 8}));
  EXPECT_EQ(st.list_memo.size(), 2u);
  EXPECT_EQ(ids(search_hits(st, s, "news")), ids(quick));
  EXPECT_EQ(ids(find(st, s, Kind::Live, "news", false)), ids(ranked));
}

TEST_F(Finders, HiddenChannelsStayOffTheOnNowShelves) {
  s.hidden.insert(store::Store::hidden_key(Kind::Live, "3"));  // Kids Zone
  EXPECT_EQ(ids(live_now(st, s, kNowMs)), (std::vector<int64_t>{1, 2, 3, 5, 6}));
  EXPECT_EQ(ids(on_now(st, s, "news", kNowMs)), (std::vector<int64_t>{6, 1, 3}));
  EXPECT_EQ(ids(find(st, s, Kind::Live, "cartoon", false)), (std::vector<int64_t>{8}));
  // The adult channel joins once unlocked.
  st.unlocked = true;
  EXPECT_EQ(ids(on_now(st, s, "news", kNowMs)), (std::vector<int64_t>{6, 1, 3, 7}));
}

TEST_F(Finders, LiveNowPutsFavouritesAndRecentsFirst) {
  s.favorites = {fav("Live", 4), fav("Movie", 6), fav("Live", 5)};
  s.recent = {recent(4), recent(3), recent(99)};
  // 4 is off air: the favourite walk decides it and nothing adds it later; 99 is unknown.
  EXPECT_EQ(ids(live_now(st, s, kNowMs)), (std::vector<int64_t>{5, 3, 1, 2, 6, 8}));
  // Another minute is another list; without a Live catalogue nothing is memoised.
  EXPECT_EQ(ids(live_now(st, s, kNowMs + 20 * 60'000)), std::vector<int64_t>{});
  size_t held = st.list_memo.size();
  st.catalogs.erase(Kind::Live);
  EXPECT_TRUE(live_now(st, s, kNowMs)->empty());
  EXPECT_TRUE(on_now(st, s, "news", kNowMs)->empty());
  EXPECT_EQ(st.list_memo.size(), held);
}

TEST_F(Finders, NewestByAddedTime) {
  films({item(60, "Old", "1", false, 100), item(61, "New", "1", false, 300), item(62, "Undated", "1"),
         item(63, "Also New", "1", false, 300), item(64, "new", "1", false, 200), item(65, "Hot", "2", false, 900)});
  EXPECT_EQ(ids(newest(st, s, Kind::Movie)), (std::vector<int64_t>{61, 63, 60}));
  st.unlocked = true;
  EXPECT_EQ(ids(newest(st, s, Kind::Movie)), (std::vector<int64_t>{65, 61, 63, 60}));
}

TEST_F(Finders, Games) {
  auto game = [](std::string title, std::string state, int64_t start, int64_t end) {
    events::Event e;
    e.title = std::move(title);
    e.league = "Premier League";
    e.state = std::move(state);
    e.start = start;
    e.end = end;
    e.made_up = true;  // listed without a broadcast
    return e;
  };
  events::Schedule sched;
  sched.events = {game("Arsenal v Chelsea", "in", kNow - 7200, kNow - 60),  // past its end, still on
                  game("Leeds v Everton", "post", kNow - 3600, kNow + 3600),
                  game("Spurs v Fulham", "pre", kNow + 3600, 0),
                  game("Wolves v Brentford", "pre", kNow - 7200, kNow - 60),  // ended
                  game("Bayern v Dortmund", "pre", kNow - 1800, 0)};
  sched.events[4].league = "Bundesliga";
  events::Lookup none = [](int64_t) -> std::optional<std::string> { return std::nullopt; };
  auto titles = [](const std::vector<events::Event>& v) {
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(e.title);
    return out;
  };
  EXPECT_EQ(titles(games(s, &sched, none, "v", kNow)),
            (std::vector<std::string>{"Arsenal v Chelsea", "Bayern v Dortmund", "Spurs v Fulham"}));
  EXPECT_EQ(titles(games(s, &sched, none, "premier", kNow)),
            (std::vector<std::string>{"Arsenal v Chelsea", "Spurs v Fulham"}));
  EXPECT_EQ(titles(games(s, &sched, none, "bvb", kNow)), std::vector<std::string>{});
  EXPECT_TRUE(games(s, nullptr, none, "v", kNow).empty());
  s.kids = true;
  EXPECT_TRUE(games(s, &sched, none, "v", kNow).empty());
}

}  // namespace
}  // namespace tulvitv::app::search
