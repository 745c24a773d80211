// The My TV page drawn headless through the program's own frame and input path: activation, the
// Delete key and the menus on every shelf, the frame's action order, Kids refusals, the remove
// mode's lifetime, the Clear History confirmation and where focus goes afterwards.
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/kit/focus.hpp"
#include "app/kit/sheet.hpp"
#include "app/mytv/mytv.hpp"
#include "app/mytv/screen.hpp"
#include "home/fixture.hpp"

using namespace tulvitv;
using app::Key;
using app::mytv::card_id;

namespace {

constexpr app::Rect TALL{{0, 0}, {1360, 2400}};  // every shelf in view at once

store::Fav fav_of(std::string kind, int64_t id, std::string name) {
  store::Fav f;
  f.kind = std::move(kind);
  f.id = id;
  f.name = std::move(name);
  return f;
}

store::Recent recent(int64_t id, std::string name) {
  store::Recent r;
  r.stream_id = id;
  r.name = std::move(name);
  return r;
}

class MyTv : public tulvitv::testing::HomeApp {
 protected:
  void SetUp() override {
    HomeApp::SetUp();
    app.shell.screen = app::Screen::MyTv;
  }
  app::Gui step(std::vector<Key> keys = {}) { return frame(std::move(keys), 1.0 / 60, TALL); }
  void tap_key(Key k) {
    step({k});
    step();
  }
  // OK: in the TV layout the hold detector turns a short press into a click a frame later.
  void ok() {
    step({Key::Enter});
    step();
    step();
  }
  void focus_on(ImGuiID id) {
    step();
    ASSERT_TRUE(app::focus::give(id)) << "not drawn: " << id;
    step();
  }
  ImGuiID labelled(const std::string& label) const {
    for (const auto& [id, l] : app.kit.access_labels)
      if (l == label) return id;
    return 0;
  }
  std::string toast() const { return app.signin.toast_slot ? app.signin.toast_slot->first : std::string(); }
  bool remove_mode() {
    auto& v = app::kit::mem().values;
    return v.find(app::mytv::REMOVE_MARK) != v.end();
  }
  // One entry on every shelf.
  void fill_all() {
    store::Resume r;
    r.key = "movie_40";
    r.kind = "Movie";
    r.id = 40;
    r.name = "Film Forty";
    r.duration_ms = 3'600'000;
    app.store.resumes = {r};
    app.store.shuffles = {store::Shuffle{50, "Show Fifty", ""}};
    app.store.favorites = {fav_of("Live", 1, "Channel 1"), fav_of("Movie", 60, "Later Film"), fav_of("Series", 70, "Fav Show")};
    app.store.recent = {recent(2, "Channel 2")};
  }
};

}  // namespace

TEST_F(MyTv, EmptyPageLeadsToWatchTv) {
  app.shell.tv_layout = true;
  step();
  step();
  step();
  // Nothing else on the page: the anchor gives the primary button the focus.
  const ImGuiID go = labelled("Go to Watch TV");
  ASSERT_NE(go, 0u);
  EXPECT_EQ(app::focus::focused(), go);
  ok();
  EXPECT_EQ(app.shell.screen, app::Screen::Live);
}

TEST_F(MyTv, DeleteRemovesFromEveryShelf) {
  struct Case {
    const char* row;
    const char* toast;
  };
  const std::vector<Case> cases{
      {"mytv-resume-cards", "Removed from Continue watching. Its saved progress is cleared."},
      {"mytv-shuffle-cards", "Removed from Shuffle Channels"},
      {app::mytv::FAV_SLOTS, "Removed from favorites"},
      {"mytv-later-cards", "Removed from Watch Later"},
      {"mytv-series-cards", "Removed from favorites"},
      {app::mytv::RECENT_SLOTS, "Removed from Recently Watched"},
  };
  for (const auto& c : cases) {
    fill_all();
    const size_t before = app.store.resumes.size() + app.store.shuffles.size() + app.store.favorites.size() +
                          app.store.recent.size();
    focus_on(card_id(c.row, 0));
    tap_key(Key::Delete);
    EXPECT_EQ(toast(), c.toast) << c.row;
    const size_t after = app.store.resumes.size() + app.store.shuffles.size() + app.store.favorites.size() +
                         app.store.recent.size();
    EXPECT_EQ(after + 1, before) << c.row;
  }
  // Saved: the profile on disk lost the last one too.
  app.flush_saves();
  std::ifstream in(dir / "data.json");
  const auto doc = nlohmann::json::parse(in, nullptr, false);
  EXPECT_TRUE(doc.value("recent", nlohmann::json::array()).empty());
}

