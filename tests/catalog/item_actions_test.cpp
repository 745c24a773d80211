// The channel menu's entries and the shared item actions: favourites, reminders.
#include <gtest/gtest.h>

#include "app/catalog/item_actions.hpp"
#include "fixture.hpp"
#include "support/temp.hpp"

namespace tulvitv {
namespace {

using api::Kind;
using app::MenuEntry;

// Checks the labels, codes, messages and stored changes that the channel menu and the item actions
// produce. The menu tests fill in plain facts and compare the returned entries. The other tests
// hand an action the store, and for hiding also the catalogue state, then compare both the
// returned text and what was changed. Both fixtures point the data, home and runtime paths at
// their own temporary directory before the store is constructed.
std::vector<std::string> labels(const std::vector<MenuEntry>& es) {
  std::vector<std::string> out;
  for (const auto& e : es) out.push_back(e.first);
  return out;
}

TEST(ChannelMenu, EntriesInOrder) {
  // The facts keep pointers to these two, so they must outlive every call that reads full or its
  // copy kids.
  api::Programme now{.title = "News"}, next{.title = "Weather"};
  app::ChannelMenuFacts full{.paired = true, .archive_days = 2, .now = &now, .next = &next,
                             .record_label = "Record the Rest of This Show on This Device"};
  auto es = app::channel_menu_entries(full);
  EXPECT_EQ(labels(es), (std::vector<std::string>{"Watch", "Play on TV", "Start Over", "Add to Favorites",
                                                  "Watch in Multiscreen", "Remind Me: Weather",
                                                  "Record the Rest of This Show on This Device"}));
  // A code names the action, not the position: Play on TV is second in the list but carries 6, and
  // Start Over after it carries 1.
  std::vector<int> codes;
  for (const auto& e : es) codes.push_back(e.second);
  EXPECT_EQ(codes, (std::vector<int>{0, 6, 1, 2, 3, 4, 5}));

  // Without guide data (or an adult channel while locked): no programme entries.
  app::ChannelMenuFacts bare{.favourite = true, .archive_days = 2, .record_label = "R"};
  // Archive days and a record label are set, yet with now and next left out neither Start Over nor
  // recording appears.
  EXPECT_EQ(labels(app::channel_menu_entries(bare)),
            (std::vector<std::string>{"Watch", "Remove from Favorites", "Watch in Multiscreen"}));

  // Kids mode: Watch, and Play on TV while a television is paired.
  app::ChannelMenuFacts kids = full;
  kids.kids = true;
  EXPECT_EQ(labels(app::channel_menu_entries(kids)), (std::vector<std::string>{"Watch", "Play on TV"}));
  kids.paired = false;
  EXPECT_EQ(labels(app::channel_menu_entries(kids)), (std::vector<std::string>{"Watch"}));
}

struct Actions : ::testing::Test {
  testing::TempDir dir;
  // Members are built in declaration order, so dir must stay above guard and guard above st.
  testing::EnvGuard guard{platform::Env()
                              .set("KESTO_DATA", (dir / "data.json").string())
                              .set("HOME", dir.path().string())
                              .set("TZ", "UTC")
                              .set("XDG_RUNTIME_DIR", dir.path().string())};
  store::Store st;
};

TEST_F(Actions, WatchLaterToggledTwice) {
  auto film = testing::item(5, "Heat", "1");
  EXPECT_EQ(app::toggle_fav_item(st, Kind::Movie, film), "Heat added to Watch Later");
  EXPECT_TRUE(st.has_fav("Movie", 5));
  EXPECT_EQ(app::toggle_fav_item(st, Kind::Movie, film), "Heat removed from Watch Later");
  EXPECT_FALSE(st.has_fav("Movie", 5));
  // The kind is passed separately from the item, so the same film passed as a series gets the
  // Favorites wording.
  EXPECT_EQ(app::toggle_fav_item(st, Kind::Series, film), "Heat added to Favorites");
}

TEST_F(Actions, Reminders) {
  auto ch = testing::item(7, "One", "1"), other = testing::item(8, "Two", "1");
  api::Programme p{.title = "Match", .start = 1000, .stop = 2000};
  // A start equal to the current time counts as started: 1000 is refused, 999 accepted.
  EXPECT_EQ(app::add_reminder(st, ch, p, 1000), "That show has already started.");
  EXPECT_TRUE(st.reminders.empty());
  // A result of 0 from rfind means the text begins with this prefix; the time after it is not
  // compared.
  EXPECT_EQ(app::add_reminder(st, ch, p, 999).rfind("We'll remind you when Match starts at ", 0), 0u);
  EXPECT_EQ(app::add_reminder(st, ch, p, 999), "Reminder already set.");
  EXPECT_EQ(st.reminders.size(), 1u);
  api::Programme earlier{.title = "Early", .start = 500, .stop = 900};
  // The same programme on another channel is a separate reminder, not a duplicate.
  EXPECT_NE(app::add_reminder(st, other, p, 0), "Reminder already set.");
  // Added last but starting at 500, it has to land ahead of the two at 1000.
  app::add_reminder(st, other, earlier, 0);
  ASSERT_EQ(st.reminders.size(), 3u);
  EXPECT_EQ(st.reminders[0].title, "Early");  // kept sorted by start
  EXPECT_EQ(st.reminders[1].stream_id, 7);    // equal starts keep their order
}

}  // namespace
}  // namespace tulvitv

namespace tulvitv {
namespace {

struct Hide : ::testing::Test {
  testing::TempDir dir;
  testing::EnvGuard guard{platform::Env()
                              .set("KESTO_DATA", (dir / "data.json").string())
                              .set("HOME", dir.path().string())
                              .set("XDG_RUNTIME_DIR", dir.path().string())};
  store::Store st;
  app::CatalogState cs;
  void SetUp() override {
    // Channel 10 is in category 1 and channel 30 in category 3, so hiding category 1 concerns only
    // the first.
    cs.catalogs[api::Kind::Live].fill(testing::three_cats(), {testing::item(10, "a", "1"), testing::item(30, "c", "3")});
  }
};

TEST_F(Hide, ChosenLiveGroupAndChannelAreLeft) {
  cs.live_group = "1";
  cs.live_channel = 10;
  EXPECT_EQ(app::hide_category(st, cs, api::Kind::Live, "1", "News"),
            "News is hidden. Bring it back in Settings \u203a Categories.");
  EXPECT_TRUE(st.hidden.contains(store::Store::hidden_key(api::Kind::Live, "1")));
  EXPECT_EQ(cs.live_group, "__all");
  EXPECT_FALSE(cs.live_channel);
  // A channel of another category stays chosen.
  cs.live_channel = 30;
  app::hide_category(st, cs, api::Kind::Live, "1", "News");
  EXPECT_EQ(cs.live_channel, 30);
}

TEST_F(Hide, ChosenFilmCategoryBecomesAll) {
  cs.vod_category[api::Kind::Movie] = "2";
  // Both kinds hold the same category id, which shows that the reset goes by kind as well as id.
  cs.vod_category[api::Kind::Series] = "2";
  app::hide_category(st, cs, api::Kind::Movie, "2", "Drama");
  EXPECT_EQ(cs.vod_category[api::Kind::Movie], "__all");
  EXPECT_EQ(cs.vod_category[api::Kind::Series], "2");
}

}  // namespace
}  // namespace tulvitv
