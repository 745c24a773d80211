// Live groups and channel lists.
#include <gtest/gtest.h>

#include "app/catalog/lists.hpp"
#include "fixture.hpp"

namespace tulvitv {
namespace {

using api::Kind;
using testing::ids;
using testing::item;

std::vector<std::string> row_ids(const std::vector<app::GroupRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

struct LiveLists : ::testing::Test {
  app::CatalogState st;
  store::Store s;

  void SetUp() override {
    auto a = item(10, "news one", "1");
    a.archive_days = 2;
    st.catalogs[Kind::Live].fill(testing::three_cats(),
                                 {a, item(11, "news two", "1"), item(20, "night", "2"), item(30, "toons", "3"),
                                  item(40, "flagged", "1", true), item(50, "plain", "4")});
  }
  std::vector<int64_t> channels(std::string group, bool catchup = false) {
    st.live_group = std::move(group);
    return ids(app::live_channels(st, s, catchup));
  }
};

TEST(LiveGroups, WithoutCatalogue) {
  app::CatalogState st;
  store::Store s;
  EXPECT_EQ(row_ids(app::live_groups(st, s, false)), (std::vector<std::string>{"__fav", "__recent", "__all"}));
  s.kids = true;
  EXPECT_EQ(app::live_groups(st, s, false), (std::vector<app::GroupRow>{{"__all", "All Channels", false}}));
}

TEST_F(LiveLists, GroupsFollowHiddenKidsAndCatchUp) {
  auto rows = app::live_groups(st, s, false);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], (app::GroupRow{"__fav", "★ Favorites", false}));
  EXPECT_EQ(rows[4], (app::GroupRow{"2", "Adult Night", true}));  // listed, flagged for the lock

  s.hidden = {"Live:1", "Movie:3"};
  EXPECT_EQ(row_ids(app::live_groups(st, s, false)),
            (std::vector<std::string>{"__fav", "__recent", "__all", "2", "3"}));
  s.hidden.clear();

  EXPECT_EQ(row_ids(app::live_groups(st, s, true)), (std::vector<std::string>{"__fav", "__recent", "__all", "1"}));

