// The Watch TV body through `App::update` without a window: what it selects, remembers, asks the
// worker pool for and plays.
#include "live/fixture.hpp"

#include "app/live/live.hpp"
#include "app/live/rules.hpp"
#include "store/store.hpp"

using namespace tulvitv;
using app::Key;
using app::Screen;
using tulvitv::testing::id_of;
using tulvitv::testing::LiveApp;

TEST_F(LiveApp, FreshProfileRemembersAllChannelsAndTheFirstChannel) {
  load(30);
  frame();
  EXPECT_EQ(app.catalog.live_group, "__all");
  EXPECT_EQ(app.catalog.live_channel, id_of(1));
  app.flush_saves();
  store::Store saved = store::Store::load();
  EXPECT_EQ(saved.live_group, "__all");
  EXPECT_EQ(saved.live_channel, id_of(1));
  // Nothing was played by selecting.
  EXPECT_TRUE(opened.empty());
}

TEST_F(LiveApp, AdultGroupAndChannelAreNeverStored) {
  load(30);
  frame();
  app.catalog.unlocked = true;  // the PIN was given: the adult group opens
  app.guarded(app::Gui{}, true, app::Action{app::Action::OpenGroup{"2"}});
  frame();
  EXPECT_EQ(app.catalog.live_group, "2");
  EXPECT_EQ(app.catalog.live_channel, id_of(10));  // its first channel is current
  app.flush_saves();
  store::Store saved = store::Store::load();
  EXPECT_EQ(saved.live_group, "__all");
  EXPECT_EQ(saved.live_channel, id_of(1));

  // A plain category is stored as soon as it is chosen, with its first channel.
  app.guarded(app::Gui{}, false, app::Action{app::Action::OpenGroup{"3"}});
  frame();
  app.flush_saves();
  saved = store::Store::load();
  EXPECT_EQ(saved.live_group, "3");
  EXPECT_EQ(saved.live_channel, id_of(2));
}

TEST_F(LiveApp, LockedAdultGroupWaitsForThePin) {
  load(30);
  frame();
  app.guarded(app::Gui{}, true, app::Action{app::Action::OpenGroup{"2"}});
  frame();
  EXPECT_EQ(app.catalog.live_group, "__all");
  ASSERT_TRUE(app.pin.pin_prompt);
}

TEST_F(LiveApp, WatchTvModeIsRememberedAndEmptiedByOnNow) {
  load(10);
  app.shell.screen = Screen::Guide;
  frame();
  app.flush_saves();
  EXPECT_EQ(store::Store::load().live_view, "guide");
  app.shell.screen = Screen::Live;
  frame();
  EXPECT_EQ(app.shell.screen, Screen::Live);
  app.flush_saves();
  EXPECT_EQ(store::Store::load().live_view, "");
}

TEST_F(LiveApp, ArrowsMoveTheSelectionAndEnterPlays) {
  load(30, /*signed_in=*/true);
  frame();
  tap(Key::ArrowDown);
  tap(Key::ArrowDown);
  EXPECT_EQ(app.catalog.live_channel, id_of(3));
  tap(Key::ArrowUp);
  EXPECT_EQ(app.catalog.live_channel, id_of(2));
  EXPECT_TRUE(opened.empty());
  tap(Key::Enter);
  // The frame's opening step hands the queued request to the player at once.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("/1002."), std::string::npos) << opened[0];
}

TEST_F(LiveApp, PageKeysStopAtTheEnds) {
  load(30);
  frame();
  for (int i = 0; i < 10; ++i) tap(Key::PageDown);
  EXPECT_EQ(app.catalog.live_channel, id_of(29));  // 30 is adult: 29 is the last row
  for (int i = 0; i < 10; ++i) tap(Key::PageUp);
  EXPECT_EQ(app.catalog.live_channel, id_of(1));
}

TEST_F(LiveApp, ScrollingThroughThousandsAsksAtMost24Listings) {
  load(2000, /*signed_in=*/true);
  frame();
  // Channel 2000 is adult: the list ends at 1999.
  for (int i = 0; i < 400 && app.catalog.live_channel != id_of(1999); ++i) tap(Key::PageDown);
  EXPECT_EQ(app.catalog.live_channel, id_of(1999));
  EXPECT_EQ(listing_asks(), 24u);
  EXPECT_EQ(app.catalog.listings_pending, 24u);

  // Replies coming back let the next visible rows ask.
  app.catalog.listings_pending = 0;
  app.catalog.outbox.clear();
  tap(Key::PageUp);
  EXPECT_GT(listing_asks(), 0u);
  EXPECT_LE(listing_asks(), 24u);
}

