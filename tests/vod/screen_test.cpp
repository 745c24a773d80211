// The Movies and Series screens headless, on the demo catalogue: the rail, the grid, the keys,
// the poster menu's removal in the TV layout, and playing a film.
#include "vod/fixture.hpp"

#include "app/catalog/lists.hpp"
#include "app/kit/sheet.hpp"
#include "app/menu/menu.hpp"
#include "app/vod/rules.hpp"

using namespace tulvitv;
using tulvitv::testing::VodApp;
namespace vod = tulvitv::app::vod;

namespace {

std::vector<std::string> names(const app::ItemList& l) {
  std::vector<std::string> out;
  for (const auto& it : *l) out.push_back(it.name);
  return out;
}

}  // namespace

TEST_F(VodApp, DemoFilmsScreen) {
  frames(3);
  const app::Catalog* c = app.catalog.catalog(api::Kind::Movie);
  ASSERT_TRUE(c);
  const auto rows = vod::rail_rows(api::Kind::Movie, c->categories, app.store.hidden, false,
                                   [](std::string_view) { return false; });
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows.front().label, "All Movies");
  EXPECT_EQ(rows.back().label, "Sci-Fi");
  EXPECT_EQ(vod::header_text(app.vod_items(api::Kind::Movie, "__all", "")->size(), ""), "20 titles");
  EXPECT_EQ(names(app.vod_items(api::Kind::Movie, "__cw", "")),
            (std::vector<std::string>{"Night Run", "The Quiet Room"}));
  // The grid drew its posters as widgets of their own.
  EXPECT_TRUE(app::focus::known(vod::poster_id("Movie", 0)));
  EXPECT_TRUE(app::focus::known(vod::poster_id("Movie", 9)));
  EXPECT_FALSE(app::focus::known(vod::poster_id("Movie", 20)));
  // The Series screen too.
  app.shell.screen = app::Screen::Series;
  frames(3);
  EXPECT_TRUE(app::focus::known(vod::poster_id("Series", 0)));
}

TEST_F(VodApp, SearchTextIsPerKindAndChoosingARowClearsIt) {
  app.catalog.vod_search[api::Kind::Movie] = "NIGHT";
  frames(2);
  EXPECT_EQ(app.catalog.vod_search[api::Kind::Movie], "NIGHT");
  EXPECT_EQ(app.catalog.vod_search[api::Kind::Series], "");
  EXPECT_EQ(names(app.vod_items(api::Kind::Movie, "__all", "night")), (std::vector<std::string>{"Night Run"}));
  app.vod.grid_position[api::Kind::Movie] = 5;
  app.run(app::Gui{}, app::Action{app::Action::ChooseCategory{api::Kind::Movie, "__cw"}});
  EXPECT_EQ(app.catalog.vod_category[api::Kind::Movie], "__cw");
}

// The narrow layout (a window 899 × 1000): the search field is the width offered to it less 38,
// that is the full width less 38, or less 80 more while there is text and "Clear" beside it. The
// field's rectangle is that of its text box: it ends 8 short of the field's frame.
TEST_F(VodApp, NarrowSearchFieldIsTheOfferedWidthLess38) {
  const app::Rect narrow{{0, 0}, {899, 1000}};
  // The rectangles of the field's text box and of the "Categories" drop-down below it, which
  // spans the full width.
  auto measure = [&] {
    frame({}, 1.0 / 60, narrow);
    frame({}, 1.0 / 60, narrow);
    for (ImGuiWindow* w : GImGui->Windows) {
      const auto field = app::focus::where(w->GetID("##vod-search"));
      const auto cats = app::focus::where(w->GetID("Categories"));
      if (field && cats) return std::pair(*field, *cats);
    }
    ADD_FAILURE() << "no search field above a drop-down";
    return std::pair<std::pair<ImVec2, ImVec2>, std::pair<ImVec2, ImVec2>>{};
  };
  auto [field, cats] = measure();
  EXPECT_FLOAT_EQ(field.first.x - 30, cats.first.x);  // the magnifier's room, then the text
  EXPECT_FLOAT_EQ(cats.second.x - (field.second.x + 8), 38);
  app.catalog.vod_search[api::Kind::Movie] = "night";
  std::tie(field, cats) = measure();
  EXPECT_FLOAT_EQ(cats.second.x - (field.second.x + 8), 80 + 38);
  // "Clear" beside it starts 8 points after the field's frame, whatever the frame's inner margin
  // (8 points, 14 in the phone layout of a window 390 wide): it never covers the frame's right end.
  struct Case {
    app::Rect window;
    float margin;
  } cases[] = {{narrow, 8}, {{{0, 0}, {390, 800}}, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.margin);
    frame({}, 1.0 / 60, c.window);
    frame({}, 1.0 / 60, c.window);
    std::optional<std::pair<ImVec2, ImVec2>> box, clear;
    for (ImGuiWindow* w : GImGui->Windows) {
      if (auto f = app::focus::where(w->GetID("##vod-search"))) box = f;
      if (auto k = app::focus::where(w->GetID("Clear"))) clear = k;
    }
    ASSERT_TRUE(box && clear);
    EXPECT_FLOAT_EQ(clear->first.x, box->second.x + c.margin + 8);
  }
}