  s.kids = true;
  EXPECT_EQ(row_ids(app::live_groups(st, s, false)), (std::vector<std::string>{"__all", "3"}));
  s.kids_on = {"Live:1", "Live:2"};
  EXPECT_EQ(row_ids(app::live_groups(st, s, false)), (std::vector<std::string>{"__all", "1", "3"}));
}

TEST_F(LiveLists, NoCatchUpAnywhere) {
  st.catalogs[Kind::Live].items.edit()[0].archive_days = 0;
  st.catalogs[Kind::Live].fill(testing::three_cats(), st.catalogs[Kind::Live].items);
  EXPECT_EQ(row_ids(app::live_groups(st, s, true)), (std::vector<std::string>{"__fav", "__recent", "__all"}));
  for (const char* g : {"__all", "1", "__fav"}) EXPECT_TRUE(channels(g, true).empty()) << g;
}

TEST_F(LiveLists, AllChannelsFollowsTheLockAndHiddenCategories) {
  EXPECT_EQ(channels("__all"), (std::vector<int64_t>{10, 11, 30, 50}));
  st.unlocked = true;
  EXPECT_EQ(channels("__all"), (std::vector<int64_t>{10, 11, 20, 30, 40, 50}));
  st.unlocked = false;
  s.hidden = {"Live:1"};
  EXPECT_EQ(channels("__all"), (std::vector<int64_t>{30, 50}));
  // Picked directly, a hidden category still lists its channels, flagged ones included.
  EXPECT_EQ(channels("1"), (std::vector<int64_t>{10, 11, 40}));
  EXPECT_TRUE(channels("nope").empty());
  EXPECT_EQ(channels("1", true), (std::vector<int64_t>{10}));
}

TEST_F(LiveLists, FavouritesAndRecentsKeepProfileOrder) {
  s.favorites = {testing::fav("Live", 30), testing::fav("Movie", 10), testing::fav("Live", 20),
                 testing::fav("Live", 777), testing::fav("Live", 10)};
  // A favourite film never shows, an unknown id is skipped, an adult favourite stays while
  // locked (only Kids mode filters favourites).
  EXPECT_EQ(channels("__fav"), (std::vector<int64_t>{30, 20, 10}));
  s.recent = {testing::recent(11), testing::recent(999), testing::recent(30)};
  EXPECT_EQ(channels("__recent"), (std::vector<int64_t>{11, 30}));

  s.kids = true;
  st.list_memo.clear();  // the Kids switch clears the memo
  EXPECT_EQ(channels("__fav"), (std::vector<int64_t>{30}));
  EXPECT_EQ(channels("__recent"), (std::vector<int64_t>{30}));
  st.unlocked = true;  // the unlock never opens anything in Kids mode
  EXPECT_EQ(channels("__all"), (std::vector<int64_t>{30}));
  EXPECT_EQ(channels("2"), (std::vector<int64_t>{}));
}

TEST_F(LiveLists, TheMemoSharesOneListPerKey) {
  st.live_group = "__all";
  auto a = app::live_channels(st, s, false);
  auto b = app::live_channels(st, s, false);
  EXPECT_EQ(a, b);
  auto c = app::live_channels(st, s, true);
  EXPECT_NE(a, c);
  EXPECT_EQ(st.list_memo.size(), 2u);
  // A change of favourites, recents, hidden set or unlock changes the key.
  s.favorites.push_back(testing::fav("Live", 10));
  EXPECT_NE(app::live_channels(st, s, false), a);
  s.recent.push_back(testing::recent(10));
  s.hidden.insert("Live:9");
  st.unlocked = true;
  app::live_channels(st, s, false);
  EXPECT_EQ(st.list_memo.size(), 4u);
}

// Lists index the catalogue's records: one handed out before a new reply replaced the
// catalogue, or the catalogue went altogether, still reads the records it was made from.
TEST_F(LiveLists, AListOutlivesTheCatalogueItWasMadeFrom) {
  app::ItemList held = app::live_channels(st, s, false);
  const std::vector<int64_t> before = ids(held);
  ASSERT_EQ(before, (std::vector<int64_t>{10, 11, 30, 50}));

  st.list_memo.clear();
  st.catalogs[Kind::Live].fill(testing::three_cats(), {item(99, "fresh", "1")});
  EXPECT_EQ(ids(app::live_channels(st, s, false)), (std::vector<int64_t>{99}));
  st.catalogs.clear();
  EXPECT_EQ(ids(held), before);
  EXPECT_EQ((*held)[1].name, "news two");
  EXPECT_EQ(held->back().name, "plain");
}

TEST_F(LiveLists, LiveItemGivesTheFirstOfARepeatedId) {
  std::vector<api::Item> items = st.catalogs[Kind::Live].items;
  items.push_back(item(10, "again", "3"));
  st.catalogs[Kind::Live].fill(testing::three_cats(), items);
  ASSERT_TRUE(app::live_item(st, 10));
  EXPECT_EQ(app::live_item(st, 10)->name, "news one");
  EXPECT_FALSE(app::live_item(st, 12345));
  st.catalogs.clear();
  EXPECT_FALSE(app::live_item(st, 10));
}

TEST_F(LiveLists, SearchHits) {
  auto& items = st.catalogs[Kind::Live].items.edit();
  items.push_back(item(60, "  NEWS ONE ", "1"));  // same name but for case and blanks
  for (int i = 0; i < 50; ++i) items.push_back(item(100 + i, "Sport " + std::to_string(i), "1"));
  st.catalogs[Kind::Live].fill(testing::three_cats(), items);

  EXPECT_EQ(ids(app::search_hits(st, s, " News ")), (std::vector<int64_t>{10, 11}));
  EXPECT_EQ(ids(app::search_hits(st, s, "night")), (std::vector<int64_t>{}));  // locked
  st.unlocked = true;
  EXPECT_EQ(ids(app::search_hits(st, s, "night")), (std::vector<int64_t>{20}));
  EXPECT_EQ(app::search_hits(st, s, "sport")->size(), app::kSearchHitLimit);
  // A blank query gives the chosen group's list, the same shared one.
  st.live_group = "3";
  EXPECT_EQ(app::search_hits(st, s, "   "), app::live_channels(st, s, false));
}

}  // namespace
}  // namespace tulvitv