TEST_F(MyTv, ActivationOpensAndPlays) {
  sign_in();
  live(3);
  app.catalog.catalogs[api::Kind::Movie].fill({{"1", "Films"}}, {tulvitv::testing::chan(40, "Film Forty")});
  fill_all();
  // A resume point of a film opens the Movies screen's details of it.
  focus_on(card_id("mytv-resume-cards", 0));
  tap_key(Key::Enter);
  EXPECT_EQ(app.shell.screen, app::Screen::Movies);
  ASSERT_TRUE(app.catalog.details_for);
  app.catalog.details_for.reset();
  app.shell.screen = app::Screen::MyTv;

  // A favourite channel plays.
  focus_on(card_id(app::mytv::FAV_SLOTS, 0));
  step({Key::Enter});
  EXPECT_TRUE(app.playback.play_queue || app.watching.watch || app.playback.playing);
}

TEST_F(MyTv, ARemovalAndAPlayInOneFrameBothRun) {
  sign_in();
  live(3);
  app.store.recent = {recent(7, "Gone"), recent(2, "Channel 2")};
  step();
  app::mytv::Frame f;
  f.slots.recent_removal = 7;
  f.slots.play_channel = 2;
  std::optional<std::vector<app::PlayReq>> queued;
  driver.frame(app, {}, 1.0 / 60, [&] {
    app::Gui g;
    app::mytv::apply(app, g, f);
    queued = app.playback.play_queue;
  });
  ASSERT_EQ(app.store.recent.size(), 1u);
  EXPECT_EQ(app.store.recent[0].stream_id, 2);
  ASSERT_TRUE(queued);
  ASSERT_EQ(queued->size(), 1u);
  EXPECT_NE(queued->front().url.find("/2."), std::string::npos) << queued->front().url;
}

TEST_F(MyTv, KidsRefusalStillLeavesOnMovies) {
  // The shell keeps a Kids profile away from My TV, so the page's open request is applied as the
  // page would after a frame in which a Watch Later film was activated.
  app.catalog.catalogs[api::Kind::Movie].fill({{"9", "Late Night"}}, {tulvitv::testing::chan(60, "Later Film", "9")});
  app.store.favorites = {fav_of("Movie", 60, "Later Film")};
  app.store.kids = true;
  app::mytv::Frame f;
  f.slots.open_details = std::pair{false, int64_t{60}};
  driver.frame(app, {}, 1.0 / 60, [&] {
    app::Gui g;
    app::mytv::apply(app, g, f);
  });
  EXPECT_EQ(app.shell.screen, app::Screen::Movies);
  EXPECT_EQ(toast(), "Not in Kids.");
  EXPECT_FALSE(app.catalog.details_for);
}

TEST_F(MyTv, RemoveModeLifetime) {
  app.shell.tv_layout = true;
  fill_all();
  step();
  const ImGuiID bar = labelled("Remove Items");
  ASSERT_NE(bar, 0u);
  auto turn_on = [&] {
    focus_on(bar);
    ok();
    ASSERT_TRUE(remove_mode());
    ASSERT_EQ(app.kit.access_labels[bar], "Done Removing");
  };
  // On: OK on a card removes it instead of playing it.
  turn_on();
  focus_on(card_id(app::mytv::RECENT_SLOTS, 0));
  ok();
  EXPECT_TRUE(app.store.recent.empty());
  EXPECT_EQ(toast(), "Removed from Recently Watched");
  EXPECT_FALSE(app.playback.play_queue);
  EXPECT_TRUE(remove_mode());

  // Escape ends it and is taken: the screen stays.
  tap_key(Key::Escape);
  EXPECT_FALSE(remove_mode());
  EXPECT_EQ(app.shell.screen, app::Screen::MyTv);

  // One frame away ends it.
  turn_on();
  app.shell.screen = app::Screen::Settings;
  step();
  app.shell.screen = app::Screen::MyTv;
  step();
  EXPECT_FALSE(remove_mode());

  // The empty page ends it.
  turn_on();
  app.store.resumes.clear();
  app.store.shuffles.clear();
  app.store.favorites.clear();
  app.store.recent.clear();
  step();
  EXPECT_FALSE(remove_mode());
}