TEST_F(LiveApp, WithoutAnAccountVisibleChannelsAreMarkedButNothingIsSent) {
  load(2000);
  frame();
  for (int i = 0; i < 5; ++i) tap(Key::PageDown);
  EXPECT_EQ(listing_asks(), 0u);
  EXPECT_EQ(app.catalog.listings_pending, 0u);
  EXPECT_GE(app.catalog.listings_asked.size(), 40u);
  EXPECT_TRUE(app.catalog.listings_asked.contains(id_of(1)));
  EXPECT_FALSE(app.catalog.listings_asked.contains(id_of(2000)));  // never visible
}

TEST_F(LiveApp, NumberEntryCommitsAfterOneAndAHalfSeconds) {
  load(150, /*signed_in=*/true);
  frame();
  tap(Key::Num1, 0.1);
  tap(Key::Num0, 0.2);
  tap(Key::Num1, 0.2);
  app::Gui g = frame({}, 0.5);
  ASSERT_TRUE(g.repaint_at);  // the commit frame is asked for without further input
  EXPECT_EQ(app.catalog.live_channel, id_of(1));
  frame({}, 1.0);
  EXPECT_EQ(app.catalog.live_channel, id_of(101));
  EXPECT_TRUE(opened.empty());  // nothing plays
  EXPECT_FALSE(app.live.number_entry);
}

// A loaded machine can draw the frame asked for 1.5 s after the last digit only after 2 s: the
// number, on screen all along, still commits. Left unseen that long, it is thrown away.
TEST_F(LiveApp, ALateCommitFrameStillCommitsTheNumber) {
  load(150, /*signed_in=*/true);
  frame();
  tap(Key::Num4, 0.1);
  tap(Key::Num2, 0.1);
  frame({}, 2.5);
  EXPECT_EQ(app.catalog.live_channel, id_of(42));
  EXPECT_FALSE(app.live.number_entry);

  tap(Key::Num7, 0.1);
  app.shell.screen = Screen::Home;
  frame({}, 2.5);
  app.shell.screen = Screen::Live;
  frame();
  EXPECT_EQ(app.catalog.live_channel, id_of(42));
  EXPECT_FALSE(app.live.number_entry);
}

TEST_F(LiveApp, NumberOutsideTheCategorySwitchesToAllChannels) {
  load(150);
  app.catalog.live_group = "1";  // News holds the odd numbers
  frame();
  tap(Key::Num4);
  frame({}, 1.6);
  EXPECT_EQ(app.catalog.live_group, "__all");
  EXPECT_EQ(app.catalog.live_channel, id_of(4));

  // A number nobody carries changes nothing.
  app.catalog.live_group = "1";
  app.catalog.live_channel = id_of(7);
  frame();
  tap(Key::Num9);
  tap(Key::Num9);
  tap(Key::Num9);
  frame({}, 1.6);
  EXPECT_EQ(app.catalog.live_group, "1");
  EXPECT_EQ(app.catalog.live_channel, id_of(7));
  // Nor does an adult channel's number while adult content is locked (not in All Channels).
  tap(Key::Num2);
  tap(Key::Num0);
  frame({}, 1.6);
  EXPECT_EQ(app.catalog.live_channel, id_of(7));
}

TEST_F(LiveApp, CatchUpTakesNoNumbersAndShowsOnlyCatchUpChannels) {
  load(30);
  app.catalog.live_channel = id_of(1);
  app.shell.screen = Screen::CatchUp;
  frame();
  EXPECT_EQ(app.catalog.live_channel, id_of(3));  // the first channel with catch-up
  tap(Key::Num7);
  frame({}, 1.6);
  EXPECT_EQ(app.catalog.live_channel, id_of(3));
  EXPECT_FALSE(app.live.number_entry);
}

TEST_F(LiveApp, KidsModeDrawsNoSwitchAndStoresNothing) {
  load(30);
  app.store.kids = true;
  app.catalog.live_group = "2";
  app.catalog.live_channel = id_of(10);
  frame();
  EXPECT_EQ(app.catalog.live_group, "__all");
  EXPECT_FALSE(app.live.mode_switch);
  app.flush_saves();
  EXPECT_TRUE(store::Store::load().live_group.empty());
  EXPECT_FALSE(store::Store::load().live_channel);
}

