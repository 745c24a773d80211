// The Search screen on the demo catalogue, headless, through the program's own frame and input
// path: Enter on the first result, the fuzzy pass, the TV layout's Enter, games, and the recent
// searches with their "Clear".
#include "app/kit/focus.hpp"
#include "vod/fixture.hpp"

using namespace tulvitv;
using app::Key;

namespace {

class SearchScreen : public tulvitv::testing::VodApp {
 protected:
  void SetUp() override {
    VodApp::SetUp();
    app.shell.screen = app::Screen::Search;
    frame();
  }
  // The widget drawn with this label (labels of widgets no longer drawn stay in the map).
  ImGuiID labelled(const std::string& label) const {
    for (const auto& [id, l] : app.kit.access_labels)
      if (l == label && app::focus::known(id)) return id;
    return 0;
  }
  void type(const std::string& q) {
    app.catalog.search_query = q;
    frames(3);
  }
};

}  // namespace

TEST_F(SearchScreen, EnterOpensTheOnlyResultAndStoresTheSearch) {
  type("office");
  ASSERT_TRUE(app::focus::text_focused()) << "the box takes the keys on arrival";
  tap(Key::Enter);
  EXPECT_EQ(app.shell.screen, app::Screen::Series);
  ASSERT_TRUE(app.catalog.details_for);
  EXPECT_EQ(app.catalog.details_for->first, api::Kind::Series);
  EXPECT_EQ(app.store.searches, (std::vector<std::string>{"office"}));
}

TEST_F(SearchScreen, FuzzyResultsOpenNothingOnEnterAndStoreNoSearch) {
  type("ofice");
  tap(Key::Enter);
  EXPECT_EQ(app.shell.screen, app::Screen::Search);
  EXPECT_FALSE(app.catalog.details_for);
  // Down from the box reaches the first close title; opening it stores nothing.
  type("ofice");
  tap(Key::ArrowDown);
  const auto f = app::focus::focused();
  ASSERT_TRUE(f);
  EXPECT_FALSE(app::focus::text_focused());
  tap(Key::Enter);
  // The close title opened (a channel plays, a film or series opens its details) …
  EXPECT_TRUE(!played.empty() || app.playback.play_queue || app.catalog.details_for);
  // … and a fuzzy pick stores no search.
  EXPECT_TRUE(app.store.searches.empty());
}

TEST_F(SearchScreen, AGameOpensOnTheSportsScreen) {
  type("arsenal");
  tap(Key::Enter);
  EXPECT_EQ(app.shell.screen, app::Screen::Events);
  ASSERT_TRUE(app.sports.event_open);
  EXPECT_NE(app.sports.event_open->title.find("Arsenal"), std::string::npos);
  EXPECT_EQ(app.store.searches, (std::vector<std::string>{"arsenal"}));
}

TEST_F(SearchScreen, TvLayoutEnterMovesFocusToTheFirstResult) {
  app.shell.tv_layout = true;
  type("office");
  const auto box = app::focus::focused();
  ASSERT_TRUE(box);
  // OK on the box: the hold detector delivers it a frame later.
  frame({Key::Enter});
  frame();
  frame();
  frame();
  EXPECT_EQ(app.shell.screen, app::Screen::Search);
  EXPECT_FALSE(app.catalog.details_for);
  const auto f = app::focus::focused();
  ASSERT_TRUE(f);
  EXPECT_NE(*f, *box);
  EXPECT_FALSE(app::focus::text_focused());
}

TEST_F(SearchScreen, RecentSearchesChipAndClear) {
  app.store.searches = {"office", "news"};
  app.catalog.search_query.clear();
  frames(2);
  // A chip puts its search back into the box.
  const ImGuiID chip = labelled("office");
  ASSERT_NE(chip, 0u);
  ASSERT_TRUE(app::focus::give(chip));
  frame();
  tap(Key::Enter);
  EXPECT_EQ(app.catalog.search_query, "office");
  // "Clear" empties them, and the profile keeps that.
  app.catalog.search_query.clear();
  frames(2);
  const ImGuiID clear = labelled("Clear");
  ASSERT_NE(clear, 0u);
  ASSERT_TRUE(app::focus::give(clear));
  frame();
  tap(Key::Enter);
  EXPECT_TRUE(app.store.searches.empty());
  frames(2);
  EXPECT_FALSE(app::focus::known(chip)) << "the section is still drawn";
}

TEST_F(SearchScreen, OneCharacterIsTheEmptyBox) {
  type(" o ");
  tap(Key::Enter);
  EXPECT_EQ(app.shell.screen, app::Screen::Search);
  EXPECT_TRUE(app.store.searches.empty());
}