TEST_F(MyTv, ClearHistoryConfirmation) {
  app.shell.tv_layout = true;
  app.store.favorites = {fav_of("Live", 1, "Channel 1")};
  app.store.recent = {recent(2, "Channel 2"), recent(3, "Channel 3")};
  step();
  const ImGuiID clear = labelled("Clear");
  ASSERT_NE(clear, 0u);

  // "Keep Them": nothing changes, no toast, focus back on "Clear".
  focus_on(clear);
  ok();
  ASSERT_TRUE(app.mytv.mytv_clear_confirm);
  step();
  const ImGuiID keep = labelled("Keep Them");
  ASSERT_NE(keep, 0u);
  focus_on(keep);
  ok();
  EXPECT_FALSE(app.mytv.mytv_clear_confirm);
  EXPECT_EQ(app.store.recent.size(), 2u);
  EXPECT_EQ(toast(), "");
  step();
  step();
  EXPECT_EQ(app::focus::focused(), clear);

  // Escape closes it the same way.
  ok();
  ASSERT_TRUE(app.mytv.mytv_clear_confirm);
  step();
  tap_key(Key::Escape);
  EXPECT_FALSE(app.mytv.mytv_clear_confirm);
  EXPECT_EQ(app.shell.screen, app::Screen::MyTv);
  EXPECT_EQ(app.store.recent.size(), 2u);

  // "Clear History": the recents go, the favourites stay; focus goes to the page's first entry.
  step();
  focus_on(clear);
  ok();
  step();
  focus_on(labelled("Clear History"));
  ok();
  EXPECT_FALSE(app.mytv.mytv_clear_confirm);
  EXPECT_TRUE(app.store.recent.empty());
  EXPECT_EQ(app.store.favorites.size(), 1u);
  EXPECT_EQ(toast(), "Channel history cleared");
  step();
  step();
  EXPECT_EQ(app::focus::focused(), labelled("Reorder")) << "the first entry drawn: the favourites' heading button";
}

TEST_F(MyTv, LastRecentRemovedThroughItsMenuHandsFocusBack) {
  app.store.recent = {recent(7, "Seven"), recent(8, "Eight")};
  // Through the menu (held OK opens the list sheet; the channel is not in the catalogue, so its
  // only entry is the removal).
  focus_on(card_id(app::mytv::RECENT_SLOTS, 1));
  app.kit.menu_held = true;
  step();
  step();
  ASSERT_TRUE(app::menu::open());
  tap_key(Key::Enter);
  step();
  step();
  ASSERT_EQ(app.store.recent.size(), 1u);
  EXPECT_EQ(app.store.recent[0].stream_id, 7);
  EXPECT_EQ(app::focus::focused(), card_id(app::mytv::RECENT_SLOTS, 0));

  // Through Delete, focus stays where it was.
  app.store.recent = {recent(7, "Seven"), recent(8, "Eight")};
  focus_on(card_id(app::mytv::RECENT_SLOTS, 1));
  tap_key(Key::Delete);
  step();
  ASSERT_EQ(app.store.recent.size(), 1u);
  EXPECT_NE(app::focus::focused(), card_id(app::mytv::RECENT_SLOTS, 0));
}

TEST_F(MyTv, FavouriteMenuMoveAndReorderView) {
  app.shell.tv_layout = true;
  live(3);
  app.store.favorites = {fav_of("Live", 1, "A"), fav_of("Movie", 60, "F"), fav_of("Live", 3, "B")};
  // "Move Left" on B: B, A, F, and the focus follows B to the first place.
  focus_on(card_id(app::mytv::FAV_SLOTS, 1));
  app.kit.menu_held = true;
  step();
  step();
  ASSERT_TRUE(app::menu::open());
  ASSERT_EQ(app::menu::current()->labels.front(), "Move Left");
  ok();
  step();
  std::vector<std::string> order;
  for (const auto& f : app.store.favorites) order.push_back(f.name);
  EXPECT_EQ(order, (std::vector<std::string>{"B", "A", "F"}));
  EXPECT_EQ(app::focus::focused(), card_id(app::mytv::FAV_SLOTS, 0));

  // "Reorder": the view opens with focus on the first row's "Move down", which moves B down.
  const ImGuiID reorder = labelled("Reorder");
  ASSERT_NE(reorder, 0u);
  focus_on(reorder);
  ok();
  ASSERT_TRUE(app.mytv.mytv_reorder);
  EXPECT_EQ(app::focus::focused(), app::mytv::reorder_id("Live:3", 1));
  ok();
  order.clear();
  for (const auto& f : app.store.favorites) order.push_back(f.name);
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "F"}));
  // B is now last: its "Move down" is off, so its focus went to its "Move up".
  step();
  EXPECT_EQ(app::focus::focused(), app::mytv::reorder_id("Live:3", 0));
  EXPECT_EQ(toast(), "");
  // The view outlives the screen until "Done".
  app.shell.screen = app::Screen::Home;
  step();
  app.shell.screen = app::Screen::MyTv;
  step();
  EXPECT_TRUE(app.mytv.mytv_reorder);
  focus_on(labelled("Done"));
  ok();
  EXPECT_FALSE(app.mytv.mytv_reorder);
}
