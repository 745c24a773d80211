// Film and series lists, their sort orders and the empty-catalogue texts.
#include <gtest/gtest.h>

#include "app/catalog/lists.hpp"
#include "fixture.hpp"

namespace tulvitv {
namespace {

using api::Kind;
using testing::ids;
using testing::item;

// Asks app::vod_items for film and series lists and compares their ids in order, which checks
// membership and sorting together. Each test fills catalogues, sets hidden categories, favourites,
// resumes or Kids mode in the store and the sort order or unlocking in the catalogue state, then
// requests a choice such as "__all" or a category id. Finished lists are kept in the state's
// list_memo, so a test that refills a catalogue and repeats a request clears the memo first. The
// last tests cover the sort control and the texts for kinds with nothing to offer.
struct VodLists : ::testing::Test {
  app::CatalogState st;
  store::Store s;

  std::vector<int64_t> list(std::string_view choice, std::string_view search = "", Kind k = Kind::Movie) {
    return ids(app::vod_items(st, s, k, choice, search));
  }
  void films(std::vector<api::Item> items) { st.catalogs[Kind::Movie].fill(testing::three_cats(), std::move(items)); }
};

// A search also replaces the chosen category, and it looks at the provider's name: film 3 matches
// "star" only through "UK: Raw Star".
TEST_F(VodLists, SearchIgnoresHiddenCategoriesButNotTheLock) {
  auto tidied = item(3, "Tidy Name", "1");
  tidied.provider_name = "UK: Raw Star";
  films({item(1, "Star Wars", "1"), item(2, "Star Night", "2"), tidied, item(4, "Starlight", "3", false)});
  s.hidden = {"Movie:1"};
  EXPECT_EQ(list("__all"), (std::vector<int64_t>{4}));  // 1 and 3 hidden, 2 adult
  EXPECT_EQ(list("ignored", "star"), (std::vector<int64_t>{1, 3, 4}));
  // The memo is not cleared here, so the list made while locked must not be reused after
  // unlocking.
  st.unlocked = true;
  EXPECT_EQ(list("ignored", "star"), (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST_F(VodLists, NewestAreCappedAndKeepProviderOrderOnTies) {
  std::vector<api::Item> items;
  // 250 titles, stamps 1…250; the adult and hidden ones are among the newest.
  for (int i = 1; i <= 250; ++i) items.push_back(item(i, "t" + std::to_string(1000 - i), "1", false, i));
  items[249].adult = true;                // id 250: newest, but adult
  items[248].category_id = "3";           // id 249: kids category, shown
  items.push_back(item(300, "tie", "1", false, 248));  // same stamp as 248, later in order
  s.hidden = {"Movie:1"};                 // "__new" ignores hidden categories
  films(items);
  // Of 251 films only 250 is ruled out. Ids 249 down to 51 are 199 films, and the tie 300 makes
  // 200, so 51 comes last.
  auto newest = list("__new");
  ASSERT_EQ(newest.size(), app::kNewestLimit);
  EXPECT_EQ(std::vector<int64_t>(newest.begin(), newest.begin() + 4), (std::vector<int64_t>{249, 248, 300, 247}));
  EXPECT_EQ(newest.back(), 51);

  // Name order sorts the same 200 titles; title 50 and older never come in.
  st.vod_sort = 1;
  auto by_name = list("__new");
  ASSERT_EQ(by_name.size(), app::kNewestLimit);
  // Comparing as sets shows that the cap comes before the name sort. "tie" sorts after every "t"
  // plus number, so capping by name would drop 300 and let 50 in.
  std::set<int64_t> a(newest.begin(), newest.end()), b(by_name.begin(), by_name.end());
  EXPECT_EQ(a, b);
  EXPECT_EQ(by_name.front(), 249);  // "t751" is the smallest name
}

TEST_F(VodLists, SortOrdersAreStable) {
  auto with_date = [](api::Item it, std::string d) {
    it.released = std::move(d);
    return it;
  };
  // Films 1 and 2 tie by name, since the leading space and the capital do not count; films 1 and 4
  // tie by date. Each tie must stay in provider order.
  films({with_date(item(1, "alpha", "1"), "2021-12-31"), with_date(item(2, " Alpha", "1"), ""),
         with_date(item(3, "Émile", "1"), "2023-01-05"), with_date(item(4, "zeta", "1"), "2021-12-31"),
         with_date(item(5, "9 Lives", "1"), "2022-06-01")});
  struct Case {
    int sort;
    std::vector<int64_t> order;
  };
  for (const auto& c : std::vector<Case>{{0, {1, 2, 3, 4, 5}},
                                         {1, {5, 1, 2, 4, 3}},     // digits first, accents after z
                                         {2, {3, 4, 1, 2, 5}},     // equal names not reversed
                                         {3, {3, 5, 1, 4, 2}}}) {  // latest first, no date last
    st.vod_sort = c.sort;
    EXPECT_EQ(list("__all"), c.order) << app::sort_label(c.sort);
  }
}

TEST_F(VodLists, NameOrderFollowsARefilledCatalogue) {
  // The catalogue keeps its name ranks between lists; a new fill must not sort by the old names,
  // even with as many items as before, and favourites keep ties in their own order.
  st.vod_sort = 1;
  films({item(1, "b", "1"), item(2, "a", "1"), item(3, "c", "1")});
  EXPECT_EQ(list("__all"), (std::vector<int64_t>{2, 1, 3}));
  // Ranks left from the first fill would give 2, 1, 3 again.
  films({item(1, "c", "1"), item(2, "b", "1"), item(3, "a", "1")});
  st.list_memo.clear();
  EXPECT_EQ(list("__all"), (std::vector<int64_t>{3, 2, 1}));
  films({item(1, "Same", "1"), item(2, "same", "1"), item(3, "a", "1")});
  // Films 1 and 2 now have equal names, so 2 before 1 can only come from the order of the
  // favourites.
  s.favorites = {testing::fav("Movie", 2), testing::fav("Movie", 3), testing::fav("Movie", 1)};
  st.list_memo.clear();
  EXPECT_EQ(list("__fav"), (std::vector<int64_t>{3, 2, 1}));
}

TEST_F(VodLists, ProfileListsOfTheKindOnly) {
  films({item(1, "a", "1"), item(2, "b", "2"), item(3, "c", "1")});
  st.catalogs[Kind::Series].fill(testing::three_cats(), {item(1, "s", "1")});
  s.favorites = {testing::fav("Series", 1), testing::fav("Movie", 3), testing::fav("Movie", 9),
                 testing::fav("Movie", 2)};
  s.resumes = {testing::resume("Movie", 1), testing::resume("Series", 3), testing::resume("Movie", 3)};
  // Favourite 9 is not in the catalogue and drops out. Film 2 is in the adult category and is
  // listed here even though nothing was unlocked.
  EXPECT_EQ(list("__fav"), (std::vector<int64_t>{3, 2}));
  EXPECT_EQ(list("__cw"), (std::vector<int64_t>{1, 3}));
  // The only series resume is for id 3, which the series catalogue lacks; film 3 must not stand in
  // for it.
  EXPECT_EQ(list("__cw", "", Kind::Series), (std::vector<int64_t>{}));
  EXPECT_EQ(list("__fav", "", Kind::Series), (std::vector<int64_t>{1}));
}

TEST_F(VodLists, RepeatsBackToBackShowOnce) {
  // Only neighbours are merged: the last film 1 follows film 2, so it shows again.
  films({item(1, "a", "1"), item(1, "a", "1"), item(2, "b", "1"), item(1, "a", "1")});
  EXPECT_EQ(list("1"), (std::vector<int64_t>{1, 2, 1}));
}

TEST_F(VodLists, KidsModeAndMissingCatalogue) {
  films({item(1, "a", "1"), item(2, "b", "2"), item(3, "c", "3"), item(4, "d", "3", true)});
  s.kids = true;
  // Unlocking does not widen Kids mode. Film 4 stays out because of its own flag, though its
  // category is for kids.
  st.unlocked = true;
  EXPECT_EQ(list("__all"), (std::vector<int64_t>{3}));
  EXPECT_EQ(list("2"), (std::vector<int64_t>{}));
  EXPECT_EQ(list("__all", "", Kind::Series), (std::vector<int64_t>{}));
  // The two entries are "__all" and "2"; an empty result is stored too.
  EXPECT_EQ(st.list_memo.size(), 2u);  // a kind without a catalogue stores nothing
}

TEST_F(VodLists, MemoKeyFollowsTheSortOrder) {
  // Provider order is the reverse of name order, so a list reused across the sort change would
  // show.
  films({item(2, "b", "1"), item(1, "a", "1")});
  auto a = app::vod_items(st, s, Kind::Movie, "__all", "");
  EXPECT_EQ(a, app::vod_items(st, s, Kind::Movie, "__all", ""));
  st.vod_sort = 1;
  EXPECT_EQ(ids(app::vod_items(st, s, Kind::Movie, "__all", "")), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(ids(a), (std::vector<int64_t>{2, 1}));
}

TEST(SortControl, LabelsAndCycle) {
  EXPECT_EQ(app::sort_face(0), "Sort: Provider's Order");
  EXPECT_EQ(app::sort_face(3), "Sort: Release Date");
  EXPECT_EQ(app::next_sort(0), 1);
  EXPECT_EQ(app::next_sort(3), 0);
  // Both the plain and the no-break space are stripped, and the lower-casing reaches beyond ASCII.
  EXPECT_EQ(app::name_key(" \u00A0Ärger"), "ärger");
}

TEST(NoVod, BothEmptyOnlyWhenBothLoadedWithoutError) {
  app::CatalogState st;
  EXPECT_EQ(app::no_vod(st, Kind::Movie), "This provider doesn't offer movies.");
  // Indexing creates an empty catalogue that is neither loading nor failed, which counts as loaded
  // with nothing in it.
  st.catalogs[Kind::Movie];
  st.catalogs[Kind::Series].loading = true;
  EXPECT_EQ(app::no_vod(st, Kind::Movie), "This provider doesn't offer movies.");
  EXPECT_EQ(app::no_vod(st, Kind::Series), "This provider doesn't offer series.");
  st.catalogs[Kind::Series].loading = false;
  EXPECT_EQ(app::no_vod(st, Kind::Movie), "This provider doesn't offer video on demand.");
  EXPECT_EQ(app::no_vod(st, Kind::Series), "This provider doesn't offer video on demand.");
  // After an error the series list is not known to be empty, so the text goes back to naming one
  // kind.
  st.catalogs[Kind::Series].error = "down";
  EXPECT_EQ(app::no_vod(st, Kind::Series), "This provider doesn't offer series.");
}

}  // namespace
}  // namespace tulvitv
