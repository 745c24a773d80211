// Adult and kids verdicts, the re-lock and the Kids switch.
#include <gtest/gtest.h>

#include "app/catalog/rules.hpp"
#include "fixture.hpp"

namespace tulvitv {
namespace {

using api::Kind;
using testing::item;

// Checks the adult and kids verdicts against one small live catalogue that SetUp fills before each
// test, then the two state changes built around them: the lock and the Kids switch. The verdict
// tests vary the store's lists and mode and leave the catalogue alone. The other two put choices
// into the catalogue state, call the function and compare what was kept, dropped or restored. The
// fixture has no film catalogue, so questions about films show the answer for a missing one.
struct Rules : ::testing::Test {
  app::CatalogState st;
  store::Store s;

  void SetUp() override {
    st.catalogs[Kind::Live].fill(testing::three_cats(),
                                 {item(10, "news", "1"), item(20, "night", "2"), item(30, "toons", "3"),
                                  item(40, "flagged", "1", true), item(50, "plain", "4")});
  }
  const app::Catalog* live() const { return st.catalog(Kind::Live); }
};

// The rows fix the precedence: an adult category fails even when allowed, then the barred list
// decides, then the allowed list, then the name.
TEST_F(Rules, KidsCategoryOrder) {
  struct Case {
    const char* what;
    std::string cat;
    std::set<std::string> on, off;
    bool kids;
  };
  std::vector<Case> cases = {
      {"kids name", "3", {}, {}, true},
      {"no name rule, no list", "1", {}, {}, false},
      {"allowed by the user", "1", {"Live:1"}, {}, true},
      {"barred by the user beats the name", "3", {}, {"Live:3"}, false},
      {"barring beats allowing", "1", {"Live:1"}, {"Live:1"}, false},
      {"an adult category never passes", "2", {"Live:2"}, {}, false},
      {"another kind's key does not count", "1", {"Movie:1"}, {}, false},
  };
  for (const auto& c : cases) {
    s.kids_on = c.on;
    s.kids_off = c.off;
    EXPECT_EQ(app::kids_cat(live(), s, Kind::Live, c.cat), c.kids) << c.what;
  }
  // "3" passes by name above; with no catalogue there is no name to judge, so the answer is no.
  EXPECT_FALSE(app::kids_cat(nullptr, s, Kind::Live, "3"));
}

TEST_F(Rules, CategoryAndIdVerdictsInBothModes) {
  s.kids_on = {"Live:2"};
  // In Kids mode the same functions also report whatever is not for kids, so category "1" turns
  // from false to true while "3" stays false.
  for (bool kids : {false, true}) {
    s.kids = kids;
    SCOPED_TRACE(kids ? "kids" : "normal");
    EXPECT_TRUE(app::cat_adult(st, s, Kind::Live, "2"));  // adult name wins over kids_on
    EXPECT_EQ(app::cat_adult(st, s, Kind::Live, "1"), kids);  // not named for kids
    EXPECT_FALSE(app::cat_adult(st, s, Kind::Live, "3"));
    EXPECT_EQ(app::cat_adult(st, s, Kind::Movie, "1"), kids);  // no film catalogue at all

    EXPECT_TRUE(app::id_adult(st, s, Kind::Live, 20));
    EXPECT_TRUE(app::id_adult(st, s, Kind::Live, 40));   // flag
    EXPECT_TRUE(app::id_adult(st, s, Kind::Live, 999));  // unknown: fails closed
    EXPECT_TRUE(app::id_adult(st, s, Kind::Movie, 10));  // no catalogue: fails closed
    EXPECT_EQ(app::id_adult(st, s, Kind::Live, 10), kids);
    EXPECT_FALSE(app::id_adult(st, s, Kind::Live, 30));

    // An item in hand needs no catalogue entry outside Kids mode.
    EXPECT_EQ(app::item_adult(st, s, Kind::Movie, item(1, "f", "7")), kids);
    EXPECT_TRUE(app::item_adult(st, s, Kind::Movie, item(1, "f", "7", true)));
  }
}

TEST_F(Rules, GroupAdult) {
  // With no adult category in the catalogue, even a group id it does not know passes.
  app::Catalog no_adult;
  no_adult.fill({{"1", "News"}}, {});
  EXPECT_FALSE(app::group_adult(nullptr, "__fav"));
  EXPECT_FALSE(app::group_adult(nullptr, "__all"));
  EXPECT_TRUE(app::group_adult(nullptr, "_x"));
  EXPECT_TRUE(app::group_adult(nullptr, "1"));
  EXPECT_TRUE(app::group_adult(live(), "2"));
  EXPECT_FALSE(app::group_adult(live(), "1"));
  EXPECT_FALSE(app::group_adult(&no_adult, "anything"));
}

TEST_F(Rules, LockDropsWhatIsNoLongerAllowed) {
  st.unlocked = true;
  st.live_group = "__recent";
  st.live_channel = 10;
  st.vod_category = {{Kind::Movie, "5"}, {Kind::Series, "__new"}};
  // Item 20 is in the adult category, so the lock must close its details.
  st.details_for = std::make_pair(Kind::Live, int64_t{20});
  app::lock(st, s);
  EXPECT_FALSE(st.unlocked);
  EXPECT_EQ(st.live_group, "__recent");  // fixed groups stay, with their channel
  EXPECT_EQ(st.live_channel, 10);
  // No film catalogue: its category choice goes; the series' fixed id stays.
  EXPECT_EQ(st.vod_category, (std::map<Kind, std::string>{{Kind::Series, "__new"}}));
  EXPECT_FALSE(st.details_for);

  // The channel goes with its group: 10 is a news channel, but it was chosen under the adult group
  // "2".
  st.live_group = "2";
  st.details_for = std::make_pair(Kind::Live, int64_t{10});
  app::lock(st, s);
  EXPECT_EQ(st.live_group, "__all");
  EXPECT_FALSE(st.live_channel);
  EXPECT_TRUE(st.details_for);  // not adult

  // Without a catalogue group "1" cannot be checked, so it falls back as an adult group does.
  st.catalogs.clear();
  st.live_group = "1";
  st.live_channel = 10;
  app::lock(st, s);
  EXPECT_EQ(st.live_group, "__all");
  EXPECT_FALSE(st.live_channel);
}

TEST_F(Rules, SetKidsOnAndOff) {
  // The store holds the remembered group and channel, which differ from the current ones in the
  // state, so the restore below can be told apart.
  s.live_group = "1";
  s.live_channel = 10;
  st.unlocked = true;
  st.live_group = "2";
  st.vod_category[Kind::Movie] = "__all";
  st.vod_search[Kind::Series] = "abc";
  st.search_query = "q";
  st.details_for = std::make_pair(Kind::Live, int64_t{10});
  // A null list will do, as only the memo's size is checked.
  st.list_memo.put("k", nullptr);

  app::set_kids(st, s, true);
  EXPECT_TRUE(s.kids);
  EXPECT_EQ(st.list_memo.size(), 0u);
  EXPECT_FALSE(st.unlocked);
  EXPECT_EQ(st.live_group, "__all");
  EXPECT_FALSE(st.live_channel);
  EXPECT_FALSE(st.details_for);
  EXPECT_TRUE(st.vod_category.empty());
  EXPECT_TRUE(st.vod_search.empty());
  EXPECT_TRUE(st.search_query.empty());

  st.vod_category[Kind::Movie] = "__fav";
  app::set_kids(st, s, false);
  EXPECT_FALSE(s.kids);
  EXPECT_EQ(st.live_group, "1");  // the remembered group and channel come back
  EXPECT_EQ(st.live_channel, 10);
  EXPECT_TRUE(st.vod_category.empty());

  // An empty remembered group falls back to "__all", yet the remembered channel is still restored.
  s.live_group.clear();
  app::set_kids(st, s, false);
  EXPECT_EQ(st.live_group, "__all");
  EXPECT_EQ(st.live_channel, 10);
}

}  // namespace
}  // namespace tulvitv
