// Multiscreen: the grid's cells and arrow steps, the saved set, and the screen picker in
// headless frames.
#include <gtest/gtest.h>

#include "app/multi/multi.hpp"
#include "app_support.hpp"

using namespace tulvitv::testing;
using tulvitv::app::Key;
using tulvitv::app::Rect;
namespace multi = tulvitv::app::multi;

namespace {

// Checks multiscreen from its plain rules up to whole frames. The Grid and PickerRules tests call
// functions on numbers and text alone: cell rectangles, arrow steps, warnings, labels and the
// cleaning of a saved set. The Multi tests then run the app, where a saved set in the store
// becomes a play queue, a picker or a toast, and picks made with the keys change the set or a
// tile. In the picker, focus 0 is the search row, 1 the category row, and the channels start at 2.
TEST(Grid, Cells) {
  auto three = cells(Rect{{0, 0}, {1000, 600}}, 3);
  ASSERT_EQ(three.size(), 3u);
  // Two columns with a gap of 4 leave (1000 - 4) / 2 = 498, and 16:9 makes that 280.125 high. Two
  // such rows and their gap need 564.25, which fits into 600.
  EXPECT_FLOAT_EQ(three[0].width(), 498);
  EXPECT_FLOAT_EQ(three[0].height(), 280.125f);
  // Two on top, the third centred below them.
  EXPECT_FLOAT_EQ(three[0].min.y, three[1].min.y);
  EXPECT_FLOAT_EQ((three[2].min.x + three[2].max.x) / 2, 500);
  EXPECT_FLOAT_EQ(three[2].min.y, three[0].max.y + 4);

  // In a tall area two cells are stacked and take the full width, instead of standing side by
  // side.
  auto two = cells(Rect{{0, 0}, {400, 800}}, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_FLOAT_EQ(two[0].min.x, two[1].min.x);
  EXPECT_GT(two[1].min.y, two[0].max.y);
  EXPECT_FLOAT_EQ(two[0].width(), 400);

  // With nothing to divide, the area comes back unchanged, not cut to 16:9. Even 0 gives one cell.
  for (size_t n : {0u, 1u}) EXPECT_EQ(cells(Rect{{10, 20}, {500, 300}}, n), (std::vector<Rect>{Rect{{10, 20}, {500, 300}}}));
}

TEST(Grid, StepCell) {
  // Indices run row by row: 0 and 1 on top, 2 and 3 below. The last two arguments are the step
  // right and the step down, so -1 means left or up.
  auto four = cells(Rect{{0, 0}, {1000, 600}}, 4);
  EXPECT_EQ(step_cell(four, 0, 1, 0), 1u);   // Right from 1 → 2
  EXPECT_EQ(step_cell(four, 0, 0, 1), 2u);   // Down from 1 → 3
  EXPECT_EQ(step_cell(four, 1, 1, 0), 1u);   // Right from 2 stays
  EXPECT_EQ(step_cell(four, 3, -1, 0), 2u);
  auto three = cells(Rect{{0, 0}, {1000, 600}}, 3);
  EXPECT_EQ(step_cell(three, 2, 0, -1), 0u);  // Up from the centred third: the lower index wins
}

TEST(PickerRules, Words) {
  // The first number is the plan's limit, the second the count of screens. With false a whole set
  // is opened and 2 screens exceed a limit of 1.
  EXPECT_EQ(multi::plan_warning(1, 2, false), "Your TV plan allows 1 screen at once, so some screens may not start.");
  EXPECT_EQ(multi::plan_warning(2, 3, false), "Your TV plan allows 2 screens at once, so some screens may not start.");
  for (auto limit : {std::optional<int64_t>{}, std::optional<int64_t>{0}, std::optional<int64_t>{3}})
    EXPECT_FALSE(multi::plan_warning(limit, 3, false));
  // With true one more screen is being added to those counted: 2 + 1 exceeds a limit of 2 but not
  // one of 3, as the next check shows.
  EXPECT_EQ(multi::plan_warning(2, 2, true), "Your TV plan allows 2 screens at once, so this screen may not start.");
  EXPECT_FALSE(multi::plan_warning(3, 2, true));
  const std::vector<std::pair<std::string, std::string>> cats{{"__fav", "★ ★ Favorites"}, {"1", "News"}};
  // The stars in front of the name are dropped. A search goes before the chosen category, and an
  // unknown category id reads as all channels.
  EXPECT_EQ(multi::category_label("", cats, "__fav"), "Category: Favorites");
  EXPECT_EQ(multi::category_label("bbc", cats, "__fav"), "Category: All Channels (Search)");
  EXPECT_EQ(multi::category_label("", cats, "zz"), "Category: All Channels");
  // All three results fit the first number less the second less 260, held between 104 and 468: 820
  // gives 560 and is cut to 468, 600 gives 68 and is raised to 104, and 700 gives 318.
  EXPECT_EQ(multi::list_height(820, 0), 468);
  EXPECT_EQ(multi::list_height(600, 272), 104);  // the keyboard never squeezes it below 104
  EXPECT_EQ(multi::list_height(700, 122), 318);
  // The filter runs before the cut to four. Cutting first would keep 5, 1, 2, 3 and then lose the
  // 5, which leaves only three.
  EXPECT_EQ(multi::cleaned({5, 1, 2, 3, 4, 6}, [](int64_t id) { return id != 5; }), (std::vector<int64_t>{1, 2, 3, 4}));
}

class Multi : public WatchApp {
 protected:
  std::string toast() const { return app.signin.toast_slot ? app.signin.toast_slot->first : ""; }
  // The ids waiting to be played, in order. No queue and an empty queue both give an empty list,
  // and a request without a recent entry shows up as 0.
  std::vector<int64_t> queued() const {
    std::vector<int64_t> ids;
    if (app.playback.play_queue)
      for (auto& r : *app.playback.play_queue) ids.push_back(r.recent ? r.recent->stream_id : 0);
    return ids;
  }
  // Clears the queue, the picker and the toast first, so that what a test sees afterwards comes
  // from this opening alone. The {} passed on is a success: the built-in player is available.
  void open_set(std::vector<int64_t> set) {
    app.store.multiscreen = std::move(set);
    app.playback.play_queue.reset();
    app.multi.ms_pick.reset();
    app.signin.toast_slot.reset();
    app.open_multiscreen(tulvitv::app::Gui{}, {});
  }
};

TEST_F(Multi, SetTable) {
  load(numbered(6, {6}));
  open_set({});
  EXPECT_TRUE(app.multi.ms_pick);
  EXPECT_TRUE(queued().empty());

  // A single channel is too few for a grid, so it plays and the picker opens as well to add
  // another.
  open_set({1002});
  EXPECT_TRUE(app.multi.ms_pick);
  EXPECT_EQ(queued(), (std::vector<int64_t>{1002}));

  // Ids the catalogue lost leave the set; the rest open, without the picker.
  open_set({1001, 9999, 1003});
  EXPECT_EQ(app.store.multiscreen, (std::vector<int64_t>{1001, 1003}));
  EXPECT_FALSE(app.multi.ms_pick);
  EXPECT_EQ(queued(), (std::vector<int64_t>{1001, 1003}));

  // Adding one already there changes nothing.
  app.store.multiscreen = {1001, 1002};
  // The set stays as it is, but it is still opened: the queue held 1001 and 1003 before this call.
  app.add_multiscreen(tulvitv::app::Gui{}, item(1002));
  EXPECT_EQ(app.store.multiscreen, (std::vector<int64_t>{1001, 1002}));
  EXPECT_EQ(queued(), (std::vector<int64_t>{1001, 1002}));

  // A fifth: the toast, the four open.
  app.store.multiscreen = {1001, 1002, 1003, 1004};
  app.add_multiscreen(tulvitv::app::Gui{}, item(1005));
  EXPECT_EQ(toast(), "Multiscreen already has 4 screens. Change one of them to Channel 5, or remove one.");
  EXPECT_EQ(app.store.multiscreen.size(), 4u);
  EXPECT_EQ(queued(), (std::vector<int64_t>{1001, 1002, 1003, 1004}));

  // The plan's limit.
  struct Limit {
    std::optional<int64_t> max;
    std::string want;
  };
  // Two screens are opened each time. Only a limit of 1 is too small; 2 is just enough, 0 counts
  // as no limit, and the last row has no account details at all.
  for (const Limit& l : std::vector<Limit>{{1, "Your TV plan allows 1 screen at once, so some screens may not start."},
                                          {0, ""},
                                          {2, ""},
                                          {std::nullopt, ""}}) {
    // Without this the last row would still see the limit of the row before.
    app.signin.user_info.reset();
    if (l.max) {
      tulvitv::api::UserInfo u;
      u.max_connections = *l.max;
      app.signin.user_info = u;
    }
    open_set({1001, 1002});
    EXPECT_EQ(toast(), l.want);
  }

  // Kids mode with an adult channel: the whole set is refused.
  app.store.kids = true;
  // 1006 is in the adult category. 1001 alone would be allowed, but no part of the set is opened.
  open_set({1001, 1006});
  EXPECT_EQ(toast(), "Not in Kids.");
  EXPECT_TRUE(queued().empty());
  app.store.kids = false;

  // No built-in player: its toast, no picker.
  app.store.multiscreen.clear();
  app.multi.ms_pick.reset();
  app.open_multiscreen(tulvitv::app::Gui{}, std::unexpected(std::string("missing")));
  EXPECT_EQ(toast(), "Multiscreen needs the built-in player, and its files are missing from this copy of the app.");
  EXPECT_FALSE(app.multi.ms_pick);
}

TEST_F(Multi, PickerFocusAndKeys) {
  load(numbered(20));
  watch({*app.live_req(item(1001))});
  app.open_picker(std::nullopt);
  frame();
  ASSERT_TRUE(app.multi.ms_pick);
  EXPECT_EQ(app.multi.ms_pick->focus, 3u);  // channel 1 is on screen 1
  // Every press is followed by a frame without keys. Three presses go from 3 to 2 to 1, and the
  // last one has no effect.
  keys({Key::ArrowUp});
  keys({});
  keys({Key::ArrowUp});
  keys({});
  keys({Key::ArrowUp});
  keys({});
  EXPECT_EQ(app.multi.ms_pick->focus, 1u);  // the desktop stops at the category row
  // A page is 8 rows, so 1 becomes 9.
  keys({Key::PageDown});
  keys({});
  EXPECT_EQ(app.multi.ms_pick->focus, 9u);
  // From 9 the pages lead to 17 and then to 25, which is held at 21: twenty channels fill the rows
  // 2 to 21. The third press stays there.
  for (int i = 0; i < 3; ++i) {
    keys({Key::PageDown});
    keys({});
  }
  EXPECT_EQ(app.multi.ms_pick->focus, 21u);  // the last channel
  // Enter on channel 1 (on a screen): the toast, the picker stays.
  app.multi.ms_pick->focus = 2;
  keys({Key::Enter});
  keys({});
  EXPECT_EQ(toast(), "Channel 1 is already on a screen.");
  ASSERT_TRUE(app.multi.ms_pick);
  // Escape closes.
  keys({Key::Escape});
  keys({});
  EXPECT_FALSE(app.multi.ms_pick);
  EXPECT_TRUE(app.watching.watch);
}

TEST_F(Multi, PickerInTheTvLayoutReachesTheSearchRow) {
  app.shell.tv_layout = true;
  load(numbered(5));
  watch({*app.live_req(item(1002))});
  app.open_picker(std::nullopt);
  frame();
  // 1002 is on screen, so the first free channel is 1001 in the first channel row.
  EXPECT_EQ(app.multi.ms_pick->focus, 2u);
  // Two presses are enough to get from 2 to 0. The other two check that the focus stops there and
  // does not wrap round.
  for (int i = 0; i < 4; ++i) {
    keys({Key::ArrowUp});
    keys({});
  }
  EXPECT_EQ(app.multi.ms_pick->focus, 0u);
}

TEST_F(Multi, PickerCategories) {
  load(numbered(5));
  watch({*app.live_req(item(1001))});
  app.open_picker(std::nullopt);
  frame();
  // Text that matches no channel. A search overrides the category, so it has to be emptied when
  // one is chosen or the choice would show nothing.
  app.multi.ms_pick->search = "zzz";
  app.multi.ms_pick->focus = 1;
  keys({Key::Enter});
  keys({});
  ASSERT_TRUE(app.multi.ms_pick->category_list);
  // Escape returns to the category row; a second Escape closes.
  keys({Key::Escape});
  keys({});
  ASSERT_TRUE(app.multi.ms_pick);
  EXPECT_FALSE(app.multi.ms_pick->category_list);
  EXPECT_EQ(app.multi.ms_pick->focus, 1u);
  // Choosing a category empties the search and focuses the first channel.
  keys({Key::Enter});
  keys({});
  ASSERT_TRUE(app.multi.ms_pick->category_list);
  keys({Key::ArrowDown});
  keys({});
  const size_t at = app.multi.ms_pick->focus;
  keys({Key::Enter});
  keys({});
  EXPECT_FALSE(app.multi.ms_pick->category_list);
  EXPECT_EQ(app.multi.ms_pick->search, "");
  EXPECT_EQ(app.multi.ms_pick->focus, 2u);
  EXPECT_NE(app.catalog.live_group, "");
  (void)at;
  keys({Key::Escape});
  keys({});
  EXPECT_FALSE(app.multi.ms_pick);
}

TEST_F(Multi, SearchIsCappedAtFortyDistinctNames) {
  // Each odd entry takes the name of the one before it, which leaves 60 different names. That is
  // more than 40, so the limit is really reached and duplicates would show in the set below.
  auto items = numbered(120);
  for (size_t i = 0; i < items.size(); ++i)
    if (i % 2) items[i].name = items[i - 1].name;  // every name twice
  load(items);
  // The blanks around the text and its capitals must not matter, as the channels are named
  // "Channel 1" and so on.
  auto hits = app.picker_channels("  CHANNEL ");
  ASSERT_TRUE(hits);
  EXPECT_EQ(hits->size(), 40u);
  std::set<std::string> names;
  for (auto& c : *hits) names.insert(c.name);
  EXPECT_EQ(names.size(), 40u);
}

TEST_F(Multi, ReplacingScreenTwoTunesItInPlace) {
  load(numbered(5));
  watch({*app.live_req(item(1001)), *app.live_req(item(1002))});
  // The argument is the tile to replace, counted from 0, so 1 means the second screen.
  app.open_picker(1);
  frame();
  ASSERT_TRUE(app.multi.ms_pick);
  EXPECT_EQ(app.multi.ms_pick->focus, 4u);  // channels 1 and 2 are on screens
  keys({Key::Enter});
  keys({});
  frame();
  EXPECT_FALSE(app.multi.ms_pick);
  ASSERT_EQ(app.watching.watch->tiles.size(), 2u);
  EXPECT_EQ(app.watching.watch->tiles[1].live_id(), 1003);
  // Still two players: the second tile keeps its own and loads channel 1003 into it, while the
  // first tile is left alone.
  EXPECT_EQ(players.size(), 2u);
  EXPECT_EQ(players[1]->loads(), 1u);
}

TEST_F(Multi, PickWithNothingWatchedSavesTheSetAndReopens) {
  load(numbered(5));
  app.store.multiscreen.clear();
  app.open_multiscreen(tulvitv::app::Gui{}, {});
  frame();
  ASSERT_TRUE(app.multi.ms_pick);
  keys({Key::Enter});
  keys({});
  EXPECT_EQ(app.store.multiscreen, (std::vector<int64_t>{1001}));
  EXPECT_TRUE(app.multi.ms_pick);  // reopened in add mode
  // The pick has only saved the set and asked for playback. This frame is the one after which the
  // watching screen is checked.
  frame();
  ASSERT_TRUE(app.watching.watch);
  EXPECT_EQ(app.watching.watch->tiles.size(), 1u);
}

TEST_F(Multi, AddScreenOpensThePickerAndEndingWatchClosesIt) {
  load(numbered(5));
  watch({*app.live_req(item(1001)), *app.live_req(item(1002))});
  // The act carries no tile number of its own. The picker takes the active tile as its slot, which
  // is why it is set to the second one first.
  app.watching.watch->active = 1;
  tulvitv::app::Gui g;
  watch::Host h = app.watch_host(g);
  watch::apply(*app.watching.watch, h, 0, {watch::act::ReplaceScreen{}});
  ASSERT_TRUE(app.multi.ms_pick);
  EXPECT_EQ(app.multi.ms_pick->slot, 1u);
  // The picker's slot refers to a tile of this watching screen, so the picker has to close
  // together with it.
  app.end_watch();
  EXPECT_FALSE(app.multi.ms_pick);
}

}  // namespace
