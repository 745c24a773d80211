// A tile's channel menu and how it opens, the phone controls and centre buttons, and the corner
// box with its keys. Rules are tested as plain functions; the rest through the program's own
// input path in a headless window.
#include <gtest/gtest.h>

#include "app/kit/focus.hpp"
#include "app/kit/sheet.hpp"
#include "app/live/live.hpp"
#include "app/watch/area.hpp"
#include "app_support.hpp"

using namespace tulvitv::testing;
using tulvitv::app::Key;
namespace focus = tulvitv::app::focus;
namespace menu = tulvitv::app::menu;

namespace {

std::vector<std::string> labels(const MenuEntries& e) {
  std::vector<std::string> out;
  for (const auto& [l, a] : e) out.push_back(l);
  return out;
}

using Labels = std::vector<std::string>;

// ---- plain rules

TEST(ScreenMenu, SingleViewTable) {
  auto s = std::make_shared<Script>();
  api::Item ch;
  ch.id = 5;
  ch.name = "Channel 5";
  ch.archive_days = 3;
  ScreenMenuFacts full;
  full.channel = ch;
  full.on_now = true;
  full.record = "Record the Rest of This Show on This Device";

  // A live channel with catch-up, on now and recordable, one tile on a desktop: Audio is cut.
  Watch w = watch_of({{tulvitv::testing::live(5), s}});
  MenuEntries e = screen_menu(w, 0, full);
  EXPECT_EQ(labels(e), (Labels{"Start Over", "Record the Rest of This Show on This Device", "Add to Favorites",
                               "Keep Watching in a Corner", "Add a Screen", "Subtitles"}));
  EXPECT_EQ(e[0].second, Act{act::StartOver{ch}});
  EXPECT_EQ(e[1].second, Act{act::RecordShow{ch}});
  EXPECT_EQ(e[3].second, Act{act::Corner{}});
  EXPECT_EQ(e[5].second, Act{act::Menu{Menu::Subtitles}});

  // Paused behind live: "Go Live" first, Subtitles cut as well.
  w.tiles[0].behind = true;
  EXPECT_EQ(labels(screen_menu(w, 0, full)), (Labels{"Go Live", "Start Over", "Record the Rest of This Show on This Device",
                                                     "Add to Favorites", "Keep Watching in a Corner", "Add a Screen"}));
  w.tiles[0].behind = false;

  // A favourite, the TV layout (no corner), nothing on now: Audio fits again.
  ScreenMenuFacts tv = full;
  tv.on_now = false;
  tv.favourite = true;
  tv.tv = true;
  EXPECT_EQ(labels(screen_menu(w, 0, tv)), (Labels{"Remove from Favorites", "Add a Screen", "Subtitles", "Audio"}));
  ScreenMenuFacts phone = tv;
  phone.tv = false;
  phone.phone_env = true;
  EXPECT_EQ(labels(screen_menu(w, 0, phone)), (Labels{"Remove from Favorites", "Add a Screen", "Subtitles", "Audio"}));

  // No catch-up and no recorder label: only the favourite from the programme's entries.
  ScreenMenuFacts plain = full;
  plain.channel->archive_days = 0;
  plain.record.reset();
  EXPECT_EQ(labels(screen_menu(w, 0, plain)).front(), "Add to Favorites");

  // A film, or a channel the catalogue lacks: empty.
  Watch f = watch_of({{film(), s}});
  EXPECT_TRUE(screen_menu(f, 0, full).empty());
  ScreenMenuFacts gone = full;
  gone.channel.reset();
  EXPECT_TRUE(screen_menu(w, 0, gone).empty());

  // An enlarged grid tile: "All Screens", and no corner with more than one tile.
  Watch g = watch_of({{tulvitv::testing::live(5), s}, {tulvitv::testing::live(6), std::make_shared<Script>()}});
  g.enlarged = true;
  EXPECT_EQ(labels(screen_menu(g, 0, tv)), (Labels{"Remove from Favorites", "All Screens", "Subtitles", "Audio"}));
  EXPECT_EQ(labels(screen_menu(g, 0, full))[3], "All Screens");
  EXPECT_EQ(screen_menu_title(g, 1), "Channel 6");
}

TEST(ScreenMenu, GridTable) {
  std::vector<std::pair<PlayReq, std::shared_ptr<Script>>> ts;
  for (int64_t id : {5, 6, 7, 8}) ts.emplace_back(tulvitv::testing::live(id), std::make_shared<Script>());
  Watch four = watch_of(ts);
  EXPECT_EQ(labels(screen_menu(four, 2, {})), (Labels{"Change Channel", "Enlarge", "Remove"}));
  EXPECT_EQ(screen_menu_title(four, 2), "Screen 3 · Channel 7");
  ts.pop_back();
  Watch three = watch_of(ts);
  three.tiles[1].error = TileError{"This channel stopped.", ""};
  const MenuEntries e = screen_menu(three, 1, {});
  EXPECT_EQ(labels(e), (Labels{"Try Again", "Change Channel", "Enlarge", "Remove", "Add Screen"}));
  EXPECT_EQ(e[0].second, Act{act::Retry{1}});
  EXPECT_EQ(e[3].second, Act{act::CloseScreen{}});
}

TEST(PhoneRow, ButtonsAndTitleRoom) {
  auto s = std::make_shared<Script>();
  Watch w = watch_of({{tulvitv::testing::live(5), s}});
  api::Item ch;
  ch.id = 5;
  BarFacts f;
  f.item = ch;
  f.account = true;
  f.adult_ok = true;
  f.back_name = "Channel 4";
  auto names = [&] {
    Labels out;
    for (const auto& c : phone_buttons(w, f)) out.push_back(c.label);
    return out;
  };
  EXPECT_EQ(names(), (Labels{"Record", "Add to Favorites", "Back to Channel 4"}));
  w.tiles[0].behind = true;
  f.favourite = true;
  f.account = false;
  EXPECT_EQ(names(), (Labels{"Remove from Favorites", "Back to Channel 4", "Go Live"}));
  EXPECT_EQ(phone_buttons(w, f)[0].icon, 4);
  // No catalogue entry: only Back and Options, drawn by the row itself.
  f.item.reset();
  EXPECT_TRUE(names().empty());

  // The title needs more than 80·k between the Back button and the group (10·k kept each side).
  EXPECT_FALSE(phone_title_width(60, 60 + 20 + 80, 1));
  EXPECT_FLOAT_EQ(*phone_title_width(60, 60 + 20 + 81, 1), 81);
  EXPECT_FALSE(phone_title_width(60, 60 + 40 + 160, 2));
}

TEST(CornerBox, SizesAndTheMoveAside) {
  struct Case {
    float width;
    bool tv;
    Rect want;
  } cases[] = {
      {1200, false, {{1200 - 18 - 360, 800 - 18 - 203}, {1200 - 18, 800 - 18}}},
      {600, false, {{600 - 18 - 200, 800 - 18 - 113}, {600 - 18, 800 - 18}}},
      {1600, false, {{1600 - 18 - 420, 800 - 18 - 236}, {1600 - 18, 800 - 18}}},
      {1600, true, {{1600 - 28 - 420, 800 - 28 - 236}, {1600 - 28, 800 - 28}}},
  };
  for (const auto& c : cases) {
    const Rect r = corner_box(Rect{{0, 0}, {c.width, 800}}, c.tv, std::nullopt);
    EXPECT_EQ(r.min.x, c.want.min.x) << c.width;
    EXPECT_EQ(r.min.y, c.want.min.y) << c.width;
    EXPECT_EQ(r.max.x, c.want.max.x) << c.width;
    EXPECT_EQ(r.max.y, c.want.max.y) << c.width;
  }
  const Rect screen{{0, 0}, {1200, 800}};
  // A focused widget under the box moves it to the bottom-left; one beside it does not.
  const Rect left = corner_box(screen, false, Rect{{900, 700}, {1000, 740}});
  EXPECT_EQ(left.min.x, 18);
  EXPECT_EQ(left.max.x, 18 + 360);
  EXPECT_EQ(left.min.y, 800 - 18 - 203);
  EXPECT_EQ(corner_box(screen, false, Rect{{100, 700}, {800, 740}}).min.x, 1200 - 18 - 360);
}

// ---- in a headless window

class ScreenMenus : public WatchApp {
 protected:
  // Holds OK for `secs` seconds, a frame every 1/60 s.
  void hold_ok(double secs) {
    keys({Key::Enter});
    for (double t = 0; t < secs; t += 1.0 / 60) frame();
  }
  std::optional<std::string> sheet_title() const {
    if (const auto* s = menu::current()) return s->title;
    return std::nullopt;
  }
};

TEST_F(ScreenMenus, HeldOkOpensTheChannelMenuAsASheet) {
  app.shell.tv_layout = true;
  load(numbered(8));
  watch({*app.live_req(item(1005))});
  frame();
  hold_ok(0.3);
  EXPECT_FALSE(menu::open());
  hold_ok(0.3);
  ASSERT_TRUE(menu::open());
  EXPECT_EQ(sheet_title(), "Channel 5");
  EXPECT_EQ(menu::current()->labels.front(), "Add to Favorites");
  keys({});
  // OK picks the favourite entry: it lands in the profile through the action.
  press(Key::Enter);
  frame();
  EXPECT_FALSE(menu::open());
  ASSERT_EQ(app.store.favorites.size(), 1u);
  EXPECT_EQ(app.store.favorites[0].id, 1005);
}

TEST_F(ScreenMenus, GridSheetIsTitledWithTheScreenAndPicksSelectTheTileFirst) {
  app.shell.tv_layout = true;
  load(numbered(8));
  watch({*app.live_req(item(1005)), *app.live_req(item(1006))});
  // The arrow makes the second screen the one heard; a held OK opens its menu.
  press(Key::ArrowRight);
  ASSERT_EQ(app.watching.watch->active, 1u);
  hold_ok(0.6);
  ASSERT_TRUE(menu::open());
  EXPECT_EQ(sheet_title(), "Screen 2 · Channel 6");
  keys({});
  // The first screen becomes active meanwhile; "Remove" still removes the second one.
  app.watching.watch->active = 0;
  press(Key::ArrowDown);
  press(Key::ArrowDown);
  press(Key::Enter);
  frame();
  ASSERT_TRUE(app.watching.watch);
  ASSERT_EQ(app.watching.watch->tiles.size(), 1u);
  EXPECT_EQ(app.watching.watch->tiles[0].live_id(), 1005);
}

TEST_F(ScreenMenus, EscapeEndsACornerWatchOnceAndWatchTvKeepsItsKeys) {
  for (bool tv : {false, true}) {
    SCOPED_TRACE(tv ? "TV layout" : "desktop");
    app.shell.tv_layout = tv;
    load(numbered(8));
    watch({*app.live_req(item(1005))});
    press(Key::I);
    ASSERT_TRUE(app.watching.watch->corner);
    EXPECT_EQ(app.shell.screen, tulvitv::app::Screen::Live);
    frame();
    EXPECT_FALSE(app.kit.keys_busy);  // Watch TV under the corner takes its keys
    EXPECT_TRUE(labelled("Channel 5"));  // the box
    EXPECT_EQ(labelled("Close").has_value(), !tv);
    press(Key::Escape);
    EXPECT_FALSE(app.watching.watch);
    EXPECT_EQ(app.shell.screen, tulvitv::app::Screen::Live);
  }
}

TEST_F(ScreenMenus, TvSpaceInTheCornerReturnsToFullViewAndPressesNothingBeneath) {
  app.shell.tv_layout = true;
  load(numbered(8));
  watch({*app.live_req(item(1005))});
  press(Key::I);
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_TRUE(app.watching.watch->corner);
  // The remote's focus on Watch TV's selected row, channel 1, under the box.
  const ImGuiID row = tulvitv::app::live::row_id(1001);
  focus::give(row);
  frame();
  frame();
  ASSERT_EQ(focus::focused(), std::optional<ImGuiID>(row));
  press(Key::Space);
  frame();
  ASSERT_TRUE(app.watching.watch);
  EXPECT_FALSE(app.watching.watch->corner);
  EXPECT_EQ(app.watching.watch->tiles[0].live_id(), 1005);  // the row beneath was not pressed with it
  EXPECT_EQ(players.size(), 1u);
  EXPECT_FALSE(focus::focused());
}

TEST_F(ScreenMenus, CornerBoxTakesNoFocusWhenItAppears) {
  load(numbered(8));
  watch({*app.live_req(item(1005))});
  press(Key::I);
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_TRUE(app.watching.watch->corner);
  ASSERT_TRUE(labelled("Channel 5"));
  // The box and its close button are there for the pointer and the arrows, but the screen
  // under them keeps the keyboard until the user moves it.
  const auto f = focus::focused();
  EXPECT_NE(f, std::optional<ImGuiID>(tulvitv::app::watch::corner_box_id()));
  EXPECT_NE(f, std::optional<ImGuiID>(tulvitv::app::watch::corner_close_id()));
}

TEST_F(ScreenMenus, CornerCloseButtonAndFullView) {
  load(numbered(8));
  watch({*app.live_req(item(1005))});
  press(Key::I);
  frame();
  // A click on the box goes back to the full view.
  auto box = focus::where(*labelled("Channel 5"));
  ASSERT_TRUE(box);
  EXPECT_FLOAT_EQ(box->second.x - box->first.x, 1360 * 0.3f);
  tap(ImVec2(box->first.x + 40, box->second.y - 20));
  ASSERT_TRUE(app.watching.watch);
  EXPECT_FALSE(app.watching.watch->corner);
  // Back to the corner; the close button ends watching.
  press(Key::I);
  frame();
  auto close = focus::where(*labelled("Close"));
  ASSERT_TRUE(close);
  tap(ImVec2((close->first.x + close->second.x) / 2, (close->first.y + close->second.y) / 2));
  EXPECT_FALSE(app.watching.watch);
}

class PhoneControls : public ScreenMenus {
 protected:
  void SetUp() override {
    ScreenMenus::SetUp();
    as_phone();
  }
};

TEST_F(PhoneControls, FavouriteFlashesItsNameAndACentreTapPauses) {
  load(numbered(8));
  watch({*app.live_req(item(1005))});
  ASSERT_TRUE(app.watching.watch->phone);
  ASSERT_TRUE(app.watching.watch->controls_shown);
  auto fav = labelled("Add to Favorites");
  ASSERT_TRUE(fav);
  auto r = focus::where(*fav);
  tap(ImVec2((r->first.x + r->second.x) / 2, (r->first.y + r->second.y) / 2));
  ASSERT_TRUE(app.watching.watch->flash);
  EXPECT_EQ(app.watching.watch->flash->label, "Add to Favorites");
  ASSERT_EQ(app.store.favorites.size(), 1u);

  // The play/pause circle in the middle of the picture pauses.
  auto centre = labelled("Pause");
  ASSERT_TRUE(centre);
  auto c = focus::where(*centre);
  tap(ImVec2((c->first.x + c->second.x) / 2, (c->first.y + c->second.y) / 2));
  const auto pauses = cmds("cycle");
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0], (std::vector<std::string>{"cycle", "pause"}));
}