TEST_F(LiveApp, ChannelLineLabelIsPublished) {
  load(30);
  app.catalog.live_channel = id_of(6);
  frame();
  bool found = false;
  for (const auto& [id, label] : app.kit.access_labels) found |= label == "Channel 6, Channel 6, Catch-up 3 days";
  EXPECT_TRUE(found);
}

TEST_F(LiveApp, BackClimbsToTheSwitchThenLeaves) {
  app.shell.tv_layout = true;
  load(30);
  frame();
  frame();
  ASSERT_TRUE(app.live.row_focus);
  EXPECT_EQ(app.live.row_focus->id, app::live::row_id(id_of(1)));
  // The remote focus on the current channel's row.
  app::kit::give_focus(app.live.row_focus->id, app.live.row_focus->window);
  frame();
  ASSERT_EQ(ImGui::GetCurrentContext()->NavId, app::live::row_id(id_of(1)));
  EXPECT_TRUE(app.live_back());
  auto seg = app.live.mode_switch;
  ASSERT_TRUE(seg);
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId, seg->id);
  frame();
  EXPECT_FALSE(app.live_back());  // on the switch: Back leaves

  // After a pointer press, and in Kids mode, Back leaves at once.
  app::kit::give_focus(app.live.row_focus->id, app.live.row_focus->window);
  frame();
  app.live.pointer_input = true;
  EXPECT_FALSE(app.live_back());
  app.live.pointer_input = false;
  app.store.kids = true;
  EXPECT_FALSE(app.live_back());
}

namespace {
float rows_scroll() {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("/rows_") != std::string_view::npos) return w->Scroll.y;
  return -1;
}
}  // namespace

TEST_F(LiveApp, ShownAgainPutsTheCurrentRowAtTheTop) {
  load(200);
  app.catalog.live_channel = id_of(101);  // row 90: ten adult channels come before it
  frame();
  const float R = app::kit::row_h();
  EXPECT_EQ(rows_scroll(), 90 * R);
  // Arrows keep the selection in view without jumping back to the top.
  tap(Key::ArrowDown);
  EXPECT_EQ(rows_scroll(), 90 * R);
  // Another screen, then back: the current row is at the top again.
  app.shell.screen = Screen::Home;
  frame();
  app.shell.screen = Screen::Live;
  frame();
  EXPECT_EQ(rows_scroll(), 91 * R);
  // A new group starts at its first channel, at the top.
  app.guarded(app::Gui{}, false, app::Action{app::Action::OpenGroup{"3"}});
  frame();
  frame();
  EXPECT_EQ(app.catalog.live_channel, id_of(2));
  EXPECT_EQ(rows_scroll(), 0);
}

TEST_F(LiveApp, DesktopClickSelectsAndEnterThenPlaysIt) {
  load(30, /*signed_in=*/true);
  frame();
  // Row 3 (channel 3) of the list: find its rectangle through the kit's focus-free sensing.
  ImGuiIO& io = ImGui::GetIO();
  ImGuiWindow* rows = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("/rows_") != std::string_view::npos) rows = w;
  ASSERT_TRUE(rows);
  const float R = app::kit::row_h();
  const ImVec2 at(rows->Pos.x + 100, rows->Pos.y + 2.5f * R);
  io.MousePos = at;
  frame();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
  EXPECT_EQ(app.catalog.live_channel, id_of(3));
  EXPECT_TRUE(opened.empty());  // a desktop click only selects
  tap(Key::Enter);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("/1003."), std::string::npos);
}

// A held Down key moves the selection every frame and every move is remembered in the profile:
// the UI thread hands the profile to the background writer and never flushes a file itself.
TEST_F(LiveApp, HeldDownNeverWaitsOnTheDisk) {
  load(2000, /*signed_in=*/true);
  frame();
  const uint64_t before = store::syncs_on_this_thread();
  for (int i = 0; i < 500; ++i) frame({Key::ArrowDown});
  frame();
  EXPECT_GT(app.catalog.live_channel.value_or(0), id_of(2));
  EXPECT_EQ(store::syncs_on_this_thread(), before);
  app.flush_saves();
  EXPECT_EQ(store::Store::load().live_channel, app.catalog.live_channel);
}