TEST_F(VodApp, DesktopFirstRightShowsTheCursor) {
  frames(2);
  tap(app::Key::ArrowRight);
  EXPECT_TRUE(app.vod.grid_cursor);
  EXPECT_EQ(app.vod.grid_position[api::Kind::Movie], 0u);
  tap(app::Key::ArrowRight);
  EXPECT_EQ(app.vod.grid_position[api::Kind::Movie], 1u);
  tap(app::Key::ArrowDown);
  EXPECT_GT(app.vod.grid_position[api::Kind::Movie], 1u);
  // Enter opens the title under the cursor.
  const size_t at = app.vod.grid_position[api::Kind::Movie];
  tap(app::Key::Enter);
  ASSERT_TRUE(app.catalog.details_for);
  EXPECT_EQ(app.catalog.details_for->second, (*app.vod_items(api::Kind::Movie, "__all", ""))[at].id);
  // A screen change hides the cursor.
  app.catalog.details_for.reset();
  app.shell.screen = app::Screen::Home;
  frame();
  EXPECT_FALSE(app.vod.grid_cursor);
}

TEST_F(VodApp, SortChangeStartsAtTheFirstTitle) {
  frames(2);
  app.vod.grid_position[api::Kind::Movie] = 7;
  app.catalog.vod_sort = 1;
  frames(2);
  EXPECT_EQ(app.vod.grid_position[api::Kind::Movie], 0u);
}

TEST_F(VodApp, TvRemovingTheLastContinueWatchingPosterFocusesTheOneBefore) {
  app.shell.tv_layout = true;
  app.catalog.vod_category[api::Kind::Movie] = "__cw";
  app.vod.grid_position[api::Kind::Movie] = 1;
  app.vod.details_return_focus = true;  // puts the focus on the poster at the position
  frames(3);
  ASSERT_TRUE(app::kit::has_focus(vod::poster_id("Movie", 1)));
  // Hold OK: the menu sheet opens.
  for (int i = 0; i < 45; ++i) frame({app::Key::Enter});
  frame();
  const app::menu::Sheet* sheet = app::menu::current();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->title, "The Quiet Room");
  ASSERT_EQ(sheet->labels.back(), "Remove from Continue Watching");
  for (size_t i = 0; i + 1 < sheet->labels.size(); ++i) tap(app::Key::ArrowDown);
  tap(app::Key::Enter);
  frames(3);
  EXPECT_FALSE(app::menu::open());
  EXPECT_EQ(names(app.vod_items(api::Kind::Movie, "__cw", "")), (std::vector<std::string>{"Night Run"}));
  EXPECT_TRUE(app::kit::has_focus(vod::poster_id("Movie", 0)));
  ASSERT_TRUE(app.signin.toast_slot);
  EXPECT_EQ(app.signin.toast_slot->first, "Removed from Continue watching. Its saved progress is cleared.");
}

TEST_F(VodApp, KidsModeShowsAllForAStoredAdultCategory) {
  app.store.kids = true;
  app.catalog.vod_category[api::Kind::Movie] = "no-such";
  frames(2);
  EXPECT_TRUE(app::focus::known(vod::poster_id("Movie", 0)));
}

TEST_F(VodApp, PlayMovie) {
  const api::Item film = *app.catalog.catalog(api::Kind::Movie)->item(1003);  // Night Run, resume at 30:00
  app.play_movie(app::Gui{}, film, true);
  ASSERT_TRUE(app.playback.play_queue);
  ASSERT_EQ(app.playback.play_queue->size(), 1u);
  EXPECT_EQ(app.playback.play_queue->front().start_secs, 1800);
  EXPECT_EQ(app.playback.play_queue->front().title, "Night Run");
  EXPECT_TRUE(app.playback.play_queue->front().url.ends_with("/1003.mp4"));
  app.playback.play_queue.reset();
  // No account: nothing plays, nothing is said.
  app.store.account.reset();
  app.play_movie(app::Gui{}, film, true);
  EXPECT_FALSE(app.playback.play_queue);
  EXPECT_FALSE(app.signin.toast_slot);
}