TEST_F(PhoneControls, SidewaysOptionListsScrollWithinTheScreen) {
  driver.screen = Rect{{0, 0}, {800, 360}};  // a phone held sideways
  load(numbered(8));
  watch({*app.live_req(item(1005))});
  ASSERT_TRUE(tulvitv::app::look::SIDEWAYS);
  app.watching.watch->menu = tulvitv::app::watch::Menu::SleepTimer;
  app.watching.watch->focus_menu = true;
  for (int i = 0; i < 4; ++i) frame();
  ImGuiWindow* list = ImGui::FindWindowByName("watch-options-list");
  ASSERT_TRUE(list && list->Active);
  // Off and five lengths at 46 points and more do not fit: the list stays on the screen and its
  // rows scroll.
  EXPECT_GE(list->Rect().Min.y, 0);
  EXPECT_LE(list->Rect().Max.y, 360);
  ImGuiWindow* rows = nullptr;
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && w->ParentWindow == list) rows = w;
  ASSERT_TRUE(rows);
  EXPECT_GT(rows->ScrollMax.y, 0);
  const int first = 0;  // each row under its index
  const ImGuiID off_id = ImHashStr("Off", 0, ImHashData(&first, sizeof first, rows->ID));
  const auto off = focus::where(off_id);
  ASSERT_TRUE(off);
  EXPECT_GE(off->second.y - off->first.y, 46);
  EXPECT_EQ(focus::focused(), std::optional<ImGuiID>(off_id));  // the first row took the focus
}

TEST_F(PhoneControls, AGridUsesTheControlBar) {
  load(numbered(8));
  watch({*app.live_req(item(1005)), *app.live_req(item(1006))});
  ASSERT_TRUE(app.watching.watch->phone);
  ASSERT_TRUE(app.watching.watch->controls_shown);
  EXPECT_FALSE(labelled("Add to Favorites"));
  EXPECT_FALSE(labelled("Pause"));
  app.watching.watch->enlarged = true;
  frame();
  EXPECT_TRUE(labelled("Add to Favorites"));
}

}  // namespace
